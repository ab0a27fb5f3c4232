// The fs object of vorel_native from scripts in the runtime's engine, on a
// real temporary work folder: synchronous calls answer before they return,
// asynchronous ones on the async task workers and in a later drain of the
// main-thread queue; every function's success and error codes; binary and
// text contents; calls without a callback; and the transfers (downloads,
// sub-packages, uploads, the loader) against a server on 127.0.0.1.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/dom/entry_page.h"
#include "runtime/core/layer_systems.h"
#include "runtime/files/game_files.h"
#include "runtime/files/fs_operations.h"
#include "runtime/net/network.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;
using test::HttpTestReply;
using test::HttpTestRequest;
using test::HttpTestServer;

// cb('k') is a callback object recording each event into events.k.
const char* kRecorder =
    "var events = {};"
    "function describe(v) {"
    "  if (v instanceof ArrayBuffer) return 'bytes:' + Array.prototype.join.call(new Uint8Array(v), ' ');"
    "  if (v === null) return 'null';"
    "  return typeof v === 'string' ? v : String(v);"
    "}"
    "function record(key, what, args) {"
    "  var text = what;"
    "  for (var i = 0; i < args.length; ++i) text += '|' + describe(args[i]);"
    "  (events[key] = events[key] || []).push(text);"
    "}"
    "function cb(key) {"
    "  return {"
    "    onSuccess: function () { record(key, 'success', arguments); },"
    "    onError: function () { record(key, 'error', arguments); },"
    "    onHeader: function () { record(key, 'header', arguments); },"
    "    onProgress: function () { record(key, 'progress', arguments); },"
    "    onAbort: function () { record(key, 'abort', arguments); }"
    "  };"
    "}"
    "function heard(key) { return (events[key] || []).join(' ; '); }";

// Fixture giving each test a fresh temporary folder, context, network and script engine. Scripts
// run on the test's own thread through eval; their callbacks leave text in the script's events
// object, and heard reads it back. An asynchronous answer gets there only while waitFor or
// waitForEvent drains the main-thread queue, so a test that skips them sees an empty log.
class FsFunctions : public ::testing::Test {
 protected:
  // The order follows the dependencies: the file system parts are complete before the context is
  // built from them, and the async tasks, the network and the engine come after because each is
  // handed a pointer to the context.
  void SetUp() override {
    RuntimeParts parts = test::withFolders(test::assembledRuntime(), dir_.path());
    parts.files = std::make_shared<GameFiles>();
    // The pointer is shared, not the options copied, so an option a test sets later is seen by
    // code that reads the context's options. The files work from rules made earlier and need
    // handOptionsToFiles as well.
    parts.options = runOptions_;
    parts.files->setWorkDirectory(dir_.file("work"));
    parts.files->makeFileSystemRoots();
    context_ = std::make_unique<NativeContext>(parts);
    context_->asyncTasks.reset(new AsyncTaskSystem(context_.get()));
    ASSERT_TRUE(context_->asyncTasks->start());
    context_->network = ownLayer(new Network(context_.get()));
    context_->network->start();
    context_->scriptEngine.reset(new ScriptEngine(context_.get()));
    context_->scriptEngine->init();
    // The recorder's var and function declarations become globals of the engine, which is how
    // scripts evaluated later can call cb and heard and share one events object.
    eval(kRecorder);
  }

  // The options as a start hands them to the game's files.
  void handOptionsToFiles() { context_->files->setRules(GameFileRules::of(*runOptions_)); }

  // Takes the parts down while the context they point to still exists: the network is stopped
  // before the engine goes, and the context is released last.
  void TearDown() override {
    context_->network->stop();
    context_->scriptEngine->destroy();
    context_->scriptEngine.reset();
    context_->network.reset();
    context_->asyncTasks.reset();
    context_.reset();
    // The main run loop is reached through a static accessor and does not belong to the context,
    // so whatever is still queued there is run out now, until a pass finds nothing, rather than
    // left for the next test.
    while (RunLoop::main().runOnce() > 0) {
    }
  }

  // Gives the script's result as text. A result that is not a raw script value, as when the script
  // fails, becomes "<error>", so a broken script shows up in the comparison instead of passing for
  // an empty answer.
  std::string eval(const std::string& source) {
    ScriptValue v = context_->scriptEngine->evaluateScript(source, "fs_check.js");
    return v.kind() == kScriptRaw ? jsValueToString(context_->scriptEngine->globalContext(), v.rawValue())
                                  : "<error>";
  }
  // The key is pasted into a single-quoted script literal, so it must hold no quote or backslash.
  // An empty result means that no callback of this key was called yet.
  std::string heard(const std::string& key) { return eval("heard('" + key + "')"); }

  // Drains the main-thread queue until the key heard something.
  std::string waitFor(const std::string& key, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The log is looked at before the first drain, so a key that was already answered returns at
    // once; that lets one call serve synchronous and asynchronous cases alike. It stops at the
    // first event of whatever kind, which for a download can be a header or progress: use
    // waitForEvent for those. On timeout the result is empty and the caller's comparison fails.
    while (heard(key).empty() && std::chrono::steady_clock::now() < deadline) {
      context_->asyncTasks->drainMainThreadQueue();
      std::this_thread::sleep_for(1ms);
    }
    return heard(key);
  }
  // Waits until an event beginning with what arrived.
  std::string waitForEvent(const std::string& key, const std::string& what, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string events = heard(key);
      // Matches only where an event begins: at the start of the log, or after the " ; " that heard
      // puts between events. With "header|x ; success|y", waiting for "success" matches the second
      // event. The whole log is returned, so callers can check the earlier events too.
      if (events.rfind(what, 0) == 0 || events.find(" ; " + what) != std::string::npos) return events;
      context_->asyncTasks->drainMainThreadQueue();
      std::this_thread::sleep_for(1ms);
    }
    // Time ran out: whatever was heard is returned, so that a failed expectation prints it.
    return heard(key);
  }

  std::string work(const std::string& relative) const { return dir_.file("work/" + relative); }
  bool exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }

  // Declared first and therefore destroyed last, after the context that works inside it.
  test::TempDir dir_;
  // The options of the test's context, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  std::unique_ptr<NativeContext> context_;
};

