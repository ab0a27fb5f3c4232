// The player: start, frame, reload and destroy in their fixed orders,
// nested pause and resume, the work folder, presented frames and the
// memory check. The player runs headless on a small GL view.

#include "runtime/host/game_player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/memory_pressure.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/options.h"
#include "runtime/host/fps_board.h"
#include "runtime/host/host_native_context.h"
#include "runtime/host/memory_usage_info.h"
#include "runtime/host/render_ticker.h"
#include "runtime/files/game_files.h"
#include "runtime/net/reachability.h"
#include "runtime/media/media_system.h"
#include "runtime/media/video/video_view_holder.h"
#include "runtime/render/image/image_cache.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"
#include "tests/support/main_loop.h"

namespace vorel {
namespace {

using Trace = std::vector<std::string>;


// Joins the parts in argument order into one flat trace, so an expected sequence can mix literal
// steps with the lists test::runPartsTrace returns. An empty part adds nothing.
Trace concat(std::initializer_list<Trace> parts) {
  Trace out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Shared fixture. The trace, the options, the files and the log lines are declared after the
// player, and members die in reverse order, so they would be gone before it. TearDown therefore
// deletes the player by hand first; keep that when adding members a player may still write to.
class PlayerTest : public ::testing::Test {
 protected:
  // The test's player, made on first use with the parts the test program
  // assembled; deleting it destroys what it still runs.
  GamePlayer* thePlayer() {
    // Made late so that a test can first write files or set options. After player.reset() the next
    // call builds a new player from the same fixture parts.
    if (!player) player = std::make_unique<GamePlayer>(playerParts(), keyboard, overlays, screens);
    return player.get();
  }
  // The parts the test's players are made of: the test's files, options,
  // trace and network.
  RuntimeParts playerParts() {
    // Each call hands out the same gameFiles_, trace and runOptions_, so two players built from
    // these parts share them. A test that needs separate files must assemble its own parts.
    RuntimeParts parts =
        test::withFolders(test::assembledRuntimeTracing(gameFiles_, trace, runOptions_), dir.path(), dir.file("bundle"));
    // The monitor is shared with the fixture, so a test can force flags on it after the player has
    // been made.
    parts.reachability = network;
    return parts;
  }
  // The network the test's player sees: no route until a test says.
  std::shared_ptr<ReachabilityMonitor> network =
      std::make_shared<ReachabilityMonitor>(ReachabilitySource::flags(0));
  SoftKeyboard keyboard;  // what the game's edit boxes bring up
  GameOverlays overlays;  // what is laid over the game's picture
  Screens screens;        // what shows the alerts and dialogues
  // Built from screens and overlays, so it has to stay declared below both.
  ScreensOverGame screensOverGame{screens, overlays};
  std::unique_ptr<GamePlayer> player;

  void SetUp() override {
    test::writeFile(dir.file("bundle/readme.txt"), "bundle");
    test::writeFile(dir.file("game/index.html"), "<html><body>game</body></html>");
    // The observer captures this, so the token is kept and the observer removed in TearDown; left
    // registered, it would write into a dead fixture at the next log line.
    logToken = addLogObserver([this](int32_t level, std::string_view text) {
      // Services log from their own threads too.
      std::lock_guard<std::mutex> lock(logMutex);
      // The text comes as a view, so it is copied into a string that can outlive the call.
      logLines.emplace_back(level, std::string(text));
    });
  }
  void TearDown() override {
    // Goes first, while the trace, the options and the log observer it may still reach are alive.
    player.reset();
    removeLogObserver(logToken);
    // The level belongs to the process and not to the player: the debug folder test leaves it at
    // LOG_DEBUG, which would carry over into the next test.
    setLogLevel(LOG_WARNING);
  }

  // Gives a player with a view but no started game. The 32 x 24 size matters to several tests: it
  // is wider than tall for the orientation check, and the readback and letterbox numbers are
  // worked out from it.
  GamePlayer* makePlayer() {
    GamePlayer* p = thePlayer();
    GLViewOptions options;
    options.width = 32;
    options.height = 24;
    p->setViewOptions(options, true);
    // An EXPECT, because the ASSERT macros return without a value and so only compile in functions
    // returning void.
    EXPECT_NE(p->createNativeView(false), nullptr);
    return p;
  }
  GamePlayer* startedPlayer() {
    GamePlayer* p = makePlayer();
    // The entry has to be set before start(), which loads it. A test that needs another entry
    // calls makePlayer() and start() itself.
    runOptions_->set("Entry", "file://" + dir.file("game/index.html"));
    p->start();
    return p;
  }
  // Returns what was traced after the first occurrence of the marker, without the marker. If the
  // marker is missing the result is empty, so a comparison with a non-empty expectation fails
  // cleanly.
  Trace traceFrom(const std::string& marker) const {
    auto it = std::find(trace.begin(), trace.end(), marker);
    return it == trace.end() ? Trace{} : Trace(it + 1, trace.end());
  }
  // Counts lines equal to the whole text, whatever their level; a line that only contains the text
  // does not count. Each comparison adds 0 or 1.
  size_t logged(const std::string& text) const {
    size_t n = 0;
    for (const auto& [level, line] : lines()) n += line == text;
    return n;
  }

  test::TempDir dir;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  Trace trace;
  // Returns a copy made under the lock, so a test can walk the lines while other threads go on
  // logging.
  std::vector<std::pair<int32_t, std::string>> lines() const {
    std::lock_guard<std::mutex> lock(logMutex);
    return logLines;
  }
  // Mutable so that the const lines() can lock it.
  mutable std::mutex logMutex;
  std::vector<std::pair<int32_t, std::string>> logLines;
  int logToken = 0;
};

TEST_F(PlayerTest, StartRunsWorkFolderContextStartAndLaunchInOrder) {
  GamePlayer* p = startedPlayer();
  // runPartsTrace(false) stands for the steps the parts take when started; the stop sequences
  // below use runPartsTrace(true).
  Trace expected = concat({{"setup work directory", "debug switch", "create script engine",
                            "create js queue", "create text input"},
                           {"reset view metrics"}, test::runPartsTrace(false),
                           {"create sensors", "view metrics", "open log file", "load entry page",
                            "vorel://native/VXMLParser.js", "vorel://native/WebGame.js",
                            "start document loader", "reset frame counters"}});
  // Comparing from the marker leaves out what making the player and its view traced before
  // start().
  EXPECT_EQ(traceFrom("player start"), expected);
  NativeContext* ctx = p->getContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_TRUE(ctx->running);
  ASSERT_NE(ctx->scriptEngine, nullptr);
  EXPECT_EQ(ctx->scriptEngine->owner(), ctx);  // script calls reach this context
  EXPECT_NE(ctx->touch, nullptr);
  // With neither cachePath nor the debug folder, the work folder is Library/games under the test's
  // root.
  EXPECT_EQ(gameFiles_->workDirectory(), dir.path() + "/Library/games/");
}

// Counts only the ended callback, which is how closing a video reaches its owner.
struct EndedCounter : VideoViewDelegate {
  int ended = 0;
  void onVideoCanPlay() override {}
  void onVideoEnded() override { ++ended; }
  void onVideoFailed() override {}
};

// The view's back gesture (Escape in a window) closes a video presented
// over the game; without one it changes nothing.
TEST_F(PlayerTest, BackGestureClosesThePresentedVideo) {
  GamePlayer* p = startedPlayer();
  ViewEvent back;
  back.type = ViewEventType::Back;
  // Nothing is presented yet, so this event passes through without effect, and event processing
  // still reports true.
  p->view()->postEvent(back);
  EXPECT_TRUE(p->processViewEvents());

  EndedCounter delegate;
  // Declared after its delegate, so the holder is destroyed before the object it calls back.
  VideoViewHolder holder(&delegate, p->getContext());
  holder.load(test::fixture("media/green_64.avi"));
  std::shared_ptr<VideoHolders> videos = p->getContext()->media->videos();
  // No main loop runs in this test, so the videos are stepped by hand between loading and playing.
  videos->advanceAll(0.05);
  holder.playWithRect(0, 0, 10, 10);
  ASSERT_EQ(videos->presentedHolder(), &holder);
  p->view()->postEvent(back);
  EXPECT_TRUE(p->processViewEvents());
  EXPECT_EQ(videos->presentedHolder(), nullptr);
  // Closing by the gesture reports the video as ended, exactly once, so the game can carry on as
  // if it had played out.
  EXPECT_EQ(delegate.ended, 1);
  // The holder was made on the player's context, so it is torn down here while that context still
  // exists; the player itself goes in TearDown.
  holder.destroy();
}

TEST_F(PlayerTest, UpdateRunsTheFrameInOrderAndPresentsADrawnFrame) {
  GamePlayer* p = startedPlayer();
  // Drops the start sequence so the trace holds this one frame.
  trace.clear();
  p->update();
  const Trace frame = {"prepare frame", "dispatch touch moves", "fps board step",
                       "tick pending reject", "drain main-thread queue", "tick", "media update",
                       "timers update", "present", "splash draw", "present frame",
                       "check low memory"};
  // Clearing comes before the frame's own steps, and the memory check comes last, after the frame
  // has been presented.
  EXPECT_EQ(trace, concat({{"clear screen"}, frame}));
  EXPECT_EQ(p->getContext()->frameCount, 1u);
  // The presented frame was cleared before it: transparent black.
  RgbaImage image;
  // Frames are not asked to be kept here, so either a readable image or a present count of one is
  // accepted. The pixels are checked in the next test.
  ASSERT_TRUE(p->view()->presentedFrame(&image) || p->view()->presentCount() == 1);
  EXPECT_EQ(p->view()->presentCount(), 1u);
  trace.clear();
  p->update();
  EXPECT_EQ(trace.front(), "clear screen");  // the previous frame was presented
  EXPECT_EQ(p->view()->presentCount(), 2u);
}

TEST_F(PlayerTest, PresentedFramesCanBeReadBackCleared) {
  GamePlayer* p = startedPlayer();
  // Has to be switched on before update(), or the frame drawn there need not be available for
  // reading back.
  p->view()->setKeepPresentedFrames(true);
  p->update();
  RgbaImage image;
  ASSERT_TRUE(p->view()->presentedFrame(&image));
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 24);
  EXPECT_EQ(image.pixel(0, 0), 0u);
  // The last pixel of a 32 x 24 image is (31, 23); together with (0, 0) it checks opposite
  // corners.
  EXPECT_EQ(image.pixel(31, 23), 0u);
}

TEST_F(PlayerTest, OnlyTheOutermostPauseAndResumeAct) {
  GamePlayer* p = startedPlayer();
  NativeContext* ctx = p->getContext();
  int ran = 0;
  trace.clear();
  // Pauses nest. The two calls take the depth from 0 to 1 to 2, and only the first step pauses the
  // context; of the two resumes below, only the one from 1 to 0 starts it again.
  p->pause();
  p->pause();
  EXPECT_EQ(trace, Trace{"context pause"});
  EXPECT_FALSE(ctx->running);
  // Queued while paused: the task must be neither run nor lost, and runs in the first update after
  // the outermost resume.
  ctx->asyncTasks->runOnMainThread([&] { ++ran; });
  trace.clear();
  p->update();  // paused: nothing at all, not even the queue
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(ran, 0);
  p->resume();
  EXPECT_FALSE(ctx->running);
  EXPECT_TRUE(trace.empty());
  p->update();
  EXPECT_EQ(ran, 0);
  p->resume();
  EXPECT_EQ(trace, Trace{"context resume"});
  EXPECT_TRUE(ctx->running);
  p->update();
  EXPECT_EQ(ran, 1);
  // A resume without a pause does nothing.
  trace.clear();
  // The count must stay at 0 here. If it fell to -1, the next pause would only bring it back to 0
  // and would not count as the outermost one.
  p->resume();
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(ctx->pauseCount, 0);
  EXPECT_TRUE(ctx->running);
}

TEST_F(PlayerTest, ReloadRequestedDuringAFrameReplacesTheContextAtTheNextTick) {
  GamePlayer* p = startedPlayer();
  // Starts the loop so that there is a ticker; the test then drives it by hand through doCaller().
  p->startMainLoop();
  RenderTicker* ticker = p->getDirectorCaller();
  NativeContext* first = p->getContext();
  bool staleRan = false;
  // This runs inside the frame, while the context's queue is being drained. The request therefore
  // only marks the context, and the replacement waits for the next tick, when no frame is using
  // it.
  first->asyncTasks->runOnMainThread([&] {
    first->requestReload("file://" + dir.file("game/index.html") + "?again");
  });
  ticker->doCaller();  // a frame: the drain requests the reload
  EXPECT_TRUE(first->reloadRequested);
  // Arrives between the frames: dropped with the old context.
  first->asyncTasks->runOnMainThread([&] { staleRan = true; });
  trace.clear();
  // This tick deletes the first context, so first must not be used below this line.
  ticker->doCaller();  // the next tick reloads instead of updating
  EXPECT_FALSE(staleRan);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front(), "player reload");
  Trace expected = concat({{"player stop", "state stopped"}, test::runPartsTrace(true),
                           {"stop main loop", "present", "delete context", "new context",
                            "player start"}});
  // Skips the "player reload" entry and compares as many entries as expected. The steps of the new
  // start follow and are not repeated here; only the closing "start main loop" is checked.
  EXPECT_EQ(Trace(trace.begin() + 1, trace.begin() + 1 + expected.size()), expected);
  EXPECT_EQ(trace.back(), "start main loop");
  NativeContext* second = p->getContext();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->scriptEngine, nullptr);
  EXPECT_EQ(second->scriptEngine->owner(), second);
  EXPECT_FALSE(second->reloadRequested);
  EXPECT_TRUE(second->running);
  // The requested address replaces the Entry option, so the ordinary start sequence loads it.
  EXPECT_EQ(runOptions_->getString("Entry"), "file://" + dir.file("game/index.html") + "?again");
  EXPECT_TRUE(ticker->isRunning() || p->getDirectorCaller()->isRunning());
  ticker = p->getDirectorCaller();
  ticker->doCaller();
  // The count is 1 after this tick, which shows that the reloading tick drew no frame for the new
  // context.
  EXPECT_EQ(second->frameCount, 1u);
  EXPECT_FALSE(staleRan);
}

