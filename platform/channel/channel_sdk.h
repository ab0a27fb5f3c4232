#pragma once
// An in-process stand-in of the channel-aggregation SDK the application is
// built against. The application (the shell) calls it for init, login,
// logout, role reports and payment and forwards its life-cycle and URL
// events to it; the SDK drives one channel class (ChannelSide, the
// publisher SDK's adapter) and tells the application of results through
// named notifications on the application's bus it was given.
//
// What the real SDK does at its own service (checking a login, creating
// its own order) is simulated: each outcome is configurable (succeed, fail
// or cancel), so tests and the demo road can walk every branch.
//
// Rules:
// - Main thread only; notifications are posted synchronously on it.
// - The channel side is never owned; it unregisters itself before it goes.
// - Nothing here knows the publisher SDK: the adapter implements
//   ChannelSide and registers itself (setChannel).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/notification_bus.h"

namespace vorel::channel {

// ---- what the application hears (user info: "error", 0 = success)
inline constexpr const char* kChannelSdkInitNotification = "ChannelSdkInitNotification";
// "error", "user_token"
inline constexpr const char* kChannelSdkLoginNotification = "ChannelSdkLoginNotification";
inline constexpr const char* kChannelSdkLogoutNotification = "ChannelSdkLogoutNotification";
// "error" (0 paid, -400 failed, -401 cancelled), "orderId", "cpOrderId"
inline constexpr const char* kChannelSdkRechargeNotification = "ChannelSdkRechargeNotification";
inline constexpr const char* kChannelSdkPauseOverNotification = "ChannelSdkPauseOverNotification";

// ---- what the channel side posts through its records (user info:
// "state", plus "orderId"/"cpOrderId" for recharges)
inline constexpr const char* kChannelInitNotification = "ChannelInitNotification";
inline constexpr const char* kChannelLoginNotification = "ChannelLoginNotification";
inline constexpr const char* kChannelLogoutNotification = "ChannelLogoutNotification";
inline constexpr const char* kChannelRechargeResultNotification = "ChannelRechargeResultNotification";

// Interface orientation masks.
inline constexpr int kOrientationMaskPortrait = 2;
inline constexpr int kOrientationMaskLandscapeLeft = 16;
inline constexpr int kOrientationMaskLandscapeRight = 8;
inline constexpr int kOrientationMaskLandscape = 24;
inline constexpr int kOrientationMaskAllButUpsideDown = 26;

// The game's role as the application reports it.
struct GameRoleInfo {
  std::string serverName, gameRoleName, serverId, gameRoleID, gameUserBalance, vipLevel, gameUserLevel,
      partyName, roleCreateTime, partyId, gameRoleGender, gameRolePower, partyRoleId, partyRoleName,
      professionId, profession;
};

// The game's order as the application hands it to the payment.
struct OrderInfo {
  std::string goodsID, productName, cpOrderID;
  int64_t count = 0;
  double amount = 0;
  std::string extrasParams;
};

// ---- records between the SDK and its channel side
struct ChannelRole {
  std::string roleId, roleName, roleLevel, serverId, serverName;
};
struct ChannelProduct {
  double amount = 0;
  std::string productName, productDesc, cpOrderId;
};
struct LoginRecord {
  static constexpr int kLoggedIn = 1;
  static constexpr int kLoggedOut = 2;
  std::string userId, userNick, sessionId;
  int state = kLoggedOut;
};

// The channel class the SDK drives. Operations with an integer answer 0
// when they started.
class ChannelSide {
 public:
  virtual ~ChannelSide() = default;
  virtual int initWithDictionary(const std::map<std::string, std::string>& config) = 0;
  virtual int login() = 0;
  virtual int logout() = 0;
  virtual void updateRoleInfo(const ChannelRole& role, bool isCreate) = 0;
  virtual int buyOrder(const std::string& channelOrderId, const ChannelProduct& product, const ChannelRole& role) = 0;
  virtual int openURL(const std::string& url) = 0;
  virtual int supportedOrientations() = 0;
  virtual std::string channelCode() = 0;
};

// The channel-side state holder: what the channel side tells the SDK.
class ChannelState {
 public:
  // Where it posts (its SDK's bus); none: nowhere.
  NotificationBus* bus = nullptr;
  std::map<std::string, std::string> config;
  int configOrientationMask = kOrientationMaskLandscape;
  bool isLogined = false;
  std::string userId, userNick, sessionId;
  std::map<std::string, std::string> userDict, payDict;
  std::string orderId;
  ChannelProduct product;
  ChannelRole role;

