#pragma once
// The publisher SDK's one store of session and configuration values.
//
// Login values persist in the standard user-defaults suite (each setter
// writes at once, each getter reads the store), so an account survives a
// restart and can log in again by itself. The secrets among them (the
// password, the login token and the session id) are kept in the secure
// store instead (service "publisher.session", one item per key), never in
// the plain settings file; a value an older build left in the settings
// file is moved over on first read. The application's identity comes from
// "PV.plist" and the channel folder of the bundle and is kept in memory,
// read when first asked for by each store.
//
// Its settings, secrets and bundle are those of the folders it is made
// with. The application makes one, in its PublisherParts (publisher_parts.h),
// where it assembles the SDK, and hands it down; tests make their own. The
// fields are meant for the main thread (the stores themselves are
// thread-safe).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/property_list.h"
#include "platform/foundation/settings_suite.h"

namespace vorel::publisher {

class SessionStore {
 public:
  explicit SessionStore(const AppFolders& folders) : folders_(folders) {}
  SessionStore(const SessionStore&) = delete;
  SessionStore& operator=(const SessionStore&) = delete;

  static constexpr const char* kSecretService = "publisher.session";

  // ---- persisted
  uint64_t loginStyle() const;  // 0 before the first login
  void setLoginStyle(uint64_t value);
  std::string userName() const;
  void setUserName(const std::string& value);
  std::string password() const;  // secure store
  void setPassword(const std::string& value);
  std::string sessionId() const;  // secure store
  void setSessionId(const std::string& value);
  std::optional<PrefValue> realNameStatus() const;
  void setRealNameStatus(const std::optional<PrefValue>& value);
  std::string subUserName() const;
  void setSubUserName(const std::string& value);
  std::optional<PrefValue> noticeId() const;
  void setNoticeId(const std::optional<PrefValue>& value);
  std::string loginToken() const;  // secure store
  void setLoginToken(const std::string& value);
  bool isNotAutoLogin() const;
  void setIsNotAutoLogin(bool value);

  // ---- from the bundle, kept in memory (setters only set memory)
  std::string appID();
  void setAppID(const std::string& value);
  std::string gameID();
  void setGameID(const std::string& value);
  std::string appKey();
  void setAppKey(const std::string& value);
  // The channel folder's first entry without spaces and line feeds, else
  // "MELBIX_AGENT" of PV.plist.
  std::string channelId();
  void setChannelId(const std::string& value);
  std::string deviceType();  // "3" unless set
  void setDeviceType(const std::string& value);
  std::string version();  // the platform's system version (device::kPlatformSystemVersion)
  void setVersion(const std::string& value);
  // No advertising identifier here: the keychain device identifier.
  std::string deviceIdentifier();
  void setDeviceIdentifier(const std::string& value);

  // ---- memory only
  bool floatingButtonHidden = false;
  // The player logged out and has not signed in again: the SDK acts for no
  // account (no pay centre, no user centre) until the next sign-in.
  bool signedOut = false;
  std::string gameBoxUrl;
  std::optional<int64_t> subAccountId;  // the sub-account logged in with
  std::string subAccountNickname;

  // The dictionary of PV.plist, read from the file on every call.
  std::optional<PlistValue> readPublisherConfig() const;

 private:
  std::shared_ptr<SettingsSuite> defaults() const;
  std::string plistText(const char* key);
  std::string secret(const char* key) const;
  void setSecret(const char* key, const std::string& value);

  const AppFolders folders_;
  mutable std::mutex mutex_;
  std::optional<std::string> appID_, gameID_, appKey_, channelId_, deviceType_, version_, deviceIdentifier_;
};

}  // namespace vorel::publisher
