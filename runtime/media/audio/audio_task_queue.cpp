/*
 * Keeps tasks in a mutex-guarded vector that run() and clear() empty by swapping.
 */
#include "runtime/media/audio/audio_task_queue.h"

#include <utility>

namespace vorel {

void AudioTaskQueue::add(Task task) {
  if (!task) return;
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
}

void AudioTaskQueue::run() {
  std::vector<Task> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(tasks_);
  }
  for (Task& task : taken) task();
}

void AudioTaskQueue::clear() {
  // Declared before the lock, so dropped tasks are destroyed after the mutex is released and their
  // destructors may add again.
  std::vector<Task> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(tasks_);
}

size_t AudioTaskQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

}  // namespace vorel
