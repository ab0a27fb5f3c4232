// The web adapter's indexedDB over the runtime's real database class: a
// page opens a database, creates a store in its upgrade, writes and reads
// records through transactions, and finds them again after a restart of
// the runtime. Frames are the main-thread drain plus the script timers.

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/async_tasks.h"
#include "runtime/core/layer_systems.h"
#include "tests/runtime/bindings/native_test_support.h"
#include "tests/runtime/bindings/webgame_runner.h"

namespace vorel {
namespace {

// The joined adapter text outlives a restart, while the context and the page's script variables
// are replaced, so what a second page reads back comes from the stored database.
class WebGameIndexedDB : public test::NativeFunctionTest {
 protected:
  void SetUp() override {
    NativeFunctionTest::SetUp();
    std::string error;
    bundle_ = test::joinWebGameBundle(test::sourceDir() + "/runtime/scripts/webgame", &error);
    ASSERT_FALSE(bundle_.empty()) << error;
    startPage();
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at an empty bundle, before startPage(), so the pointer
    // is tested first.
    if (context) context->io->closeDatabases(*context);  // as the runtime's stop does
    NativeFunctionTest::TearDown();
  }
  void startPage() {
    start();
    context->asyncTasks.reset(new AsyncTaskSystem(context.get()));
    ASSERT_TRUE(context->asyncTasks->start());
    ScriptValue result = context->scriptEngine->evaluateScript(bundle_, "vorel://native/WebGame.js");
    ASSERT_EQ(result.kind(), kScriptRaw);
    // Each page begins with an empty log, so an 'upgrade' from before a restart cannot appear
    // among the next page's entries.
    eval("var log = [];");
  }
  void restart() {
    // The engine goes first, then the databases are closed while the context passed to
    // closeDatabases() still exists, and the context goes last. startPage() then builds the new
    // run from the same bundle_.
    context->scriptEngine->destroy();
    context->io->closeDatabases(*context);
    context.reset();
    startPage();
  }
  // Frames until the condition holds (at most a few hundred).
  bool framesUntil(const std::string& condition) {
    // The condition is tested before the frame, so one that already holds costs none. eval()
    // answers in text, so the condition has to give the boolean true: a truthy 1 would come back
    // as "1" and not match. At most 300 frames run, advancing the timers by 300 * 0.016 = 4.8.
    for (int i = 0; i < 300; ++i) {
      if (eval(condition) == "true") return true;
      context->asyncTasks->drainMainThreadQueue();
      context->timers->update(0.016f);
    }
    // The last frame may be the one that fulfils the condition, so it is tested once more.
    return eval(condition) == "true";
  }

