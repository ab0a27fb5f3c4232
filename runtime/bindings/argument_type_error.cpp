#include "runtime/bindings/argument_type_error.h"

#include "runtime/core/script_value.h"

namespace vorel {

JSValueRef makeTypeError(JSContextRef ctx, const std::string& message) {
  JSValueRef text = stdStringToJSValue(ctx, message);
  ContextValue constructor = ContextValue(ctx, JSContextGetGlobalObject(ctx)).getProperty("TypeError");
  if (constructor.isFunction()) {
    JSValueRef failed = nullptr;
    ContextValue made = constructor.callAsConstructor(1, &text, &failed);
    if (!failed && made.isObject()) return made.value();
  }
  JSObjectRef error = JSObjectMakeError(ctx, 1, &text, nullptr);
  if (error) ContextValue(ctx, error).setProperty("name", makeJSString(ctx, "TypeError"));
  return error;
}

JSValueRef throwArgumentTypeError(JSContextRef ctx, JSValueRef* exception, const char* method, const char* className,
                                  int position, const char* wanted) {
  if (exception) {
    *exception = makeTypeError(ctx, std::string("Failed to execute '") + method + "' on '" + className +
                                        "': parameter " + std::to_string(position) + " is not of type '" + wanted +
                                        "'.");
  }
  return JSValueMakeUndefined(ctx);
}

}  // namespace vorel
