// Two runs of a game in one process (tests; a mini-game beside its host
// game), each with its own game files: images and scripts a context reads
// come from its own packages, never from the other run's.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_engine.h"
#include "runtime/files/game_files.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_system.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/assembled_runtime.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_writer.h"

using namespace vorel;

namespace {

// One run: its game files, whose package holds pic.png and main.js, the
// context made with them and that context's image registry.
struct GameRun {
  GameRun(const std::string& folder, const std::string& name, const std::string& picture) {
    const std::string zip = folder + "/" + name + ".zip";
    const bool written = test::writeZip(
        zip, {{"pic.png", test::readFile(test::fixturesDir() + "/images/" + picture)},
              {"main.js", "globalThis.game = '" + name + "';"}});
    EXPECT_TRUE(written);
    EXPECT_TRUE(files->loadPackage(zip));
  }
  std::shared_ptr<GameFiles> files = std::make_shared<GameFiles>();
  NativeContext context{test::assembledRuntimeWith(files)};
  ImageSystem images{&context};
};

// An image of a run's registry, released when the test ends.
struct RunImage {
  explicit RunImage(GameRun& run) : image(new Image(&run.images)) {}
  ~RunImage() { image->release(); }
  RunImage(const RunImage&) = delete;
  RunImage& operator=(const RunImage&) = delete;
  Image* operator->() const { return image; }
  Image* image;
};

class ContextFiles : public test::EngineTest {
 protected:
  test::TempDir tmp;
  // Two games whose pic.png differ in size: 3x2 and 4x3.
  GameRun a{tmp.path(), "a", "rgb_3x2.png"};
  GameRun b{tmp.path(), "b", "rgba_4x3.png"};
};

TEST_F(ContextFiles, EachContextsImagesReadItsOwnGamesFiles) {
  RunImage imageA(a), imageB(b);
  ASSERT_TRUE(imageA->loadInfoFromFile("pic.png"));
  ASSERT_TRUE(imageB->loadInfoFromFile("pic.png"));
  EXPECT_EQ(imageA->width, 3);
  EXPECT_EQ(imageB->width, 4);
  // The uploads decode the file again, through the same files.
  for (const auto& [image, width] : {std::pair{imageA.image, 3}, std::pair{imageB.image, 4}}) {
    int w = 0, h = 0;
    void* pixels = decodeImageFromFile(image->files().get(), image->filePath().c_str(), &w, &h,
                                       GL_UNSIGNED_BYTE, 4, false, false, image->pixelBudget());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, width);
    freeImageData(pixels);
  }
}

// Each run's workers of the asynchronous loads, for the test's duration.
struct Workers {
  explicit Workers(std::initializer_list<GameRun*> runs) : runs(runs) {
    for (GameRun* run : runs) {
      run->context.asyncTasks = std::make_unique<AsyncTaskSystem>(&run->context);
      run->context.asyncTasks->start();
    }
  }
  ~Workers() {
    for (GameRun* run : runs) run->context.asyncTasks.reset();
  }
  void drain() {
    for (GameRun* run : runs) run->context.asyncTasks->drainMainThreadQueue();
  }
  std::vector<GameRun*> runs;
};

TEST_F(ContextFiles, AnImageLoadOnAWorkerReadsTheGameThatStartedIt) {
  Workers workers{&a, &b};
  RunImage imageA(a), imageB(b);
  loadImageFromPath(imageA.image, "pic.png", a.context.asyncTasks.get());
  loadImageFromPath(imageB.image, "pic.png", b.context.asyncTasks.get());
  // Bounded wait for both completions, run from the main-thread queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (imageA->protectCount() != 0 || imageB->protectCount() != 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the loads never finished";
    workers.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(imageA->complete);
  EXPECT_TRUE(imageB->complete);
  EXPECT_EQ(imageA->width, 3);
  EXPECT_EQ(imageB->width, 4);
}

TEST_F(ContextFiles, EachContextsEngineLoadsItsOwnGamesScripts) {
  for (GameRun* run : {&b, &a}) {
    startFor(run->context);
    engine->loadScriptFile("main.js");
    EXPECT_EQ(eval("globalThis.game"), run == &a ? "a" : "b");
    engine->destroy();
    engine.reset();
  }
}

}  // namespace
