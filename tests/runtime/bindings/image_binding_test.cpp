// The script class Image, driven from scripts in the real engine: ids,
// properties, asynchronous loads with their callbacks in a later frame, and
// dispose.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "runtime/bindings/image_binding.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/layer_ptr.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_system.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/runtime/render/image/image_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using test::EngineTest;

// The engine of a native context, as the runtime makes one: the images that
// scripts make join the context's registry.
class ImageBinding : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    context = std::make_unique<NativeContext>(test::assembledRuntime());
    renewRegistry();
    context->asyncTasks = std::make_unique<AsyncTaskSystem>(context.get());
    context->asyncTasks->start();
    startFor(*context);
    // A record of the callbacks, in the order they came.
    eval("var calls = [];"
         "function track(img, name) {"
         "  img.onload = function() { calls.push(name + ':load:' + this.width + 'x' + this.height); };"
         "  img.onerror = function() { calls.push(name + ':error'); };"
         "  return img; }");
  }
  void TearDown() override {
    context->asyncTasks.reset();
    EngineTest::TearDown();
    context.reset();
  }
  // A new registry for the context (the pixel budget is read when it is made).
  void renewRegistry() { context->images = ownLayer(new ImageSystem(context.get())); }
  ImageSystem* registry() const { return context->images.get(); }
  // Frames: drains the main-thread queue until `calls` has n entries.
  std::string runUntilCalls(int n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (eval("calls.length") != std::to_string(n) && std::chrono::steady_clock::now() < deadline) {
      context->asyncTasks->drainMainThreadQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return eval("calls.join(',')");
  }
  std::string dataUrl(const std::string& name) {
    std::string bytes = test::readFile(test::fixture("images/" + name));
    return "data:image/png;base64," + base64Encode(bytes.data(), bytes.size());
  }

  std::unique_ptr<NativeContext> context;
};

TEST_F(ImageBinding, ConstructedImagesHaveConsecutiveIdsAndStartEmpty) {
  ASSERT_NE(imageScriptClass(), nullptr);
  uint32_t next = registry()->peekNextImageId();
  EXPECT_EQ(eval("var a = new vorel_native.Image(); var b = new vorel_native.Image();"
                 "[a.imageId, b.imageId].join(',')"),
            std::to_string(next) + "," + std::to_string(next + 1));
  EXPECT_EQ(eval("[a.width, a.height, a.isCompressed].join(',')"), "0,0,false");
  EXPECT_EQ(registry()->size(), 2u);
  // Read-only properties keep their values.
  EXPECT_EQ(eval("a.width = 99; a.width"), "0");
  // Methods on an object that is no native image do nothing.
  EXPECT_EQ(eval("String(a.dispose.call({}))"), "undefined");
}

TEST_F(ImageBinding, LoadsCallBackInALaterFrame) {
  eval("var good = track(new vorel_native.Image(), 'good');"
       "good.loadByBase64('" + dataUrl("rgba_4x3.png") + "');"
       "var path = track(new vorel_native.Image(), 'path');"
       "path.loadByPath('" + test::fixture("images/rgb_3x2.gif") + "');");
  EXPECT_EQ(eval("calls.length"), "0");  // never during the call
  std::string calls = runUntilCalls(2);
  EXPECT_NE(calls.find("good:load:4x3"), std::string::npos) << calls;
  EXPECT_NE(calls.find("path:load:3x2"), std::string::npos) << calls;
  EXPECT_EQ(eval("[good.width, good.height, path.width].join(',')"), "4,3,3");
}

TEST_F(ImageBinding, FailedLoadsCallOnerror) {
  struct Case { std::string script; };
  const Case cases[] = {
      {"img.loadByPath('" + test::fixture("images/missing.png") + "')"},
      {"img.loadByBase64()"},  // the text "undefined": no payload
      {"img.loadByPath()"},    // a file called "undefined"
      {"img.loadByBase64('" + dataUrl("truncated.png") + "')"},
      {"img.loadByBase64('data:image/png;base64,bm90IGFuIGltYWdl')"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.substr(0, 60));
    eval("var img = track(new vorel_native.Image(), 'e" + std::to_string(n) + "');" + c.script);
    ++n;
    std::string calls = runUntilCalls(n);
    EXPECT_NE(calls.find("e" + std::to_string(n - 1) + ":error"), std::string::npos) << calls;
    EXPECT_EQ(eval("img.width"), "0");
  }
}

