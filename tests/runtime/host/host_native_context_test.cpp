// The native context's fixed orders of start, frame step and stop, traced
// step by step, and its state and frame rules.

#include "runtime/core/native_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "runtime/core/async_tasks.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/options.h"
#include "runtime/core/timers.h"
#include "runtime/files/game_files.h"
#include "runtime/net/network.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using Trace = std::vector<std::string>;


Trace concat(Trace a, const Trace& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class NativeContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFiles_->setWorkDirectory(dir.file("work"));
  }
  void TearDown() override { context.reset(); }
  // The assembled parts tracing into `trace`, keeping files in the test's folder.
  RuntimeParts tracedParts() {
    return test::withFolders(test::assembledRuntimeTracing(gameFiles_, trace, runOptions_), dir.path());
  }

  void startContext() {
    context = std::make_unique<NativeContext>(tracedParts());
    context->start();
  }
  // Steps after the given marker.
  Trace traceFrom(const std::string& marker) const {
    Trace out;
    bool on = false;
    for (const auto& s : trace) {
      if (on) out.push_back(s);
      if (s == marker) on = true;
    }
    return out;
  }

  test::TempDir dir;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  Trace trace;
  std::unique_ptr<NativeContext> context;
};

TEST_F(NativeContextTest, ConstructionLeavesTheContextInitial) {
  NativeContext a{tracedParts()};
  EXPECT_EQ(a.state, kRuntimeInitial);
  EXPECT_FALSE(a.running);
  EXPECT_EQ(a.performance.elapsedMilliseconds(), 0.0);
  EXPECT_EQ(a.images, nullptr);
  EXPECT_EQ(a.mainCanvas.get(), nullptr);
}

TEST_F(NativeContextTest, WebGameStartsTheSystemsInTheFixedOrder) {
  startContext();
  EXPECT_EQ(trace, concat({"reset view metrics"}, test::runPartsTrace(false)));
  EXPECT_EQ(context->mode, kRuntimeModeWebGame);
  EXPECT_EQ(context->state, kRuntimeInitial);
  EXPECT_TRUE(context->running);
  EXPECT_NE(context->asyncTasks, nullptr);
  EXPECT_NE(context->timers, nullptr);
  EXPECT_NE(context->images, nullptr);
  EXPECT_NE(context->media, nullptr);
  EXPECT_NE(context->network, nullptr);
  EXPECT_NE(context->imageCache, nullptr);
  EXPECT_TRUE(static_cast<bool>(context->documentLoader));
  EXPECT_TRUE(context->performance.started());
  ASSERT_NE(context->asyncTasks->pool(), nullptr);
  EXPECT_EQ(context->asyncTasks->pool()->workerCount(), 4u);
  EXPECT_NE(context->getDiskCache(), nullptr);
}

struct ModeCase {
  const char* option;
  int32_t mode;
  int32_t state;
  bool roots;
};

class NativeContextModeTest : public NativeContextTest,
                              public ::testing::WithParamInterface<ModeCase> {};

TEST_P(NativeContextModeTest, ModeOptionDecidesModeStateAndFileSystemRoots) {
  const ModeCase& c = GetParam();
  if (c.option) runOptions_->set("runtime.mode", c.option);
  startContext();
  EXPECT_EQ(context->mode, c.mode);
  EXPECT_EQ(context->state, c.state);
  Trace head = c.roots ? Trace{"reset view metrics", "report starting", "init file system roots"}
                       : Trace{"reset view metrics"};
  EXPECT_EQ(trace, concat(head, test::runPartsTrace(false)));
  struct stat st{};
  EXPECT_EQ(stat(dir.file("work/tmp").c_str(), &st) == 0, c.roots);
}

INSTANTIATE_TEST_SUITE_P(Modes, NativeContextModeTest,
                         ::testing::Values(ModeCase{nullptr, 0, 0, false},
                                           ModeCase{"0", 0, 0, false},
                                           ModeCase{"1", 1, 2, true},
                                           ModeCase{"2", 2, 2, true},
                                           ModeCase{"3", 0, 0, false},
                                           ModeCase{"x", 0, 0, false}));

// What stop traces: the run marked stopped, then its parts backwards.
Trace stopTrace() { return concat({"state stopped"}, test::runPartsTrace(true)); }

