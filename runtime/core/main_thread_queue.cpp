/*
 * Hands functions from any thread to the one that drains them; a single mutex guards the list and
 * the closed flag and is released before queued functions run or are dropped, so they may post
 * again without deadlock.
 */
#include "runtime/core/main_thread_queue.h"

#include <chrono>
#include <utility>

namespace vorel {

bool MainThreadQueue::post(std::function<void()>& fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return false;
  functions_.push_back(std::move(fn));
  return true;
}

void MainThreadQueue::post(std::function<void()>&& fn) {
  if (!fn) return;
  std::function<void()> taken = std::move(fn);
  post(taken);
}

void MainThreadQueue::close() {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    dropped.swap(functions_);
  }
  // Destroyed here, outside the lock: a destructor may post again.
}

bool MainThreadQueue::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

void MainThreadQueue::drain(const std::function<int64_t()>& nowMicros) {
  const int64_t t0 = nowMicros();
  for (;;) {
    // What this batch posts waits for the next round. The budget is checked only between rounds: a
    // batch lasting 20000 microseconds runs to its end, then the drain returns and leaves newer
    // functions queued.
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (functions_.empty()) return;
      batch.swap(functions_);
    }
    for (auto& fn : batch) fn();
    batch.clear();
    if (nowMicros() - t0 > kDrainBudgetMicros) return;
  }
}

void MainThreadQueue::drain() {
  drain([] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  });
}

size_t MainThreadQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return functions_.size();
}

}  // namespace vorel
