/*
 * Runs file downloads under a limit on how many run at once, keeping each one's state in the store
 * so that waiting ones can be picked up later. A start marks the record waiting, reserves a slot,
 * claims the record and creates a session task. The session's events arrive on one serial queue,
 * where the end of a task frees its slot and starts the next waiting record. A reserved slot is
 * given back by a failed start, by the cancel's callback or by the completion event. Where
 * claimMutex_ and mutex_ are both held, claimMutex_ is taken first.
 */
#include "shell/download_manager.h"

#include <strings.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/foundation/notification_bus.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings_suite.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "shell/debug_log.h"
#include "shell/download_store.h"
#include "shell/download_reachability.h"
#include "shell/shell_toolbox.h"

namespace vorel {

namespace {

// Blocks the calling thread, so a start with waits configured holds up its caller that long. Zero
// or less returns at once.
void waitSeconds(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Moves the finished file into place, replacing an older copy: a URL is
// downloaded again only because its file is wanted again.
bool moveIntoPlace(const std::string& from, const std::string& to) {
  makeParentDirectories(to);
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (!error) return true;
  // Another file system: copy beside the target, then rename over it.
  std::string staging = to + ".part";
  // The slow copy fills only the ".part" name, so whoever opens the target finds the old file or
  // the whole new one.
  std::filesystem::copy_file(from, staging, std::filesystem::copy_options::overwrite_existing, error);
  if (!error) std::filesystem::rename(staging, to, error);
  if (error) {
    // A second error code, so that a failing clean-up does not overwrite the reason logged below.
    std::error_code ignored;
    std::filesystem::remove(staging, ignored);
    SHELL_LOG("移动文件失败 %s: %s", to.c_str(), error.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

DownloadManager::DownloadManager(NotificationBus& bus, const AppFolders& folders, DownloadStore& store,
                                 DownloadReachability& reachability, Options options)
    : bus_(bus), folders_(folders), store_(store), reachability_(reachability), options_(std::move(options)) {
  auto defaults = SettingsSuite::standard(folders_);
  // With no stored count the limit is 0, and reserveSlot refuses every start until a change
  // notification raises it.
  maxConcurrentCount_ = defaults->getInt(DownloadMaxConcurrentCountKey).value_or(0);
  allowsCellularAccess_ = defaults->getBool(DownloadAllowsCellularAccessKey).value_or(false);
  if (options_.sessionFolder.empty()) {
    options_.sessionFolder = ShellToolbox::CachesDirectory(folders_) + "/" + DownloadBackgroundSessionIdentifier;
  }
  // The queue is made before the session that posts to it and destroyed after it, which is what
  // lets the session's executor hold a plain pointer.
  delegateQueue_ = std::make_unique<DispatchQueue>("download manager delegate", DispatchQueue::Kind::Serial);
  DispatchQueue* queue = delegateQueue_.get();
  session_ = std::make_shared<UrlSession>(
      DownloadBackgroundSessionIdentifier, this, [queue](std::function<void()> fn) { queue->async(std::move(fn)); },
      options_.sessionFolder, 4);
  if (!options_.trustedCertificates.empty()) session_->setTrustedCertificates(options_.trustedCertificates);
  // A run killed while downloading left its partial files without resume
  // data: nothing can go on from them, and each would stay for ever.
  std::vector<std::string> resumable;
  for (const DownloadRecord& record : store_.getAllCacheData()) {
    if (!record.resumeData.empty()) resumable.push_back(record.resumeData);
  }
  if (size_t removed = session_->removePartialFilesExcept(resumable)) {
    SHELL_LOG("删除了%zu个中断的下载文件", removed);
  }

  NotificationBus& center = bus_;
  // The observers come last because their handlers can start downloads at once, which needs the
  // session and the limits in place.
  observerTokens_[0] = center.addObserver(DownloadMaxConcurrentCountChangeNotification, [this](const Notification& n) {
    if (auto count = n.integer("object")) downloadMaxConcurrentCountChange(*count);
  });
  observerTokens_[1] = center.addObserver(DownloadAllowsCellularAccessChangeNotification, [this](const Notification& n) {
    if (auto allowed = n.boolean("object")) {
      downloadAllowsCellularAccessChange(*allowed);
    } else if (auto number = n.integer("object")) {
      downloadAllowsCellularAccessChange(*number != 0);
    }
  });
  observerTokens_[2] =
      center.addObserver(ReachabilityDidChangeNotification, &reachability_, [this](const Notification& n) {
        networkingReachabilityDidChange(static_cast<int>(n.integer("object").value_or(0)));
      });
}

// The order matters: first no more notifications, then stopping_ turns away late events and new
// starts, then the session is cancelled, and the queue goes last. The session is moved out under
// the lock but cancelled outside it, so mutex_ stays free for an event handler that is still
// running.
DownloadManager::~DownloadManager() {
  for (int token : observerTokens_) bus_.removeObserver(token);
  stopping_ = true;
  std::shared_ptr<UrlSession> session;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session = std::move(session_);
    tasksByUrl_.clear();
  }
  if (session) session->invalidateAndCancel();
  session.reset();
  delegateQueue_.reset();  // events still queued find the manager stopping
}

int64_t DownloadManager::currentCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return currentCount_;
}

int64_t DownloadManager::maxConcurrentCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxConcurrentCount_;
}

bool DownloadManager::allowsCellularAccess() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return allowsCellularAccess_;
}

bool DownloadManager::networkingAllowsDownloadTask() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reachability_.networkReachabilityStatus() != 0 || allowsCellularAccess_;
}

// Checks and counts under one lock, so two threads cannot both take the last slot: with a limit of
// 3 and 2 running, one call gets true and the next false. The network test is written out here
// because networkingAllowsDownloadTask locks mutex_ itself, and a std::mutex must not be locked
// twice by one thread.
bool DownloadManager::reserveSlot() {
  if (stopping_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  bool allowed = reachability_.networkReachabilityStatus() != 0 || allowsCellularAccess_;
  if (currentCount_ >= maxConcurrentCount_ || !allowed) return false;
  ++currentCount_;
  return true;
}

void DownloadManager::releaseSlot() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (currentCount_ > 0) --currentCount_;
}

// Turns a waiting record into a downloading one, for one caller only. claimMutex_ covers both the
// read and the write of the state, and startDownloadWaitingTask holds it for the same step, so the
// two cannot start the same record. The caller must already hold a slot and has to release it on
// false.
bool DownloadManager::claim(const std::string& url) {
  std::lock_guard<std::mutex> claimLock(claimMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tasksByUrl_.count(url)) return false;  // already running
  }
  std::optional<DownloadRecord> record = store_.getModelWithUrl(url);
  if (!record || record->state != DownloadStateWaiting) return false;
  record->state = DownloadStateDownloading;
  store_.updateWithModel(*record, StoreUpdateState);
  return true;
}

