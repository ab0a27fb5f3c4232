// The console hook of the script engine.

#include "runtime/core/script_console.h"

#include <string>

#include "platform/foundation/log.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/string_buffer.h"

namespace vorel {

namespace {
// The level, 0 to 4, indexes this table, kLogKinds, kConsoleFunctions and
// ConsoleRecord::functions, so the order of all four must agree.
const char* const kLevelNames[5] = {"debug", "info", "log", "warn", "error"};
// Runtime-log console kinds: JS:DEBUG, JS:INFO (info and log), JS:WARNING,
// JS:ERROR.
const int32_t kLogKinds[5] = {0, 1, 1, 2, 3};

// The level is a template argument because the engine's callback signature carries no user data:
// each level needs a function of its own.
template <int Level>
JSValueRef consoleFunction(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                           const JSValueRef argv[], JSValueRef*) {
  if (ScriptEngine* engine = ScriptEngine::fromContext(ctx)) {
    engine->consoleOutput(Level, thisObject, argc, argv);
  }
  return JSValueMakeUndefined(ctx);
}

const JSObjectCallAsFunctionCallback kConsoleFunctions[5] = {
    consoleFunction<0>, consoleFunction<1>, consoleFunction<2>, consoleFunction<3>,
    consoleFunction<4>};
}  // namespace

void ConsoleRecord::unprotectAll() {
  if (!ctx) return;
  // Clearing each entry keeps a second call from unprotecting a value twice; the engine counts
  // protections.
  for (JSObjectRef& fn : functions) {
    if (fn) JSValueUnprotect(ctx, fn);
    fn = nullptr;
  }
  if (console) JSValueUnprotect(ctx, console);
  console = nullptr;
}

void ScriptEngine::hookConsole() {
  ContextValue global(context_, JSContextGetGlobalObject(context_));
  ContextValue console = global.getProperty("console");
  if (!console.isObject()) return;  // output goes only where the engine sends it
  console_->console = console.object();
  JSValueProtect(context_, console_->console);
  for (int level = 0; level < 5; ++level) {
    ContextValue own = console.getProperty(kLevelNames[level]);
    // A function the console lacks is not added, and its entry in functions stays null.
    if (!own.isFunction()) continue;
    console_->functions[level] = own.object();
    // The replacement below may drop the script's last reference to this function, so without the
    // protection the collector could free it while the record still points at it.
    JSValueProtect(context_, own.object());
    JSStringRef name = JSStringCreateWithUTF8CString(kLevelNames[level]);
    JSObjectRef replacement = JSObjectMakeFunctionWithCallback(context_, name, kConsoleFunctions[level]);
    console.setProperty(name, replacement);
    JSStringRelease(name);
  }
}

void ScriptEngine::consoleOutput(int32_t level, JSObjectRef thisObject, size_t argc,
                                 const JSValueRef argv[]) {
  // A call without arguments leaves no trace anywhere, not even in the inspector.
  if (argc == 0 || !console_ || level < 0 || level > 4) return;
  std::string stack;
  if (level == 4) {
    StringBuffer buffer;
    writeStackText(context_, buffer, 1);
    stack = buffer.str();
  }
  if (console_->logcat) {
    std::string line;
    for (size_t i = 0; i < argc; ++i) {
      if (i) line += ' ';
      line += jsValueToString(context_, argv[i]);
    }
    logScriptConsole(kLogKinds[level], line);
  }
  if (console_->inspector && console_->functions[level]) {
    // An exception of the console's own function lands here and goes no further, so printing does
    // not throw into the script.
    JSValueRef ignored = nullptr;
    JSObjectCallAsFunction(context_, console_->functions[level], thisObject, argc, argv, &ignored);
  }
  if (console_->jsConsole) {
    JSValueRef args = nullptr;
    // encodeArgs turns the arguments into an object for the record. When it throws or returns
    // anything else, args stays null and the record goes out without them.
    if (vorelNative_) {
      ContextValue self(context_, vorelNativeObject());
      JSValueRef exception = nullptr;
      ContextValue encoded = self.callMethod("encodeArgs", argc, argv, &exception);
      if (!exception && encoded.isObject()) args = encoded.value();
    }
    sendConsoleRecord(kLevelNames[level], args, level == 4 ? &stack : nullptr);
  }
}

// Builds an object with the type and, where given, the arguments and stack, and hands it to the
// host as JSON text.
void ScriptEngine::sendConsoleRecord(const char* type, JSValueRef args, const std::string* stack) {
  ContextValue record = ContextValue(context_, nullptr).newObject();
  record.setProperty("type", makeJSString(context_, type));
  if (args) record.setProperty("args", args);
  if (stack) record.setProperty("stack", stdStringToJSValue(context_, *stack));
  JSValueRef exception = nullptr;
  const std::string json = record.toJSON(&exception);
  // Only logged: reportUncaughtError would itself send another record through here.
  if (exception) {
    const std::string text = exceptionText(context_, exception);
    logMessage(LOG_ERROR, "JS Error: %s", text.c_str());
    return;
  }
  if (host_.addJSConsoleLog) host_.addJSConsoleLog(json);
}

}  // namespace vorel
