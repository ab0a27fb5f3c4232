// The vorel_native functions addTimer, removeTimer and performanceNow, over
// the context's timers and performance clock
// (runtime/bindings/native_functions.txt).

#include "runtime/bindings/native_function_support.h"
#include "runtime/bindings/native_functions_table.h"
#include "runtime/core/core_object.h"
#include "runtime/core/native_context.h"
#include "runtime/core/timers.h"

namespace vorel {

// 0 when the callback is no function or the context has no timers.
int32_t addScriptTimer(JSContextRef ctx, JSValueRef function, uint32_t delay, bool repeat) {
  FunctionHandle* callback = jsValueToFunctionHandle(ctx, function);
  if (!callback) return 0;
  // The delay is unsigned for scripts; the timers keep milliseconds in an
  // int, so a delay past its range waits as long as it can.
  const int32_t id = addTimer(nativeContextOf(ctx), callback, delay > INT32_MAX ? INT32_MAX : static_cast<int32_t>(delay), repeat);
  callback->release();  // the timer holds its own reference
  return id;
}

void removeScriptTimer(NativeContext* context, uint32_t id) {
  if (id > 0 && id <= INT32_MAX) removeTimer(context, static_cast<int32_t>(id));
}

double contextMilliseconds(NativeContext* context) {
  return context ? context->performance.elapsedMilliseconds() : 0.0;
}

}  // namespace vorel
