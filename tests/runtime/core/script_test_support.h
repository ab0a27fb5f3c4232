#pragma once
// Shared pieces of the script-engine tests: an engine fixture, a log
// recorder and the engine's synchronous collector.

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/options.h"

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace vorel::test {

// Records what passes the log filter while it lives.
struct LogRecorder {
  std::vector<std::pair<int32_t, std::string>> lines;
  int token;
  LogRecorder() {
    token = addLogObserver(
        [this](int32_t level, std::string_view text) { lines.emplace_back(level, std::string(text)); });
  }
  ~LogRecorder() { removeLogObserver(token); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  size_t count(int32_t level, const std::string& needle) const {
    size_t n = 0;
    for (const auto& [l, text] : lines) {
      if (l == level && text.find(needle) != std::string::npos) ++n;
    }
    return n;
  }
  bool has(int32_t level, const std::string& needle) const { return count(level, needle) > 0; }
  size_t countAny(const std::string& needle) const {
    size_t n = 0;
    for (const auto& [l, text] : lines) {
      if (text.find(needle) != std::string::npos) ++n;
    }
    return n;
  }
};

// An engine on its own, initialised, destroyed at the end of the test.
class EngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (engine) engine->destroy();
    engine.reset();
  }

  void start(ScriptEngineHost host = {}) {
    engine = std::make_unique<ScriptEngine>(std::move(host));
    engine->init();
    ctx = engine->globalContext();
  }
  // The engine of the context given, as the runtime makes one (the context
  // outlives the engine).
  void startFor(NativeContext& context) {
    engine = std::make_unique<ScriptEngine>(&context);
    engine->init();
    ctx = engine->globalContext();
  }

  // Evaluates and converts the completion value to text.
  std::string eval(const std::string& source, const std::string& url = "test.js") {
    ScriptValue v = engine->evaluateScript(source, url);
    if (v.kind() != kScriptRaw) return "<none>";
    return jsValueToString(ctx, v.rawValue());
  }

  JSValueRef evalValue(const std::string& source) {
    ScriptValue v = engine->evaluateScript(source, "test.js");
    return v.kind() == kScriptRaw ? v.rawValue() : nullptr;
  }

  void collect() {
    // Twice: conservative scanning may keep a value of the first pass.
    JSSynchronousGarbageCollectForDebugging(ctx);
    JSSynchronousGarbageCollectForDebugging(ctx);
  }

  std::unique_ptr<ScriptEngine> engine;
  JSGlobalContextRef ctx = nullptr;
};

}  // namespace vorel::test