TEST_F(NativeContextTest, StopTearsDownInTheFixedOrderAndKeepsOptions) {
  runOptions_->set("Entry", "http://example.invalid/index.html");
  startContext();
  std::shared_ptr<MainThreadQueue> queue = context->asyncTasks->mainQueue();
  trace.clear();
  context->stop(false);
  EXPECT_EQ(trace, stopTrace());
  EXPECT_EQ(context->state, kRuntimeStopped);
  EXPECT_FALSE(context->running);
  EXPECT_EQ(context->asyncTasks, nullptr);
  EXPECT_EQ(context->network, nullptr);
  EXPECT_EQ(context->timers, nullptr);
  EXPECT_TRUE(queue->closed()) << "what answers late from this run is refused";
  EXPECT_EQ(runOptions_->getString("Entry"), "http://example.invalid/index.html");
}

// The run's parts stop in the reverse order of their start, and the order
// keeps what each part relies on there for as long as it runs.
TEST_F(NativeContextTest, PartsStopBackwardsAndOutliveWhatReliesOnThem) {
  startContext();
  Trace started;
  for (const auto& step : trace) {
    if (step.rfind("start ", 0) == 0) started.push_back(step.substr(6));
  }
  trace.clear();
  context->stop(false);
  Trace stopped;
  for (const auto& step : trace) {
    if (step.rfind("stop ", 0) == 0) stopped.push_back(step.substr(5));
  }
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(stopped, Trace(started.rbegin(), started.rend()));
  auto position = [&](const std::string& name) {
    return std::find(started.begin(), started.end(), name) - started.begin();
  };
  struct Reliance {
    const char* first;  // starts before, stops after
    const char* then;
  };
  const Reliance reliances[] = {
      // The main-thread queue takes what they post from other threads.
      {"async tasks", "media system"},
      {"async tasks", "document loader"},
      {"async tasks", "network"},
      // Dropped image loads give their images back while textures can go.
      {"image cache", "async tasks"},
      {"image system", "async tasks"},
      // Scripts run into every system; the engine's teardown unbinds
      // objects of all of them.
      {"canvas contexts", "script engine"},
      {"image cache", "script engine"},
      {"timers", "script engine"},
      {"media system", "script engine"},
      {"network", "script engine"},
      {"web storage", "script engine"},
      {"script engine", "splash"},
  };
  for (const Reliance& r : reliances) {
    SCOPED_TRACE(std::string(r.first) + " before " + r.then);
    ASSERT_LT(position(r.first), static_cast<std::ptrdiff_t>(started.size()));
    ASSERT_LT(position(r.then), static_cast<std::ptrdiff_t>(started.size()));
    EXPECT_LT(position(r.first), position(r.then));
  }
}

TEST_F(NativeContextTest, StopWithClearOptionsClearsThemLast) {
  runOptions_->set("Entry", "x");
  startContext();
  trace.clear();
  context->stop(true);
  Trace expected = stopTrace();
  expected.push_back("clear options");
  EXPECT_EQ(trace, expected);
  EXPECT_FALSE(runOptions_->has("Entry"));
}

TEST_F(NativeContextTest, DestroyingAStartedContextWithoutStopFreesItsSystems) {
  startContext();
  std::shared_ptr<MainThreadQueue> queue = context->asyncTasks->mainQueue();
  context.reset();  // the sanitizer build reports anything left behind
  EXPECT_TRUE(queue->closed());
}

TEST_F(NativeContextTest, FrameStepRunsItsPartsInOrder) {
  startContext();
  trace.clear();
  bool drawn = context->step(0.016f);
  EXPECT_TRUE(drawn);  // no GL context: nothing can hold a frame back
  EXPECT_EQ(trace, (Trace{"dispatch touch moves", "fps board step", "drain main-thread queue",
                          "tick", "media update", "timers update", "present", "splash draw"}));
  EXPECT_EQ(context->frameCount, 1u);
}

TEST_F(NativeContextTest, ReloadRequestedEndsTheStepBeforeTheQueueIsDrained) {
  startContext();
  int ran = 0;
  context->asyncTasks->runOnMainThread([&] {
    ++ran;
    context->requestReload("http://example.invalid/next.html");
  });
  context->asyncTasks->runOnMainThread([&] { ++ran; });  // same batch: still runs
  context->step(0.016f);
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(context->reloadRequested);
  EXPECT_EQ(runOptions_->getString("Entry"), "http://example.invalid/next.html");

  context->asyncTasks->runOnMainThread([&] { ++ran; });
  trace.clear();
  EXPECT_TRUE(context->step(0.016f));  // counts as drawn
  EXPECT_EQ(trace, (Trace{"dispatch touch moves", "fps board step", "reload requested"}));
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(context->asyncTasks->mainThreadQueueSize(), 1u);
}

