#pragma once
// The script engine: owner of the JavaScript global context. It installs
// what scripts can see (the global object's `nativeRender`, the
// `vorel_native` object with its functions, flags and script classes),
// evaluates scripts and script files, forwards touches, hooks the console,
// and turns uncaught script errors and unhandled promise rejections into log
// lines, host events and the script's own `onError`.
//
// Life: constructed -> init() (global context live) -> destroy() (global
// context null) -> deleted. Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/core_object.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/script_time_limit.h"
#include "runtime/core/script_value.h"
#include "runtime/core/wrapper_table.h"

namespace vorel {

class ExternalInterface;
class NativeContext;
class RuntimeOptions;
struct ConsoleRecord;
struct ScriptInstallers;

// What the engine needs of the context that owns it. The native context
// fills it when it creates the engine; an engine made on its own (tests,
// tools) runs with the defaults, which do nothing.
struct ScriptEngineHost {
  int32_t runtimeMode = 0;  // 0 web game, 1 mini-game launch, 2 local package
  bool debugMode = false;
  // The application is signed for development (the inspector flag).
  bool developmentSigned = false;
  // The host view's list of console records (JSON texts).
  std::function<void(const std::string& json)> addJSConsoleLog;
  // The FPS board's log panel; kind 2 is an error line.
  std::function<void(const std::string& text, int32_t kind)> logPanel;
  // Resolves a script URL to a local path; charset receives the character
  // set recorded for the URL ("" for UTF-8). Without it, file:// URLs and
  // plain paths are read as they are.
  std::function<std::string(const std::string& url, std::string* charset)> resolveScriptUrl;
  // Whether the file manager knows the path (default: a regular file).
  std::function<bool(const std::string& path)> fileExists;
  // Reads a script file as UTF-8 from the character set given ("" for
  // UTF-8). Default: the file from disk, converted with iconv.
  std::function<std::string(const std::string& path, const std::string& charset)> readScriptFile;
  // Receives the native-render decision of init.
  std::function<void(bool)> setNativeRender;
  // The objects init hands to scripts: the text-input object and the
  // document parser (null when the context has none).
  std::function<CoreObject*()> textInput;
  std::function<CoreObject*()> documentParser;
  // Receives the handle of the `vorel_native` object (the context keeps a
  // ScriptRef of it), and null at destroy.
  std::function<void(CoreObject*)> setVorelNative;
  // The vorel_native functions and script classes init installs: the ones
  // the composition root assembled (RuntimeParts::scripts,
  // runtime/core/layer_systems.h), none without a list
  // (runtime/core/script_installers.h).
  const ScriptInstallers* installers = nullptr;
  // The host's bridge, which hears of the engine's script errors and
  // console switch and takes the page's commands (not owned; null: none).
  ExternalInterface* bridge = nullptr;
  // The options init reads (console, native render and batch, the time
  // limit); null: none (every option its default).
  const RuntimeOptions* options = nullptr;
};

class ScriptEngine {
 public:
  // The native context's engine; the host is filled from the owner.
  explicit ScriptEngine(NativeContext* owner);
  // An engine on its own.
  explicit ScriptEngine(ScriptEngineHost host = {});
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;
  // Does nothing beyond freeing memory; destroy() must run first (it runs
  // here as a safety net when it did not).
  virtual ~ScriptEngine();

  virtual void init();
  virtual void destroy();
  // Calls vorel_native.onTouch(type, [ids], [xs], [ys]).
  virtual void onTouch(int32_t type, int32_t count, const int64_t* identifiers, const float* xs,
                       const float* ys);
  // Evaluates with the URL as source and line 1; the completion value as a
  // raw value, or none after an error (which is reported).
  virtual ScriptValue evaluateScript(std::string_view source, std::string_view sourceURL);
  // The same with a first line (0 or less counts as 1), no result.
  virtual void runScript(std::string_view source, std::string_view sourceURL, int32_t firstLine);
  // An unhandled promise rejection: logged only.
  virtual void uncaughtPromise(JSValueRef promise, JSValueRef rejection);
  // Switches the console records to the host and tells the host
  // "@enableConsole" ("true"/"false") through the bridge.
  virtual void enableConsole(bool on);
  virtual void gc();
  virtual void printStack();
  // Calls vorel_native.tickPendingReject() when run is true.
  virtual void tickPendingReject(bool run);

  // Resolves and runs a script file; a missing or empty file is logged.
  void loadScriptFile(const std::string& url);

  // Calls vorel_native.onTick(ms) and answers its bool result.
  bool onTick(double milliseconds);
  // Calls a function property of vorel_native by name (none when absent).
  ScriptValue callNativeMethod(const char* name, uint32_t resultKind = kScriptNone,
                               uint32_t argc = 0, const ScriptValue* args = nullptr);
  // Calls a function property of the global object by name.
  ScriptValue callGlobalFunction(const char* name, uint32_t resultKind = kScriptNone,
                                 uint32_t argc = 0, const ScriptValue* args = nullptr);

