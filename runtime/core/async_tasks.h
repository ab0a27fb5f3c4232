#pragma once
// Background work and the main-thread queue.
//
// Each run (native context) has its own: a TaskPool of worker threads runs
// work functions; each work function's completion (with its data pointer)
// is then queued on the run's main-thread queue.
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

#include "runtime/core/main_thread_queue.h"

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

// A run's workers. Their completions go to the run's main-thread queue;
// the worker list changes only on the main thread.
class TaskPool {
 public:
  // How worker threads are started. The default constructs a std::thread;
  // a launcher may throw std::system_error to act as a refused thread
  // (tests).
  using ThreadLauncher = std::function<std::thread(std::function<void()>)>;

  explicit TaskPool(std::shared_ptr<MainThreadQueue> queue, ThreadLauncher launcher = {});
  ~TaskPool();  // stop()
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Adds a started worker; false when the thread could not start (logged;
  // the pool carries on with the workers it has).
  bool addWorker();
  size_t workerCount() const { return workers_.size(); }
  // Work items queued on each worker, in worker order (diagnostics, tests).
  std::vector<size_t> queuedPerWorker() const;
  // Queues a task on the least loaded worker (queued plus running work; ties
  // go to the earlier worker). Without a worker nothing happens and the
  // completion never runs.
  void post(AsyncCompletion completion, void* data, AsyncWork work);
  // Stops every worker first and joins them afterwards, so no worker keeps
  // draining its queue while another is being joined.
  void stop();

 private:
  friend class TaskWorker;
  std::shared_ptr<MainThreadQueue> queue_;
  ThreadLauncher launcher_;
  std::vector<std::unique_ptr<TaskWorker>> workers_;  // main thread only
};

// The context's front for its pool and main-thread queue: start creates
// four workers, update drains the queue, the destructor closes the queue
// (dropping what waits in it) and then stops the workers.
class AsyncTaskSystem {
 public:
  static constexpr int kWorkerCount = 4;

  explicit AsyncTaskSystem(NativeContext* context, TaskPool::ThreadLauncher launcher = {});
  virtual ~AsyncTaskSystem();
  virtual bool start();
  virtual void update(float dt);
  virtual void pause() {}
  virtual void resume() {}

  NativeContext* context() const { return context_; }

  // Queues a task on the pool (TaskPool::post). Before start or after the
  // queue closed nothing happens and the completion never runs.
  void post(AsyncCompletion completion, void* data, AsyncWork work);
  // Appends fn to the main-thread queue; callable from any thread. An empty
  // function is ignored.
  void runOnMainThread(std::function<void()> fn);
  // Runs the main-thread queue under the 16 ms rule. The clock gives
  // microseconds; the default is a monotonic clock.
  void drainMainThreadQueue();
  void drainMainThreadQueue(const std::function<int64_t()>& nowMicros);
  // Functions waiting in the main-thread queue.
  size_t mainThreadQueueSize() const;
  // The queue, for what posts to it from other threads and may outlive
  // this system.
  const std::shared_ptr<MainThreadQueue>& mainQueue() const { return queue_; }
  // Whether a task posted now would run on a worker.
  bool hasWorkers() const { return pool_ && pool_->workerCount() > 0; }
  // The workers (null before start and after stop).
  TaskPool* pool() const { return pool_.get(); }

 private:
  NativeContext* context_;
  TaskPool::ThreadLauncher launcher_;
  std::shared_ptr<MainThreadQueue> queue_;
  std::unique_ptr<TaskPool> pool_;
};

// The main-thread queue of a run's task system; null without a run or
// before its task system is made.
std::shared_ptr<MainThreadQueue> mainQueueOf(const NativeContext* context);

}  // namespace vorel
