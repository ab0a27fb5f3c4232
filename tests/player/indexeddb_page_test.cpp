// indexedDB as a game page uses it, in vorel-player on a game folder:
// transactions that abort or refuse writes, versions and store names,
// cursors both ways, errors by name, stores without a key path, indexes
// found by name in a later run, and a database written the way earlier
// versions wrote it read back as it was. Each page prints "idb <case>
// <what it saw>" with console.log; the test reads standard output.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/player/page_server.h"
#include "tests/player/player_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {


// Runs the page (its script inside index.html) from a folder under dir.
test::PlayerRun runPage(const test::TempDir& dir, const std::string& script, int frames = 40) {
  // The game folder and the player's home both have fixed names under `dir`, so calling this twice
  // with one TempDir replaces the page but keeps the databases of the first run. The tests that
  // need a later run depend on that; a fresh TempDir starts with no databases.
  const std::string game = dir.file("game");
  std::filesystem::create_directories(game);
  // The script is pasted as it is into the page, so it must not contain a closing script tag,
  // which would end it early.
  test::writeFile(game + "/index.html", "<html><body><script>\n" + script + "\n</script></body></html>");
  // `frames` bounds how long the page lives: every callback must have fired by then or its line is
  // missing from the output. At the display's pace of 60 a second, the default 40 frames last
  // about 667 ms.
  return test::runPlayer({"--headless", "--size", "64x64", "--frames", std::to_string(frames), "--console", game},
                         dir.file("home"));
}

// The database file of that name under the player's data folder.
std::string databaseFile(const test::TempDir& dir, const std::string& name) {
  // This form of the iterator throws when the home folder does not exist, so a player run has to
  // come first.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("home"))) {
    // A database is stored under its bare name, with no extension. Asking for the parent folder
    // "databases" as well keeps a file that merely shares the name elsewhere under the home folder
    // from being taken for it.
    if (entry.path().filename() == name && entry.path().parent_path().filename() == "databases") {
      return entry.path().string();
    }
  }
  // Nothing found gives an empty path; the callers assert against it before they hand the path to
  // runSql().
  return std::string();
}

// Runs one or more statements, separated by semicolons, straight on a database file. sqlite3_exec
// stops at the first error, and without an explicit transaction the statements before it stay
// applied. sqlite3_open creates a file that is missing, so a wrong path shows up as failing SQL or
// not at all. The tests call this between two player runs, when no player has the file open.
bool runSql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // The && keeps sqlite3_exec from running on a handle whose open failed.
  bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // Closed after a failed open too, since SQLite usually hands back a handle that must be released
  // even then; closing a null handle does nothing.
  sqlite3_close(db);
  return ok;
}

