// The touch system: ids, start/move/end/cancel/tap, the move threshold,
// the 10 ms move budget with coalescing per finger, cancel-all, and the
// replay file that feeds it.

#include "runtime/core/touch_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/touch_replay.h"
#include "runtime/core/view_metrics.h"

namespace vorel {
namespace {

// One call of the touch handler. The handler gets bare pointers with a count, so the arrays are
// copied here; index i in ids, xs and ys is the same finger.
struct Sent {
  int32_t type;
  std::vector<int64_t> ids;
  std::vector<float> xs, ys;
};

// A touch system whose events are recorded, with a fake clock that a
// "slow script" advances from inside the move handler.
struct Harness {
  // The handler and the clock both capture this, so a Harness has to stay where it was built: a
  // copy or a moved one would still write to the first object. The default scale of 1 makes pixels
  // and points equal, so tests can compare coordinates directly.
  explicit Harness(float scale = 1.0f)
      : touch(view, [this](int32_t type, int32_t count, const int64_t* ids, const float* xs, const float* ys) {
    sent.push_back(Sent{type, std::vector<int64_t>(ids, ids + count), std::vector<float>(xs, xs + count),
                        std::vector<float>(ys, ys + count)});
    // Only moves take time on the fake clock. Starts, ends, cancels and taps are free, which lets
    // a test work out the move budget exactly from moveHandlerMicros.
    if (type == kTouchMove) nowMicros += moveHandlerMicros;
  }) {
    view.setViewSize(320, 480, scale);
    touch.setClockForTesting([this] { return nowMicros; });
    // A new touch system ignores touches until reset, so every test would record nothing without
    // this call. It comes after the clock is replaced, so a time read from here on is the fake
    // one.
    touch.reset();
  }
  enum Phase { kBegan, kMoved, kEnded, kCancelled };
  // Sends one native call holding all the given touches, each as a key with its x and y in pixels.
  // They share one time and one mouse flag.
  void call(Phase phase, std::vector<std::pair<uint64_t, std::pair<float, float>>> t, double time = 0) {
    TouchEventBuffer buffer(static_cast<int32_t>(t.size()));
    buffer.fromMouse = mouse;
    for (size_t i = 0; i < t.size(); ++i)
      buffer.set(static_cast<int32_t>(i), t[i].first, t[i].second.first, t[i].second.second, time);
    switch (phase) {
      case kBegan: touch.touchesBegan(buffer); break;
      case kMoved: touch.touchesMoved(buffer); break;
      case kEnded: touch.touchesEnded(buffer); break;
      case kCancelled: touch.touchesCancelled(buffer); break;
    }
  }
  // Whether the touches are the mouse's button.
  bool mouse = false;
  void down(uint64_t key, float x, float y, double time = 0) { call(kBegan, {{key, {x, y}}}, time); }
  void move(uint64_t key, float x, float y, double time = 0) { call(kMoved, {{key, {x, y}}}, time); }
  void up(uint64_t key, float x, float y, double time = 0) { call(kEnded, {{key, {x, y}}}, time); }
  std::vector<int32_t> types() const {
    std::vector<int32_t> out;
    for (const Sent& s : sent) out.push_back(s.type);
    return out;
  }