// A tiny file may claim a huge size: over the pixel budget (the option
// maxImagePixels, read when the image registry starts) the load ends with
// the image's error event; within it the same image loads.
TEST_F(ImageBinding, ImagesOverThePixelBudgetCallOnerror) {
  test::TempDir dir;
  const std::string huge = dir.file("huge.png");
  const std::string wide = dir.file("wide.png");
  test::writeFile(huge, test::pngDeclaring(30000, 30000, 4));
  test::writeFile(wide, test::pngDeclaring(2000, 1000, 1000));
  const std::string hugeData = "data:image/png;base64," + base64Encode(test::readFile(huge).data(),
                                                                       test::readFile(huge).size());
  struct Case {
    const char* budget;  // the option; null leaves it unset
    std::string script;
    std::string outcome;
  };
  const Case cases[] = {
      {nullptr, "img.loadByPath('" + huge + "')", "error"},
      {nullptr, "img.loadByBase64('" + hugeData + "')", "error"},
      {"1000000", "img.loadByPath('" + wide + "')", "error"},
      {nullptr, "img.loadByPath('" + wide + "')", "load:2000x1000"},
      {"0", "img.loadByPath('" + wide + "')", "load:2000x1000"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.substr(0, 60) + (c.budget ? std::string(" budget ") + c.budget : ""));
    if (c.budget) context->options->set(kMaxImagePixelsOption, c.budget);
    renewRegistry();
    context->options->remove(kMaxImagePixelsOption);
    test::ImageLogCapture log;
    const std::string name = "p" + std::to_string(n++);
    eval("var img = track(new vorel_native.Image(), '" + name + "');" + c.script);
    std::string calls = runUntilCalls(n);
    EXPECT_NE(calls.find(name + ":" + c.outcome), std::string::npos) << calls;
    if (c.outcome == "error") {
      EXPECT_TRUE(log.has(LOG_ERROR, "more pixels than the budget")) << log.all();
    }
  }
  renewRegistry();
}

TEST_F(ImageBinding, EmptyTextCallsNothing) {
  eval("var img = track(new vorel_native.Image(), 'empty'); img.loadByBase64(''); img.loadByPath('');");
  for (int i = 0; i < 5; ++i) context->asyncTasks->drainMainThreadQueue();
  EXPECT_EQ(eval("calls.length"), "0");
}

TEST_F(ImageBinding, ALoadingImageSurvivesTheCollector) {
  eval("(function() { var img = new vorel_native.Image();"
       "  img.onload = function() { calls.push('kept:' + this.width); };"
       "  img.loadByBase64('" + dataUrl("rgb_3x2.png") + "'); })();");
  collect();
  EXPECT_EQ(runUntilCalls(1), "kept:3");
}

TEST_F(ImageBinding, DisposeEmptiesAndUnregisters) {
  eval("var img = track(new vorel_native.Image(), 'd'); img.loadByBase64('" + dataUrl("rgba_4x3.png") + "');");
  runUntilCalls(1);
  uint32_t id = uint32_t(std::stoul(eval("img.imageId")));
  ASSERT_NE(registry()->get(id), nullptr);
  eval("img.dispose()");
  EXPECT_EQ(eval("[img.width, img.height].join(',')"), "0,0");
  EXPECT_EQ(registry()->get(id), nullptr);
  // Loading again works; the id no longer resolves.
  eval("img.loadByBase64('" + dataUrl("rgb_3x2.png") + "')");
  EXPECT_NE(runUntilCalls(2).find("d:load:3x2"), std::string::npos);
  EXPECT_EQ(registry()->get(id), nullptr);
  EXPECT_EQ(eval("img.imageId"), std::to_string(id));
}

}  // namespace
}  // namespace vorel