// Each case prints one line; "idb" lines sorted.
const char* kTransactionsPage = R"(
function say(name, text) { console.log('idb ' + name + ' ' + text); }
function nameOf(f) { try { f(); return 'no error'; } catch (e) { return e.name; } }
var upgradeOld = null;
var open = indexedDB.open('rules', 3);
open.onupgradeneeded = function (e) {
  upgradeOld = e.oldVersion + '->' + e.newVersion;
  var db = e.target.result;
  db.createObjectStore('kv');
  db.createObjectStore('made', {autoIncrement: true});
  db.createObjectStore('people', {keyPath: 'name'});
};
open.onsuccess = function (e) {
  var db = e.target.result;
  say('upgrade', upgradeOld);
  say('store-names', db.objectStoreNames.length + ' ' + Array.prototype.slice.call(db.objectStoreNames).join(','));
  say('not-found', nameOf(function () { db.transaction('nosuch'); }) + ' ' +
      nameOf(function () { db.transaction(['kv', 'nosuch'], 'readwrite'); }));
  var ro = db.transaction(['kv', 'people']).objectStore('kv');
  say('readonly', [function () { ro.put(1, 'a'); }, function () { ro.add(1, 'a'); }, function () { ro.delete('a'); },
                   function () { ro.clear(); }].map(nameOf).join(','));

  var tx = db.transaction(['kv', 'made', 'people'], 'readwrite');
  var events = [];
  tx.objectStore('kv').put('kept?', 'k1');
  var kv = tx.objectStore('kv');
  say('keypaths', JSON.stringify([kv.keyPath, tx.objectStore('made').keyPath, tx.objectStore('people').keyPath]));
  var req = tx.objectStore('people').add({name: 'ann'});
  req.onsuccess = function () { events.push('request success'); };
  req.onerror = function (ev) { events.push('request ' + req.error.name); };
  tx.oncomplete = function () { events.push('complete'); };
  tx.onabort = function () { events.push('abort'); };
  tx.abort();
  say('abort-throws-twice', nameOf(function () { tx.abort(); }));
  setTimeout(function () {
    say('abort-events', events.join(','));
    var check = db.transaction(['kv', 'people'], 'readwrite');
    check.objectStore('kv').get('k1').onsuccess = function (ev) { say('abort-undone-kv', String(ev.target.result)); };
    check.objectStore('people').count().onsuccess = function (ev) { say('abort-undone-people', ev.target.result); };
    var people = check.objectStore('people');
    people.add({name: 'bob'});
    var dup = people.add({name: 'bob', again: true});
    dup.onerror = function () { say('duplicate', dup.error.name); };
    var made = check.db.transaction('made', 'readwrite').objectStore('made');
    made.add({v: 'first'}).onsuccess = function (ev) {
      var key = ev.target.result;
      made.get(key).onsuccess = function (g) { say('generated-key-value', key + ' ' + JSON.stringify(g.target.result)); };
    };
  }, 300);
};
)";

// The page aborts a transaction that holds one put and one add, then looks again from a timer 300
// ms later, about 18 frames into the 40, once the abort's events have come. In that second
// transaction the count is requested before 'bob' is added, so its 0 speaks only of 'ann', whose
// add was undone. The generated key is tried in a transaction of its own, because the duplicate
// 'bob' fails unprevented and aborts the one it is in.
TEST(IndexedDBPage, TransactionsStoresAndErrorsBehaveAsAPageExpects) {
  test::TempDir dir;
  test::PlayerRun run = runPage(dir, kTransactionsPage);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The list has to be in byte order itself, because only the output is sorted before the
  // comparison; a new case goes in at its sorted place. Order inside a line still counts: the
  // pending add gets its AbortError before the transaction's abort event. The first generated key
  // is 1, and it is absent from the value because that store has no key path.
  const std::vector<std::string> expected = {
      "idb abort-events request AbortError,abort",
      "idb abort-throws-twice InvalidStateError",
      "idb abort-undone-kv undefined",
      "idb abort-undone-people 0",
      "idb duplicate ConstraintError",
      "idb generated-key-value 1 {\"v\":\"first\"}",
      "idb keypaths [null,null,\"name\"]",
      "idb not-found NotFoundError NotFoundError",
      "idb readonly ReadOnlyError,ReadOnlyError,ReadOnlyError,ReadOnlyError",
      "idb store-names 3 kv,made,people",
      "idb upgrade 0->3",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "idb "), expected) << run.out << run.err;
}

