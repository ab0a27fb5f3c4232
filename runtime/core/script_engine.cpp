// The script engine: the global context, what init installs on it, script
// evaluation, touches, and error and rejection reports. The console hook
// lives in script_console.cpp.

#include "runtime/core/script_engine.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/foundation/log.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/script_console.h"
#include "runtime/core/script_engine_exit.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_time_limit.h"
#include "runtime/core/util/charset.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/util/string_buffer.h"

// Exported by the engine's library but declared only in a header it does not
// install.
extern "C" void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
// A full collection with its sweep, finalizers included, before it returns.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
// The function the engine calls with (promise, reason) for each of its own
// promises still rejected without a handler once its reactions have run.
extern "C" void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef ctx, JSObjectRef function,
                                                             JSValueRef* exception);

namespace vorel {

namespace {
// One class serves every engine in the process: it is made on first use and never released.
// fromContext recognises an engine's global by this very class, so init must create its context
// with it.
JSClassRef globalClass() {
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "global";
    return JSClassCreate(&definition);
  }();
  return cls;
}

// The engine's own promises (an async function's, which the script-side
// Promise never sees) rejected with nobody to handle them: handed to
// vorel_native.trackRejection, which reports them with the script side's
// own unhandled rejections (logged only without it).
JSValueRef engineRejection(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                           JSValueRef*) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  JSObjectRef vorel = engine ? engine->vorelNativeObject() : nullptr;
  if (!vorel) return JSValueMakeUndefined(ctx);
  JSValueRef args[2] = {argc > 0 ? argv[0] : JSValueMakeUndefined(ctx), argc > 1 ? argv[1] : JSValueMakeUndefined(ctx)};
  ContextValue self(ctx, vorel);
  // Looked up at each rejection, so a trackRejection that scripts install later is found from then
  // on.
  if (!self.getProperty("trackRejection").isFunction()) {
    engine->uncaughtPromise(args[0], args[1]);
    return JSValueMakeUndefined(ctx);
  }
  JSValueRef exception = nullptr;
  self.callMethod("trackRejection", 2, args, &exception);
  if (exception) ScriptEngine::reportException(ctx, exception);
  return JSValueMakeUndefined(ctx);
}

// Without a resolver: file:// URLs and plain paths are local files.
std::string defaultResolve(const std::string& url) {
  if (url.rfind("file://", 0) == 0) return url.substr(7);
  return url;
}
}  // namespace

ScriptEngine::ScriptEngine(ScriptEngineHost host) : host_(std::move(host)) { prepareScriptEngineExit(); }

ScriptEngine::~ScriptEngine() {
  if (context_) destroy();
}

ScriptEngine* ScriptEngine::fromContext(JSContextRef ctx) {
  if (!ctx) return nullptr;
  // Only a global of the engine's own class holds an engine (destroy
  // clears it); any other context's global may hold anything.
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  if (!JSValueIsObjectOfClass(ctx, global, globalClass())) return nullptr;
  return static_cast<ScriptEngine*>(JSObjectGetPrivate(global));
}

// Static, so that callbacks holding only a context can report. Once destroy has cleared the
// global's private data there is no engine to find, and the exception is printed instead.
void ScriptEngine::reportException(JSContextRef ctx, JSValueRef exception) {
  if (!exception) return;
  if (ScriptEngine* engine = fromContext(ctx)) {
    engine->reportUncaughtError(exception);
  } else {
    printJSException(ctx, exception);
  }
}

// Null when no engine belongs to the context, and also when init found no time limit to watch.
ScriptRunWatch* ScriptEngine::runWatchOf(JSContextRef ctx) {
  ScriptEngine* engine = fromContext(ctx);
  return engine ? engine->runWatch_.get() : nullptr;
}

JSObjectRef ScriptEngine::vorelNativeObject() const {
  return vorelNative_ ? vorelNative_->jsObject() : nullptr;
}

const RuntimeOptions& ScriptEngine::options() const {
  return host_.options ? *host_.options : noOptions();
}

const RuntimeOptions& ScriptEngine::optionsOf(JSContextRef ctx) {
  const ScriptEngine* engine = fromContext(ctx);
  return engine ? engine->options() : noOptions();
}

