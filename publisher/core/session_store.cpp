/*
 * Keeps the SDK's session values in three places, each with its own access path. Ordinary login
 * values go straight to the settings suite on each call. Secrets pass through secret and
 * setSecret, which use the secure store and clear out copies left in the settings. Bundle values
 * are worked out on first use by the getters that VOREL_BUNDLE_FIELD generates and then stay in
 * memory under mutex_, until a setter replaces them.
 */
#include "publisher/core/session_store.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/secure_store.h"
#include "publisher/core/device_id.h"
#include "runtime/core/util/file_util.h"

namespace vorel::publisher {

namespace {

// Gives scalars as text, so an id may be written in the plist as a string or a number: the integer
// 12 and the string "12" both give "12". A missing entry or a container gives an empty string.
std::string plistValueText(const PlistValue* value) {
  if (!value) return {};
  switch (value->type) {
    case PlistValue::Type::String:
    case PlistValue::Type::Date:
      return value->text;
    case PlistValue::Type::Integer:
      return std::to_string(value->integer);
    case PlistValue::Type::Bool:
      return value->boolean ? "1" : "0";
    case PlistValue::Type::Real: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%g", value->real);
      return buf;
    }
    default:
      return {};
  }
}

}  // namespace

// ---- persisted values

std::shared_ptr<SettingsSuite> SessionStore::defaults() const { return SettingsSuite::standard(folders_); }

uint64_t SessionStore::loginStyle() const {
  std::optional<int64_t> v = defaults()->getInt("PV_LoginStyle");
  // A negative stored value would turn into a huge unsigned one, so it reads as 0, like a missing
  // one.
  return v && *v > 0 ? static_cast<uint64_t>(*v) : 0;
}
void SessionStore::setLoginStyle(uint64_t value) { defaults()->setInt("PV_LoginStyle", static_cast<int64_t>(value)); }

std::string SessionStore::userName() const { return defaults()->getString("PV_username").value_or(""); }
void SessionStore::setUserName(const std::string& value) { defaults()->setString("PV_username", value); }

std::string SessionStore::subUserName() const { return defaults()->getString("PV_subUserName").value_or(""); }
void SessionStore::setSubUserName(const std::string& value) { defaults()->setString("PV_subUserName", value); }

std::optional<PrefValue> SessionStore::realNameStatus() const { return defaults()->get("PV_isRz"); }
void SessionStore::setRealNameStatus(const std::optional<PrefValue>& value) {
  // Without a value the key is removed, so the getter reports nothing again.
  if (value) defaults()->set("PV_isRz", *value);
  else defaults()->remove("PV_isRz");
}

std::optional<PrefValue> SessionStore::noticeId() const { return defaults()->get("PV_noticeId"); }
void SessionStore::setNoticeId(const std::optional<PrefValue>& value) {
  if (value) defaults()->set("PV_noticeId", *value);
  else defaults()->remove("PV_noticeId");
}

bool SessionStore::isNotAutoLogin() const { return defaults()->getBool("PV_isNotAutoLogin").value_or(false); }
void SessionStore::setIsNotAutoLogin(bool value) { defaults()->setBool("PV_isNotAutoLogin", value); }

// The secure store wins whenever it holds the key, even with an empty value; the settings file is
// only the fallback. Although const, a read may therefore write to both stores.
std::string SessionStore::secret(const char* key) const {
  std::optional<std::string> stored = secureStoreGet(folders_, kSecretService, key);
  if (stored) return *stored;
  // A value an older build kept in the plain settings file moves over.
  std::optional<std::string> plain = defaults()->getString(key);
  if (!plain) return {};
  // The plain copy is removed only once the secure write has succeeded. Otherwise it stays, the
  // caller still gets the value, and the next read tries the move again.
  if (secureStoreSet(folders_, kSecretService, key, *plain)) {
    defaults()->remove(key);
  } else {
    logMessage(LOG_WARNING, "could not move %s into the secure store", key);
  }
  return *plain;
}

void SessionStore::setSecret(const char* key, const std::string& value) {
  if (!secureStoreSet(folders_, kSecretService, key, value)) logMessage(LOG_ERROR, "could not store %s in the secure store", key);
  // A leftover plain copy would be outdated now, and secret() would return it if the secure store
  // had no item for the key.
  if (defaults()->contains(key)) defaults()->remove(key);
}

