#pragma once
// What the vorel_native function groups share: the callback signature,
// the native context a call belongs to, and the one log line of a function
// whose native side this build does not have.
//
// Every vorel_native function reads its arguments by position (a missing
// one reads as the engine's missing value: numbers 0, bools false, texts
// "undefined"), never throws, and answers undefined when it has no result.
// Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

#include "rt2/core/script_value.h"

namespace vorel {

class NativeContext;
struct ScriptInstallSite;

#define VOREL_NATIVE_FUNCTION(name)                                                                  \
  JSValueRef name(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], \
                  JSValueRef*)

// The native context whose engine runs ctx, else the current context
// (engines made on their own); null when there is neither.
NativeContext* nativeContextOf(JSContextRef ctx);

// Logs once per process and function, at WARNING, that the function's
// native side is not part of this build; the caller answers undefined.
void logNativeFunctionUnavailable(const char* functionName);

// Puts the functions on vorel_native in the order given.
void defineNativeFunctions(const ScriptInstallSite& site, const ContextValue::FunctionSpec* functions,
                           size_t count);

}  // namespace vorel
