// vorel_native functions 50 (log) and 62 (sendFpsLog): console lines of
// the scripts and lines for the FPS board's log panel.

#include "platform/foundation/log.h"
#include "rt2/bindings/native_function_support.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/script_engine.h"
#include "rt2/core/script_installers.h"

namespace vorel {

namespace {

// log(level, text): 0 debug .. 3 error through the runtime log's console
// entry; any other level writes nothing.
VOREL_NATIVE_FUNCTION(log) {
  ScriptArgs args(ctx, argc, argv);
  const uint32_t level = args.toUInt(0);
  if (level <= 3) logScriptConsole(static_cast<int32_t>(level), args.toString(1));
  return JSValueMakeUndefined(ctx);
}

// sendFpsLog(text, type): 0 info, 1 warning, 2 error.
VOREL_NATIVE_FUNCTION(sendFpsLog) {
  ScriptArgs args(ctx, argc, argv);
  const std::string text = args.toString(0);
  const uint32_t type = args.toUInt(1);
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  if (engine && engine->host().logPanel) {
    engine->host().logPanel(text, static_cast<int32_t>(type));
  }
  return JSValueMakeUndefined(ctx);
}

}  // namespace

void installSendFpsLog(const ScriptInstallSite& site) {
  static const ContextValue::FunctionSpec kFunctions[] = {{"sendFpsLog", sendFpsLog}};
  defineNativeFunctions(site, kFunctions, 1);
}

void installLog(const ScriptInstallSite& site) {
  static const ContextValue::FunctionSpec kFunctions[] = {{"log", log}};
  defineNativeFunctions(site, kFunctions, 1);
}

}  // namespace vorel