  std::vector<Sent> sent;
  // The clock counts microseconds while moveBudget() reports milliseconds: a handler cost of 12000
  // takes 12.0 off the budget.
  int64_t nowMicros = 0;
  int64_t moveHandlerMicros = 0;
  // Declared before touch because members are constructed in this order, and touch is given the
  // view in its constructor.
  ViewMetrics view;  // the view the touches land on
  TouchSystem touch;
};

TEST(TouchSystemTest, DisabledUntilResetExceptCancelAll) {
  std::vector<int32_t> types;
  ViewMetrics view;
  TouchSystem touch(view, [&types](int32_t type, int32_t, const int64_t*, const float*, const float*) {
    types.push_back(type);
  });
  EXPECT_FALSE(touch.isEnabled());
  TouchEventBuffer buffer(1);
  buffer.set(0, 5, 1, 1, 0);
  touch.touchesBegan(buffer);
  touch.flushMoves();
  EXPECT_TRUE(types.empty());
  touch.reset();
  // The very buffer that was ignored before reset now gives a start, so the difference comes from
  // reset alone and not from the touch data.
  touch.touchesBegan(buffer);
  EXPECT_EQ(types, (std::vector<int32_t>{kTouchStart}));
}

// Key 100 gets id 0 and key 200 gets id 1. Lifting 100 frees 0, so key 300 takes 0 and not 2.
TEST(TouchSystemTest, FingersTakeTheLowestFreeId) {
  Harness h;
  h.down(100, 1, 1);
  h.down(200, 2, 2);
  h.up(100, 1, 1);
  h.down(300, 3, 3);
  std::vector<int64_t> ids;
  for (const Sent& s : h.sent)
    if (s.type == kTouchStart) ids.push_back(s.ids[0]);
  EXPECT_EQ(ids, (std::vector<int64_t>{0, 1, 0}));
  EXPECT_EQ(h.touch.activeCount(), 2);
  // Three fingers have gone down but only two records exist: the lifted finger's record does not
  // stay behind.
  EXPECT_EQ(h.touch.records().size(), 2u);
}

// The view has two pixels to the point, so pixel (100, 60) reaches the handler as (50, 30).
TEST(TouchSystemTest, PositionsArriveInPoints) {
  Harness h(2.0f);
  h.down(1, 100, 60);
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_FLOAT_EQ(h.sent[0].xs[0], 50);
  EXPECT_FLOAT_EQ(h.sent[0].ys[0], 30);
}

// Each case presses at (100, 100) at time 0 and lifts at upX. The rows bracket the limits: 0.3 is
// quick enough and 0.6 is not, 5 points is close enough and 10 is not. The mouse is excused from
// the time limit but not from the distance.
TEST(TouchSystemTest, TapFollowsAQuickSmallSingleTouch) {
  struct Case {
    const char* name;
    double upTime;
    float upX;
    bool secondFinger;
    bool mouse;
    bool tap;
  } cases[] = {
      {"quick, lifted a few points away", 0.3, 105, false, false, true},
      {"too slow", 0.6, 105, false, false, false},
      {"moved ten points", 0.3, 110, false, false, false},
      {"a second finger went down and up meanwhile", 0.3, 105, true, false, false},
      // A mouse click is a click however long the button was held (its
      // times are when a busy loop read the events, not when they were made).
      {"the mouse's button held long", 2.5, 105, false, true, true},
      {"the mouse dragged ten points", 0.3, 110, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.mouse = c.mouse;
    h.down(1, 100, 100, 0.0);
    // The second finger is gone again before the first one lifts, so counting active fingers at
    // the end is not enough to refuse the tap; that another finger joined in has to be remembered.
    if (c.secondFinger) {
      h.down(2, 50, 50, 0.1);
      h.up(2, 50, 50, 0.2);
    }
    h.sent.clear();
    h.up(1, c.upX, 100, c.upTime);
    // The end is sent for every case, and before the tap when there is one.
    std::vector<int32_t> expected = {kTouchEnd};
    if (c.tap) expected.push_back(kTouchTap);
    EXPECT_EQ(h.types(), expected);
    // The end is where the finger lifted; the tap's click where it went
    // down, as the browser clicks.
    EXPECT_FLOAT_EQ(h.sent.front().xs[0], c.upX);
    if (c.tap) EXPECT_FLOAT_EQ(h.sent.back().xs[0], 100);
    EXPECT_EQ(h.touch.activeCount(), 0);
  }
}

TEST(TouchSystemTest, TinyMovesAreNotSentButWidenTheExtent) {
  Harness h;
  h.down(1, 10, 10);
  h.sent.clear();
  h.move(1, 10.005f, 10.005f);
  EXPECT_TRUE(h.sent.empty());
  EXPECT_FLOAT_EQ(h.touch.records()[0].x, 10);  // unchanged
  // The extent grows even though no event went out, so small unsent moves still count in maxX
  // while x keeps the position of the start.
  EXPECT_FLOAT_EQ(h.touch.records()[0].maxX, 10.005f);
  h.move(1, 12, 10);
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(h.sent[0].type, kTouchMove);
  EXPECT_FLOAT_EQ(h.sent[0].xs[0], 12);
}

TEST(TouchSystemTest, MovesOverTheBudgetWaitMergedForTheNextFrame) {
  Harness h;
  h.down(1, 0, 0);
  h.down(2, 100, 100);
  h.sent.clear();
  h.moveHandlerMicros = 12000;  // a script that takes 12 ms per move
  // The budget is looked at before sending, not after, so one slow move may overrun it: 10 ms less
  // 12 ms leaves -2, and only the following moves are held back.
  h.move(1, 1, 1);
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_DOUBLE_EQ(h.touch.moveBudget(), 10.0 - 12.0);
  // The budget is spent: later moves of this frame are stored.
  h.move(1, 2, 2);
  h.move(2, 101, 101);
  h.move(1, 3, 3);
  EXPECT_EQ(h.sent.size(), 1u);
  EXPECT_TRUE(h.touch.movesPending());
  // The next frame begins with one event: the last position per finger.
  h.moveHandlerMicros = 1500;
  // The flush refills the budget to 10 without carrying over the debt of 2 ms, then charges its
  // own event: 10 - 1.5. Finger 1's stored (2, 2) was overwritten by (3, 3), so only the latter is
  // sent.
  h.touch.flushMoves();
  ASSERT_EQ(h.sent.size(), 2u);
  EXPECT_EQ(h.sent[1].type, kTouchMove);
  EXPECT_EQ(h.sent[1].ids, (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(h.sent[1].xs, (std::vector<float>{3, 101}));
  EXPECT_DOUBLE_EQ(h.touch.moveBudget(), 10.0 - 1.5);
  // With budget left, moves go out at once again.
  h.move(2, 105, 105);
  EXPECT_EQ(h.sent.size(), 3u);
  h.touch.flushMoves();  // nothing stored: nothing sent, budget refilled
  EXPECT_EQ(h.sent.size(), 3u);
  EXPECT_DOUBLE_EQ(h.touch.moveBudget(), 10.0);
}

// The first move costs 20 ms and spends the budget, so the second is stored. The finger then ends,
// and flushing its move afterwards would report a move for an id that is already free.
TEST(TouchSystemTest, StoredMovesOfAnEndedFingerAreDropped) {
  Harness h;
  h.down(1, 0, 0);
  h.moveHandlerMicros = 20000;
  h.move(1, 5, 5);
  h.move(1, 6, 6);  // stored
  h.up(1, 6, 6, 1.0);
  h.sent.clear();
  h.touch.flushMoves();
  EXPECT_TRUE(h.sent.empty());
}

// An unknown key in a move takes the lowest free id and sends a start at the move's position, with
// no move event after it.
TEST(TouchSystemTest, AMoveWithoutAStartStartsTheTouch) {
  Harness h;
  h.move(9, 30, 40);
  ASSERT_EQ(h.types(), (std::vector<int32_t>{kTouchStart}));
  EXPECT_EQ(h.sent[0].ids[0], 0);
  EXPECT_FLOAT_EQ(h.sent[0].ys[0], 40);
  EXPECT_EQ(h.touch.activeCount(), 1);
}

TEST(TouchSystemTest, EndsAndCancelsOfUnknownTouchesSendNothing) {
  Harness h;
  h.up(42, 1, 1);
  h.call(Harness::kCancelled, {{42, {1, 1}}});
  EXPECT_TRUE(h.sent.empty());
  h.down(1, 0, 0);
  // The cancel carries the position given in this call, (7, 8), not the (0, 0) where the finger
  // went down.
  h.call(Harness::kCancelled, {{1, {7, 8}}});
  ASSERT_EQ(h.types(), (std::vector<int32_t>{kTouchStart, kTouchCancel}));
  EXPECT_FLOAT_EQ(h.sent[1].xs[0], 7);
  EXPECT_EQ(h.touch.activeCount(), 0);
}

TEST(TouchSystemTest, BackgroundCancelsEveryTouchAtItsLastPosition) {
  Harness h;
  h.down(1, 10, 10);
  h.down(2, 20, 20);
  h.move(2, 25, 26);
  h.sent.clear();
  // No positions are passed in, so they come from the records: finger 2 is cancelled at the (25,
  // 26) of its last move. Each touch gets an event of its own, in id order.
  h.touch.cancelAll();
  ASSERT_EQ(h.types(), (std::vector<int32_t>{kTouchCancel, kTouchCancel}));
  EXPECT_EQ(h.sent[0].ids[0], 0);
  EXPECT_EQ(h.sent[1].ids[0], 1);
  EXPECT_FLOAT_EQ(h.sent[1].xs[0], 25);
  EXPECT_FLOAT_EQ(h.sent[1].ys[0], 26);
  h.sent.clear();
  // Lifting at the same point after 0.1 would otherwise count as a tap.
  h.up(1, 10, 10, 0.1);  // no end or tap follows a cancelled touch
  EXPECT_TRUE(h.sent.empty());
  EXPECT_EQ(h.touch.activeCount(), 0);
}

// Twelve starts arrive as twelve events, but twelve moves in one call arrive as a single event.
// Key 111 has id 11 and moves from x 11 to 16.
TEST(TouchSystemTest, ManyTouchesInOneCallUseAllocatedBuffers) {
  Harness h;
  std::vector<std::pair<uint64_t, std::pair<float, float>>> touches;
  for (uint64_t i = 0; i < 12; ++i) touches.push_back({i + 100, {float(i), float(i)}});
  h.call(Harness::kBegan, touches);
  EXPECT_EQ(h.sent.size(), 12u);
  for (auto& t : touches) t.second.first += 5;
  h.sent.clear();
  h.call(Harness::kMoved, touches);
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(h.sent[0].ids.size(), 12u);
  EXPECT_EQ(h.sent[0].ids[11], 11);
  EXPECT_FLOAT_EQ(h.sent[0].xs[11], 16);
}

TEST(TouchReplayTest, ParsesTimesTypesAndComments) {
  TouchReplay replay;
  std::string error;
  ASSERT_TRUE(replay.parse("# a tap then a drag\n"
                           "f2 down 0 10 20\r\n"
                           "\n"
                           "f2 up 0 10 20\n"
                           "100ms down 1 5.5 6\n"
                           "150.5ms move 1 50 60\n"
                           "   200ms   cancel 1 50 60\n",
                           &error))
      << error;
  ASSERT_EQ(replay.events().size(), 5u);
  EXPECT_TRUE(replay.events()[0].byFrame);
  EXPECT_EQ(replay.events()[0].at, 2);
  EXPECT_EQ(replay.events()[1].type, 2);
  EXPECT_FALSE(replay.events()[3].byFrame);
  EXPECT_DOUBLE_EQ(replay.events()[3].at, 150.5);
  EXPECT_EQ(replay.events()[4].type, 3);
  EXPECT_FLOAT_EQ(replay.events()[2].x, 5.5f);
  EXPECT_EQ(replay.events()[2].line, 5);
}

TEST(TouchReplayTest, BadLinesAreRejectedWithTheirLineNumber) {
  // expect is only a part of the message, so a row can check the line number, the reason or both.
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"f1 down 0 1\n", "touches:1: expected"},
      {"f1 down 0 1 2 3\n", "touches:1: unexpected"},
      {"# ok\n1s down 0 1 2\n", "touches:2: bad time"},
      {"f-1 down 0 1 2\n", "bad time"},
      {"f1.5 down 0 1 2\n", "bad time"},
      {"-5ms down 0 1 2\n", "bad time"},
      {"f1 press 0 1 2\n", "bad type 'press'"},
      {"f1 down -1 1 2\n", "bad finger id"},
      {"f1 down x 1 2\n", "bad finger id"},
      {"f1 down 0 1 nan\n", "bad position"},
      {"f1 down 0 1e999 2\n", "bad position"},
  };
  for (const Case& c : cases) {
    TouchReplay replay;
    // Loads one event first, so that the count after the failed parse shows whether the old events
    // were kept. A null error pointer is allowed here.
    ASSERT_TRUE(replay.parse("f0 down 0 1 1\n", nullptr));
    std::string error;
    EXPECT_FALSE(replay.parse(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.text << " -> " << error;
    // A rejected text leaves the events that were loaded before.
    EXPECT_EQ(replay.events().size(), 1u);
  }
  TouchReplay replay;
  std::string error;
  EXPECT_FALSE(replay.loadFile("/nonexistent/touches.txt", &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST(TouchReplayTest, FeedsEventsWhenTheirTimeComesInFileOrder) {
  Harness h(2.0f);
  TouchReplay replay;
  ASSERT_TRUE(replay.parse("f1 down 3 10 20\n"
                           "f1 up 3 10 20\n"
                           "50ms down 4 30 40\n"
                           "f2 move 4 35 40\n",
                           nullptr));
  // feed takes the current frame and the elapsed milliseconds, and returns how many events it
  // delivered. An event is compared with whichever of the two its own time was written in.
  EXPECT_EQ(replay.feed(h.touch, 0, 0), 0u);
  EXPECT_EQ(replay.feed(h.touch, 1, 16), 2u);
  EXPECT_EQ(h.types(), (std::vector<int32_t>{kTouchStart, kTouchEnd, kTouchTap}));
  EXPECT_FLOAT_EQ(h.sent[0].xs[0], 10);  // points survive the scale round trip
  // The frame-2 move waits behind the 50 ms start.
  EXPECT_EQ(replay.feed(h.touch, 2, 33), 0u);
  // At 50 ms the start becomes due and unblocks the move behind it, whose frame 2 has already
  // passed, so both go out in this one call.
  EXPECT_EQ(replay.feed(h.touch, 3, 50), 2u);
  EXPECT_TRUE(replay.finished());
  EXPECT_EQ(h.sent.back().type, kTouchMove);
  EXPECT_FLOAT_EQ(h.sent.back().xs[0], 35);
}

}  // namespace
}  // namespace vorel
