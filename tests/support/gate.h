#pragma once
// A gate that work on other threads waits at until the test opens it:
// held work keeps its worker busy for as long as the test needs.

#include <condition_variable>
#include <mutex>

namespace vorel::test {

class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace vorel::test