// Two players in one process, each with a view of its own shape: each
// game reads the orientation of its own view, whatever the other shows.
TEST_F(PlayerTest, TwoPlayersReportTheOrientationOfTheirOwnViews) {
  GamePlayer* wide = makePlayer();  // 32 x 24
  // Neither player in this test is started, and the script engine is created by start(), so the
  // lambda brings its own engine on the player's context. The answer is copied into a string
  // before the engine is destroyed.
  auto orientationOf = [](GamePlayer* player) {
    ScriptEngine engine(player->getContext());
    engine.init();
    ScriptValue v = engine.evaluateScript("JSON.parse(vorel_native.getSystemInfo()).orientation", "check.js");
    // A result of another kind, such as a failed script, becomes "<error>", which matches no
    // orientation and so fails the check.
    std::string text = v.kind() == kScriptRaw ? jsValueToString(engine.globalContext(), v.rawValue()) : "<error>";
    engine.destroy();
    return text;
  };
  EXPECT_EQ(orientationOf(wide), "landscapeRight");
  SoftKeyboard otherKeyboard;
  GameOverlays otherOverlays;
  Screens otherScreens;
  // Gets its own GameFiles and root folder, so the two players share no work folder; only the
  // bundle folder is common.
  GamePlayer tall(test::withFolders(test::assembledRuntimeWith(std::make_shared<GameFiles>()), dir.file("other"),
                                    dir.file("bundle")),
                  otherKeyboard, otherOverlays, otherScreens);
  GLViewOptions options;
  // Taller than wide, the reverse of the first view.
  options.width = 24;
  options.height = 32;
  tall.setViewOptions(options, true);
  ASSERT_NE(tall.createNativeView(false), nullptr);
  EXPECT_EQ(orientationOf(&tall), "portrait");
  // Asked again now that a second view exists, since a value shared by the process would have
  // changed to portrait.
  EXPECT_EQ(orientationOf(wide), "landscapeRight");
}

