/*
 * Starts the game installer while the controller is being built, passes its outcome to the launch
 * or fail block, and turns channel SDK notifications into a backend login or log lines. The
 * installer's call-backs check alive_ through a weak reference before they touch the controller,
 * because one may arrive after the destructor has cleared it. The bus observers hold a plain
 * pointer with no such check, so the destructor has to remove them by token.
 */
#include "shell/launch_controller.h"

#include "platform/channel/channel_sdk.h"
#include "platform/device/device.h"
#include "platform/foundation/run_loop.h"
#include "shell/debug_log.h"
#include "shell/backend_client.h"

namespace vorel {

LaunchController::LaunchController(GLView* view, GameOverlays& overlays, Options options)
    : view_(view), overlays_(overlays), options_(std::move(options)) {
  startInstaller();
  initNotification();
}

LaunchController::~LaunchController() {
  *alive_ = false;
  for (int token : tokens_) options_.services.bus->removeObserver(token);
  progress_.reset();
}

void LaunchController::startInstaller() {
  // The installer draws its progress over the game's bottom edge itself
  // until it leaves the screen.
  GameInstaller::Options installer = options_.installer;
  // Overwrites any services set in the installer's own options, so that both objects work with the
  // same ones.
  installer.services = options_.services;
  progress_ = GameInstaller::init(std::move(installer), overlays_);
  std::weak_ptr<bool> alive = alive_;
  progress_->setRemovalHook([this, alive] {
    // The installer is still on the stack that called this; it goes once
    // that has returned.
    RunLoop::main().post([this, alive] {
      // Checked when the posted block runs, since the controller may have been destroyed after the
      // post was made.
      auto flag = alive.lock();
      if (flag && *flag) progress_.reset();
    });
  });
  progress_->setFinishBlock([this, alive] {
    auto flag = alive.lock();
    // The block is looked up at the finish, so the owner can assign it after construction; if it
    // is still empty then, the finish goes unheard.
    if (flag && *flag && launchBlock) launchBlock();
  });
  progress_->setFailBlock([this, alive](const std::string& message) {
    auto flag = alive.lock();
    if (flag && *flag && installFailBlock) installFailBlock(message);
  });
  // Comes last so that a call-back raised while the install starts already finds its block set.
  progress_->startInstall();
}

void LaunchController::initNotification() {
  // The device service is optional here; the bus below is used without a check and must be set.
  if (options_.services.device) options_.services.device->idleTimer().setDisabled(true);
  NotificationBus& center = *options_.services.bus;
  tokens_.push_back(center.addObserver(channel::kChannelSdkLoginNotification,
                                       [this](const Notification& note) { channelLoginResult(note); }));
  tokens_.push_back(center.addObserver(channel::kChannelSdkLogoutNotification,
                                       [this](const Notification& note) { channelLogoutResult(note); }));
  tokens_.push_back(center.addObserver(channel::kChannelSdkRechargeNotification,
                                       [this](const Notification& note) { channelRechargeResult(note); }));
  tokens_.push_back(center.addObserver(channel::kChannelSdkPauseOverNotification,
                                       [this](const Notification& note) { channelPauseOver(note); }));
}

BackendParameters LaunchController::loginParameters(const std::string& openId, const std::string& bundleIdentifier) {
  return {{"openid", openId}, {"package", bundleIdentifier}, {"channel", "quick"}, {"os", "ios"}};
}

void LaunchController::channelLoginResult(const Notification& note) {
  // A notification that carries no error value counts as a success.
  int64_t error = note.integer("error").value_or(0);
  // The user token is a credential: the line names the result only.
  SHELL_LOG("登录成功通知%s error=%lld", note.name.c_str(), static_cast<long long>(error));
  if (error != 0) return;
  channel::ChannelSdk& sdk = *options_.services.channel;
  // The user id is asked of the SDK; the notification supplies only the result.
  std::string userId = sdk.userId();
  options_.services.backend->login(loginParameters(userId, options_.bundleIdentifier));
}

void LaunchController::channelLogoutResult(const Notification& note) {
  SHELL_LOG("%s", __func__);
  SHELL_LOG("%s", note.integer("error").value_or(0) != 0 ? "注销失败" : "注销成功");
}

void LaunchController::channelRechargeResult(const Notification& note) {
  int64_t error = note.integer("error").value_or(0);
  SHELL_LOG("充值结果%s error=%lld", note.name.c_str(), static_cast<long long>(error));
  std::string orderId = note.string("orderId").value_or("");
  std::string cpOrderId = note.string("cpOrderId").value_or("");
  // Any code other than -400, -401 and 0 leaves just the line above, without the order ids.
  if (error == -400 || error == -401) {
    SHELL_LOG("充值失败数据%s,%s", orderId.c_str(), cpOrderId.c_str());
  } else if (error == 0) {
    SHELL_LOG("充值成功数据：%s,%s", orderId.c_str(), cpOrderId.c_str());
  }
}

void LaunchController::channelPauseOver(const Notification&) { SHELL_LOG("%s", "渠道暂停结束通知"); }

}  // namespace vorel
