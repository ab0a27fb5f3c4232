// The display-link ticker: the frame-rate rule, reload before update, the
// inactive application and the frames that count as the game's.

#include "runtime/host/render_ticker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "runtime/core/native_context.h"
#include "runtime/host/player_interface.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

// Checks how a RenderTicker turns frame rates into intervals and what it asks of its player on
// each tick. Ticks come in three ways: by calling doCaller directly, by refreshing the display
// link by hand, or from a real RunLoop. A recording player notes the calls in order, so a test can
// compare the exact sequence of update and reload. A NativeContext is attached where the pending
// reload or the runtime state decides what a tick does.
struct RateCase {
  float rate;
  bool accepted;
  int32_t interval;
};

// The expected intervals are 60 divided by the rate with the fraction dropped: 24 gives 2.5 and so
// 2, 7 gives 8.57 and so 8, 120 gives 0.5 and so 0. Zero and negative rates are refused.
TEST(TickerRateRule, RateBecomesAnIntervalThroughASinglePrecisionReciprocal) {
  const RateCase cases[] = {
      {60, true, 1}, {30, true, 2}, {24, true, 2}, {20, true, 3}, {15, true, 4},
      {7, true, 8},  {1, true, 60}, {120, true, 0}, {0, false, 0}, {-30, false, 0},
  };
  for (const auto& c : cases) {
    double seconds = -1;
    EXPECT_EQ(RenderTicker::animationIntervalForRate(c.rate, &seconds), c.accepted) << c.rate;
    if (!c.accepted) continue;
    // Compared exactly: the quotient is rounded to float before it is widened, so dividing in
    // double would give another value for a rate such as 60.
    EXPECT_EQ(seconds, static_cast<double>(1.0f / c.rate)) << c.rate;
    EXPECT_EQ(RenderTicker::frameIntervalForSeconds(seconds), c.interval) << c.rate;
  }
}

// A player that records what the ticker asks of it.
class RecordingPlayer : public PlayerInterface {
 public:
  void start() override {}
  void pause() override {}
  void stop(bool) override {}
  void resume() override {}
  void destroy() override {}
  void update() override { calls.push_back("update"); }
  // Takes the request down as it records the call, so the next tick finds no reload pending and
  // updates again.
  void reload() override {
    calls.push_back("reload");
    if (context) context->reloadRequested = false;
  }
  NativeContext* getContext() override { return context; }

  // Not owned. It stays null in the tests that need no runtime, and the ticker then gets null from
  // getContext.
  NativeContext* context = nullptr;
  std::vector<std::string> calls;
};

TEST(Ticker, PendingReloadReplacesTheUpdateOfThatTick) {
  RunLoop loop;
  RenderTicker ticker(loop);
  RecordingPlayer player;
  NativeContext context{test::assembledRuntime()};
  player.context = &context;
  ticker.startMainLoop(&player);
  ticker.doCaller();
  context.requestReload("");
  ticker.doCaller();
  ticker.doCaller();
  EXPECT_EQ(player.calls, (std::vector<std::string>{"update", "reload", "update"}));
}

// The skipped tick is not counted either: two calls of doCaller leave a tickCount of 1.
TEST(Ticker, InactiveApplicationSkipsFramesEntirely) {
  RunLoop loop;
  RenderTicker ticker(loop);
  RecordingPlayer player;
  ticker.startMainLoop(&player);
  ticker.appDidBecomeInactive();
  ticker.doCaller();
  EXPECT_TRUE(player.calls.empty());
  ticker.appDidBecomeActive();
  ticker.doCaller();
  EXPECT_EQ(player.calls.size(), 1u);
  EXPECT_EQ(ticker.tickCount(), 1u);
}

