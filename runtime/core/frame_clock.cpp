/*
 * Turns monotonic clock readings into normalised second and microsecond pairs, and those into
 * frame intervals and a frame rate. Each tick subtracts the previous reading from the new one and
 * adds the interval to a running total; once the total reaches a whole second, the frames counted
 * are divided by it and both start again. The stopwatch at the end works apart from this, on raw
 * nanoseconds.
 */
#include "runtime/core/frame_clock.h"

#include <chrono>

namespace vorel {

namespace {

TimeValue monotonicNow() {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  return TimeValue::fromMicros(us);
}

int64_t monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TimeValue TimeValue::fromMicros(int64_t totalMicros) {
  TimeValue t;
  t.seconds = totalMicros / 1000000;
  int64_t rest = totalMicros % 1000000;
  // Integer division truncates toward zero, so a negative total leaves a negative remainder.
  // Borrowing one second restores the range: -1 becomes -1 s and 999,999 us.
  if (rest < 0) {
    rest += 1000000;
    t.seconds -= 1;
  }
  t.micros = static_cast<int32_t>(rest);
  return t;
}

TimeValue operator+(const TimeValue& a, const TimeValue& b) {
  TimeValue r{a.seconds + b.seconds, a.micros + b.micros};
  // Two normalised operands add up to at most 1,999,998 us, so a single carry is enough.
  if (r.micros >= 1000000) {
    r.micros -= 1000000;
    r.seconds += 1;
  }
  return r;
}

TimeValue operator-(const TimeValue& a, const TimeValue& b) {
  TimeValue r{a.seconds - b.seconds, a.micros - b.micros};
  if (r.micros < 0) {
    r.micros += 1000000;
    r.seconds -= 1;
  }
  return r;
}

bool operator<(const TimeValue& a, const TimeValue& b) {
  return a.seconds != b.seconds ? a.seconds < b.seconds : a.micros < b.micros;
}

TimeValue absoluteDifference(const TimeValue& a, const TimeValue& b, int* sign) {
  int s = a < b ? -1 : (b < a ? 1 : 0);
  if (sign) *sign = s;
  return s < 0 ? b - a : a - b;
}

// ------------------------------------------------------------- FpsCounter

FpsCounter::FpsCounter(Clock clock) : clock_(clock) { reset(); }

void FpsCounter::reset() {
  lastTick_ = TimeValue{-1, 0};
  accumulated_ = TimeValue{};
  count_ = 0;
  rate_ = 0;
}

TimeValue FpsCounter::now() { return monotonicNow(); }

bool FpsCounter::tick() {
  const TimeValue t = clock_ ? clock_() : monotonicNow();
  // The first tick only sets the reference point: it counts no frame, since there is no interval
  // to go with it.
  if (lastTick_.seconds == -1) {
    lastTick_ = t;
    return false;
  }
  // The clock never runs backwards; should a test clock do so, the frame
  // counts as taking no time rather than a negative one.
  TimeValue interval = t < lastTick_ ? TimeValue{} : t - lastTick_;
  ++count_;
  lastInterval_ = interval;
  accumulated_ = accumulated_ + interval;
  lastTick_ = t;
  if (accumulated_.seconds < 1) return false;
  int old = static_cast<int>(rate_ + 0.5f);
  float seconds = static_cast<float>(accumulated_.micros) * 1e-6f +
                  static_cast<float>(accumulated_.seconds);
  // Divides by the real total, not by one second: 31 frames over 1.02 s give about 30.39,
  // published as 30.
  rate_ = static_cast<float>(count_) / seconds;
  count_ = 0;
  accumulated_ = TimeValue{};
  return static_cast<int>(rate_ + 0.5f) != old;
}

// ------------------------------------------------------------ Performance

int64_t Performance::nowNanos() const { return clock_ ? clock_() : monotonicNanos(); }

void Performance::start() {
  start_ = nowNanos();
  started_ = true;
}

double Performance::elapsedMilliseconds() const {
  if (!started_) return 0;
  return static_cast<double>(nowNanos() - start_) / 1000000.0;
}

}  // namespace vorel
