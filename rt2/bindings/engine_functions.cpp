// The vorel_native functions that reach the script engine and the
// page-to-host bridge: enableConsole, gc, uncaughtPromise and
// sendInfoToPlugin (rt2/bindings/native_functions.txt).

#include "rt2/bindings/native_functions_table.h"
#include "rt2/core/host_bridge.h"
#include "rt2/core/script_engine.h"

namespace vorel {

void enableEngineConsole(JSContextRef ctx, bool enable) {
  if (ScriptEngine* engine = ScriptEngine::fromContext(ctx)) engine->enableConsole(enable);
}

void collectGarbage(JSContextRef ctx) {
  if (ScriptEngine* engine = ScriptEngine::fromContext(ctx)) engine->gc();
}

void reportUncaughtPromise(JSContextRef ctx, JSValueRef promise, JSValueRef rejection) {
  if (ScriptEngine* engine = ScriptEngine::fromContext(ctx)) {
    engine->uncaughtPromise(promise, rejection ? rejection : JSValueMakeUndefined(ctx));
  }
}

bool sendInfoToHost(const std::string& command) { return ExternalInterface::receiveFromJS(command); }

}  // namespace vorel
