#include "runtime/core/async_tasks.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

// Guards the pool pointer and the main-thread queue. Posting threads
// (workers, network, sockets) only ever take this lock, briefly; it is never
// held while a worker is joined.
std::mutex gPoolMutex;
TaskPool* gPool = nullptr;
std::vector<std::function<void()>>* gMainQueue = nullptr;  // lives with gPool

std::mutex gLauncherMutex;
TaskPool::ThreadLauncher& launcherSlot() {
  static TaskPool::ThreadLauncher launcher;
  return launcher;
}

int64_t monotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Appends fn to the main-thread queue, taking it only on success: without a
// pool the caller keeps the function (and decides where it is destroyed).
bool postToMainQueue(std::function<void()>& fn) {
  std::lock_guard<std::mutex> lock(gPoolMutex);
  if (!gMainQueue) return false;
  gMainQueue->push_back(std::move(fn));
  return true;
}

}  // namespace

// ------------------------------------------------------------- TaskWorker

TaskWorker::TaskWorker(TaskPool* pool) : pool_(pool) {}

TaskWorker::~TaskWorker() { stop(); }

bool TaskWorker::start() {
  TaskPool::ThreadLauncher launcher;
  {
    std::lock_guard<std::mutex> lock(gLauncherMutex);
    launcher = launcherSlot();
  }
  try {
    if (launcher) {
      thread_ = launcher([this] { run(); });
    } else {
      thread_ = std::thread([this] { run(); });
    }
  } catch (const std::system_error& e) {
    logMessage(LOG_ERROR, "async task worker could not start: %s (%d)", e.what(),
               e.code().value());
    return false;
  }
  return true;
}

void TaskWorker::post(AsyncCompletion completion, void* data, AsyncWork work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    work_.push_back(std::move(work));
    completions_.emplace_back(std::move(completion), data);
  }
  cv_.notify_one();
}

size_t TaskWorker::queuedWork() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return work_.size() + (busy_ ? 1 : 0);
}

void TaskWorker::stop() {
  requestStop();
  join();
}

void TaskWorker::requestStop() {
  std::deque<AsyncWork> droppedWork;
  std::deque<std::pair<AsyncCompletion, void*>> droppedCompletions;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    droppedWork.swap(work_);
    droppedCompletions.swap(completions_);
  }
  cv_.notify_all();
  // The dropped functions are destroyed here, outside the lock, unrun.
}

void TaskWorker::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  // A completion whose work ran while the worker was being stopped was left
  // here by the worker; it may hold script references, so it is destroyed
  // on the stopping thread (the main thread), never on the worker.
  std::vector<std::function<void()>> leftovers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    leftovers.swap(leftovers_);
  }
}

void TaskWorker::run() {
  pthread_setname_np(pthread_self(), "VorelAsyncTask");
  for (;;) {
    AsyncWork work;
    AsyncCompletion completion;
    void* data = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return stop_ || !work_.empty(); });
      if (stop_ || work_.empty()) return;
      work = std::move(work_.front());
      work_.pop_front();
      completion = std::move(completions_.front().first);
      data = completions_.front().second;
      completions_.pop_front();
      busy_ = true;
    }
    if (work) work();
    bool stopping;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping = stop_;
      busy_ = false;
    }
    if (completion) {
      std::function<void()> call = [completion = std::move(completion), data] { completion(data); };
      // When the pool is going away the completion is not run; it may hold
      // script references, so it is kept for join() on the stopping thread
      // instead of being destroyed here.
      if (stopping || !postToMainQueue(call)) {
        std::lock_guard<std::mutex> lock(mutex_);
        leftovers_.push_back(std::move(call));
      }
    }
  }
}

// --------------------------------------------------------------- TaskPool

bool TaskPool::create() {
  destroy();
  auto* pool = new TaskPool();
  auto* queue = new std::vector<std::function<void()>>();
  std::lock_guard<std::mutex> lock(gPoolMutex);
  gPool = pool;
  gMainQueue = queue;
  return true;
}