bool ScriptEngine::consoleEnabled() const { return console_ && console_->jsConsole; }

// Builds the context in an order that later steps rely on: the engine pointer goes into the global
// before anything that looks it up, the console record exists before hookConsole fills it, and
// vorel_native comes last because its installation reads the record and the value encoding. A
// second call does nothing until destroy has run.
void ScriptEngine::init() {
  if (context_) return;
  if (owner_) refreshHostFromOwner();
  // 1. The global object, whose private data is this engine.
  context_ = JSGlobalContextCreateInGroup(nullptr, globalClass());
  JSObjectSetPrivate(JSContextGetGlobalObject(context_), this);
  // Zero seconds means no limit: runWatch_ then stays null, and evaluate runs scripts without a
  // watch.
  if (int64_t seconds = limitScriptTime(context_, options())) runWatch_ = std::make_unique<ScriptRunWatch>(context_, seconds);
  JSGlobalContextSetUnhandledRejectionCallback(
      context_, JSObjectMakeFunctionWithCallback(context_, nullptr, engineRejection), nullptr);
  ContextValue global(context_, JSContextGetGlobalObject(context_));

  // 2. The console record.
  console_ = std::make_unique<ConsoleRecord>();
  // unprotectAll does nothing while ctx is null, so it is set before hookConsole protects any
  // value.
  console_->ctx = context_;
  console_->logcat = !options().getBool(kJsConsoleNoLogcatOption);
  console_->inspector = host_.developmentSigned;
  console_->jsConsole = options().getBool(kJsConsoleOption);
  hookConsole();

  // 3. Interned names, the value encoding, fresh wrapper aging.
  makeInternedNames();
  // Must come before the reads of valueEncoding() below, for nativeRender here and for
  // nativeGLBatch in installVorelNative.
  learnValueEncoding(context_);
  wrappers_.resetAging();

  // 4. nativeRender.
  nativeRender_ = valueEncoding().nativeTypedArrays && options().getBool(kNativeRenderOption);
  if (host_.setNativeRender) host_.setNativeRender(nativeRender_);
  global.setProperty("nativeRender", JSValueMakeBoolean(context_, nativeRender_));

  // 5.-11. vorel_native.
  installVorelNative();
}

void ScriptEngine::installVorelNative() {
  ContextValue global(context_, JSContextGetGlobalObject(context_));
  ContextValue vorel = global.newObject();
  // Attached to the global at once, which keeps the object reachable for the collector while the
  // installers fill it.
  global.setProperty("vorel_native", vorel.value());

  // Both installer passes share this site. Functions go in before vorelNative_ is set and classes
  // after it, so a function installer cannot count on callNativeMethod or vorelNativeObject yet.
  ScriptInstallSite site;
  site.ctx = context_;
  site.vorelNative = vorel.object();
  site.engine = this;
  site.runtimeMode = host_.runtimeMode;
  installNativeFunctions(host_.installers, site);

  vorel.setProperty("global", global.value());
  vorel.setProperty("nativeConsole", JSValueMakeBoolean(context_, true));
  vorel.setProperty("jsengine", makeJSString(context_, "jsc"));
  vorel.setProperty("jsinspector", JSValueMakeBoolean(context_, console_->inspector));
  vorel.setProperty("internal", JSValueMakeBoolean(context_, host_.debugMode));

  auto* handle = static_cast<ObjectHandle*>(jsValueToCoreObject(context_, vorel.value()));
  // The ScriptRef has to take hold of the handle before the reference held here is released; the
  // other way round, the handle could go in between.
  vorelNative_.reset(handle);
  handle->release();  // the ScriptRef keeps it
  if (host_.setVorelNative) host_.setVorelNative(handle);

  nativeGLBatch_ = valueEncoding().nativeTypedArrays && options().getBool(kNativeGLBatchOption);
  vorel.setProperty("nativeGLBatch", JSValueMakeBoolean(context_, nativeGLBatch_));
  vorel.setProperty("mode", makeJSNumber(host_.runtimeMode));

  installScriptClasses(host_.installers, site);

  if (host_.textInput) {
    if (CoreObject* textInput = host_.textInput()) {
      JSValueRef v = coreObjectToJSValue(context_, textInput);
      // A text input that gets no script value shows as null, while a document parser in the same
      // case leaves DomParser unset.
      vorel.setProperty("textInput", v ? v : JSValueMakeNull(context_));
    }
  }
  // In mode 1 the document parser is not even asked for, so scripts find no DomParser there.
  if (host_.runtimeMode == 1) return;
  if (host_.documentParser) {
    if (CoreObject* parser = host_.documentParser()) {
      JSValueRef v = coreObjectToJSValue(context_, parser);
      if (v) vorel.setProperty("DomParser", v);
    }
  }
}

