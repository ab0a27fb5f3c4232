#pragma once
// Moves nodes of a screen over time, so that the player sees them travel
// instead of jumping: a node's frame goes from where it stands to where it
// is sent, in steps on a timer source (about 60 a second), and the owner's
// redraw runs after each step (a screen's update). Any presenter shows the
// motion: each step is an ordinary change of the node's frame.
//
// Rules:
// - The node's frame is where it shows now; target() tells where a move
//   ends. A new move of a node replaces the one under way and starts where
//   the node shows.
// - A move ends at its end exactly; then its `done` runs (once). A node that
//   goes away ends its move silently (its life token expired).
// - Time is the timer source's clock; a move's time starts at its first
//   step (the next turn of the loop), and one step covers at most 50 ms of
//   it, so a stalled loop slows a move down instead of hiding it.
// Main thread only.

#include <functional>
#include <vector>

#include "platform/ui/ui_node.h"
#include "platform/ui/ui_timer.h"

namespace vorel {

// How a move covers its way over its time: both in 0..1; a spring may
// overshoot 1 on the way.
struct UiCurve {
  enum class Kind { Linear, EaseInOut, EaseIn, EaseOut, Spring } kind = Kind::EaseInOut;
  double damping = 1;   // spring: the damping ratio (below 1 it swings)
  double velocity = 0;  // spring: the start speed, in whole ways a second
  static UiCurve linear() { return {Kind::Linear}; }
  static UiCurve easeIn() { return {Kind::EaseIn}; }
  static UiCurve easeOut() { return {Kind::EaseOut}; }
  static UiCurve spring(double damping, double velocity) { return {Kind::Spring, damping, velocity}; }
  // The part of the way covered at time t (0..1) of a move of `seconds`.
  double at(double t, double seconds) const;
};

class UiMotions {
 public:
  explicit UiMotions(UiTimerSource& timers = mainLoopTimerSource());
  ~UiMotions();
  UiMotions(const UiMotions&) = delete;
  UiMotions& operator=(const UiMotions&) = delete;

  // Runs after each step that moved a node.
  std::function<void()> redraw;

  // Sends the node to `to` over `seconds` (0 or less: at once, with its
  // done and a redraw).
  void move(UiNode& node, UiRect to, double seconds, UiCurve curve = {}, std::function<void()> done = {});
  bool moving(const UiNode& node) const;
  bool busy() const { return !moves_.empty(); }
  // Where the node's move ends (its frame when it has none).
  UiRect target(const UiNode& node) const;
  // Every move to its end at once (each done runs).
  void finishAll();
  // Moves under way in every UiMotions of the calling thread (the class
  // is main-thread only, so on the main thread: all of them), a node gone
  // mid-move counted until the next step. 0 when everything sent
  // somewhere has arrived: a program that captures the screen waits for it.
  static size_t movesUnderWay();

 private:
  struct Move {
    UiNode* node = nullptr;
    std::weak_ptr<void> life;
    UiRect from, to;
    double last = -1, elapsed = 0, seconds = 0;
    UiCurve curve;
    std::function<void()> done;
  };
  void step();
  void stopTimerWhenIdle();
  // Brings the thread's count of moves under way up to date with moves_.
  void recount();

  UiTimerSource& timers_;
  UiTimerId timer_ = 0;
  std::vector<Move> moves_;
  size_t counted_ = 0;  // moves_ as the thread's count has them
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace vorel
