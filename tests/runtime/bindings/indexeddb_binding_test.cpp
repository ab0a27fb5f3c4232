// The indexedDB class of vorel_native in the runtime's engine, on real
// SQLite files under the work folder: opening with versions and upgrades,
// object stores with in-line, default and generated keys, adds, puts,
// gets, deletes, counts, indexes and cursors, results in a later drain and
// in call order, values kept exactly (texts whatever they hold, numbers,
// booleans, null, nested values), and the data read back after a restart
// and by the sqlite3 command-line tool.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/core/async_tasks.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/layer_systems.h"
#include "runtime/storage/open_databases.h"
#include "runtime/storage/sqlite_helper.h"
#include "tests/runtime/bindings/native_test_support.h"

namespace vorel {
namespace {

const char* kRecorder =
    "var events = [];"
    "var db = null;"
    "function describe(v) {"
    "  if (v === undefined) return '';"
    "  if (v !== null && typeof v === 'object') return '[db]';"
    "  return String(v);"
    "}"
    // An upgrade records its version, as the page's indexedDB does.
    "function cb(key, version) {"
    "  return {"
    "    onUpgradeNeeded: function (d) {"
    "      events.push(key + ':upgrade ' + describe(d)); db = d;"
    "      if (version !== undefined) d.db_setVersion(version);"
    "    },"
    "    onSuccess: function (v) { events.push(key + ':success ' + describe(v)); if (v && typeof v === 'object') db = v; },"
    "    onError: function (v) { events.push(key + ':error ' + describe(v)); }"
    "  };"
    "}"
    "function heard() { var e = events.join(' ; '); events = []; return e; }";

class IndexedDBTest : public test::NativeFunctionTest {
 protected:
  void SetUp() override {
    NativeFunctionTest::SetUp();
    startEngine();
  }
  void TearDown() override {
    if (context) context->io->closeDatabases(*context);  // as the runtime's stop does
    NativeFunctionTest::TearDown();
  }
  void startEngine() {
    start();
    context->asyncTasks.reset(new AsyncTaskSystem(context.get()));
    ASSERT_TRUE(context->asyncTasks->start());
    eval(kRecorder);
  }
  // The engine and its context go, as at a runtime's stop.
  void restart() {
    context->scriptEngine->destroy();
    context->io->closeDatabases(*context);
    context.reset();
    startEngine();
  }
  // Runs the script, then the frame's drain; the events heard.
  std::string run(const std::string& source) {
    eval(source);
    const std::string before = eval("events.join(' ; ')");
    EXPECT_EQ(before, "") << "results wait for a later frame: " << source;
    context->asyncTasks->drainMainThreadQueue();
    return eval("heard()");
  }
  // The database of the file opened with version 1 and the stores made.
  void openGame() {
    ASSERT_EQ(run("vorel_native.indexedDB.open('game', 1, cb('o', 1))"), "o:upgrade [db] ; o:success [db]");
  }
  std::string sqliteTool(const std::string& file, const std::string& sql) {
    const std::string command = "/usr/bin/sqlite3 '" + file + "' \"" + sql + "\" 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[512];
      while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
      pclose(pipe);
    }
    return out;
  }
  std::string databaseFile(const std::string& name) { return dir.file("work/databases/" + name); }
};

TEST_F(IndexedDBTest, OpenAnnouncesAnUpgradeOnlyWhenTheVersionRises) {
  EXPECT_EQ(run("vorel_native.indexedDB.open('saves', 2, cb('a', 2))"), "a:upgrade [db] ; a:success [db]");
  EXPECT_EQ(run("vorel_native.indexedDB.open('saves', 2, cb('b', 2))"), "b:success [db]");
  EXPECT_EQ(run("vorel_native.indexedDB.open('saves', 1, cb('c', 1))"), "c:success [db]");
  EXPECT_EQ(run("vorel_native.indexedDB.open('saves', 0, cb('d', 0))"), "d:success [db]");
  EXPECT_EQ(run("vorel_native.indexedDB.open('saves', 'x', cb('e'))"), "e:success [db]");
  EXPECT_EQ(run("vorel_native.indexedDB.open('saves', 5, cb('f', 5))"), "f:upgrade [db] ; f:success [db]");
  EXPECT_EQ(sqliteTool(databaseFile("saves"), "PRAGMA user_version;"), "5\n");
  EXPECT_EQ(run("vorel_native.indexedDB.open('fresh', 0, cb('g', 0))"), "g:success [db]");
  // An upgrade that never recorded its version (it did not finish) is
  // announced again, from the version stored.
  EXPECT_EQ(run("vorel_native.indexedDB.open('half', 3, cb('h'))"), "h:upgrade [db] ; h:success [db]");
  EXPECT_EQ(run("vorel_native.indexedDB.open('half', 3, cb('i', 3))"), "i:upgrade [db] ; i:success [db]");
  EXPECT_EQ(run("vorel_native.indexedDB.open('half', 3, cb('j'))"), "j:success [db]");
  // Without a callback nothing is opened.
  eval("vorel_native.indexedDB.open('nobody', 1)");
  context->asyncTasks->drainMainThreadQueue();
  EXPECT_EQ(::access(databaseFile("nobody").c_str(), F_OK), -1);
  EXPECT_EQ(eval("typeof vorel_native.indexedDB.prototype"), "object");
  EXPECT_EQ(eval("try { new vorel_native.indexedDB(); 'made' } catch (e) { 'refused' }"), "refused");
}

TEST_F(IndexedDBTest, NamesThatWouldLeaveTheFolderAreRefused) {
  for (const char* name : {"../escape", "a/b", "..", ".", "", "x\\\\y"}) {
    EXPECT_EQ(run(std::string("vorel_native.indexedDB.open('") + name + "', 1, cb('r'))"), "r:error false") << name;
  }
  EXPECT_EQ(::access(dir.file("work/escape").c_str(), F_OK), -1);
  EXPECT_EQ(loggedCount(LOG_WARNING, "refused database name"), 6u);
}

TEST_F(IndexedDBTest, StoresAndTheirKeys) {
  openGame();
  eval("db.db_createObjectStore('players', {keyPath: 'name', autoIncrement: true});"
       "db.db_createObjectStore('items');"
       "db.db_createObjectStore('odd', {keyPath: 5})");
  EXPECT_EQ(eval("db.store_getKeyPath('players') + ' ' + db.store_getKeyPath('items') + ' ' + db.store_getKeyPath('odd')"),
            "name id id");
  EXPECT_EQ(eval("db.trans_objectStore('players') + ' ' + db.trans_objectStore('none')"), "true false");
  eval("db.db_deleteObjectStore('odd')");
  EXPECT_EQ(eval("String(db.trans_objectStore('odd'))"), "false");
  EXPECT_EQ(sqliteTool(databaseFile("game"), "SELECT name FROM pragma_table_info('players') WHERE pk = 1;"), "name\n");
  // A database function on something else does nothing: it answers
  // undefined, and a transaction's write false.
  for (const char* call : {"store_getKeyPath.call({}, 'players')", "store_keyPath.call({}, 'players')",
                           "db_storeNames.call({})", "db_version.call({})", "store_add.call({}, 'players')"}) {
    EXPECT_EQ(eval(std::string("String(vorel_native.indexedDB.prototype.") + call + ")"), "undefined") << call;
  }
  for (const char* call : {"db_begin.call({})", "db_commit.call({})", "db_rollback.call({})"}) {
    EXPECT_EQ(eval(std::string("String(vorel_native.indexedDB.prototype.") + call + ")"), "false") << call;
  }
}

TEST_F(IndexedDBTest, AddPutGetDeleteAndCount) {
  openGame();
  eval("db.db_createObjectStore('players', {keyPath: 'name'})");
  // An add answers with the row's key as JSON.
  EXPECT_EQ(run("db.store_add('players', cb('a1'), {name: 'ann', score: 10, alive: true, bag: {x: 1}, list: [1], none: null});"
                "db.store_add('players', cb('a2'), {name: 'bob', score: 2.5});"
                "db.store_add('players', cb('a3'), {name: 'ann', score: 99});"
                "db.store_add('players', cb('a4'), {score: 1})"),
            "a1:success \"ann\" ; a2:success \"bob\" ; a3:error false ; a4:error false")
      << "a row needs its key";
  EXPECT_EQ(sqliteTool(databaseFile("game"), "SELECT name, score, alive, typeof(alive), bag FROM players ORDER BY name;"),
            "ann|10|true|blob|{\"x\":1}\nbob|2.5||null|\n");

  // Rows come back as JSON holding every stored value; number keys work.
  EXPECT_EQ(run("db.store_get('players', cb('g1'), 'name', 'ann');"
                "db.store_get('players', cb('g2'), 'name', 'nobody');"
                "db.store_get('players', cb('g3'), 'name', 5);"
                "db.store_get('players', cb('g4'), 'name', {})"),
            "g1:success {\"name\":\"ann\",\"score\":10,\"alive\":true,\"bag\":{\"x\":1},\"list\":[\"a\",1],\"none\":null} ; "
            "g2:success  ; g3:success  ; g4:error false");

  // A put replaces the whole row: what was put is what reads back.
  EXPECT_EQ(run("db.store_put('players', cb('p1'), 'name', {name: 'bob', level: 3});"
                "db.store_put('players', cb('p2'), 'name', {name: 'cid', score: 1})"),
            "p1:success \"bob\" ; p2:success \"cid\"");
  EXPECT_EQ(run("db.store_get('players', cb('g5'), 'name', 'bob')"), "g5:success {\"name\":\"bob\",\"level\":3}");

  // Without a key every record counts.
  EXPECT_EQ(run("db.store_count('players', cb('c1'));"
                "db.store_delete('players', cb('d1'), 'bob');"
                "db.store_delete('players', cb('d2'), {});"
                "db.store_count('players', cb('c2'), null)"),
            "c1:success 3 ; d1:success  ; d2:error false ; c2:success 2");
  // Number keys: stored, found, counted and deleted as numbers.
  eval("db.db_createObjectStore('items')");
  EXPECT_EQ(run("db.store_add('items', cb('i1'), {id: 5, kind: 'sword'});"
                "db.store_add('items', cb('i2'), {id: 6});"
                "db.store_add('items', cb('i3'), {id: '5', kind: 'a text key'});"
                "db.store_get('items', cb('g6'), 'id', 5);"
                "db.store_count('items', cb('c3'), '5');"
                "db.store_delete('items', cb('d3'), 6);"
                "db.store_count('items', cb('c4'))"),
            "i1:success 5 ; i2:success 6 ; i3:success \"5\" ; g6:success {\"id\":5,\"kind\":\"sword\"} ; "
            "c3:success 1 ; d3:success  ; c4:success 2");
  // Nothing happens for an empty store name or a count without a callback.
  EXPECT_EQ(run("db.store_add('', cb('n1'), {id: 1});"
                "db.store_put('', cb('n3'), 'id', {id: 1}); db.store_count('items')"),
            "");
  // Without a key of its own or from the store a value is refused, and the
  // request hears so.
  EXPECT_EQ(run("db.store_add('items', cb('n2'), {}); db.store_add('items', cb('n4'), {bag: {}})"),
            "n2:error false ; n4:error false");
  // A value that holds itself cannot be stored.
  EXPECT_EQ(run("var loop = {id: 9}; loop.self = loop; db.store_add('items', cb('n5'), loop)"), "n5:error false");
}

// A store made with autoIncrement numbers the rows added without a key.
TEST_F(IndexedDBTest, AutoIncrementStoresGenerateKeys) {
  openGame();
  eval("db.db_createObjectStore('log', {keyPath: 'n', autoIncrement: true})");
  EXPECT_EQ(run("db.store_add('log', cb('a'), {text: 'one'});"
                "db.store_add('log', cb('b'), {text: 'two'});"
                "db.store_add('log', cb('c'), {n: 10, text: 'ten'});"
                "db.store_add('log', cb('d'), {text: 'eleven'});"
                "db.store_openCursor('log', cb('all'))"),
            "a:success 1 ; b:success 2 ; c:success 10 ; d:success 11 ; all:success "
            "[{\"n\":1,\"text\":\"one\"},{\"n\":2,\"text\":\"two\"},{\"n\":10,\"text\":\"ten\"},{\"n\":11,\"text\":\"eleven\"}]");
}

// Values that are not objects with their key inside are kept whole under
// the key given, or under the store's next key.
TEST_F(IndexedDBTest, ValuesKeptWholeUnderTheirOwnKeys) {
  openGame();
  eval("db.db_createObjectStore('kv'); db.db_createObjectStore('made', {autoIncrement: true})");
  struct Case {
    const char* call;
    const char* heard;
  };
  const Case cases[] = {
      {"db.store_put('kv', cb('p'), 'id', 42, 'k')", "p:success \"k\""},
      {"db.store_add('kv', cb('a'), 'text', 7)", "a:success 7"},
      {"db.store_put('kv', cb('p'), 'id', [1, 'a', [null]], 'arr')", "p:success \"arr\""},
      {"db.store_add('kv', cb('a'), null, 'nul')", "a:success \"nul\""},
      {"db.store_add('kv', cb('a'), true, '7')", "a:success \"7\""},
      {"db.store_add('kv', cb('a'), {id: 9, b: 2}, 'obj')", "a:success \"obj\""},
      {"db.store_add('kv', cb('a'), 'again', 7)", "a:error false"},
      {"db.store_add('kv', cb('a'), 1, {})", "a:error false"},
      {"db.store_add('kv', cb('a'), 1)", "a:error false"},
      {"db.store_add('made', cb('m'), 'first')", "m:success 1"},
      {"db.store_add('made', cb('m'), {})", "m:success 2"},
      {"db.store_put('made', cb('m'), 'id', [], 'name')", "m:error false"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.call), c.heard) << c.call;
  EXPECT_EQ(run("db.store_get('kv', cb('g'), 'id', 7); db.store_get('kv', cb('g'), 'id', '7');"
                "db.store_get('kv', cb('g'), 'id', 'obj'); db.store_get('kv', cb('g'), 'id', 9)"),
            "g:success {\"id\":7,\"vorel:value\":[\"v\",\"text\"]} ; g:success {\"id\":\"7\",\"vorel:value\":[\"v\",true]} ; "
            "g:success {\"id\":\"obj\",\"vorel:value\":[\"v\",{\"id\":9,\"b\":2}]} ; g:success ");
  EXPECT_EQ(run("db.store_count('kv', cb('c'), '7'); db.store_count('kv', cb('c'), 7); db.store_count('kv', cb('c'), 'x');"
                "db.store_count('kv', cb('c'), {}); db.store_count('kv', cb('c'))"),
            "c:success 1 ; c:success 1 ; c:success 0 ; c:error false ; c:success 6");
  EXPECT_EQ(run("db.store_delete('kv', cb('d'), '7'); db.store_count('kv', cb('c'), 7)"), "d:success  ; c:success 1");
  EXPECT_EQ(eval("db.store_getAutoIncrement('made') + ' ' + db.store_getAutoIncrement('kv')"), "true false");
  restart();
  ASSERT_EQ(run("vorel_native.indexedDB.open('game', 1, cb('o', 1))"), "o:success [db]");
  EXPECT_EQ(eval("String(db.store_getAutoIncrement('made'))"), "true");
  EXPECT_EQ(run("db.store_add('made', cb('m'), 'third')"), "m:success 3");
}

TEST_F(IndexedDBTest, TextsAreKeptExactlyAndNeverRunAsStatements) {
  openGame();
  eval("db.db_createObjectStore('odd \"store\"', {keyPath: 'k'})");
  EXPECT_EQ(eval("String(db.trans_objectStore('odd \"store\"'))"), "true");
  const std::string nasty = "O'Brien \\\"q\\\" ); DROP TABLE x; --";
  EXPECT_EQ(run("db.store_add('odd \"store\"', cb('a'), {k: \"" + nasty + "\", 'we\\'ird col': 'v\\'1'})"),
            "a:success \"O'Brien \\\"q\\\" ); DROP TABLE x; --\"");
  EXPECT_EQ(run("db.store_get('odd \"store\"', cb('g'), 'k', \"" + nasty + "\")"),
            "g:success {\"k\":\"O'Brien \\\"q\\\" ); DROP TABLE x; --\",\"we'ird col\":\"v'1\"}");
  EXPECT_EQ(run("db.store_put('odd \"store\"', cb('p'), 'k', {k: \"" + nasty + "\", 'we\\'ird col': \"it's\"})"),
            "p:success \"O'Brien \\\"q\\\" ); DROP TABLE x; --\"");
  EXPECT_EQ(sqliteTool(databaseFile("game"), "SELECT \\\"we'ird col\\\" FROM \\\"odd \\\"\\\"store\\\"\\\"\\\";"), "it's\n");
  // A store name that tries to add a statement names a table that does not exist.
  EXPECT_EQ(run("db.store_add('x; DROP TABLE \"odd \"\"store\"\"\"; --', cb('i'), {k: 1})"), "i:error false");
  EXPECT_EQ(eval("String(db.trans_objectStore('odd \"store\"'))"), "true");
}

TEST_F(IndexedDBTest, IndexesCursorsAndClear) {
  openGame();
  eval("db.db_createObjectStore('scores', {keyPath: 'player'});"
       "db.store_createIndex('scores', 'byMail', 'mail', true);"
       "db.store_createIndex('', 'ignored', 'mail', true)");
  EXPECT_EQ(sqliteTool(databaseFile("game"), "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%';"),
            "byMail\n");
  EXPECT_EQ(run("db.store_openCursor('scores', cb('e'))"), "e:success []");
  EXPECT_EQ(run("db.store_add('scores', cb('a'), {player: 'a', mail: 'm@x'});"
                "db.store_add('scores', cb('b'), {player: 'b', mail: 'm@x'})"),
            "a:success \"a\" ; b:error false")
      << "the unique index refuses a second row with the same mail";
  eval("db.store_deleteIndex('scores', 'byMail')");
  EXPECT_EQ(run("db.store_add('scores', cb('c'), {player: 'c', mail: 'm@x'});"
                "db.store_openKeyCursor('scores', cb('k'), 'player');"
                "db.store_openCursor('scores', cb('all'))"),
            "c:success \"c\" ; k:success [{\"player\":\"a\"},{\"player\":\"c\"}] ; "
            "all:success [{\"player\":\"a\",\"mail\":\"m@x\"},{\"player\":\"c\",\"mail\":\"m@x\"}]");
  EXPECT_EQ(run("db.store_clear('scores', cb('cl')); db.store_add('scores', cb('after'), {player: 'd'});"
                "db.store_openCursor('scores', cb('left'))"),
            "cl:success  ; after:success \"d\" ; left:success [{\"player\":\"d\"}]")
      << "clearing empties the store and keeps it";
  EXPECT_EQ(run("db.store_openCursor('nowhere', cb('n'))"), "n:error false");
}

TEST_F(IndexedDBTest, ClosedAndDeletedDatabases) {
  openGame();
  eval("db.db_createObjectStore('s')");
  eval("var kept = db; kept.db_close()");
  EXPECT_EQ(run("kept.store_add('s', cb('a'), {id: 1}); kept.store_openCursor('s', cb('c'))"),
            "a:error false ; c:error false");
  EXPECT_EQ(eval("String(kept.trans_objectStore('s'))"), "false");
  eval("kept.db_close()");  // a second close does nothing
  ASSERT_EQ(::access(databaseFile("game").c_str(), F_OK), 0);
  eval("vorel_native.indexedDB.deleteDatabase('game'); vorel_native.indexedDB.deleteDatabase('missing');"
       "vorel_native.indexedDB.deleteDatabase('../work')");
  EXPECT_EQ(::access(databaseFile("game").c_str(), F_OK), -1);
  EXPECT_EQ(::access(dir.file("work").c_str(), F_OK), 0);
}

// Two runs in one process: the stop of one closes its own databases only,
// and the other's go on reading and writing.
TEST_F(IndexedDBTest, AnotherRunsStopLeavesThisRunsDatabasesOpen) {
  openGame();
  eval("db.db_createObjectStore('players', {keyPath: 'name'})");
  EXPECT_EQ(run("db.store_add('players', cb('a'), {name: 'ann'})"), "a:success \"ann\"");
  {
    // The other run opens a database of its own, then stops. (Without an
    // engine: script engines of two runs do not yet live side by side.)
    NativeContext other(test::assembledRuntimeWith(gameFiles_, runOptions_));
    sqlite3* theirs = nullptr;
    ASSERT_TRUE(OpenDatabases::of(other)->open(databaseFile("theirs"), &theirs));
    ASSERT_TRUE(SqliteHelper::exec(theirs, "CREATE TABLE t (id)"));
    other.stop(false);  // the options are the first run's too
    EXPECT_EQ(other.databases->count(), 0u) << "its own are closed";
  }
  EXPECT_EQ(run("db.store_add('players', cb('b'), {name: 'bob'}); db.store_count('players', cb('c'))"),
            "b:success \"bob\" ; c:success 2");
  EXPECT_EQ(run("db.store_get('players', cb('g'), 'name', 'ann')"), "g:success {\"name\":\"ann\"}");
  EXPECT_EQ(sqliteTool(databaseFile("game"), "SELECT name FROM players ORDER BY name;"), "ann\nbob\n");
}

TEST_F(IndexedDBTest, CmpComparesTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"cmp(10, 9)", "-1"}, {"cmp('a', 'ab')", "-1"}, {"cmp('ab', 'a')", "1"}, {"cmp('x', 'x')", "0"},
      {"cmp('b', 'a')", "1"}, {"cmp()", "0"},        {"cmp('\\u00e9', 'z')", "1"},
  };
  for (const auto& [call, expected] : cases) {
    EXPECT_EQ(eval(std::string("vorel_native.indexedDB.") + call), expected) << call;
  }
}

