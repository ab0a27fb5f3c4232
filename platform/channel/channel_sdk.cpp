/*
 * Passes the application's requests down to one channel side and turns the channel side's reports
 * into the notifications the application hears. Requests go through channel_ and answer at once
 * with an integer code; results travel by the bus. ChannelState posts them with itself as sender,
 * and observers bound to that sender post them again in the SDK's name, with an error number
 * partly decided by behaviour_. Login, logout, role reports and payment need an earlier init that
 * got as far as the channel side; openURL and orientationMask do not.
 */
#include "platform/channel/channel_sdk.h"

#include <cctype>

#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"

namespace vorel::channel {

namespace {

bool allDigits(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    // The cast matters: isdigit is undefined for a negative char.
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The error number the simulated service answers with.
int64_t errorFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::Succeed: return 0;
    case Outcome::Fail: return 1;
    case Outcome::Cancel: return -1;
  }
  // Reached only by a value outside the named three; it counts as a failure.
  return 1;
}

}  // namespace

// Matches exact lower-case text; on false, *outcome keeps its old value.
bool parseOutcome(const std::string& text, Outcome* outcome) {
  if (text == "succeed") {
    *outcome = Outcome::Succeed;
  } else if (text == "fail") {
    *outcome = Outcome::Fail;
  } else if (text == "cancel") {
    *outcome = Outcome::Cancel;
  } else {
    return false;
  }
  return true;
}

// The mask is a stored result: a later change to config shows only after another call. "all" gives
// 26, portrait 2 plus both landscapes 8 and 16.
void ChannelState::deriveOrientationMask() {
  auto found = config.find("orientation");
  std::string value = found == config.end() ? "" : found->second;
  if (value == "portrait") {
    configOrientationMask = kOrientationMaskPortrait;
  } else if (value == "all") {
    configOrientationMask = kOrientationMaskAllButUpsideDown;
  } else {
    configOrientationMask = kOrientationMaskLandscape;
  }
}

// The sender must be this object, since ChannelSdk's observers listen to &state_ alone.
void ChannelState::post(const char* name, UserInfo info) {
  if (bus) bus->post(name, this, std::move(info));
}

// The fields change before the post because observers run inside it and read them. The login
// observer may set isLogined back to false, so it can be false on return even for state 1.
void ChannelState::loginStateChange(const LoginRecord& record) {
  if (record.state == LoginRecord::kLoggedIn) {
    isLogined = true;
    userId = record.userId;
    userNick = record.userNick;
    sessionId = record.sessionId;
    post(kChannelLoginNotification, {{"state", int64_t{LoginRecord::kLoggedIn}}});
    return;
  }
  isLogined = false;
  userId.clear();
  userNick.clear();
  sessionId.clear();
  post(kChannelLogoutNotification, {{"state", int64_t{record.state}}});
}

void ChannelState::postInit(int state) {
  post(kChannelInitNotification, {{"state", int64_t{state}}});
}

void ChannelState::postRecharge(const std::string& channelOrderId, const std::string& cpOrderId, int state) {
  post(kChannelRechargeResultNotification,
       {{"state", int64_t{state}}, {"orderId", channelOrderId}, {"cpOrderId", cpOrderId}});
}

ChannelSdk::ChannelSdk(NotificationBus& bus) : bus_(bus) {
  state_.bus = &bus_;
  observeChannel();
}

ChannelSdk::~ChannelSdk() {
  // The observers capture this, so they must not outlive the object.
  for (int token : tokens_) bus_.removeObserver(token);
}

