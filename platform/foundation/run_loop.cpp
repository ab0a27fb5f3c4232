/*
 * Runs queued functions in two ways: RunLoop on whichever thread calls its run methods,
 * DispatchQueue on worker threads it starts itself. In RunLoop, post fills posted_ and the timer
 * calls fill timers_ and dueOrder_; runOnce and runUntil wait for something to be ready and leave
 * the running to runReady. In DispatchQueue, async fills queue_ and asyncAfter fills a heap, from
 * which workerLoop moves due entries onto queue_. One mutex per object guards this state; it is
 * released while a queued function, a timer function or the pass hook runs, so these may post,
 * cancel or queue more work.
 */
#include "platform/foundation/run_loop.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace vorel {

// ---------------------------------------------------------------- RunLoop

RunLoop::RunLoop() : owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
  // Never destroyed: threads of process-wide services (URL sessions, the
  // global queue) may still post to it while the process exits.
  static RunLoop* loop = new RunLoop();
  return *loop;
}

void RunLoop::post(Task fn) {
  if (!fn) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  wake_.notify_all();
}

TimerId RunLoop::postAfter(Duration delay, Task fn) {
  if (!fn) return 0;
  if (delay < Duration::zero()) delay = Duration::zero();
  TimerId id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextTimerId_++;
    Timer t;
    t.due = Clock::now() + delay;
    t.interval = delay;
    t.repeat = false;
    t.fn = std::make_shared<Task>(std::move(fn));
    dueOrder_.insert({t.due, id});
    timers_.emplace(id, std::move(t));
  }
  wake_.notify_all();
  return id;
}

TimerId RunLoop::addRepeatingTimer(Duration interval, Task fn) {
  if (!fn) return 0;
  // runReady puts a repeating timer back at now plus its interval; with an interval of zero it
  // would find the timer due again at once, and its collecting loop would not end.
  if (interval <= Duration::zero()) interval = std::chrono::milliseconds(1);
  TimerId id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextTimerId_++;
    Timer t;
    t.due = Clock::now() + interval;
    t.interval = interval;
    t.repeat = true;
    t.fn = std::make_shared<Task>(std::move(fn));
    dueOrder_.insert({t.due, id});
    timers_.emplace(id, std::move(t));
  }
  wake_.notify_all();
  return id;
}

// Both indexes are changed together, and the erase needs the exact due time stored in the timer. A
// one-shot that runReady has already collected is gone from dueOrder_, so there the erase does
// nothing and removing the map entry is what stops it.
bool RunLoop::cancelTimer(TimerId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  dueOrder_.erase({it->second.due, id});
  timers_.erase(it);
  return true;
}

RunLoop::Clock::time_point RunLoop::nextDeadline() const {
  if (dueOrder_.empty()) return Clock::time_point::max();
  return dueOrder_.begin()->first;
}

size_t RunLoop::runReady() {
  std::deque<Task> batch;
  std::vector<TimerId> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the whole batch leaves functions posted during this pass for the next one, so a
    // function that posts itself again cannot hold up the timers.
    batch.swap(posted_);
    const auto now = Clock::now();
    while (!dueOrder_.empty() && dueOrder_.begin()->first <= now) {
      TimerId id = dueOrder_.begin()->second;
      dueOrder_.erase(dueOrder_.begin());
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;
      due.push_back(id);
      Timer& t = it->second;
      if (t.repeat) {
        // Keep the rhythm when on time; after a stall, restart from now
        // rather than firing once per missed period.
        t.due += t.interval;
        // With a 10 ms interval and a timer due at 100: at 103 the next is 110, at 125 it is 135.
        // The new time must lie after now, or this loop would collect the timer twice.
        if (t.due <= now) t.due = now + t.interval;
        dueOrder_.insert({t.due, id});
      }
      // A due one-shot stays in the map (out of the due order) until it
      // fires, so an earlier function of this pass can still cancel it.
    }
  }
  size_t ran = 0;
  for (auto& fn : batch) {
    fn();
    fn = nullptr;
    ++ran;
  }
  for (TimerId id : due) {
    std::shared_ptr<Task> fn;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;  // cancelled meanwhile
      // This reference keeps the function alive while it runs, even if it cancels its own timer
      // and so erases the map entry.
      fn = it->second.fn;
      if (!it->second.repeat) timers_.erase(it);
    }
    (*fn)();
    ++ran;
  }
  return ran;
}