// Takes down what init built while the context is still alive: wrappers and protected values are
// let go first, since unprotecting needs the context, and the context itself is released last.
// With context_ null again, another destroy does nothing and init can start afresh.
void ScriptEngine::destroy() {
  if (!context_) return;
  wrappers_.unbindAll();
  wrappers_.releaseAllHandles();
  wrappers_.clearPending();
  if (console_) console_->unprotectAll();
  console_.reset();
  vorelNative_.reset();
  if (host_.setVorelNative) host_.setVorelNative(nullptr);
  // Finalizers may run during the release, and another holder may keep the context beyond it; from
  // here on fromContext gives them null instead of a pointer to an engine that is going.
  JSObjectSetPrivate(JSContextGetGlobalObject(context_), nullptr);
  runWatch_.reset();
  JSGlobalContextRelease(context_);
  context_ = nullptr;
}

// Hands the touches to the script as parallel arrays: two touches with identifiers 7 and 9 arrive
// as onTouch(type, [7, 9], [x0, x1], [y0, y1]). A negative count is taken as zero and gives three
// empty arrays. Identifiers travel as doubles, which are exact up to 2^53.
void ScriptEngine::onTouch(int32_t type, int32_t count, const int64_t* identifiers,
                           const float* xs, const float* ys) {
  if (!context_ || !vorelNative_) return;
  if (count < 0) count = 0;
  JSValueArray ids(count), xv(count), yv(count);
  for (int32_t i = 0; i < count; ++i) {
    ids[i] = makeJSNumber(static_cast<double>(identifiers[i]));
    xv[i] = makeJSNumber(xs[i]);
    yv[i] = makeJSNumber(ys[i]);
  }
  ContextValue any(context_, nullptr);
  JSValueRef argv[4] = {makeJSNumber(type), any.makeArray(count, ids.data()).value(),
                        any.makeArray(count, xv.data()).value(),
                        any.makeArray(count, yv.data()).value()};
  ContextValue self(context_, vorelNativeObject());
  JSValueRef exception = nullptr;
  self.callMethod("onTouch", 4, argv, &exception);
  if (exception) reportUncaughtError(exception);
}

// Returns false without a context or when the script throws, and the error has then already been
// reported. The result is written only on success and is not protected, so a caller that keeps it
// must protect it.
bool ScriptEngine::evaluate(std::string_view source, std::string_view sourceURL, int32_t firstLine,
                            JSValueRef* result) {
  if (!context_) return false;
  JSStringRef script = createJSStringFromUtf8(source.data(), source.size());
  JSStringRef url =
      sourceURL.empty() ? nullptr : createJSStringFromUtf8(sourceURL.data(), sourceURL.size());
  JSValueRef exception = nullptr;
  JSValueRef value = nullptr;
  {
    // The block ends the watched run before any error is reported, so the script's onError is not
    // part of it.
    ScriptRun run(runWatch_.get());
    value = JSEvaluateScript(context_, script, nullptr, url, firstLine > 0 ? firstLine : 1, &exception);
  }
  JSStringRelease(script);
  if (url) JSStringRelease(url);
  if (exception) {
    const std::string line = "load " + std::string(sourceURL) + " error";
    logMessage(LOG_ERROR, "%s", line.c_str());
    logPanelError(line);
    reportUncaughtError(exception);
    return false;
  }
  if (result) *result = value;
  return true;
}

