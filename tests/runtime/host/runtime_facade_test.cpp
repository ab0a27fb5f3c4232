// The runtime facade: its configuration, the options it hands over at the
// start, and what it accepts before and after the start.

#include "runtime/host/runtime_facade.h"

#include <gtest/gtest.h>

#include <mutex>

#include <string>

#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/options.h"
#include "runtime/host/game_player.h"
#include "runtime/host/render_ticker.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

// Runs RuntimeFacade objects over a small view and a one-line page in a temporary folder, and
// checks what they pass on to the player, the options, the notification bus and the log. A test
// configures the facade first and then starts the game, since the start is when the configuration
// is turned into options. The fixture keeps the options object that its facades' players use, so a
// test can read what was handed over. It also collects log lines, under a lock, for tests that
// expect a message or silence.
class FacadeTest : public ::testing::Test {
 protected:
  SoftKeyboard keyboard;  // what the game's edit boxes bring up
  GameOverlays overlays;  // what is laid over the game's picture
  Screens screens;        // what shows the alerts and dialogues
  ScreensOverGame screensOverGame{screens, overlays};

  void SetUp() override {
    test::writeFile(dir.file("game/index.html"), "<html></html>");
    entry = "file://" + dir.file("game/index.html");
    // The observer captures the fixture, so it has to be removed in TearDown, before the mutex and
    // the list it writes to are gone.
    token = addLogObserver([this](int32_t level, std::string_view text) {
      // Services log from their own threads too.
      std::lock_guard<std::mutex> lock(linesMutex);
      lines.emplace_back(level, std::string(text));
    });
  }
  void TearDown() override {
    removeLogObserver(token);
  }
  // The view options are set before createGameView so that the view is made at 16 by 16. The game
  // is not started: each test does that after its own configuration.
  std::unique_ptr<RuntimeFacade> makeFacade() {
    auto facade = std::make_unique<RuntimeFacade>(testParts(), keyboard, overlays, screens);
    GLViewOptions options;
    options.width = 16;
    options.height = 16;
    facade->player()->setViewOptions(options, true);
    facade->createGameView();
    return facade;
  }

  // The assembled parts with the test's options and folders.
  RuntimeParts testParts() const {
    // Keeps the files of the assembled runtime but swaps in runOptions_. Facades made by one test
    // therefore share a single options object.
    return test::withFolders(test::assembledRuntimeWith(test::assembledRuntime().files, runOptions_), dir.path());
  }

  test::TempDir dir;
  std::string entry;
  // The options of the test's facades' players.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  // Returns a copy made under the lock, so the caller can go through the lines while other threads
  // still log.
  std::vector<std::pair<int32_t, std::string>> loggedLines() {
    std::lock_guard<std::mutex> lock(linesMutex);
    return lines;
  }
  std::mutex linesMutex;
  std::vector<std::pair<int32_t, std::string>> lines;
  int token = 0;
};

// A plain RuntimeConfig and the defaults differ on purpose: showFPS is false against true, and
// fpsLogTime is 0 against 30.
TEST(FacadeConfig, NewConfigurationIsEmptyAndTheFacadeSetsItsDefaults) {
  RuntimeConfig blank;
  EXPECT_FALSE(blank.showFPS);
  EXPECT_EQ(blank.fpsLogTime, 0);
  EXPECT_TRUE(blank.preloadPath.empty());
  RuntimeConfig c = RuntimeConfig::defaults();
  EXPECT_TRUE(c.showFPS);
  EXPECT_EQ(c.fpsLogTime, 30);
  EXPECT_FALSE(c.disableNativeRender);
  EXPECT_FALSE(c.enableGLBatch);
  EXPECT_FALSE(c.clearCache);
  EXPECT_EQ(c.loadingTimeout, 0u);
  EXPECT_FALSE(c.transparentGameView);
  EXPECT_EQ(c.preloadPath, "");
  EXPECT_FALSE(c.useCutout);
}

// One row of the option test: a change to the facade, then the key to look up and the text it must
// hold. The change is a plain function pointer, so the lambdas in the table cannot capture
// anything.
struct OptionCase {
  const char* name;
  void (*configure)(RuntimeFacade&);
  const char* key;
  const char* value;
};

