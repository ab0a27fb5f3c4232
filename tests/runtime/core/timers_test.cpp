// Script timers on a clock the test moves, with real script callbacks.

#include "runtime/core/timers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/core_object.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "tests/runtime/core/script_test_support.h"

namespace vorel {
namespace {

class TimersTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    start();
    eval("var order = [];");
  }
  void TearDown() override {
    timers.clear();
    test::EngineTest::TearDown();
  }

  // A callback that appends `name` to the script's `order` when called,
  // and runs `extra` (script text) afterwards.
  FunctionHandle* callback(const std::string& name, const std::string& extra = "") {
    JSValueRef fn = evalValue("(function(){ order.push('" + name + "'); " + extra + " })");
    return jsValueToFunctionHandle(ctx, fn);
  }
  int32_t add(const std::string& name, int32_t delay, bool repeat, const std::string& extra = "") {
    FunctionHandle* cb = callback(name, extra);
    int32_t id = timers.add(repeat, delay, cb);
    cb->release();  // the timers hold their own reference
    return id;
  }
  std::string order() { return eval("order.join(',')"); }
  // One frame of dt seconds: the clock moves on, then the timers update.
  void frame(float dt) {
    clockMs += dt * 1000.0;
    timers.update(dt);
  }
  void setGlobalFunction(const char* name, JSObjectCallAsFunctionCallback fn) {
    JSStringRef n = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), n,
                        JSObjectMakeFunctionWithCallback(ctx, n, fn), 0, nullptr);
    JSStringRelease(n);
  }

  double clockMs = 0;
  Timers timers{[this] { return clockMs; }};
};

TEST_F(TimersTest, IdsCountUpAndDueTimersFireInDueTimeOrderTiesInTheOrderAdded) {
  EXPECT_EQ(add("a", 10, false), 1);
  EXPECT_EQ(add("b", 0, false), 2);
  EXPECT_EQ(add("c", 5, false), 3);
  EXPECT_EQ(add("d", 5, false), 4);
  EXPECT_EQ(add("e", 0, false), 5);
  EXPECT_EQ(timers.pendingCount(), 5u);
  frame(0.016f);
  EXPECT_EQ(order(), "b,e,c,d,a");
  // One-shot timers are freed by the same update.
  EXPECT_EQ(timers.activeCount(), 0u);
  EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(TimersTest, ADelayCountsFromTheAddNotFromTheLastUpdate) {
  // The page's script runs for 500 ms before the first frame (the load);
  // its timers count from when they were set, so the first frame, whose
  // time includes the load, fires neither.
  clockMs = 500;
  add("long", 1000, false);
  add("short", 100, false);
  clockMs = 516;
  timers.update(0.516f);
  EXPECT_EQ(order(), "");
  while (clockMs + 16 < 600) frame(0.016f);
  EXPECT_EQ(order(), "");
  frame(0.016f);  // 100 ms after the add
  EXPECT_EQ(order(), "short");
  while (clockMs + 16 < 1500) frame(0.016f);
  EXPECT_EQ(order(), "short");
  frame(0.016f);
  EXPECT_EQ(order(), "short,long");
}

TEST_F(TimersTest, PausedTimeDoesNotCount) {
  add("t", 100, false);
  frame(0.050f);
  timers.pause();
  clockMs += 10000;  // ten seconds in the background
  timers.update(0);
  timers.resume();
  frame(0.016f);
  EXPECT_EQ(order(), "");
  EXPECT_DOUBLE_EQ(timers.now(), clockMs - 10000);
  frame(0.040f);  // 106 ms of running time
  EXPECT_EQ(order(), "t");
}

struct IntervalCase {
  const char* name;
  int32_t period;
  float frame;    // seconds
  float seconds;  // how long the frames run
  int fires;
};

class IntervalPeriodTest : public TimersTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalPeriodTest, KeepsItsPeriodOnAverage) {
  const IntervalCase& c = GetParam();
  eval("var count = 0;");
  FunctionHandle* cb = jsValueToFunctionHandle(ctx, evalValue("(function(){ ++count; })"));
  timers.add(true, c.period, cb);
  cb->release();
  const int frames = static_cast<int>(c.seconds / c.frame + 0.5f);
  for (int i = 0; i < frames; ++i) frame(c.frame);
  EXPECT_EQ(eval("count"), std::to_string(c.fires));
}