TEST_F(PlayerTest, DestroyTearsDownInTheFixedOrderAndForgetsThePlayer) {
  GamePlayer* p = startedPlayer();
  p->startMainLoop();
  // A marker option: it has to be gone after destroy(), which proves that the options are cleared.
  runOptions_->set("custom", "1");
  trace.clear();
  p->destroy();
  // The context is stopped before it is deleted, and the view goes only after the context. The
  // ticker is dropped last, after the main loop has been stopped.
  Trace expected = concat({{"clear host interfaces", "player stop", "state stopped"}, test::runPartsTrace(true),
                           {"clear options", "stop main loop", "present", "delete context",
                            "destroy view", "drop network listener", "destroy fps board",
                            "drop ticker"}});
  EXPECT_EQ(traceFrom("player destroy"), expected);
  EXPECT_EQ(p->getContext(), nullptr);
  EXPECT_FALSE(runOptions_->has("custom"));
  // With the listener dropped the status is an empty string and not "NotReachable".
  EXPECT_EQ(p->getNetworkStatus(), "");
  player.reset();
  // The next use makes a new player with a fresh context.
  GamePlayer* again = thePlayer();
  EXPECT_NE(again->getContext(), nullptr);
}

TEST_F(PlayerTest, OperationsWithoutAContextDoNothing) {
  GamePlayer* p = makePlayer();
  // Destroying removes the context, so each call below meets a player without one. start() and
  // reload() must not bring a new context into being either.
  p->destroy();
  p->pause();
  p->resume();
  p->update();
  p->stop(false);
  p->reload();
  p->start();
  EXPECT_EQ(p->getContext(), nullptr);
  player.reset();
}

