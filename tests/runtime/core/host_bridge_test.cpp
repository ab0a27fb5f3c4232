// The page-to-host bridge: round trips both ways, the runtime's own events,
// escaping, refusals and masking of sensitive values.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/notification_bus.h"
#include "tests/runtime/core/host_bridge_test_support.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::runMainQueue;
using vorel::test::LogRecorder;

namespace {

// Traffic takes two roads through this fixture. A page's message enters at receiveFromJS and
// reaches the host's block once runMainQueue runs the main run loop; a host's call enters at
// callVorelInterface and reaches the page once drainFrame drains the test's own mainQueue. A test
// that checks deliveries has to run the queue of that road first.
class Bridge : public test::BridgeTest {};

TEST_F(Bridge, NonStringValueTravelsAsItsJsonText) {
  auto& calls = hostCalls("@role");
  // The value is an object, not a string, so the host's block, which takes a string, gets its JSON
  // text.
  bridge.receiveFromJS("{\"functionName\":\"@role\",\"value\":{\"level\":3}}");
  runMainQueue();
  EXPECT_EQ(calls, (std::vector<std::string>{"{\"level\":3}"}));
}

// A page's message nested past any stack is refused with a log line, not
// followed into the host (it ended the process on the main thread's stack).
TEST_F(Bridge, DeeplyNestedMessagesAreRefused) {
  auto& calls = hostCalls("@role");
  for (size_t depth : test::kHostileJsonDepths) {
    for (bool objects : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (objects ? " objects" : " arrays"));
      // A new recorder for each depth and shape, so a refusal logged for an earlier message cannot
      // satisfy this one's check.
      LogRecorder log;
      bridge.receiveFromJS("{\"functionName\":\"@role\",\"value\":" + test::nestedJson(depth, objects) +
                                       "}");
      // Running the queue here lets a message that was wrongly accepted show up in calls, which
      // must still be empty at the end.
      runMainQueue();
      // The deepest objects are past the size bound as well.
      EXPECT_TRUE(log.has(LOG_ERROR, "nested deeper than 512 levels") || log.has(LOG_ERROR, "@role refused"));
    }
  }
  EXPECT_TRUE(calls.empty());
}