  // The report every caught script exception ends in; guarded against
  // re-entry (an error raised while reporting is dropped).
  void reportUncaughtError(JSValueRef exception);
  // Tells the collector that wrappers now hold that much more native
  // memory (canvas pixels, textures): it cannot see that memory, and would
  // otherwise let dropped wrappers, and what they hold, pile up between
  // collections sized for the script heap alone.
  void reportNativeMemory(size_t bytes);
  // The engine's own collections follow its heap: they start when the heap
  // grows, and their sweep (where dropped wrappers let their native objects
  // go) waits for later allocations. A page that makes large canvases and
  // drops them grows native memory by gigabytes meanwhile. So once this
  // much native memory was reported since the last such collection, a full
  // collection with its sweep runs here. Call only where no script runs
  // and no native code holds an object only through a raw pointer (the end
  // of a frame, once a frame); true when it collected.
  bool collectIfNativeMemoryGrew();
  // Counts native memory toward that collection only, without telling the
  // engine now (which may collect on the spot): for code that holds fresh
  // objects through raw pointers.
  void noteNativeMemory(size_t bytes) { nativeSinceCollection_ += bytes; }
  static constexpr size_t kNativeCollectionBudget = size_t{256} << 20;
  // Frames after such a collection when a second one runs (more than the
  // frames a fresh wrapper stays protected).
  static constexpr int kFollowUpTicks = 6;
  // The engine of a context (through the global object's private data).
  static ScriptEngine* fromContext(JSContextRef ctx);
  // Reports an exception caught in ctx to its engine; printed when the
  // context has no engine.
  static void reportException(JSContextRef ctx, JSValueRef exception);
  // The watch over whole runs of script of ctx's engine (null without an
  // engine or a time limit): calls into script count themselves on it.
  static ScriptRunWatch* runWatchOf(JSContextRef ctx);
  // The engine's bound objects, script handles and fresh wrappers.
  WrapperTable& wrappers() { return wrappers_; }
  const WrapperTable& wrappers() const { return wrappers_; }

  NativeContext* owner() const { return owner_; }
  const ScriptEngineHost& host() const { return host_; }
  // The options the engine reads: its host's, else none.
  const RuntimeOptions& options() const;
  // The options of ctx's engine; none without an engine.
  static const RuntimeOptions& optionsOf(JSContextRef ctx);
  ScriptEngineHost& host() { return host_; }
  JSGlobalContextRef globalContext() const { return context_; }
  // The handle of the vorel_native object (null before init, after destroy).
  ObjectHandle* vorelNative() const { return vorelNative_.get(); }
  JSObjectRef vorelNativeObject() const;
  bool nativeRender() const { return nativeRender_; }
  bool nativeGLBatch() const { return nativeGLBatch_; }
  bool consoleEnabled() const;
  bool isReporting() const { return reporting_; }
  // Reads this engine while it lives and nothing after: the bridge holds
  // it to drop deliveries to an engine that is gone.
  std::weak_ptr<ScriptEngine* const> liveness() const { return self_; }

  // Console output of the hooked console functions (level 0 debug ..
  // 4 error).
  void consoleOutput(int32_t level, JSObjectRef thisObject, size_t argc, const JSValueRef argv[]);

 private:
  void hookConsole();
  void sendConsoleRecord(const char* type, JSValueRef args, const std::string* stack);
  void logPanelError(const std::string& text);
  void installVorelNative();
  // Evaluates; after an exception logs "load <url> error", reports it and
  // answers false.
  bool evaluate(std::string_view source, std::string_view sourceURL, int32_t firstLine,
                JSValueRef* result);
  // Takes the owner's mode and debug flag again (they may change between
  // construction and init).
  void refreshHostFromOwner();

  NativeContext* owner_ = nullptr;
  ScriptEngineHost host_;
  // Before the members that hold objects or handles listed in it.
  WrapperTable wrappers_;
  JSGlobalContextRef context_ = nullptr;
  std::atomic<size_t> nativeSinceCollection_{0};  // also reported by loader threads
  int followUpTicks_ = 0;
  std::unique_ptr<ConsoleRecord> console_;
  std::unique_ptr<ScriptRunWatch> runWatch_;
  bool reporting_ = false;
  bool nativeRender_ = false;
  bool nativeGLBatch_ = false;
  ScriptRef<ObjectHandle> vorelNative_;
  const std::shared_ptr<ScriptEngine* const> self_ = std::make_shared<ScriptEngine* const>(this);
};

}  // namespace vorel