TEST_F(PlayerTest, DebugFolderSwitchesOnDebugModeAndItsWorkFolder) {
  // The folder has to exist before start(), which looks for the debug switch. mkdir makes one
  // level only, so Documents must already be there.
  ASSERT_EQ(mkdir((AppFolders::atRoot(dir.path()).documents() + "/vorel_internal").c_str(), 0755), 0);
  GamePlayer* p = startedPlayer();
  EXPECT_TRUE(p->getContext()->debugMode);
  EXPECT_EQ(logLevel(), LOG_DEBUG);
  // Debug mode moves the work folder from Library to Documents.
  EXPECT_EQ(gameFiles_->workDirectory(), dir.path() + "/Documents/games/");
  size_t debugLines = 0;
  for (const auto& [level, line] : lines()) debugLines += line == "debug mode : true";
  EXPECT_EQ(debugLines, 1u);
}

// One row of the table below. A null cachePath or mode leaves that option unset, which is not the
// same as setting it to an empty string.
struct WorkFolderCase {
  const char* name;
  const char* cachePath;  // relative to the test folder; null: none
  const char* mode;
  const char* expectedRelative;  // relative to the test folder; null: Library/games
};

class PlayerWorkFolderTest : public PlayerTest,
                             public ::testing::WithParamInterface<WorkFolderCase> {};