// A page's value past 1 MB is refused with a log line naming the command,
// in a message of any size and from native callers alike; bridge traffic is
// logged cut short.
TEST_F(Bridge, LargeValuesAreRefusedAndLoggedCutShort) {
  auto& calls = hostCalls("@role");
  const size_t bound = ExternalInterface::kMaxValueBytes;
  struct Case {
    size_t bytes;
    bool taken;
  };
  // The bound itself is still taken and one byte more is not. The last case is 50 MiB, far past
  // it.
  const Case cases[] = {{bound, true}, {bound + 1, false}, {bound + 5000, false}, {size_t{50} << 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    calls.clear();
    LogRecorder log;
    // The same size goes in by both roads, from the page and from a native caller, so a size that
    // is taken gives two calls and a refused one gives none.
    bridge.receiveFromJS("{\"functionName\":\"@role\",\"value\":\"" + std::string(c.bytes, 'v') + "\"}");
    bridge.callHost("@role", std::string(c.bytes, 'w'));
    runMainQueue();
    EXPECT_EQ(calls.size(), c.taken ? 2u : 0u);
    EXPECT_EQ(log.has(LOG_ERROR, "@role refused"), !c.taken);
  }
  // The traffic lines need debug mode and a log level that lets them through. TearDown puts the
  // level back to LOG_WARNING for the tests that follow.
  setLogLevel(LOG_DEBUG);
  bridge.setDebugMode(true);
  LogRecorder log;
  bridge.receiveFromJS("{\"functionName\":\"@role\",\"value\":\"" + std::string(10000, 'x') + "\"}");
  bridge.setDebugMode(false);
  runMainQueue();
  EXPECT_TRUE(log.has(LOG_INFO, "(10000 bytes)"));
  // The 10000 byte value may appear only in part: its full length stands in the line as a number,
  // while no line reaches 1000 characters.
  for (const auto& [level, text] : log.lines) EXPECT_LT(text.size(), 1000u) << text.substr(0, 100);
}

// A page that sends in a loop queues commands for the host only up to the
// bound: the rest are refused (one log line while the queue is full), the
// runtime's own commands still go, and once the host has run the queue the
// page's commands are taken again.
TEST_F(Bridge, APageFloodIsRefusedPastTheQueueBound) {
  auto& calls = hostCalls("@logout");
  const size_t bound = ExternalInterface::kMaxQueuedPageCommands;
  const std::string message = R"({"functionName":"@logout","value":""})";
  LogRecorder log;
  size_t taken = 0;
  // Nothing runs the main queue during this loop, so accepted commands pile up and receiveFromJS
  // returns true only until the bound is reached.
  for (int i = 0; i < 100000; ++i) taken += bridge.receiveFromJS(message) ? 1 : 0;
  EXPECT_EQ(taken, bound);
  // The expected text spells out 256, so it has to change together with kMaxQueuedPageCommands. A
  // count of 1 shows that the many refusals share one line.
  EXPECT_EQ(log.count(LOG_ERROR, "ToNative @logout refused: 256 commands of the page are waiting for the host"),
            1u);
  // Sent while the page's share of the queue is still full. It must be accepted, and it runs last
  // because it was posted last.
  bridge.callHost("@logout", "from the runtime");
  runMainQueue();
  EXPECT_EQ(calls.size(), bound + 1);
  EXPECT_EQ(calls.back(), "from the runtime");
  // With a bound of 256 the line reports 100000 - 256 = 99744 refused commands.
  EXPECT_TRUE(log.has(LOG_WARNING, "the host took the page's commands; " + std::to_string(100000 - bound) +
                                       " were refused meanwhile"));
  EXPECT_TRUE(bridge.receiveFromJS(message));
  runMainQueue();
  // The bound's commands, the runtime's one and the one taken after the queue had run.
  EXPECT_EQ(calls.size(), bound + 2);
}

TEST_F(Bridge, NamesWithABarAreRefused) {
  LogRecorder log;
  bridge.setRuntimeInterface("a|b", [](const std::string&) {});
  EXPECT_TRUE(log.has(LOG_WARNING, "Warning: function name (a|b) have illegal character"));
  EXPECT_FALSE(bridge.hasInterface("a|b"));
  // The refused registration left nothing behind, so a page calling that name gets the ordinary
  // answer for an unknown function.
  bridge.receiveFromJS("{\"functionName\":\"a|b\",\"value\":\"\"}");
  EXPECT_TRUE(log.has(LOG_WARNING, "a|b is not found."));
}

TEST_F(Bridge, SecondRegistrationReplacesTheFirst) {
  std::vector<std::string> first, second;
  bridge.setRuntimeInterface("@exit", [&](const std::string& v) { first.push_back(v); });
  // Recording starts after the first registration, so the warning can only come from the second.
  LogRecorder log;
  bridge.setRuntimeInterface("@exit", [&](const std::string& v) { second.push_back(v); });
  EXPECT_TRUE(log.has(LOG_WARNING, "Warning: @exit already exists."));
  EXPECT_EQ(bridge.interfaceCount(), 1u);
  // The replacement is complete: the name still counts once, and a call reaches the second block
  // alone.
  bridge.callHost("@exit", "now");
  runMainQueue();
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, (std::vector<std::string>{"now"}));
}

TEST_F(Bridge, ResetEmptiesTheRegistry) {
  auto& calls = hostCalls("@logout");
  bridge.reset();
  LogRecorder log;
  bridge.callHost("@logout", "");
  runMainQueue();
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(log.has(LOG_WARNING, "@logout is not found."));
}

TEST_F(Bridge, EachBridgeHasItsOwnBlocks) {
  auto& calls = hostCalls("@logout");
  ExternalInterface other;
  EXPECT_FALSE(other.hasInterface("@logout"));
  LogRecorder log;
  // This bridge has no block of that name and logs the warning. Its reset must also leave the
  // fixture's registry alone, which the delivery of "here" proves.
  other.callHost("@logout", "elsewhere");
  other.reset();
  bridge.callHost("@logout", "here");
  runMainQueue();
  EXPECT_EQ(calls, (std::vector<std::string>{"here"}));
  EXPECT_TRUE(log.has(LOG_WARNING, "@logout is not found."));
}

TEST_F(Bridge, ABlockPostedBeforeTheBridgeWentStillRuns) {
  // Declared outside the inner scope because the block holds a reference to it and runs after that
  // scope has ended.
  std::vector<std::string> calls;
  {
    ExternalInterface shortLived;
    shortLived.setRuntimeInterface("@exit", [&calls](const std::string& v) { calls.push_back(v); });
    // Accepting the message posts the block to the main run loop. The bridge is destroyed at the
    // closing brace, before the queue runs, so the posted work must not depend on the bridge.
    EXPECT_TRUE(shortLived.receiveFromJS("{\"functionName\":\"@exit\",\"value\":\"bye\"}"));
  }
  runMainQueue();
  EXPECT_EQ(calls, (std::vector<std::string>{"bye"}));
}