TEST_F(NativeContextTest, RequestReloadWithoutUrlKeepsTheEntry) {
  runOptions_->set("Entry", "http://example.invalid/a.html");
  NativeContext ctx{tracedParts()};
  ctx.requestReload("");
  EXPECT_TRUE(ctx.reloadRequested);
  EXPECT_EQ(runOptions_->getString("Entry"), "http://example.invalid/a.html");
}

TEST_F(NativeContextTest, FunctionThatStopsTheRunEndsTheStepAfterTheDrain) {
  startContext();
  context->asyncTasks->runOnMainThread([&] { context->running = false; });
  trace.clear();
  EXPECT_TRUE(context->step(0.016f));
  EXPECT_EQ(trace, (Trace{"dispatch touch moves", "fps board step", "drain main-thread queue",
                          "not running"}));
}

TEST_F(NativeContextTest, TheStepFiresTheTimersThatAreDueOnTheirClock) {
  startContext();
  // The timers keep their own clock, not the frame time the step is given:
  // a 20 ms timer fires at the first step once 20 ms have passed on it.
  double now = 1000;
  context->timers = std::make_unique<Timers>([&now] { return now; });
  // No callbacks needed to see the timer's clock: an id that fires and is
  // freed leaves the list.
  context->timers->add(false, 20, nullptr);
  now += 10;
  context->step(0.5f);
  EXPECT_EQ(context->timers->activeCount(), 1u);
  now += 10;
  context->step(0.001f);
  EXPECT_EQ(context->timers->activeCount(), 0u);
}

TEST_F(NativeContextTest, PauseAndResumeSwitchRunningAndResetTheCounters) {
  startContext();
  trace.clear();
  context->pause();
  EXPECT_FALSE(context->running);
  context->allFrames.tick();
  context->resume();
  EXPECT_TRUE(context->running);
  EXPECT_EQ(trace, (Trace{"context pause", "context resume"}));
}

// The frame's callbacks run one per call of onTickStep, each a call of its
// own, so the engine runs the promise reactions each queued before the
// next; a script without onTickStep gets one onTick.
TEST_F(NativeContextTest, TickStepsThroughTheFrameCallbacksWithTheirReactionsBetween) {
  context = std::make_unique<NativeContext>(tracedParts());
  context->scriptEngine.reset(new ScriptEngine(context.get()));
  context->start();
  ASSERT_TRUE(context->nativeObject);
  ScriptEngine& engine = *context->scriptEngine;
  auto eval = [&](const char* source) {
    ScriptValue v = engine.evaluateScript(source, "tick.js");
    return v.kind() == kScriptRaw ? jsValueToString(engine.globalContext(), v.rawValue()) : "<error>";
  };
  eval("var seen = [];"
       "vorel_native.onTick = function (ms) { seen.push('tick ' + ms); return true; };"
       "vorel_native.onTickStep = function (ms) {"
       "  var n = seen.filter(function (s) { return s[0] === 's'; }).length + 1;"
       "  seen.push('step ' + n);"
       "  Promise.resolve().then(function () { seen.push('reaction ' + n); });"
       "  return n < 3 ? 2 : 1;"
       "};");
  EXPECT_TRUE(context->tick());
  EXPECT_EQ(eval("seen.join()"), "step 1,reaction 1,step 2,reaction 2,step 3,reaction 3");
  eval("seen = []; vorel_native.onTickStep = function () { seen.push('none'); return 0; };");
  EXPECT_FALSE(context->tick());
  EXPECT_EQ(eval("seen.join()"), "none");
  eval("seen = []; delete vorel_native.onTickStep;");
  EXPECT_TRUE(context->tick());
  EXPECT_EQ(eval("seen.length + ' ' + seen[0].slice(0, 5)"), "1 tick ");
}

TEST_F(NativeContextTest, TickWithoutTheScriptObjectSaysTrue) {
  NativeContext ctx{tracedParts()};
  EXPECT_TRUE(ctx.tick());
}

struct DrawnCase {
  bool attached;
  int32_t state;
  bool received;
  bool drawn;
};

TEST(FrameCountsAsDrawn, OnlyAnIdleRunningAttachedFrameIsSkipped) {
  const DrawnCase cases[] = {
      {true, kRuntimeRunning, false, false},  // nothing drawn: the last picture stays
      {true, kRuntimeRunning, true, true},    // new content
      {false, kRuntimeRunning, false, true},  // nothing attached
      {true, kRuntimeStarting, false, true},  // not running yet
      {true, kRuntimeInitial, false, true},
      {true, kRuntimeStopped, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frameCountsAsDrawn(c.attached, c.state, c.received), c.drawn)
        << c.attached << " " << c.state << " " << c.received;
  }
}

}  // namespace
}  // namespace vorel