// What the channel side posts becomes, after the simulated service had its
// say, what the application hears.
void ChannelSdk::observeChannel() {
  NotificationBus& center = bus_;
  tokens_.push_back(center.addObserver(kChannelInitNotification, &state_, [this](const Notification& note) {
    // A missing state reads as 0 and fails. State 1 leaves the answer to behaviour_: Succeed gives
    // 0, Fail 1, Cancel -1.
    int64_t error = note.integer("state").value_or(0) == 1 ? errorFor(behaviour_.init) : 1;
    bus_.post(kChannelSdkInitNotification, this, {{"error", error}});
  }));
  tokens_.push_back(center.addObserver(kChannelLoginNotification, &state_, [this](const Notification&) {
    int64_t error = errorFor(behaviour_.loginCheck);
    // Withdrawn before the post, so the application never hears of a failed check while isLogined
    // is still true.
    if (error != 0) state_.isLogined = false;
    UserInfo info{{"error", error}};
    if (error == 0) info["user_token"] = state_.sessionId;
    bus_.post(kChannelSdkLoginNotification, this, info);
  }));
  tokens_.push_back(center.addObserver(kChannelLogoutNotification, &state_, [this](const Notification&) {
    bus_.post(kChannelSdkLogoutNotification, this, {{"error", int64_t{0}}});
  }));
  tokens_.push_back(
      center.addObserver(kChannelRechargeResultNotification, &state_, [this](const Notification& note) {
        // State 1 becomes 0; any other, or none, becomes -400.
        int64_t error = note.integer("state").value_or(3) == 1 ? 0 : -400;
        bus_.post(kChannelSdkRechargeNotification, this,
                                                 {{"error", error},
                                                  {"orderId", note.string("orderId").value_or("")},
                                                  {"cpOrderId", note.string("cpOrderId").value_or("")}});
      }));
}

int ChannelSdk::init(const std::string& productKey, const std::string& productCode) {
  // The key and code identify the product at the channel's service; a
  // malformed pair never reaches it.
  if (!allDigits(productKey, 8) || !allDigits(productCode, 32)) {
    logMessage(LOG_ERROR, "channel SDK: the product key must have 8 digits and the product code 32");
    return 2;
  }
  if (!channel_) {
    logMessage(LOG_ERROR, "channel SDK: no channel is registered");
    return 3;
  }
  // Set before the call, so a login made from an init notification posted during it already passes
  // the check. It stays set whatever the channel side answers.
  started_ = true;
  return channel_->initWithDictionary(state_.config);
}

int ChannelSdk::login() {
  if (!started_ || !channel_) return 1;
  return channel_->login();
}

int ChannelSdk::logout() {
  if (!started_ || !channel_) return 1;
  return channel_->logout();
}

void ChannelSdk::updateRoleInfo(const GameRoleInfo& role, bool isCreate) {
  if (!started_ || !channel_) return;
  ChannelRole record{role.gameRoleID, role.gameRoleName, role.gameUserLevel, role.serverId, role.serverName};
  // Stored first, so the channel side can read the role from the state during the call.
  state_.role = record;
  channel_->updateRoleInfo(record, isCreate);
}

int ChannelSdk::pay(const OrderInfo& order, const GameRoleInfo& role) {
  if (!started_ || !channel_) return 1;
  // A refused order returns before the counter moves, so it uses up no number; the first accepted
  // one is "ch-1".
  if (behaviour_.order != Outcome::Succeed) return 4;
  std::string channelOrderId = "ch-" + std::to_string(++orderCounter_);
  // Filled by position: the product name serves as description too, and swapped strings would
  // still compile.
  ChannelProduct product{order.amount, order.productName, order.productName, order.cpOrderID};
  ChannelRole record{role.gameRoleID, role.gameRoleName, role.gameUserLevel, role.serverId, role.serverName};
  return channel_->buyOrder(channelOrderId, product, record);
}

bool ChannelSdk::openURL(const std::string& url) {
  if (!channel_) return false;
  // The channel side's answer is dropped; true means only that one is set.
  channel_->openURL(url);
  return true;
}

int ChannelSdk::orientationMask() {
  // A non-zero simulated mask wins, then the channel side, then the configuration.
  if (behaviour_.orientationMask != 0) return behaviour_.orientationMask;
  if (channel_) return channel_->supportedOrientations();
  return state_.configOrientationMask;
}

void ChannelSdk::applicationEvent(const std::string& name) { events_.push_back(name); }

}  // namespace vorel::channel