TEST_F(Bridge, HostCallBeforeTheGameStartedNeverArrives) {
  LogRecorder log;
  // The refusal is told by the return value and a warning. Nothing is queued either, so the drain
  // that follows delivers nothing.
  EXPECT_FALSE(bridge.callVorelInterface("loginToJS", "x", engine.get(), mainQueue));
  drainFrame();
  EXPECT_EQ(eval("received.length"), "0");
  EXPECT_TRUE(log.has(LOG_WARNING, "called before the game started"));
}

TEST_F(Bridge, HostCallReachesInvokeCallbackInALaterFrameEscaped) {
  bridge.setGameStarted(true);
  // A quote, a backslash, a newline and a three-byte UTF-8 character. The page's invokeCallback
  // parses the text as JSON, so any of the first three left unescaped would break the message or
  // change the value.
  const std::string value = "quote\" back\\slash \n\xe4\xb8\xad";
  EXPECT_TRUE(bridge.callVorelInterface("loginToJS", value, engine.get(), mainQueue));
  EXPECT_EQ(eval("received.length"), "0") << "queued, not delivered at once";
  drainFrame();
  ASSERT_EQ(eval("received.length"), "1");
  EXPECT_EQ(eval("received[0].functionName"), "loginToJS");
  EXPECT_EQ(jsValueToString(ctx, evalValue("received[0].value")), value);
}

TEST_F(Bridge, HostCallToAnEngineThatWentAwayIsDropped) {
  bridge.setGameStarted(true);
  bridge.callVorelInterface("late", "v", engine.get(), mainQueue);
  // The call already waits in mainQueue with this engine as its target. When drained it must
  // notice that the engine is gone and log that, not use the pointer.
  engine->destroy();
  engine.reset();
  LogRecorder log;
  drainFrame();
  EXPECT_TRUE(log.has(LOG_WARNING, "ExternalInterface is unregistered"));
}

TEST_F(Bridge, DeliveryWithoutTheNativeObjectIsLost) {
  LogRecorder log;
  bridge.sendToJS("x", "y", nullptr);
  EXPECT_TRUE(log.has(LOG_WARNING, "ExternalInterface is unregistered"));
}

TEST_F(Bridge, GlobalEventCarriesItsDataUnescapedInsideTheValue) {
  // The data is placed in the value as JSON, not as a quoted string, so parsing the value once
  // gives an object whose y is the number -2. Without data the key is left out altogether.
  sendGlobalEvent("AccelerometerChange", "{\"x\":1.5,\"y\":-2}");
  sendGlobalEvent("AudioInterruptionBegin");
  ASSERT_EQ(eval("received.length"), "2") << "runtime events are delivered at once";
  EXPECT_EQ(eval("received[0].functionName"), "RTGlobalEvent");
  EXPECT_EQ(eval("received[0].value"), "{\"cmd\": \"AccelerometerChange\",\"data\":{\"x\":1.5,\"y\":-2}}");
  EXPECT_EQ(eval("JSON.parse(received[0].value).data.y"), "-2");
  EXPECT_EQ(eval("received[1].value"), "{\"cmd\": \"AudioInterruptionBegin\"}");
}

TEST_F(Bridge, RuntimeReportsToTheHost) {
  // The three references stay valid together because the recorder keeps its lists in a std::map,
  // where adding a name does not move the others.
  auto& states = hostCalls("@onState");
  auto& errors = hostCalls("@onError");
  auto& jsErrors = hostCalls("@onJSError");
  bridge.sendState("running");
  // The url contains a quote, which must be escaped again in the report. The number 404 goes out
  // as the string "404", and path is dropped.
  bridge.sendLoadError("{\"url\":\"http://h/a\\\"b.js\",\"code\":404,\"path\":\"/p\"}");
  // An empty text produces no report, so errors holds just the one entry from the line before.
  bridge.sendLoadError("");
  bridge.sendJSError("Error: x\n    at f (a.js:1:2)\n");
  runMainQueue();
  EXPECT_EQ(states, (std::vector<std::string>{"{\"state\":\"running\"}"}));
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "{\"error\":\"load\",\"url\":\"http://h/a\\\"b.js\",\"code\":\"404\"}"}));
  EXPECT_EQ(jsErrors, (std::vector<std::string>{"Error: x\n    at f (a.js:1:2)\n"}));
}

TEST_F(Bridge, StateWithoutARegisteredBlockIsLogged) {
  LogRecorder log;
  bridge.sendState("running");
  EXPECT_TRUE(log.has(LOG_WARNING, "@onState is not found."));
}

