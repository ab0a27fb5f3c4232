#pragma once
// A native context with just the script engine, launched in a runtime mode
// with the launch's steps traced: the fixture of the tests of the built-in
// scripts' launch, with recording bundles (io) and with the real bundle
// over the real native functions (bindings).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/builtin_scripts.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/util/options.h"
#include "runtime/files/game_files.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel::test {

class BuiltinScriptLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFiles_->setWorkDirectory(dir.file("work"));
  }
  void TearDown() override {
    if (context && context->scriptEngine) context->scriptEngine->destroy();
    context.reset();
    closeLogFile();
  }

  void launch(int32_t mode) {
    context = std::make_unique<NativeContext>(
        test::withFolders(test::assembledRuntimeTracing(gameFiles_, trace, runOptions_), dir.path()));
    context->mode = mode;
    context->builtinScripts = bundle;
    context->scriptEngine.reset(new ScriptEngine(context.get()));
    context->scriptEngine->init();
    trace.clear();
    context->launch();
  }

  std::string eval(const std::string& source) {
    ScriptValue v = context->scriptEngine->evaluateScript(source, "check.js");
    return v.kind() == kScriptRaw ? jsValueToString(context->scriptEngine->globalContext(), v.rawValue())
                                  : "<error>";
  }

  // The built-in script URLs in the order the launch ran them.
  std::vector<std::string> scriptSteps() const {
    std::vector<std::string> out;
    for (const auto& step : trace) {
      if (step.rfind("vorel://native/", 0) == 0) out.push_back(step);
    }
    return out;
  }

  test::TempDir dir;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  ScriptBundle bundle = embeddedScriptBundle();  // what launch() runs
  std::vector<std::string> trace;
  std::unique_ptr<NativeContext> context;
};

}  // namespace vorel::test