std::string SessionStore::password() const { return secret("PV_pwd"); }
void SessionStore::setPassword(const std::string& value) { setSecret("PV_pwd", value); }
std::string SessionStore::sessionId() const { return secret("PV_sid"); }
void SessionStore::setSessionId(const std::string& value) { setSecret("PV_sid", value); }
std::string SessionStore::loginToken() const { return secret("PV_loginToken"); }
void SessionStore::setLoginToken(const std::string& value) { setSecret("PV_loginToken", value); }

// ---- bundle values

std::optional<PlistValue> SessionStore::readPublisherConfig() const {
  std::string path = folders_.bundle() + "/PV.plist";
  if (!fileExists(path)) return std::nullopt;
  ByteBuffer bytes = readWholeFile(path);
  std::optional<PlistValue> plist =
      parsePropertyList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // A missing file is silent, but one that does not parse to a dictionary is logged; callers get
  // no value in both cases.
  if (!plist || plist->type != PlistValue::Type::Dict) {
    logMessage(LOG_WARNING, "%s is not a property list dictionary", path.c_str());
    return std::nullopt;
  }
  return plist;
}

std::string SessionStore::plistText(const char* key) {
  std::optional<PlistValue> plist = readPublisherConfig();
  return plist ? plistValueText(plist->find(key)) : std::string();
}

// Defines a getter and setter pair. The getter evaluates fill without holding the lock, since it
// may read files, and then checks member again: if a setter stored "200" while fill produced
// "100", "200" is kept and returned. The inner braces release the first lock; taking mutex_ twice
// in one thread is not allowed. An empty result is kept too, so a missing plist entry is not
// looked up again.
#define VOREL_BUNDLE_FIELD(getter, setter, member, fill)          \
  std::string SessionStore::getter() {                               \
    {                                                             \
      std::lock_guard<std::mutex> lock(mutex_);                   \
      if (member) return *member;                                 \
    }                                                             \
    std::string value = fill;                                     \
    std::lock_guard<std::mutex> lock(mutex_);                     \
    if (!member) member = value;                                  \
    return *member;                                               \
  }                                                               \
  void SessionStore::setter(const std::string& value) {              \
    std::lock_guard<std::mutex> lock(mutex_);                     \
    member = value;                                               \
  }

VOREL_BUNDLE_FIELD(appID, setAppID, appID_, plistText("MELBIX_APPID"))
VOREL_BUNDLE_FIELD(gameID, setGameID, gameID_, plistText("MELBIX_GAMEID"))
VOREL_BUNDLE_FIELD(appKey, setAppKey, appKey_, plistText("MELBIX_APPKEY"))
VOREL_BUNDLE_FIELD(deviceType, setDeviceType, deviceType_, std::string("3"))
VOREL_BUNDLE_FIELD(version, setVersion, version_, std::string(device::kPlatformSystemVersion))
VOREL_BUNDLE_FIELD(deviceIdentifier, setDeviceIdentifier, deviceIdentifier_, deviceid::get(folders_))

static std::string channelFromBundle(const std::string& bundle, const std::function<std::string()>& plistAgent) {
  namespace fs = std::filesystem;
  // The channel is the name of an entry in this folder, not the content of a file.
  std::string folder = bundle + "/PVAppInfo/Channel";
  std::error_code ec;
  std::vector<std::string> entries;
  if (fs::is_directory(folder, ec)) {
    // With the error code, file system errors end the loop instead of throwing, and the entries
    // found so far are used.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      entries.push_back(fs::relative(it->path(), folder, ec).string());
    }
  }
  // The listing's order is the file system's; sorted, the choice does not
  // depend on it.
  std::sort(entries.begin(), entries.end());
  // Sorting is by character, so "10" comes before "9", and a folder comes before what it contains.
  // Only this first name is considered: "ch 01" gives "ch01", and one that is empty after
  // stripping falls back to the plist.
  std::string entry = entries.empty() ? std::string() : entries.front();
  entry.erase(std::remove_if(entry.begin(), entry.end(), [](char c) { return c == ' ' || c == '\n'; }), entry.end());
  return entry.empty() ? plistAgent() : entry;
}

// Passed as a function so that PV.plist is read only when the folder yields no name.
VOREL_BUNDLE_FIELD(channelId, setChannelId, channelId_, channelFromBundle(folders_.bundle(), [this] { return plistText("MELBIX_AGENT"); }))

#undef VOREL_BUNDLE_FIELD

}  // namespace vorel::publisher
