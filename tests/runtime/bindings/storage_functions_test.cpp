// localStorage and sessionStorage as scripts reach them through vorel_native,
// across a stop and start of the runtime (storage closed and opened again,
// a new engine), on the SQLite back end (also read with the sqlite3 tool)
// and on the user-defaults back end.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/foundation/paths.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/options.h"
#include "runtime/core/script_engine.h"
#include "runtime/files/game_files.h"
#include "runtime/storage/local_storage.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

// Runs the query through the shell and returns what the tool prints, a newline after each row. The
// path sits in single quotes and the query in double quotes, so neither may contain its own kind.
// Error output is merged in, so a failing query shows its message in the comparison.
std::string sqliteTool(const std::string& db, const std::string& query) {
  std::string command = "/usr/bin/sqlite3 '" + db + "' \"" + query + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  std::string out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A test may start and stop the runtime several times. The folders, game files and options live as
// long as the fixture, while the context and engine are rebuilt by each start, so what is read
// after a restart did not come from the old context or engine.
class StorageFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFiles_->setWorkDirectory(work.path());
  }
  // Also fine after a test has stopped the runtime itself, because stopRuntime accepts an absent
  // engine and context.
  void TearDown() override { stopRuntime(); }

  // What a runtime start does for storage: the page's URL opens the
  // context's storage, then the context's engine runs the page's scripts.
  void startRuntime(const std::string& pageUrl = "http://127.0.0.1:8080/game/index.html") {
    context = std::make_unique<NativeContext>(
        test::withFolders(test::assembledRuntimeWith(gameFiles_, runOptions_), home.path()));
    LocalStorage::of(*context).open(pageUrl);
    engine = std::make_unique<ScriptEngine>(context.get());
    engine->init();
  }
  void stopRuntime() {
    // The engine was built on a raw pointer to the context, so it is destroyed and released first
    // and the context goes last.
    if (engine) engine->destroy();
    engine.reset();
    context.reset();
  }
  // Valid only between startRuntime and stopRuntime, since it reads through the context and its
  // storage.
  const std::string& identity() const { return context->webStorage->identity(); }
  std::string eval(const std::string& source) {
    ScriptValue v = engine->evaluateScript(source, "storage.js");
    return v.kind() == kScriptRaw ? jsValueToString(engine->globalContext(), v.rawValue()) : "<none>";
  }

  test::TempDir home;
  test::TempDir work;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  // Declared before the engine, so destruction in reverse order also releases the engine first.
  std::unique_ptr<NativeContext> context;
  std::unique_ptr<ScriptEngine> engine;
};

TEST_F(StorageFunctionsTest, SqliteStorageSurvivesARestartAndTheToolReadsIt) {
  runOptions_->set("localStorageDb", "saves/local.db");  // relative: under the work folder
  startRuntime();
  // The key and value mix both kinds of quotes, the score is a number that is stored as its text,
  // and 'novalue' is set without a value.
  eval("vorel_native.localStorageSetItem(\"player's name\", 'O\\'Brien \"the\" 1st');"
       "vorel_native.localStorageSetItem('score', 42);"
       "vorel_native.localStorageSetItem('novalue');"
       "vorel_native.sessionStorageSetItem('round', '3');");
  EXPECT_EQ(eval("vorel_native.localStorageGetItem('missing')"), "null");
  // A key set without a value exists and reads "undefined", while a key that was never set reads
  // "null".
  EXPECT_EQ(eval("vorel_native.localStorageGetItem('novalue')"), "undefined");
  // Sorting makes the check independent of the order of the keys. The session key 'round' must not
  // appear in the list.
  EXPECT_EQ(eval("JSON.parse(vorel_native.localStorageGetItemKeyList()).keys.sort().join('|')"),
            "novalue|player's name|score");
  stopRuntime();

  const std::string db = work.file("saves/local.db");
  // SQL writes a quote inside a literal as two, so player''s matches the stored key player's name.
  EXPECT_EQ(sqliteTool(db, "select value from data where key='player''s name'"), "O'Brien \"the\" 1st\n");
  EXPECT_EQ(sqliteTool(db, "select value from data where key='score'"), "42\n");

  startRuntime();
  EXPECT_EQ(eval("vorel_native.localStorageGetItem(\"player's name\")"), "O'Brien \"the\" 1st");
  EXPECT_EQ(eval("vorel_native.sessionStorageGetItem('round')"), "3");  // same process, same page
  eval("vorel_native.localStorageRemoveItem('score'); vorel_native.localStorageClear();");
  EXPECT_EQ(eval("vorel_native.localStorageGetItem(\"player's name\")"), "null");
  EXPECT_EQ(eval("vorel_native.sessionStorageGetItem('round')"), "3");  // clear is localStorage's only
  eval("vorel_native.sessionStorageClear();");
  EXPECT_EQ(eval("vorel_native.sessionStorageGetItem('round')"), "null");
  stopRuntime();
  // Clearing removes the rows but leaves the table in place, so the query still answers with 0.
  EXPECT_EQ(sqliteTool(db, "select count(*) from data"), "0\n");
}