void RunLoop::setPassHook(Task hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  passHook_ = hook ? std::make_shared<Task>(std::move(hook)) : nullptr;
}

void RunLoop::runPassHook() {
  std::shared_ptr<Task> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = passHook_;
  }
  if (hook) (*hook)();
}

size_t RunLoop::runOnce(Duration maxWait) {
  runPassHook();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    owner_ = std::this_thread::get_id();
    if (passHook_) maxWait = std::min<Duration>(maxWait, kPassHookWait);
    if (posted_.empty() && maxWait > Duration::zero()) {
      auto until = Clock::now() + maxWait;
      until = std::min(until, nextDeadline());
      // A pending stop ends this wait but stays set; runUntil is what consumes it.
      wake_.wait_until(lock, until, [&] {
        return !posted_.empty() || stopRequested_ || nextDeadline() <= Clock::now();
      });
    }
  }
  return runReady();
}

void RunLoop::run() {
  runUntil([] { return false; }, Duration::max());
}

void RunLoop::runFor(Duration time) {
  runUntil([] { return false; }, time);
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, Duration timeout) {
  const auto start = Clock::now();
  // Adding Duration::max() to start would overflow, so a timeout that long becomes the largest
  // time point, which run relies on to have no time limit.
  const auto end = timeout >= Clock::time_point::max() - start ? Clock::time_point::max()
                                                               : start + timeout;
  for (;;) {
    if (predicate()) return true;
    runPassHook();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      owner_ = std::this_thread::get_id();
      if (stopRequested_) {
        stopRequested_ = false;
        return predicate();
      }
      const auto now = Clock::now();
      if (now >= end) {
        // A slow pass hook must not starve the loop's own work: what was
        // ready gets its pass before the time is up.
        if (!passHook_) return predicate();
        lock.unlock();
        runReady();
        return predicate();
      }
      if (posted_.empty() && nextDeadline() > now) {
        auto until = std::min(end, nextDeadline());
        if (passHook_) until = std::min(until, now + kPassHookWait);
        wake_.wait_until(lock, until, [&] {
          return !posted_.empty() || stopRequested_ ||
                 nextDeadline() <= Clock::now();
        });
      }
      // A stop that arrives during the wait is consumed before runReady, so what was posted by
      // then stays queued for the next run.
      if (stopRequested_) {
        stopRequested_ = false;
        return predicate();
      }
    }
    runReady();
  }
}

void RunLoop::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
}

bool RunLoop::isCurrentThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return owner_ == std::this_thread::get_id();
}

// Functions of the batch that runReady has taken are no longer counted.
size_t RunLoop::pendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posted_.size();
}

size_t RunLoop::timerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.size();
}

// ---------------------------------------------------------- DispatchQueue

namespace {
// The standard heap calls put the largest element in front, so the comparison is reversed to bring
// the earliest due time there. Equal times fall back to seq: of two entries due together, seq 4 is
// taken before seq 5.
bool laterDue(const auto& a, const auto& b) {
  return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}
}  // namespace