INSTANTIATE_TEST_SUITE_P(
    Periods, IntervalPeriodTest,
    ::testing::Values(
        // Each due time falls in a frame of its own: every one fires.
        IntervalCase{"p20_at_60fps", 20, 1 / 60.f, 2.0f, 100},
        IntervalCase{"p50_at_60fps", 50, 1 / 60.f, 2.0f, 40},
        IntervalCase{"p100_at_30fps", 100, 1 / 30.f, 3.0f, 30},
        // A period shorter than the frame fires once per frame, no more.
        IntervalCase{"p5_at_60fps", 5, 1 / 60.f, 1.0f, 60},
        // A frame of three seconds runs the interval once, not thirty times.
        IntervalCase{"p100_one_long_frame", 100, 3.0f, 3.0f, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrameCase {
  const char* name;
  int32_t delay;
  bool repeat;
  std::vector<float> frames;  // seconds
  int fires;
};

class TimerFrameTest : public TimersTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(TimerFrameTest, FiresAsOftenAsTheFramesSay) {
  const FrameCase& c = GetParam();
  add("t", c.delay, c.repeat);
  for (float dt : c.frames) frame(dt);
  std::string expected;
  for (int i = 0; i < c.fires; ++i) expected += (i ? ",t" : "t");
  EXPECT_EQ(order(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TimerFrameTest,
    ::testing::Values(
        FrameCase{"timeout0_at_first_update", 0, false, {0.016f, 0.016f}, 1},
        FrameCase{"interval0_every_frame", 0, true, {0.016f, 0.016f, 0.016f}, 3},
        FrameCase{"long_frame_fires_interval_once", 16, true, {0.040f}, 1},
        FrameCase{"interval_restarts_at_delay", 16, true, {0.040f, 0.010f, 0.010f}, 2},
        FrameCase{"timeout_waits_for_its_delay", 50, false, {0.016f, 0.016f, 0.016f}, 0},
        FrameCase{"timeout_fires_once_past_delay", 50, false, {0.016f, 0.016f, 0.016f, 0.016f, 0.016f}, 1},
        FrameCase{"negative_delay_like_zero", -5, false, {0.016f}, 1},
        FrameCase{"frame_time_truncated_to_ms", 10, false, {0.0099f}, 0},
        FrameCase{"truncated_remainders_add_up", 10, false, {0.0099f, 0.0011f}, 1},
        FrameCase{"no_frame_time_no_progress", 1, true, {0.0f, 0.0f}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimersTest, TimerAddedByACallbackWaitsForTheNextUpdate) {
  // The callback adds a timer of delay 0 through the test's hook.
  FunctionHandle* inner = callback("inner");
  FunctionHandle* outer = callback("outer");
  timers.add(false, 0, outer);
  outer->release();
  frame(0.016f);
  timers.add(false, 0, inner);  // as a callback would, after the pass
  inner->release();
  EXPECT_EQ(order(), "outer");
  EXPECT_EQ(timers.pendingCount(), 1u);
  frame(0.016f);
  EXPECT_EQ(order(), "outer,inner");
}

TEST_F(TimersTest, TimersAddedDuringThePassDoNotFireInIt) {
  // A real re-entrant add: the timer's callback calls back into native code
  // that adds a new timer while the pass runs.
  static Timers* sTimers = nullptr;
  static FunctionHandle* sInner = nullptr;
  sTimers = &timers;
  sInner = callback("inner");
  setGlobalFunction("addInner", [](JSContextRef, JSObjectRef, JSObjectRef, size_t,
                                    const JSValueRef[], JSValueRef*) -> JSValueRef {
    sTimers->add(false, 0, sInner);
    return nullptr;
  });
  add("outer", 0, false, "addInner();");
  frame(0.016f);
  EXPECT_EQ(order(), "outer");
  frame(0.016f);
  EXPECT_EQ(order(), "outer,inner");
  sInner->release();
  sInner = nullptr;
  sTimers = nullptr;
}

TEST_F(TimersTest, RemovalByAnEarlierCallbackOfTheSameUpdateStopsTheLaterTimer) {
  static Timers* sTimers = nullptr;
  sTimers = &timers;
  setGlobalFunction("removeTimer", [](JSContextRef c, JSObjectRef, JSObjectRef, size_t argc,
                                       const JSValueRef argv[], JSValueRef*) -> JSValueRef {
    bool found =
        argc > 0 && sTimers->remove(static_cast<int32_t>(JSValueToNumber(c, argv[0], nullptr)));
    return JSValueMakeBoolean(c, found);
  });
  eval("var results = [];");
  add("first", 0, false, "results.push(removeTimer(2));");
  add("second", 0, true);
  add("self", 0, true, "results.push(removeTimer(3));");
  frame(0.016f);
  EXPECT_EQ(order(), "first,self");
  EXPECT_EQ(eval("results.join(',')"), "true,true");
  // Everything was removed or fired: the compaction freed all three.
  EXPECT_EQ(timers.activeCount(), 0u);
  frame(0.016f);
  EXPECT_EQ(order(), "first,self");
  sTimers = nullptr;
}

TEST_F(TimersTest, RemoveOfUnknownFiredOrRemovedIdsFindsNothing) {
  int32_t once = add("once", 0, false);
  int32_t repeat = add("repeat", 100, true);
  EXPECT_FALSE(timers.remove(99));
  EXPECT_FALSE(timers.remove(0));
  frame(0.016f);  // "once" fired and was freed
  EXPECT_FALSE(timers.remove(once));
  EXPECT_TRUE(timers.remove(repeat));
  EXPECT_FALSE(timers.remove(repeat));
  int32_t pending = add("pending", 5, false);
  EXPECT_TRUE(timers.remove(pending));  // still in the pending list
  frame(1.0f);
  EXPECT_EQ(order(), "once");
}

TEST_F(TimersTest, TimersHoldAndReleaseTheirCallbacks) {
  FunctionHandle* cb = callback("x");
  EXPECT_EQ(cb->refCount(), 1);
  int32_t a = timers.add(true, 10, cb);
  timers.add(false, 10, cb);
  EXPECT_EQ(cb->refCount(), 3);
  EXPECT_GE(cb->protectCount(), 2);
  int32_t protectBefore = cb->protectCount();
  timers.remove(a);
  EXPECT_EQ(cb->refCount(), 2);
  EXPECT_EQ(cb->protectCount(), protectBefore - 1);
  timers.clear();
  EXPECT_EQ(cb->refCount(), 1);
  EXPECT_EQ(timers.activeCount() + timers.pendingCount(), 0u);
  cb->release();
}

TEST_F(TimersTest, ThrowingCallbackKeepsItsTimerGoing) {
  add("boom", 0, true, "throw new Error('timer failed');");
  test::LogRecorder log;
  frame(0.016f);
  frame(0.016f);
  EXPECT_EQ(order(), "boom,boom");
  EXPECT_GE(log.countAny("timer failed"), 1u);
}

TEST_F(TimersTest, AddTimerWithoutCallbackOrContextGivesZero) {
  NativeContext withoutTimers{RuntimeParts{}};
  EXPECT_EQ(addTimer(nullptr, nullptr, 10, false), 0);
  FunctionHandle* cb = callback("x");
  EXPECT_EQ(addTimer(nullptr, cb, 10, false), 0);
  EXPECT_EQ(addTimer(&withoutTimers, cb, 10, false), 0);
  EXPECT_FALSE(removeTimer(nullptr, 1));
  EXPECT_FALSE(removeTimer(&withoutTimers, 1));
  cb->release();
}

TEST_F(TimersTest, AddTimerGoesToTheTimersOfTheContextGiven) {
  NativeContext first{RuntimeParts{}};
  NativeContext second{RuntimeParts{}};  // made last, as a reload's context is
  first.timers = std::make_unique<Timers>([this] { return clockMs; });
  second.timers = std::make_unique<Timers>([this] { return clockMs; });
  FunctionHandle* cb = callback("x");
  const int32_t id = addTimer(&first, cb, 10, false);
  cb->release();
  EXPECT_GT(id, 0);
  EXPECT_EQ(first.timers->activeCount() + first.timers->pendingCount(), 1u);
  EXPECT_EQ(second.timers->activeCount() + second.timers->pendingCount(), 0u);
  EXPECT_FALSE(removeTimer(&second, id));
  EXPECT_TRUE(removeTimer(&first, id));
  EXPECT_FALSE(removeTimer(&first, id));  // gone already
}

}  // namespace
}  // namespace vorel
