// Host calls into the script from other threads: each is queued on the
// main-thread queue and reaches the script's invokeCallback when the main
// thread drains it, in the order each thread made its calls.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/core/async_tasks.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/util/options.h"
#include "runtime/core/script_engine.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

TEST(HostCalls, FromOtherThreadsArriveOnTheMainThreadInOrder) {
  ExternalInterface bridge;
  RuntimeOptions options;  // none set: the engine's defaults
  auto queue = std::make_shared<MainThreadQueue>();  // the run's main-thread queue
  ScriptEngineHost host = test::assembledEngineHost();
  host.options = &options;
  ScriptEngine engine{host};
  engine.init();
  bridge.setGameStarted(true);
  engine.evaluateScript("var got = {}; vorel_native.invokeCallback = function (text) {"
                        " var m = JSON.parse(text); (got[m.functionName] = got[m.functionName] || []).push(m.value); };",
                        "setup.js");
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &bridge, &engine, &queue] {
      for (int i = 0; i < kCalls; ++i) {
        bridge.callVorelInterface("t" + std::to_string(t), std::to_string(i), &engine, queue);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  while (queue->size() > 0) queue->drain();

  std::string expected;
  for (int i = 0; i < kCalls; ++i) expected += (i ? "," : "") + std::to_string(i);
  for (int t = 0; t < kThreads; ++t) {
    ScriptValue v = engine.evaluateScript("got.t" + std::to_string(t) + ".join(',')", "check.js");
    ASSERT_EQ(v.kind(), kScriptRaw);
    EXPECT_EQ(jsValueToString(engine.globalContext(), v.rawValue()), expected) << "thread " << t;
  }
  engine.destroy();
  queue->close();
}

}  // namespace
}  // namespace vorel
