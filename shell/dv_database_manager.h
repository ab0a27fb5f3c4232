#pragma once
// The download store: one record per download in the table t_videoCaches
// of "DVDownloadVideoCaches.sqlite" in the caches folder, reached through
// a serial database queue (every call runs there and waits). A state write
// that changes a record's stored state, unless the stored state is
// finished, posts DVDownloadStateChangeNotification with the record on the
// queue's thread before the write. Any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/dv_download_model.h"

namespace vorel {

class SqliteDatabase;
class SqliteQueue;

// Column groups of updateWithModel, applied in this order: state, last
// state time, resume data, archive flag, progress, all.
enum DVUpdateOption : unsigned {
  DVDBUpdateOptionState = 1,
  DVDBUpdateOptionLastStateTime = 2,
  DVDBUpdateOptionResumeData = 4,
  DVDBUpdateOptionProgressData = 8,
  DVDBUpdateOptionAllParam = 0x10,
  DVDBUpdateOptionIsZip = 0x20,
};

// Single-record queries.
enum DVGetModelOption : int {
  DVDBGetSingleOptionUrl = 5,
  DVDBGetSingleOptionWaitingOldest = 6,
  DVDBGetSingleOptionDownloadingLatest = 7,
};

// List queries.
enum DVGetDataOption : int {
  DVDBGetDateOptionAllCacheData = 0,
  DVDBGetDateOptionAllDownloadingData = 1,
  DVDBGetDateOptionAllDownloadedData = 2,
  DVDBGetDateOptionAllUnDownloadedData = 3,
  DVDBGetDateOptionAllWaitingData = 4,
};

class DVDataBaseManager {
 public:
  static constexpr const char* kFileName = "DVDownloadVideoCaches.sqlite";

  // The shared store on the caches folder's file, opened on first use.
  static DVDataBaseManager& shareManager();
  // Drops the shared store (tests point the data root elsewhere first).
  static void resetSharedManagerForTesting();

  // Opens (creating) the file and the table.
  explicit DVDataBaseManager(const std::string& path);
  ~DVDataBaseManager();
  DVDataBaseManager(const DVDataBaseManager&) = delete;
  DVDataBaseManager& operator=(const DVDataBaseManager&) = delete;

  bool valid() const;
  const std::string& path() const { return path_; }

  // Inserts the record; the speed and state times start at 0 whatever the
  // record holds.
  bool insertModel(const DVDownloadModel& model);
  std::optional<DVDownloadModel> getModelWithOption(int option, const std::string& url);
  std::optional<DVDownloadModel> getModelWithUrl(const std::string& url) {
    return getModelWithOption(DVDBGetSingleOptionUrl, url);
  }
  std::optional<DVDownloadModel> getWaitingModel() { return getModelWithOption(DVDBGetSingleOptionWaitingOldest, ""); }
  std::optional<DVDownloadModel> getLastDownloadingModel() {
    return getModelWithOption(DVDBGetSingleOptionDownloadingLatest, "");
  }

  std::vector<DVDownloadModel> getDateWithOption(int option);
  std::vector<DVDownloadModel> getAllCacheData() { return getDateWithOption(DVDBGetDateOptionAllCacheData); }
  std::vector<DVDownloadModel> getAllDownloadingData() { return getDateWithOption(DVDBGetDateOptionAllDownloadingData); }
  std::vector<DVDownloadModel> getAllDownloadedData() { return getDateWithOption(DVDBGetDateOptionAllDownloadedData); }
  std::vector<DVDownloadModel> getAllUnDownloadedData() {
    return getDateWithOption(DVDBGetDateOptionAllUnDownloadedData);
  }
  std::vector<DVDownloadModel> getAllWaitingData() { return getDateWithOption(DVDBGetDateOptionAllWaitingData); }

  // Writes the column groups of the option bits.
  void updateWithModel(const DVDownloadModel& model, unsigned option);
  bool deleteModelWithUrl(const std::string& url);

  // The state-change check (inside the queue).
  void postStateChangeNotificationWithDatabase(SqliteDatabase& db, const DVDownloadModel& model);

 private:
  std::string path_;
  std::unique_ptr<SqliteQueue> dbQueue_;
};

}  // namespace vorel
