// Two runs in one process draw text side by side: each has its own fonts
// (what its scripts load is no family of the other), its own text atlas
// (textures of its own 2D GL context) and its own stop, which empties its
// fonts and texts only.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/text/canvas_font.h"
#include "runtime/render/text/font_store.h"
#include "tests/runtime/render/gl/gl_test_support.h"
#include "tests/support/assembled_runtime.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

const char* kSerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";

class TextOfTwoRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    main = std::make_unique<test::MainGL>(64, 64);
    ASSERT_TRUE(main->attached);
    runA = std::make_unique<NativeContext>(test::assembledRuntime());
    runB = std::make_unique<NativeContext>(test::assembledRuntime());
  }
  void TearDown() override {
    for (CanvasRenderingContext2D* canvas : canvases) canvas->release();
    canvases.clear();
    runB.reset();
    runA.reset();
    main.reset();
  }
  CanvasRenderingContext2D* canvasOf(NativeContext& run) {
    auto* canvas = new CanvasRenderingContext2D(&run, nullptr);
    canvas->resize(120, 40);
    canvas->nativeSetFontInfo(20, false, false);
    canvas->nativeSetTextAlign("left");
    canvas->nativeSetTextBaseline("alphabetic");
    canvases.push_back(canvas);
    return canvas;
  }
  static std::vector<uint8_t> drawScore(CanvasRenderingContext2D* canvas) {
    canvas->nativeSetFillStyle(0x000000FF);
    canvas->fillRect(0, 0, 120, 40);
    canvas->nativeSetFontPath("DejaVu Sans");
    canvas->nativeSetFillStyle(0xFF0000FF);
    canvas->fillText("Score 42", 4, 28);
    canvas->flush();
    std::vector<uint8_t> pixels(120 * 40 * 4);
    canvas->nativeGetImageData(0, 0, 120, 40, pixels.data(), pixels.size());
    return pixels;
  }
  static size_t keptTexts(NativeContext& run) {
    return run.getShared2dContext()->vectorPrograms()->textAtlas().cachedTextCount();
  }
  static int redPixels(const std::vector<uint8_t>& pixels) {
    int n = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) n += pixels[i] > 200 && pixels[i + 1] < 60 ? 1 : 0;
    return n;
  }
  // Where the face a canvas of the run measures with in `family` comes from.
  std::string facePath(NativeContext& run, const std::string& family) {
    CanvasFont font(fontsOf(run), &run);
    font.setFontPath(family);
    return font.measuringFace(true, false, 20).primary().data->location.path;
  }

  std::unique_ptr<test::MainGL> main;
  std::unique_ptr<NativeContext> runA;
  std::unique_ptr<NativeContext> runB;
  std::vector<CanvasRenderingContext2D*> canvases;
};

TEST_F(TextOfTwoRuns, AFontFileOneRunLoadedIsNoFamilyOfTheOther) {
  test::TempDir dir;
  const std::string path = dir.file("title.ttf");
  std::filesystem::copy_file(kSerifBold, path);
  ASSERT_EQ(fontsOf(*runA).files.fontNameFromFile(runA->folders->bundle(), path), "DejaVuSerif-Bold");
  EXPECT_EQ(facePath(*runA, "DejaVuSerif-Bold"), path);
  // The other run finds the installed face of that name, never the file
  // the first one loaded.
  EXPECT_FALSE(fontsOf(*runB).files.registeredFontFor("DejaVuSerif-Bold", true).valid());
  EXPECT_NE(facePath(*runB, "DejaVuSerif-Bold"), path);
}

TEST_F(TextOfTwoRuns, EachRunDrawsFromAnAtlasOfItsOwnGLContext) {
  CanvasRenderingContext2D* a = canvasOf(*runA);
  CanvasRenderingContext2D* b = canvasOf(*runB);
  ASSERT_NE(runA->getShared2dContext(), runB->getShared2dContext());
  const std::vector<uint8_t> first = drawScore(a);
  ASSERT_GT(redPixels(first), 40);
  // The same text in the other run: rasterised into its own atlas, whose
  // textures its GL context knows, and drawn alike.
  EXPECT_EQ(drawScore(b), first);
  EXPECT_EQ(keptTexts(*runA), 1u);
  EXPECT_EQ(keptTexts(*runB), 1u);
}

TEST_F(TextOfTwoRuns, OneRunsStopLeavesTheOthersFontsAndTexts) {
  test::TempDir dir;
  const std::string path = dir.file("title.ttf");
  std::filesystem::copy_file(kSerifBold, path);
  ASSERT_EQ(fontsOf(*runB).files.fontNameFromFile(runB->folders->bundle(), path), "DejaVuSerif-Bold");
  CanvasRenderingContext2D* a = canvasOf(*runA);
  CanvasRenderingContext2D* b = canvasOf(*runB);
  drawScore(a);
  const std::vector<uint8_t> before = drawScore(b);
  const FontCache& fontsB = fontsOf(*runB).cache;
  const size_t fontCount = fontsB.size();
  const uint64_t generation = fontsB.generation();
  ASSERT_GT(fontCount, 0u);

  // The first run stops: the text and fonts of its own go.
  runA->render->clearFontCaches(*runA);
  EXPECT_EQ(keptTexts(*runA), 0u);
  EXPECT_EQ(fontsOf(*runA).cache.size(), 0u);

  // The second keeps its fonts, its loaded file's name and its texts, and
  // draws the same pixels from them.
  EXPECT_EQ(fontsB.size(), fontCount);
  EXPECT_EQ(fontsB.generation(), generation);
  EXPECT_EQ(fontsOf(*runB).files.registeredFontFor("DejaVuSerif-Bold", true).path, path);
  EXPECT_EQ(keptTexts(*runB), 1u);
  EXPECT_EQ(drawScore(b), before);
  EXPECT_EQ(keptTexts(*runB), 1u);
}

}  // namespace
}  // namespace vorel
