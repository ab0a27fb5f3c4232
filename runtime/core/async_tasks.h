#pragma once
// Background work and the main-thread queue.
//
// A TaskPool of worker threads runs work functions; each work function's
// completion (with its data pointer) is then queued for the main thread.
// Any thread may also queue a plain function for the main thread
// (network and socket events, storage results, host messages). The frame
// drains that queue once per frame: it takes the whole queue, runs it, and
// repeats while no more than 16 ms have passed since the drain began.
//
// Work functions must not touch script objects or GL; completions and
// main-thread functions run inside the frame, where both may be used.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorel {

class NativeContext;

using AsyncWork = std::function<void()>;
using AsyncCompletion = std::function<void(void*)>;

// One work item: the work for a worker thread, then the completion with
// its data on the main thread.
struct AsyncTask {
  AsyncWork work;
  AsyncCompletion completion;
  void* data = nullptr;
};

class TaskPool;

// One worker thread with its own queue, mutex and condition variable.
class TaskWorker {
 public:
  explicit TaskWorker(TaskPool* pool);
  ~TaskWorker();  // stops and joins
  TaskWorker(const TaskWorker&) = delete;
  TaskWorker& operator=(const TaskWorker&) = delete;

  // Starts the thread; false (logged) when the system refuses a thread.
  bool start();
  // Queues the task; dropped silently when the worker is stopping.
  void post(AsyncCompletion completion, void* data, AsyncWork work);
  // Sets the stop flag, drops queued work unrun, wakes and joins the thread.
  // The caller must not hold the pool's lock.
  void stop();
  // The two halves of stop: a pool stops every worker first and joins them
  // afterwards, so no worker keeps draining its queue while another is
  // being joined.
  void requestStop();
  void join();
  // Work items waiting, plus one while an item runs: a worker busy with a
  // long decode is not "idle" when the next task picks a worker.
  size_t queuedWork() const;

 private:
  void run();

  TaskPool* pool_;
  std::thread thread_;
  std::deque<AsyncWork> work_;
  std::deque<std::pair<AsyncCompletion, void*>> completions_;
  // Completions left unrun at stop, destroyed by join() on the stopping
  // thread.
  std::vector<std::function<void()>> leftovers_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool busy_ = false;
};

// The process-wide pool: its workers and the main-thread queue.
class TaskPool {
 public:
  // Destroys an existing pool first, then makes a new empty one current.
  static bool create();
  // Stops every worker (without holding the queue lock, so a worker that is
  // just posting its completion cannot deadlock the shutdown) and drops the
  // main-thread queue unrun.
  static void destroy();
  // Adds a started worker; false when there is no pool or the thread could
  // not start (logged; the pool carries on with the workers it has).
  static bool addWorker();
  static bool exists();
  static size_t workerCount();
  // Work items queued on each worker, in worker order (diagnostics, tests).
  static std::vector<size_t> queuedPerWorker();

  // Test hook: how worker threads are started. The default constructs a
  // std::thread; a launcher may throw std::system_error to act as a refused
  // thread. Pass an empty function to restore the default.
  using ThreadLauncher = std::function<std::thread(std::function<void()>)>;
  static void setThreadLauncherForTesting(ThreadLauncher launcher);

 private:
  friend class TaskWorker;
  friend class AsyncTaskSystem;
  TaskPool() = default;
  std::vector<std::unique_ptr<TaskWorker>> workers_;  // main thread only
};

// The context's front for the pool: start creates four workers, update
// drains the main-thread queue, the destructor destroys the pool.
class AsyncTaskSystem {
 public:
  static constexpr int kWorkerCount = 4;
  static constexpr int64_t kDrainBudgetMicros = 16000;

  explicit AsyncTaskSystem(NativeContext* context);
  virtual ~AsyncTaskSystem();
  virtual bool start();
  virtual void update(float dt);
  virtual void pause() {}
  virtual void resume() {}

  NativeContext* context() const { return context_; }

  // Queues a task on the least loaded worker (queued plus running work; ties
  // go to the earlier worker).
  // Without a pool or worker nothing happens and the completion never runs.
  static void post(AsyncCompletion completion, void* data, AsyncWork work);
  // Appends fn to the main-thread queue. Callable from any thread; dropped
  // when no pool exists. An empty function is ignored.
  static void runOnMainThread(std::function<void()> fn);
  // Runs the main-thread queue under the 16 ms rule. The clock gives
  // microseconds; the default is a monotonic clock.
  static void drainMainThreadQueue();
  static void drainMainThreadQueue(const std::function<int64_t()>& nowMicros);
  // Functions waiting in the main-thread queue.
  static size_t mainThreadQueueSize();

 private:
  NativeContext* context_;
};

}  // namespace vorel
