#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "runtime/core/async_tasks.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/util/text_codec.h"
#include "platform/foundation/paths.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_system.h"
#include "tests/runtime/render/image/image_test_support.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/files/game_files.h"
#include "tests/support/assembled_runtime.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::fixture;
using vorel::test::ImageLogCapture;

namespace {

std::string fixtureBytes(const std::string& name) {
  return vorel::test::readFile(fixture("images/" + name));
}

const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string dataUrl(const std::string& name) {
  std::string bytes = fixtureBytes(name);
  return "data:image/png;base64," + base64Encode(bytes.data(), bytes.size());
}

// An image made with new, as the runtime makes them (in the registry given,
// if any); released at scope end.
struct ImagePtr {
  explicit ImagePtr(ImageSystem* registry = nullptr) : image(new Image(registry)) {}
  ImagePtr(const ImagePtr&) = delete;
  ImagePtr& operator=(const ImagePtr&) = delete;
  Image* image;
  ~ImagePtr() { image->release(); }
  Image* operator->() const { return image; }
};

// A context with its workers for the asynchronous loads and its image
// registry (the images loaded answer in that context's frames), drained by
// the test.
struct Workers {
  Workers() {
    context.asyncTasks = std::make_unique<AsyncTaskSystem>(&context);
    context.asyncTasks->start();
  }
  ~Workers() { context.asyncTasks.reset(); }
  AsyncTaskSystem* tasks() const { return context.asyncTasks.get(); }
  // Drains the context's main-thread queue until `done` holds (at most 10 s).
  bool drainUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      context.asyncTasks->drainMainThreadQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  NativeContext context{RuntimeParts{}};
  ImageSystem registry{&context};
};

}  // namespace

TEST(ImageRecord, NewImagesTakeConsecutiveIdsAndStartEmpty) {
  ImageSystem registry;
  ImagePtr a{&registry}, b{&registry};
  EXPECT_EQ(a->imageId(), 1u);
  EXPECT_EQ(b->imageId(), 2u);
  EXPECT_EQ(registry.peekNextImageId(), 3u);
  EXPECT_EQ(a->texture, -1);
  EXPECT_EQ(a->width, 0);
  EXPECT_EQ(a->sourceKind(), kImageSourceNone);
  EXPECT_FALSE(a->complete);
  EXPECT_EQ(a->getInternalFormat(), uint32_t(GL_INVALID_VALUE));
  EXPECT_EQ(a->getFormat(), uint32_t(GL_INVALID_VALUE));
  EXPECT_EQ(a->getType(), uint32_t(GL_INVALID_VALUE));
}

TEST(ImageRecord, LoadFromBytesTakesTheNewData) {
  ImagePtr image;
  std::string rgba = fixtureBytes("rgba_4x3.png");
  ASSERT_TRUE(image->loadInfoFromBytes(u8(rgba), rgba.size()));
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->height, 3);
  EXPECT_EQ(image->components, 4);
  EXPECT_EQ(image->formatCode, 1);
  EXPECT_EQ(image->getFormat(), uint32_t(GL_RGBA));
  EXPECT_EQ(image->sourceKind(), kImageSourceBytes);
  EXPECT_EQ(image->encodedBytes().size(), rgba.size());
  // A second successful load from data (a new src) replaces the picture.
  std::string rgb = fixtureBytes("rgb_3x2.png");
  EXPECT_TRUE(image->loadInfoFromBytes(u8(rgb), rgb.size()));
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->components, 3);
  EXPECT_EQ(image->encodedBytes().size(), rgb.size());
}

TEST(ImageRecord, SetInfoRefusals) {
  ImagePtr image;
  EXPECT_FALSE(image->setInfo(nullptr, 0, 2, 2, 5));
  EXPECT_EQ(image->width, 0);
  struct Case { int components, code; uint32_t format; };
  const Case cases[] = {{1, 3, GL_LUMINANCE}, {2, 4, GL_LUMINANCE_ALPHA}, {3, 2, GL_RGB}, {4, 1, GL_RGBA}};
  for (const auto& c : cases) {
    EXPECT_TRUE(image->setInfo(nullptr, 0, 7, 8, c.components));
    EXPECT_EQ(image->formatCode, c.code);
    EXPECT_EQ(image->getInternalFormat(), c.format);
    EXPECT_EQ(image->getType(), uint32_t(GL_UNSIGNED_BYTE));
  }
  uint8_t bytes[3] = {1, 2, 3};
  EXPECT_TRUE(image->setInfo(bytes, 3, 1, 1, 3));
  EXPECT_FALSE(image->setInfo(bytes, 2, 9, 9, 3));  // already holds bytes
  EXPECT_EQ(image->width, 1);
}

