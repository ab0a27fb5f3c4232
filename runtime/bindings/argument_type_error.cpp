/*
 * Builds the error from its parts and reports it through the exception slot, not by a C++ throw.
 */
#include "runtime/bindings/argument_type_error.h"

#include "runtime/core/script_value.h"

namespace vorel {

JSValueRef throwArgumentTypeError(JSContextRef ctx, JSValueRef* exception, const char* method, const char* className,
                                  int position, const char* wanted) {
  // With a null slot no error is made and undefined is still returned.
  if (exception) {
    *exception = makeTypeError(ctx, std::string("Failed to execute '") + method + "' on '" + className +
                                        "': parameter " + std::to_string(position) + " is not of type '" + wanted +
                                        "'.");
  }
  return JSValueMakeUndefined(ctx);
}

}  // namespace vorel