ScriptValue ScriptEngine::evaluateScript(std::string_view source, std::string_view sourceURL) {
  JSValueRef result = nullptr;
  if (!evaluate(source, sourceURL, 1, &result)) return ScriptValue();
  return ScriptValue::raw(result);
}

void ScriptEngine::runScript(std::string_view source, std::string_view sourceURL,
                             int32_t firstLine) {
  evaluate(source, sourceURL, firstLine, nullptr);
}

void ScriptEngine::logPanelError(const std::string& text) {
  if (host_.logPanel) host_.logPanel(text, 2);
}

// Tells everyone who listens, in turn: the host's console view if it is on, the script's onError,
// the panel, the log and the bridge. While this goes on, reporting_ turns away further calls, so
// an error reported from inside onError cannot start the round again; such an error is dropped.
void ScriptEngine::reportUncaughtError(JSValueRef exception) {
  if (reporting_ || !context_) return;
  reporting_ = true;
  const std::string shortText = jsValueToString(context_, exception);
  if (console_ && console_->jsConsole) {
    StringBuffer stack;
    writeStackText(context_, stack, 1);
    const std::string entry = "Uncaught " + shortText;
    JSValueRef args = makeStringArray(context_, {entry});
    const std::string stackText = stack.str();
    sendConsoleRecord("error", args, &stackText);
  }
  if (vorelNative_) {
    ContextValue self(context_, vorelNativeObject());
    JSValueRef argv[1] = {exception};
    JSValueRef again = nullptr;
    // An error raised by the script's own onError is dropped.
    self.callMethod("onError", 1, argv, &again);
  }
  logPanelError(shortText);
  const std::string full = exceptionText(context_, exception);
  logMessage(LOG_ERROR, "JS Error: %s", full.c_str());
  if (host_.bridge) host_.bridge->sendJSError(full);
  reporting_ = false;
}

// Unlike reportUncaughtError, this neither calls the script's onError nor tells the bridge: a
// rejection reaches only the console view, the panel and the log.
void ScriptEngine::uncaughtPromise(JSValueRef promise, JSValueRef rejection) {
  if (!context_) return;
  const std::string shortText = jsValueToString(context_, rejection);
  if (console_ && console_->jsConsole) {
    StringBuffer stack;
    writeStackText(context_, stack, 1);
    const std::string entry = "Uncaught (in promise) " + shortText;
    JSValueRef args = makeStringArray(context_, {entry});
    const std::string stackText = stack.str();
    sendConsoleRecord("error", args, &stackText);
  }
  logPanelError("Uncaught (in promise): " + shortText);
  const std::string full = exceptionText(context_, rejection);
  logMessage(LOG_ERROR, "Uncaught (in promise): %s", full.c_str());
}

// Nothing needs hooking again, because the native console functions check this flag at each call.
// The switch lasts until destroy; the next init reads the option anew.
void ScriptEngine::enableConsole(bool on) {
  if (!console_) return;
  console_->jsConsole = on;
  if (host_.bridge) host_.bridge->callHost("@enableConsole", on ? "true" : "false");
}

// The collector does not see native memory held behind small script objects. The engine is told of
// it, and the same bytes are summed up for collectIfNativeMemoryGrew.
void ScriptEngine::reportNativeMemory(size_t bytes) {
  if (!context_ || bytes == 0) return;
  JSReportExtraMemoryCost(context_, bytes);
  nativeSinceCollection_ += bytes;
}

// Meant to be called at regular intervals, since each call counts the follow-up down by one. If
// kFollowUpTicks were 3, the two calls after a collection would return false and the third would
// collect once more. Reaching the budget again before that restarts the countdown, and the
// follow-up itself starts none.
bool ScriptEngine::collectIfNativeMemoryGrew() {
  if (!context_) return false;
  bool due = false;
  if (nativeSinceCollection_ >= kNativeCollectionBudget) {
    due = true;
    // What was made in the last frames is still protected now; a second
    // collection once that protection ran out lets a burst go too.
    followUpTicks_ = kFollowUpTicks;
  } else if (followUpTicks_ > 0 && --followUpTicks_ == 0) {
    due = true;
  }
  if (!due) return false;
  // Reset before collecting, so bytes reported by finalizers during the collection count towards
  // the next one.
  nativeSinceCollection_ = 0;
  JSSynchronousGarbageCollectForDebugging(context_);
  return true;
}

