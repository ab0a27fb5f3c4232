// The runner of script tests against the web adapter (see webgame_runner.h).

#include "tests/runtime/bindings/webgame_runner.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <filesystem>

#include "platform/foundation/log.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/util/options.h"
#include "runtime/scripts/script_joiner.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel::test {

namespace {

// The bundles of the engine being run (one engine at a time: tests run
// their engines one after another on the main thread).
std::string& currentBundle() {
  // The callbacks a script calls have a fixed signature with no room for the text, so
  // runScriptFiles() leaves it here before the engine starts and loadWebGame() picks it up.
  static std::string bundle;
  return bundle;
}
std::string& currentMiniGameBundle() {
  static std::string bundle;
  return bundle;
}

// Runs a built-in script's bundle under its source URL: true when it ran
// without an exception.
JSValueRef runBundle(JSContextRef ctx, const std::string& bundle, const char* url) {
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  if (!engine || bundle.empty()) return JSValueMakeBoolean(ctx, false);
  ScriptValue result = engine->evaluateScript(bundle, url);
  return JSValueMakeBoolean(ctx, result.kind() == kScriptRaw);
}

JSValueRef loadWebGame(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return runBundle(ctx, currentBundle(), "vorel://native/WebGame.js");
}

JSValueRef loadMiniGame(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return runBundle(ctx, currentMiniGameBundle(), "vorel://native/WAGame.js");
}

// __evalFile(path): runs a script file in the global scope under its path
// (engine builds); true when it ran without an exception.
JSValueRef evalFile(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
  // The script gets the same false for a missing argument, a path that is no regular file and a
  // file that threw.
  ScriptEngine* engine = ScriptEngine::fromContext(ctx);
  if (!engine || argc < 1) return JSValueMakeBoolean(ctx, false);
  const std::string path = jsValueToString(ctx, argv[0]);
  if (!std::filesystem::is_regular_file(path)) return JSValueMakeBoolean(ctx, false);
  ScriptValue result = engine->evaluateScript(readFile(path), path);
  return JSValueMakeBoolean(ctx, result.kind() == kScriptRaw);
}

// __moduleFactory(name): the factory function of one adapter module file,
// as the bundle wraps it, for tests of a module on its own.
JSValueRef moduleFactory(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                         JSValueRef* exception) {
  if (argc < 1) return JSValueMakeUndefined(ctx);
  const std::string name = jsValueToString(ctx, argv[0]);
  // A name with a slash is turned down, so the lookup stays directly inside the four folders
  // below.
  if (name.find('/') != std::string::npos) return JSValueMakeUndefined(ctx);
  // Looked up as the manifests look it up: a script's own folder first.
  std::string path;
  const std::string scripts = sourceDir() + "/runtime/scripts/";
  // The first folder that has the file wins: a name present in both webgame and shared gives the
  // webgame file.
  for (const std::string& dir : {scripts + "webgame", scripts + "minigame", scripts + "shared", generatedScriptsDir()}) {
    const std::string candidate = dir + "/" + name + ".js";
    if (std::filesystem::is_regular_file(candidate)) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) return JSValueMakeUndefined(ctx);
  // The parentheses make the text an expression whose value is the function. The line break before
  // the closing brace keeps a line comment at the end of the module from swallowing it.
  const std::string source = "(function (module, exports, require) {\n" + readFile(path) + "\n})";
  JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
  JSStringRef url = JSStringCreateWithUTF8CString(path.c_str());
  // When the text does not parse, JSEvaluateScript returns null and fills exception, which
  // JavaScriptCore throws into the calling script. Both strings are released on either path.
  JSValueRef fn = JSEvaluateScript(ctx, script, nullptr, url, 1, exception);
  JSStringRelease(script);
  JSStringRelease(url);
  return fn ? fn : JSValueMakeUndefined(ctx);
}

// The name string is owned here and released once the property is set; the global object keeps the
// function alive.
void defineFunction(JSGlobalContextRef ctx, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef jsName = JSStringCreateWithUTF8CString(name);
  JSObjectRef fn = JSObjectMakeFunctionWithCallback(ctx, jsName, callback);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), jsName, fn, kJSPropertyAttributeNone, nullptr);
  JSStringRelease(jsName);
}

// A script may yield an empty text of its own, so callers tell failure by *ok and not by the
// returned string.
std::string evalText(ScriptEngine& engine, const std::string& source, const std::string& url, bool* ok) {
  ScriptValue v = engine.evaluateScript(source, url);
  *ok = v.kind() == kScriptRaw;
  if (!*ok) return "";
  return jsValueToString(engine.globalContext(), v.rawValue());
}

