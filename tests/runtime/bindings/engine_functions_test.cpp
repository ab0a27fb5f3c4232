// The engine's own functions on vorel_native (enableConsole, uncaughtPromise,
// sendInfoToPlugin): the bindings install them, and what they send reaches
// the host's blocks on the main queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/core/host_bridge_test_support.h"
#include "tests/support/assembled_runtime.h"

using namespace vorel;
using vorel::test::LogRecorder;
using vorel::test::runMainQueue;

namespace {

// Checks calls on vorel_native from script to host and back, in an engine built with the assembled
// bindings. A script call or an engine method queues work, runMainQueue performs it, and the
// values the host block received appear in the list that hostCalls returned. Tests therefore take
// that list first, make the call, expect the list empty, drain the queue and only then compare.
// Engine tests start their own engine, while Bridge tests get theirs from the fixture.
class Engine : public test::HostEngineTest {};
// The tests on this fixture never call start, so the override is where the assembled bindings come
// in.
class Bridge : public test::BridgeTest {
  ScriptEngineHost engineHost() override { return test::assembledEngineHost(); }
};

TEST_F(Engine, EngineFunctionsAreOnTheNativeObject) {
  start(test::assembledEngineHost());
  EXPECT_EQ(eval("['enableConsole', 'gc', 'uncaughtPromise', 'sendInfoToPlugin']"
                 ".map(function (n) { return typeof vorel_native[n]; }).join(',')"),
            "function,function,function,function");
}

TEST_F(Engine, EnableConsoleTellsTheHost) {
  start(test::assembledEngineHost());
  // Must stay a reference: the list fills during runMainQueue, and a copy taken here would remain
  // empty.
  auto& calls = hostCalls("@enableConsole");
  EXPECT_FALSE(engine->consoleEnabled());
  eval("vorel_native.enableConsole(true)");
  EXPECT_TRUE(engine->consoleEnabled());
  // The second change comes from C++ instead of script; both must reach the host, in the order
  // made.
  engine->enableConsole(false);
  EXPECT_TRUE(calls.empty()) << "host blocks run later, on the main queue";
  runMainQueue();
  EXPECT_EQ(calls, (std::vector<std::string>{"true", "false"}));
}

TEST_F(Engine, UnhandledRejectionIsOnlyLogged) {
  start(test::assembledEngineHost());
  auto& jsErrors = hostCalls("@onJSError");
  // The script side keeps rejected promises until its tick reports them.
  eval("var onErrorCalls = 0; vorel_native.onError = function () { onErrorCalls++; };"
       "var pending = [];"
       "vorel_native.tickPendingReject = function () {"
       "  pending.forEach(function (p) { vorel_native.uncaughtPromise(p.promise, p.reason); });"
       "  pending = [];"
       "};"
       "var p = Promise.reject(new TypeError('nope'));"
       "p.catch(function (e) { pending.push({promise: p, reason: e}); });");
  EXPECT_EQ(eval("pending.length"), "1") << "microtasks ran when the evaluation returned";
  LogRecorder log;
  engine->tickPendingReject(false);
  // A tick with false leaves the list alone; only the one with true runs the script's function.
  EXPECT_EQ(eval("pending.length"), "1");
  engine->tickPendingReject(true);
  EXPECT_TRUE(log.has(LOG_ERROR, "Uncaught (in promise): TypeError: nope"));
  EXPECT_EQ(log.count(LOG_ERROR, "JS Error"), 0u);
  EXPECT_EQ(eval("onErrorCalls"), "0");
  // Drained before the check, since a host block that was wrongly queued would show only now.
  runMainQueue();
  EXPECT_TRUE(jsErrors.empty());
}

TEST_F(Bridge, ScriptMessageRunsTheHostBlockLater) {
  auto& calls = hostCalls("@channel");
  // After C++ and script unescaping the value is a"b\c, five characters, which must survive JSON
  // both ways.
  eval("vorel_native.sendInfoToPlugin(JSON.stringify({functionName: '@channel', value: 'a\"b\\\\c'}))");
  EXPECT_TRUE(calls.empty()) << "never inside the script call";
  runMainQueue();
  EXPECT_EQ(calls, (std::vector<std::string>{"a\"b\\c"}));
}

TEST_F(Engine, AnEngineWithoutABridgeRefusesScriptMessages) {
  // The qualified call picks the base start over the fixture's own, giving an engine with no
  // bridge.
  EngineTest::start(test::assembledEngineHost());
  LogRecorder log;
  EXPECT_EQ(eval("vorel_native.sendInfoToPlugin(JSON.stringify({functionName: '@channel', value: 'v'}))"), "false");
  EXPECT_TRUE(log.has(LOG_WARNING, "ExternalInterface: no host takes the page's commands"));
}

TEST_F(Bridge, BadScriptMessagesAreLoggedAndRunNothing) {
  auto& calls = hostCalls("@x");
  LogRecorder log;
  struct Case {
    const char* message;
    int32_t level;
    const char* line;
  } cases[] = {
      {"'{\"functionName\":\"\",\"value\":\"v\"}'", LOG_ERROR,
       "ExternalInterface: length of functionName is 0."},
      {"'not json'", LOG_ERROR, "ExternalInterface: message is not a JSON object"},
      {"'[1,2]'", LOG_ERROR, "ExternalInterface: message is not a JSON object"},
      {"'{\"value\":\"v\"}'", LOG_ERROR, "ExternalInterface: length of functionName is 0."},
      {"'{\"functionName\":\"@nobody\",\"value\":\"v\"}'", LOG_WARNING, "@nobody is not found."},
      {"", LOG_ERROR, "ExternalInterface: message is not a JSON object"},
  };
  for (const auto& c : cases) {
    // Several cases expect the same line in one shared log, so each must raise the count by one; a
    // plain search would match an earlier case's line.
    const size_t before = log.count(c.level, c.line);
    // The message is pasted in as script source, so the empty one makes a call without arguments.
    eval(std::string("vorel_native.sendInfoToPlugin(") + c.message + ")");
    EXPECT_EQ(log.count(c.level, c.line), before + 1) << c.message;
  }
  runMainQueue();
  EXPECT_TRUE(calls.empty());
}

// sendInfoToPlugin tells the page whether the host will get its command:
// a page flooding the bridge hears false past the queue's bound.
TEST_F(Bridge, SendInfoToPluginAnswersWhetherTheCommandWasQueued) {
  auto& calls = hostCalls("@logout");
  LogRecorder log;
  // Nothing drains the queue during this one evaluation: 256 commands fit and the other 744 of
  // 1000 are refused.
  EXPECT_EQ(eval("var answers = {};"
                 "for (var i = 0; i < 1000; i++) {"
                 "  var a = vorel_native.sendInfoToPlugin('{\"functionName\":\"@logout\",\"value\":\"\"}');"
                 "  answers[a] = (answers[a] || 0) + 1;"
                 "}"
                 "JSON.stringify(answers)"),
            "{\"true\":256,\"false\":744}");
  EXPECT_EQ(eval("String(vorel_native.sendInfoToPlugin('{\"functionName\":\"@nobody\",\"value\":\"\"}'))"),
            "false");
  runMainQueue();
  EXPECT_EQ(calls.size(), 256u);
  // Draining made room, so the same command is accepted again.
  EXPECT_EQ(eval("String(vorel_native.sendInfoToPlugin('{\"functionName\":\"@logout\",\"value\":\"\"}'))"),
            "true");
}

}  // namespace
