#pragma once
// One download's record: its URL, display data, sizes, progress, speed,
// state, resume data and times. Persisted by DownloadStore (table
// t_videoCaches); speed and localPath live in memory only.

#include <cstdint>
#include <optional>
#include <string>

namespace vorel {

class AppFolders;
class SqliteResultSet;

enum DownloadState : int64_t {
  DownloadStateNone = 0,
  DownloadStateDownloading = 1,
  DownloadStateWaiting = 2,
  DownloadStatePaused = 3,
  DownloadStateFinished = 4,
  DownloadStateFailed = 5,
};

// Notification names (the object is the DownloadRecord, valid during the
// post).
inline constexpr const char* DownloadProgressNotification = "DVDownloadProgressNotification";
inline constexpr const char* DownloadStateChangeNotification = "DVDownloadStateChangeNotification";

struct DownloadRecord {
  std::string vid;
  std::string fileName;
  std::string iconUrl;
  std::string isZip;
  std::string url;
  std::string resumeData;
  double progress = 0;
  int64_t state = DownloadStateNone;
  uint64_t totalFileSize = 0;
  uint64_t tmpFileSize = 0;
  uint64_t speed = 0;  // bytes per second
  uint64_t intervalFileSize = 0;
  uint64_t lastStateTime = 0;
  double lastSpeedTime = 0;

  // The caches folder of `folders` joined with the part of url after its
  // last "/" (query included), computed on first read and kept. A URL whose last
  // part is empty, "." or ".." names no file of its own; it gets
  // "download-" and the URL's MD5 instead, so the path stays a file inside
  // the caches folder; so does a name of the download store's own files.
  const std::string& localPath(const AppFolders& folders) const;
  void setLocalPath(std::string path) { localPath_ = std::move(path); }

  // The record of the cursor's current row.
  static DownloadRecord fromResultSet(const SqliteResultSet& row);

 private:
  mutable std::optional<std::string> localPath_;
};

}  // namespace vorel
