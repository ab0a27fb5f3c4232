/*
 * Keeps download records in one SQLite table and announces changes of their state. Each operation
 * hands a lambda to the database queue and waits, so the locals it captures by reference are
 * filled before the method returns. Reads pick a statement by option and copy the rows into
 * records; writes find their rows by URL. A state update first compares the stored state with the
 * new one and posts, then writes, so the check has to stay ahead of the UPDATE.
 */
#include "shell/download_store.h"

#include "platform/foundation/notification_bus.h"
#include "shell/debug_log.h"
#include "shell/shell_toolbox.h"
#include "shell/sqlite_queue.h"

namespace vorel {

namespace {

// An existing table is left as it is, so a column added here would not reach files created
// earlier. The url column has no unique constraint: several rows may share a URL, and updates and
// deletes then touch all of them.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS t_videoCaches (id integer PRIMARY KEY AUTOINCREMENT, vid text, fileName text, "
    "iconUrl text, isZip text,url text, resumeData blob, totalFileSize integer, tmpFileSize integer, state integer, "
    "progress float, lastSpeedTime double, intervalFileSize integer, lastStateTime integer)";

// Empty bytes are stored as SQL NULL, not as a zero-length blob.
SqlArg blobOrNull(const std::string& bytes) {
  if (bytes.empty()) return std::monostate{};
  return SqlBlob{bytes};
}

int64_t nowMicros() { return static_cast<int64_t>(ShellToolbox::nowTimeStamp()); }

// Rounds to single precision, so progress may read back slightly changed: 0.1 becomes about
// 0.1000000015.
double asFloat(double value) { return static_cast<double>(static_cast<float>(value)); }

}  // namespace

std::string DownloadStore::fileInCachesFolder(const AppFolders& folders) {
  return ShellToolbox::CachesDirectory(folders) + "/" + kFileName;
}

DownloadStore::DownloadStore(NotificationBus& bus, const std::string& path)
    : bus_(bus), path_(path), dbQueue_(std::make_unique<SqliteQueue>(path)) {
  dbQueue_->inDatabase([&](SqliteDatabase& db) {
    // A failure is only logged; the constructor still completes.
    if (!db.executeUpdate(kCreateTable)) SHELL_LOG("创建表失败 %s", path_.c_str());
  });
}

DownloadStore::~DownloadStore() = default;

bool DownloadStore::valid() const { return dbQueue_->valid(); }

bool DownloadStore::insertModel(const DownloadRecord& model) {
  bool ok = false;
  dbQueue_->inDatabase([&](SqliteDatabase& db) {
    // Neither looks for an existing row with this URL nor announces the state. A record inserted
    // as waiting has state time 0, so it sorts ahead of waiting records with a real time until its
    // own is written.
    ok = db.executeUpdate(
        "INSERT INTO t_videoCaches (vid, fileName, iconUrl, isZip, url, resumeData, totalFileSize, tmpFileSize, "
        "state, progress, lastSpeedTime, intervalFileSize, lastStateTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?,?,?)",
        {model.vid, model.fileName, model.iconUrl, model.isZip, model.url, blobOrNull(model.resumeData),
         static_cast<int64_t>(model.totalFileSize), static_cast<int64_t>(model.tmpFileSize), model.state,
         asFloat(model.progress), 0.0, int64_t{0}, int64_t{0}});
    if (!ok) SHELL_LOG("插入数据失败 %s", model.url.c_str());
  });
  return ok;
}

std::optional<DownloadRecord> DownloadStore::getModelWithOption(int option, const std::string& url) {
  std::string sql;
  std::vector<SqlArg> args;
  switch (option) {
    case StoreRecordByUrl:
      sql = "SELECT * FROM t_videoCaches WHERE url = ?";
      args = {url};
      break;
    case StoreRecordOldestWaiting:
      // The smallest state time has waited longest: of 100 and 200, the row with 100 is returned.
      // The url argument plays no part here.
      sql = "SELECT * FROM t_videoCaches WHERE state = ? order by lastStateTime asc limit 0,1";
      args = {int64_t{DownloadStateWaiting}};
      break;
    case StoreRecordLatestDownloading:
      sql = "SELECT * FROM t_videoCaches WHERE state = ? order by lastStateTime desc limit 0,1";
      args = {int64_t{DownloadStateDownloading}};
      break;
    // List options (0 to 4) and unknown values end here without a query.
    default:
      return std::nullopt;
  }
  std::optional<DownloadRecord> model;
  dbQueue_->inDatabase([&](SqliteDatabase& db) {
    // Rows are copied into the record while still inside the queue. Only the query by URL can
    // yield more than one.
    auto rows = db.executeQuery(sql, args);
    // With several matching rows the last one read is the answer.
    while (rows->next()) model = DownloadRecord::fromResultSet(*rows);
  });
  return model;
}

std::vector<DownloadRecord> DownloadStore::getRecordsWithOption(int option) {
  std::string sql;
  std::vector<SqlArg> args;
  switch (option) {
    case StoreListAll:
      sql = "SELECT * FROM t_videoCaches";
      break;
    case StoreListDownloading:
      // The one list with a defined order, newest state time first; the others come in whatever
      // order SQLite yields.
      sql = "SELECT * FROM t_videoCaches WHERE state = ? order by lastStateTime desc";
      args = {int64_t{DownloadStateDownloading}};
      break;
    case StoreListDownloaded:
      sql = "SELECT * FROM t_videoCaches WHERE state = ?";
      args = {int64_t{DownloadStateFinished}};
      break;
    case StoreListNotDownloaded:
      // Matches the none, downloading, waiting, paused and failed states.
      sql = "SELECT * FROM t_videoCaches WHERE state != ?";
      args = {int64_t{DownloadStateFinished}};
      break;
    case StoreListWaiting:
      sql = "SELECT * FROM t_videoCaches WHERE state = ?";
      args = {int64_t{DownloadStateWaiting}};
      break;
    default:
      return {};
  }
  std::vector<DownloadRecord> models;
  dbQueue_->inDatabase([&](SqliteDatabase& db) {
    auto rows = db.executeQuery(sql, args);
    while (rows->next()) models.push_back(DownloadRecord::fromResultSet(*rows));
  });
  return models;
}

void DownloadStore::postStateChangeNotificationWithDatabase(SqliteDatabase& db, const DownloadRecord& model) {
  // A URL without a row counts as state 0, so a nonzero state is announced even though the UPDATE
  // that follows changes nothing. With 1 stored, a model in state 3 posts; with 4 stored, nothing
  // is posted, yet the caller still writes the new state.
  int64_t stored = db.intForQuery("SELECT state FROM t_videoCaches WHERE url = ?", {model.url}).value_or(0);
  // A finished download announces nothing more; an unchanged state neither.
  if (stored != DownloadStateFinished && stored != model.state) {
    bus_.post(DownloadStateChangeNotification, &model);
  }
}

// The bits are independent: option 3 writes the state and then the state time, both in one visit
// to the queue.
void DownloadStore::updateWithModel(const DownloadRecord& model, unsigned option) {
  dbQueue_->inDatabase([&](SqliteDatabase& db) {
    if (option & StoreUpdateState) {
      postStateChangeNotificationWithDatabase(db, model);
      db.executeUpdate("UPDATE t_videoCaches SET state = ? WHERE url = ?", {model.state, model.url});
    }
    if (option & StoreUpdateLastStateTime) {
      // The time comes from the clock at the write; the model's own lastStateTime is ignored.
      db.executeUpdate("UPDATE t_videoCaches SET lastStateTime = ? WHERE url = ?", {nowMicros(), model.url});
    }
    if (option & StoreUpdateResumeData) {
      db.executeUpdate("UPDATE t_videoCaches SET resumeData = ? WHERE url = ?",
                       {blobOrNull(model.resumeData), model.url});
    }
    if (option & StoreUpdateIsZip) {
      db.executeUpdate("UPDATE t_videoCaches SET isZip = ? WHERE url = ?", {model.isZip, model.url});
    }
    if (option & StoreUpdateProgressData) {
      db.executeUpdate(
          "UPDATE t_videoCaches SET tmpFileSize = ?, totalFileSize = ?, progress = ?, lastSpeedTime = ?, "
          "intervalFileSize = ? WHERE url = ?",
          {static_cast<int64_t>(model.tmpFileSize), static_cast<int64_t>(model.totalFileSize), asFloat(model.progress),
           model.lastSpeedTime, static_cast<int64_t>(model.intervalFileSize), model.url});
    }
    // Leaves vid, fileName, iconUrl and isZip as stored. When StoreUpdateState is set too, this
    // check finds the state already written and does not post again.
    if (option & StoreUpdateAllFields) {
      postStateChangeNotificationWithDatabase(db, model);
      db.executeUpdate(
          "UPDATE t_videoCaches SET resumeData = ?, totalFileSize = ?, tmpFileSize = ?, progress = ?, state = ?, "
          "lastSpeedTime = ?, intervalFileSize = ?, lastStateTime = ? WHERE url = ?",
          {blobOrNull(model.resumeData), static_cast<int64_t>(model.totalFileSize),
           static_cast<int64_t>(model.tmpFileSize), asFloat(model.progress), model.state, model.lastSpeedTime,
           static_cast<int64_t>(model.intervalFileSize), nowMicros(), model.url});
    }
  });
}

// Removes only the database rows: the downloaded file stays on disk and no state change is posted.
bool DownloadStore::deleteModelWithUrl(const std::string& url) {
  bool ok = false;
  dbQueue_->inDatabase([&](SqliteDatabase& db) {
    ok = db.executeUpdate("DELETE FROM t_videoCaches WHERE url = ?", {url});
  });
  return ok;
}

}  // namespace vorel
