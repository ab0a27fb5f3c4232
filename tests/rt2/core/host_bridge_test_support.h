#pragma once
// Engine fixtures for what travels between the page and the host: host
// blocks that record the values they receive, and the run of the main
// dispatch queue where the bridge posts them. The core's tests and the
// bindings' tests (whose native functions send to the host) share them.

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "rt2/core/async_tasks.h"
#include "rt2/core/host_bridge.h"
#include "tests/rt2/core/script_test_support.h"

namespace vorel::test {

// Runs what the bridge posted to the main dispatch queue.
inline void runMainQueue() {
  while (RunLoop::main().runOnce() > 0) {
  }
}

// hostCalls("@name") registers a host block that records its values.
class HostCallRecorder {
 public:
  std::vector<std::string>& operator()(const std::string& name) {
    auto& list = calls_[name];
    ExternalInterface::setRuntimeInterface(name, [&list](const std::string& v) { list.push_back(v); });
    return list;
  }

 private:
  std::map<std::string, std::vector<std::string>> calls_;
};

// An engine the test starts itself, with an empty host registry.
class HostEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ExternalInterface::reset();
    runMainQueue();
  }
  void TearDown() override {
    EngineTest::TearDown();
    ExternalInterface::reset();
    runMainQueue();
  }

  HostCallRecorder hostCalls;
};

// A started engine that is the bridge's current one, with the main-thread
// queue of the task pool, and invokeCallback recording what reaches the
// page in `received`.
class BridgeTest : public EngineTest {
 protected:
  // The engine's host: a program with the bindings gives their classes.
  virtual ScriptEngineHost engineHost() { return {}; }
  void SetUp() override {
    EngineTest::SetUp();
    ExternalInterface::reset();
    runMainQueue();
    TaskPool::create();  // the main-thread queue (no workers needed)
    start(engineHost());
    ExternalInterface::setCurrentEngine(engine.get());
    // What the built-in scripts do with host calls: keep them.
    eval("var received = []; vorel_native.invokeCallback = function (text) {"
         " received.push(JSON.parse(text)); };");
  }
  void TearDown() override {
    ExternalInterface::setCurrentEngine(nullptr);
    ExternalInterface::setDebugMode(false);
    ExternalInterface::reset();
    runMainQueue();
    TaskPool::destroy();
    EngineTest::TearDown();
    setLogLevel(LOG_WARNING);
  }

  // The frame's drain of the main-thread queue.
  void drainFrame() { AsyncTaskSystem::drainMainThreadQueue(); }

  HostCallRecorder hostCalls;
};

}  // namespace vorel::test