  // The orientation mask the configuration asks for ("orientation":
  // "portrait", "landscape" or "all"; landscape otherwise).
  void deriveOrientationMask();
  // Records the login and posts ChannelLoginNotification (state 1) or
  // ChannelLogoutNotification (otherwise).
  void loginStateChange(const LoginRecord& record);
  // ChannelInitNotification with the state.
  void postInit(int state);
  // ChannelRechargeResultNotification: state 1 paid, 3 failed.
  void postRecharge(const std::string& channelOrderId, const std::string& cpOrderId, int state);

 private:
  void post(const char* name, UserInfo info);
};

enum class Outcome { Succeed, Fail, Cancel };

// How the simulated service answers.
struct ChannelBehaviour {
  Outcome init = Outcome::Succeed;
  Outcome loginCheck = Outcome::Succeed;  // the check of a channel login
  Outcome order = Outcome::Succeed;       // the SDK's own order before the channel pays
  int channelType = 0;
  // The channel's own orientation answer; when 0 the channel side's.
  int orientationMask = 0;
};

// One SDK is made where the program is assembled and handed to whatever
// calls it; the channel side is handed the same one. It and its channel
// side post on the program's bus, which outlives it.
class ChannelSdk {
 public:
  explicit ChannelSdk(NotificationBus& bus);
  ~ChannelSdk();
  ChannelSdk(const ChannelSdk&) = delete;
  ChannelSdk& operator=(const ChannelSdk&) = delete;

  void setChannel(ChannelSide* side) { channel_ = side; }
  ChannelSide* channel() const { return channel_; }
  ChannelState& state() { return state_; }
  NotificationBus& bus() const { return bus_; }
  void setBehaviour(const ChannelBehaviour& behaviour) { behaviour_ = behaviour; }
  const ChannelBehaviour& behaviour() const { return behaviour_; }

  // Starts the SDK with the product key and code (checked: 8 and 32
  // digits); ChannelSdkInitNotification follows. Non-zero when it could
  // not start.
  int init(const std::string& productKey, const std::string& productCode);
  int login();
  int logout();
  void updateRoleInfo(const GameRoleInfo& role, bool isCreate);
  int pay(const OrderInfo& order, const GameRoleInfo& role);
  // Forwards a URL to the channel side; true when one heard it.
  bool openURL(const std::string& url);

  std::string userId() const { return state_.userId; }
  std::string userNick() const { return state_.userNick; }
  int channelType() const { return behaviour_.channelType; }
  int orientationMask();

  // The application's life-cycle events, by name ("didEnterBackground",
  // "willEnterForeground", ...), kept in order for whoever asks.
  void applicationEvent(const std::string& name);
  const std::vector<std::string>& events() const { return events_; }

 private:
  void observeChannel();

  NotificationBus& bus_;
  ChannelSide* channel_ = nullptr;
  ChannelState state_;
  ChannelBehaviour behaviour_;
  std::vector<std::string> events_;
  bool started_ = false;
  int orderCounter_ = 0;
  std::vector<int> tokens_;
};

// Text of an outcome ("succeed", "fail", "cancel"); false for another text.
bool parseOutcome(const std::string& text, Outcome* outcome);

}  // namespace vorel::channel