TEST_F(Bridge, LoadErrorWithBadInputStillReports) {
  auto& errors = hostCalls("@onError");
  // Text that is not JSON is still reported, with an empty url and code "0", unlike an empty text.
  // In the second input the numeric url becomes "7" and the absent code "0".
  bridge.sendLoadError("not json");
  bridge.sendLoadError("{\"url\":7}");
  runMainQueue();
  EXPECT_EQ(errors, (std::vector<std::string>{"{\"error\":\"load\",\"url\":\"\",\"code\":\"0\"}",
                                              "{\"error\":\"load\",\"url\":\"7\",\"code\":\"0\"}"}));
}

TEST_F(Bridge, DebugModeLogsTrafficWithLoginAndPayMasked) {
  setLogLevel(LOG_DEBUG);
  bridge.setDebugMode(true);
  hostCalls("@login");
  hostCalls("@pay");
  hostCalls("@channel");
  LogRecorder log;
  bridge.receiveFromJS("{\"functionName\":\"@login\",\"value\":\"user=bob;token=s3cr3t\"}");
  bridge.receiveFromJS("{\"functionName\":\"@pay\",\"value\":\"order=77;amount=600\"}");
  bridge.receiveFromJS("{\"functionName\":\"@channel\",\"value\":\"visible\"}");
  bridge.sendToJS("@login", "token=s3cr3t", engine.get());
  EXPECT_TRUE(log.has(LOG_INFO, "External: ToNative -> @channel(visible)"));
  // The mask gives only the length: "user=bob;" is 9 bytes and "token=s3cr3t" 12, together 21.
  EXPECT_TRUE(log.has(LOG_INFO, "External: ToNative -> @login(<masked 21 bytes>)"));
  EXPECT_TRUE(log.has(LOG_INFO, "External: ToNative -> @pay(<masked"));
  EXPECT_TRUE(log.has(LOG_INFO, "External: ToJS -> @login(<masked"));
  // Looks through the lines of every level, so a secret written by some other message than the
  // traffic line would be found too.
  for (const auto& [level, text] : log.lines) {
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    EXPECT_EQ(text.find("order=77"), std::string::npos) << text;
  }
  runMainQueue();
}

// Observes "VorelExCall2017N2" on the bus while it lives.
struct TrafficRecorder {
  // Held by reference, so the bus must outlive the recorder. The fixture's bus does, as the
  // recorder is a local of the test body.
  NotificationBus& bus;
  std::vector<std::string> entries;  // "op name value"
  int token;
  explicit TrafficRecorder(NotificationBus& bus) : bus(bus) {
    token = bus.addObserver(
        "VorelExCall2017N2", [this](const Notification& n) {
          // "?" marks a field that is missing, as opposed to one that is present but empty. "reset
          // " in the expected list thus means that name and value were both sent empty.
          entries.push_back(n.string("op").value_or("?") + " " + n.string("name").value_or("?") +
                            " " + n.string("value").value_or("?"));
        });
  }
  ~TrafficRecorder() { bus.removeObserver(token); }
};

TEST_F(Bridge, TrafficIsBroadcast) {
  TrafficRecorder traffic(bus);
  hostCalls("@channel");
  // Registering the name again replaces the block but is broadcast as a second add.
  hostCalls("@channel");
  // This refused name, the unknown function and the call before the start add no entry: only
  // traffic that was accepted is broadcast.
  bridge.setRuntimeInterface("bad|name", [](const std::string&) {});
  bridge.receiveFromJS("{\"functionName\":\"@channel\",\"value\":\"v1\"}");
  bridge.callHost("@unknown", "v2");
  bridge.callVorelInterface("early", "v3", engine.get(), mainQueue);  // refused: not started
  bridge.setGameStarted(true);
  bridge.callVorelInterface("loginToJS", "v4", engine.get(), mainQueue);
  bridge.reset();
  EXPECT_EQ(traffic.entries, (std::vector<std::string>{"add @channel ", "add @channel ",
                                                       "callnative @channel v1", "calljs loginToJS v4",
                                                       "reset  "}));
  // The reset emptied the registry of host blocks but not mainQueue, so v4 still reaches the page.
  drainFrame();
  EXPECT_EQ(eval("received.length"), "1");
}

// The log level is opened fully, so the missing lines are due to debug mode being off and not to
// the level.
TEST_F(Bridge, NoTrafficLinesOutsideDebugMode) {
  setLogLevel(LOG_DEBUG);
  hostCalls("@channel");
  LogRecorder log;
  bridge.receiveFromJS("{\"functionName\":\"@channel\",\"value\":\"v\"}");
  EXPECT_EQ(log.countAny("External:"), 0u);
  runMainQueue();
}

}  // namespace
