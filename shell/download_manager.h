#pragma once
// Downloads files in a URL session, keeps each download's state in the
// download store, runs at most maxConcurrentCount downloads at once, starts
// the oldest waiting download whenever a slot frees, goes on from resume
// data after an interruption, and posts DownloadProgressNotification on
// every progress report (the store posts the state changes).
//
// Settings come from the standard user defaults at creation
// ("DVDownloadMaxConcurrentCountKey", "DVDownloadAllowsCellularAccessKey";
// absent keys read as 0 and NO). The settings notifications carry their
// new value in the user info under "object".
//
// startDownloadTask and the other operations may be called from any thread;
// they wait 0.1 s (and 0.3 s before creating a transfer) on the calling
// thread, which spaces out starts made in quick succession. Session events
// arrive on the manager's own serial delegate queue. One manager is made
// where the program is assembled (after the settings are written) and
// handed to the installer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/net/url_session.h"
#include "shell/download_record.h"

namespace vorel {

class DownloadReachability;
class DownloadStore;
class DispatchQueue;
class RuntimeOptions;

inline constexpr const char* DownloadMaxConcurrentCountKey = "DVDownloadMaxConcurrentCountKey";
inline constexpr const char* DownloadAllowsCellularAccessKey = "DVDownloadAllowsCellularAccessKey";
inline constexpr const char* DownloadMaxConcurrentCountChangeNotification =
    "DVDownloadMaxConcurrentCountChangeNotification";
inline constexpr const char* DownloadAllowsCellularAccessChangeNotification =
    "DVDownloadAllowsCellularAccessChangeNotification";
inline constexpr const char* DownloadBackgroundSessionIdentifier = "DVDownloadBackgroundSessionIdentifier";

class DownloadManager : public UrlSessionDownloadDelegate {
 public:
  struct Options {
    std::string sessionFolder;           // partial files; under the caches folder when empty
    double startWait = 0.1;              // seconds before deciding to start
    double createWait = 0.3;             // seconds before creating the transfer
    std::string trustedCertificates;     // a PEM file of authorities trusted instead of the system's
    // The application's settings (the download bound, plain http); null:
    // each its default. Outlives the manager.
    const RuntimeOptions* settings = nullptr;
  };

  // Each download's state is kept in `store`; downloads start only while
  // the network status of `reachability` is reachable or cellular access
  // is allowed. Both outlive the manager. The settings and the files are
  // those of `folders`.
  // It posts its progress on the bus and hears the settings' and the
  // network's changes there; the bus outlives it.
  DownloadManager(NotificationBus& bus, const AppFolders& folders, DownloadStore& store,
                  DownloadReachability& reachability, Options options);
  ~DownloadManager() override;
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // `listedSize` (bytes, negative when unknown) is what the file must not
  // pass; the setting kMaxDownloadSizeOption bounds every download.
  void startDownloadTask(const DownloadRecord& model, int64_t listedSize = -1);
  void pauseDownloadTask(const DownloadRecord& model);
  void deleteTaskAndCache(const DownloadRecord& model);
  void cancelTaskWithModel(const DownloadRecord& model, bool deleteTask);
  void startDownloadWaitingTask();
  void pauseDownloadingTaskWithAll(bool all);
  bool networkingAllowsDownloadTask() const;

  // Settings reactions (also reached through the notifications).
  void downloadMaxConcurrentCountChange(int64_t count);
  void downloadAllowsCellularAccessChange(bool allowed);
  void networkingReachabilityDidChange(int status);

  int64_t currentCount() const;
  int64_t maxConcurrentCount() const;
  bool allowsCellularAccess() const;

  // UrlSessionDownloadDelegate (delegate queue).
  void didWriteData(UrlSessionTask& task, int64_t bytesWritten, int64_t totalBytesWritten,
                    int64_t totalBytesExpected) override;
  void didFinishDownloadingToPath(UrlSessionTask& task, const std::string& path) override;
  void didCompleteWithError(UrlSessionTask& task, const std::optional<UrlError>& error) override;

 private:
  // Takes a free slot when one is free and downloads are allowed.
  bool reserveSlot();
  void releaseSlot();
  // Marks a waiting record downloading; false when another start took it.
  bool claim(const std::string& url);
  void downloadWithUrl(const std::string& url);
  void allowsCellularAccessOrNetworkingReachabilityDidChangeAction();

  NotificationBus& bus_;
  const AppFolders folders_;
  DownloadStore& store_;
  DownloadReachability& reachability_;
  Options options_;
  std::unique_ptr<DispatchQueue> delegateQueue_;
  std::shared_ptr<UrlSession> session_;  // guarded by mutex_; cleared at destruction
  std::atomic<bool> stopping_{false};

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<UrlSessionTask>> tasksByUrl_;
  std::map<std::string, std::chrono::steady_clock::time_point> lastStartByUrl_;
  std::map<std::string, int64_t> listedSizes_;
  int64_t currentCount_ = 0;
  int64_t maxConcurrentCount_ = 0;
  bool allowsCellularAccess_ = false;

  std::mutex claimMutex_;  // one start takes a waiting record at a time
  std::set<std::string> refusedReplies_;  // delegate queue: replies that were no file
  int observerTokens_[3] = {0, 0, 0};
};

}  // namespace vorel