TEST(Ticker, OnlyTicksOnceThePageHasLoadedAreTheGames) {
  RunLoop loop;
  RenderTicker ticker(loop);
  RecordingPlayer player;
  NativeContext context{test::assembledRuntime()};
  player.context = &context;
  ticker.startMainLoop(&player);
  // The page and its scripts still load: the frames are not yet the game's.
  ticker.doCaller();
  ticker.doCaller();
  EXPECT_EQ(ticker.tickCount(), 2u);
  EXPECT_EQ(ticker.gameTickCount(), 0u);
  // Loaded (or failed to load): every tick from here on counts.
  for (int32_t state : {kRuntimeStarting, kRuntimeRunning, kRuntimeError}) {
    // Set by hand, since no page is loaded here. With the two earlier ticks this makes 5 in all,
    // of which 3 are the game's.
    context.state = state;
    ticker.doCaller();
  }
  EXPECT_EQ(ticker.tickCount(), 5u);
  EXPECT_EQ(ticker.gameTickCount(), 3u);
}

TEST(Ticker, DisplayLinkCallsEveryNthRefresh) {
  RunLoop loop;
  RenderTicker ticker(loop);
  RecordingPlayer player;
  ticker.startMainLoop(&player);
  ticker.setAnimationInterval(static_cast<double>(1.0f / 20));  // every third refresh
  ASSERT_TRUE(ticker.isRunning());
  EXPECT_EQ(ticker.interval(), 3);
  DisplayLink* link = ticker.displayLink();
  // Nine refreshes at an interval of 3 make three calls.
  for (int i = 0; i < 9; ++i) link->refresh();
  EXPECT_EQ(player.calls.size(), 3u);
  // An interval of 0 (a rate above 60) calls at every refresh.
  ticker.setAnimationInterval(static_cast<double>(1.0f / 120));
  player.calls.clear();
  // The link is fetched anew after the interval changed, so the test does not rely on the earlier
  // pointer still being valid.
  for (int i = 0; i < 4; ++i) ticker.displayLink()->refresh();
  EXPECT_EQ(player.calls.size(), 4u);
}

TEST(Ticker, RunsOnTheRunLoopAtTheRefreshPeriodUntilStopped) {
  RunLoop loop;
  RenderTicker ticker(loop);
  RecordingPlayer player;
  ticker.setRefreshPeriod(0.002);
  ticker.startMainLoop(&player);
  ASSERT_TRUE(loop.runUntil([&] { return player.calls.size() >= 5; }, 5s));
  ticker.stopMainLoop();
  EXPECT_FALSE(ticker.isRunning());
  size_t after = player.calls.size();
  // Twenty milliseconds span about ten refresh periods, enough for a loop still running to show
  // itself by further calls.
  loop.runFor(20ms);
  EXPECT_EQ(player.calls.size(), after);
}

// A reload from inside a tick stops and restarts the loop under the
// link's own call.
class ReloadingPlayer : public RecordingPlayer {
 public:
  // The request is cleared before the loop restarts, so the new loop begins with no reload
  // pending.
  void reload() override {
    RecordingPlayer::reload();
    ticker->stopMainLoop();
    ticker->startMainLoop(this);
  }
  RenderTicker* ticker = nullptr;
};

TEST(Ticker, ReloadThatRestartsTheLoopFromItsOwnTickIsSafe) {
  RunLoop loop;
  RenderTicker ticker(loop);
  ReloadingPlayer player;
  NativeContext context{test::assembledRuntime()};
  player.context = &context;
  // Must be set before the loop starts, because reload uses the pointer without a check.
  player.ticker = &ticker;
  ticker.setRefreshPeriod(0.001);
  ticker.startMainLoop(&player);
  context.requestReload("");
  // Waiting for a third call shows that the restarted loop goes on ticking after the reload.
  ASSERT_TRUE(loop.runUntil([&] { return player.calls.size() >= 3; }, 5s));
  EXPECT_EQ(player.calls[0], "reload");
  EXPECT_EQ(player.calls[1], "update");
}

}  // namespace
}  // namespace vorel
