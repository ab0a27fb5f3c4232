#include "runtime/core/async_tasks.h"

#include <pthread.h>

#include <system_error>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"

namespace vorel {

// ------------------------------------------------------------- TaskWorker

TaskWorker::TaskWorker(TaskPool* pool) : pool_(pool) {}

TaskWorker::~TaskWorker() { stop(); }

bool TaskWorker::start() {
  const TaskPool::ThreadLauncher& launcher = pool_->launcher_;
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
      if (stopping || !pool_->queue_->post(call)) {
        std::lock_guard<std::mutex> lock(mutex_);
        leftovers_.push_back(std::move(call));
      }
    }
  }
}

// --------------------------------------------------------------- TaskPool

TaskPool::TaskPool(std::shared_ptr<MainThreadQueue> queue, ThreadLauncher launcher)
    : queue_(std::move(queue)), launcher_(std::move(launcher)) {}

TaskPool::~TaskPool() { stop(); }

void TaskPool::stop() {
  for (auto& worker : workers_) worker->requestStop();
  for (auto& worker : workers_) worker->join();
  workers_.clear();
}

bool TaskPool::addWorker() {
  auto worker = std::make_unique<TaskWorker>(this);
  if (!worker->start()) return false;
  workers_.push_back(std::move(worker));
  return true;
}

std::vector<size_t> TaskPool::queuedPerWorker() const {
  std::vector<size_t> counts;
  for (auto& worker : workers_) counts.push_back(worker->queuedWork());
  return counts;
}

void TaskPool::post(AsyncCompletion completion, void* data, AsyncWork work) {
  if (workers_.empty()) return;
  TaskWorker* chosen = workers_.front().get();
  size_t least = chosen->queuedWork();
  for (size_t i = 1; i < workers_.size(); ++i) {
    size_t n = workers_[i]->queuedWork();
    if (n < least) {
      least = n;
      chosen = workers_[i].get();
    }
  }
  chosen->post(std::move(completion), data, std::move(work));
}

// -------------------------------------------------------- AsyncTaskSystem

AsyncTaskSystem::AsyncTaskSystem(NativeContext* context, TaskPool::ThreadLauncher launcher)
    : context_(context), launcher_(std::move(launcher)), queue_(std::make_shared<MainThreadQueue>()) {}

AsyncTaskSystem::~AsyncTaskSystem() {
  // From here on posts to the queue are refused, so a worker finishing its
  // work cannot block on anything we hold while we join it, and nothing of
  // this run reaches another run's frame.
  queue_->close();
  pool_.reset();
}

bool AsyncTaskSystem::start() {
  pool_.reset();
  pool_ = std::make_unique<TaskPool>(queue_, launcher_);
  int started = 0;
  for (int i = 0; i < kWorkerCount; ++i) {
    if (pool_->addWorker()) ++started;
  }
  if (started < kWorkerCount) {
    logMessage(LOG_ERROR, "async tasks: %d of %d workers started", started, kWorkerCount);
  }
  return true;
}

void AsyncTaskSystem::update(float /*dt*/) { drainMainThreadQueue(); }

void AsyncTaskSystem::post(AsyncCompletion completion, void* data, AsyncWork work) {
  if (pool_) pool_->post(std::move(completion), data, std::move(work));
}

void AsyncTaskSystem::runOnMainThread(std::function<void()> fn) { queue_->post(std::move(fn)); }

size_t AsyncTaskSystem::mainThreadQueueSize() const { return queue_->size(); }

void AsyncTaskSystem::drainMainThreadQueue() { queue_->drain(); }

void AsyncTaskSystem::drainMainThreadQueue(const std::function<int64_t()>& nowMicros) { queue_->drain(nowMicros); }

std::shared_ptr<MainThreadQueue> mainQueueOf(const NativeContext* context) {
  return context && context->asyncTasks ? context->asyncTasks->mainQueue() : nullptr;
}

}  // namespace vorel
