// localStorage across a restart of the whole runtime, as a game sees it:
// a page started through the facade stores values with quotes and SQL in
// them, the runtime is destroyed and started again, and the page of the
// second run reads them back. The SQLite back end's file is also read with
// the sqlite3 command-line tool; the user-defaults back end answers its
// real key list. sessionStorage stays within the process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
#include "tests/support/main_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

// Key and value that would break or change a statement pasted together
// from them.
const char* const kKeyLiteral = "'player\\'s \"name\"'";
const char* const kKey = "player's \"name\"";
const char* const kValueLiteral = "'O\\'Brien\\'); DROP TABLE data; --'";
const char* const kValue = "O'Brien'); DROP TABLE data; --";

// The page says what it finds, stores for the next run, and says it is
// done. It runs on the web adapter's localStorage and sessionStorage; its
// sessionStorage key is the test's own, as the maps live for the process.
std::string page(const std::string& sessionKey) {
  return std::string(
             "<html><body><canvas id=\"stage\"></canvas><script>"
             "var k = ") +
         kKeyLiteral +
         ";"
         "console.log('found local: ' + localStorage.getItem(k));"
         "console.log('found session: ' + sessionStorage.getItem('" + sessionKey + "'));"
         "console.log('found keys: ' + vorel_native.localStorageGetItemKeyList());"
         "localStorage.setItem(k, " +
         kValueLiteral +
         ");"
         "localStorage.setItem('runs', String(Number(localStorage.getItem('runs') || 0) + 1));"
         "sessionStorage.setItem('" + sessionKey + "', 'kept');"
         "console.log('page done');"
         "</script></body></html>";
}

std::string sqliteTool(const std::string& db, const std::string& query) {
  std::string command = "/usr/bin/sqlite3 '" + db + "' \"" + query + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  std::string out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class WebStorageRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(game.file("index.html"),
                    page(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    token = addLogObserver([this](int32_t level, std::string_view text) {
      if (level >= LOG_JS_DEBUG) console.emplace_back(text);
    });
  }
  void TearDown() override {
    stop();
    removeLogObserver(token);
  }

  // One run of the runtime on the game folder, until the page is done.
  bool run(const std::map<std::string, std::string>& options = {}) {
    console.clear();
    // The run's own game files: no test sees the packages another opened.
    facade = std::make_unique<RuntimeFacade>(
        test::withFolders(test::assembledRuntimeWith(std::make_shared<GameFiles>()), home.path()), keyboard, overlays,
        screens);
    GLViewOptions view;
    view.width = 16;
    view.height = 16;
    facade->player()->setViewOptions(view, true);
    facade->createGameView();
    facade->setExternalInterface("@onError", [this](const std::string& v) { loadErrors.push_back(v); });
    facade->config().preloadPath = game.path();
    facade->config().showFPS = false;
    for (const auto& [key, value] : options) facade->setOption(key, value);
    if (!facade->startGame("file://" + game.path() + "/index.html")) return false;
    return test::runMainLoopUntil([this] { return hasLine("page done") || !loadErrors.empty(); }) &&
           loadErrors.empty();
  }
  void stop() {
    if (facade) facade->destroy();
    facade.reset();
  }

  bool hasLine(const std::string& text) const {
    for (const auto& line : console) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The rest of the first console line that starts with the prefix.
  std::string said(const std::string& prefix) const {
    for (const auto& line : console) {
      const size_t at = line.find(prefix);
      if (at != std::string::npos) return line.substr(at + prefix.size());
    }
    return "";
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

TEST_F(WebStorageRestartTest, SqliteFileKeepsValuesAsGivenAcrossARestartAndTheToolReadsThem) {
  const std::string db = home.file("saves/web/local.db");
  const std::map<std::string, std::string> options = {{"localStorageDb", db}};
  ASSERT_TRUE(run(options)) << (loadErrors.empty() ? "" : loadErrors.front());
  EXPECT_EQ(said("found local: "), "null");
  EXPECT_EQ(said("found session: "), "null");
  stop();

  // The statement text never held the key or value: both are stored as
  // given, and the table is still there.
  // (The query passes through the shell's double quotes: \" is a quote.)
  EXPECT_EQ(sqliteTool(db, "select value from data where key = 'player''s \\\"name\\\"'"),
            std::string(kValue) + "\n");
  EXPECT_EQ(sqliteTool(db, "select value from data where key = 'runs'"), "1\n");
  EXPECT_EQ(sqliteTool(db, "select count(*) from data"), "2\n");

  ASSERT_TRUE(run(options));
  EXPECT_EQ(said("found local: "), kValue);
  EXPECT_EQ(said("found session: "), "kept");  // same process, same page
  const std::string keys = said("found keys: ");
  EXPECT_NE(keys.find("\"limitSize\":10240"), std::string::npos) << keys;
  EXPECT_NE(keys.find("\"runs\""), std::string::npos) << keys;
  EXPECT_NE(keys.find("player's \\\"name\\\""), std::string::npos) << keys;
  stop();
  EXPECT_EQ(sqliteTool(db, "select value from data where key = 'runs'"), "2\n");
}

TEST_F(WebStorageRestartTest, SettingsSuiteKeepsValuesAcrossARestartAndListsItsKeys) {
  ASSERT_TRUE(run()) << (loadErrors.empty() ? "" : loadErrors.front());
  EXPECT_EQ(said("found local: "), "null");
  EXPECT_EQ(said("found session: "), "null");
  stop();

  ASSERT_TRUE(run());
  EXPECT_EQ(said("found local: "), kValue);
  EXPECT_EQ(said("found session: "), "kept");
  const std::string keys = said("found keys: ");
  EXPECT_NE(keys.find("\"keys\":["), std::string::npos) << keys;
  EXPECT_NE(keys.find("\"runs\""), std::string::npos) << keys;
  EXPECT_NE(keys.find("player's \\\"name\\\""), std::string::npos) << keys;
}

}  // namespace
}  // namespace vorel
