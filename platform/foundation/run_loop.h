#pragma once
// The main run loop and dispatch queues.
//
// RunLoop is an event loop on one thread: functions posted from any thread
// run there in the order they were posted; one-shot and repeating timers run
// there when due. RunLoop::main() is the process-wide loop of the main
// thread (the display-link ticker, the main dispatch queue, UI events and
// every script call run on it).
//
// DispatchQueue runs functions on its own threads: a serial queue runs one
// at a time in order, a concurrent queue runs several at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vorel {

using Task = std::function<void()>;
using TimerId = uint64_t;  // 0 is never a valid timer

class RunLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = std::chrono::steady_clock::duration;

  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The process-wide loop of the main thread.
  static RunLoop& main();

  // Thread-safe. Runs fn on the loop's thread in posting order. An empty
  // function is ignored.
  void post(Task fn);
  // Thread-safe. Runs fn once after the delay; the id cancels it.
  TimerId postAfter(Duration delay, Task fn);
  // Thread-safe. Runs fn every interval (first after one interval). A late
  // loop fires once and then keeps the interval from that moment; missed
  // periods are not made up in a burst. An interval of 0 counts as 1 ms.
  TimerId addRepeatingTimer(Duration interval, Task fn);
  // Thread-safe. True when the timer existed. Cancelling a timer from inside
  // its own callback is allowed: a repeating timer then never fires again.
  bool cancelTimer(TimerId id);

  // Runs until stop(). Returns at once when stop() was called before.
  void run();
  // Runs until the predicate (checked after every batch of work) is true or
  // the timeout has passed; returns the predicate's last value.
  bool runUntil(const std::function<bool()>& predicate, Duration timeout);
  // Runs for the given time, then returns (stop() ends it early).
  void runFor(Duration time);
  // One pass: waits at most maxWait for something to do, then runs every
  // posted function and every timer due at that moment. Returns how many
  // functions ran. Hosts with their own event source (a window's event
  // queue) call this between polls.
  size_t runOnce(Duration maxWait = Duration::zero());
  // Thread-safe. Ends the innermost run()/runUntil()/runFor() after the
  // function that is running; a stop with no loop running ends the next one
  // at once.
  void stop();

  // Work of another event source that the loop cannot wait on (a toolkit's
  // own event queue): runs on the loop's thread before each pass, and
  // while it is set no wait lasts longer than kPassHookWait, so that source
  // is served within that time. The hook must not block. Empty: none.
  static constexpr std::chrono::milliseconds kPassHookWait{8};
  void setPassHook(Task hook);

  // Whether the calling thread is the one running the loop (or, for the
  // main loop before it first runs, the thread that created it).
  bool isCurrentThread() const;
  // Counts for diagnostics and tests.
  size_t pendingCount() const;
  size_t timerCount() const;

 private:
  struct Timer {
    Clock::time_point due;
    Duration interval;
    bool repeat = false;
    std::shared_ptr<Task> fn;
  };

  // Collects what is ready (under the lock) and runs it (outside the lock).
  size_t runReady();
  Clock::time_point nextDeadline() const;  // caller holds mutex_

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> posted_;
  std::map<TimerId, Timer> timers_;
  std::set<std::pair<Clock::time_point, TimerId>> dueOrder_;
  TimerId nextTimerId_ = 1;
  bool stopRequested_ = false;
  std::thread::id owner_;
  std::shared_ptr<Task> passHook_;  // read and set under mutex_, run outside it
  void runPassHook();
};

// A queue of functions run on its own threads.
class DispatchQueue {
 public:
  enum class Kind { Serial, Concurrent };
  // How the queue's threads are started (tests): the default constructs
  // std::thread; a launcher may throw std::system_error to act as a failed
  // start.
  using ThreadLauncher = std::function<std::thread(std::function<void()>)>;

  // A serial queue has one thread; a concurrent one has maxThreads threads
  // (0: the number of processors, at least 2). A thread that cannot start is
  // logged; a queue with no thread at all refuses work (valid() is false).
  DispatchQueue(std::string label, Kind kind, unsigned maxThreads = 0, const ThreadLauncher& launcher = {});
  // Runs the functions already queued, drops delayed ones not yet due, and
  // joins the threads. Never call it from one of the queue's own threads.
  ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  // A process-wide concurrent queue for background work.
  static DispatchQueue& global();

  // Thread-safe. False (and the function dropped) when the queue is not
  // valid or is shutting down.
  bool async(Task fn);
  // Runs fn after the delay on one of the queue's threads.
  bool asyncAfter(std::chrono::steady_clock::duration delay, Task fn);
  // Runs fn on the queue and waits for it. Called from one of the queue's
  // own threads it runs fn at once instead of waiting on itself.
  bool sync(Task fn);

  const std::string& label() const { return label_; }
  Kind kind() const { return kind_; }
  bool valid() const { return !threads_.empty(); }
  size_t threadCount() const { return threads_.size(); }
  bool isQueueThread() const;

 private:
  struct Delayed {
    std::chrono::steady_clock::time_point due;
    uint64_t seq;
    Task fn;
  };
  void workerLoop();

  std::string label_;
  Kind kind_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  std::vector<Delayed> delayed_;  // kept as a heap by due time
  uint64_t delayedSeq_ = 0;
  bool shuttingDown_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> threadIds_;
};

}  // namespace vorel
