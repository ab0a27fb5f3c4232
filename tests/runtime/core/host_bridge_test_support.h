#pragma once
// Engine fixtures for what travels between the page and the host: host
// blocks that record the values they receive, and the run of the main
// dispatch queue where the bridge posts them. The core's tests and the
// bindings' tests (whose native functions send to the host) share them.

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "runtime/core/async_tasks.h"
#include "platform/foundation/notification_bus.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/util/options.h"
#include "tests/runtime/core/script_test_support.h"

namespace vorel::test {

// Runs what the bridge posted to the main dispatch queue.
inline void runMainQueue() {
  while (RunLoop::main().runOnce() > 0) {
  }
}

// hostCalls("@name") registers, on the bridge given, a host block that
// records its values.
class HostCallRecorder {
 public:
  explicit HostCallRecorder(ExternalInterface& bridge) : bridge_(bridge) {}
  std::vector<std::string>& operator()(const std::string& name) {
    auto& list = calls_[name];
    bridge_.setRuntimeInterface(name, [&list](const std::string& v) { list.push_back(v); });
    return list;
  }

 private:
  ExternalInterface& bridge_;
  std::map<std::string, std::vector<std::string>> calls_;
};

// An engine the test starts itself, on the test's own bridge and, unless
// the host names others, the test's own options.
class HostEngineTest : public EngineTest {
 protected:
  void start(ScriptEngineHost host = {}) {
    host.bridge = &bridge;
    if (!host.options) host.options = &options;
    EngineTest::start(std::move(host));
  }
  void TearDown() override {
    EngineTest::TearDown();
    // What the test's bridge posted runs before the bridge goes.
    runMainQueue();
  }

  ExternalInterface bridge;
  RuntimeOptions options;
  HostCallRecorder hostCalls{bridge};
};

// A started engine on the test's own bridge, with a main-thread queue of
// its own, and invokeCallback recording what reaches the page in
// `received`.
class BridgeTest : public EngineTest {
 protected:
  // The engine's host: a program with the bindings gives their classes.
  virtual ScriptEngineHost engineHost() { return {}; }
  void SetUp() override {
    EngineTest::SetUp();
    ScriptEngineHost host = engineHost();
    host.bridge = &bridge;
    start(std::move(host));
    // What the built-in scripts do with host calls: keep them.
    eval("var received = []; vorel_native.invokeCallback = function (text) {"
         " received.push(JSON.parse(text)); };");
  }
  void TearDown() override {
    runMainQueue();
    mainQueue->close();
    EngineTest::TearDown();
    setLogLevel(LOG_WARNING);
  }

  // The frame's drain of the main-thread queue.
  void drainFrame() { mainQueue->drain(); }
  // A runtime event to the test's engine.
  void sendGlobalEvent(const std::string& cmd, const std::string& data = "") {
    bridge.sendGlobalEvent(engine.get(), cmd, data);
  }

  NotificationBus bus;  // where the bridge posts its traffic
  ExternalInterface bridge{&bus};
  HostCallRecorder hostCalls{bridge};
  // The run's main-thread queue host calls wait in (no workers needed).
  std::shared_ptr<MainThreadQueue> mainQueue = std::make_shared<MainThreadQueue>();
};

}  // namespace vorel::test
