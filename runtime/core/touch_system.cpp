/*
 * Keeps one record per finger and turns buffers of platform touches into calls of one sink. A
 * record's slot in records_ is its id, reused once its finger has ended or been cancelled. Until
 * reset() enables the system, the four buffer calls and flushMoves do nothing. Moves go out at
 * once while the time budget lasts, then stay in the records until flushMoves, which must run
 * every frame to refill the budget and send them.
 */
#include "runtime/core/touch_system.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "runtime/core/native_context.h"
#include "runtime/core/view_metrics.h"

namespace vorel {

namespace {

// A tap: a short touch that stayed inside a small box while it was the
// only one down (the mouse's button: held however long).
constexpr double kTapSeconds = 0.5;
// In points, as positions are divided by the view's scale first: at a scale of 2 the box is 20
// view pixels wide.
constexpr float kTapExtent = 10.0f;
// Smaller position changes are not worth a move event.
constexpr float kMoveThreshold = 0.01f;

int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void widen(TouchRecord& r, float x, float y) {
  if (x < r.minX) r.minX = x;
  if (x > r.maxX) r.maxX = x;
  if (y < r.minY) r.minY = y;
  if (y > r.maxY) r.maxY = y;
}

}  // namespace

// A negative count becomes 0. Ten entries still fit the inline arrays; eleven put all four in the
// vectors.
TouchEventBuffer::TouchEventBuffer(int32_t count) : count_(count > 0 ? count : 0) {
  if (count_ <= kInlineCount) {
    touches = inlineTouches_;
    xs = inlineXs_;
    ys = inlineYs_;
    times = inlineTimes_;
  } else {
    heapTouches_.resize(static_cast<size_t>(count_));
    heapXs_.resize(static_cast<size_t>(count_));
    heapYs_.resize(static_cast<size_t>(count_));
    heapTimes_.resize(static_cast<size_t>(count_));
    touches = heapTouches_.data();
    xs = heapXs_.data();
    ys = heapYs_.data();
    times = heapTimes_.data();
  }
}

void TouchEventBuffer::set(int32_t index, uint64_t touch, float x, float y, double time) {
  if (index < 0 || index >= count_) return;
  touches[index] = touch;
  xs[index] = x;
  ys[index] = y;
  times[index] = time;
}

// The sink keeps a reference to the context and view_ one to its view, so both must outlive this
// object.
TouchSystem::TouchSystem(NativeContext& context)
    : TouchSystem(context.viewMetrics,
                  Sink([&context](int32_t type, int32_t count, const int64_t* ids, const float* xs, const float* ys) {
                    context.onTouch(type, count, ids, xs, ys);
                  })) {}

TouchSystem::TouchSystem(const ViewMetrics& view, Sink sink)
    : view_(view), sink_(std::move(sink)), clock_(steadyMicros) {}

void TouchSystem::reset() {
  enabled_ = true;
  moveBudget_ = kMoveBudgetMs;
  activeCount_ = 0;
  singleTouch_ = false;
  movesPending_ = false;
  records_.clear();
}

void TouchSystem::setClockForTesting(Clock clock) { clock_ = clock ? std::move(clock) : Clock(steadyMicros); }

float TouchSystem::scale() const {
  float s = view_.getDevicePixelRatio();
  return s > 0 ? s : 1.0f;
}

// The scan finishes before a free slot is taken, so an active record of the same touch wins and a
// new finger gets the lowest free id: with 0, 1 and 2 down and 1 lifted, the next is 1. Appending
// can move records_, which leaves earlier record pointers stale.
TouchRecord* TouchSystem::findOrAdd(uint64_t touch, bool create, bool* isNew) {
  *isNew = false;
  TouchRecord* freeRecord = nullptr;
  for (TouchRecord& r : records_) {
    if (r.active && r.touch == touch) return &r;
    if (!r.active && !freeRecord) freeRecord = &r;
  }
  if (!create) return nullptr;
  if (!freeRecord) {
    TouchRecord fresh;
    fresh.id = static_cast<int64_t>(records_.size());
    records_.push_back(fresh);
    freeRecord = &records_.back();
  }
  freeRecord->active = true;
  freeRecord->movePending = false;
  freeRecord->touch = touch;
  ++activeCount_;
  *isNew = true;
  return freeRecord;
}

TouchRecord* TouchSystem::findActive(uint64_t touch) {
  for (TouchRecord& r : records_)
    if (r.active && r.touch == touch) return &r;
  return nullptr;
}

void TouchSystem::startRecord(TouchRecord& r, float x, float y, double time, bool mouse) {
  r.x = r.minX = r.maxX = r.startX = x;
  r.y = r.minY = r.maxY = r.startY = y;
  r.movePending = false;
  r.startTime = time;
  r.mouse = mouse;
}

void TouchSystem::send(int32_t type, int32_t count, const int64_t* ids, const float* xs, const float* ys) {
  if (sink_) sink_(type, count, ids, xs, ys);
}

void TouchSystem::sendOne(int32_t type, int64_t id, float x, float y) { send(type, 1, &id, &x, &y); }

void TouchSystem::sendTimedMoves(const std::vector<int64_t>& ids, const std::vector<float>& xs,
                                 const std::vector<float>& ys) {
  int64_t begin = clock_();
  send(kTouchMove, static_cast<int32_t>(ids.size()), ids.data(), xs.data(), ys.data());
  int64_t micros = clock_() - begin;
  // Charges the sink's running time: a call of 12500 microseconds takes 12.5 from a budget of 10,
  // and the -2.5 left makes touchesMoved store what follows.
  moveBudget_ -= static_cast<double>(micros) / 1000.0;
}

void TouchSystem::touchesBegan(TouchEventBuffer& buffer) {
  if (!enabled_) return;
  float s = scale();
  for (int32_t i = 0; i < buffer.count(); ++i) {
    bool isNew = false;
    // An active record of the same touch is taken and started again.
    TouchRecord* r = findOrAdd(buffer.touches[i], true, &isNew);
    float x = buffer.xs[i] / s, y = buffer.ys[i] / s;
    startRecord(*r, x, y, buffer.times[i], buffer.fromMouse);
    // The caller's key is overwritten with the id, so this buffer no longer matches its touches in
    // a later call.
    buffer.touches[i] = static_cast<uint64_t>(r->id);
    sendOne(kTouchStart, r->id, x, y);
  }
  // Worked out only here, after the whole buffer: two fingers down make it false, and lifting one
  // leaves it false, so the other cannot end as a tap.
  singleTouch_ = activeCount_ == 1;
}

void TouchSystem::touchesMoved(TouchEventBuffer& buffer) {
  if (!enabled_) return;
  float s = scale();
  // Once a move is stored, later ones are stored too until flushMoves, so none overtakes it.
  bool coalesce = movesPending_ || moveBudget_ <= 0;
  movesPending_ = coalesce;
  std::vector<int64_t> ids;
  std::vector<float> xs, ys;
  for (int32_t i = 0; i < buffer.count(); ++i) {
    bool isNew = false;
    TouchRecord* r = findOrAdd(buffer.touches[i], true, &isNew);
    float x = buffer.xs[i] / s, y = buffer.ys[i] / s;
    if (isNew) {
      // Its start was missed: it starts here.
      startRecord(*r, x, y, buffer.times[i], buffer.fromMouse);
      sendOne(kTouchStart, r->id, x, y);
      continue;
    }
    if (coalesce) {
      r->movePending = true;
      r->x = x;
      r->y = y;
    } else if (std::fabs(x - r->x) >= kMoveThreshold || std::fabs(y - r->y) >= kMoveThreshold) {
      // Measured from the last position sent, so slow drifts add up: steps to 0.004 and 0.008 are
      // held back, 0.012 goes out.
      ids.push_back(r->id);
      xs.push_back(x);
      ys.push_back(y);
      r->x = x;
      r->y = y;
    }
    // Runs for moves too small to send or still waiting as well, so the tap box covers them too.
    widen(*r, x, y);
  }
  if (!ids.empty() && !coalesce) sendTimedMoves(ids, xs, ys);
}

void TouchSystem::touchesEnded(TouchEventBuffer& buffer) {
  if (!enabled_) return;
  float s = scale();
  for (int32_t i = 0; i < buffer.count(); ++i) {
    TouchRecord* r = findActive(buffer.touches[i]);
    if (!r) continue;
    float x = buffer.xs[i] / s, y = buffer.ys[i] / s;
    widen(*r, x, y);
    // Copied out because a handler may append records and leave r dangling before the tap is sent.
    const int64_t id = r->id;
    const float startX = r->startX, startY = r->startY;
    // A finger down at 1.0 s and up at 1.4 s is in time; at 1.5 s it is not.
    bool tap = (r->mouse || buffer.times[i] - r->startTime < kTapSeconds) && singleTouch_ &&
               r->maxX - r->minX < kTapExtent && r->maxY - r->minY < kTapExtent;
    // The record is released before the script hears of it, so that
    // nothing the handler does can leave it half-ended.
    r->active = false;
    r->movePending = false;
    --activeCount_;
    sendOne(kTouchEnd, id, x, y);
    if (tap) sendOne(kTouchTap, id, startX, startY);
  }
}

void TouchSystem::touchesCancelled(TouchEventBuffer& buffer) {
  if (!enabled_) return;
  float s = scale();
  for (int32_t i = 0; i < buffer.count(); ++i) {
    TouchRecord* r = findActive(buffer.touches[i]);
    if (!r) continue;
    int64_t id = r->id;
    r->active = false;
    r->movePending = false;
    --activeCount_;
    sendOne(kTouchCancel, id, buffer.xs[i] / s, buffer.ys[i] / s);
  }
}

void TouchSystem::cancelAll() {
  // Records may be appended from a handler: walk by index on a snapshot.
  std::vector<TouchRecord> active;
  for (TouchRecord& r : records_) {
    if (!r.active) continue;
    r.active = false;
    r.movePending = false;
    active.push_back(r);
  }
  movesPending_ = false;
  activeCount_ = 0;
  for (const TouchRecord& r : active) sendOne(kTouchCancel, r.id, r.x, r.y);
}

void TouchSystem::flushMoves() {
  if (!enabled_) return;
  // Refilled before sending, so stored moves are paid from the new frame's budget: 4 ms of
  // handling leaves 6.
  moveBudget_ = kMoveBudgetMs;
  if (!movesPending_) return;
  movesPending_ = false;
  std::vector<int64_t> ids;
  std::vector<float> xs, ys;
  // Collected in full before the sink runs, since a handler may change records_.
  for (TouchRecord& r : records_) {
    if (!r.active || !r.movePending) continue;
    r.movePending = false;
    ids.push_back(r.id);
    xs.push_back(r.x);
    ys.push_back(r.y);
  }
  if (!ids.empty()) sendTimedMoves(ids, xs, ys);
}

}  // namespace vorel
