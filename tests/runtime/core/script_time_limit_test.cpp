// The script time limit around native work: a script that started slow
// native work (a synchronous request of a large body, say) is waited for
// and stopped once the call returns, like any run past the limit; the
// program goes on. Each case runs in a child process, since the watch
// would end the process that fails it.

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

namespace vorel {
namespace {

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// busy(seconds): native work that keeps the processor busy that long.
JSValueRef busy(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
  const double seconds = argc > 0 ? JSValueToNumber(ctx, argv[0], nullptr) : 0;
  const double end = threadSeconds() + seconds;
  volatile unsigned long spins = 0;
  while (threadSeconds() < end) spins = spins + 1;
  return JSValueMakeUndefined(ctx);
}

std::string text(ScriptEngine& engine, const std::string& source) {
  ScriptValue v = engine.evaluateScript(source, "check.js");
  return v.kind() == kScriptRaw ? jsValueToString(engine.globalContext(), v.rawValue()) : "<none>";
}

// With a limit of 1 s, native work of 5 s of processor time (past the limit
// and the watch's grace): the script stops when the call returns, the
// statements after it never run, and the next script runs as usual.
void slowNativeWorkThenMoreScript() {
  RuntimeOptions options;
  options.set(kScriptTimeLimitOption, "1");
  ScriptEngineHost host;
  host.options = &options;
  ScriptEngine engine{host};
  engine.init();
  JSGlobalContextRef ctx = engine.globalContext();
  JSStringRef name = JSStringCreateWithUTF8CString("busy");
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, JSObjectMakeFunctionWithCallback(ctx, name, busy),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
  const std::string stopped = text(engine, "var after = 'not reached'; busy(5); after = 'reached'; after");
  const std::string after = text(engine, "after");
  const std::string next = text(engine, "busy(0.1); 'the next script ran'");
  engine.destroy();
  if (stopped != "<none>") std::_Exit(10);
  if (after != "not reached") std::_Exit(11);
  if (next != "the next script ran") std::_Exit(12);
  std::_Exit(0);
}

TEST(ScriptTimeLimit, SlowNativeWorkIsWaitedForAndTheScriptStoppedWhenItReturns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(slowNativeWorkThenMoreScript(), ::testing::ExitedWithCode(0), "script stopped: it ran longer than 1 s");
}

}  // namespace
}  // namespace vorel
