#pragma once
// The game's host commands: the names the game's scripts send through the
// runtime's page-to-host bridge, and what each does on the native side.
//
//   "@channel"  answers "channelToJS" with "1" at once
//   "@login"    the channel SDK's login
//   "@role"     the channel SDK's role report (a JSON object)
//   "@pay"      an order at the operator backend, then the channel SDK's
//               payment with the order's records (a JSON object); refused
//               with an alert, and no order, while no account is signed
//               in or when "ram" is not a price
//   "@logout"   the channel SDK's logout
//   "@exit"     an alert asking to restart; its one button ends the
//               application cleanly through the exit handler
//   "@renovate" accepted, does nothing
//
// The other event the game receives, "loginToJS", comes from the backend
// client after a channel login (backend_client.h). Every operation runs
// on the main thread: the runtime runs command blocks on the main queue and
// the backend client answers there.

#include <rapidjson/document.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/channel/channel_sdk.h"
#include "shell/backend_text.h"
#include "shell/shell_services.h"

namespace vorel {

class RuntimeFacade;
class Screens;
class UserRecord;

class CommandBridge {
 public:
  static constexpr const char* kExitTitle = "有新版本了";
  static constexpr const char* kExitMessage = "请退出后重新启动游戏";
  static constexpr const char* kExitButton = "退出";
  // What the player is told of a payment refused before any order.
  static constexpr const char* kSignInFirst = "请先登录";
  static constexpr const char* kBadAmount = "金额格式异常";
  // The owner of alerts whose only button ends the application ("@exit",
  // an install that cannot go on).
  static constexpr const char* kEndingAlertOwner = "application-end";

  // Hands the facade to the backend client and registers the seven
  // commands on it; the commands use the services given, and the exit
  // alert shows on the screens given (they outlive the commands). The exit
  // alert's button runs `exitHandler`: the application's orderly end.
  static void registerCommands(RuntimeFacade* native, ShellServices services, Screens& screens,
                               std::function<void()> exitHandler);

  static void login(channel::ChannelSdk& sdk);
  static void role(const std::string& value, channel::ChannelSdk& sdk);
  static void pay(const std::string& value, const ShellServices& services, Screens& screens);
  // The price in yuan ("ram": a number, or plain decimal text) when it is
  // finite and at least one cent; none otherwise.
  static std::optional<double> payAmount(const rapidjson::Value& dictionary);
  static void payWith(const std::string& orderId, const rapidjson::Value& dictionary, channel::ChannelSdk& sdk);
  static void logout(const std::string& value, channel::ChannelSdk& sdk);
  // Without a handler the button logs that the application keeps running.
  static void exit(const std::string& value, Screens& screens, std::function<void()> exitHandler);
  static void renovate(const std::string& value) {}

  // The records the commands build (the value's JSON; a value that does
  // not parse gives empty fields).
  static channel::GameRoleInfo roleRecord(const std::string& value);
  static BackendParameters orderParameters(const std::string& value, const UserRecord& user);
  static channel::GameRoleInfo payRoleRecord(const rapidjson::Value& dictionary);
  static channel::OrderInfo orderRecord(const std::string& orderId, const rapidjson::Value& dictionary);
};

}  // namespace vorel