class FacadeOptionTest : public FacadeTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(FacadeOptionTest, ConfigurationBecomesStartOptions) {
  const OptionCase& c = GetParam();
  auto facade = makeFacade();
  c.configure(*facade);
  // Only builds the options, without starting a game, so the address is never loaded.
  auto options = facade->buildStartOptions("http://example.invalid/index.html");
  EXPECT_EQ(options["Entry"], "http://example.invalid/index.html");
  // A key that was left out compares equal to an empty text, which is how the jsConsole.view row
  // shows that it did not become an option.
  EXPECT_EQ(options[c.key], c.value);
}

// The value's form depends on the key: the render and batch switches are YES or NO, while
// transparent is 1 or 0. The timeout is configured in seconds and handed over in milliseconds, so
// 5 becomes 5000. Case names become part of the test names, so each must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, FacadeOptionTest,
    ::testing::Values(
        OptionCase{"defaults_fps", [](RuntimeFacade&) {}, "fps.logTime", "30"},
        OptionCase{"defaults_render", [](RuntimeFacade&) {}, "nativeRender", "YES"},
        OptionCase{"defaults_batch", [](RuntimeFacade&) {}, "nativeGLBatch", "NO"},
        OptionCase{"defaults_timeout", [](RuntimeFacade&) {}, "loadingTimeout", "0"},
        OptionCase{"defaults_transparent", [](RuntimeFacade&) {}, "transparent", "0"},
        OptionCase{"timeout_seconds_to_ms",
                   [](RuntimeFacade& f) { f.config().loadingTimeout = 5; }, "loadingTimeout", "5000"},
        OptionCase{"render_off", [](RuntimeFacade& f) { f.config().disableNativeRender = true; },
                   "nativeRender", "NO"},
        OptionCase{"batch_on", [](RuntimeFacade& f) { f.config().enableGLBatch = true; },
                   "nativeGLBatch", "YES"},
        OptionCase{"transparent_on",
                   [](RuntimeFacade& f) { f.config().transparentGameView = true; }, "transparent", "1"},
        OptionCase{"preload", [](RuntimeFacade& f) { f.config().preloadPath = "/srv/game"; },
                   "preloadPath", "/srv/game"},
        OptionCase{"config_beats_extra_option",
                   [](RuntimeFacade& f) {
                     // Both ways of setting the same key are used, and the configuration's 12 must
                     // win over this 5.
                     f.setOption("fps.logTime", "5");
                     f.config().fpsLogTime = 12;
                   },
                   "fps.logTime", "12"},
        OptionCase{"extra_option_kept",
                   [](RuntimeFacade& f) { f.setOption("logToFile", "true"); }, "logToFile", "true"},
        OptionCase{"view_key_is_no_option",
                   [](RuntimeFacade& f) { f.setOption("jsConsole.view", "x"); }, "jsConsole.view", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FacadeTest, StartGameActsOnceAndHandsTheOptionsOver) {
  auto facade = makeFacade();
  facade->config().fpsLogTime = 7;
  EXPECT_TRUE(facade->startGame(entry));
  EXPECT_TRUE(facade->gameStarted());
  EXPECT_EQ(runOptions_->getString("Entry"), entry);
  EXPECT_EQ(runOptions_->getString("fps.logTime"), "7");
  // Kept to show that the refused second start leaves the same context in place.
  NativeContext* ctx = facade->player()->getContext();
  // The configuration can still be changed after the start, but the options must keep the 7 they
  // were given.
  facade->config().fpsLogTime = 99;
  EXPECT_FALSE(facade->startGame("http://example.invalid/other.html"));
  EXPECT_EQ(runOptions_->getString("Entry"), entry);
  EXPECT_EQ(runOptions_->getString("fps.logTime"), "7");
  EXPECT_EQ(facade->player()->getContext(), ctx);
}

TEST_F(FacadeTest, MissingEntryUrlIsRefusedWithALogLine) {
  auto facade = makeFacade();
  EXPECT_FALSE(facade->startGame(""));
  EXPECT_FALSE(facade->gameStarted());
  bool logged = false;
  // The assignment binds last, so a line counts only if it is an error and also mentions the entry
  // URL. One such line is enough.
  for (const auto& [level, text] : loggedLines()) logged |= level == LOG_ERROR && text.find("entry URL") != std::string::npos;
  EXPECT_TRUE(logged);
  // The refusal comes before any option is handed over, so the failed attempt leaves no entry
  // behind for the next start.
  EXPECT_FALSE(runOptions_->has("Entry"));
  // A proper URL afterwards still starts the game.
  EXPECT_TRUE(facade->startGame(entry));
}

TEST_F(FacadeTest, PauseResumeAndHostCallsWaitForTheStart) {
  auto facade = makeFacade();
  NativeContext* ctx = facade->player()->getContext();
  facade->pause();
  EXPECT_EQ(ctx->pauseCount, 0);
  {
    // Drops what was logged during set-up, so the check below sees only the lines of the next
    // call. The block ends the lock before that call: the log observer takes the same mutex, and a
    // line logged on this thread would otherwise block on it.
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.clear();
  }
  facade->callExternalInterface("event", "before");
  EXPECT_TRUE(loggedLines().empty());  // dropped without a word
  facade->startGame(entry);
  // The context is read again after the start, so the checks do not depend on the earlier pointer
  // still being the current one.
  ctx = facade->player()->getContext();
  // Compared with the size before the call, because the start may have queued tasks of its own.
  size_t queued = ctx->asyncTasks->mainThreadQueueSize();
  facade->callExternalInterface("event", "after");
  // Delivered in a later frame: it waits in the main-thread queue.
  EXPECT_EQ(ctx->asyncTasks->mainThreadQueueSize(), queued + 1);
  facade->pause();
  EXPECT_FALSE(ctx->running);
  facade->resume();
  EXPECT_TRUE(ctx->running);
}

// Hiding or minimising the window sends the started game to the
// background through the facade, once however many window events say so;
// showing or restoring it brings it back.
TEST_F(FacadeTest, HiddenWindowPausesTheGameAndShownWindowResumesIt) {
  auto facade = makeFacade();
  GLView* view = facade->player()->view();
  // Posts one event and has the player process it at once, so the effect can be checked right
  // after the call. Processing must also report true each time.
  auto send = [&](ViewEventType type) {
    ViewEvent event;
    event.type = type;
    view->postEvent(event);
    EXPECT_TRUE(facade->player()->processViewEvents());
  };
  send(ViewEventType::WillResignActive);  // before the start: nothing to pause
  send(ViewEventType::DidBecomeActive);
  facade->startGame(entry);
  NativeContext* ctx = facade->player()->getContext();
  // The script hooks are put in after the start, in the started game's engine. They note each call
  // in order, so a doubled pause or resume would show in the list.
  facade->player()->getContext()->scriptEngine->evaluateScript(
      "var heard = []; vorel_native.onPause = function () { heard.push('pause'); };"
      "vorel_native.onResume = function () { heard.push('resume'); };",
      "lifecycle.js");
  send(ViewEventType::WillResignActive);  // hidden
  send(ViewEventType::WillResignActive);  // and minimised
  EXPECT_FALSE(ctx->running);
  // Two events that send the game to the background count as one pause, so a single return to the
  // front is enough to bring the count to 0.
  EXPECT_EQ(ctx->pauseCount, 1);
  EXPECT_FALSE(facade->player()->getDirectorCaller()->isAppActive());
  send(ViewEventType::DidBecomeActive);  // restored
  send(ViewEventType::DidBecomeActive);  // and shown
  EXPECT_TRUE(ctx->running);
  EXPECT_EQ(ctx->pauseCount, 0);
  EXPECT_TRUE(facade->player()->getDirectorCaller()->isAppActive());
  ScriptEngine* engine = ctx->scriptEngine.get();
  // The list joins to "pause,resume", one call of each hook for two events of each kind.
  ScriptValue heard = engine->evaluateScript("heard.join()", "check.js");
  EXPECT_EQ(jsValueToString(engine->globalContext(), heard.rawValue()), "pause,resume");
}

// Console lines reach the console view and are posted for other
// observers with the view as object.
TEST_F(FacadeTest, ConsoleLinesArePostedAsConsoleEvents) {
  auto facade = makeFacade();
  std::vector<std::string> shown;
  std::vector<std::pair<const void*, std::string>> posted;
  NotificationBus& bus = facade->player()->bus();
  // This local hides the fixture's token of the same name, so TearDown still removes the log
  // observer with the right one.
  int token = bus.addObserver(
      kJSConsoleNotification, [&](const Notification& n) {
        EXPECT_EQ(n.string("op").value_or(""), "addLog");
        posted.emplace_back(n.object, n.string("value").value_or(""));
      });
  // Without a console view the line is dropped entirely: it is not posted and is not shown later,
  // when a view is set.
  facade->player()->addJSConsoleLog("{\"type\":\"log\"}");  // no view: nothing
  EXPECT_TRUE(posted.empty());
  facade->setConsoleView([&](const std::string& json) { shown.push_back(json); });
  facade->player()->addJSConsoleLog("{\"type\":\"warn\"}");
  ASSERT_EQ(posted.size(), 1u);
  // An observer can tell which console a line belongs to by the object, which is the player's
  // console view and not null.
  EXPECT_EQ(posted[0].first, facade->player()->jsConsoleView());
  EXPECT_NE(posted[0].first, nullptr);
  EXPECT_EQ(posted[0].second, "{\"type\":\"warn\"}");
  EXPECT_EQ(shown, std::vector<std::string>{"{\"type\":\"warn\"}"});
  // Removed before the test ends, since the callback refers to the local list.
  bus.removeObserver(token);
}

// Two players in one process each post on their own bus: an observer of
// one player's console lines and bridge traffic hears nothing of the
// other's. Players made of parts with a bus share it (an
// application's runtime with its shell).
TEST_F(FacadeTest, TwoPlayersInOneProcessDoNotHearEachOther) {
  auto first = makeFacade();
  auto second = makeFacade();
  NotificationBus& bus = first->player()->bus();
  ASSERT_NE(&bus, &second->player()->bus());
  std::vector<std::string> heard;
  // Only the first player's bus is observed, and the names are kept in the order they arrive.
  int token = bus.addObserver("", [&](const Notification& n) { heard.push_back(n.name); });
  for (RuntimeFacade* facade : {first.get(), second.get()}) {
    // A console view is needed first, as a console line is posted only when there is one.
    facade->setConsoleView([](const std::string&) {});
    facade->player()->addJSConsoleLog("{\"type\":\"log\"}");
    facade->setExternalInterface("@probe", [](const std::string&) {});
  }
  // Both players did the same things, yet there are two names and not four: one console line and
  // one external call, both from the first player.
  EXPECT_EQ(heard, (std::vector<std::string>{kJSConsoleNotification, kExternalCallNotification}));
  bus.removeObserver(token);

  RuntimeParts shared = testParts();
  // With a bus already in the parts, the player must use that very object, so the addresses are
  // compared.
  shared.bus = std::make_shared<NotificationBus>();
  RuntimeFacade third(shared, keyboard, overlays, screens);
  EXPECT_EQ(&third.player()->bus(), shared.bus.get());
}

// The configuration's transparent game view reaches the view: its window
// is made with an alpha channel and the started game keeps it transparent.
TEST_F(FacadeTest, TransparentGameViewMakesTheViewTransparent) {
  for (bool transparent : {false, true}) {
    // Built by hand instead of with makeFacade, which creates the view at once. The transparency
    // has to be configured before createGameView to reach the window.
    auto facade = std::make_unique<RuntimeFacade>(testParts(), keyboard, overlays, screens);
    facade->config().transparentGameView = transparent;
    GLViewOptions options;
    options.width = 16;
    options.height = 16;
    facade->player()->setViewOptions(options, true);
    GLView* view = facade->createGameView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(facade->startGame(entry));
    // Checked after the start, so a start that reset the view's transparency would be caught as
    // well.
    EXPECT_EQ(view->isTransparent(), transparent);
    facade->destroy();
  }
}

TEST_F(FacadeTest, FpsBoardSwitchPassesItsArgument) {
  auto facade = makeFacade();
  facade->setFPSBoardEnable(false);
  EXPECT_FALSE(facade->player()->fpsBoardEnabled());
  facade->setFPSBoardEnable(true);
  EXPECT_TRUE(facade->player()->fpsBoardEnabled());
  // The board was just switched on, but the start applies the configuration's showFPS, so it ends
  // up off.
  facade->config().showFPS = false;
  facade->startGame(entry);
  EXPECT_FALSE(facade->player()->fpsBoardEnabled());
}

TEST_F(FacadeTest, DestroyDropsThePlayer) {
  auto facade = makeFacade();
  facade->startGame(entry);
  facade->destroy();
  EXPECT_EQ(facade->player(), nullptr);
  // With no player left, the network state is an empty text instead of a failure.
  EXPECT_EQ(facade->getNetworkState(), "");
  facade->destroy();  // a second destroy does nothing
  // The version does not depend on the player, so it can still be asked for after destroy.
  EXPECT_EQ(facade->getRuntimeVersion(), "1.1.2");
}

}  // namespace
}  // namespace vorel