// Object.keys lists the properties in the order they were added, and the joined text is compared
// whole, so adding, dropping, renaming or moving a function means changing this list.
TEST_F(FsFunctions, TheObjectHasItsFunctionsInOrder) {
  EXPECT_EQ(eval("Object.keys(vorel_native.fs).join(',')"),
            "access,appendFileString,appendFileBin,writeFileString,writeFileBin,readFile,renameFile,saveFile,"
            "statFile,unlink,mkdir,rmdir,readDir,getSavedFileList,removeSavedFile,unzipFile,copyFile,"
            "downloadFile,downloadSubpack,uploadFile,loadFileWithSrc,toDiskPath");
}

TEST_F(FsFunctions, SynchronousCallsAnswerBeforeReturningAsynchronousOnesInALaterDrain) {
  eval("vorel_native.fs.writeFileString('user://user/a.txt', 'hello', cb('w'), false)");
  // No drain lies between the call and this check, so the answer must have been given inside the
  // call itself.
  EXPECT_EQ(heard("w"), "success");
  EXPECT_EQ(test::readFile(work("user/a.txt")), "hello");

  eval("vorel_native.fs.readFile('user://user/a.txt', cb('r'), 0, false)");
  EXPECT_EQ(heard("r"), "success|hello");

  eval("vorel_native.fs.readFile('user://user/a.txt', cb('ra'), 0, true)");
  // Even if a worker has already finished reading, the callback cannot have run: nothing has
  // drained the main-thread queue since the call.
  EXPECT_EQ(heard("ra"), "") << "an asynchronous answer waits for a later drain";
  EXPECT_EQ(waitFor("ra"), "success|hello");

  eval("vorel_native.fs.writeFileString('user://user/b.txt', 'later', cb('wa'), true)");
  EXPECT_EQ(waitFor("wa"), "success");
  EXPECT_EQ(test::readFile(work("user/b.txt")), "later");
  eval("vorel_native.fs.mkdir('user://user/x/y', false, cb('ma'), true)");
  // The folder x does not exist and the call is not recursive, so making x/y fails with the code
  // for a missing path.
  EXPECT_EQ(waitFor("ma"), "error|1");
  EXPECT_EQ(context_->files->keptCallbacks(), 0) << "every operation released its callback";
}

