/*
 * Exercises the SQLite store of download records: what an insert keeps, which columns each kind of
 * update touches, when a state change is announced, and in what order queries answer. The fixture
 * opens the store on the application's own file name below a temporary root and collects the
 * announcements from the bus. Most tests insert a record, update it through a changed copy and
 * read it back by its URL, since the store hands out copies and not live objects. A damaged
 * database file and the choice of a download's local path are checked as well.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "runtime/core/util/md5.h"
#include "shell/download_store.h"
#include "shell/shell_toolbox.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// The collected announcements have no lock. The tests read them straight after updateWithModel
// returns, which relies on the store having finished announcing by then, although it does so from
// another thread.
class DownloadStoreTest : public ::testing::Test {
 protected:
  NotificationBus bus;  // where the stores announce their changes
  void SetUp() override {
    token = bus.addObserver(
        DownloadStateChangeNotification, [this](const Notification& note) {
          const auto* model = static_cast<const DownloadRecord*>(note.object);
          announced.push_back({model->url, model->state});
          // Notes whether the observer runs on the test's thread, so a test can check where
          // announcements come from.
          onTestThread.push_back(std::this_thread::get_id() == testThread);
        });
  }
  void TearDown() override {
    // The observer is removed before the store closes, so nothing is recorded while the fixture is
    // being taken apart.
    bus.removeObserver(token);
    opened.reset();
  }

  static DownloadRecord record(const std::string& url, int64_t state = DownloadStateWaiting) {
    DownloadRecord model;
    model.url = url;
    model.vid = "3";
    model.fileName = "update pack";
    model.state = state;
    return model;
  }

  // A store on the file the application uses; an earlier one is closed
  // first.
  DownloadStore& openStore() {
    // Without this reset, the new store would open the file before the assignment closed the old
    // one. References returned by earlier calls are invalid from here on.
    opened.reset();
    opened = std::make_unique<DownloadStore>(bus, DownloadStore::fileInCachesFolder(folders));
    return *opened;
  }

  test::TempDir root;
  const AppFolders folders = AppFolders::atRoot(root.path());
  std::unique_ptr<DownloadStore> opened;
  int token = 0;
  // Taken when the fixture is built, which happens on the same thread that runs the test body.
  std::thread::id testThread = std::this_thread::get_id();
  std::vector<std::pair<std::string, int64_t>> announced;
  std::vector<bool> onTestThread;
};

TEST_F(DownloadStoreTest, FileAndTableAsSpecifiedSurviveReopen) {
  DownloadStore& store = openStore();
  ASSERT_TRUE(store.valid());
  EXPECT_EQ(store.path(), root.path() + "/Library/Caches/DVDownloadVideoCaches.sqlite");

  DownloadRecord model = record("http://h/p/pkg.zip");
  model.iconUrl = "icon";
  model.isZip = "1";
  model.totalFileSize = 1000;
  model.tmpFileSize = 250;
  model.progress = 0.25;
  model.lastStateTime = 123456;  // not written by an insert
  model.lastSpeedTime = 99.0;
  model.intervalFileSize = 7;
  // The length is given because the value begins with a zero byte: built from the literal alone,
  // the string would be empty. The eight bytes are 0, 1 and the six letters, and they show that
  // the blob is stored by length.
  model.resumeData = std::string("\0\1binary", 8);
  ASSERT_TRUE(store.insertModel(model));

  // From here on only the reopened store may be used; the earlier reference points to a closed
  // one.
  DownloadStore& reopened = openStore();
  auto loaded = reopened.getModelWithUrl("http://h/p/pkg.zip");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->vid, "3");
  EXPECT_EQ(loaded->fileName, "update pack");
  EXPECT_EQ(loaded->iconUrl, "icon");
  EXPECT_EQ(loaded->isZip, "1");
  EXPECT_EQ(loaded->totalFileSize, 1000u);
  EXPECT_EQ(loaded->tmpFileSize, 250u);
  EXPECT_EQ(loaded->state, DownloadStateWaiting);
  EXPECT_DOUBLE_EQ(loaded->progress, 0.25);
  EXPECT_EQ(loaded->resumeData, std::string("\0\1binary", 8));
  // An insert leaves these three columns out: 123456, 99.0 and 7 were set in the model, and each
  // reads back as zero.
  EXPECT_EQ(loaded->lastStateTime, 0u);
  EXPECT_EQ(loaded->lastSpeedTime, 0.0);
  EXPECT_EQ(loaded->intervalFileSize, 0u);
  EXPECT_FALSE(reopened.getModelWithUrl("http://h/p/other.zip"));

  // The table is the one other tools of the store expect.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(reopened.path().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  // SQLite keeps the text of a CREATE TABLE statement in sqlite_master, so the comparison below
  // covers column order, types and even spacing, such as the missing blank before "url text".
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 't_videoCaches'", -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // Copied into a string at once, because the column's memory is released when the statement is
  // finalized.
  std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  EXPECT_EQ(sql,
            "CREATE TABLE t_videoCaches (id integer PRIMARY KEY AUTOINCREMENT, vid text, fileName text, iconUrl text, "
            "isZip text,url text, resumeData blob, totalFileSize integer, tmpFileSize integer, state integer, progress "
            "float, lastSpeedTime double, intervalFileSize integer, lastStateTime integer)");
}

TEST_F(DownloadStoreTest, StateWritesAnnounceOnlyRealChangesBeforeFinished) {
  DownloadStore& store = openStore();
  DownloadRecord model = record("http://h/a.zip");
  ASSERT_TRUE(store.insertModel(model));

  // The steps run in order on one row, each building on the state the one before it stored. An
  // announcement needs a write that includes the state, a value that differs from the stored one,
  // and a stored state that is not finished yet.
  struct Step {
    int64_t state;
    unsigned option;
    bool announced;
  } steps[] = {
      {DownloadStateDownloading, StoreUpdateState, true},     // 2 -> 1
      {DownloadStateDownloading, StoreUpdateState, false},    // unchanged
      {DownloadStateFinished, StoreUpdateAllFields, true},     // 1 -> 4
      {DownloadStateFinished, StoreUpdateState, false},       // finished: silent
      {DownloadStateWaiting, StoreUpdateState, false},        // finished: silent, row changes
      {DownloadStateDownloading, StoreUpdateProgressData, false},  // not a state write
  };
  size_t expected = 0;
  for (const Step& step : steps) {
    model.state = step.state;
    store.updateWithModel(model, step.option);
    if (step.announced) ++expected;
    // The count is cumulative and checked after each step, so both a missing and an extra
    // announcement are caught at the step that caused it.
    ASSERT_EQ(announced.size(), expected) << "state " << step.state;
    if (step.announced) {
      EXPECT_EQ(announced.back().second, step.state);
    }
  }
  // The fifth step did move the row from finished to waiting, though silently. The last step
  // carried the downloading state in its model but wrote only progress, so waiting is what
  // remains.
  EXPECT_EQ(store.getModelWithUrl("http://h/a.zip")->state, DownloadStateWaiting);
  // Announced from the store's queue, not the writer's thread.
  for (bool fromTest : onTestThread) {
    EXPECT_FALSE(fromTest);
  }

  // A URL without a row: stored state 0, so any state announces.
  DownloadRecord loose = record("http://h/none.zip", DownloadStateFailed);
  store.updateWithModel(loose, StoreUpdateState);
  EXPECT_EQ(announced.back(), std::make_pair(std::string("http://h/none.zip"), int64_t{DownloadStateFailed}));
  // An update announces the state even without a row, but it does not create one.
  EXPECT_FALSE(store.getModelWithUrl("http://h/none.zip"));
}

TEST_F(DownloadStoreTest, ColumnGroupsAndTimes) {
  DownloadStore& store = openStore();
  DownloadRecord model = record("http://h/b.zip");
  store.insertModel(model);
  // Lower bound for the time the store writes. The model's own lastStateTime is never set here, so
  // a value between the two clock readings must come from the store.
  double before = ShellToolbox::nowTimeStamp();

  model.resumeData = "resume-1";
  model.isZip = "YES";
  // The options are bits and can be combined; each one selects the columns to write.
  store.updateWithModel(model, StoreUpdateResumeData | StoreUpdateIsZip | StoreUpdateLastStateTime);
  auto loaded = store.getModelWithUrl(model.url);
  EXPECT_EQ(loaded->resumeData, "resume-1");
  EXPECT_EQ(loaded->isZip, "YES");
  EXPECT_GE(static_cast<double>(loaded->lastStateTime), before);
  EXPECT_LE(static_cast<double>(loaded->lastStateTime), ShellToolbox::nowTimeStamp());
  // The byte count belongs to another group and stays at 0.
  EXPECT_EQ(loaded->tmpFileSize, 0u);

  model.tmpFileSize = 300;
  model.totalFileSize = 1200;
  model.progress = 0.25;
  model.lastSpeedTime = 1.5e15;
  model.intervalFileSize = 42;
  store.updateWithModel(model, StoreUpdateProgressData);
  loaded = store.getModelWithUrl(model.url);
  EXPECT_EQ(loaded->tmpFileSize, 300u);
  EXPECT_EQ(loaded->totalFileSize, 1200u);
  EXPECT_DOUBLE_EQ(loaded->progress, 0.25);
  EXPECT_DOUBLE_EQ(loaded->lastSpeedTime, 1.5e15);
  EXPECT_EQ(loaded->intervalFileSize, 42u);
  // A progress write leaves the state column alone.
  EXPECT_EQ(loaded->state, DownloadStateWaiting);

  // Clearing the field before a full update shows that empty resume data replaces the stored
  // "resume-1" and does not count as "leave unchanged".
  model.resumeData.clear();
  model.state = DownloadStatePaused;
  model.tmpFileSize = 600;
  store.updateWithModel(model, StoreUpdateAllFields);
  loaded = store.getModelWithUrl(model.url);
  EXPECT_EQ(loaded->state, DownloadStatePaused);
  EXPECT_EQ(loaded->tmpFileSize, 600u);
  EXPECT_TRUE(loaded->resumeData.empty());

  EXPECT_TRUE(store.deleteModelWithUrl(model.url));
  EXPECT_FALSE(store.getModelWithUrl(model.url));
}

TEST_F(DownloadStoreTest, QueriesByStateInTheirOrder) {
  DownloadStore& store = openStore();
  // Rows with distinct last-state times, written in this order.
  struct Row {
    const char* url;
    int64_t state;
  } rows[] = {{"http://h/w1", DownloadStateWaiting},     {"http://h/d1", DownloadStateDownloading},
              {"http://h/w2", DownloadStateWaiting},     {"http://h/f1", DownloadStateFinished},
              {"http://h/d2", DownloadStateDownloading}, {"http://h/w3", DownloadStateWaiting}};
  for (const Row& row : rows) {
    DownloadRecord model = record(row.url, row.state);
    store.insertModel(model);
    // An insert does not write the last-state time, so this second write is needed to give the row
    // one. The 2 ms sleep then keeps the times apart, as the order of the queries depends on them.
    store.updateWithModel(model, StoreUpdateLastStateTime);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto urls = [](const std::vector<DownloadRecord>& models) {
    std::vector<std::string> list;
    for (const auto& m : models) list.push_back(m.url);
    return list;
  };
  // Among waiting rows the oldest time wins, so w1 comes before w2 and w3: first asked, first
  // served.
  EXPECT_EQ(store.getWaitingModel()->url, "http://h/w1");
  // Downloading rows go the other way, newest first: d2 was written after d1 and leads both here
  // and in the list below.
  EXPECT_EQ(store.getLastDownloadingModel()->url, "http://h/d2");
  EXPECT_EQ(urls(store.getAllDownloadingData()), (std::vector<std::string>{"http://h/d2", "http://h/d1"}));
  EXPECT_EQ(urls(store.getAllDownloadedData()), (std::vector<std::string>{"http://h/f1"}));
  // Six rows less the one finished.
  EXPECT_EQ(store.getAllUnDownloadedData().size(), 5u);
  EXPECT_EQ(store.getAllWaitingData().size(), 3u);
  EXPECT_EQ(store.getAllCacheData().size(), 6u);
  // An option that names no query gives an empty list, and the single-record form gives no record,
  // even though a row for w1 exists.
  EXPECT_TRUE(store.getRecordsWithOption(9).empty());
  EXPECT_FALSE(store.getModelWithOption(1, "http://h/w1"));

  // The same URL twice: the last row read answers.
  DownloadRecord twice = record("http://h/w1", DownloadStatePaused);
  twice.vid = "second";
  // The insert does not look for an existing row with the same URL, so both rows now stand in the
  // table.
  store.insertModel(twice);
  EXPECT_EQ(store.getModelWithUrl("http://h/w1")->vid, "second");
}

TEST_F(DownloadStoreTest, ValuesAreBoundNeverSpliced) {
  DownloadStore& store = openStore();
  // Pasted into the SQL text, this URL would close the quoted string and drop the table. Bound as
  // a parameter it is plain data, and the lookup finds it unchanged.
  std::string nasty = "http://h/x'; DROP TABLE t_videoCaches; --";
  DownloadRecord model = record(nasty);
  model.fileName = "it's \"quoted\"";
  ASSERT_TRUE(store.insertModel(model));
  auto loaded = store.getModelWithUrl(nasty);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->fileName, "it's \"quoted\"");
  EXPECT_EQ(store.getAllCacheData().size(), 1u);
  // The delete takes the same URL, so its condition must be bound too. The empty list afterwards
  // shows that it matched the row.
  EXPECT_TRUE(store.deleteModelWithUrl(nasty));
  EXPECT_TRUE(store.getAllCacheData().empty());
}

TEST_F(DownloadStoreTest, DamagedFileGivesNoRecordsAndNoCrash) {
  std::string path = root.file("broken.sqlite");
  // 4096 letters do not form an SQLite header. SQLite may open such a file without complaint and
  // report the error only when a statement first reads it, so the single calls are tested and not
  // just the opening.
  test::writeFile(path, std::string(4096, 'x'));
  DownloadStore store(bus, path);
  EXPECT_FALSE(store.insertModel(record("http://h/a")));
  EXPECT_FALSE(store.getModelWithUrl("http://h/a"));
  EXPECT_TRUE(store.getAllCacheData().empty());
  DownloadRecord model = record("http://h/a", DownloadStateFinished);
  store.updateWithModel(model, StoreUpdateAllFields);  // fails quietly
  // The failed calls must leave the damaged file byte for byte as it was, and must not put a fresh
  // database in its place.
  EXPECT_EQ(test::readFile(path), std::string(4096, 'x'));  // nothing overwritten
}

TEST_F(DownloadStoreTest, LocalPathIsTheLastUrlPartInCaches) {
  // The name is whatever follows the last slash, query included, so "pkg.zip?x=1" stays whole. A
  // part that is empty or ".." names no file, and the store's database or its journal would be
  // overwritten. Those URLs get "download-" and the MD5 of the full URL instead.
  struct Case {
    const char* url;
    std::string name;
  } cases[] = {
      {"http://h/a/pkg.zip?x=1", "pkg.zip?x=1"},
      {"http://h/resource/3.zip", "3.zip"},
      {"nopath", "nopath"},
      {"http://h/a/", "download-" + md5HexString("http://h/a/")},
      {"http://h/a/..", "download-" + md5HexString("http://h/a/..")},
      {"http://h/DVDownloadVideoCaches.sqlite", "download-" + md5HexString("http://h/DVDownloadVideoCaches.sqlite")},
      {"http://h/DVDownloadVideoCaches.sqlite-journal",
       "download-" + md5HexString("http://h/DVDownloadVideoCaches.sqlite-journal")},
  };
  for (const Case& c : cases) {
    DownloadRecord model;
    // A new record for each case is necessary, since a record keeps the first path it computes.
    model.url = c.url;
    EXPECT_EQ(model.localPath(folders), folders.caches() + "/" + c.name) << c.url;
  }
  DownloadRecord kept;
  kept.url = "http://h/one.zip";
  std::string first = kept.localPath(folders);
  // Changing the URL after the first call no longer changes the path, so a record needs its final
  // URL before localPath is first asked for.
  kept.url = "http://h/two.zip";
  EXPECT_EQ(kept.localPath(folders), first);  // computed once and kept
}

}  // namespace
}  // namespace vorel