void ScriptEngine::gc() {
  // Leaves nativeSinceCollection_ and the follow-up countdown as they are, so a collection by
  // budget may still come soon after.
  if (context_) JSGarbageCollect(context_);
}

void ScriptEngine::printStack() {
  if (!context_) return;
  // Throwing an error makes the engine record a stack. The script is run directly rather than
  // through evaluate, which would report it as an uncaught error and call onError.
  JSStringRef script = JSStringCreateWithUTF8CString("throw new Error()");
  JSValueRef exception = nullptr;
  JSEvaluateScript(context_, script, nullptr, nullptr, 1, &exception);
  JSStringRelease(script);
  if (exception) {
    const std::string text = exceptionText(context_, exception);
    logMessage(LOG_ERROR, "JS: PrintStack: %s", text.c_str());
  }
}

void ScriptEngine::tickPendingReject(bool run) {
  if (run) callNativeMethod("tickPendingReject");
}

bool ScriptEngine::onTick(double milliseconds) {
  ScriptValue arg = ScriptValue::number(milliseconds);
  return callNativeMethod("onTick", kScriptAuto, 1, &arg).toBool();
}

ScriptValue ScriptEngine::callNativeMethod(const char* name, uint32_t resultKind, uint32_t argc,
                                           const ScriptValue* args) {
  // Before init and after destroy, calls from the host end here and give an empty value.
  if (!context_ || !vorelNative_) return ScriptValue();
  return CoreObject::callMethod(vorelNative_.get(), resultKind, name, argc, args);
}

// A missing function is passed over silently, while one that throws is reported. Both give an
// empty value, so the caller cannot tell them apart by the result.
ScriptValue ScriptEngine::callGlobalFunction(const char* name, uint32_t resultKind, uint32_t argc,
                                             const ScriptValue* args) {
  if (!context_ || !name) return ScriptValue();
  ContextValue global(context_, JSContextGetGlobalObject(context_));
  ContextValue fn = global.getProperty(name);
  if (!fn.isFunction()) return ScriptValue();
  JSValueArray argv(argc);
  for (uint32_t i = 0; i < argc; ++i) argv[i] = scriptValueToJSValue(context_, args[i]);
  JSValueRef exception = nullptr;
  ContextValue result = fn.callAsFunction(nullptr, argc, argv.data(), &exception);
  if (exception) {
    reportUncaughtError(exception);
    return ScriptValue();
  }
  return result.toScriptValueAs(resultKind);
}

// Each host hook is optional and has its own fallback. The charset comes only from the host's
// resolver and goes to its reader when there is one; the conversion below serves the plain read
// alone.
void ScriptEngine::loadScriptFile(const std::string& url) {
  std::string charset;
  const std::string path =
      host_.resolveScriptUrl ? host_.resolveScriptUrl(url, &charset) : defaultResolve(url);
  const bool exists = host_.fileExists ? host_.fileExists(path) : fileExists(path);
  if (!exists) {
    logMessage(LOG_ERROR, "%s does not exist.", path.c_str());
    return;
  }
  std::string text;
  if (host_.readScriptFile) {
    text = host_.readScriptFile(path, charset);
  } else {
    ByteBuffer bytes = readWholeFile(path);
    text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!charset.empty()) {
      // A script in another character set runs as UTF-8; one that does not
      // decode is logged and run as it is.
      if (auto converted = convertToUtf8String(text, charset)) {
        text = std::move(*converted);
      } else {
        logMessage(LOG_WARNING, "%s: cannot decode as %s", path.c_str(), charset.c_str());
      }
    }
  }
  // Also catches a file that could not be read, if the read gave no bytes.
  if (text.empty()) {
    logMessage(LOG_ERROR, "%s is empty.", path.c_str());
    return;
  }
  runScript(text, url, 0);
}

}  // namespace vorel