void TaskPool::destroy() {
  TaskPool* pool;
  std::vector<std::function<void()>>* queue;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    pool = gPool;
    queue = gMainQueue;
    gPool = nullptr;
    gMainQueue = nullptr;
  }
  if (!pool) return;
  // From here on posts to the main-thread queue are dropped, so a worker
  // finishing its work cannot block on anything we hold while we join it.
  for (auto& worker : pool->workers_) worker->requestStop();
  for (auto& worker : pool->workers_) worker->join();
  pool->workers_.clear();
  delete queue;  // queued main-thread functions are dropped unrun
  delete pool;
}

bool TaskPool::addWorker() {
  TaskPool* pool;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    pool = gPool;
  }
  if (!pool) return false;
  auto worker = std::make_unique<TaskWorker>(pool);
  if (!worker->start()) return false;
  pool->workers_.push_back(std::move(worker));
  return true;
}

bool TaskPool::exists() {
  std::lock_guard<std::mutex> lock(gPoolMutex);
  return gPool != nullptr;
}

size_t TaskPool::workerCount() {
  std::lock_guard<std::mutex> lock(gPoolMutex);
  return gPool ? gPool->workers_.size() : 0;
}

std::vector<size_t> TaskPool::queuedPerWorker() {
  std::vector<size_t> counts;
  TaskPool* pool;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    pool = gPool;
  }
  if (!pool) return counts;
  for (auto& worker : pool->workers_) counts.push_back(worker->queuedWork());
  return counts;
}

void TaskPool::setThreadLauncherForTesting(ThreadLauncher launcher) {
  std::lock_guard<std::mutex> lock(gLauncherMutex);
  launcherSlot() = std::move(launcher);
}

// -------------------------------------------------------- AsyncTaskSystem

AsyncTaskSystem::AsyncTaskSystem(NativeContext* context) : context_(context) {}

AsyncTaskSystem::~AsyncTaskSystem() { TaskPool::destroy(); }

bool AsyncTaskSystem::start() {
  TaskPool::create();
  int started = 0;
  for (int i = 0; i < kWorkerCount; ++i) {
    if (TaskPool::addWorker()) ++started;
  }
  if (started < kWorkerCount) {
    logMessage(LOG_ERROR, "async tasks: %d of %d workers started", started, kWorkerCount);
  }
  return true;
}

void AsyncTaskSystem::update(float /*dt*/) { drainMainThreadQueue(); }

void AsyncTaskSystem::post(AsyncCompletion completion, void* data, AsyncWork work) {
  TaskPool* pool;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    pool = gPool;
  }
  // The worker list changes only on the main thread, which is where tasks
  // are posted from.
  if (!pool || pool->workers_.empty()) return;
  TaskWorker* chosen = pool->workers_.front().get();
  size_t least = chosen->queuedWork();
  for (size_t i = 1; i < pool->workers_.size(); ++i) {
    size_t n = pool->workers_[i]->queuedWork();
    if (n < least) {
      least = n;
      chosen = pool->workers_[i].get();
    }
  }
  chosen->post(std::move(completion), data, std::move(work));
}

void AsyncTaskSystem::runOnMainThread(std::function<void()> fn) {
  if (fn) postToMainQueue(fn);
}


size_t AsyncTaskSystem::mainThreadQueueSize() {
  std::lock_guard<std::mutex> lock(gPoolMutex);
  return gMainQueue ? gMainQueue->size() : 0;
}

void AsyncTaskSystem::drainMainThreadQueue() { drainMainThreadQueue(monotonicMicros); }

void AsyncTaskSystem::drainMainThreadQueue(const std::function<int64_t()>& nowMicros) {
  const int64_t t0 = nowMicros();
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(gPoolMutex);
      if (!gMainQueue || gMainQueue->empty()) return;
      batch.swap(*gMainQueue);
    }
    // A function may destroy the pool (a stop from inside a callback); the
    // batch is ours, so it still runs to its end.
    for (auto& fn : batch) fn();
    batch.clear();
    const int64_t t1 = nowMicros();
    if (t1 - t0 > kDrainBudgetMicros) return;
  }
}

}  // namespace vorel