TEST_F(FsFunctions, ErrorCodesOfEveryOperation) {
  // The tree the cases run against: a plain file, a folder that is not empty, an empty folder, and
  // a folder in the cache root, where the directory calls are refused.
  test::writeFile(work("user/file.txt"), "f");
  test::writeFile(work("user/full/inner.txt"), "i");
  ASSERT_EQ(::mkdir(work("user/dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(work("cache/cdir").c_str(), 0755), 0);
  // The codes as the cases show them: 1 a missing path, 2 a missing file to save, 3 a file where a
  // folder is needed, 4 a folder that is not empty, 5 appending to a folder, 6 a refused path or
  // operation, 7 an existing folder, 8 unlinking a folder. Note that a missing parent folder is 6
  // for a write but 1 for a copy. The cases share one tree and run in order, so a new case that
  // changes the tree can affect those after it.
  struct Case {
    const char* call;  // with the callback cb(k) and async false
    const char* expected;
  } cases[] = {
      {"access('user://user/none', cb(k), false)", "error|1"},
      {"access('user://user/dir', cb(k), false)", "success"},
      {"appendFileString('user://user/dir', 'x', cb(k), false)", "error|5"},
      {"appendFileString('user://user/none.txt', 'x', cb(k), false)", "error|1"},
      {"writeFileString('user://user/no/such/dir.txt', 'x', cb(k), false)",
       "error|6|no such file or directory, open \"user://user/no/such/dir.txt\""},
      {"writeFileString('user://user/../../escape.txt', 'x', cb(k), false)", "error|6"},
      {"writeFileString('https://host/x.txt', 'x', cb(k), false)", "error|6"},
      {"readFile('user://user/none.txt', cb(k), 0, false)", "error|1"},
      {"renameFile('user://user/none', 'user://user/n2', cb(k), false)", "error|1"},
      {"renameFile('user://user/file.txt', 'user://cache/f.txt', cb(k), false)", "error|6"},
      {"saveFile('user://tmp/none.png', '', cb(k), false)", "error|2"},
      {"saveFile('user://user/file.txt', '', cb(k), false)", "error|6"},
      {"statFile('user://user/none', false, cb(k), false)", "error|1"},
      {"unlink('user://user/dir', cb(k), false)", "error|8"},
      {"unlink('user://user/none', cb(k), false)", "error|1"},
      {"mkdir('user://user/a/b', false, cb(k), false)", "error|1"},
      {"mkdir('user://user/dir', false, cb(k), false)", "error|7"},
      {"mkdir('user://cache/new', true, cb(k), false)", "error|6"},
      {"rmdir('user://user/full', false, cb(k), false)", "error|4"},
      {"rmdir('user://user/none', false, cb(k), false)", "error|1"},
      {"rmdir('user://cache/cdir', false, cb(k), false)", "error|6"},
      {"readDir('user://user/file.txt', cb(k), false)", "error|3"},
      {"readDir('user://user/none', cb(k), false)", "error|1"},
      {"readDir('user://cache/cdir', cb(k), false)", "error|6"},
      {"copyFile('user://user/none', 'user://user/c', cb(k), false)", "error|1"},
      {"copyFile('user://user/file.txt', 'user://tmp/c', cb(k), false)", "error|6"},
      {"copyFile('user://user/file.txt', 'user://user/no/dir/c', cb(k), false)", "error|1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string key = "k" + std::to_string(++n);
    // k is set as a script global first because the table's calls name it in cb(k); a new key for
    // each case keeps its log apart from the others.
    eval("var k = '" + key + "'; vorel_native.fs." + c.call);
    EXPECT_EQ(heard(key), c.expected) << c.call;
  }
  EXPECT_FALSE(exists(dir_.file("escape.txt")));
  // The rmdir without the recursive flag must leave the folder's contents alone, not just report
  // code 4.
  EXPECT_TRUE(exists(work("user/full/inner.txt")));
}

// A NUL in a path would end the name the system sees ("user://user/a\0b"
// would name "a"): every call refuses such a path with the code of a path
// naming no file of the game's, synchronously and asynchronously, and the
// file and folder before the NUL stay as they were.
TEST_F(FsFunctions, PathsHoldingANulAreRefusedByEveryCall) {
  // The names before the NUL really exist, so a call that cut the path short would succeed on them
  // or change them, and the checks at the end would show it.
  test::writeFile(work("user/a"), "kept");
  test::writeFile(work("tmp/t"), "temp");
  ASSERT_EQ(::mkdir(work("user/d").c_str(), 0755), 0);
  test::writeFile(work("user/d/inner"), "in");
  // The C++ "\\0b" reaches the script as the escape \0 followed by b, which is one NUL character
  // and then a "b". Calls with two paths appear twice, once with the NUL in each path, because the
  // codes differ: a bad source counts as missing, a bad target as refused.
  struct Case {
    const char* call;  // with the callback cb(k) and the flag async
    const char* expected;
  } cases[] = {
      {"access('user://user/a\\0b', cb(k), async)", "error|1"},
      {"appendFileString('user://user/a\\0b', 'x', cb(k), async)", "error|1"},
      {"appendFileBin('user://user/a\\0b', new Uint8Array([1]), cb(k), async)", "error|1"},
      {"writeFileString('user://user/a\\0b', 'over', cb(k), async)", "error|6"},
      {"writeFileBin('user://user/a\\0b', new Uint8Array([1]), cb(k), async)", "error|6"},
      {"readFile('user://user/a\\0b', cb(k), 0, async)", "error|1"},
      {"renameFile('user://user/a\\0b', 'user://user/moved', cb(k), async)", "error|1"},
      {"renameFile('user://user/d/inner', 'user://user/a\\0b', cb(k), async)", "error|6"},
      {"saveFile('user://tmp/t\\0b', '', cb(k), async)", "error|2"},
      {"saveFile('user://tmp/t', 'user://user/a\\0b', cb(k), async)", "error|6"},
      {"statFile('user://user/a\\0b', false, cb(k), async)", "error|1"},
      {"statFile('user://user/d\\0b', true, cb(k), async)", "error|1"},
      {"unlink('user://user/a\\0b', cb(k), async)", "error|1"},
      {"mkdir('user://user/a\\0b', true, cb(k), async)", "error|6"},
      {"rmdir('user://user/d\\0b', true, cb(k), async)", "error|1"},
      {"readDir('user://user/d\\0b', cb(k), async)", "error|1"},
      {"copyFile('user://user/a\\0b', 'user://user/c', cb(k), async)", "error|1"},
      {"copyFile('user://user/d/inner', 'user://user/a\\0b', cb(k), async)", "error|6"},
  };
  int n = 0;
  // The counter n runs on through both rounds: the synchronous cases use k1 to k18 and the
  // asynchronous ones k19 to k36. Restarting it would let the second round read the first round's
  // answers.
  for (const char* async : {"false", "true"}) {
    for (const Case& c : cases) {
      const std::string key = "k" + std::to_string(++n);
      eval("var k = '" + key + "', async = " + async + "; vorel_native.fs." + c.call);
      EXPECT_EQ(waitFor(key), c.expected) << c.call << " async " << async;
    }
  }
  // These two calls take no async flag and answer in a later drain, so they stand outside the
  // table and are waited for below.
  for (const char* call : {"removeSavedFile('user://cache/a\\0b', cb('rs'))",
                           "unzipFile('user://user/a\\0b', 'user://user/d', cb('uz'))"}) {
    eval(std::string("vorel_native.fs.") + call);
  }
  EXPECT_EQ(waitFor("rs"), "error|2");
  EXPECT_EQ(waitFor("uz"), "error|1");
  EXPECT_EQ(eval("vorel_native.fs.toDiskPath('user://user/a\\0b')"), "");
  // The path is refused before anything is sent, so no server is needed at this address; -1 stands
  // in place of a request id.
  EXPECT_EQ(eval("vorel_native.fs.downloadFile('http://127.0.0.1:9/x', 'user://user/a\\0b', '{}', cb('dl'))"), "-1");
  // The message carries the NUL itself. It is replaced inside the script because the expected text
  // is a C string, which would end at a NUL when compared.
  EXPECT_EQ(eval("heard('dl').replace(/\\0/g, '<NUL>')"),
            "error|downloadFile:fail permission denied, open \"user://user/a<NUL>b\"");

  EXPECT_EQ(test::readFile(work("user/a")), "kept");
  EXPECT_EQ(test::readFile(work("user/d/inner")), "in");
  EXPECT_EQ(test::readFile(work("tmp/t")), "temp");
  // A directory iterator gives names in no fixed order, hence the sort. Exactly "a" and "d" may be
  // there: a "moved" or a "c" would mean that a refused rename or copy had still done its work.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work("user"))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(context_->files->keptCallbacks(), 0);
}

// Linux takes names of up to 255 bytes: such a file is written (through
// a temporary name no longer than that) and reads back; one byte more
// fails with the system's own reason.
TEST_F(FsFunctions, NamesOfTheWholeLengthAreWrittenAndLongerOnesSayWhy) {
  const std::string longest(255, 'n');
  eval("vorel_native.fs.writeFileString('user://user/" + longest + "', 'kept', cb('w'), false)");
  EXPECT_EQ(heard("w"), "success");
  eval("vorel_native.fs.readFile('user://user/" + longest + "', cb('r'), 0, false)");
  EXPECT_EQ(heard("r"), "success|kept");
  // Dropping one "n" and adding a "c" gives a second name of exactly 255 bytes, so the copy is
  // tested at the limit too, and not onto its own source.
  eval("vorel_native.fs.copyFile('user://user/" + longest + "', 'user://user/" + longest.substr(1) + "c', cb('c'), false)");
  EXPECT_EQ(heard("c"), "success");
  const std::string tooLong(256, 'n');
  eval("vorel_native.fs.writeFileString('user://user/" + tooLong + "', 'x', cb('w2'), false)");
  // The number is the usual code for a refused write; only the text after it tells a too long name
  // from a missing folder or a forbidden path.
  EXPECT_EQ(heard("w2"), "error|6|file name too long, open \"user://user/" + tooLong + "\"");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work("user"))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // The two names differ only in their last byte, and "c" sorts before "n", so the copy comes
  // first.
  EXPECT_EQ(names, (std::vector<std::string>{longest.substr(1) + "c", longest})) << "no temporary file is left";
}

TEST_F(FsFunctions, BinaryAndTextContents) {
  // The bytes include 0 and 255, which a detour through text would cut off or change.
  eval("vorel_native.fs.writeFileBin('user://user/b.bin', new Uint8Array([0, 1, 2, 255]), cb('w'), false)");
  ASSERT_EQ(heard("w"), "success");
  // Here the argument is the ArrayBuffer, above it was a Uint8Array over one: both forms are
  // accepted as binary data.
  eval("vorel_native.fs.appendFileBin('user://user/b.bin', new Uint8Array([7, 8]).buffer, cb('a'), false)");
  ASSERT_EQ(heard("a"), "success");
  // The third argument picks the form of the contents: 1 gives an ArrayBuffer, which the recorder
  // prints as "bytes:" and decimal numbers, and 0 gives a string.
  eval("vorel_native.fs.readFile('user://user/b.bin', cb('r'), 1, false)");
  EXPECT_EQ(heard("r"), "success|bytes:0 1 2 255 7 8");
  // Text stops at the first NUL byte; an empty file reads as null.
  eval("vorel_native.fs.writeFileBin('user://user/t.bin', new Uint8Array([104, 105, 0, 106]), cb('w2'), false)");
  // The file holds "h", "i", NUL, "j", so reading it as text gives "hi" and drops the "j".
  eval("vorel_native.fs.readFile('user://user/t.bin', cb('t'), 0, false)");
  EXPECT_EQ(heard("t"), "success|hi");
  eval("vorel_native.fs.writeFileString('user://user/e.txt', '', cb('w3'), false)");
  eval("vorel_native.fs.readFile('user://user/e.txt', cb('e'), 0, false)");
  EXPECT_EQ(heard("e"), "success|null");
  eval("vorel_native.fs.appendFileString('user://user/e.txt', 'caf\\u00e9', cb('a2'), false)");
  EXPECT_EQ(test::readFile(work("user/e.txt")), "caf\xC3\xA9");
  // Anything but binary data writes no bytes.
  eval("vorel_native.fs.writeFileBin('user://user/n.bin', 42, cb('w4'), false)");
  EXPECT_EQ(heard("w4"), "success");
  // The call reports success and still creates the file, with nothing in it.
  EXPECT_EQ(test::readFile(work("user/n.bin")), "");
}

TEST_F(FsFunctions, ResultsOfListingStatAndSave) {
  // The quote in the name shows that the listing is escaped as JSON: without that the text could
  // not be parsed back into the same name.
  test::writeFile(work("user/list/q\"uote.txt"), "12");
  eval("vorel_native.fs.readDir('user://user/list', cb('d'), false)");
  EXPECT_EQ(heard("d"), "success|[\"q\\\"uote.txt\"]");
  // A recorded event is its kind and then its arguments, joined by "|", so index 1 of the split is
  // the first argument and index 2 the second. This holds only while no argument contains a "|"
  // itself.
  EXPECT_EQ(eval("JSON.parse(events.d[0].split('|')[1])[0]"), "q\"uote.txt");

  eval("vorel_native.fs.statFile('user://user/list/q\"uote.txt', false, cb('s'), false)");
  // The callback gets the stat as JSON and then a flag that repeats the call's recursive argument:
  // false here, true for the folder below.
  EXPECT_EQ(eval("JSON.parse(events.s[0].split('|')[1]).size + ' ' + events.s[0].split('|')[2]"), "2 false");
  eval("vorel_native.fs.statFile('user://user/list', true, cb('sr'), false)");
  // A recursive stat gives one flat array; its entry 0 is the file's name relative to the folder,
  // and entry 2 is "/", the folder itself.
  EXPECT_EQ(eval("var l = JSON.parse(events.sr[0].split('|')[1]); l[0] + ' ' + l[2] + ' ' + events.sr[0].split('|')[2]"),
            "q\"uote.txt / true");

  test::writeFile(work("tmp/tmp_9.png"), "png");
  eval("vorel_native.fs.saveFile('user://tmp/tmp_9.png', '', cb('sv'), false)");
  // With no target named, the file goes to the cache root under its own name, and the callback
  // hears the new game path rather than a disk path.
  EXPECT_EQ(heard("sv"), "success|user://cache/tmp_9.png");
  EXPECT_EQ(test::readFile(work("cache/tmp_9.png")), "png");
}

TEST_F(FsFunctions, SavedFilesAndUnzipAlwaysAnswerLater) {
  test::writeFile(work("cache/one.png"), "12345");
  eval("vorel_native.fs.getSavedFileList(cb('l'))");
  // There is no async flag to pass: the call has returned, nothing was drained, and so nothing is
  // heard yet.
  EXPECT_EQ(heard("l"), "");
  const std::string list = waitFor("l");
  EXPECT_EQ(eval("var o = JSON.parse(events.l[0].split('|')[1]); o.length + ' ' + o[0].filePath + ' ' + o[0].size"),
            "1 user://cache/one.png 5")
      << list;

  eval("vorel_native.fs.removeSavedFile('user://cache/one.png', cb('rm'))");
  EXPECT_EQ(heard("rm"), "");
  EXPECT_EQ(waitFor("rm"), "success");
  EXPECT_FALSE(exists(work("cache/one.png")));
  // Removing the same file again gives code 2, as saving a missing file does, and not the 1 that
  // unlink gives.
  eval("vorel_native.fs.removeSavedFile('user://cache/one.png', cb('rm2'))");
  EXPECT_EQ(waitFor("rm2"), "error|2");

  ASSERT_TRUE(test::writeZip(work("user/p.zip"), {{"a.txt", "A"}, {"sub/b.txt", "B"}}));
  // The target folder is made first; the sub folder inside it comes from the archive's entry
  // "sub/b.txt".
  ASSERT_EQ(::mkdir(work("user/out").c_str(), 0755), 0);
  eval("vorel_native.fs.unzipFile('user://user/p.zip', 'user://user/out', cb('z'))");
  EXPECT_EQ(heard("z"), "");
  EXPECT_EQ(waitFor("z"), "success");
  EXPECT_EQ(test::readFile(work("user/out/sub/b.txt")), "B");
}

TEST_F(FsFunctions, CallsWithoutACallbackDoNothing) {
  // Covers a callback that is left out, a number in its place and null. For the download the
  // result is undefined as well, neither an id nor -1. String() turns what comes back into text,
  // so undefined can be compared.
  for (const char* call : {"writeFileString('user://user/n1.txt', 'x')", "writeFileString('user://user/n2.txt', 'x', 5, false)",
                           "mkdir('user://user/n3', true, null, false)", "downloadFile('http://127.0.0.1:1/a.txt', '', '')"}) {
    EXPECT_EQ(eval(std::string("String(vorel_native.fs.") + call + ")"), "undefined") << call;
  }
  // The return value alone would not show that the work was skipped, so the disk is checked too.
  EXPECT_FALSE(exists(work("user/n1.txt")));
  EXPECT_FALSE(exists(work("user/n2.txt")));
  EXPECT_FALSE(exists(work("user/n3")));
}

TEST_F(FsFunctions, DiskPathsAndPackageFiles) {
  const std::string zip = dir_.file("game.zip");
  ASSERT_TRUE(test::writeZip(zip, {{"img/a.png", "PNGDATA"}}));
  ASSERT_TRUE(context_->files->loadPackage(zip));
  EXPECT_EQ(eval("vorel_native.fs.toDiskPath('/img/a.png')"), work("package/img/a.png"));
  EXPECT_EQ(test::readFile(work("package/img/a.png")), "PNGDATA");
  // A name the package does not hold and a path that climbs out of its root both give an empty
  // string, so callers must check for one before they open the result.
  EXPECT_EQ(eval("vorel_native.fs.toDiskPath('img/none.png')"), "");
  EXPECT_EQ(eval("vorel_native.fs.toDiskPath('user://user/../../x')"), "");

  eval("vorel_native.fs.loadFileWithSrc('img/a.png', cb('p'), false)");
  EXPECT_EQ(heard("p"), "success|img/a.png");
  eval("vorel_native.fs.loadFileWithSrc('img/a.png', cb('px'), true)");
  EXPECT_EQ(heard("px"), "success|" + work("package/img/a.png"));
  test::writeFile(work("user/u.txt"), "u");
  eval("vorel_native.fs.loadFileWithSrc('user://user/u.txt', cb('u'), false)");
  EXPECT_EQ(heard("u"), "success|" + work("user/u.txt"));
  // The package space is read-only: a write there fails and the package's
  // file reads back as it was.
  eval("vorel_native.fs.writeFileString('img/a.png', 'over', cb('w'), false)");
  // The code is the 6 of the other refused writes; the text names the read-only package space as
  // the reason.
  EXPECT_EQ(heard("w"), "error|6|permission denied, the package space is read-only, open \"img/a.png\"");
  eval("vorel_native.fs.readFile('img/a.png', cb('r'), 0, false)");
  EXPECT_EQ(heard("r"), "success|PNGDATA");
}

// The URL picks the outcome: targets beginning with /missing get a 404 that still has a body,
// others a body naming the whole target, query included. Tests can thus tell which request a
// stored file came from.
HttpTestReply fileReply(const HttpTestRequest& request) {
  HttpTestReply reply;
  if (request.target.rfind("/missing", 0) == 0) {
    reply.status = 404;
    reply.body = "gone";
  } else {
    reply.body = "body of " + request.target;
  }
  reply.header("Content-Type", "application/octet-stream");
  return reply;
}

TEST_F(FsFunctions, DownloadsIntoTheGameRoots) {
  HttpTestServer server(fileReply);
  const std::string id =
      eval("vorel_native.fs.downloadFile('" + server.url("/d/save.dat") + "', 'user://user/save.dat', '{\"X-A\":\"1\"}', cb('d'))");
  EXPECT_GE(std::stoi(id), 0);
  // Headers are heard before the end, so waiting for the first event would return too early.
  const std::string events = waitForEvent("d", "success");
  EXPECT_NE(events.find("header|"), std::string::npos) << events;
  // Success passes two paths, first the one on disk and then the game's own.
  EXPECT_NE(events.find("success|" + work("user/save.dat") + "|user://user/save.dat"), std::string::npos) << events;
  EXPECT_EQ(test::readFile(work("user/save.dat")), "body of /d/save.dat");
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].header("X-A"), "1");

  // Without a file path: a fresh tmp file with the URL's extension.
  eval("vorel_native.fs.downloadFile('" + server.url("/img/pic.png?v=2") + "', '', '', cb('t'))");
  waitForEvent("t", "success");
  const std::string tmpGame = eval("events.t.filter(function (e) { return e.indexOf('success') === 0; })[0].split('|')[2]");
  EXPECT_EQ(tmpGame.rfind("user://tmp/tmp_", 0), 0u) << tmpGame;
  // The extension is taken from the URL's path: "/img/pic.png?v=2" gives ".png", and the query is
  // left out.
  EXPECT_EQ(tmpGame.substr(tmpGame.size() - 4), ".png");
  EXPECT_EQ(test::readFile(work("tmp/" + tmpGame.substr(11))), "body of /img/pic.png?v=2");

  // Another root: refused at once.
  EXPECT_EQ(eval("vorel_native.fs.downloadFile('" + server.url("/x") + "', 'user://cache/x', '', cb('c'))"), "-1");
  // A refused download calls onError before it returns, so the error is heard without a drain.
  EXPECT_EQ(heard("c"), "error|downloadFile:fail permission denied, open \"user://cache/x\"");
  EXPECT_EQ(eval("vorel_native.fs.downloadFile('" + server.url("/x") + "', 'user://user/../../x', '', cb('e'))"), "-1");
  EXPECT_EQ(heard("e").rfind("error|downloadFile:fail permission denied", 0), 0u);
  EXPECT_EQ(eval("vorel_native.fs.downloadFile('http://127.0.0.1', '', '', cb('np'))"), "-1");
  EXPECT_EQ(heard("np"), "error|no such file or directory");
}

// Downloads count against the file system's quota as writes do: one that
// would pass it fails with the quota's error and keeps nothing (a file it
// would have replaced keeps what it held), whether the server says its
// length or not; downloads that fit, one after another, go on.
TEST_F(FsFunctions, DownloadsStayWithinTheFileSystemQuota) {
  runOptions_->set(kFileSystemQuotaOption, "5000");
  // The files keep the rules they were last given, so setting the option alone would leave the
  // quota as it was.
  handOptionsToFiles();
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply;
    // The last part of the target is the body's size. std::stoul stops at the first character that
    // is no digit, so "/unsized/1001.png" gives 1001.
    const size_t size = static_cast<size_t>(std::stoul(request.target.substr(request.target.rfind('/') + 1)));
    reply.body = std::string(size, 'd');
    reply.sendContentLength = request.target.find("/unsized/") == std::string::npos;
    return reply;
  });
  eval("vorel_native.fs.downloadFile('" + server.url("/sized/2000") + "', 'user://user/a.bin', '', cb('a'))");
  EXPECT_NE(waitForEvent("a", "success").find("success|"), std::string::npos);
  eval("vorel_native.fs.downloadFile('" + server.url("/sized/2000") + "', 'user://user/b.bin', '', cb('b'))");
  EXPECT_NE(waitForEvent("b", "success").find("success|"), std::string::npos);
  const std::string refused = "error|downloadFile:fail the maximum size of the file storage limit is exceeded, open ";
  // The two files stored above use 4000 of the 5000 bytes. A further 2000 is far over, and 1001 is
  // over by a single byte. Without a length from the server, the excess can only be noticed while
  // the body arrives.
  for (const char* kind : {"sized", "unsized"}) {
    const std::string key = std::string("c") + kind;
    eval("vorel_native.fs.downloadFile('" + server.url(std::string("/") + kind + "/2000") +
         "', 'user://user/c.bin', '', cb('" + key + "'))");
    EXPECT_NE(waitForEvent(key, "error").find(refused + "\"user://user/c.bin\""), std::string::npos) << kind;
    EXPECT_FALSE(exists(work("user/c.bin"))) << kind;
    // Into the tmp folder (no file path) the same.
    eval("vorel_native.fs.downloadFile('" + server.url(std::string("/") + kind + "/1001.png") + "', '', '', cb('t" +
         key + "'))");
    EXPECT_NE(waitForEvent("t" + key, "error").find(refused + "\"user://tmp/tmp_"), std::string::npos) << kind;
  }
  std::error_code ec;
  for (const char* folder : {"user", "tmp"}) {
    // Partly written files count as well: besides the two that fit, neither folder may hold
    // anything. The error_code form yields an empty range for a folder that cannot be opened,
    // where the other form would throw.
    for (const auto& entry : std::filesystem::directory_iterator(work(folder), ec)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "a.bin" || name == "b.bin") << "left behind: " << entry.path();
    }
  }
  // A file replaced by a download of the same size fits; one replaced by a
  // larger one past the quota keeps what it held.
  eval("vorel_native.fs.downloadFile('" + server.url("/sized/2000") + "', 'user://user/a.bin', '', cb('same'))");
  // The replaced file's bytes are given back in the sum: 4000 - 2000 + 2000 is 4000. Counted on
  // top of the old file it would be 6000 and fail.
  EXPECT_NE(waitForEvent("same", "success").find("success|"), std::string::npos);
  // 4000 - 2000 + 3001 is 5001, one byte over the quota.
  eval("vorel_native.fs.downloadFile('" + server.url("/unsized/3001") + "', 'user://user/a.bin', '', cb('grow'))");
  EXPECT_NE(waitForEvent("grow", "error").find(refused), std::string::npos);
  EXPECT_EQ(test::readFile(work("user/a.bin")), std::string(2000, 'd'));
  runOptions_->remove(kFileSystemQuotaOption);
  handOptionsToFiles();
}

