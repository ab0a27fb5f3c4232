// Image loads read headers on the async workers while the main thread goes
// on reading (and disposing) the same images, as scripts do. The workers
// only fill their own results, so this runs clean under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/async_tasks.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_system.h"
#include "tests/support/gate.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// A context with started workers and its image registry.
struct LoadingContext {
  LoadingContext() {
    context.asyncTasks = std::make_unique<AsyncTaskSystem>(&context);
    context.asyncTasks->start();
  }
  NativeContext context{RuntimeParts{}};
  ImageSystem registry{&context};
};

TEST(ImageLoadThreads, MainThreadReadsWhileWorkersReadHeaders) {
  LoadingContext loading;
  ImageSystem& registry = loading.registry;
  ASSERT_EQ(loading.context.asyncTasks->pool()->workerCount(), size_t(AsyncTaskSystem::kWorkerCount));

  std::string png = test::readFile(test::fixture("images/rgba_4x3.png"));
  std::string url = "data:image/png;base64," + base64Encode(png.data(), png.size());
  std::string path = test::fixture("images/rgb_3x2.bmp");

  const int kImages = 24;
  std::vector<Image*> images;
  for (int i = 0; i < kImages; ++i) {
    Image* image = new Image(&registry);
    images.push_back(image);
    if (i % 3 == 0) loadImageFromPath(image, path, loading.context.asyncTasks.get());
    else if (i % 3 == 1) loadImageFromBase64(image, url, loading.context.asyncTasks.get());
    else loadImageFromBase64(image, "data:image/png;base64,AAAA", loading.context.asyncTasks.get());  // fails
  }
  // A disposed image mid-load gets its result all the same, without harm.
  images[4]->dispose();

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int64_t observed = 0;
  for (;;) {
    bool pending = false;
    for (Image* image : images) {
      // What a script's getters read, while workers run.
      observed += image->width + image->height + image->components;
      observed += image->encodedBytes().size() + (image->hasFilePath() ? 1 : 0);
      pending = pending || image->protectCount() > 0;
    }
    if (!pending || std::chrono::steady_clock::now() > deadline) break;
    loading.context.asyncTasks->drainMainThreadQueue();
    std::this_thread::yield();
  }
  // Keeps the reads above from being optimised away.
  asm volatile("" : : "g"(observed) : "memory");
  for (int i = 0; i < kImages; ++i) {
    SCOPED_TRACE(i);
    Image* image = images[i];
    EXPECT_EQ(image->protectCount(), 0);
    if (i % 3 == 0) {
      EXPECT_TRUE(image->complete);
      EXPECT_EQ(image->width, 3);
      EXPECT_EQ(image->filePath(), path);
    } else if (i % 3 == 1) {
      EXPECT_TRUE(image->complete);
      EXPECT_EQ(image->width, 4);
      EXPECT_EQ(image->encodedBytes().size(), png.size());
    } else {
      EXPECT_FALSE(image->complete);
      EXPECT_EQ(image->width, 0);
    }
  }
  loading.context.asyncTasks.reset();
  for (Image* image : images) image->release();
}

// Tasks still queued when the pool goes are dropped: their images stay as
// they were and nothing runs later.
TEST(ImageLoadThreads, PoolTornDownWithLoadsQueued) {
  LoadingContext loading;
  AsyncTaskSystem& tasks = *loading.context.asyncTasks;
  ImageSystem& registry = loading.registry;
  // Every worker is held, so the loads below wait behind the held work.
  test::Gate gate;
  std::atomic<int> held{0};
  for (int i = 0; i < AsyncTaskSystem::kWorkerCount; ++i) {
    tasks.post({}, nullptr, [&] {
      ++held;
      gate.wait();
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (held < AsyncTaskSystem::kWorkerCount && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (held < AsyncTaskSystem::kWorkerCount) gate.open();  // the teardown must not wait on it
  ASSERT_EQ(held, AsyncTaskSystem::kWorkerCount);
  std::string path = test::fixture("images/rgba_4x3.png");
  std::vector<Image*> images;
  for (int i = 0; i < 16; ++i) {
    images.push_back(new Image(&registry));
    loadImageFromPath(images.back(), path, &tasks);
  }
  // A token each worker's queue holds behind the loads: once the stop has
  // dropped every copy, every queued load is dropped too and the held work
  // may return.
  auto queuedToken = std::make_shared<int>(0);
  std::atomic<int> tokensRun{0};
  for (int i = 0; i < AsyncTaskSystem::kWorkerCount; ++i) {
    tasks.post({}, nullptr, [queuedToken, &tokensRun] { ++tokensRun; });
  }
  std::vector<size_t> queued = tasks.pool()->queuedPerWorker();
  // On each worker: the held work, four loads and the token.
  EXPECT_EQ(queued, (std::vector<size_t>{6, 6, 6, 6}));
  std::thread opener([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (queuedToken.use_count() > 1 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gate.open();
  });
  loading.context.asyncTasks.reset();  // joins the workers once the held work returns
  opener.join();
  EXPECT_EQ(queuedToken.use_count(), 1) << "the queued work was dropped at the stop";
  EXPECT_EQ(tokensRun, 0) << "queued work ran at the stop";
  for (Image* image : images) {
    EXPECT_FALSE(image->complete);
    // The dropped load gave its protection and reference back: the test's
    // own reference is the last, so the image goes with it.
    EXPECT_EQ(image->protectCount(), 0);
    EXPECT_EQ(image->refCount(), 1);
    image->release();
  }
}

// Loads whose header was read but whose completion still waits in the
// main-thread queue when the run stops: the queue drops them unrun, and
// each image is given back as it was before its load.
TEST(ImageLoadThreads, CompletionsWaitingAtStopGiveTheirImagesBack) {
  LoadingContext loading;
  AsyncTaskSystem& tasks = *loading.context.asyncTasks;
  std::string path = test::fixture("images/rgba_4x3.png");
  std::vector<Image*> images;
  for (int i = 0; i < 8; ++i) {
    images.push_back(new Image(&loading.registry));
    loadImageFromPath(images.back(), path, &tasks);
    EXPECT_EQ(images.back()->protectCount(), 1) << "a load in flight keeps its image";
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (tasks.mainThreadQueueSize() < images.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(tasks.mainThreadQueueSize(), images.size());
  loading.context.asyncTasks.reset();
  for (Image* image : images) {
    EXPECT_FALSE(image->complete);
    EXPECT_EQ(image->protectCount(), 0);
    EXPECT_EQ(image->refCount(), 1);
    image->release();
  }
}

}  // namespace
}  // namespace vorel
