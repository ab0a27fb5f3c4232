/*
 * Sets JavaScriptCore's execution time limit on a context's group from an option. When a script
 * exceeds it, the engine calls back, and the callback logs where the script was and has it
 * terminated.
 */
#include "rt2/core/script_time_limit.h"

#include <cstdint>
#include <string>

#include "platform/foundation/log.h"
#include "rt2/core/script_value.h"
#include "rt2/core/util/option_keys.h"
#include "rt2/core/util/options.h"

// Exported by the engine's library; their header is not installed.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT JSStringRef JSContextCreateBacktrace(JSContextRef ctx, unsigned maxStackSize);
}

namespace vorel {

namespace {

bool stopRunawayScript(JSContextRef ctx, void* context) {
  // The pointer is the number of seconds itself and must not be dereferenced.
  auto seconds = static_cast<long long>(reinterpret_cast<intptr_t>(context));
  std::string where = "unknown script";
  // At most four frames are requested. The string is ours to release, and an absent or empty
  // backtrace leaves the fallback text.
  if (JSStringRef trace = JSContextCreateBacktrace(ctx, 4)) {
    std::string text = jsStringToUtf8(trace);
    JSStringRelease(trace);
    if (!text.empty()) where = text;
  }
  while (!where.empty() && where.back() == '\n') where.pop_back();
  logMessage(LOG_ERROR, "script stopped: it ran longer than %lld s (option %s) in %s", seconds, kScriptTimeLimitOption,
             where.c_str());
  // True tells the engine to terminate the script; false would let it run on.
  return true;
}

}  // namespace

void limitScriptTime(JSGlobalContextRef context) {
  int64_t seconds = getCountOption(kScriptTimeLimitOption, static_cast<int64_t>(kDefaultScriptTimeLimitSeconds));
  // Zero or a negative count means no limit, so the group is left untouched.
  if (seconds <= 0) return;
  // The seconds travel as the callback's context (no state to keep alive).
  JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context), static_cast<double>(seconds), stopRunawayScript,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(seconds)));
}

}  // namespace vorel
