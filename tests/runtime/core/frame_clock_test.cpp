// Frame counters and the performance clock, on clocks the tests control.

#include "runtime/core/frame_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vorel {
namespace {

// The tests set the time by changing these two globals, and the fake clocks return whatever they
// hold, so an interval is exact and no test waits. SetUp gives both their start value again before
// each fixture test.
int64_t gNowMicros = 0;
TimeValue fakeTickClock() { return TimeValue::fromMicros(gNowMicros); }
int64_t gNowNanos = 0;
int64_t fakeNanoClock() { return gNowNanos; }

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 5000 seconds in microseconds, so the test that turns the clock back an hour still reads a
    // positive time, 1400 seconds.
    gNowMicros = 5000000000;  // an arbitrary, large start
    gNowNanos = 0;
  }
};

struct TimeCase {
  int64_t a, b;  // microseconds
};

TEST(TimeValue, ArithmeticNormalisesMicroseconds) {
  // The pairs cover a carry (1500000 + 700000 leaves 200000 in micros), equal values, and results
  // below zero. For -1 the micros part must still lie in 0 to 999999, so it is 999999 with a
  // second borrowed.
  const TimeCase cases[] = {{1500000, 700000}, {2000001, 999999}, {0, 1}, {3, 3},
                            {-1, 0},           {1999999, 1},      {7, 2000000}};
  for (const auto& c : cases) {
    TimeValue a = TimeValue::fromMicros(c.a);
    TimeValue b = TimeValue::fromMicros(c.b);
    EXPECT_GE(a.micros, 0);
    EXPECT_LT(a.micros, 1000000);
    TimeValue sum = a + b;
    TimeValue diff = a - b;
    EXPECT_EQ(sum, TimeValue::fromMicros(c.a + c.b)) << c.a << "+" << c.b;
    EXPECT_EQ(diff, TimeValue::fromMicros(c.a - c.b)) << c.a << "-" << c.b;
    EXPECT_GE(sum.micros, 0);
    EXPECT_LT(sum.micros, 1000000);
    EXPECT_GE(diff.micros, 0);
    EXPECT_LT(diff.micros, 1000000);
    // 99 is none of the three possible answers, so a call that left the sign unwritten would fail
    // the check.
    int sign = 99;
    TimeValue abs = absoluteDifference(a, b, &sign);
    EXPECT_EQ(sign, c.a < c.b ? -1 : (c.a > c.b ? 1 : 0));
    EXPECT_EQ(abs, TimeValue::fromMicros(c.a > c.b ? c.a - c.b : c.b - c.a));
  }
}

TEST_F(FrameClockTest, FirstTickOnlyStartsTheCount) {
  FpsCounter counter{fakeTickClock};
  EXPECT_FALSE(counter.tick());
  EXPECT_EQ(counter.fps(), 0u);
  EXPECT_EQ(counter.lastIntervalSeconds(), 0.0);
  gNowMicros += 16667;
  counter.tick();
  EXPECT_NEAR(counter.lastIntervalSeconds(), 0.016667, 1e-9);
}

TEST_F(FrameClockTest, SixtyTicksOfASixtiethPublishSixtyAtTheSixtieth) {
  FpsCounter counter{fakeTickClock};
  counter.tick();
  for (int i = 1; i <= 60; ++i) {
    // After 59 ticks 983353 us have passed, still short of a second; the 60th makes 1000020 us and
    // publishes the count.
    gNowMicros += 16667;  // 60 x 16667 us reaches one second at the 60th
    bool changed = counter.tick();
    if (i < 60) {
      EXPECT_FALSE(changed) << i;
      EXPECT_EQ(counter.fps(), 0u) << i;
    } else {
      EXPECT_TRUE(changed);
      EXPECT_EQ(counter.fps(), 60u);
    }
  }
  // The next second at 30 per second publishes 30.
  for (int i = 1; i <= 30; ++i) {
    // 29 steps give 966686 us and 30 give 1000020 us, so the second publication falls on the last
    // tick, provided counting restarted at the first one.
    gNowMicros += 33334;
    counter.tick();
  }
  EXPECT_EQ(counter.fps(), 30u);
}

TEST_F(FrameClockTest, ResetKeepsTheLastIntervalForTheNextFrame) {
  FpsCounter counter{fakeTickClock};
  counter.tick();
  gNowMicros += 20000;
  counter.tick();
  counter.reset();
  EXPECT_EQ(counter.fps(), 0u);
  // A long pause, then the first tick after the reset measures nothing.
  gNowMicros += 30000000;
  // The 30 second pause must not show up as a frame: the interval still reads the 0.02 measured
  // before the reset.
  EXPECT_FALSE(counter.tick());
  EXPECT_NEAR(counter.lastIntervalSeconds(), 0.02, 1e-9);
  gNowMicros += 10000;
  counter.tick();
  EXPECT_NEAR(counter.lastIntervalSeconds(), 0.01, 1e-9);
}

TEST_F(FrameClockTest, AClockGoingBackwardsNeverGivesANegativeFrame) {
  FpsCounter counter{fakeTickClock};
  counter.tick();
  // The backward step reads as 0, and the earlier time becomes the new base. The next 16000 us
  // therefore measure 0.016, not zero until the clock has caught up.
  gNowMicros -= 3600LL * 1000000;  // an hour back
  counter.tick();
  EXPECT_EQ(counter.lastIntervalSeconds(), 0.0);
  gNowMicros += 16000;
  counter.tick();
  EXPECT_NEAR(counter.lastIntervalSeconds(), 0.016, 1e-9);
}

TEST(FrameClockMonotonic, RealClockIntervalsAreSmallAndNonNegative) {
  FpsCounter counter;
  counter.tick();
  for (int i = 0; i < 100; ++i) {
    counter.tick();
    EXPECT_GE(counter.lastIntervalSeconds(), 0.0);
    EXPECT_LT(counter.lastIntervalSeconds(), 1.0);
  }
}

TEST_F(FrameClockTest, PerformanceCountsFromStartInMilliseconds) {
  Performance p{fakeNanoClock};
  p.clear();
  // The clock already shows a time here, yet elapsed must be 0 because nothing was started.
  gNowNanos = 123456789;
  EXPECT_EQ(p.elapsedMilliseconds(), 0.0);
  EXPECT_FALSE(p.started());
  p.start();
  // 2500000 ns are 2.5 ms; the 123456789 ns on the clock at start() must be subtracted.
  gNowNanos += 2500000;
  EXPECT_DOUBLE_EQ(p.elapsedMilliseconds(), 2.5);
  p.clear();
  EXPECT_EQ(p.elapsedMilliseconds(), 0.0);
}

}  // namespace
}  // namespace vorel
