#include "platform/ui/ui_motion.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorel {

namespace {

constexpr std::chrono::milliseconds kStep{16};
// A step covers at most this much of a move's time: when the loop stalls
// (a window drawn for the first time) the move goes on where it was rather
// than jumping to its end unseen.
constexpr double kLongestStep = 0.05;

UiRect mix(const UiRect& a, const UiRect& b, double part) {
  auto along = [part](double from, double to) { return from + (to - from) * part; };
  return {along(a.x, b.x), along(a.y, b.y), along(a.width, b.width), along(a.height, b.height)};
}

// The moves under way in every UiMotions of this thread. A plain number,
// which the thread's end leaves in place: UiMotions that static objects
// hold are destroyed at exit, after the thread's own objects.
thread_local size_t movesOfThisThread = 0;

}  // namespace

double UiCurve::at(double t, double seconds) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (kind) {
    case Kind::Linear: return t;
    case Kind::EaseIn: return t * t;
    case Kind::EaseOut: return 1 - (1 - t) * (1 - t);
    case Kind::EaseInOut: return t * t * (3 - 2 * t);
    case Kind::Spring: break;
  }
  // A damped spring from rest at 0 towards 1, started at `velocity`, tuned
  // to have settled (within a thousandth) when the time is up.
  const double time = t * std::max(seconds, 0.001);
  const double span = std::max(seconds, 0.001);
  if (damping >= 1) {
    const double w = 9 / span;
    return 1 - std::exp(-w * time) * (1 + (w - velocity) * time);
  }
  const double zeta = std::max(damping, 0.05);
  const double w = 6.9 / (zeta * span);
  const double wd = w * std::sqrt(1 - zeta * zeta);
  return 1 - std::exp(-zeta * w * time) * (std::cos(wd * time) + (zeta * w - velocity) / wd * std::sin(wd * time));
}

UiMotions::UiMotions(UiTimerSource& timers) : timers_(timers) {}

UiMotions::~UiMotions() {
  if (timer_) timers_.cancel(timer_);
  movesOfThisThread -= counted_;
}

size_t UiMotions::movesUnderWay() { return movesOfThisThread; }

void UiMotions::recount() {
  movesOfThisThread = movesOfThisThread - counted_ + moves_.size();
  counted_ = moves_.size();
}

void UiMotions::move(UiNode& node, UiRect to, double seconds, UiCurve curve, std::function<void()> done) {
  moves_.erase(std::remove_if(moves_.begin(), moves_.end(), [&node](const Move& m) { return m.node == &node; }),
               moves_.end());
  if (seconds <= 0 || node.frame == to) {
    node.frame = to;
    recount();
    stopTimerWhenIdle();
    if (redraw) redraw();
    if (done) done();
    return;
  }
  Move m;
  m.node = &node;
  m.life = node.lifeToken();
  m.from = node.frame;
  m.to = to;
  m.last = -1;  // the time starts at the first step
  m.seconds = seconds;
  m.curve = curve;
  m.done = std::move(done);
  moves_.push_back(std::move(m));
  recount();
  if (!timer_) {
    std::weak_ptr<int> alive = life_;
    timer_ = timers_.startRepeating(kStep, kStep, [this, alive] {
      if (!alive.expired()) step();
    });
  }
}

bool UiMotions::moving(const UiNode& node) const {
  return std::any_of(moves_.begin(), moves_.end(), [&node](const Move& m) { return m.node == &node; });
}

UiRect UiMotions::target(const UiNode& node) const {
  for (const Move& m : moves_) {
    if (m.node == &node) return m.to;
  }
  return node.frame;
}

void UiMotions::step() {
  const double t = timers_.seconds();
  std::vector<std::function<void()>> finished;
  bool moved = false;
  for (auto it = moves_.begin(); it != moves_.end();) {
    if (it->life.expired()) {
      it = moves_.erase(it);
      continue;
    }
    if (it->last >= 0) it->elapsed += std::min(t - it->last, kLongestStep);
    it->last = t;
    const double part = it->elapsed / it->seconds;
    moved = true;
    if (part >= 1) {
      it->node->frame = it->to;
      if (it->done) finished.push_back(std::move(it->done));
      it = moves_.erase(it);
      continue;
    }
    it->node->frame = mix(it->from, it->to, it->curve.at(part, it->seconds));
    ++it;
  }
  recount();
  stopTimerWhenIdle();
  // Done calls may start new moves or close the screen: after the redraw,
  // with this object's state settled.
  std::weak_ptr<int> alive = life_;
  if (moved && redraw) redraw();
  for (auto& done : finished) {
    if (alive.expired()) return;
    done();
  }
}

void UiMotions::finishAll() {
  std::vector<Move> moves = std::move(moves_);
  moves_.clear();
  recount();
  stopTimerWhenIdle();
  for (Move& m : moves) {
    if (!m.life.expired()) m.node->frame = m.to;
  }
  std::weak_ptr<int> alive = life_;
  if (!moves.empty() && redraw) redraw();
  for (Move& m : moves) {
    if (alive.expired()) return;
    if (m.done) m.done();
  }
}

void UiMotions::stopTimerWhenIdle() {
  if (!moves_.empty() || !timer_) return;
  timers_.cancel(timer_);
  timer_ = 0;
}

}  // namespace vorel
