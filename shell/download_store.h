#pragma once
// The download store: one record per download in the table t_videoCaches
// of "DVDownloadVideoCaches.sqlite" in the caches folder (the application
// makes one on that file and hands it to the download manager and the
// installer), reached through a serial database queue (every call runs there and waits). A state write
// that changes a record's stored state, unless the stored state is
// finished, posts DownloadStateChangeNotification with the record on the
// queue's thread before the write. Any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/notification_bus.h"
#include "shell/download_record.h"

namespace vorel {

class AppFolders;
class SqliteDatabase;
class SqliteQueue;

// Column groups of updateWithModel, applied in this order: state, last
// state time, resume data, archive flag, progress, all.
enum StoreUpdateOption : unsigned {
  StoreUpdateState = 1,
  StoreUpdateLastStateTime = 2,
  StoreUpdateResumeData = 4,
  StoreUpdateProgressData = 8,
  StoreUpdateAllFields = 0x10,
  StoreUpdateIsZip = 0x20,
};

// Single-record queries.
enum StoreRecordQuery : int {
  StoreRecordByUrl = 5,
  StoreRecordOldestWaiting = 6,
  StoreRecordLatestDownloading = 7,
};

// List queries.
enum StoreListQuery : int {
  StoreListAll = 0,
  StoreListDownloading = 1,
  StoreListDownloaded = 2,
  StoreListNotDownloaded = 3,
  StoreListWaiting = 4,
};

class DownloadStore {
 public:
  static constexpr const char* kFileName = "DVDownloadVideoCaches.sqlite";

  // Where the application keeps its store: kFileName in the caches folder.
  static std::string fileInCachesFolder(const AppFolders& folders);

  // Opens (creating) the file and the table; state changes are posted on
  // the bus, which outlives the store.
  DownloadStore(NotificationBus& bus, const std::string& path);
  ~DownloadStore();
  DownloadStore(const DownloadStore&) = delete;
  DownloadStore& operator=(const DownloadStore&) = delete;

  bool valid() const;
  const std::string& path() const { return path_; }

  // Inserts the record; the speed and state times start at 0 whatever the
  // record holds.
  bool insertModel(const DownloadRecord& model);
  std::optional<DownloadRecord> getModelWithOption(int option, const std::string& url);
  std::optional<DownloadRecord> getModelWithUrl(const std::string& url) {
    return getModelWithOption(StoreRecordByUrl, url);
  }
  std::optional<DownloadRecord> getWaitingModel() { return getModelWithOption(StoreRecordOldestWaiting, ""); }
  std::optional<DownloadRecord> getLastDownloadingModel() {
    return getModelWithOption(StoreRecordLatestDownloading, "");
  }

  std::vector<DownloadRecord> getRecordsWithOption(int option);
  std::vector<DownloadRecord> getAllCacheData() { return getRecordsWithOption(StoreListAll); }
  std::vector<DownloadRecord> getAllDownloadingData() { return getRecordsWithOption(StoreListDownloading); }
  std::vector<DownloadRecord> getAllDownloadedData() { return getRecordsWithOption(StoreListDownloaded); }
  std::vector<DownloadRecord> getAllUnDownloadedData() {
    return getRecordsWithOption(StoreListNotDownloaded);
  }
  std::vector<DownloadRecord> getAllWaitingData() { return getRecordsWithOption(StoreListWaiting); }

  // Writes the column groups of the option bits.
  void updateWithModel(const DownloadRecord& model, unsigned option);
  bool deleteModelWithUrl(const std::string& url);

  // The state-change check (inside the queue).
  void postStateChangeNotificationWithDatabase(SqliteDatabase& db, const DownloadRecord& model);

 private:
  NotificationBus& bus_;
  std::string path_;
  std::unique_ptr<SqliteQueue> dbQueue_;
};

}  // namespace vorel