void DownloadManager::startDownloadTask(const DownloadRecord& model, int64_t listedSize) {
  if (model.url.empty()) {
    SHELL_LOG("%s", "下载地址为空");
    return;
  }
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative size means the caller knows none, and forgets one given earlier. This comes
    // before the one-second check, so even a dropped start updates the size.
    if (listedSize >= 0) {
      listedSizes_[model.url] = listedSize;
    } else {
      listedSizes_.erase(model.url);
    }
    auto it = lastStartByUrl_.find(model.url);
    // A repeated start within a second is dropped: after one at 0.0 s, one at 0.4 s returns here
    // and one at 1.0 s goes on. Completion and deletion remove the entry, so a retry after either
    // is not held back.
    if (it != lastStartByUrl_.end() && now - it->second < std::chrono::seconds(1)) return;
    lastStartByUrl_[model.url] = now;
  }
  DownloadRecord record;
  if (std::optional<DownloadRecord> stored = store_.getModelWithUrl(model.url)) {
    record = *stored;
  } else {
    store_.insertModel(model);
    record = model;
  }
  // A record that is running stays as it is.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tasksByUrl_.count(model.url)) return;
  }
  // Written before a slot is asked for. If none is free, the record stays waiting in the store,
  // and startDownloadWaitingTask finds it when a slot opens.
  record.state = DownloadStateWaiting;
  store_.updateWithModel(record, StoreUpdateState | StoreUpdateLastStateTime);
  waitSeconds(options_.startWait);
  if (!reserveSlot()) return;
  // During the wait above another thread may have started, paused or deleted the record, so its
  // state is read again here.
  if (claim(model.url)) {
    downloadWithUrl(model.url);
  } else {
    releaseSlot();
  }
}