// Cursors both ways, over a store and over an index, and cursors that
// change what they pass.
const char* kCursorPage = R"(
function say(name, text) { console.log('idb ' + name + ' ' + text); }
function walk(name, request, show) {
  var seen = [];
  request.onsuccess = function (e) {
    var c = e.target.result;
    if (!c) { say(name, seen.join(' ')); return; }
    seen.push(show(c));
    c.continue();
  };
}
var open = indexedDB.open('walks', 1);
open.onupgradeneeded = function (e) {
  var store = e.target.result.createObjectStore('scores', {keyPath: 'id'});
  store.createIndex('byScore', 'sc');
};
open.onsuccess = function (e) {
  var db = e.target.result;
  var tx = db.transaction('scores', 'readwrite');
  var s = tx.objectStore('scores');
  [[3, 30], [1, 20], [2, 10], [4, 20]].forEach(function (p) { s.put({id: p[0], sc: p[1]}); });
  tx.oncomplete = function () {
    var r = db.transaction('scores').objectStore('scores');
    walk('next', r.openCursor(), function (c) { return c.key; });
    walk('prev', r.openCursor(null, 'prev'), function (c) { return c.key; });
    walk('one-key', r.openCursor(2), function (c) { return c.key + ':' + c.value.sc; });
    walk('index-next', r.index('byScore').openCursor(), function (c) { return c.key + '/' + c.primaryKey; });
    walk('index-prev', r.index('byScore').openCursor(null, 'prev'), function (c) { return c.key + '/' + c.primaryKey; });
    walk('index-prevunique', r.index('byScore').openCursor(null, 'prevunique'), function (c) { return c.key; });
    var w = db.transaction('scores', 'readwrite').objectStore('scores');
    w.openCursor().onsuccess = function (ev) {
      var c = ev.target.result;
      if (!c) {
        walk('after-changes', db.transaction('scores').objectStore('scores').openCursor(),
             function (d) { return d.key + ':' + d.value.sc; });
        return;
      }
      if (c.key === 1) c.delete();
      if (c.key === 2) c.update({id: 2, sc: 99});
      c.continue();
    };
  };
};
)";

// The six read walks share a transaction opened before the writing one over the same store, so
// they see the records as first put, and the writer waits for them. The walk named after-changes
// is opened when the writing cursor reaches its end, and its transaction in turn starts only after
// the writer's has finished.
TEST(IndexedDBPage, CursorsWalkBothWaysAndChangeWhatTheyPass) {
  test::TempDir dir;
  test::PlayerRun run = runPage(dir, kCursorPage);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The scores by id are 1:20, 2:10, 3:30 and 4:20. The index orders by score and then by id,
  // which gives 10/2 20/1 20/4 30/3; 'prev' reverses both parts, so 20/4 comes before 20/1, and
  // 'prevunique' shows the shared score 20 once. The writing cursor deletes id 1 and sets id 2 to
  // 99, and goes on past both to leave 3 and 4 as they were.
  const std::vector<std::string> expected = {
      "idb after-changes 2:99 3:30 4:20",
      "idb index-next 10/2 20/1 20/4 30/3",
      "idb index-prev 30/3 20/4 20/1 10/2",
      "idb index-prevunique 30 20 10",
      "idb next 1 2 3 4",
      "idb one-key 2:10",
      "idb prev 4 3 2 1",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "idb "), expected) << run.out << run.err;
}

// Run twice: the first run makes an index named apart from its key path
// and stores records; the second finds the index by its name.
const char* kIndexPage = R"(
function say(name, text) { console.log('idb ' + name + ' ' + text); }
var open = indexedDB.open('ranks', 1);
var fresh = false;
open.onupgradeneeded = function (e) {
  fresh = true;
  var store = e.target.result.createObjectStore('players', {keyPath: 'id'});
  store.createIndex('byScore', 'sc', {unique: true});
};
open.onsuccess = function (e) {
  var db = e.target.result;
  if (fresh) {
    var s = db.transaction('players', 'readwrite').objectStore('players');
    s.add({id: 'a', sc: 5});
    s.add({id: 'b', sc: 7});
    return;
  }
  var store = db.transaction('players').objectStore('players');
  var index = store.index('byScore');
  say('index', index.keyPath + ' ' + index.unique + ' ' + Array.prototype.join.call(store.indexNames, ','));
  index.get(7).onsuccess = function (ev) { say('index-get', JSON.stringify(ev.target.result)); };
  index.getAllKeys().onsuccess = function (ev) { say('index-keys', JSON.stringify(ev.target.result)); };
  var w = db.transaction('players', 'readwrite').objectStore('players');
  var taken = w.add({id: 'c', sc: 5});
  taken.onerror = function () { say('unique', taken.error.name); };
};
)";

