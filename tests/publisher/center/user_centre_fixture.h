#pragma once
// A fixture for the user centre's screens: a data folder of its own, an
// account and a game in the shared state, the recording presenter, and the
// local stand-in of the publisher API (started by the test that needs it)
// as the API host.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/ui_text.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "runtime/core/util/options.h"
#include "tests/support/stand_ins_process.h"
#include "tests/support/test_support.h"

namespace vorel::publisher::test {

class UserCentreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionStore& session = parts.session;
    session.setUserName("player1");
    session.setAppID("11");
    session.setGameID("7");
    session.setChannelId("3");
    recording = std::make_shared<RecordingScreenPresenter>();
    screens.setPresenter(recording);
  }
  void TearDown() override {
    screens.reset();
    settings.remove(kApiHostOption);
    // Replies still in flight land before the next test starts.
    RunLoop::main().runFor(std::chrono::milliseconds(20));
  }

  // Starts the stand-in API and points the SDK at it.
  vorel::test::StandInsProcess& startStandIns(const std::vector<std::string>& arguments = {}) {
    standIns = std::make_unique<vorel::test::StandInsProcess>(arguments);
    EXPECT_TRUE(standIns->running());
    settings.set(kApiHostOption, standIns->publisherHost());
    return *standIns;
  }
  // Runs the main loop until the condition holds (a generous deadline).
  bool waitFor(const std::function<bool()>& condition) {
    return RunLoop::main().runUntil(condition, std::chrono::seconds(20));
  }
  // The field of the last request to the path.
  std::string lastField(const std::string& path, const std::string& key) {
    auto requests = standIns->requestsTo(path);
    return requests.empty() ? "<none>" : requests.back().field(key);
  }

  vorel::test::TempDir home;
  std::shared_ptr<RecordingScreenPresenter> recording;
  std::unique_ptr<vorel::test::StandInsProcess> standIns;
  // What the pages' requests go through; outlives the pages.
  Screens screens;  // what shows the screens, alerts and toasts
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  PublisherParts parts{screens, AppFolders::atRoot(home.path()), settings};
};

// Text measured in whole lines of 20 points: one line per line break, and
// a line wrapped every 10 characters at widths below 300.
inline UiSize fixedLineMeasure(const std::string& text, double, bool, double maxWidth) {
  if (text.empty()) return {0, 0};
  int lines = 1;
  int column = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    if (c == '\n') {
      ++lines;
      column = 0;
      continue;
    }
    if (maxWidth > 0 && maxWidth < 300 && column == 10) {
      ++lines;
      column = 0;
    }
    ++column;
  }
  return {column * 10.0, lines * 20.0};
}

}  // namespace vorel::publisher::test
