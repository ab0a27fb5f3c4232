#pragma once
// What the vorel_native functions share: the native context a call
// belongs to, and the one log line of a function whose native side this
// build does not have.
//
// Every vorel_native function reads its arguments by position (a missing
// one reads as the engine's missing value: numbers 0, bools false, texts
// "undefined"), never throws, and answers undefined when it has no result;
// the build writes the callbacks that do so from the function tables
// (runtime/bindings/*_functions.txt). Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <string>

#include "runtime/core/script_value.h"

namespace vorel {

class NativeContext;

// The native context whose engine runs ctx; null for an engine made on
// its own.
NativeContext* nativeContextOf(JSContextRef ctx);

// The work folder of the game files of that context; "" without one.
std::string workFolderOf(JSContextRef ctx);

// Logs once per run (context) and function, at WARNING, that the
// function's native side is not part of this build; the caller answers
// undefined. Without a context it logs each time.
void logNativeFunctionUnavailable(NativeContext* context, const char* functionName);

}  // namespace vorel
