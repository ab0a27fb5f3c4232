#pragma once
// One run's queue of functions for the main thread. Any thread may post;
// the run's frame drains it. The run's async task system owns it and hands
// it (shared) to whatever posts from other threads (network, sockets,
// workers), so a function posted after the run has closed its queue is
// refused instead of reaching the next run's frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vorel {

class MainThreadQueue {
 public:
  // A drain repeats while no more than this has passed since it began.
  static constexpr int64_t kDrainBudgetMicros = 16000;

  MainThreadQueue() = default;
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Appends fn and takes it; once the queue is closed fn stays with the
  // caller (false), which decides on which thread it is destroyed.
  bool post(std::function<void()>& fn);
  // Takes fn either way (dropped when closed); an empty function is ignored.
  void post(std::function<void()>&& fn);
  // Refuses later posts and drops what is queued, unrun, on the calling
  // thread (the main thread: queued functions may hold script references).
  void close();
  bool closed() const;
  // Takes the whole queue, runs it, and repeats while no more than
  // kDrainBudgetMicros have passed since the drain began (nowMicros gives
  // microseconds). A function may close the queue; the batch taken still
  // runs to its end.
  void drain(const std::function<int64_t()>& nowMicros);
  // The same on a monotonic clock.
  void drain();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> functions_;
  bool closed_ = false;
};

}  // namespace vorel
