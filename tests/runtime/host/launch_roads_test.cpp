// The roads a game takes into a running runtime, through the facade and
// the player as the vorel-player program drives them: a game folder
// (preload folder and a file:// entry), an http://127.0.0.1 URL, and a game
// package (local-package mode, the entry becoming http://local/index.html
// inside the package). Each page's scripts see a loaded document; a page
// that is not there reaches the host as "@onError". A mini-game package
// (mini-game mode) runs the mini-game API alone, then the plug-in, then
// its game.js; a local package runs the mini-game API after the web
// adapter and the plug-in before the page.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/util/options.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "runtime/files/game_files.h"
#include "tests/support/http_test_server.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

// The page: an inline script in the head, an external one, and one at the
// end of the body that writes another; each says what it sees.
const char* const kPage =
    "<html><head><script>console.log('head sees stage: ' + "
    "(vorel_native.DomParser.getElementById('stage') ? 'yes' : 'no'));</script>"
    "<script src=\"js/main.js\"></script></head>"
    "<body><canvas id=\"stage\"></canvas>"
    "<script>vorel_native.DomParser.write('<script>console.log(\"written runs\")<\\/script>');</script>"
    "</body></html>";
const char* const kMainScript =
    "vorel_native.onHtmlLoaded = function () {"
    "  console.log('loaded with ' + vorel_native.DomParser.getElementsByTagName('script').length + ' scripts');"
    "};";

class LaunchRoadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token = addLogObserver([this](int32_t level, std::string_view text) {
      if (level >= LOG_JS_DEBUG) console.emplace_back(text);
    });
  }
  void TearDown() override {
    if (facade) facade->destroy();
    facade.reset();
    removeLogObserver(token);
  }

  // Starts the game the way the player program does, then runs the main
  // run loop until the page reports that it was loaded (or a load error
  // reached the host).
  bool run(const std::string& entry, const std::string& preload = "",
           const std::map<std::string, std::string>& options = {}, const std::string& doneText = "loaded with") {
    // The run's own game files: no test sees the packages another opened.
    facade = std::make_unique<RuntimeFacade>(
        test::withFolders(test::assembledRuntimeWith(std::make_shared<GameFiles>()), home.path()), keyboard, overlays,
        screens);
    GLViewOptions view;
    view.width = 32;
    view.height = 32;
    facade->player()->setViewOptions(view, true);
    facade->createGameView();
    facade->setExternalInterface("@onError", [this](const std::string& v) { loadErrors.push_back(v); });
    facade->config().preloadPath = preload;
    facade->config().showFPS = false;
    for (const auto& [key, value] : options) facade->setOption(key, value);
    if (!facade->startGame(entry)) return false;
    return test::runMainLoopUntil([&] { return said(doneText) || !loadErrors.empty(); });
  }

  bool said(const std::string& text) const {
    for (const auto& line : console) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void expectLoadedPage() {
    EXPECT_TRUE(said("head sees stage: no"));
    EXPECT_TRUE(said("written runs"));
    EXPECT_TRUE(said("loaded with 4 scripts"));
    EXPECT_TRUE(loadErrors.empty()) << loadErrors.front();
  }

  test::TempDir home;
  test::TempDir game;
  SoftKeyboard keyboard;  // what the game's edit boxes bring up
  GameOverlays overlays;  // what is laid over the game's picture
  Screens screens;        // what shows the alerts and dialogues
  ScreensOverGame screensOverGame{screens, overlays};
  std::unique_ptr<RuntimeFacade> facade;
  std::vector<std::string> console;
  std::vector<std::string> loadErrors;
  int token = 0;
};

TEST_F(LaunchRoadsTest, GameFolder) {
  test::writeFile(game.file("index.html"), kPage);
  test::writeFile(game.file("js/main.js"), kMainScript);
  ASSERT_TRUE(run("file://" + game.path() + "/index.html", game.path()));
  expectLoadedPage();
}

TEST_F(LaunchRoadsTest, LocalServerUrl) {
  test::HttpTestServer server([](const test::HttpTestRequest& request) {
    test::HttpTestReply reply;
    if (request.target == "/g/index.html") {
      reply.body = kPage;
      reply.header("Content-Type", "text/html");
    } else if (request.target == "/g/js/main.js") {
      reply.body = kMainScript;
      reply.stallMs = 50;
      reply.header("Content-Type", "application/javascript");
    } else {
      reply.status = 404;
    }
    return reply;
  });
  ASSERT_TRUE(run(server.url("/g/index.html")));
  expectLoadedPage();
}

