// The vorel_native functions log and sendFpsLog: console lines of the
// scripts and lines for the FPS board's log panel
// (runtime/bindings/native_functions.txt).

#include "platform/foundation/log.h"
#include "runtime/bindings/native_functions_table.h"
#include "runtime/core/script_engine.h"

namespace vorel {

// 0 debug .. 3 error through the runtime log's console entry; any other
// level writes nothing.
void writeScriptConsole(uint32_t level, const std::string& text) {
  if (level <= 3) logScriptConsole(static_cast<int32_t>(level), text);
}

// type: 0 info, 1 warning, 2 error.
void sendFpsLogLine(JSContextRef ctx, const std::string& text, uint32_t type) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  if (engine && engine->host().logPanel) engine->host().logPanel(text, static_cast<int32_t>(type));
}

}  // namespace vorel
