// vorel_native functions 47-49: addTimer, removeTimer and performanceNow,
// over the context's timers and performance clock.

#include "rt2/bindings/native_function_support.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/core_object.h"
#include "rt2/core/native_context.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/timers.h"

namespace vorel {

namespace {

// addTimer(function, delay ms, repeat) -> id; 0 when the first argument is
// no function or the context has no timers.
VOREL_NATIVE_FUNCTION(addTimer) {
  ScriptArgs args(ctx, argc, argv);
  FunctionHandle* callback = jsValueToFunctionHandle(ctx, args[0]);
  if (!callback) return makeJSNumber(0);
  // The delay is unsigned for scripts; the timers keep milliseconds in an
  // int, so a delay past its range waits as long as it can.
  const uint32_t delay = args.toUInt(1);
  const int32_t id = vorel::addTimer(callback, delay > INT32_MAX ? INT32_MAX : static_cast<int32_t>(delay),
                                     args.toBool(2));
  callback->release();  // the timer holds its own reference
  return makeJSNumber(id);
}

VOREL_NATIVE_FUNCTION(removeTimer) {
  ScriptArgs args(ctx, argc, argv);
  const uint32_t id = args.toUInt(0);
  if (id > 0 && id <= INT32_MAX) vorel::removeTimer(static_cast<int32_t>(id));
  return JSValueMakeUndefined(ctx);
}

VOREL_NATIVE_FUNCTION(performanceNow) {
  NativeContext* context = nativeContextOf(ctx);
  return makeJSNumber(context ? context->performance.elapsedMilliseconds() : 0.0);
}

}  // namespace

void installTimerFunctions(const ScriptInstallSite& site) {
  static const ContextValue::FunctionSpec kFunctions[] = {
      {"addTimer", addTimer},
      {"removeTimer", removeTimer},
      {"performanceNow", performanceNow},
  };
  defineNativeFunctions(site, kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}

}  // namespace vorel
