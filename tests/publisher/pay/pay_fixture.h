#pragma once
// What every pay test starts from: a data folder of its own, a signed-in
// account with known identity values, a fresh screen host, a bridge of its
// own and a fresh provider, and the main loop drained at the end.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/payprovider/pay_provider.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/pay/payment_provider_bridge.h"
#include "publisher/ui/floating_button.h"
#include "tests/support/test_support.h"

namespace vorel::publisher::test {

class PayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionStore& session = parts.session;
    session.setAppID("app1");
    session.setGameID("12");
    session.setChannelId("ch3");
    session.setDeviceIdentifier("IDFA-1");
    session.setUserName("player1");
    session.setSubUserName("sub1");
    recording = std::make_shared<RecordingScreenPresenter>();
    screens.setPresenter(recording);
    payments.setProvider(&provider);
  }
  void TearDown() override {
    screens.reset();
    provider.reset();
    RunLoop::main().runFor(std::chrono::milliseconds(10));
  }
  // Runs the main loop until the condition holds (a generous deadline).
  bool waitFor(const std::function<bool()>& condition) {
    return RunLoop::main().runUntil(condition, std::chrono::seconds(20));
  }

  // The provider's return URLs go to the test's bridge, as the
  // application's return URL road takes them.
  std::function<void(const std::string&)> returnToBridge() {
    return [this](const std::string& url) { payments.handlePaymentResultUrl(url); };
  }

  vorel::test::TempDir home;
  // What the screens' requests go through and the session store; outlives
  // them.
  Screens screens;  // what shows the screens, alerts and toasts
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  PublisherParts parts{screens, AppFolders::atRoot(home.path()), settings};
  // Hidden while a pay centre shows and shown again after; it outlives them.
  GameOverlays overlays;  // what the button is drawn on
  ScreensOverGame screensOverGame{screens, overlays};
  FloatingButton floatingButton{overlays};
  // The payment provider's library the bridge hands orders to.
  payprovider::PayProvider provider;
  PaymentProviderBridge payments{parts.session};
  std::shared_ptr<RecordingScreenPresenter> recording;
};

}  // namespace vorel::publisher::test