DispatchQueue::DispatchQueue(std::string label, Kind kind, unsigned maxThreads, const ThreadLauncher& launcher)
    : label_(std::move(label)), kind_(kind) {
  unsigned count = 1;
  if (kind == Kind::Concurrent) {
    // hardware_concurrency may return 0, which the minimum of 2 covers.
    count = maxThreads ? maxThreads : std::max(2u, std::thread::hardware_concurrency());
  }
  // Hold the lock while threads start so a thread that begins at once sees
  // a complete list of ids.
  std::lock_guard<std::mutex> lock(mutex_);
  for (unsigned i = 0; i < count; ++i) {
    try {
      std::function<void()> body = [this] { workerLoop(); };
      threads_.push_back(launcher ? launcher(std::move(body)) : std::thread(std::move(body)));
      threadIds_.push_back(threads_.back().get_id());
    } catch (const std::system_error& e) {
      fprintf(stderr, ":0:ERROR:dispatch queue %s: thread %u could not start: %s\n",
              label_.c_str(), i, e.what());
      break;
    }
  }
  if (threads_.empty()) {
    fprintf(stderr, ":0:ERROR:dispatch queue %s has no thread; work is refused\n",
            label_.c_str());
  }
}

DispatchQueue::~DispatchQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shuttingDown_ = true;
    delayed_.clear();
  }
  cv_.notify_all();
  // Joined without the lock, since each worker needs it to drain queue_ and leave its loop.
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

DispatchQueue& DispatchQueue::global() {
  // Never destroyed: work may still run on it while the process exits.
  static DispatchQueue* queue = new DispatchQueue("com.vorel.global", Kind::Concurrent);
  return *queue;
}

bool DispatchQueue::async(Task fn) {
  if (!fn) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shuttingDown_ || threads_.empty()) return false;
    queue_.push_back(std::move(fn));
  }
  cv_.notify_one();
  return true;
}

bool DispatchQueue::asyncAfter(std::chrono::steady_clock::duration delay, Task fn) {
  if (!fn) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shuttingDown_ || threads_.empty()) return false;
    delayed_.push_back({std::chrono::steady_clock::now() + delay, delayedSeq_++, std::move(fn)});
    std::push_heap(delayed_.begin(), delayed_.end(),
                   [](const Delayed& a, const Delayed& b) { return laterDue(a, b); });
  }
  // Every thread may be sleeping until a later deadline; let them re-check.
  cv_.notify_all();
  return true;
}

bool DispatchQueue::sync(Task fn) {
  if (!fn) return false;
  // Here fn goes ahead of work already queued. On a serial queue, waiting instead would never end.
  if (isQueueThread()) {
    fn();
    return true;
  }
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  bool queued = async([&] {
    fn();
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    // Notified with the lock held: the caller destroys doneCv soon after it sees done, so it must
    // not get past its wait before this call has finished.
    doneCv.notify_all();
  });
  if (!queued) return false;
  std::unique_lock<std::mutex> lock(doneMutex);
  doneCv.wait(lock, [&] { return done; });
  return true;
}

bool DispatchQueue::isQueueThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(threadIds_.begin(), threadIds_.end(), std::this_thread::get_id()) !=
         threadIds_.end();
}

void DispatchQueue::workerLoop() {
  const auto cmp = [](const Delayed& a, const Delayed& b) { return laterDue(a, b); };
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Move delayed work that has come due onto the queue, in due order.
    const auto now = std::chrono::steady_clock::now();
    while (!delayed_.empty() && delayed_.front().due <= now) {
      std::pop_heap(delayed_.begin(), delayed_.end(), cmp);
      // pop_heap has moved the earliest entry to the back, from where it can be taken. It joins
      // queue_ behind work already waiting.
      queue_.push_back(std::move(delayed_.back().fn));
      delayed_.pop_back();
    }
    if (!queue_.empty()) {
      Task fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
      fn = nullptr;  // release captures before taking the lock again
      lock.lock();
      continue;
    }
    // Tested only once queue_ is empty, so a shutdown lets queued functions finish first.
    if (shuttingDown_) return;
    if (delayed_.empty()) {
      // No predicate is needed: any wake-up, a spurious one too, goes back to the top, where the
      // conditions are tested again.
      cv_.wait(lock);
    } else {
      // A copy: the wait reads its deadline again after waking, when the
      // list may have grown into new storage.
      const auto due = delayed_.front().due;
      cv_.wait_until(lock, due);
    }
  }
}

}  // namespace vorel