// Both runs use the same page and the same TempDir. In the first the upgrade handler fires, so
// `fresh` is true and the page only stores its two records. In the second the version is already
// 1, no upgrade fires, and the page takes the branch that reads.
TEST(IndexedDBPage, AnIndexIsFoundByItsNameInALaterRun) {
  test::TempDir dir;
  // This run prints no "idb" line, so only its exit code is checked; a record it failed to store
  // would show in the second run's index lines.
  test::PlayerRun first = runPage(dir, kIndexPage, 20);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  test::PlayerRun second = runPage(dir, kIndexPage, 20);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // The index is found as 'byScore' while its key path is 'sc'. getAllKeys gives primary keys in
  // index order, 'a' for 5 and 'b' for 7, and adding 'c' with the score 5 already held by 'a'
  // breaks the unique rule. "index sc" sorts before "index-get" because a space comes before a
  // hyphen.
  const std::vector<std::string> expected = {
      "idb index sc true byScore",
      "idb index-get {\"id\":\"b\",\"sc\":7}",
      "idb index-keys [\"a\",\"b\"]",
      "idb unique ConstraintError",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(second.out, "idb "), expected) << second.out << second.err;
}

// A database as earlier versions wrote it: an autoIncrement store made
// without a key path, its rows holding the generated key in the column
// "id", and no record of key paths. Its records read back as they always
// did (the key inside), and new records go on from its numbering.
const char* kOldFilePage = R"(
function say(name, text) { console.log('idb ' + name + ' ' + text); }
var open = indexedDB.open('old', 1);
open.onupgradeneeded = function () { say('upgrade', 'unexpected'); };
open.onsuccess = function (e) {
  var db = e.target.result;
  var store = db.transaction('made', 'readwrite').objectStore('made');
  say('keypath', JSON.stringify(store.keyPath) + ' ' + store.autoIncrement);
  store.get(1).onsuccess = function (ev) { say('old-row', JSON.stringify(ev.target.result)); };
  store.add({v: 'second'}).onsuccess = function (ev) {
    store.get(ev.target.result).onsuccess = function (g) { say('new-row', JSON.stringify(g.target.result)); };
  };
};
)";

// The old layout is made by hand in a file the player itself created, so the test needs to know
// neither where the data folder lies nor how to build an empty database.
TEST(IndexedDBPage, ADatabaseOfAnEarlierVersionReadsBackAsItWas) {
  test::TempDir dir;
  // The first run makes the data folder and an empty database.
  test::PlayerRun make = runPage(dir, "indexedDB.open('old', 1);", 5);
  ASSERT_EQ(make.exitCode, 0) << make.err;
  // Looked up only after the first run has ended, as that run creates both the folder and the
  // file.
  const std::string file = databaseFile(dir, "old");
  ASSERT_FALSE(file.empty());
  // Dropping "vorel:stores" takes away the record of key paths, and IF EXISTS lets the script pass
  // when the table is not there. The inserted row gets id 1 from AUTOINCREMENT. The version is set
  // to 1, the one the page asks for, so that no upgrade runs; if one did, the page would print an
  // extra "idb upgrade unexpected" line and the comparison would fail.
  ASSERT_TRUE(runSql(file,
                     "DROP TABLE IF EXISTS \"vorel:stores\";"
                     "CREATE TABLE \"made\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT);"
                     "ALTER TABLE \"made\" ADD \"v\";"
                     "INSERT INTO \"made\" (\"v\") VALUES ('first');"
                     "PRAGMA user_version = 1;"));
  test::PlayerRun run = runPage(dir, kOldFilePage, 20);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // With no record of key paths the store reports "id" as its key path, so the key appears inside
  // both values, unlike a store newly made without a key path. SQLite's numbering stood at 1 after
  // the inserted row, so the new record gets 2.
  const std::vector<std::string> expected = {
      "idb keypath \"id\" true",
      "idb new-row {\"id\":2,\"v\":\"second\"}",
      "idb old-row {\"id\":1,\"v\":\"first\"}",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "idb "), expected) << run.out << run.err;
}