TEST_P(PlayerWorkFolderTest, WorkFolderFollowsCachePathAndMode) {
  const WorkFolderCase& c = GetParam();
  // Both options are set before startedPlayer(), because the work folder is chosen while starting.
  if (c.cachePath) runOptions_->set("cachePath", dir.file(c.cachePath));
  if (c.mode) runOptions_->set("runtime.mode", c.mode);
  startedPlayer();
  std::string expected = c.expectedRelative ? dir.file(c.expectedRelative) : dir.path() + "/Library/games/";
  EXPECT_EQ(gameFiles_->workDirectory(), expected);
  struct stat st{};
  // The folder has to be on disk, not merely named: stat returns 0 only if the path exists.
  EXPECT_EQ(stat(expected.c_str(), &st), 0);
}

// The cache path gets "games/" added, and "cache" and "cache/" both end as "cache/games/" without
// a doubled slash. With mode "1" the cache path itself is used, giving "cache/". The case names
// become part of the test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Folders, PlayerWorkFolderTest,
    ::testing::Values(WorkFolderCase{"library", nullptr, nullptr, nullptr},
                      WorkFolderCase{"cache_path", "cache", nullptr, "cache/games/"},
                      WorkFolderCase{"cache_path_slash", "cache/", nullptr, "cache/games/"},
                      WorkFolderCase{"package_mode", "cache", "1", "cache/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, LocalPackageModeRewritesTheEntryAndAMissingPackageIsALoadError) {
  runOptions_->set("runtime.mode", "2");
  GamePlayer* p = makePlayer();
  // The entry names a package on disk here, so startedPlayer(), which sets a page address, cannot
  // be used.
  runOptions_->set("Entry", dir.file("missing.zip"));
  p->start();
  // The entry is rewritten even though the package could not be loaded.
  EXPECT_EQ(runOptions_->getString("Entry"), "http://local/index.html");
  bool logged = false;
  // Checks the level as well as the text, which the fixture's logged() does not do; the local flag
  // hides that function here.
  for (const auto& [level, line] : lines()) {
    logged |= level == LOG_ERROR && line == "load package(" + dir.file("missing.zip") + ") failed";
  }
  EXPECT_TRUE(logged);
  // Without its package there is no entry page to load: nothing is fetched
  // from the network in its place.
  EXPECT_EQ(p->getContext()->state, kRuntimeError);
}

TEST_F(PlayerTest, BundleInfoBecomesAppOptions) {
  // Written before the player starts, into the folder its parts name as the bundle.
  test::writeFile(dir.file("bundle/Info.plist"),
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                  "<key>CFBundleName</key><string>Demo</string>"
                  "<key>CFBundleIdentifier</key><string>com.example.demo</string>"
                  "<key>CFBundleShortVersionString</key><string>2.3</string>"
                  "<key>CFBundleVersion</key><string>45</string></dict></plist>");
  startedPlayer();
  EXPECT_EQ(runOptions_->getString("app.name"), "Demo");
  EXPECT_EQ(runOptions_->getString("app.id"), "com.example.demo");
  // The short version string becomes the version name, and the bundle version becomes the code,
  // kept as text.
  EXPECT_EQ(runOptions_->getString("app.verName"), "2.3");
  EXPECT_EQ(runOptions_->getString("app.verCode"), "45");
}

TEST_F(PlayerTest, MemoryWarningReachesTheTextureManagerAndLogsEachLowFrame) {
  GamePlayer* p = startedPlayer();
  // Only notes the warning; the frame's closing "check low memory" step acts on it, hence the
  // update() before the checks.
  p->memoryUsageInfo()->handleMemoryWarning();
  p->update();
  EXPECT_EQ(logged("getMemoryWarning"), 1u);
  EXPECT_TRUE(p->getContext()->imageCache->isLowMemory());
  p->update();  // quiet and far below 40 % of memory: over
  // Still 1: the second frame is no longer low, so it adds no line.
  EXPECT_EQ(logged("getMemoryWarning"), 1u);
  EXPECT_FALSE(p->getContext()->imageCache->isLowMemory());
}

// The system's warning, as the memory watcher posts it, reaches the frame.
TEST_F(PlayerTest, PostedSystemMemoryWarningReachesTheTextureManager) {
  GamePlayer* p = startedPlayer();
  ASSERT_NE(p->memoryPressure(), nullptr);
  Notification warning;
  warning.name = device::kMemoryWarningNotification;
  // Posted on the player's own bus, so this also covers the subscription that the direct call in
  // the test above goes around.
  p->bus().post(warning);
  p->update();
  EXPECT_EQ(logged("getMemoryWarning"), 1u);
  EXPECT_TRUE(p->getContext()->imageCache->isLowMemory());
  p->destroy();
  // A destroyed player watches memory no more.
  EXPECT_EQ(p->memoryPressure(), nullptr);
  player.reset();
}

TEST_F(PlayerTest, FrameRateRuleSetsTheTickerInterval) {
  GamePlayer* p = startedPlayer();
  p->startMainLoop();
  // The expected intervals agree with 60 divided by the rate: 30 gives 2 and 20 gives 3. A rate of
  // 0 gives 1, and after -1 the interval is still the 2 set just before.
  p->setFrameRate(0);
  EXPECT_EQ(p->getDirectorCaller()->interval(), 1);
  p->setFrameRate(30);
  EXPECT_EQ(p->getDirectorCaller()->interval(), 2);
  p->setFrameRate(-1);
  EXPECT_EQ(p->getDirectorCaller()->interval(), 2);
  p->setFrameRate(20);
  EXPECT_EQ(p->getDirectorCaller()->interval(), 3);
}

TEST_F(PlayerTest, NetworkStatusNamesFollowTheReachabilityFlags) {
  GamePlayer* p = makePlayer();
  // WiFi is what remains when the network is reachable without the WWAN flag; no flags at all
  // means not reachable.
  struct Case {
    uint32_t flags;
    const char* name;
  } cases[] = {{0, "NotReachable"},
               {kReachReachable, "ReachableViaWiFi"},
               {kReachReachable | kReachIsWWAN, "ReachableViaWWAN"}};
  for (const auto& c : cases) {
    // The status is read straight after forcing, without running the main loop; only the change
    // callbacks in the next test need it.
    network->forceFlags(c.flags);
    EXPECT_EQ(p->getNetworkStatus(), c.name) << c.flags;
  }
}

// Two players in one process, each on the monitor it is given, report and
// hear only their own network; a player given none watches with one of its
// own.
TEST_F(PlayerTest, EachPlayerHearsTheNetworkItIsGiven) {
  GamePlayer* first = thePlayer();
  SoftKeyboard otherKeyboard;
  GameOverlays otherOverlays;
  Screens otherScreens;
  RuntimeParts otherParts = playerParts();
  // The test keeps otherParts, and with it this monitor, so it can change the second player's
  // network later.
  otherParts.reachability = std::make_shared<ReachabilityMonitor>(ReachabilitySource::flags(kReachReachable));
  auto second = std::make_unique<GamePlayer>(otherParts, otherKeyboard, otherOverlays, otherScreens);
  std::vector<int32_t> firstHeard, secondHeard;
  first->setNetworkStatusChangeCallback([&](int32_t status) { firstHeard.push_back(status); });
  second->setNetworkStatusChangeCallback([&](int32_t status) { secondHeard.push_back(status); });
  EXPECT_EQ(first->getNetworkStatus(), "NotReachable");
  EXPECT_EQ(second->getNetworkStatus(), "ReachableViaWiFi");

  network->forceFlags(kReachReachable | kReachIsWWAN);
  // The callbacks come through the main loop, so it has to run until the first one has arrived.
  ASSERT_TRUE(test::runMainLoopUntil([&] { return firstHeard.size() == 1; }));
  otherParts.reachability->forceFlags(0);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return secondHeard.size() == 1; }));
  // The waits above stop at the first callback. Running on for a moment gives a repeated one, or
  // one meant for the other player, time to show up before the lists are compared.
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(firstHeard, std::vector<int32_t>{ReachableViaWWAN});
  EXPECT_EQ(secondHeard, std::vector<int32_t>{NotReachable});
  EXPECT_EQ(first->getNetworkStatus(), "ReachableViaWWAN");
  EXPECT_EQ(second->getNetworkStatus(), "NotReachable");
  second.reset();

  RuntimeParts withoutNetwork = playerParts();
  withoutNetwork.reachability = nullptr;
  GamePlayer own(withoutNetwork, otherKeyboard, otherOverlays, otherScreens);
  // The machine's real network is not known here, so the expected name is taken from a fresh
  // monitor and not written out.
  EXPECT_EQ(own.getNetworkStatus(), networkStatusName(ReachabilityMonitor().status()))
      << "the machine's routing table, as a monitor of its own reads it";
}