// Expects a slot already reserved and the record already marked downloading. If no task can be
// made, the slot is given back here; otherwise it stays taken until the task completes or is
// cancelled.
void DownloadManager::downloadWithUrl(const std::string& url) {
  waitSeconds(options_.createWait);
  std::shared_ptr<UrlSession> session;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session = session_;
  }
  std::optional<DownloadRecord> record = store_.getModelWithUrl(url);
  if (!session || stopping_ || !record) {
    releaseSlot();
    return;
  }
  // The same bounds as the runtime's downloads: no server fills the disk,
  // and a package is no larger than its list says. A secure address is not
  // followed to plain http unless plain http is allowed.
  const RuntimeOptions& settings = options_.settings ? *options_.settings : noOptions();
  UrlRequest request;
  request.maxBodyBytes = settings.getCount(kMaxDownloadSizeOption, kDefaultMaxDownloadSize);
  // A configured 0 means no bound, which the request writes as -1. The listed size then applies if
  // it is the tighter one: 500 configured and 300 listed give 300, and so do 0 configured and 300
  // listed.
  if (request.maxBodyBytes == 0) request.maxBodyBytes = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto listed = listedSizes_.find(url);
    if (listed != listedSizes_.end() && (request.maxBodyBytes < 0 || listed->second < request.maxBodyBytes)) {
      request.maxBodyBytes = listed->second;
    }
  }
  request.httpsOnly = strncasecmp(url.c_str(), "https://", 8) == 0 && !settings.getBool(kShellAllowPlainHttpOption);
  std::shared_ptr<UrlSessionTask> task;
  auto resume = UrlSession::describeResumeData(record->resumeData);
  // Resume data is used only when it describes this same address; otherwise the download begins
  // anew.
  if (resume && resume->first == url) {
    task = session->downloadTaskWithResumeData(record->resumeData, std::move(request));
  } else {
    if (!record->resumeData.empty()) SHELL_LOG("续传数据不可用,重新下载 %s", url.c_str());
    request.url = url;
    task = session->downloadTask(std::move(request));
  }
  // The description is how the session's events find their way back to the record, so it has to be
  // set before the task runs. The same holds for the table entry below, which the completion event
  // removes.
  task->setTaskDescription(url);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasksByUrl_[url] = task;
  }
  task->resume();
}

// Fills the free slots: with a limit of 3, one running and five waiting, it starts two. The slot
// is reserved before a record is picked, so no record is marked downloading without one, and a
// slot left over when nothing waits is returned.
void DownloadManager::startDownloadWaitingTask() {
  while (reserveSlot()) {
    std::optional<DownloadRecord> record;
    {
      std::lock_guard<std::mutex> claimLock(claimMutex_);
      record = store_.getWaitingModel();
      if (record) {
        record->state = DownloadStateDownloading;
        store_.updateWithModel(*record, StoreUpdateState);
      }
    }
    if (!record) {
      releaseSlot();
      return;
    }
    downloadWithUrl(record->url);
  }
}