// With no localStorageDb option set, the data goes to the settings back end. The identity is the
// host alone: port, path and query are dropped, so the second page finds the value 7 and the page
// of another host does not.
TEST_F(StorageFunctionsTest, SettingsSuiteOfTheHostIsSharedByItsPages) {
  startRuntime("http://127.0.0.1:8080/game/index.html?x=1");
  EXPECT_EQ(identity(), "127.0.0.1");
  eval("vorel_native.localStorageSetItem('level', '7');");
  EXPECT_EQ(eval("JSON.parse(vorel_native.localStorageGetItemKeyList()).keys.join()"), "level");
  stopRuntime();

  startRuntime("http://127.0.0.1/other/page.html");
  EXPECT_EQ(eval("vorel_native.localStorageGetItem('level')"), "7");
  stopRuntime();

  startRuntime("http://example.org/game/index.html");
  EXPECT_EQ(eval("vorel_native.localStorageGetItem('level')"), "null");
}

TEST_F(StorageFunctionsTest, IdentityComesFromTheOptionInPackageModes) {
  // Options are set before the start because the identity is settled when the storage opens.
  runOptions_->set("runtime.mode", "2");
  runOptions_->set("wx.identification", "game-42");
  startRuntime("http://local/index.html");
  EXPECT_EQ(identity(), "game-42");
  eval("vorel_native.sessionStorageSetItem('s', 'package')");
  stopRuntime();
  // Only the identification changes and the URL stays the same, so the null below shows that
  // session values are kept apart by identity.
  runOptions_->set("wx.identification", "game-43");
  startRuntime("http://local/index.html");
  EXPECT_EQ(eval("vorel_native.sessionStorageGetItem('s')"), "null");
}

// The engine is started without startRuntime, so no page URL opens any storage. Writes are dropped
// without effect, and the key list is an empty string rather than JSON, which JSON.parse would
// reject.
TEST_F(StorageFunctionsTest, NothingIsStoredWhileTheStorageIsClosed) {
  engine = std::make_unique<ScriptEngine>(test::assembledEngineHost());
  engine->init();
  eval("vorel_native.localStorageSetItem('k', 'v'); vorel_native.sessionStorageSetItem('k', 'v');");
  EXPECT_EQ(eval("vorel_native.localStorageGetItem('k')"), "null");
  EXPECT_EQ(eval("vorel_native.sessionStorageGetItem('k')"), "null");
  EXPECT_EQ(eval("vorel_native.localStorageGetItemKeyList()"), "");
}

// Script strings need not be well-formed UTF-16: whatever a page stores
// reads back equal, on both back ends, after a restart, in keys too.
TEST_F(StorageFunctionsTest, EveryStringRoundTripsExactly) {
  // The values cover lone high and low surrogates, a valid pair, a pair in reverse order, an inner
  // NUL and the empty string. The doubled backslashes leave the escapes to the script parser,
  // which can build unpaired surrogates.
  const char* kValues =
      "var values = ['ab\\ud800cd', '\\udc00', 'x\\udbff', '\\ud83d\\ude00 pair', '\\udc00\\ud800',"
      " 'nul\\u0000in', '\\u00e9\\u4e2d', ''];";
  for (const char* db : {"saves/local.db", ""}) {
    SCOPED_TRACE(db);
    // The empty name leaves the option unset, so the second round runs on the other back end.
    if (*db) runOptions_->set("localStorageDb", db);
    startRuntime();
    eval(kValues);
    // The index keeps the keys distinct and the value puts the odd characters into them too; the
    // empty string gets the key 'k7'.
    eval("values.forEach(function (v, i) { vorel_native.localStorageSetItem('k' + i + v, v);"
         " vorel_native.sessionStorageSetItem('k' + i + v, v); });");
    // Comparing with === inside the script keeps any conversion to a C++ string out of the result.
    EXPECT_EQ(eval("values.every(function (v, i) { return vorel_native.localStorageGetItem('k' + i + v) === v &&"
                   " vorel_native.sessionStorageGetItem('k' + i + v) === v; })"),
              "true");
    stopRuntime();
    startRuntime();
    // The new engine has none of the old globals, so the values are defined again.
    eval(kValues);
    // One result for each value, so a failure shows which of the eight was changed.
    EXPECT_EQ(eval("values.map(function (v, i) { return vorel_native.localStorageGetItem('k' + i + v) === v; })"
                   ".join()"),
              "true,true,true,true,true,true,true,true");
    EXPECT_EQ(eval("JSON.parse(vorel_native.localStorageGetItemKeyList()).keys.indexOf('k0ab\\ud800cd') >= 0"),
              "true");
    eval("vorel_native.localStorageClear()");
    stopRuntime();
    // The options outlive the restart, so the database name has to go before the next round.
    runOptions_->remove("localStorageDb");
  }
}

}  // namespace
}  // namespace vorel