TEST_F(PlayerTest, FpsBoardFollowsItsArgument) {
  GamePlayer* p = startedPlayer();
  p->setFPSBoardEnable(true);
  EXPECT_TRUE(p->fpsBoardEnabled());
  EXPECT_NE(p->fpsBoards().board(), nullptr);
  p->setFPSBoardEnable(false);
  EXPECT_FALSE(p->fpsBoardEnabled());
}

TEST_F(PlayerTest, ScriptConsoleRecordsReachTheConsoleView) {
  GamePlayer* p = startedPlayer();
  std::vector<std::string> records;
  p->setJSConsoleView([&](const std::string& json) { records.push_back(json); });
  // Goes in at the script engine's host, where script code would enter, and arrives before the
  // call returns: the records are checked without running a loop.
  p->getContext()->scriptEngine->host().addJSConsoleLog("{\"type\":\"log\"}");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "{\"type\":\"log\"}");
  p->setJSConsoleView(nullptr);
  p->getContext()->scriptEngine->host().addJSConsoleLog("{}");  // no view: dropped
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(PlayerTest, RotatedCanvasStyleLetterboxesTheView) {
  GamePlayer* p = startedPlayer();  // 32 x 24 points
  // The view takes the turned shape 24:32 inside its 32 x 24 area: the height stays 24 and the
  // width shrinks to 18.
  p->getContext()->fitViewToScreen(0, 0);
  EXPECT_EQ(p->view()->width(), 18);   // (int)(24 * 24 / 32)
  EXPECT_EQ(p->view()->height(), 24);
}

