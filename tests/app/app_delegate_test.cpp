// The application delegate's own rules: the first-run download settings
// are written once, and the window's orientations are the channel SDK's
// only for channel types 711 and 39; a publisher configuration that
// leaves out an id is named at start.

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "platform/channel/channel_sdk.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/settings_suite.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/soft_keyboard.h"
#include "publisher/core/session_store.h"
#include "shell/download_manager.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

// Runs the first-run step twice on one home folder, with the settings changed in between, to show
// that the second run leaves them alone.
TEST(AppDelegateRules, FirstRunSettingsAreWrittenOnce) {
  test::TempDir home;
  const AppFolders folders = AppFolders::atRoot(home.path());
  auto defaults = SettingsSuite::standard(folders);
  AppDelegate::projectOnceCode(folders);
  EXPECT_EQ(defaults->getInt(DownloadMaxConcurrentCountKey), 1);
  EXPECT_EQ(defaults->getBool(DownloadAllowsCellularAccessKey), true);
  EXPECT_EQ(defaults->getBool("DVProjectOnceKey"), true);
  // Both values differ from the first-run ones (3 against 1, false against true), so a second
  // write would show.
  defaults->setInt(DownloadMaxConcurrentCountKey, 3);
  defaults->setBool(DownloadAllowsCellularAccessKey, false);
  AppDelegate::projectOnceCode(folders);
  EXPECT_EQ(defaults->getInt(DownloadMaxConcurrentCountKey), 3);
  EXPECT_EQ(defaults->getBool(DownloadAllowsCellularAccessKey), false);
}

// Sets a channel type and mask for each case and compares the window's answer: types 711 and 39
// pass the channel's mask through, the others get 8 whatever the mask.
TEST(AppDelegateRules, WindowOrientations) {
  // One channel set-up and the mask expected of the application. 712 and 40 sit right beside the
  // special types, so a range check in place of an exact match would fail.
  struct Case {
    int channelType;
    int channelMask;
    int expected;
  } cases[] = {
      {711, 2, 2},   {711, 26, 26}, {39, 24, 24}, {39, 2, 2},
      {0, 2, 8},     {977, 26, 8},  {712, 2, 8},  {40, 24, 8},
  };
  // Declared before the delegate, these are destroyed after it, so they outlive its use of them.
  SoftKeyboard keyboard;
  GameOverlays overlays;
  Screens screens;
  test::TempDir home;
  AppDelegate app{AppSettings(), AppFolders::atRoot(home.path()), test::assembledRuntime(), keyboard, overlays,
                  screens};
  for (const Case& c : cases) {
    channel::ChannelBehaviour behaviour;
    behaviour.channelType = c.channelType;
    behaviour.orientationMask = c.channelMask;
    // One delegate serves all cases, so the answer has to follow the behaviour set last; a mask
    // remembered from an earlier case would fail.
    app.channelSdk().setBehaviour(behaviour);
    EXPECT_EQ(app.supportedInterfaceOrientations(), c.expected) << "channel type " << c.channelType;
  }
}

// Checks which publisher ids are reported missing for different PV.plist contents. The vectors are
// compared in order, so the names must come as APPID, GAMEID, AGENT. The last case gives the game
// id as an integer, which counts as present: only the other two are named.
TEST(AppDelegateRules, MissingPublisherIdsAreNamed) {
  struct Case {
    const char* plist;  // the dictionary's body; null: no PV.plist
    std::vector<std::string> missing;
  } cases[] = {
      {nullptr, {"MELBIX_APPID", "MELBIX_GAMEID", "MELBIX_AGENT"}},
      {"<key>MELBIX_APPID</key><string>11</string><key>MELBIX_GAMEID</key><string>7</string>"
       "<key>MELBIX_AGENT</key><string>3</string>",
       {}},
      {"<key>MELBIX_APPID</key><string>11</string><key>MELBIX_AGENT</key><string>3</string>", {"MELBIX_GAMEID"}},
      {"<key>MELBIX_GAMEID</key><integer>7</integer>", {"MELBIX_APPID", "MELBIX_AGENT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plist ? c.plist : "no PV.plist");
    // Fresh folders for each case keep one case's plist or stored session from filling in an id
    // that the next one leaves out.
    test::TempDir home, bundle;
    if (c.plist) {
      test::writeFile(bundle.file("PV.plist"), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                           "<plist version=\"1.0\"><dict>") +
                                                   c.plist + "</dict></plist>");
    }
    publisher::SessionStore session(AppFolders::atRoot(home.path(), bundle.path()));
    EXPECT_EQ(AppDelegate::missingPublisherConfiguration(session), c.missing);
  }
}

}  // namespace
}  // namespace vorel
