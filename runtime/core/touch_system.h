#pragma once
// Turns the GL view's touch callbacks into the script's touch events. Every
// finger gets a small integer id (the lowest free one); start, end, cancel
// and tap are sent at once, moves too until their handling has taken 10 ms
// of this frame; later moves wait, merged per finger, for the next frame's
// start. Positions reach the script in points from the view's top-left
// corner. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

namespace vorel {

class NativeContext;
class ViewMetrics;

enum TouchEventType : int32_t {
  kTouchStart = 0,
  kTouchEnd = 1,
  kTouchMove = 2,
  kTouchCancel = 3,
  kTouchTap = 4,
};

// The touches of one platform callback: touch keys (compared by identity),
// positions in view pixels (points times the content scale) and time
// stamps in seconds. Up to ten entries need no allocation.
class TouchEventBuffer {
 public:
  static constexpr int32_t kInlineCount = 10;
  explicit TouchEventBuffer(int32_t count);
  TouchEventBuffer(const TouchEventBuffer&) = delete;
  TouchEventBuffer& operator=(const TouchEventBuffer&) = delete;

  void set(int32_t index, uint64_t touch, float x, float y, double time);
  int32_t count() const { return count_; }

  // The touches are the mouse's button: a click of it has no time limit,
  // as a mouse click in the browser (its times are when the events were
  // read, so a busy frame loop would otherwise make a quick click long).
  bool fromMouse = false;

  uint64_t* touches;
  float* xs;
  float* ys;
  double* times;

 private:
  int32_t count_;
  uint64_t inlineTouches_[kInlineCount];
  float inlineXs_[kInlineCount];
  float inlineYs_[kInlineCount];
  double inlineTimes_[kInlineCount];
  std::vector<uint64_t> heapTouches_;
  std::vector<float> heapXs_;
  std::vector<float> heapYs_;
  std::vector<double> heapTimes_;
};

struct TouchRecord {
  uint64_t touch = 0;
  int64_t id = 0;
  float x = 0, y = 0;
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  // Where the finger went down: a tap clicks there, as the browser's does.
  float startX = 0, startY = 0;
  bool movePending = false;
  bool active = false;
  bool mouse = false;
  double startTime = 0;
};

class TouchSystem {
 public:
  // What receives the events: type, count and three parallel arrays.
  using Sink = std::function<void(int32_t type, int32_t count, const int64_t* ids, const float* xs,
                                  const float* ys)>;
  // Microseconds of a steady clock; replaceable for tests.
  using Clock = std::function<int64_t()>;

  static constexpr double kMoveBudgetMs = 10.0;

  // Events go to the context's onTouch (and from there to the script);
  // positions are scaled by the context's view.
  explicit TouchSystem(NativeContext& context);
  TouchSystem(const ViewMetrics& view, Sink sink);

  // Enabled, full budget, no records.
  void reset();
  void touchesBegan(TouchEventBuffer& buffer);
  void touchesMoved(TouchEventBuffer& buffer);
  void touchesEnded(TouchEventBuffer& buffer);
  void touchesCancelled(TouchEventBuffer& buffer);
  // Start of a frame step: the budget refills and stored moves go out.
  void flushMoves();
  // The application went to the background: every active touch is
  // cancelled at its last position (works even while disabled).
  void cancelAll();

  void setClockForTesting(Clock clock);
  bool isEnabled() const { return enabled_; }
  int32_t activeCount() const { return activeCount_; }
  double moveBudget() const { return moveBudget_; }
  bool movesPending() const { return movesPending_; }
  const std::vector<TouchRecord>& records() const { return records_; }
  const ViewMetrics& view() const { return view_; }

 private:
  TouchRecord* findOrAdd(uint64_t touch, bool create, bool* isNew);
  TouchRecord* findActive(uint64_t touch);
  void startRecord(TouchRecord& record, float x, float y, double time, bool mouse);
  void send(int32_t type, int32_t count, const int64_t* ids, const float* xs, const float* ys);
  void sendOne(int32_t type, int64_t id, float x, float y);
  void sendTimedMoves(const std::vector<int64_t>& ids, const std::vector<float>& xs, const std::vector<float>& ys);
  float scale() const;

  bool enabled_ = false;
  const ViewMetrics& view_;
  Sink sink_;
  std::vector<TouchRecord> records_;
  int32_t activeCount_ = 0;
  bool singleTouch_ = false;
  bool movesPending_ = false;
  double moveBudget_ = kMoveBudgetMs;
  Clock clock_;
};

}  // namespace vorel