TEST_F(FsFunctions, SimpleDownloadsReportFailedStatusesAndTransfersTheirErrors) {
  HttpTestServer server(fileReply);
  eval("vorel_native.fs.loadFileWithSrc('" + server.url("/missing/a.json") + "', cb('m'), false)");
  const std::string missing = waitFor("m");
  // Exactly one event arrives, the error, and its JSON carries the HTTP status as code; the 404's
  // body is not taken for the file.
  EXPECT_EQ(eval("events.m.length + ' ' + JSON.parse(events.m[0].split('|')[1]).code"), "1 404") << missing;
  EXPECT_EQ(missing.find("header"), std::string::npos) << "a simple download hears no headers";

  eval("vorel_native.fs.loadFileWithSrc('" + server.url("/ok/a.json") + "', cb('ok'), false)");
  const std::string ok = waitFor("ok");
  // A remote source is stored under a fresh name in the tmp folder, and the callback hears its
  // disk path.
  EXPECT_EQ(ok.rfind("success|" + work("tmp/tmp_"), 0), 0u) << ok;

  // A server that is not there: the network's result JSON.
  eval("vorel_native.fs.downloadFile('http://127.0.0.1:1/a.bin', 'user://user/a.bin', '', cb('f'))");
  const std::string failed = waitFor("f");
  EXPECT_EQ(failed.rfind("error|{", 0), 0u) << failed;
  // The failed transfer's JSON names the URL it was for.
  EXPECT_EQ(eval("JSON.parse(events.f[0].split('|')[1]).url"), "http://127.0.0.1:1/a.bin");
}

