/*
 * Turns database rows into download records and derives the path of a record's file in the caches
 * folder. The path is not a column, so a record read from a row works it out from its URL when
 * first asked.
 */
#include "shell/download_record.h"

#include "runtime/core/util/md5.h"
#include "shell/shell_toolbox.h"
#include "shell/sqlite_queue.h"

namespace vorel {

const std::string& DownloadRecord::localPath(const AppFolders& folders) const {
  if (!localPath_) {
    size_t slash = url.rfind('/');
    // "x/a.zip?v=1" gives "a.zip?v=1"; "x/" gives an empty name, replaced below.
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    // A name of the store's own files would overwrite the open database.
    bool reserved = name.rfind("DVDownloadVideoCaches.sqlite", 0) == 0 || name == "DVDownloadBackgroundSessionIdentifier";
    // The reserved test matches a prefix, so it also covers SQLite's companion files, such as
    // those ending in "-journal" or "-wal".
    if (name.empty() || name == "." || name == ".." || reserved) name = "download-" + md5HexString(url);
    localPath_ = ShellToolbox::CachesDirectory(folders) + "/" + name;
  }
  return *localPath_;
}

DownloadRecord DownloadRecord::fromResultSet(const SqliteResultSet& row) {
  DownloadRecord model;
  model.vid = row.stringForColumn("vid").value_or("");
  model.url = row.stringForColumn("url").value_or("");
  model.fileName = row.stringForColumn("fileName").value_or("");
  model.iconUrl = row.stringForColumn("iconUrl").value_or("");
  model.isZip = row.stringForColumn("isZip").value_or("");
  // SQLite integers are signed; the cast undoes the one the store makes when writing.
  model.totalFileSize = static_cast<uint64_t>(row.longLongIntForColumn("totalFileSize"));
  model.tmpFileSize = static_cast<uint64_t>(row.longLongIntForColumn("tmpFileSize"));
  model.state = row.longLongIntForColumn("state");
  model.intervalFileSize = static_cast<uint64_t>(row.longLongIntForColumn("intervalFileSize"));
  model.lastStateTime = static_cast<uint64_t>(row.longLongIntForColumn("lastStateTime"));
  model.progress = row.doubleForColumn("progress");
  model.lastSpeedTime = row.doubleForColumn("lastSpeedTime");
  model.resumeData = row.dataForColumn("resumeData");
  return model;
}

}  // namespace vorel
