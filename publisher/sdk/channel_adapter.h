#pragma once
// The channel class the channel-aggregation SDK drives: it answers the
// SDK's questions about the channel, turns its init, login, logout, role
// and pay requests into calls of the publisher SDK's facade (SdkFacade),
// forwards returning URLs and the orientation question, and reports back:
// logins and logouts through the SDK's state holder, init and recharge
// results as the SDK's notifications.
//
// The channel configuration is a property list of the application bundle
// ("ChannelConfig.plist", a dictionary of texts); nothing writes it.
// Main thread only.

#include <map>
#include <string>
#include <vector>

#include "platform/channel/channel_sdk.h"
#include "publisher/sdk/sdk_facade.h"

namespace vorel::publisher {

// Whether a login window is open, and the real-name status of the last
// login.
struct ChannelAdapterState {
  bool loginWindowOpen = false;
  std::string realNameStatus = "0";
};

class ChannelAdapter : public channel::ChannelSide {
 public:
  static constexpr const char* kConfigFileName = "ChannelConfig.plist";
  static constexpr const char* kDefaultChannelCode = "977";

  // Drives the given facade, which outlives it. Leaves the channel SDK that
  // drives it at its end.
  explicit ChannelAdapter(SdkFacade& sdk);
  ~ChannelAdapter() override;
  ChannelAdapter(const ChannelAdapter&) = delete;
  ChannelAdapter& operator=(const ChannelAdapter&) = delete;
  // The channel SDK that drives the adapter: the adapter registers itself
  // with it and leaves the one before (null: no SDK drives it).
  void setChannelSdk(channel::ChannelSdk* channelSdk);

  const ChannelAdapterState& loginState() const { return state_; }

  // The declared orientations of the application, which the orientation
  // answer is derived from.
  void setDeclaredOrientations(std::vector<std::string> declared) { declared_ = std::move(declared); }

  // ---- channel identity
  std::string channelName() const { return "Tavro_iOS"; }
  std::string channelVersion() const { return "3.0"; }
  std::string frameworkVersion() const { return "v1"; }
  int loginCheckLevel() const { return 1; }
  std::string channelCode() override;
  // The configuration file's dictionary (empty when missing or unreadable).
  std::map<std::string, std::string> findConfigDict() const;

  // ---- what the SDK asks for
  int initWithDictionary(const std::map<std::string, std::string>& config) override;
  int login() override;
  int logout() override;
  void updateRoleInfo(const channel::ChannelRole& role, bool isCreate) override;
  int buyOrder(const std::string& channelOrderId, const channel::ChannelProduct& product,
               const channel::ChannelRole& role) override;
  int openURL(const std::string& url) override;
  int supportedOrientations() override;

  // ---- what the SDK's user asks of the channel
  std::string userId() const;
  std::string userNick() const;
  std::string sessionId() const;
  // Stored only when it is a non-empty text.
  void updateUserId(const std::string& value);
  void updateUserNick(const std::string& value);
  // {"realName": bool, "age": int, "realResumeGame": true, "other": ""}
  struct RealNameInfo {
    bool realName = false;
    int age = -1;
    bool realResumeGame = true;
    std::string other;
  };
  RealNameInfo realNameInfo() const { return realNameInfo(state_.realNameStatus); }
  // What a login's real-name status ("0" none, "2" a minor) tells.
  static RealNameInfo realNameInfo(const std::string& realNameStatus);

  // The text logged for a role report's status.
  static std::string roleReportText(int status);
  // The amount as the pay centre reads it ("%.2f").
  static std::string moneyText(double amount);

 private:
  channel::ChannelState& holder() const;
  SdkFacade& sdk_;
  channel::ChannelSdk* channelSdk_ = nullptr;
  // What a screen still open reports once no SDK drives the adapter: no
  // SDK hears it.
  mutable channel::ChannelState unheard_;
  std::vector<std::string> declared_;
  ChannelAdapterState state_;
};

}  // namespace vorel::publisher
