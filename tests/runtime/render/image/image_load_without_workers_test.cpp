// An image load needs a worker to run it: where none started, the load is
// refused at once rather than left waiting, with the image protected, for a
// completion that never comes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_system.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

TEST(ImageLoadWithoutWorkers, LoadIsRefusedAndLeavesTheImageUnprotected) {
  NativeContext context{RuntimeParts{}};
  // Every worker thread is refused, so the pool stands with none.
  context.asyncTasks = std::make_unique<AsyncTaskSystem>(&context, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread constructor failed");
  });
  context.asyncTasks->start();
  ASSERT_NE(context.asyncTasks->pool(), nullptr);
  ASSERT_FALSE(context.asyncTasks->hasWorkers());
  ImageSystem registry{&context};
  AsyncTaskSystem* tasks = context.asyncTasks.get();

  const std::string png = test::readFile(test::fixture("images/rgba_4x3.png"));
  const std::string path = test::fixture("images/rgba_4x3.png");
  const std::string url = "data:image/png;base64," + base64Encode(png.data(), png.size());
  const std::pair<const char*, std::function<void(Image*)>> loads[] = {
      {"from a path", [&](Image* image) { loadImageFromPath(image, path, tasks); }},
      {"from base64", [&](Image* image) { loadImageFromBase64(image, url, tasks); }},
  };
  for (const auto& [name, load] : loads) {
    SCOPED_TRACE(name);
    std::vector<std::string> errors;
    int token = addLogObserver([&](int32_t level, std::string_view text) {
      if (level == LOG_ERROR) errors.emplace_back(text);
    });
    Image* image = new Image(&registry);
    load(image);
    removeLogObserver(token);
    EXPECT_EQ(image->protectCount(), 0) << "nothing will ever give a protection back";
    EXPECT_EQ(image->refCount(), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no async task workers"), std::string::npos) << errors[0];
    while (image->protectCount() > 0) image->scriptRelease();
    image->release();
  }
  context.asyncTasks.reset();
}

}  // namespace
}  // namespace vorel