// A screen size and the rectangle expected for it.
struct FitCase {
  float w, h;
  ViewRect rect;
};

// For 320 x 480 the full width is kept, the height becomes 320 * 320 / 480 = 213.33, and y = (480
// - 213.33) / 2 = 133.33 centres it; 480 x 320 mirrors this along x. A square fills the screen. A
// width of 0 gives an empty rectangle, with the height 0 too although the screen is 100 high.
TEST(FitRectForScreen, TakesTheOtherOrientationsAspectCentred) {
  const FitCase cases[] = {
      {320, 480, {0, (480 - 320.f * 320 / 480) / 2, 320, 320.f * 320 / 480}},
      {480, 320, {(480 - 320.f * 320 / 480) / 2, 0, 320.f * 320 / 480, 320}},
      {100, 100, {0, 0, 100, 100}},
      {0, 100, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ViewRect r = fitRectForScreen(c.w, c.h);
    // Compared as floats within rounding, because values such as 213.33 have no exact binary form.
    EXPECT_FLOAT_EQ(r.x, c.rect.x) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(r.y, c.rect.y) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(r.width, c.rect.width) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(r.height, c.rect.height) << c.w << "x" << c.h;
  }
}

TEST(PlayerVersion, RuntimeVersionByKind) {
  EXPECT_EQ(GamePlayer::getRuntimeVersion(1), "24082931");
  EXPECT_EQ(GamePlayer::getRuntimeVersion(0), "1.1.2");
  // A kind that is neither 0 nor 1 gets the same answer as 0.
  EXPECT_EQ(GamePlayer::getRuntimeVersion(7), "1.1.2");
}

}  // namespace
}  // namespace vorel
