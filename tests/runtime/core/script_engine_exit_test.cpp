// The script engine at process exit: the JavaScript engine's own
// background threads (its allocator's scavenger, which ends itself at any
// moment) are gone before the exit handlers and the leak check run. A
// child process of this executable compiles and runs scripts, lets the
// engine go and exits.

#include <gtest/gtest.h>

#include <memory>

#include "runtime/core/script_engine.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "tests/support/exit_threads.h"

namespace vorel {
namespace {

TEST(ScriptEngineExit, ChildRunsScriptsThenExits) {
  if (!test::startExitThreadsChild()) GTEST_SKIP() << "the child of EngineThreadsAreGoneAtExit";
  // The script time limit's watchdog keeps an idle timer thread of the
  // engine's for as long as a timer it set may fire (a live thread the exit
  // does not race); this child checks the threads that end on their own.
  RuntimeOptions options;
  options.set(kScriptTimeLimitOption, "0");
  ScriptEngineHost host;
  host.options = &options;
  auto engine = std::make_unique<ScriptEngine>(host);
  engine->init();
  // Enough work for the engine to compile code and allocate from its
  // allocator's heaps.
  ScriptValue v = engine->evaluateScript(
      "var total = 0; function add(a, b) { return a + b; }"
      "for (var i = 0; i < 20000; ++i) total = add(total, i % 7);"
      "var parts = []; for (var j = 0; j < 2000; ++j) parts.push({n: j, s: 'x' + j});"
      "String(total + parts.length)",
      "work.js");
  ASSERT_EQ(v.kind(), kScriptRaw);
  engine->destroy();
  engine.reset();
  test::noteThreadsWhileRunning();
}

TEST(ScriptEngineExit, EngineThreadsAreGoneAtExit) {
  test::ExitThreads child = test::runChildAndCountExitThreads("ScriptEngineExit.ChildRunsScriptsThenExits");
  ASSERT_TRUE(child.ran);
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_GE(child.whileRunning, 1);
  EXPECT_EQ(child.atExit, 1) << "threads still running at exit (" << child.whileRunning << " after the scripts)";
}

}  // namespace
}  // namespace vorel
