/*
 * Translates the channel SDK's requests into facade calls, and the facade's callbacks into state
 * changes and notifications. Login and payment results go through holder(), which is looked up
 * when the callback runs, so a late result reaches whichever SDK drives the adapter then, or
 * unheard_ when none does. The loginWindowOpen flag lets one login run at a time, so each path
 * that ends a login has to clear it.
 */
#include "publisher/sdk/channel_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/property_list.h"
#include "runtime/core/util/file_util.h"

namespace vorel::publisher {

using channel::ChannelSdk;
using channel::LoginRecord;

ChannelAdapter::ChannelAdapter(SdkFacade& sdk) : sdk_(sdk) {
  // Until setDeclaredOrientations replaces it, this single landscape entry makes
  // supportedOrientations answer 24.
  declared_ = {"UIInterfaceOrientationLandscapeRight"};
  // An order of an earlier run is reported as the run that sent it would
  // have, with the ids kept with it.
  sdk_.setRecoveredPaymentHandler([this](const UnsettledOrder& order, bool paid) {
    // Uses the same result codes as buyOrder: 1 for paid, 3 for not paid.
    holder().postRecharge(order.channelOrderId, order.gameOrderId, paid ? 1 : 3);
  });
}

ChannelAdapter::~ChannelAdapter() {
  // The facade outlives the adapter and the handler captures this, so it must be dropped here or a
  // later recovered order would call a destroyed object.
  sdk_.setRecoveredPaymentHandler(nullptr);
  setChannelSdk(nullptr);
}

void ChannelAdapter::setChannelSdk(ChannelSdk* channelSdk) {
  // Clears the old SDK's link only while it still points here; another adapter may have registered
  // with it since and must stay registered.
  if (channelSdk_ && channelSdk_->channel() == this) channelSdk_->setChannel(nullptr);
  channelSdk_ = channelSdk;
  if (channelSdk_) channelSdk_->setChannel(this);
}

channel::ChannelState& ChannelAdapter::holder() const { return channelSdk_ ? channelSdk_->state() : unheard_; }

std::map<std::string, std::string> ChannelAdapter::findConfigDict() const {
  std::map<std::string, std::string> config;
  std::string path = sdk_.folders().bundle() + "/" + kConfigFileName;
  // A missing file is a normal case and gives an empty map without a log line; only a file that
  // exists but can't be read or parsed is logged.
  if (!fileExists(path)) return config;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::optional<PlistValue> root;
  if (in) root = parsePropertyList(text.str());
  if (!root || root->type != PlistValue::Type::Dict) {
    logMessage(LOG_WARNING, "ZRLog:参数配置文件读取失败");
    return config;
  }
  for (const auto& [key, value] : root->dict) {
    if (value.type == PlistValue::Type::String) {
      config[key] = value.text;
    } else if (value.type == PlistValue::Type::Integer) {
      // Numbers become decimal text, so an integer 977 reads the same as the string "977"; entries
      // of other types are left out.
      config[key] = std::to_string(value.integer);
    }
  }
  return config;
}

// The configuration kept by initWithDictionary wins; without a channel_type there, the file is
// read again. The default code is used only when the file yields no entries at all: a file with
// other entries but no channel_type gives an empty text.
std::string ChannelAdapter::channelCode() {
  const auto& config = holder().config;
  auto found = config.find("channel_type");
  if (!config.empty() && found != config.end()) return found->second;
  std::map<std::string, std::string> file = findConfigDict();
  if (file.empty()) return kDefaultChannelCode;
  found = file.find("channel_type");
  return found == file.end() ? std::string() : found->second;
}

int ChannelAdapter::initWithDictionary(const std::map<std::string, std::string>& config) {
  // The SDK hands what the application configured; the channel's own file
  // fills in what it did not say.
  std::map<std::string, std::string> merged = findConfigDict();
  // Assignment overwrites, so a file with a=1, b=2 and an application value b=3 give a=1, b=3. An
  // empty text from the application also wins.
  for (const auto& [key, value] : config) merged[key] = value;
  holder().config = merged;
  holder().deriveOrientationMask();
  sdk_.didFinishLaunching();
  // Reports success without waiting for the update question that start-up sends; a required update
  // shows up later, as a refused login.
  holder().postInit(1);
  return 0;
}

int ChannelAdapter::login() {
  if (state_.loginWindowOpen) return 0;
  // Set before the call because the facade can fail inside it, when an update is required or no
  // opener is set; setting it afterwards would undo the failure callback's reset and block later
  // logins.
  state_.loginWindowOpen = true;
  sdk_.openLoginWindow(
      [this](const std::string&, const std::string& name, const std::string& sign, const std::string& realNameStatus) {
        // Cleared before the state change is announced, so a listener that calls login() again is
        // not ignored.
        state_.loginWindowOpen = false;
        state_.realNameStatus = realNameStatus;
        holder().loginStateChange(LoginRecord{name, name, sign, LoginRecord::kLoggedIn});
      },
      [this](int code, const std::string&) {
        if (code == SdkFacade::kLoginLoggedOut) {
          // Must come before the login() below, which would otherwise return at its first check.
          // The facade has already run its own logOut() for this code, so it isn't called again
          // here.
          state_.loginWindowOpen = false;
          // assign(1, '0') rather than = "0": gcc 12's optimised build reports a
          // false overlap (-Wrestrict) in the inlined copy of a literal.
          state_.realNameStatus.assign(1, '0');
          holder().isLogined = false;
          holder().loginStateChange(LoginRecord{{}, {}, {}, LoginRecord::kLoggedOut});
          // The player logged out to sign in again, maybe as another
          // account: the login window comes back.
          login();
          return;
        }
        // No window opened for these, or the player closed it: a later
        // login must be able to try again instead of being ignored for the
        // rest of the run.
        if (code == SdkFacade::kLoginUpdateRequired || code == SdkFacade::kLoginUnanswered ||
            code == SdkFacade::kLoginCancelled) {
          // Other codes leave the flag set: the window can report several failures while it stays
          // open for another try.
          state_.loginWindowOpen = false;
        }
      });
  return 0;
}

// Ends the session at the SDK's request. Unlike the logged-out branch in login(), it doesn't open
// the login window again.
int ChannelAdapter::logout() {
  sdk_.logOut();
  state_.loginWindowOpen = false;
  state_.realNameStatus.assign(1, '0');
  holder().isLogined = false;
  holder().loginStateChange(LoginRecord{{}, {}, {}, LoginRecord::kLoggedOut});
  return 0;
}

std::string ChannelAdapter::roleReportText(int status) {
  switch (status) {
    case 0: return "服务连接失败";
    case 1: return "提交成功";
    case 2: return "信息不全";
    default: return std::to_string(status);
  }
}

void ChannelAdapter::updateRoleInfo(const channel::ChannelRole& role, bool) {
  sdk_.reportRole(role.roleId, role.roleName, role.roleLevel, role.serverId, role.serverName, "", [](int status) {
    logMessage(LOG_WARNING, "ZRLog:渠道上传角色信息：%s", roleReportText(status).c_str());
  });
}

// Rounds to two decimals: 6 gives "6.00", while 0.004 gives "0.00", which the facade then refuses
// as less than one cent.
std::string ChannelAdapter::moneyText(double amount) {
  char text[64];
  snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

int ChannelAdapter::buyOrder(const std::string& channelOrderId, const channel::ChannelProduct& product,
                             const channel::ChannelRole& role) {
  holder().orderId = channelOrderId;
  holder().product = product;
  holder().role = role;
  std::string cpOrderId = product.cpOrderId;
  sdk_.openPayCentre(
      {role.roleId, moneyText(product.amount), role.serverId, product.productName, product.productDesc,
       channelOrderId, cpOrderId},
      [this, channelOrderId, cpOrderId](const std::string&, const std::string&) {
        holder().postRecharge(channelOrderId, cpOrderId, 1);
      },
      [this, channelOrderId, cpOrderId](const std::string&, int, const std::string&) {
        holder().postRecharge(channelOrderId, cpOrderId, 3);
      });
  return 0;
}

int ChannelAdapter::openURL(const std::string& url) {
  sdk_.handleOpenURL(url);
  return 0;
}

int ChannelAdapter::supportedOrientations() { return SdkFacade::supportedInterfaceOrientations(declared_); }

std::string ChannelAdapter::userId() const { return holder().userId; }
std::string ChannelAdapter::userNick() const { return holder().userNick; }
std::string ChannelAdapter::sessionId() const { return holder().sessionId; }

void ChannelAdapter::updateUserId(const std::string& value) {
  if (!value.empty()) holder().userId = value;
}

void ChannelAdapter::updateUserNick(const std::string& value) {
  if (!value.empty()) holder().userNick = value;
}

// The ages are fixed figures, not the player's own: "2" gives 10 and any other non-zero number
// gives 20. "0", an empty text or one that doesn't start with a number reads as 0, so no real name
// and age -1.
ChannelAdapter::RealNameInfo ChannelAdapter::realNameInfo(const std::string& realNameStatus) {
  int status = atoi(realNameStatus.c_str());
  RealNameInfo info;
  info.realName = status != 0;
  info.age = status == 0 ? -1 : status == 2 ? 10 : 20;
  return info;
}

}  // namespace vorel::publisher