  std::string bundle_;
};

// database stays null until onsuccess, which is what the tests wait for. IndexedDB fires
// onupgradeneeded for a version above the stored one: the first open of version 1 logs 'upgrade'
// and then 'open', a later one logs 'open' alone.
const char* kOpen =
    "var database = null;"
    "var request = indexedDB.open('scores', 1);"
    "request.onupgradeneeded = function (e) {"
    "  log.push('upgrade');"
    "  var db = e.target.result;"
    "  var store = db.createObjectStore('players', {keyPath: 'name'});"
    "  store.createIndex('byLevel', 'level', {unique: false});"
    "};"
    "request.onsuccess = function (e) { database = e.target.result; log.push('open'); };"
    "request.onerror = function () { log.push('open failed'); };";

TEST_F(WebGameIndexedDB, RecordsWrittenThroughTransactionsAreReadBackAfterARestart) {
  eval(kOpen);
  ASSERT_TRUE(framesUntil("database !== null")) << eval("log.join(',')");
  EXPECT_EQ(eval("log.join(',')"), "upgrade,open");

  // The single quote in the key and the double quotes in the note must come through storage
  // unchanged. Setting oncomplete after the requests is in time, because IndexedDB delivers its
  // events after the running script has returned.
  eval("var tx = database.transaction(['players'], 'readwrite');"
       "var store = tx.objectStore('players');"
       "store.add({name: \"o'neil\", level: 3, note: 'first \"one\"'});"
       "store.put({name: 'zed', level: 7});"
       "tx.oncomplete = function () { log.push('written'); };");
  ASSERT_TRUE(framesUntil("log.indexOf('written') >= 0")) << eval("log.join(',')");

  eval("var got = null; var counted = null;"
       "var reading = database.transaction('players').objectStore('players');"
       "reading.get(\"o'neil\").onsuccess = function (e) { got = e.target.result; };"
       "reading.count().onsuccess = function (e) { counted = e.target.result; };");
  ASSERT_TRUE(framesUntil("got !== null && counted !== null"));
  EXPECT_EQ(eval("got.name + '|' + got.level + '|' + got.note + '|' + counted"), "o'neil|3|first \"one\"|2");

  restart();
  eval(kOpen);
  ASSERT_TRUE(framesUntil("database !== null"));
  EXPECT_EQ(eval("log.join(',')"), "open") << "no upgrade for the stored version";
  eval("var all = null;"
       "database.transaction('players').objectStore('players').getAll().onsuccess ="
       "  function (e) { all = e.target.result; };");
  ASSERT_TRUE(framesUntil("all !== null"));
  EXPECT_EQ(eval("all.map(function (r) { return r.name + ':' + r.level; }).sort().join(',')"), "o'neil:3,zed:7");
}

// Out-of-line keys, numbers and texts as different keys, and key numbering
// that goes on in the next run.
const char* kOpenLoose =
    "var database = null;"
    "var request = indexedDB.open('loose', 1);"
    "request.onupgradeneeded = function (e) {"
    "  var db = e.target.result;"
    "  db.createObjectStore('kv');"
    "  db.createObjectStore('made', {autoIncrement: true});"
    "};"
    "request.onsuccess = function (e) { database = e.target.result; };";

TEST_F(WebGameIndexedDB, ValuesWithTheirOwnKeysReadBackEqual) {
  eval(kOpenLoose);
  ASSERT_TRUE(framesUntil("database !== null"));
  // Pairs are value first, key second. Even positions go through put(), odd ones through add(): 42
  // is put under 'k', 'text' is added under the number 7. If the text '7' at position 4 were taken
  // for that number, its put would replace the earlier record.
  eval("var pairs = [[42, 'k'], ['text', 7], [[1, 'a', [null, {b: false}]], 'arr'], [null, 'nul'], [true, '7'],"
       "             [{id: 9, b: 2}, 'obj'], [{}, 'empty'], [new Date(5000), 'when'], [-0.5, 0], ['', '']];"
       "var tx = database.transaction(['kv', 'made'], 'readwrite');"
       "var kv = tx.objectStore('kv');"
       "var keys = [];"
       "pairs.forEach(function (p, i) {"
       "  (i % 2 ? kv.add(p[0], p[1]) : kv.put(p[0], p[1])).onsuccess = function (e) { keys.push(e.target.result); };"
       "});"
       "var made = tx.objectStore('made');"
       "['one', 'two', 'three'].forEach(function (v) { made.add(v); });"
       "tx.oncomplete = function () { log.push('written'); };");
  ASSERT_TRUE(framesUntil("log.indexOf('written') >= 0")) << eval("log.join(',')");
  EXPECT_EQ(eval("JSON.stringify(keys)"), "[\"k\",7,\"arr\",\"nul\",\"7\",\"obj\",\"empty\",\"when\",0,\"\"]");

  // count(undefined) covers the whole store, hence 10. The cursor's handler runs again after each
  // c.continue(), and a null result marks the end.
  eval("var got = []; var store = database.transaction('kv').objectStore('kv');"
       "pairs.forEach(function (p, i) { store.get(p[1]).onsuccess = function (e) { got[i] = e.target.result; }; });"
       "var counts = [];"
       "[7, '7', 'x', undefined].forEach(function (k, i) { store.count(k).onsuccess = function (e) { counts[i] = e.target.result; }; });"
       "var cursorKeys = []; var cursorDone = false;"
       "store.openCursor().onsuccess = function (e) {"
       "  var c = e.target.result; if (!c) { cursorDone = true; return; }"
       "  cursorKeys.push(JSON.stringify(c.key) + '=' + JSON.stringify(c.value)); c.continue();"
       "};");
  ASSERT_TRUE(framesUntil("got.length === pairs.length && counts.length === 4 && cursorDone"));
  for (int i = 0; i < 10; ++i) {
    const std::string at = std::to_string(i);
    EXPECT_EQ(eval("JSON.stringify(got[" + at + "]) === JSON.stringify(pairs[" + at + "][0])"), "true")
        << eval("JSON.stringify(pairs[" + at + "]) + ' read back as ' + JSON.stringify(got[" + at + "])");
  }
  // A Date and its ISO text give the same JSON, so the loop above cannot tell them apart; this
  // check can.
  EXPECT_EQ(eval("got[7] instanceof Date && got[7].getTime()"), "5000");
  EXPECT_EQ(eval("JSON.stringify(counts)"), "[1,1,0,10]");
  EXPECT_EQ(eval("cursorKeys.slice(0, 3).join(' ')"), "0=-0.5 7=\"text\" \"\"=\"\"") << "numbers first, in key order";

  restart();
  eval(kOpenLoose);
  ASSERT_TRUE(framesUntil("database !== null"));
  // The first run gave out the keys 1, 2 and 3. With record 3 deleted, numbering from the highest
  // remaining key would give 3 again; 4 shows that the generator's own position was stored.
  eval("var next = null; var made = database.transaction('made', 'readwrite').objectStore('made');"
       "var flag = made.autoIncrement;"
       "made.delete(3);"
       "made.add('four').onsuccess = function (e) { next = e.target.result; };");
  ASSERT_TRUE(framesUntil("next !== null"));
  EXPECT_EQ(eval("next + ' ' + flag"), "4 true");
}

}  // namespace
}  // namespace vorel