// One unzip writes no more than one download may: the sizes its entries
// list are summed first, and an archive past the bound writes nothing.
TEST_F(FsFunctions, AnUnzipPastTheDownloadBoundWritesNothing) {
  runOptions_->set(kMaxDownloadSizeOption, "1000");
  handOptionsToFiles();
  ASSERT_TRUE(test::writeZip(work("user/many.zip"),
                             {{"a.bin", std::string(400, 'a')}, {"b.bin", std::string(400, 'b')},
                              {"c.bin", std::string(400, 'c')}}));
  ASSERT_EQ(::mkdir(work("user/out").c_str(), 0755), 0);
  eval("vorel_native.fs.unzipFile('user://user/many.zip', 'user://user/out', cb('z'))");
  // The three entries of 400 bytes make 1200, over the 1000 allowed.
  EXPECT_EQ(waitFor("z"),
            "error|6|the archive holds 1200 bytes, over the limit of 1000 bytes, unzip \"user://user/many.zip\"");
  // The first two entries would fit on their own, 800 bytes, so a check made entry by entry while
  // writing would leave a.bin and b.bin behind.
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) EXPECT_FALSE(exists(work("user/out/") + name)) << name;

  ASSERT_TRUE(test::writeZip(work("user/few.zip"),
                             {{"a.bin", std::string(400, 'a')}, {"b.bin", std::string(400, 'b')}}));
  eval("vorel_native.fs.unzipFile('user://user/few.zip', 'user://user/out', cb('f'))");
  // The same first two entries alone, 800 bytes, stay within the bound and are written.
  EXPECT_EQ(waitFor("f"), "success");
  EXPECT_EQ(test::readFile(work("user/out/b.bin")), std::string(400, 'b'));
}

