#pragma once
// A native context with its script engine and timers, for tests of the
// vorel_native functions in the runtime's own engine. The data root and
// the work folder point at a fresh folder; options, the device and
// packages are each test's own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_value.h"
#include "runtime/core/timers.h"
#include "runtime/core/util/options.h"
#include "runtime/files/game_files.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel::test {

class NativeFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameFiles_->setWorkDirectory(dir.file("work"));
    logToken = addLogObserver([this](int32_t level, std::string_view text) { logged.emplace_back(level, std::string(text)); });
  }

  void TearDown() override {
    if (context) {
      if (context->scriptEngine) context->scriptEngine->destroy();
      context.reset();
    }
    removeLogObserver(logToken);
  }

  // The context with timers and a started clock, and its engine.
  void start(int32_t mode = kRuntimeModeWebGame) {
    RuntimeParts parts = withFolders(assembledRuntimeWith(gameFiles_, runOptions_), dir.path());
    parts.device = device_;
    context = std::make_unique<NativeContext>(parts);
    context->mode = mode;
    context->timers.reset(new Timers());
    context->performance.start();
    context->scriptEngine.reset(new ScriptEngine(context.get()));
    context->scriptEngine->init();
  }

  JSContextRef ctx() const { return context->scriptEngine->globalContext(); }

  std::string eval(const std::string& source) {
    ScriptValue v = context->scriptEngine->evaluateScript(source, "check.js");
    return v.kind() == kScriptRaw ? jsValueToString(ctx(), v.rawValue()) : "<error>";
  }

  size_t loggedCount(int32_t level, const std::string& needle) const {
    size_t n = 0;
    for (const auto& [l, text] : logged) {
      if (l == level && text.find(needle) != std::string::npos) ++n;
    }
    return n;
  }

  TempDir dir;
  std::shared_ptr<GameFiles> gameFiles_ = std::make_shared<GameFiles>();
  // The options of the test's contexts, its own.
  std::shared_ptr<RuntimeOptions> runOptions_ = std::make_shared<RuntimeOptions>();
  // The device of the test's contexts, its own (tests inject readings).
  std::shared_ptr<device::Device> device_ = std::make_shared<device::Device>();
  std::unique_ptr<NativeContext> context;
  std::vector<std::pair<int32_t, std::string>> logged;
  int logToken = 0;
};

}  // namespace vorel::test
