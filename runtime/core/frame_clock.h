#pragma once
// Time keeping of the frame loop.
//
// FpsCounter counts ticks and publishes a frames-per-second rate once per
// second of accumulated time; its last interval is the frame time handed to
// every system. It reads a monotonic clock, so a change of the wall clock
// never gives a negative or huge frame time.
//
// Performance is the monotonic clock started with the context; its
// milliseconds are what the script's onTick and performance.now() see.

#include <cstdint>

namespace vorel {

// Seconds and microseconds, normalised so that 0 <= micros < 1,000,000.
struct TimeValue {
  int64_t seconds = 0;
  int32_t micros = 0;

  double toSeconds() const { return micros * 1e-6 + static_cast<double>(seconds); }
  static TimeValue fromMicros(int64_t totalMicros);
  friend bool operator==(const TimeValue& a, const TimeValue& b) {
    return a.seconds == b.seconds && a.micros == b.micros;
  }
};

TimeValue operator+(const TimeValue& a, const TimeValue& b);
TimeValue operator-(const TimeValue& a, const TimeValue& b);
bool operator<(const TimeValue& a, const TimeValue& b);
// |a - b|, with the sign of the comparison: -1 when a < b, 0 when equal,
// 1 when a > b.
TimeValue absoluteDifference(const TimeValue& a, const TimeValue& b, int* sign);

class FpsCounter {
 public:
  using Clock = TimeValue (*)();

  // On the monotonic clock unless a test gives one of its own.
  explicit FpsCounter(Clock clock = nullptr);
  virtual ~FpsCounter() = default;

  // No last tick, nothing accumulated, rate 0; the last interval stays, so
  // the frame after a reset reuses the interval measured before it.
  void reset();
  // Counts one frame. True when the published (rounded) rate changed.
  bool tick();
  // The rate rounded to the nearest whole frame.
  uint32_t fps() const { return static_cast<uint32_t>(static_cast<int>(rate_ + 0.5f)); }
  float rate() const { return rate_; }
  double lastIntervalSeconds() const { return lastInterval_.toSeconds(); }
  const TimeValue& lastInterval() const { return lastInterval_; }

  // The clock this counter reads; nullptr restores the monotonic one.
  void setClockForTesting(Clock clock) { clock_ = clock; }
  // The monotonic clock of the frame loop.
  static TimeValue now();

 private:
  Clock clock_;
  TimeValue lastTick_;  // seconds -1: no tick yet
  TimeValue accumulated_;
  int32_t count_ = 0;
  float rate_ = 0;
  TimeValue lastInterval_;
};

class Performance {
 public:
  using NanoClock = int64_t (*)();

  // On the steady clock unless a test gives one of its own.
  explicit Performance(NanoClock clock = nullptr) : clock_(clock) {}

  void clear() {
    start_ = 0;
    started_ = false;
  }
  void start();
  bool started() const { return started_; }
  // Milliseconds since start(), or 0 before it.
  double elapsedMilliseconds() const;


 private:
  int64_t nowNanos() const;

  NanoClock clock_;
  int64_t start_ = 0;
  bool started_ = false;
};

}  // namespace vorel
