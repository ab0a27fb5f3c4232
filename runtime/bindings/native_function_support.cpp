/*
 * Finds the run behind a script call by going from the JavaScript context to its engine and on to
 * the engine's owner; the work folder lookup starts from the same step.
 */
#include "runtime/bindings/native_function_support.h"

#include <string>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/files/game_files.h"

namespace vorel {

NativeContext* nativeContextOf(JSContextRef ctx) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  return engine ? engine->owner() : nullptr;
}

std::string workFolderOf(JSContextRef ctx) {
  NativeContext* context = nativeContextOf(ctx);
  return context && context->files ? context->files->workDirectory() : std::string();
}

void logNativeFunctionUnavailable(NativeContext* context, const char* functionName) {
  // The key includes the function name, so a notice for "reload" does not silence one for
  // "setFrameRate".
  if (context && !context->firstNotice(std::string("unavailable ") + functionName)) return;
  logMessage(LOG_WARNING, "VorelNative::%s is not available in this build", functionName);
}

}  // namespace vorel