// Acts on the state in the copy it is given, so callers must pass the record as it was before they
// change that state. The cancel finishes later, in the callback.
void DownloadManager::cancelTaskWithModel(const DownloadRecord& model, bool deleteTask) {
  if (model.state != DownloadStateDownloading) return;
  std::shared_ptr<UrlSessionTask> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tasksByUrl_.find(model.url);
    if (it != tasksByUrl_.end()) task = it->second;
    if (deleteTask) {
      tasksByUrl_.erase(model.url);
      lastStartByUrl_.erase(model.url);
    }
  }
  if (!task) return;
  // Held weakly, so the task does not keep itself alive through its own callback.
  std::weak_ptr<UrlSessionTask> weakTask = task;
  DownloadRecord record = model;
  task->cancelByProducingResumeData([this, record, weakTask](const std::string& resumeData) mutable {
    if (stopping_) return;
    record.resumeData = resumeData;
    // Writes the resume data alone, leaving the paused or waiting state that the caller has stored
    // in the meantime.
    store_.updateWithModel(record, StoreUpdateResumeData);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (currentCount_ > 0) --currentCount_;
      auto it = tasksByUrl_.find(record.url);
      // Removes the entry only if it is still this task; a newer task for the same address stays.
      if (it != tasksByUrl_.end() && it->second == weakTask.lock()) tasksByUrl_.erase(it);
    }
    startDownloadWaitingTask();
  });
}

void DownloadManager::pauseDownloadTask(const DownloadRecord& model) {
  std::optional<DownloadRecord> record = store_.getModelWithUrl(model.url);
  if (!record) return;
  cancelTaskWithModel(*record, false);
  record->state = DownloadStatePaused;
  store_.updateWithModel(*record, StoreUpdateState);
}

void DownloadManager::deleteTaskAndCache(const DownloadRecord& model) {
  DownloadRecord record = store_.getModelWithUrl(model.url).value_or(model);
  cancelTaskWithModel(record, true);
  DownloadStore* db = &store_;
  std::string path = record.localPath(folders_);
  std::string url = record.url;
  // On the manager's own queue, so that nothing of it outlives the manager.
  delegateQueue_->async([db, path, url] {
    std::error_code error;
    std::filesystem::remove(path, error);
    db->deleteModelWithUrl(url);
  });
}

void DownloadManager::pauseDownloadingTaskWithAll(bool all) {
  std::vector<DownloadRecord> downloading = store_.getAllDownloadingData();
  int64_t count = static_cast<int64_t>(downloading.size());
  // With 5 downloading and a limit of 3, the first 2 in the store's order are stopped. At or below
  // the limit the result is zero or negative and the loop does not run.
  int64_t toPause = all ? count : count - maxConcurrentCount();
  for (int64_t i = 0; i < toPause && i < count; ++i) {
    DownloadRecord& record = downloading[static_cast<size_t>(i)];
    cancelTaskWithModel(record, false);
    // Waiting, not paused, so that startDownloadWaitingTask takes these up again without the user.
    record.state = DownloadStateWaiting;
    store_.updateWithModel(record, StoreUpdateState);
  }
}

void DownloadManager::downloadMaxConcurrentCountChange(int64_t count) {
  int64_t current;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    maxConcurrentCount_ = count;
    // Copied out so the comparison runs without the lock, which both branches take themselves.
    current = currentCount_;
  }
  if (current < count) {
    startDownloadWaitingTask();
  } else if (current > count) {
    pauseDownloadingTaskWithAll(false);
  }
}

void DownloadManager::downloadAllowsCellularAccessChange(bool allowed) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    allowsCellularAccess_ = allowed;
  }
  allowsCellularAccessOrNetworkingReachabilityDidChangeAction();
}

void DownloadManager::networkingReachabilityDidChange(int) {
  allowsCellularAccessOrNetworkingReachabilityDidChangeAction();
}

void DownloadManager::allowsCellularAccessOrNetworkingReachabilityDidChangeAction() {
  if (reachability_.networkReachabilityStatus() != 0) {
    startDownloadWaitingTask();
  } else {
    pauseDownloadingTaskWithAll(true);
  }
}

