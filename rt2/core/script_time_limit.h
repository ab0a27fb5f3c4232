#pragma once
// The bound on how long one run of script may take. A page stuck in
// `while (true) {}` otherwise holds the main thread for good: no frame, no
// event, not even the check for a termination signal. The engine's
// watchdog stops a run (one script file, one timer or event call-back) that
// takes longer than the option kScriptTimeLimitOption (seconds, default 10,
// 0 for none) with an exception the script cannot catch, and a log line
// names where it was.
//
// Main thread (the context's thread); the watchdog's own timer thread only
// asks the callback, which runs on the script's thread.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

constexpr double kDefaultScriptTimeLimitSeconds = 10;

// Puts the context's group under the bound the option gives.
void limitScriptTime(JSGlobalContextRef context);

}  // namespace vorel