// A request that fails aborts its transaction unless a listener prevents
// that; values keep their kinds; number keys compare as numbers. The page
// is served, as a game's is.
const char* kBrowserRulesPage = R"(<html><body><script>
function say(name, text) { console.log('idb ' + name + ' ' + text); }
function outcome(f) { try { return String(f()); } catch (e) { return e.name; } }
say('cmp', [indexedDB.cmp(10, 9), indexedDB.cmp(9, 10), indexedDB.cmp(2, 2), indexedDB.cmp(100, '2'),
            indexedDB.cmp('b', 'a'), indexedDB.cmp([1, 2], [1, 10]), indexedDB.cmp(new Date(5), 3),
            outcome(function () { return indexedDB.cmp({}, 1); })].join(','));
function show(v) {
  if (v instanceof ArrayBuffer) return 'ArrayBuffer[' + Array.prototype.join.call(new Uint8Array(v), ' ') + ']';
  if (ArrayBuffer.isView(v)) return v.constructor.name + '[' + Array.prototype.join.call(v, ' ') + ']';
  if (v instanceof Map) return 'Map{' + Array.from(v).map(function (e) { return show(e[0]) + '=>' + show(e[1]); }).join(' ') + '}';
  if (v instanceof Set) return 'Set{' + Array.from(v).map(show).join(' ') + '}';
  if (v instanceof RegExp) return 'RegExp' + String(v);
  if (v instanceof Date) return 'Date(' + v.getTime() + ')';
  if (typeof v === 'number' && v === 0 && 1 / v < 0) return '-0';
  if (Array.isArray(v)) return '[' + v.map(show).join(' ') + ']';
  if (v && typeof v === 'object') return '{' + Object.keys(v).map(function (k) { return k + ':' + show(v[k]); }).join(' ') + '}';
  return typeof v + ' ' + String(v);
}
var open = indexedDB.open('rules', 1);
open.onupgradeneeded = function (e) {
  var db = e.target.result;
  db.createObjectStore('kv');
  db.createObjectStore('saves', {keyPath: 'id'});
};
open.onsuccess = function (e) {
  var db = e.target.result;
  var events = [];
  var tx = db.transaction('kv', 'readwrite');
  tx.objectStore('kv').put('first', 'a');
  tx.objectStore('kv').put('again', 'b');
  var dup = tx.objectStore('kv').add('dup', 'a');
  dup.onerror = function () { events.push('request ' + dup.error.name); };
  tx.onerror = function () { events.push('transaction error'); };
  tx.oncomplete = function () { events.push('complete'); };
  tx.onabort = function () { events.push('abort ' + (tx.error && tx.error.name)); after(); };

  function after() {
    var check = db.transaction('kv', 'readwrite');
    var kv = check.objectStore('kv');
    kv.get('b').onsuccess = function (ev) {
      say('failed-add-aborts', events.join(',') + ' b=' + ev.target.result);
      // Prevented: the transaction goes on and keeps its writes.
      kv.put('kept', 'c');
      var again = kv.add('dup', 'c');
      again.onerror = function (ev2) { ev2.preventDefault(); };
      check.oncomplete = function () {
        db.transaction('kv').objectStore('kv').get('c').onsuccess = function (g) {
          say('prevented-add-keeps', String(g.target.result));
          kinds();
        };
      };
    };
  }

  var bytes = new Uint8Array([1, 2, 250]);
  var values = {
    buffer: bytes.buffer, shorts: new Int16Array([-2, 300]), view: new Uint8Array([9, 8, 7, 6]).subarray(1, 3),
    floats: new Float64Array([0.5, -1e300]), map: new Map([['k', 1], [2, [3]]]), set: new Set(['x', 4]),
    regexp: /a+b/gi, negativeZero: -0, date: new Date(86400000), nested: {inner: new Map([[1, new Set([2])]]), list: [bytes.buffer]},
  };
  function kinds() {
    var w = db.transaction(['kv', 'saves'], 'readwrite');
    Object.keys(values).forEach(function (name) { w.objectStore('kv').put(values[name], name); });
    w.objectStore('saves').put({id: 1, shorts: new Int16Array([7, -7]), zero: -0, map: new Map([['a', 'b']])});
    w.oncomplete = function () {
      var r = db.transaction(['kv', 'saves']);
      Object.keys(values).forEach(function (name) {
        r.objectStore('kv').get(name).onsuccess = function (ev) { say('kind ' + name, show(ev.target.result)); };
      });
      r.objectStore('saves').get(1).onsuccess = function (ev) { say('kind row', show(ev.target.result)); };
    };
  }
};
</script></body></html>)";

