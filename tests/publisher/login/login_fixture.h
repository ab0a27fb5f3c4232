#pragma once
// What the login window's tests share: a data folder of their own, the
// local stand-in of the publisher API (tests/standins) as the API host, the
// recording presenter, a fake clock for the window's delays and
// count-downs, and the calls the window made to its two callbacks.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/quick_login_request.h"
#include "publisher/core/session_store.h"
#include "publisher/login/account_picture.h"
#include "publisher/login/login_window.h"
#include "publisher/ui/floating_button.h"
#include "runtime/core/util/options.h"
#include "tests/support/stand_ins_process.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_support.h"

namespace vorel::publisher::test {

using namespace std::chrono_literals;

struct LoginCalls {
  struct Success {
    std::string loginTime, userName, sign, realNameStatus;
  };
  std::vector<Success> successes;
  std::vector<std::pair<std::string, std::string>> failures;  // (message, code)
};

class LoginWindowTest : public ::testing::Test {
 protected:
  // The stand-in's switches for this test (before SetUp runs).
  virtual std::vector<std::string> standInArguments() const { return {}; }

  void SetUp() override {
    recording = std::make_shared<RecordingScreenPresenter>();
    screens.setPresenter(recording);
    standIns = std::make_unique<vorel::test::StandInsProcess>(standInArguments());
    ASSERT_TRUE(standIns->running());
    settings.set(kApiHostOption, standIns->publisherHost());
    SessionStore& session = parts.session;
    session.setAppID("11");
    session.setGameID("7");
    session.setChannelId("88");
    session.floatingButtonHidden = false;
  }

  void TearDown() override {
    window.reset();
    if (auto shown = shownWindow()) shown->screen().close();
    EXPECT_EQ(shownWindow(), nullptr);
    screens.reset();
    // Replies still on their way find the window gone.
    RunLoop::main().runFor(20ms);
    settings.remove(kApiHostOption);
    standIns.reset();
  }

  std::shared_ptr<LoginWindow> open() {
    window = LoginWindow::open(
        floatingButton, parts, opened.lock(),
        [this](const std::string& time, const std::string& name, const std::string& sign, const std::string& rz) {
          calls.successes.push_back({time, name, sign, rz});
        },
        [this](const std::string& message, const std::string& code) { calls.failures.emplace_back(message, code); },
        clock);
    opened = window;
    return window;
  }

  // The window opened last while it shows, or null.
  std::shared_ptr<LoginWindow> shownWindow() const {
    auto shown = opened.lock();
    return shown && shown->shown() ? shown : nullptr;
  }

  bool waitFor(const std::function<bool()>& done) { return vorel::test::runMainLoopUntil(done, 20s); }
  size_t requestsTo(const std::string& path) const { return standIns->requestsTo(path).size(); }
  bool sawToast(const std::string& text) const {
    for (const auto& toast : recording->toasts) {
      if (toast == text) return true;
    }
    return false;
  }
  // Signs in on the password page as the player would.
  void signInWithPassword(const std::string& name, const std::string& password) {
    window->showSignInPage(LoginWindow::kPasswordTag);
    auto page = window->passwordPage();
    ASSERT_TRUE(page->nameField->userEditText(name));
    ASSERT_TRUE(page->passwordField->userEditText(password));
    if (!page->agreementCheckBox->checked) {
      ASSERT_TRUE(page->agreementCheckBox->userTap());
    }
    ASSERT_TRUE(page->findAs<UiNode>("pwd.loginBtn")->userTap());
  }
  // Waits until the window has the reply of its sign-in.
  bool waitForSignIn() {
    return waitFor([&] { return !window->loginData().userName.str().empty(); });
  }
  // Waits for the sub-account chooser to list its rows, and picks the first.
  void pickFirstSubAccount() {
    ASSERT_TRUE(
        waitFor([&] { return window->subAccountChooser() && !window->subAccountChooser()->dataSource.empty(); }));
    ASSERT_TRUE(window->subAccountChooser()->showing());
    ASSERT_TRUE(window->subAccountChooser()->tableView->userSelectRow(0));
  }

  vorel::test::TempDir home;
  // What the window's requests go through; outlives the window.
  Screens screens;  // what shows the screens, alerts and toasts
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  PublisherParts parts{screens, AppFolders::atRoot(home.path()), settings};
  std::shared_ptr<RecordingScreenPresenter> recording;
  std::unique_ptr<vorel::test::StandInsProcess> standIns;
  ManualTimerSource clock;
  LoginCalls calls;
  // Shown after a sign-in, its timer on the clock; it outlives the window.
  GameOverlays overlays;  // what the button is drawn on
  ScreensOverGame screensOverGame{screens, overlays};
  FloatingButton floatingButton{overlays};
  std::shared_ptr<LoginWindow> window;
  // The window opened last, handed to the next open as the application's
  // screens hand theirs.
  std::weak_ptr<LoginWindow> opened;
};

}  // namespace vorel::publisher::test