// A download stopped at the bound says so, not that the file could not be
// written.
TEST_F(FsFunctions, ADownloadPastTheBoundSaysTheBound) {
  HttpTestServer server(fileReply);
  // The options are not handed to the files here: the download takes its bound from the context's
  // own options. The reply "body of /d/big.dat" is 18 bytes, past the limit of 8.
  runOptions_->set(kMaxDownloadSizeOption, "8");
  eval("vorel_native.fs.downloadFile('" + server.url("/d/big.dat") + "', 'user://user/big.dat', '', cb('b'))");
  const std::string events = waitForEvent("b", "error");
  // The error event is picked out by its beginning, since other events, such as headers, may stand
  // before it in the log.
  EXPECT_EQ(eval("JSON.parse(events.b.filter(function (e) { return e.indexOf('error') === 0; })[0]"
                 ".split('|')[1]).reason"),
            "the file is larger than the download limit of 8 bytes")
      << events;
  EXPECT_FALSE(exists(work("user/big.dat")));
}

TEST_F(FsFunctions, SubpacksAndUploads) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply = fileReply(request);
    if (request.target == "/upload") reply.body = "stored " + request.method;
    return reply;
  });
  eval("vorel_native.fs.downloadSubpack('" + server.url("/packs/level2.zip") + "', cb('s'))");
  EXPECT_EQ(heard("s"), "");
  const std::string downloaded = waitForEvent("s", "success");
  // The body "body of /packs/level2.zip" is 25 bytes, so the last progress reads 25 of 25.
  EXPECT_NE(downloaded.find("progress|25|25"), std::string::npos) << downloaded;
  // Cuts the log after its last separator: success must be the final event, with no progress after
  // it.
  EXPECT_EQ(downloaded.substr(downloaded.rfind(" ; ") + 3), "success|" + work("subpacks/level2.zip"));
  EXPECT_EQ(test::readFile(work("subpacks/level2.zip")), "body of /packs/level2.zip");
  // Already there: answered at once, nothing requested.
  eval("vorel_native.fs.downloadSubpack('" + server.url("/packs/level2.zip") + "', cb('s2'))");
  // Heard without a drain, and the request count below stays at 1: the file on disk answers the
  // call.
  EXPECT_EQ(heard("s2"), "success|" + work("subpacks/level2.zip"));
  EXPECT_EQ(server.requestCount(), 1u);
  // A failed status is an error and leaves no file to be taken for the package.
  eval("vorel_native.fs.downloadSubpack('" + server.url("/missing/l3.zip") + "', cb('s3'))");
  const std::string failed = waitForEvent("s3", "error");
  EXPECT_EQ(eval("JSON.parse(events.s3[events.s3.length - 1].split('|')[1]).code"), "404") << failed;
  EXPECT_FALSE(exists(work("subpacks/l3.zip")));
  eval("vorel_native.fs.downloadSubpack('" + server.url("/packs/..") + "', cb('s4'))");
  // The file name comes from the URL's last part, and ".." would name a folder instead of a file
  // in subpacks, so the call fails at once.
  EXPECT_EQ(heard("s4"), "error|no such file or directory");

  // Asked again while it downloads: the second joins the first - one
  // request, one file, both hear its progress and its end.
  const size_t before = server.requestCount();
  // Both calls are made in one script, with no drain between them, so the first cannot have
  // finished when the second is made.
  eval("vorel_native.fs.downloadSubpack('" + server.url("/packs/level3.zip") + "', cb('j1'));"
       "vorel_native.fs.downloadSubpack('" + server.url("/packs/level3.zip") + "', cb('j2'))");
  waitForEvent("j1", "success");
  const std::string second = waitForEvent("j2", "success");
  // The two logs are compared whole: same progress, same end, in the same order.
  EXPECT_EQ(heard("j1"), second);
  EXPECT_NE(second.find("progress|25|25"), std::string::npos) << second;
  EXPECT_EQ(server.requestCount(), before + 1);
  EXPECT_EQ(test::readFile(work("subpacks/level3.zip")), "body of /packs/level3.zip");
  // A failure reaches every waiter, and the next request goes out again.
  eval("vorel_native.fs.downloadSubpack('" + server.url("/missing/l4.zip") + "', cb('f1'));"
       "vorel_native.fs.downloadSubpack('" + server.url("/missing/l4.zip") + "', cb('f2'))");
  waitForEvent("f1", "error");
  waitForEvent("f2", "error");
  eval("vorel_native.fs.downloadSubpack('" + server.url("/missing/l4.zip") + "', cb('f3'))");
  waitForEvent("f3", "error");
  // Three requests since the count was taken: one for level3, one shared by f1 and f2, and one for
  // f3, which shows that a failed download is neither remembered nor still joined.
  EXPECT_EQ(server.requestCount(), before + 3);

  test::writeFile(work("user/up.txt"), "upload me");
  const std::string id = eval("vorel_native.fs.uploadFile('" + server.url("/upload") +
                              "', 'user://user/up.txt', 'file', '{}', 'a=1', cb('u'))");
  EXPECT_GE(std::stoi(id), 0);
  const std::string uploaded = waitForEvent("u", "success");
  // Only the start of the reply is compared; the server adds the request's method after "stored".
  EXPECT_NE(uploaded.find("success|stored"), std::string::npos) << uploaded;
  // A missing source file is found before anything is sent: the call returns -1 in place of an id,
  // and the error is heard at once.
  EXPECT_EQ(eval("vorel_native.fs.uploadFile('" + server.url("/upload") +
                 "', 'user://user/none.txt', 'file', '{}', '', cb('u2'))"),
            "-1");
  EXPECT_EQ(heard("u2"), "error|no such file or directory");
}

}  // namespace
}  // namespace vorel