TEST_F(IndexedDBTest, DataOutlivesARestart) {
  openGame();
  eval("db.db_createObjectStore('players', {keyPath: 'name'})");
  EXPECT_EQ(run("db.store_add('players', cb('a'), {name: 'ann', score: 3})"), "a:success \"ann\"");
  restart();
  EXPECT_EQ(run("vorel_native.indexedDB.open('game', 1, cb('o', 1))"), "o:success [db]");
  EXPECT_EQ(run("db.store_openCursor('players', cb('c'))"), "c:success [{\"name\":\"ann\",\"score\":3}]");
  EXPECT_EQ(eval("db.store_getKeyPath('players')"), "name");
  EXPECT_EQ(sqliteTool(databaseFile("game"), "SELECT name || '=' || score FROM players;"), "ann=3\n");
}

// A database file holds at most the option indexedDBQuota: a write past
// it fails with QuotaExceededError and keeps nothing of itself, what was
// stored before stays, and a file already larger than a later, smaller
// bound still reads and takes in what fits where it deleted.
TEST_F(IndexedDBTest, ADatabaseHoldsAtMostItsQuota) {
  runOptions_->set(kIndexedDBQuotaOption, "262144");
  openGame();
  eval("db.db_createObjectStore('blobs');"
       "var big = new Array(40001).join('b');"
       "var kept = 0, refused = [];"
       "var counter = { onSuccess: function () { kept++; },"
       "                onError: function (v, name) { refused.push(name); } };"
       "for (var i = 0; i < 20; i++) db.store_put('blobs', counter, 'id', {id: i, v: big});");
  context->asyncTasks->drainMainThreadQueue();
  const int kept = std::stoi(eval("kept"));
  EXPECT_GE(kept, 3);
  EXPECT_LT(kept, 20);
  EXPECT_EQ(eval("refused.length + kept"), "20");
  EXPECT_EQ(eval("refused[0]"), "QuotaExceededError");
  EXPECT_EQ(run("db.store_count('blobs', cb('c'))"), "c:success " + std::to_string(kept));

  // A smaller bound later: everything still reads; a deletion makes room.
  restart();
  runOptions_->set(kIndexedDBQuotaOption, "65536");
  ASSERT_EQ(run("vorel_native.indexedDB.open('game', 1, cb('o', 1))"), "o:success [db]");
  EXPECT_EQ(run("db.store_count('blobs', cb('c'))"), "c:success " + std::to_string(kept));
  eval("var big = new Array(40001).join('b');");
  EXPECT_EQ(run("db.store_put('blobs', cb('p'), 'id', {id: 99, v: big + big})"), "p:error false");
  EXPECT_EQ(run("db.store_delete('blobs', cb('d'), 0); db.store_put('blobs', cb('q'), 'id', {id: 99, v: 'small'})"),
            "d:success  ; q:success 99");
  runOptions_->remove(kIndexedDBQuotaOption);
}

}  // namespace
}  // namespace vorel