// The 3 covers the two quotes and the colon: for {"passed":12,"failed":0} and the key passed, 6 +
// 3 = 9 characters are skipped and atoi stops at the comma, giving 12. An absent key gives -1.
int intAfter(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atoi(json.c_str() + at + key.size() + 3);
}

}  // namespace

std::string joinWebGameBundle(const std::string& dir, std::string* error) {
  // The program's bundler joins the adapter by this same code.
  JoinedScript joined;
  if (!joinScriptModules(dir + "/modules.txt", {dir, dir + "/../shared", generatedScriptsDir()}, &joined)) {
    if (error) *error = joined.error;
    return "";
  }
  return joined.text;
}

std::vector<std::string> scriptTestFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  // With an error code passed, a missing folder gives an empty list instead of an exception. The
  // walk does not descend, so the scripts in tests/scripts/support are left out.
  for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + "/tests/scripts", ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".js") files.push_back(entry.path().string());
  }
  // Directory iteration has no specified order; sorting keeps the order of the tests the same from
  // run to run.
  std::sort(files.begin(), files.end());
  return files;
}

ScriptRunResult runScriptFiles(const std::vector<std::string>& files, const std::string& prelude) {
  ScriptRunResult result;
  std::string error;
  currentBundle() = joinWebGameBundle(sourceDir() + "/runtime/scripts/webgame", &error);
  // The second bundle is joined only when the first one was, so error still tells of the first
  // failure.
  if (!currentBundle().empty()) {
    currentMiniGameBundle() = joinWebGameBundle(sourceDir() + "/runtime/scripts/minigame", &error);
  }
  if (currentBundle().empty() || currentMiniGameBundle().empty()) {
    result.failed = 1;
    result.failures.push_back(error);
    return result;
  }

  std::vector<std::string> scriptErrors;
  // The observer holds a reference to scriptErrors, so it has to be removed before this function
  // returns. It stays until the engine is destroyed, so matching errors logged during that step
  // are collected too.
  int token = addLogObserver([&scriptErrors](int32_t level, std::string_view text) {
    if (level == LOG_ERROR && (text.find("JS Error") != std::string_view::npos ||
                               text.find("load ") != std::string_view::npos)) {
      scriptErrors.emplace_back(text);
    }
  });

  ScriptEngine engine{test::assembledEngineHost()};
  engine.init();
  // These functions are set on the engine's global object, so they are defined after init() and
  // before the sources that may call them are evaluated.
  defineFunction(engine.globalContext(), "__loadWebGame", loadWebGame);
  defineFunction(engine.globalContext(), "__loadMiniGame", loadMiniGame);
  defineFunction(engine.globalContext(), "__evalFile", evalFile);
  defineFunction(engine.globalContext(), "__moduleFactory", moduleFactory);

  const std::string support = sourceDir() + "/tests/scripts/support/";
  std::vector<std::pair<std::string, std::string>> sources = {
      {support + "harness.js", readFile(support + "harness.js")},
      {support + "model_promise.js", readFile(support + "model_promise.js")},
      {support + "recording_native.js", readFile(support + "recording_native.js")},
      {support + "minigame_native.js", readFile(support + "minigame_native.js")},
  };
  if (!prelude.empty()) sources.emplace_back("prelude.js", prelude);
  for (const auto& file : files) sources.emplace_back(file, readFile(file));

  bool loaded = true;
  // A source that fails does not stop the loop, so each one that did not load is listed, and
  // __runTests() is still called.
  for (const auto& [url, text] : sources) {
    bool ok = false;
    evalText(engine, text, url, &ok);
    if (!ok) {
      loaded = false;
      result.failures.push_back("error while evaluating " + url);
    }
  }
  bool ok = false;
  std::string summary = evalText(engine, "__runTests()", "run.js", &ok);
  engine.destroy();
  removeLogObserver(token);

  if (!ok) {
    result.failed = 1;
    result.failures.push_back("the harness did not run");
  } else {
    result.passed = intAfter(summary, "passed");
    result.failed = intAfter(summary, "failed");
    // The failure texts, as the harness wrote them.
    size_t at = summary.find("\"failures\":");
    // The texts are not taken apart: a single entry holds the summary from its "failures" key to
    // the end.
    if (at != std::string::npos && result.failed > 0) result.failures.push_back(summary.substr(at));
  }
  // Load errors add one however many sources failed: two broken files and three failed cases make
  // 4.
  if (!loaded) result.failed += 1;
  for (const auto& line : scriptErrors) result.failures.push_back(line);
  if (!loaded && scriptErrors.empty()) result.failures.push_back("(no script error was logged)");
  return result;
}

}  // namespace vorel::test