void DownloadManager::didWriteData(UrlSessionTask& task, int64_t bytesWritten, int64_t totalBytesWritten,
                                     int64_t totalBytesExpected) {
  if (stopping_) return;
  std::optional<DownloadRecord> record = store_.getModelWithUrl(task.taskDescription());
  if (!record) return;
  record->tmpFileSize = static_cast<uint64_t>(std::max<int64_t>(0, totalBytesWritten));
  // A reply of unknown length has no total and no progress yet.
  record->totalFileSize = static_cast<uint64_t>(std::max<int64_t>(0, totalBytesExpected));
  record->intervalFileSize += static_cast<uint64_t>(std::max<int64_t>(0, bytesWritten));
  int64_t seconds = ShellToolbox::secondsSinceTimeStamp(record->lastSpeedTime);
  // Bytes gather until a whole second has passed, which also keeps the divisor above zero: 3000000
  // bytes over 2 seconds give 1500000, and the count starts again.
  if (seconds > 0) {
    record->speed = record->intervalFileSize / static_cast<uint64_t>(seconds);
    record->intervalFileSize = 0;
    record->lastSpeedTime = ShellToolbox::nowTimeStamp();
  }
  record->progress = record->totalFileSize > 0
                         ? static_cast<double>(record->tmpFileSize) / static_cast<double>(record->totalFileSize)
                         : 0.0;
  store_.updateWithModel(*record, StoreUpdateProgressData);
  bus_.post(DownloadProgressNotification, &*record);
}

void DownloadManager::didFinishDownloadingToPath(UrlSessionTask& task, const std::string& path) {
  if (stopping_) return;
  std::string url = task.taskDescription();
  int status = task.response().status;
  if (status < 200 || status > 299) {
    // An error page is no package: the download fails instead of finishing.
    SHELL_LOG("下载失败 %s: HTTP %d", url.c_str(), status);
    // Remembered for didCompleteWithError, which may be told of no error for such a reply and
    // would otherwise mark the download finished. Both run on the serial queue, so the set needs
    // no lock.
    refusedReplies_.insert(url);
    return;
  }
  std::optional<DownloadRecord> record = store_.getModelWithUrl(url);
  DownloadRecord fallback;
  fallback.url = url;
  moveIntoPlace(path, record ? record->localPath(folders_) : fallback.localPath(folders_));
}

void DownloadManager::didCompleteWithError(UrlSessionTask& task, const std::optional<UrlError>& error) {
  if (stopping_) return;
  if (error && error->description == "cancelled") return;  // the cancel does the bookkeeping
  std::string url = task.taskDescription();
  bool refused = refusedReplies_.erase(url) > 0;
  // The task leaves the running tables before its end is announced: whoever
  // hears of the end may start the same address again at once (an installer
  // retrying a failed package), and that start must not be taken for a
  // duplicate of this one and dropped.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tasksByUrl_.find(url);
    if (it != tasksByUrl_.end() && it->second.get() == &task) tasksByUrl_.erase(it);
    lastStartByUrl_.erase(url);
  }
  std::optional<DownloadRecord> record = store_.getModelWithUrl(url);
  if (record) {
    if (error || refused) {
      record->state = DownloadStateFailed;
      // A failed transfer keeps its resume data for the next start. A refused reply clears it, so
      // the next start asks for the whole file.
      record->resumeData = error ? error->resumeData : std::string();
      store_.updateWithModel(*record, StoreUpdateResumeData);
    } else {
      record->state = DownloadStateFinished;
    }
  }
  // The end is announced before the slot is given back, so a download
  // that takes the slot is never announced before this one's end.
  if (record) store_.updateWithModel(*record, StoreUpdateState);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (currentCount_ > 0) --currentCount_;
  }
  startDownloadWaitingTask();
}

}  // namespace vorel
