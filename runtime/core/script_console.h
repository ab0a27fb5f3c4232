#pragma once
// The engine's hook on the script `console`: its five output functions are
// replaced by native ones that write to the runtime log, pass the call on to
// the console's own function for an attached inspector, and send console
// records to the host view. Internal to the script engine.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

struct ConsoleRecord {
  JSGlobalContextRef ctx = nullptr;
  JSObjectRef console = nullptr;  // protected while the record lives
  // The console's own "debug", "info", "log", "warn", "error" (protected;
  // null when the console had none).
  JSObjectRef functions[5] = {};
  bool logcat = true;      // console output reaches the runtime log
  bool inspector = false;  // development signing: call the console's own
  bool jsConsole = false;  // records go to the host view

  void unprotectAll();
};

}  // namespace vorel