// The page is a chain: the aborted transaction's handler starts the prevented case, and that one's
// completion starts the round trip of the kinds. A step that breaks therefore also loses the lines
// of all steps after it, so the first one missing along the chain is the one to look at.
TEST(IndexedDBPage, FailedRequestsAbortValuesKeepTheirKindsAndNumberKeysCompareAsNumbers) {
  test::TempDir dir;
  // Here the page is a whole HTML document given to a server, so the run goes through
  // test::runPage with the server's entry and not through the helper above, which writes a game
  // folder.
  test::PageServer pages(test::PageServer::Files{{"index.html", kBrowserRulesPage}});
  test::PlayerRun run = test::runPage(pages.entry(), dir, 60);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The put of 'b' had no fault of its own, yet it reads undefined because the failed add took the
  // whole transaction down; with preventDefault the value 'kept' survives. In the cmp line, 10
  // against 9 gives 1 where text order would give -1, 100 sorts before '2' because numbers come
  // before strings, a date sorts after a number, and a plain object is no key at all. The view
  // shows 8 and 7, the elements 1 and 2 of 9 8 7 6.
  const std::vector<std::string> expected = {
      "idb cmp 1,-1,0,-1,1,-1,1,DataError",
      "idb failed-add-aborts request ConstraintError,transaction error,abort ConstraintError b=undefined",
      "idb kind buffer ArrayBuffer[1 2 250]",
      "idb kind date Date(86400000)",
      "idb kind floats Float64Array[0.5 -1e+300]",
      "idb kind map Map{string k=>number 1 number 2=>[number 3]}",
      "idb kind negativeZero -0",
      "idb kind nested {inner:Map{number 1=>Set{number 2}} list:[ArrayBuffer[1 2 250]]}",
      "idb kind regexp RegExp/a+b/gi",
      "idb kind row {id:number 1 shorts:Int16Array[7 -7] zero:-0 map:Map{string a=>string b}}",
      "idb kind set Set{string x number 4}",
      "idb kind shorts Int16Array[-2 300]",
      "idb kind view Uint8Array[8 7]",
      "idb prevented-add-keeps kept",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "idb "), expected) << run.out << run.err;
}

// Values stored by earlier versions, in the forms they wrote, read back as
// they were.
const char* kOldValuesPage = R"(
function say(name, text) { console.log('idb ' + name + ' ' + text); }
indexedDB.open('kinds', 1).onsuccess = function (e) {
  var store = e.target.result.transaction('kept').objectStore('kept');
  store.get(1).onsuccess = function (ev) {
    var v = ev.target.result;
    say('old-whole', JSON.stringify(v) + ' ' + (v.d instanceof Date) + ' ' + v.n + ' ' + (v.u === undefined) + ' ' + ('u' in v));
  };
};
)";

