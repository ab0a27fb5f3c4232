// Nodes moved over time on a manual clock: where each curve has them on
// the way, a move replaced halfway, a stalled loop, a node gone mid-move,
// the count of moves under way across every UiMotions.

#include "platform/ui/ui_motion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace vorel {
namespace {

using namespace std::chrono_literals;

TEST(UiCurveTest, EachCurveStartsAtZeroAndEndsAtOne) {
  struct Case {
    const char* name;
    UiCurve curve;
    double atHalf;  // the part covered halfway through the time
  } cases[] = {
      {"linear", UiCurve::linear(), 0.5},
      {"ease in and out", UiCurve{}, 0.5},
      {"ease in", UiCurve::easeIn(), 0.25},
      {"ease out", UiCurve::easeOut(), 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.curve.at(0, 0.5), 0);
    EXPECT_DOUBLE_EQ(c.curve.at(0.5, 0.5), c.atHalf);
    EXPECT_DOUBLE_EQ(c.curve.at(1, 0.5), 1);
  }
  // A loose spring swings past its end on the way and has settled when the
  // time is up; a stiff one never passes it.
  double highest = 0;
  for (int i = 1; i < 100; ++i) highest = std::max(highest, UiCurve::spring(0.6, 0.8).at(i / 100.0, 0.5));
  EXPECT_GT(highest, 1.02);
  EXPECT_NEAR(UiCurve::spring(0.6, 0.8).at(0.99, 0.5), 1, 0.01);
  for (int i = 1; i < 100; ++i) EXPECT_LE(UiCurve::spring(1, 0).at(i / 100.0, 0.5), 1.0) << i;
}

class UiMotionsTest : public ::testing::Test {
 protected:
  ManualTimerSource clock;
  UiMotions motions{clock};
  std::unique_ptr<UiNode> node = makeView("panel", {0, 0, 100, 50});
  int redraws = 0;
  void SetUp() override {
    motions.redraw = [this] { ++redraws; };
  }
};

TEST_F(UiMotionsTest, ANodeIsSeenOnItsWayAndEndsExactlyWhereItWasSent) {
  int done = 0;
  motions.move(*node, {200, 100, 100, 50}, 0.32, UiCurve::linear(), [&] { ++done; });
  EXPECT_EQ(node->frame.x, 0) << "nothing moves before the first step";
  EXPECT_EQ(motions.target(*node), (UiRect{200, 100, 100, 50}));
  clock.advance(16ms);  // the first step starts the time
  clock.advance(160ms);
  EXPECT_NEAR(node->frame.x, 100, 0.5);
  EXPECT_NEAR(node->frame.y, 50, 0.5);
  EXPECT_GT(redraws, 5);
  EXPECT_EQ(done, 0);
  clock.advance(200ms);
  EXPECT_EQ(node->frame, (UiRect{200, 100, 100, 50}));
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(motions.busy());
  EXPECT_EQ(clock.activeCount(), 0u) << "no timer left running";
}

TEST_F(UiMotionsTest, ANewMoveStartsWhereTheNodeShowsWithoutAJump) {
  motions.move(*node, {100, 0, 100, 50}, 0.32, UiCurve::linear());
  clock.advance(16ms);
  clock.advance(160ms);
  const double halfway = node->frame.x;
  EXPECT_NEAR(halfway, 50, 0.5);
  motions.move(*node, {0, 0, 100, 50}, 0.16, UiCurve::linear());
  clock.advance(16ms);
  EXPECT_NEAR(node->frame.x, halfway, 0.01);
  clock.advance(80ms);
  EXPECT_NEAR(node->frame.x, halfway / 2, 0.5);
  clock.advance(100ms);
  EXPECT_EQ(node->frame.x, 0);
}

// A loop whose turns come when the test says, at the times it says.
class SteppedSource : public UiTimerSource {
 public:
  UiTimerId startRepeating(Duration, Duration, std::function<void()> t) override {
    tick = std::move(t);
    return 1;
  }
  void cancel(UiTimerId) override { tick = nullptr; }
  double seconds() const override { return now; }
  void turnAt(double time) {
    now = time;
    if (tick) tick();
  }
  std::function<void()> tick;
  double now = 0;
};

TEST(UiMotionsStallTest, ALoopThatStallsSlowsAMoveDownInsteadOfHidingIt) {
  SteppedSource loop;
  UiMotions motions(loop);
  auto node = makeView("panel", {0, 0, 10, 10});
  motions.move(*node, {100, 0, 10, 10}, 0.2, UiCurve::linear());
  // The first turn after the move took a whole second (a window drawn for
  // the first time): the move starts there.
  loop.turnAt(1.0);
  EXPECT_EQ(node->frame.x, 0);
  // Another stalled turn moves it 50 ms' worth, not to its end.
  loop.turnAt(2.0);
  EXPECT_NEAR(node->frame.x, 25, 0.01);
  loop.turnAt(2.02);
  EXPECT_NEAR(node->frame.x, 35, 0.01);
  for (double t = 2.04; t < 2.3; t += 0.02) loop.turnAt(t);
  EXPECT_EQ(node->frame.x, 100);
  EXPECT_FALSE(motions.busy());
}

TEST_F(UiMotionsTest, MovesOfNoTimeOrOfANodeGoneEndQuietly) {
  int done = 0;
  motions.move(*node, {5, 5, 10, 10}, 0, {}, [&] { ++done; });
  EXPECT_EQ(node->frame, (UiRect{5, 5, 10, 10}));
  EXPECT_EQ(done, 1);
  motions.move(*node, {50, 5, 10, 10}, 0.2, {}, [&] { ++done; });
  node.reset();
  clock.advance(500ms);
  EXPECT_EQ(done, 1) << "a node gone has no end to tell";
  EXPECT_FALSE(motions.busy());
}

// The count is of the whole thread: other tests' UiMotions may be alive,
// so it is read against where it stood.
TEST(UiMotionsUnderWayTest, CountsEveryMoveOfEveryMotionsUntilItEnds) {
  const size_t before = UiMotions::movesUnderWay();
  ManualTimerSource clock;
  auto first = std::make_unique<UiMotions>(clock);
  auto second = std::make_unique<UiMotions>(clock);
  auto panel = makeView("panel", {0, 0, 10, 10});
  auto bar = makeView("bar", {0, 0, 10, 10});
  auto sheet = makeView("sheet", {0, 0, 10, 10});
  auto under = [&] { return UiMotions::movesUnderWay() - before; };

  first->move(*panel, {100, 0, 10, 10}, 0.1);
  first->move(*bar, {0, 100, 10, 10}, 0.3);
  second->move(*sheet, {50, 50, 10, 10}, 0.3);
  EXPECT_EQ(under(), 3u) << "moves are under way from when they are asked";
  first->move(*panel, {200, 0, 10, 10}, 0.1);
  EXPECT_EQ(under(), 3u) << "a move replaced is one move";
  second->move(*sheet, {0, 0, 10, 10}, 0);
  EXPECT_EQ(under(), 2u) << "a move of no time is over at once";

  clock.advance(16ms);
  clock.advance(150ms);
  EXPECT_EQ(panel->frame.x, 200);
  EXPECT_EQ(under(), 1u) << "the panel has arrived, the bar is still on its way";
  second->move(*sheet, {0, 80, 10, 10}, 0.3);
  EXPECT_EQ(under(), 2u);
  second.reset();
  EXPECT_EQ(under(), 1u) << "the moves of a UiMotions gone are no longer under way";
  bar.reset();
  clock.advance(16ms);
  EXPECT_EQ(under(), 0u) << "a node gone ends its move at the next step";

  first->move(*panel, {0, 0, 10, 10}, 0.3);
  EXPECT_EQ(under(), 1u);
  first->finishAll();
  EXPECT_EQ(under(), 0u);
  first.reset();
  EXPECT_EQ(UiMotions::movesUnderWay(), before);
}

// UiMotions that static objects hold go at the program's exit, after what
// the main thread keeps for itself: they still leave cleanly.
TEST(UiMotionsAtExitDeathTest, MotionsOfStaticObjectsEndCleanly) {
  EXPECT_EXIT(
      {
        static ManualTimerSource clock;
        static UiMotions motions(clock);
        static std::unique_ptr<UiNode> node = makeView("panel", {0, 0, 10, 10});
        motions.move(*node, {10, 0, 10, 10}, 1);
        std::exit(UiMotions::movesUnderWay() == 1 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorel
