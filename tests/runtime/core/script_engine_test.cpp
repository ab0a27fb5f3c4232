// The script engine: what init installs, the class order, the console hook,
// evaluation errors, uncaught errors and promise rejections, ticks,
// touches and script files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/foundation/run_loop.h"
#include "runtime/core/device_info.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/script_installers.h"
#include "tests/runtime/core/host_bridge_test_support.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::runMainQueue;
using vorel::test::LogRecorder;

namespace {

// Installers the engine runs from the list its host hands it.
std::vector<std::string> gInstalled;
// Each installer adds its name to gInstalled, so the list shows which ones ran and in what order.
// The tests clear it before each run because it is shared by the whole program.
void installFunctions(const ScriptInstallSite&) { gInstalled.push_back("functions"); }
void installPageOnly(const ScriptInstallSite&) { gInstalled.push_back("zz.page"); }
void installZetaB(const ScriptInstallSite& site) {
  gInstalled.push_back("zz.test.b");
  // Writes the mode onto the native object, so a script can read it back. That proves the context
  // and the object were both in place when the class installers ran.
  ContextValue(site.ctx, site.vorelNative).setProperty("zzTestB", makeJSNumber(site.runtimeMode));
}
void installZetaA(const ScriptInstallSite& site) { gInstalled.push_back("zz.test.a"); }
// "zz.test.b" stands before "zz.test.a" on purpose: if the engine sorted the names, the order in
// gInstalled would differ from the list.
const ScriptInstallers kInstallers{
    {installFunctions},
    {{"zz.page", installPageOnly, /*pageOnly=*/true}, {"zz.test.b", installZetaB}, {"zz.test.a", installZetaA}},
};

// The class is created at the first call and then kept for the whole process, so all host objects
// of these tests share it.
JSClassRef hostObjectClass() {
  static JSClassRef cls = createScriptClass("HostObject", nullptr, nullptr, nullptr);
  return cls;
}
// The least a native object needs to be handed to scripts: when asked for its script side, it
// creates a wrapper of the shared class.
struct HostObject : CoreObject {
  void createJSObject(JSContextRef ctx) override { createWrapper(ctx, hostObjectClass(), this); }
};

class Engine : public test::HostEngineTest {};

TEST(ScriptInstallersList, RunsInTheListsOrderAndLeavesPageClassesOutOfTheMiniGame) {
  struct Case {
    // Mode 1 is the one that leaves out the installer marked pageOnly; modes 0 and 2 run the whole
    // list.
    int32_t mode;
    std::vector<std::string> installed;
  } cases[] = {
      {0, {"functions", "zz.page", "zz.test.b", "zz.test.a"}},
      {1, {"functions", "zz.test.b", "zz.test.a"}},
      {2, {"functions", "zz.page", "zz.test.b", "zz.test.a"}},
  };
  for (const auto& c : cases) {
    gInstalled.clear();
    ScriptInstallSite site;
    site.runtimeMode = c.mode;
    installNativeFunctions(&kInstallers, site);
    installScriptClasses(&kInstallers, site);
    EXPECT_EQ(gInstalled, c.installed) << "mode " << c.mode;
  }
  gInstalled.clear();
  installNativeFunctions(nullptr, ScriptInstallSite{});
  installScriptClasses(nullptr, ScriptInstallSite{});
  EXPECT_TRUE(gInstalled.empty()) << "without a list nothing is installed";
}

TEST_F(Engine, InitInstallsFlagsAndTheNativeObject) {
  // A null text leaves the option unset. The other rows spell the switches in several ways, and
  // the expected result is taken from getBool, so the test checks that the engine agrees with the
  // options, whatever a spelling means.
  struct Case {
    const char* nativeRender;
    const char* nativeGLBatch;
    int32_t mode;
    bool debug;
    bool signedForDevelopment;
  } cases[] = {
      {nullptr, nullptr, 0, false, false},
      {"true", "YES", 2, true, true},
      {"0", "1", 1, false, false},
  };
  for (const auto& c : cases) {
    RuntimeOptions caseOptions;
    if (c.nativeRender) caseOptions.set("nativeRender", c.nativeRender);
    if (c.nativeGLBatch) caseOptions.set("nativeGLBatch", c.nativeGLBatch);
    // Starts as the opposite of the expected value, so the later comparison holds only if the
    // engine really called setNativeRender.
    bool reportedNativeRender = !caseOptions.getBool("nativeRender");
    CoreObject* reportedNative = nullptr;
    int setCalls = 0;
    ScriptEngineHost host;
    host.runtimeMode = c.mode;
    host.debugMode = c.debug;
    host.developmentSigned = c.signedForDevelopment;
    host.setNativeRender = [&](bool on) { reportedNativeRender = on; };
    // Called once by init with the native object and once by destroy with null, hence the two
    // calls counted at the end. A host that keeps the pointer learns this way when to drop it.
    host.setVorelNative = [&](CoreObject* o) {
      reportedNative = o;
      ++setCalls;
    };
    host.installers = &kInstallers;
    // The fixture's start() fills in its own options only where the host names none, so each case
    // keeps its own set.
    host.options = &caseOptions;
    gInstalled.clear();
    start(host);
    const bool wantRender = caseOptions.getBool("nativeRender");
    const bool wantBatch = caseOptions.getBool("nativeGLBatch");
    EXPECT_EQ(engine->nativeRender(), wantRender);
    EXPECT_EQ(reportedNativeRender, wantRender);
    EXPECT_EQ(eval("nativeRender"), wantRender ? "true" : "false");
    EXPECT_EQ(eval("vorel_native.nativeGLBatch"), wantBatch ? "true" : "false");
    EXPECT_EQ(eval("vorel_native.mode"), std::to_string(c.mode));
    EXPECT_EQ(eval("vorel_native.internal"), c.debug ? "true" : "false");
    EXPECT_EQ(eval("vorel_native.jsinspector"), c.signedForDevelopment ? "true" : "false");
    EXPECT_EQ(eval("vorel_native.global === this && vorel_native.nativeConsole === true"), "true");
    EXPECT_EQ(eval("vorel_native.jsengine"), "jsc");
    EXPECT_EQ(eval("vorel_native.zzTestB"), std::to_string(c.mode));
    EXPECT_EQ(gInstalled, c.mode == 1
                              ? (std::vector<std::string>{"functions", "zz.test.b", "zz.test.a"})
                              : (std::vector<std::string>{"functions", "zz.page", "zz.test.b", "zz.test.a"}));
    ASSERT_NE(reportedNative, nullptr);
    EXPECT_EQ(reportedNative, engine->vorelNative());
    EXPECT_EQ(reportedNative->jsObject(), engine->vorelNativeObject());
    // The host's callbacks refer to variables of this iteration, so the engine has to be destroyed
    // before they go out of scope.
    engine->destroy();
    EXPECT_EQ(reportedNative, nullptr);
    EXPECT_EQ(setCalls, 2);
    EXPECT_EQ(engine->globalContext(), nullptr);
    engine.reset();
  }
}

TEST_F(Engine, NativeRenderAndBatchDoNotHangOnTheReportedSystemVersion) {
  // The typed-array interface belongs to the engine we link; an old
  // version text from the device layer must not switch the fast roads off.
  device::Readings readings;
  readings.systemVersion = "9.3";
  const device::Device device(readings);
  options.set("nativeRender", "true");
  options.set("nativeGLBatch", "true");
  start();
  // The major version sits in the top byte of the number, so "9.3" shifted right by 24 gives 9.
  // This confirms that the old version really is what the device layer reports.
  EXPECT_EQ(getSystemVersion(device) >> 24, 9u);
  EXPECT_TRUE(engine->nativeRender());
  EXPECT_EQ(eval("nativeRender && vorel_native.nativeGLBatch"), "true");
}

TEST_F(Engine, HandsOutTheTextInputAndTheDocumentParser) {
  for (int32_t mode : {0, 1}) {
    // adopt takes over the reference that new created, so the object lives until the ObjectRef
    // goes, at the end of the iteration.
    ObjectRef<HostObject> textInput = ObjectRef<HostObject>::adopt(new HostObject);
    ObjectRef<HostObject> parser = ObjectRef<HostObject>::adopt(new HostObject);
    ScriptEngineHost host;
    host.runtimeMode = mode;
    host.textInput = [&] { return textInput.get(); };
    host.documentParser = [&] { return parser.get(); };
    start(host);
    // The object got its script wrapper when the engine published it, not when the script first
    // asked for it.
    ASSERT_TRUE(textInput->isBound());
    CoreObject* seen = jsValueToCoreObject(ctx, evalValue("vorel_native.textInput"));
    EXPECT_EQ(seen, textInput.get());
    // jsValueToCoreObject hands back a reference that the caller must give up. The null check
    // covers a property that holds no native object.
    if (seen) seen->release();
    if (mode == 0) {
      CoreObject* domParser = jsValueToCoreObject(ctx, evalValue("vorel_native.DomParser"));
      EXPECT_EQ(domParser, parser.get()) << "the object, not the class";
      if (domParser) domParser->release();
    } else {
      EXPECT_EQ(eval("typeof vorel_native.DomParser"), "undefined");
      // In mode 1 the parser is not even given a wrapper, so it is not merely hidden from the
      // script.
      EXPECT_FALSE(parser->isBound());
    }
    // The engine goes before the two objects and the callbacks' captured variables, which end with
    // this iteration.
    engine->destroy();
    engine.reset();
  }
}

TEST_F(Engine, ConsoleWritesToTheRuntimeLogAtItsLevel) {
  start();
  // The arguments are turned into text as JavaScript does it and joined by single spaces, so an
  // object reads [object Object]. Each console function has its own level.
  struct Case {
    const char* source;
    int32_t level;
    const char* text;
  } cases[] = {
      {"console.log('a', 1)", LOG_JS_INFO, "a 1"},
      {"console.info('i', {})", LOG_JS_INFO, "i [object Object]"},
      {"console.debug('d')", LOG_JS_DEBUG, "d"},
      {"console.warn('w', null, undefined)", LOG_JS_WARNING, "w null undefined"},
      {"console.error('e')", LOG_JS_ERROR, "e"},
  };
  for (const auto& c : cases) {
    LogRecorder log;
    eval(c.source);
    ASSERT_EQ(log.lines.size(), 1u) << c.source;
    EXPECT_EQ(log.lines[0].first, c.level) << c.source;
    EXPECT_EQ(log.lines[0].second, c.text) << c.source;
  }
  // A call without arguments writes nothing at all, not an empty line.
  LogRecorder empty;
  eval("console.log()");
  EXPECT_TRUE(empty.lines.empty());
}

TEST_F(Engine, ConsoleRecordsGoToTheHostWhenSwitchedOn) {
  options.set("jsConsole", "true");
  // The capital letters are deliberate: the switch must be read without regard to case.
  options.set("jsConsole.noLogcat", "TRUE");
  std::vector<std::string> records;
  ScriptEngineHost host;
  host.addJSConsoleLog = [&](const std::string& json) { records.push_back(json); };
  start(host);
  // Replaces the script's encoder with one that returns the arguments as a plain array, which
  // makes the expected JSON exact.
  eval("vorel_native.encodeArgs = function () { return Array.prototype.slice.call(arguments); };");
  LogRecorder log;
  eval("console.log('x', 2)");
  // The error is raised inside a named function in a named file, so that the stack in the record
  // can be checked for both. The console.log record above has no stack.
  eval("function fails() { console.error('bad'); }\nfails();", "c.js");
  EXPECT_TRUE(log.lines.empty()) << "noLogcat keeps console output out of the log";
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], "{\"type\":\"log\",\"args\":[\"x\",2]}");
  // rfind with position 0 tests for a prefix. The rest of the record is the stack, whose full text
  // is not fixed here.
  EXPECT_EQ(records[1].rfind("{\"type\":\"error\",\"args\":[\"bad\"],\"stack\":\"", 0), 0u)
      << records[1];
  EXPECT_NE(records[1].find("at fails (c.js:1:"), std::string::npos) << records[1];

  // A record that cannot become JSON is logged instead.
  eval("vorel_native.encodeArgs = function () { var o = {}; o.o = o; return o; };");
  eval("console.log('cycle')");
  EXPECT_TRUE(log.has(LOG_ERROR, "JS Error: "));
  EXPECT_EQ(records.size(), 2u);
}

TEST_F(Engine, SyntaxErrorIsLoggedReportedAndGivesNone) {
  std::vector<std::pair<std::string, int32_t>> panel;
  ScriptEngineHost host;
  // One syntax error has to reach four places: the runtime log, this panel, the script's onError
  // and the host's @onJSError block.
  host.logPanel = [&](const std::string& text, int32_t kind) { panel.emplace_back(text, kind); };
  start(host);
  auto& jsErrors = hostCalls("@onJSError");
  eval("var errors = []; vorel_native.onError = function (e) { errors.push(e.name); };");
  LogRecorder log;
  // The broken statement is on the third line, which is where the 3 in "bad.js:3:" comes from.
  ScriptValue v = engine->evaluateScript("var ok = 1;\n\nvar = ;", "bad.js");
  EXPECT_EQ(v.kind(), kScriptNone);
  EXPECT_TRUE(log.has(LOG_ERROR, "load bad.js error"));
  ASSERT_EQ(log.count(LOG_ERROR, "JS Error: SyntaxError"), 1u);
  EXPECT_TRUE(log.has(LOG_ERROR, "\nbad.js:3:"));
  EXPECT_EQ(eval("errors.join()"), "SyntaxError");
  ASSERT_EQ(panel.size(), 2u);
  EXPECT_EQ(panel[0], std::make_pair(std::string("load bad.js error"), 2));
  EXPECT_EQ(panel[1].first.rfind("SyntaxError", 0), 0u);
  // The report to the host is posted to the main queue, unlike the other three, so it is there to
  // read only after this.
  runMainQueue();
  ASSERT_EQ(jsErrors.size(), 1u);
  EXPECT_NE(jsErrors[0].find("bad.js:3:"), std::string::npos) << jsErrors[0];
}

TEST_F(Engine, RunScriptCountsLinesFromTheGivenFirstLine) {
  start();
  LogRecorder log;
  // The script's first line counts as 10, so the error on its second line is reported at 11.
  engine->runScript("var a = 1;\nnull.x;", "page.html", 10);
  EXPECT_TRUE(log.has(LOG_ERROR, "load page.html error"));
  EXPECT_TRUE(log.has(LOG_ERROR, "page.html:11:")) << "the second line of a script at line 10";
  LogRecorder again;
  engine->runScript("null.y;", "zero.js", 0);
  EXPECT_TRUE(again.has(LOG_ERROR, "zero.js:1:"));
}

TEST_F(Engine, ErrorInsideOnErrorIsNotReportedAgain) {
  start();
  auto& jsErrors = hostCalls("@onJSError");
  // The handler fails while it is being told of an error. Reporting that second error would call
  // the handler again, so it is dropped: the handler runs once, and log and host hear of the outer
  // error alone.
  eval("var count = 0; vorel_native.onError = function () { count++; throw new Error('inner'); };");
  LogRecorder log;
  eval("throw new Error('outer')");
  EXPECT_EQ(eval("count"), "1");
  EXPECT_EQ(log.count(LOG_ERROR, "JS Error:"), 1u);
  EXPECT_TRUE(log.has(LOG_ERROR, "JS Error: Error: outer"));
  // The reporting state must end even though the handler threw.
  EXPECT_FALSE(engine->isReporting());
  runMainQueue();
  EXPECT_EQ(jsErrors.size(), 1u);
}

TEST_F(Engine, OnTickAnswersTheScriptsBool) {
  start();
  EXPECT_FALSE(engine->onTick(1)) << "no onTick yet";
  // The three answers are false, the string 'yes' and true. 'yes' counts as true in JavaScript,
  // but only a real boolean true makes onTick return true.
  eval("var last = -1; vorel_native.onTick = function (ms) { last = ms;"
       " return ms > 10 ? true : (ms > 5 ? 'yes' : false); };");
  EXPECT_FALSE(engine->onTick(3.5));
  EXPECT_EQ(eval("last"), "3.5");
  EXPECT_FALSE(engine->onTick(7)) << "a string result reads false";
  EXPECT_TRUE(engine->onTick(20));
  eval("vorel_native.onTick = function () { throw new Error('tick'); };");
  LogRecorder log;
  // A handler that throws gives false, and its error takes the usual road to the log.
  EXPECT_FALSE(engine->onTick(30));
  EXPECT_TRUE(log.has(LOG_ERROR, "JS Error: Error: tick"));
}

TEST_F(Engine, TouchesArriveAsArrays) {
  start();
  eval("var got = null; vorel_native.onTouch = function (type, ids, xs, ys) {"
       " got = [type, ids.join(' '), xs.join(' '), ys.join(' ')].join('|'); };");
  // 4294967297 is 2^32 + 1 and would arrive as 1 if an id were cut to 32 bits. The coordinates are
  // exact in binary, so their text is exact too.
  const int64_t ids[2] = {7, 4294967297LL};
  const float xs[2] = {1.5f, 2};
  const float ys[2] = {-3, 4.25f};
  engine->onTouch(2, 2, ids, xs, ys);
  EXPECT_EQ(eval("got"), "2|7 4294967297|1.5 2|-3 4.25");
  // With a count of zero the pointers may be null. The script still gets three arrays, which join
  // to empty strings.
  engine->onTouch(0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(eval("got"), "0|||");
}

TEST_F(Engine, CallsNativeAndGlobalFunctionsByName) {
  start();
  eval("vorel_native.twice = function (x) { return x * 2; }; function greet(n) { return 'hi ' + n; }");
  ScriptValue three = ScriptValue::number(3);
  EXPECT_EQ(engine->callNativeMethod("twice", kScriptNumber, 1, &three).numberValue(), 6);
  ScriptValue name = ScriptValue::fromCString("bo");
  EXPECT_EQ(engine->callGlobalFunction("greet", kScriptString, 1, &name).toString(), "hi bo");
  // Calling a name that does not exist gives a none value to the caller.
  EXPECT_EQ(engine->callGlobalFunction("absent", kScriptAuto).kind(), kScriptNone);
}

TEST_F(Engine, EvaluationGivesTheCompletionValueAndRunsMicrotasks) {
  start();
  // The reaction is queued before 'sync' is pushed but runs after the script's own code. The value
  // returned is still that of the last expression, 42.
  EXPECT_EQ(eval("var order = []; Promise.resolve().then(function () { order.push('then'); });"
                 "order.push('sync'); 40 + 2"),
            "42");
  // By the next evaluation the reaction has already run, without a tick in between.
  EXPECT_EQ(eval("order.join(',')"), "sync,then");
}

// An async function's promise is the engine's own, which the script-side
// Promise never sees: when nothing handles its rejection once the
// reactions ran, vorel_native.trackRejection hears of it (and the log,
// without one); handled and awaited ones are not told.
TEST_F(Engine, AnAsyncFunctionsRejectionNobodyHandlesIsTold) {
  start();
  LogRecorder log;
  eval("async function fails(name) { throw new Error(name); }"
       "fails('alone');");
  // There is no trackRejection yet at this point, so the log is the only place that can hear of
  // it.
  EXPECT_TRUE(log.has(LOG_ERROR, "Uncaught (in promise): Error: alone")) << "logged without a script side";
  // Of the four cases two are told. 'caught' has a catch, and the inner promise of 'awaited' is
  // handled by the try. In 'carried on' the await handles the inner promise, but the outer
  // function then rejects with the same reason and nobody handles that one.
  eval("var told = []; vorel_native.trackRejection = function (promise, reason) {"
       "  told.push(reason.message + ' ' + (typeof promise.then)); };"
       "fails('lost');"
       "fails('caught').catch(function () {});"
       "(async function () { try { await fails('awaited'); } catch (e) {} })();"
       "(async function () { await fails('carried on'); })();");
  // Sorted because the order of the two reports is not part of what is checked. The word function
  // shows that the handler received a promise with a then.
  EXPECT_EQ(eval("told.sort().join(',')"), "carried on function,lost function");
}

TEST_F(Engine, PrintStackLogsTheStack) {
  start();
  LogRecorder log;
  engine->printStack();
  EXPECT_TRUE(log.has(LOG_ERROR, "JS: PrintStack: Error"));
}

TEST_F(Engine, ScriptFilesAreResolvedReadAndRun) {
  vorel::test::TempDir dir;
  vorel::test::writeFile(dir.file("ok.js"), "var fromFile = 'ran';");
  vorel::test::writeFile(dir.file("empty.js"), "");
  // GBK bytes of "中" in a file whose charset the resolver records.
  vorel::test::writeFile(dir.file("gbk.js"), "var wide = '\xd6\xd0';");
  vorel::test::writeFile(dir.file("throws.js"), "\nthrow new Error('in file');");
  ScriptEngineHost host;
  // Maps a URL to the file of the same last name in the temporary directory. The charset is set
  // for the GBK file alone and left as it came for the others.
  host.resolveScriptUrl = [&](const std::string& url, std::string* charset) {
    if (url.find("gbk") != std::string::npos) *charset = "GBK";
    return dir.file(url.substr(url.rfind('/') + 1));
  };
  start(host);
  LogRecorder log;
  engine->loadScriptFile("http://game/ok.js");
  EXPECT_EQ(eval("fromFile"), "ran");
  // A missing or empty file gives a log line that names the resolved path, and the loads after it
  // still work.
  engine->loadScriptFile("http://game/missing.js");
  EXPECT_TRUE(log.has(LOG_ERROR, dir.file("missing.js") + " does not exist."));
  engine->loadScriptFile("http://game/empty.js");
  EXPECT_TRUE(log.has(LOG_ERROR, dir.file("empty.js") + " is empty."));
  engine->loadScriptFile("http://game/gbk.js");
  EXPECT_EQ(eval("wide"), "\xe4\xb8\xad");
  engine->loadScriptFile("http://game/throws.js");
  EXPECT_TRUE(log.has(LOG_ERROR, "load http://game/throws.js error"));
  // The throw stands on the file's second line because the file starts with a newline. The
  // position names the URL and not the local path.
  EXPECT_TRUE(log.has(LOG_ERROR, "http://game/throws.js:2:"));
}

TEST_F(Engine, FileUrlsWithoutAResolver) {
  vorel::test::TempDir dir;
  vorel::test::writeFile(dir.file("plain.js"), "var plain = 5;");
  start();
  // Without a resolver, a file URL is read straight from the path it contains.
  engine->loadScriptFile("file://" + dir.file("plain.js"));
  EXPECT_EQ(eval("plain"), "5");
}

TEST_F(Engine, EngineIsFoundFromItsContextOnly) {
  start();
  EXPECT_EQ(ScriptEngine::fromContext(ctx), engine.get());
  // A weak pointer that lets others ask whether the engine still exists: lock() gives a pointer to
  // the engine's address while it lives and null once it is gone.
  std::weak_ptr<ScriptEngine* const> liveness = engine->liveness();
  ASSERT_NE(liveness.lock(), nullptr);
  EXPECT_EQ(*liveness.lock(), engine.get());
  // A plain context has no engine attached, so the lookup must answer null.
  JSGlobalContextRef foreign = JSGlobalContextCreate(nullptr);
  EXPECT_EQ(ScriptEngine::fromContext(foreign), nullptr);
  JSGlobalContextRelease(foreign);
  // Nor a context whose own global class holds something else.
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "other";
  JSClassRef otherClass = JSClassCreate(&definition);
  JSGlobalContextRef other = JSGlobalContextCreate(otherClass);
  int somethingElse = 0;
  // Private data can be set only on an object whose class was made through the API, which is why
  // this context gets its own global class. Here it points to an int, so fromContext must not take
  // just any private pointer for an engine.
  ASSERT_TRUE(JSObjectSetPrivate(JSContextGetGlobalObject(other), &somethingElse));
  EXPECT_EQ(ScriptEngine::fromContext(other), nullptr);
  JSGlobalContextRelease(other);
  // The context and the class were each created here, and each needs its own release.
  JSClassRelease(otherClass);
  engine->destroy();
  engine.reset();
  EXPECT_EQ(liveness.lock(), nullptr);
}

TEST_F(Engine, DestroyTwiceAndCallsAfterDestroyAreHarmless) {
  start();
  // The second destroy must find nothing left to do. After it the engine object still exists
  // without its context, so evaluation gives none, onTick gives false, and the remaining calls
  // must simply return.
  engine->destroy();
  engine->destroy();
  EXPECT_EQ(engine->evaluateScript("1", "x.js").kind(), kScriptNone);
  EXPECT_FALSE(engine->onTick(1));
  engine->tickPendingReject(true);
  engine->gc();
  engine->printStack();
}

}  // namespace
