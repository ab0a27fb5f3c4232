// The vorel-app program as ./run.sh and a player start it, headless, as a
// child process: it installs the shipped game and runs it; the game's
// "@exit" ends the run once its alert was recorded, and an install that
// cannot go on says why and ends the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

// Draws, and after some frames asks the host to end the application.
const char* const kExitingGame =
    "<html><body><canvas id=\"stage\" width=\"64\" height=\"48\"></canvas><script>"
    "var ctx = document.getElementById('stage').getContext('2d'); var n = 0;"
    "function draw() { n++; ctx.fillStyle = 'rgb(' + (n * 5 % 256) + ',40,40)'; ctx.fillRect(0, 0, 64, 48);"
    "  if (n === 20) { console.log('asking to exit');"
    "    vorel_native.sendInfoToPlugin(JSON.stringify({functionName: '@exit', value: ''})); }"
    "  requestAnimationFrame(draw); }"
    "requestAnimationFrame(draw);"
    "</script></body></html>";

TEST(AppProgram, HeadlessExitEndsTheRunAfterItsAlertWasRecorded) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("bundle"));
  ASSERT_TRUE(test::writeZip(dir.file("bundle/game.zip"), {{"game/index.html", kExitingGame}}));
  // Far more frames than the game draws before it asks: only "@exit" can
  // end this run in time.
  test::ProcessRun run = test::runProcess({VOREL_APP_PATH, "--headless", "--console", "--frames", "100000000",
                                           "--width", "64", "--height", "48", "--bundle", dir.file("bundle"),
                                           "--set", "allowPlainHttp=true"},
                                          dir.file("home"), 120);
  std::string all = run.out + run.err;
  EXPECT_EQ(run.exitCode, 0) << all.substr(0, 4000);
  EXPECT_NE(all.find("asking to exit"), std::string::npos) << all.substr(0, 4000);
  EXPECT_NE(all.find("alert 有新版本了: 请退出后重新启动游戏 [退出] answered with 退出"), std::string::npos) << all.substr(0, 4000);
}

// A bundle whose game cannot be installed: the player is told why in the
// alert and the run ends, rather than a blank page starting.
TEST(AppProgram, ABundleWithoutAReadableGameSaysSoAndEnds) {
  struct Case {
    const char* name;
    const char* archive;  // game.zip's bytes; null: none in the bundle, or a zip of these entries
    std::map<std::string, std::string> entries;
    const char* alert;
  } const cases[] = {
      {"missing", nullptr, {}, "alert 无法安装游戏: 游戏资源缺失,无法安装 [退出] answered with 退出"},
      {"corrupt", "PK\x03\x04 this is no zip archive", {},
       "alert 无法安装游戏: 游戏资源已损坏,无法安装 [退出] answered with 退出"},
      {"a readme alone", nullptr, {{"README.txt", "no game here"}},
       "alert 无法安装游戏: 游戏资源不完整,无法安装 [退出] answered with 退出"},
      {"no entry page", nullptr, {{"game/main.js", "console.log(1)"}},
       "alert 无法安装游戏: 游戏资源不完整,无法安装 [退出] answered with 退出"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("bundle"));
    if (c.archive) test::writeFile(dir.file("bundle/game.zip"), c.archive);
    if (!c.entries.empty()) ASSERT_TRUE(test::writeZip(dir.file("bundle/game.zip"), c.entries));
    test::ProcessRun run = test::runProcess({VOREL_APP_PATH, "--headless", "--frames", "100000000", "--width", "64",
                                             "--height", "48", "--bundle", dir.file("bundle"), "--set",
                                             "allowPlainHttp=true"},
                                            dir.file("home"), 120);
    std::string all = run.out + run.err;
    EXPECT_EQ(run.exitCode, 1) << all.substr(0, 4000);
    EXPECT_NE(all.find(c.alert), std::string::npos) << all.substr(0, 4000);
    if (c.entries.empty()) continue;
    // Relaunched with the bundle mended, the game installs and runs.
    ASSERT_TRUE(test::writeZip(dir.file("bundle/game.zip"), {{"game/index.html", kExitingGame}}));
    run = test::runProcess({VOREL_APP_PATH, "--headless", "--console", "--frames", "100000000", "--width", "64",
                            "--height", "48", "--bundle", dir.file("bundle"), "--set", "allowPlainHttp=true"},
                           dir.file("home"), 120);
    all = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << all.substr(0, 4000);
    EXPECT_NE(all.find("asking to exit"), std::string::npos) << "the relaunch did not install the game: "
                                                             << all.substr(0, 4000);
  }
}

}  // namespace
}  // namespace vorel
