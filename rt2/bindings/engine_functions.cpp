// vorel_native functions that reach the script engine and the page-to-host
// bridge: enableConsole, gc, uncaughtPromise and sendInfoToPlugin.

#include "rt2/core/host_bridge.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/script_engine.h"
#include "rt2/core/script_installers.h"

namespace vorel {

namespace {
JSValueRef enableConsoleFunction(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                                 const JSValueRef argv[], JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  if (ScriptEngine* engine = ScriptEngine::fromContext(ctx)) engine->enableConsole(args.toBool(0));
  return JSValueMakeUndefined(ctx);
}

JSValueRef gcFunction(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                      JSValueRef*) {
  if (ScriptEngine* engine = ScriptEngine::fromContext(ctx)) engine->gc();
  return JSValueMakeUndefined(ctx);
}

JSValueRef uncaughtPromiseFunction(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                                   const JSValueRef argv[], JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  if (ScriptEngine* engine = ScriptEngine::fromContext(ctx)) {
    JSValueRef rejection = args[1] ? args[1] : JSValueMakeUndefined(ctx);
    engine->uncaughtPromise(args[0], rejection);
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef sendInfoToPluginFunction(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                                    const JSValueRef argv[], JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  // The page hears whether the host will get the command.
  return JSValueMakeBoolean(ctx, ExternalInterface::receiveFromJS(args.toString(0)));
}

void define(const ScriptInstallSite& site, const char* name, JSObjectCallAsFunctionCallback fn) {
  const ContextValue::FunctionSpec spec{name, fn};
  ContextValue(site.ctx, site.vorelNative).defineFunctions(&spec, 1);
}

}  // namespace

void installSendInfoToPlugin(const ScriptInstallSite& site) {
  define(site, "sendInfoToPlugin", sendInfoToPluginFunction);
}

void installUncaughtPromise(const ScriptInstallSite& site) {
  define(site, "uncaughtPromise", uncaughtPromiseFunction);
}

void installGc(const ScriptInstallSite& site) { define(site, "gc", gcFunction); }

void installEnableConsole(const ScriptInstallSite& site) {
  define(site, "enableConsole", enableConsoleFunction);
}

}  // namespace vorel
