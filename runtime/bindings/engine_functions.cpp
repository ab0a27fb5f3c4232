// The vorel_native functions that reach the script engine and the
// page-to-host bridge: enableConsole, gc, uncaughtPromise and
// sendInfoToPlugin (runtime/bindings/native_functions.txt).

#include "platform/foundation/log.h"
#include "runtime/bindings/native_functions_table.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/script_engine.h"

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

// The page's command goes to the bridge of its engine's host; an engine
// without one has nobody to take it.
bool sendInfoToHost(JSContextRef ctx, const std::string& command) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  ExternalInterface* bridge = engine ? engine->host().bridge : nullptr;
  if (!bridge) {
    logMessage(LOG_WARNING, "ExternalInterface: no host takes the page's commands");
    return false;
  }
  return bridge->receiveFromJS(command);
}

}  // namespace vorel