// The stored text tags each value that plain JSON cannot carry, and the page must get real values
// back. Because JSON.stringify would hide some of them, the page also tests the Date, the Infinity
// and the undefined property directly.
TEST(IndexedDBPage, ValuesOfAnEarlierVersionReadBackAsTheyWere) {
  test::TempDir dir;
  // The first run makes the store and a whole value in it, so its value
  // column is there.
  test::PlayerRun make = runPage(dir, "var o = indexedDB.open('kinds', 1);"
                                      "o.onupgradeneeded = function (e) { e.target.result.createObjectStore('kept'); };"
                                      "o.onsuccess = function (e) {"
                                      "  e.target.result.transaction('kept', 'readwrite').objectStore('kept').put('x', 2); };",
                                 20);
  ASSERT_EQ(make.exitCode, 0) << make.err;
  const std::string file = databaseFile(dir, "kinds");
  ASSERT_FALSE(file.empty());
  // The row takes key 1, which is free since the first run stored its value under 2. The cast
  // makes SQLite keep the text as a blob and not as text, so the storage type is part of the old
  // form as much as the bytes are.
  ASSERT_TRUE(runSql(file,
                     "INSERT INTO \"kept\" (\"id\", \"vorel:value\") VALUES (1, CAST('[\"v\",{\"a\":[\"a\",1,\"x\",[\"u\"]],"
                     "\"d\":[\"d\",86400000],\"n\":[\"n\",\"Infinity\"],\"o\":{\"deep\":true,\"none\":null},\"u\":[\"u\"]}]' AS BLOB));"))
      << file;
  test::PlayerRun run = runPage(dir, kOldValuesPage, 20);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // JSON.stringify writes both Infinity and an undefined array element as null and leaves out an
  // undefined property, so "n":null and the missing "u" are right here. The words after the JSON
  // settle it: d is a Date, n is Infinity, u is undefined, and the property u still exists.
  // 86400000 ms is one day, hence 1970-01-02.
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "idb "),
            std::vector<std::string>{"idb old-whole {\"a\":[1,\"x\",null],\"d\":\"1970-01-02T00:00:00.000Z\","
                                     "\"n\":null,\"o\":{\"deep\":true,\"none\":null}} true Infinity true true"})
      << run.out << run.err;
}

// An upgrade whose handler throws, or is stopped by the script time limit,
// is undone: the open fails with AbortError, the stores it made are gone,
// the version stays, and the next open runs the upgrade again.
const char* kFailedUpgradesPage = R"(
function say(name, text) { console.log('idb ' + name + ' ' + text); }
function open(name, upgrade, then) {
  var seen = [];
  var r = indexedDB.open(name, 2);
  r.onupgradeneeded = function (e) {
    seen.push('upgrade ' + e.oldVersion + ' stores ' + r.result.objectStoreNames.length);
    upgrade(r.result);
  };
  r.onsuccess = function () {
    seen.push('success ' + r.result.version + ' stores ' + r.result.objectStoreNames.length);
    r.result.close();
    then(seen.join(','));
  };
  r.onerror = function () { seen.push('error ' + r.error.name); then(seen.join(',')); };
}
function makeStores(db) { for (var i = 0; i < 3; ++i) db.createObjectStore('s' + i); }
open('thrown', function (db) { makeStores(db); throw new Error('the upgrade fails'); }, function (first) {
  open('thrown', makeStores, function (second) {
    say('thrown', first + ' / ' + second);
    open('stopped', function (db) { makeStores(db); for (;;) {} }, function (first) {
      open('stopped', makeStores, function (second) { say('stopped', first + ' / ' + second); });
    });
  });
});
)";