TEST(ImageRecord, LoadFailuresLogAndChangeNothing) {
  struct Case { const char* name; bool fromFile; const char* reason; };
  const Case cases[] = {
      {"not_an_image.txt", false, "Could not load image "},
      {"truncated.png", false, "Could not load image "},
      {"empty.png", false, "Could not load image "},
      {"missing.png", true, "Could not load image can't fopen"},
      {"not_an_image.txt", true, "Could not load image "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr image;
    ImageLogCapture log;
    std::string path = fixture(std::string("images/") + c.name);
    std::string bytes = fixtureBytes(c.name);
    bool ok = c.fromFile ? image->loadInfoFromFile(path) : image->loadInfoFromBytes(u8(bytes), bytes.size());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.has(LOG_ERROR, c.reason)) << log.all();
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->sourceKind(), kImageSourceNone);
    EXPECT_FALSE(image->hasFilePath());
  }
}

TEST(ImageRecord, LoadFromFileKeepsThePath) {
  ImagePtr image;
  std::string path = fixture("images/rgb_3x2.gif");
  ASSERT_TRUE(image->loadInfoFromFile(path));
  EXPECT_EQ(image->filePath(), path);
  EXPECT_EQ(image->sourceKind(), kImageSourceFile);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  EXPECT_TRUE(image->encodedBytes().empty());
}

TEST(ImageRegistry, AddGetRemoveAndDispose) {
  ImageSystem registry;
  ImagePtr image{&registry};
  EXPECT_EQ(registry.get(image->imageId()), image.image);
  // An image made for no registry is in none, and its id names none.
  ImagePtr loose;
  EXPECT_EQ(loose->imageId(), 0u);
  EXPECT_EQ(registry.get(loose->imageId()), nullptr);
  // Each run numbers its own images: the same id names each run's own.
  ImageSystem otherRun;
  ImagePtr ofOtherRun{&otherRun};
  EXPECT_EQ(ofOtherRun->imageId(), image->imageId());
  EXPECT_EQ(otherRun.get(image->imageId()), ofOtherRun.image);
  EXPECT_EQ(registry.get(image->imageId()), image.image);
  // Removed and added again, an image is found again.
  ImagePtr other{&registry};
  registry.remove(other.image);
  registry.add(other.image);
  EXPECT_EQ(registry.get(other->imageId()), other.image);
  std::string bytes = fixtureBytes("rgba_4x3.png");
  ASSERT_TRUE(image->loadInfoFromBytes(u8(bytes), bytes.size()));
  uint32_t id = image->imageId();
  image->dispose();
  EXPECT_EQ(registry.get(id), nullptr);
  EXPECT_EQ(image->width, 0);
  EXPECT_EQ(image->formatCode, 0);
  EXPECT_TRUE(image->encodedBytes().empty());
  EXPECT_EQ(image->sourceKind(), kImageSourceBytes);  // stays
  EXPECT_EQ(image->imageId(), id);                     // stays
  // Loading again works, but the id no longer resolves.
  EXPECT_TRUE(image->loadInfoFromBytes(u8(bytes), bytes.size()));
  EXPECT_EQ(registry.get(id), nullptr);
  // Removing a disposed image logs its address.
  ImageLogCapture log;
  registry.remove(image.image);
  char address[32];
  snprintf(address, sizeof address, "%p", static_cast<void*>(image.image));
  EXPECT_TRUE(log.has(LOG_ERROR, std::string("Deleting image FAILED! Image object img is not in the cache. img:") + address))
      << log.all();
  // Disposing again, and destroying a disposed image, log nothing more.
  log.clear();
  image->dispose();
  EXPECT_FALSE(log.contains("Deleting image FAILED"));
}

TEST(ImageAsyncLoad, DataUrlSuccessAndFailure) {
  Workers workers;
  struct Case { std::string text; bool ok; int width; };
  const Case cases[] = {
      {dataUrl("rgba_4x3.png"), true, 4},
      {dataUrl("rgb_3x2.bmp"), true, 3},
      {"data:image/png;base64,AAAA", false, 0},
      {dataUrl("truncated.png"), false, 0},  // a whole header, broken pixels
      {"undefined", false, 0},  // no payload at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    ImagePtr image{&workers.registry};
    image->complete = true;
    loadImageFromBase64(image.image, c.text, workers.tasks());
    EXPECT_FALSE(image->complete);
    EXPECT_EQ(image->protectCount(), 1);  // held for the callback
    ASSERT_TRUE(workers.drainUntil([&] { return image->protectCount() == 0; }));
    EXPECT_EQ(image->complete, c.ok);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->refCount(), 1);
  }
}

TEST(ImageAsyncLoad, PathSuccessAndMissingFile) {
  Workers workers;
  ImagePtr good{&workers.registry}, missing{&workers.registry};
  loadImageFromPath(good.image, fixture("images/rgb_3x2.png"), workers.tasks());
  loadImageFromPath(missing.image, fixture("images/nothing_here.png"), workers.tasks());
  ASSERT_TRUE(workers.drainUntil(
      [&] { return good->protectCount() == 0 && missing->protectCount() == 0; }));
  EXPECT_TRUE(good->complete);
  EXPECT_EQ(good->width, 3);
  EXPECT_EQ(good->filePath(), fixture("images/rgb_3x2.png"));
  EXPECT_FALSE(missing->complete);
  EXPECT_FALSE(missing->hasFilePath());
}