TEST_F(LaunchRoadsTest, GamePackage) {
  const std::string package = game.file("game.zip");
  ASSERT_TRUE(test::writeZip(package, {{"index.html", kPage},
                                 {"js/main.js", kMainScript},
                                 {"game.json", "{\"deviceOrientation\":\"portrait\"}"}}));
  ASSERT_TRUE(run(package, "", {{"runtime.mode", "2"}, {"wx.identification", "packaged"}}));
  expectLoadedPage();
  EXPECT_EQ(facade->player()->options().getString("Entry"), "http://local/index.html");
}

// The plug-in says what it sees of the scripts before it.
const char* const kPlugin =
    "console.log('plugin sees wx ' + typeof wx + ', document ' + typeof document + ', launched ' + "
    "!!GameGlobal.gameRan);";

TEST_F(LaunchRoadsTest, MiniGamePackage) {
  const std::string package = game.file("mini.zip");
  const std::string plugin = game.file("plugin.zip");
  ASSERT_TRUE(test::writeZip(package, {{"game.js", "GameGlobal.gameRan = true; var m = require('js/main');"
                                             "console.log('game sees ' + m.greeting + ', document ' + typeof document + "
                                             "', DOMParser ' + typeof DOMParser + ', user data ' + wx.env.USER_DATA_PATH);"},
                                 {"js/main.js", "module.exports = { greeting: 'main' };"}}));
  ASSERT_TRUE(test::writeZip(plugin, {{"plugin.js", kPlugin}}));
  ASSERT_TRUE(run(package, "", {{"runtime.mode", "1"}, {"wx.pluginPath", plugin}}, "game sees"));
  EXPECT_TRUE(said("plugin sees wx object, document undefined, launched false"));
  EXPECT_TRUE(said("game sees main, document undefined, DOMParser undefined, user data user://user"));
  EXPECT_TRUE(loadErrors.empty());
}

TEST_F(LaunchRoadsTest, LocalPackageRunsTheMiniGameApiAfterTheAdapter) {
  const std::string package = game.file("local.zip");
  const std::string plugin = game.file("plugin.zip");
  ASSERT_TRUE(test::writeZip(package, {{"index.html", "<html><body><script>console.log('page sees wx ' + typeof wx.request + "
                                                "', document ' + typeof document + ', location ' + location.href);"
                                                "</script></body></html>"},
                                 {"game.js", "GameGlobal.gameRan = true;"}}));
  ASSERT_TRUE(test::writeZip(plugin, {{"plugin.js", kPlugin}}));
  ASSERT_TRUE(run(package, "", {{"runtime.mode", "2"}, {"wx.pluginPath", plugin}}, "page sees"));
  EXPECT_TRUE(said("plugin sees wx object, document object, launched false"));
  EXPECT_TRUE(said("page sees wx function, document object, location http://local/index.html"));
  // The page is the game: game.js does not run.
  EXPECT_FALSE(said("launched true"));
}

TEST_F(LaunchRoadsTest, GamePackageWithoutItsPageIsALoadError) {
  // Whatever answers for the package's host name (here a proxy that serves
  // a page for every URL) must not run in the package's place.
  test::HttpTestServer proxy([](const test::HttpTestRequest&) {
    test::HttpTestReply reply;
    reply.body = kPage;
    reply.header("Content-Type", "text/html");
    return reply;
  });
  const std::string proxyUrl = proxy.url("");
  setenv("http_proxy", proxyUrl.c_str(), 1);
  setenv("HTTP_PROXY", proxyUrl.c_str(), 1);
  const std::string package = game.file("game.zip");
  ASSERT_TRUE(test::writeZip(package, {{"js/main.js", kMainScript}, {"game.json", "{}"}}));
  const bool ended = run(package, "", {{"runtime.mode", "2"}, {"wx.identification", "packaged"}});
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  ASSERT_TRUE(ended);
  EXPECT_EQ(proxy.requestCount(), 0u);
  EXPECT_FALSE(said("loaded with"));
  ASSERT_EQ(loadErrors.size(), 1u);
  EXPECT_NE(loadErrors[0].find("http://local/index.html"), std::string::npos) << loadErrors[0];
}

TEST_F(LaunchRoadsTest, MissingPageInAFolderReachesTheHost) {
  ASSERT_TRUE(run("file://" + game.path() + "/index.html", game.path()));
  ASSERT_EQ(loadErrors.size(), 1u);
  EXPECT_NE(loadErrors[0].find(game.path() + "/index.html"), std::string::npos) << loadErrors[0];
  EXPECT_FALSE(said("loaded with"));
}

}  // namespace
}  // namespace vorel