// Each name is opened twice at version 2, first with an upgrade that fails after making three
// stores, then with one that only makes them. The opens are nested, so they run one after another.
// The endless loop ends only when the script time limit stops it, which makes this test last at
// least ten seconds.
TEST(IndexedDBPage, AnUpgradeThatThrowsOrIsStoppedIsUndoneAndRunsAgain) {
  test::TempDir dir;
  test::PlayerRun run = runPage(dir, kFailedUpgradesPage, 60);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Before the slash is the failed open, after it the second one. That the second again starts
  // from version 0 with 0 stores shows that both the version and the three stores were undone; it
  // then ends at version 2 with 3.
  const std::vector<std::string> expected = {
      "idb stopped upgrade 0 stores 0,error AbortError / upgrade 0 stores 0,success 2 stores 3",
      "idb thrown upgrade 0 stores 0,error AbortError / upgrade 0 stores 0,success 2 stores 3",
  };
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "idb "), expected) << run.out << run.err;
  // The stopped case looks just like the thrown one on standard output. This message on standard
  // error is what shows that the time limit ended the loop.
  EXPECT_NE(run.err.find("script stopped: it ran longer than 10 s"), std::string::npos) << run.err;
}

// The program killed in the middle of an upgrade: the next run finds the
// old version and none of the stores, and upgrades again.
TEST(IndexedDBPage, AnUpgradeCutShortByAKillRunsAgainInTheNextRun) {
  // The player has to die in the middle of its work, so it is started through a shell and not by
  // runPage(). The folder names "game" and "home" match those runPage() uses, which lets the
  // second run replace the page and find the same data folder.
  test::TempDir dir;
  const std::string game = dir.file("game");
  std::filesystem::create_directories(game);
  // The word 'upgrading' is printed after the 50 stores are made and before the endless loop, so
  // whoever reads it knows that the upgrade has begun and cannot have finished.
  test::writeFile(game + "/index.html", R"(<html><body><script>
var r = indexedDB.open('cut', 4);
r.onupgradeneeded = function (e) {
  for (var i = 0; i < 50; ++i) r.result.createObjectStore('s' + i);
  console.log('upgrading');
  for (;;) {}
};
</script></body></html>)");
  // With sh -c the arguments after the script become $0, $1 and $2: the player, the game folder
  // and the output file. The loop looks every 0.1 s, so the kill comes well before the ten-second
  // script limit could undo the upgrade in the ordinary way. KILL cannot be caught, so the player
  // gets no chance to clean up. `wait` comes last so that the shell exits with the player's
  // status.
  std::string script = "\"$0\" --headless --size 32x32 --console \"$1\" > \"$2\" 2>&1 & pid=$!\n"
                       "until grep -q upgrading \"$2\"; do sleep 0.1; done\n"
                       "kill -KILL $pid\n"
                       "wait $pid\n";
  test::ProcessRun killed = test::runProcess(
      {"/bin/sh", "-c", script, test::playerPath(), game, dir.file("player.out")}, dir.file("home"), 120);
  // A shell reports death by a signal as 128 plus its number, so 137 proves that the kill ended
  // the player. Had it exited by itself, `wait` would have given its own exit code.
  ASSERT_EQ(killed.exitCode, 128 + 9) << test::readFile(dir.file("player.out"));

  // The same name and version are asked for again. This upgrade makes no stores, so whatever it
  // counts could only be left over from the killed run.
  test::PlayerRun run = runPage(dir, R"(
var r = indexedDB.open('cut', 4);
r.onupgradeneeded = function (e) {
  console.log('idb upgrade ' + e.oldVersion + ' stores ' + r.result.objectStoreNames.length);
};
r.onsuccess = function () { console.log('idb opened ' + r.result.version); };
)");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Sorted order, not the order of events: the upgrade line is printed first but sorts after
  // "opened". Old version 0 with 0 stores means that none of the 50 survived.
  const std::vector<std::string> expected = {"idb opened 4", "idb upgrade 0 stores 0"};
  EXPECT_EQ(test::sortedLinesStartingWith(run.out, "idb "), expected) << run.out << run.err;
}

}  // namespace
}  // namespace vorel