// Two contexts in one process: a load answers in the frame of the context
// whose script asked for it, never in the other's.
TEST(ImageAsyncLoad, ALoadAnswersInItsOwnContextsFrame) {
  Workers mine, other;
  ImagePtr image{&mine.registry};
  loadImageFromPath(image.image, fixture("images/rgb_3x2.png"), mine.tasks());
  ASSERT_TRUE(other.drainUntil([&] { return mine.context.asyncTasks->mainThreadQueueSize() == 1; }));
  EXPECT_EQ(image->protectCount(), 1) << "the other context's frame ran the load's completion";
  EXPECT_FALSE(image->complete);
  ASSERT_TRUE(mine.drainUntil([&] { return image->protectCount() == 0; }));
  EXPECT_TRUE(image->complete);
}

TEST(ImageAsyncLoad, EmptyTextOrNoWorkersDoNothing) {
  ImagePtr image;
  image->complete = true;
  Workers workers;
  loadImageFromBase64(image.image, "", workers.tasks());
  loadImageFromPath(image.image, "", workers.tasks());
  EXPECT_TRUE(image->complete);
  EXPECT_EQ(image->protectCount(), 0);
  // Without workers (no context's) the completion could never run: refused
  // and logged.
  ImageLogCapture log;
  loadImageFromPath(image.image, fixture("images/rgb_3x2.png"), nullptr);
  EXPECT_EQ(image->protectCount(), 0);
  EXPECT_TRUE(log.has(LOG_ERROR, "no async task workers"));
}

// Files that are not plain files on disk are found the way the rest of the
// runtime finds them, through the game files of the image's context: here,
// relative to the application bundle.
TEST(ImageRecord, RelativePathsComeThroughTheGameFiles) {
  NativeContext context{test::assembledRuntimeWith(std::make_shared<GameFiles>())};
  context.files->setBundleFolder(vorel::test::fixturesDir());
  ImageSystem registry(&context);
  ImagePtr image{&registry};
  ASSERT_EQ(image->files(), context.resourceFiles());
  EXPECT_TRUE(image->loadInfoFromFile("images/rgb_3x2.png"));
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->filePath(), "images/rgb_3x2.png");
  int w = 0, h = 0;
  void* pixels =
      decodeImageFromFile(image->files().get(), "images/rgb_3x2.png", &w, &h, GL_UNSIGNED_BYTE, 4, false, false,
                          kDefaultMaxImagePixels);
  EXPECT_NE(pixels, nullptr);
  EXPECT_EQ(w, 3);
  freeImageData(pixels);
  ImageLogCapture log;
  EXPECT_FALSE(image->loadInfoFromFile("images/not_there.png"));
  EXPECT_TRUE(log.has(LOG_ERROR, "Could not load image can't fopen"));
}

// Each run decodes within its own pixel budget (the option maxImagePixels
// of its context), whichever run started last: a run that lifted the bound
// keeps it while another run keeps a small one.
TEST(ImageRecord, EachRunKeepsItsOwnPixelBudget) {
  vorel::test::TempDir dir;
  const std::string wide = dir.file("wide.png");
  vorel::test::writeFile(wide, vorel::test::pngDeclaring(2000, 1000, 1000));
  NativeContext small{RuntimeParts{}};
  NativeContext unbounded{RuntimeParts{}};
  small.options->set(kMaxImagePixelsOption, "1000000");
  unbounded.options->set(kMaxImagePixelsOption, "0");
  ImageSystem smallImages(&small);
  ImageSystem unboundedImages(&unbounded);
  ImagePtr inSmall{&smallImages};
  ImagePtr inUnbounded{&unboundedImages};
  ImageLogCapture log;
  EXPECT_FALSE(inSmall->loadInfoFromFile(wide));
  EXPECT_TRUE(log.has(LOG_ERROR, "more pixels than the budget of 1000000")) << log.all();
  EXPECT_TRUE(inUnbounded->loadInfoFromFile(wide));
  EXPECT_EQ(inUnbounded->width, 2000);
  // The small run's images are refused at upload too, though the other run
  // was made after it.
  int w = 0, h = 0;
  void* pixels = decodeImageFromFile(nullptr, wide.c_str(), &w, &h, GL_UNSIGNED_BYTE, 1, false, false,
                                     inSmall->pixelBudget());
  EXPECT_EQ(pixels, nullptr);
  pixels = decodeImageFromFile(nullptr, wide.c_str(), &w, &h, GL_UNSIGNED_BYTE, 1, false, false,
                               inUnbounded->pixelBudget());
  EXPECT_NE(pixels, nullptr);
  freeImageData(pixels);
}
