#pragma once
// The audio engine's list of tasks (decodes, load notifications): added
// from any thread, run in order on the main thread by the engine's
// per-frame update. A task added while the list runs waits for the next
// run.

#include <functional>
#include <mutex>
#include <vector>

namespace vorel {

class AudioTaskQueue {
 public:
  using Task = std::function<void()>;

  void add(Task task);
  // Takes the whole list under the lock, then runs it without the lock.
  void run();
  void clear();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Task> tasks_;
};

}  // namespace vorel
