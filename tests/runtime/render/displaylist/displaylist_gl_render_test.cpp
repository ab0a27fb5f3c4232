// The display-list GL renderer end to end, headless: small node trees
// rendered into a 32 x 32 screen and compared by pixels (orientation,
// alpha, tint, clips, filters, cached bitmaps, graphics, text, render
// buffers), and the pixel read-back's size check.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/native_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "runtime/render/displaylist/display_text_field.h"
#include "runtime/render/displaylist/renderer/gl_render_buffer.h"
#include "runtime/render/displaylist/renderer/opengl_renderer.h"
#include "runtime/render/displaylist/renderer/render_programs.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/image/image_encode.h"
#include "runtime/render/image/image_system.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"
#include "tests/support/assembled_runtime.h"
#include "tests/support/gl_runtime.h"

namespace vorel {
namespace {

// Screen width and height, given to the runtime and to resizeDisplayList alike. at() needs the
// same number to turn a canvas row into a GL row, so the three uses must agree.
constexpr int kSize = 32;

// Channels from 0 to 255, as at() reads them off the screen. Expected colours are premultiplied by
// alpha: half-transparent red is {128, 0, 0, 128}, not {255, 0, 0, 128}.
struct Px {
  int r, g, b, a;
};

::testing::AssertionResult near(const Px& got, const Px& want, int tolerance = 3) {
  // The tolerance is inclusive and holds for each channel by itself. With the default of 3, a
  // channel that blends to 127 or 128 passes either way, but one channel out of range fails the
  // pixel.
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                       << ") is not (" << want.r << ", " << want.g << ", " << want.b << ", "
                                       << want.a << ")";
}

constexpr Px kRed{255, 0, 0, 255};
constexpr Px kBlue{0, 0, 255, 255};
constexpr Px kGreen{0, 255, 0, 255};
// What the screen reads where nothing was drawn. Alpha is compared too, so opaque black does not
// pass for it.
constexpr Px kNone{0, 0, 0, 0};

// Gives each test a fresh GL runtime and a display list kept in lists, drawn by the real GL
// renderer. A test builds nodes below stage, calls customRender for a frame, then samples the
// screen with at().
class DisplayGLRender : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = std::make_unique<test::GLRuntime>(test::assembledRuntime(), kSize, true);
    context = runtime->context;
    main = runtime->main;
    ASSERT_TRUE(test::GLRuntime::screenComplete());

    destroyDisplayList(lists);
    lists.rendererFactory = &makeOpenGLRenderer;
    initDisplayList(lists, context);
    list = lists.list.get();
    // static_cast does not check the type. It holds because rendererFactory was set to
    // makeOpenGLRenderer before initDisplayList ran, so keep that order.
    renderer = static_cast<OpenGLRenderer*>(displayListRenderer(lists));
    // A fatal failure in SetUp also keeps the test body from running, so the tests can use
    // renderer and stage without checking them.
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->webgl(), nullptr);
    resizeDisplayList(lists, context, kSize, kSize);
    stage = static_cast<DisplayStage*>(makeDisplayObject(lists, kDisplayTypeStage));
  }

  // The order matters: the bitmap data references go before the images they refer to, the display
  // list goes while its context is still there, and the runtime goes last because context and main
  // were taken from it.
  void TearDown() override {
    data.clear();
    for (Image* image : images) image->release();
    images.clear();
    destroyDisplayList(lists);
    lists.rendererFactory = nullptr;
    runtime.reset();
  }

  // A bitmap data over an image of rows (top first) of 0xRRGGBBAA pixels.
  int32_t imageData(int w, int h, const std::vector<uint32_t>& rgba) {
    std::vector<uint8_t> bytes;
    // Takes each word from the top byte down, so 0xFF0000FF becomes the bytes FF 00 00 FF, opaque
    // red, whatever the byte order of the machine.
    for (uint32_t p : rgba) bytes.insert(bytes.end(), {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    size_t size = 0;
    uint8_t* png = encodePNG(false, bytes.data(), w, h, &size);
    auto* image = new Image(context->images.get());
    EXPECT_TRUE(image->loadInfoFromBytes(png, size));
    std::free(png);
    // Set by hand. While this flag is false a bitmap over the image draws nothing, which the test
    // of a loading image relies on.
    image->complete = true;
    images.push_back(image);
    // The reference stays in data until TearDown. The id returned below is a plain number and
    // keeps nothing alive.
    data.push_back(list->createBitmapData());
    data.back().data()->setSource(kDisplaySourceImage, static_cast<int32_t>(image->imageId()));
    return data.back().data()->id();
  }
  // Red over blue, w x h, each half h / 2 rows.
  int32_t redOverBlue(int w, int h) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y) {
      // h / 2 rounds down, so an odd height gives blue the extra row and a height of 1 is all
      // blue. In the 2 x 2 image the tests use, row 0 is red and row 1 is blue.
      for (int x = 0; x < w; ++x) pixels.push_back(y < h / 2 ? 0xFF0000FFu : 0x0000FFFFu);
    }
    return imageData(w, h, pixels);
  }
  // Shows a whole tw x th texture at w x h, with its top-left corner at (x, y), and appends it
  // after the parent's other children. A 2 x 2 texture shown at 8 x 8 spreads each texel over a 4
  // x 4 area.
  DisplayBitmap* bitmap(DisplayContainer* parent, int32_t dataId, float tw, float th, float x, float y, float w, float h) {
    auto* b = static_cast<DisplayBitmap*>(makeDisplayObject(lists, kDisplayTypeBitmap));
    b->frame = {0, 0, tw, th, 0, 0, tw, th, tw, th, 0};
    b->setTexture(dataId);
    b->setWidth(w);
    b->setHeight(h);
    b->x = x;
    b->y = y;
    parent->addChildAt(b, static_cast<int32_t>(parent->children().size()));
    return b;
  }
  DisplayContainer* group(DisplayContainer* parent) {
    auto* c = static_cast<DisplayContainer*>(makeDisplayObject(lists, kDisplayTypeContainer));
    parent->addChildAt(c, static_cast<int32_t>(parent->children().size()));
    return c;
  }
  // names holds the uniform names, each ended by a space. values holds, for each name in turn, a
  // count and then that many numbers: "blur " with {2, 0, 0} sets two zeros. Nodes refer to the
  // filter by its id.
  DisplayFilter* filter(int32_t type, const std::string& names, std::vector<double> values) {
    auto* f = new DisplayFilter(lists);
    f->setData(type, "", "", names);
    f->setAllValues(values.data(), static_cast<int32_t>(values.size()));
    return f;
  }
  // The screen pixel at canvas (x, y), y downwards.
  Px at(int x, int y) {
    main->makeCurrent();
    GLint previous = 0;
    // The binding found here is put back after the read, so sampling between two frames changes no
    // framebuffer binding that the renderer may count on.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, main->getDefaultFramebuffer());
    uint8_t p[4] = {0, 0, 0, 0};
    // GL counts rows from the bottom: canvas row 0 is GL row 31, and canvas row 31 is GL row 0.
    glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return Px{p[0], p[1], p[2], p[3]};
  }

  std::unique_ptr<test::GLRuntime> runtime;
  // Borrowed, like main, list, renderer and stage below: usable from SetUp until TearDown takes
  // down the list and the runtime.
  NativeContext* context = nullptr;
  DisplayListHost lists;  // what the context would keep for its display list
  GLContext* main = nullptr;
  DisplayList* list = nullptr;
  OpenGLRenderer* renderer = nullptr;
  DisplayStage* stage = nullptr;
  std::vector<DisplayBitmapDataRef> data;
  // In the order imageData made them, so images.back() belongs to the latest call.
  std::vector<Image*> images;
};

// At 4 times its size each half of the image fills 4 rows: red on y 4 to 7 and blue on y 8 to 11
// for the first bitmap. An upside-down texture would swap the samples at y 5 and y 10.
TEST_F(DisplayGLRender, BitmapsKeepTheirOrientationScaleAlphaAndTint) {
  int32_t id = redOverBlue(2, 2);
  bitmap(stage, id, 2, 2, 4, 4, 8, 8);
  DisplayBitmap* faded = bitmap(stage, id, 2, 2, 20, 4, 8, 8);
  faded->alpha = 0.5f;
  DisplayBitmap* tinted = bitmap(stage, id, 2, 2, 20, 20, 8, 8);
  tinted->tint = 0x00FF00;  // green (0xBBGGRR)
  customRender(lists);
  EXPECT_TRUE(near(at(6, 5), kRed));
  EXPECT_TRUE(near(at(6, 10), kBlue));
  EXPECT_TRUE(near(at(2, 2), kNone));
  // In the gap between the first two bitmaps, which cover x 4 to 11 and x 20 to 27.
  EXPECT_TRUE(near(at(13, 6), kNone));
  // Half of 255 is 127.5 for both red and alpha, as the colour is premultiplied and the screen
  // behind it is empty.
  EXPECT_TRUE(near(at(22, 5), Px{128, 0, 0, 128}));
  EXPECT_TRUE(near(at(22, 21), Px{0, 0, 0, 255})) << "red times green is black, and the alpha stays";
  EXPECT_GT(renderer->drawCalls(), 0u);
}

TEST_F(DisplayGLRender, ScrollRectanglesClipWithScissorAndStencil) {
  int32_t red = imageData(1, 1, {0xFF0000FFu});
  DisplayContainer* outer = group(stage);
  // The outer clip leaves canvas 0 to 15 on both axes. The inner group starts at 4 and keeps 8
  // pixels, so red may show only from 4 to 11.
  outer->scrollRect = {0, 0, 16, 16};
  DisplayContainer* inner = group(outer);
  inner->x = 4;
  inner->y = 4;
  inner->scrollRect = {0, 0, 8, 8};
  // Reaches from 4 to 33 on both axes, past both clips, so nothing but clipping can keep (13, 13)
  // empty.
  bitmap(inner, red, 1, 1, 0, 0, 30, 30);
  bitmap(outer, red, 1, 1, 20, 0, 10, 10);  // outside the outer clip
  customRender(lists);
  EXPECT_TRUE(near(at(6, 6), kRed));
  EXPECT_TRUE(near(at(11, 11), kRed));
  EXPECT_TRUE(near(at(13, 13), kNone)) << "the inner stencil clip";
  // Inside the outer clip, but before the inner group begins at 4.
  EXPECT_TRUE(near(at(2, 2), kNone));
  EXPECT_TRUE(near(at(24, 4), kNone)) << "the outer scissor";
  // The clips leave nothing behind for the next frame.
  stage->removeChild(outer);
  // Covers the whole screen: a scissor left over from the last frame would hide (24, 4), and a
  // leftover inner stencil clip would hide (13, 13).
  bitmap(stage, red, 1, 1, 0, 0, 32, 32);
  customRender(lists);
  EXPECT_TRUE(near(at(24, 4), kRed));
  EXPECT_TRUE(near(at(13, 13), kRed));
}

TEST_F(DisplayGLRender, FiltersDrawDirectlyOrThroughTargetsInPlace) {
  int32_t id = redOverBlue(2, 2);
  // Colour matrix: green takes red, alpha stays (columns of a row-vector matrix).
  DisplayFilter* swap = filter(kDisplayFilterColorTransform, "matrix colorAdd ",
                          {16, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0, 0, 0, 0});
  // The values above are 16 matrix numbers and 4 to add, each run led by its count. Red (1, 0, 0,
  // 1) comes out as green (0, 1, 0, 1), and blue (0, 0, 1, 1) as opaque black.
  DisplayBitmap* direct = bitmap(stage, id, 2, 2, 0, 0, 8, 8);
  int32_t swapId = static_cast<int32_t>(swap->id());
  direct->setFilters(&swapId, 1);
  // A blur of nothing samples one texel: only the detour through a target shows.
  DisplayFilter* blur = filter(kDisplayFilterBlur, "blur ", {2, 0, 0});
  DisplayBitmap* blurred = bitmap(stage, id, 2, 2, 16, 8, 8, 8);
  int32_t blurId = static_cast<int32_t>(blur->id());
  blurred->setFilters(&blurId, 1);
  // Two filters: two passes, still upright.
  DisplayBitmap* twice = bitmap(stage, id, 2, 2, 16, 20, 8, 8);
  int32_t both[2] = {blurId, swapId};
  twice->setFilters(both, 2);
  customRender(lists);
  EXPECT_TRUE(near(at(2, 1), kGreen));
  EXPECT_TRUE(near(at(2, 6), Px{0, 0, 0, 255}));
  EXPECT_TRUE(near(at(18, 9), kRed));
  EXPECT_TRUE(near(at(18, 14), kBlue));
  // The blur passes its colours on unchanged, then the matrix turns red into green at y 21 and
  // blue into black at y 26. A pass that left the picture upside down would swap the two.
  EXPECT_TRUE(near(at(18, 21), kGreen));
  EXPECT_TRUE(near(at(18, 26), Px{0, 0, 0, 255}));
  // Two rows above the blurred bitmap, which starts at y 8; a target drawn back in the wrong place
  // could spill here.
  EXPECT_TRUE(near(at(18, 6), kNone));
}

TEST_F(DisplayGLRender, CachedBitmapsAndMasksComposeUpright) {
  int32_t id = redOverBlue(2, 2);
  DisplayContainer* cached = group(stage);
  // The group's offset puts the bitmap on x 2 to 9, with red on y 2 to 5 and blue on y 6 to 9.
  // Both frames are sampled at the same points, so a cache drawn upside down or displaced shows
  // up.
  cached->x = 2;
  bitmap(cached, id, 2, 2, 0, 2, 8, 8);
  cached->setCacheAsBitmap(true);
  customRender(lists);
  EXPECT_TRUE(near(at(4, 3), kRed));
  EXPECT_TRUE(near(at(4, 8), kBlue));
  customRender(lists);  // drawn from the cache this time
  EXPECT_TRUE(near(at(4, 3), kRed));
  EXPECT_TRUE(near(at(4, 8), kBlue));

  // A group under an additive blend mode goes through a target.
  int32_t red = imageData(1, 1, {0xFF0000FFu});
  int32_t blue = imageData(1, 1, {0x0000FFFFu});
  bitmap(stage, blue, 1, 1, 16, 16, 8, 8);
  DisplayContainer* add = group(stage);
  add->blendMode = 1;
  bitmap(add, red, 1, 1, 16, 16, 8, 8);
  bitmap(add, red, 1, 1, 28, 28, 2, 2);
  customRender(lists);
  // Red plus blue is magenta, and the summed alphas stop at 255. Without the blend mode the opaque
  // red would hide the blue.
  EXPECT_TRUE(near(at(18, 18), Px{255, 0, 255, 255}));
}

TEST_F(DisplayGLRender, ATextFieldInACachedContainerShowsItsChanges) {
  DisplayContainer* cached = group(stage);
  auto* field = static_cast<DisplayTextField*>(makeDisplayObject(lists, kDisplayTypeTextField));
  cached->addChildAt(field, 0);
  // Turns the background on and sets its colour through a command buffer. The colour here is
  // 0xRRGGBB, unlike a node's tint: 0x0000FF shows as blue.
  auto colour = [&](int32_t rgb) {
    test::DisplayBufferBuilder b;
    b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextBackground).i(1);
    b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextBackgroundColour).i(rgb);
    b.applyTo(*list);
  };
  test::DisplayBufferBuilder b;
  b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextWidth).f(20);
  b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextHeight).f(12);
  // A space leaves no glyph over the sample, so (10, 6), the middle of the 20 x 12 field, shows
  // the background alone.
  b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextText).str(" ");
  b.applyTo(*list);
  colour(0x0000FF);
  cached->setCacheAsBitmap(true);
  customRender(lists);
  EXPECT_TRUE(near(at(10, 6), kBlue, 6));
  // Only the field is told of the change. Its cached parent must hear of it as well, or the old
  // texture would still show blue.
  colour(0xFF0000);
  customRender(lists);
  EXPECT_TRUE(near(at(10, 6), kRed, 6)) << "the cache was drawn again";
  b = test::DisplayBufferBuilder();
  b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextText).str("WWWW");
  b.applyTo(*list);
  // No frame is drawn after the command, so applying it must raise the flag by itself.
  EXPECT_TRUE(cached->cacheDirty) << "new text marks the cached container";
}

TEST_F(DisplayGLRender, ABitmapDrawnBeforeItsImageLoadedShowsItOnceLoaded) {
  int32_t id = redOverBlue(2, 2);
  Image* image = images.back();
  image->complete = false;  // still loading
  DisplayContainer* cached = group(stage);
  // 16 rows high, so red fills y 0 to 7 and blue y 8 to 15.
  bitmap(cached, id, 2, 2, 0, 0, 8, 16);
  cached->setCacheAsBitmap(true);
  bitmap(stage, id, 2, 2, 16, 0, 8, 16);
  customRender(lists);
  EXPECT_TRUE(near(at(2, 1), kNone)) << "nothing, not black, while loading";
  EXPECT_TRUE(near(at(18, 1), kNone));
  // Only the image's flag changes; no node is marked as dirty here, so the renderer has to notice
  // by itself that an image it skipped can now be drawn.
  image->complete = true;
  // The pixels are checked only after the second frame, which leaves one frame for the cached
  // container to catch up.
  customRender(lists);
  customRender(lists);
  EXPECT_TRUE(near(at(18, 1), kRed));
  EXPECT_TRUE(near(at(18, 14), kBlue));
  EXPECT_TRUE(near(at(2, 1), kRed)) << "the cached container drew again";
  EXPECT_TRUE(near(at(2, 14), kBlue));
}

TEST_F(DisplayGLRender, GraphicsAndTextFieldsArePaintedIntoTextures) {
  auto* g = static_cast<DisplayGraphics*>(makeDisplayObject(lists, kDisplayTypeGraphics));
  g->beginFill(0x00FF00, 1);
  g->drawRect(2, 2, 10, 10);
  g->endFill();
  stage->addChildAt(g, 0);
  customRender(lists);
  EXPECT_TRUE(near(at(6, 6), kGreen, 6));
  EXPECT_TRUE(near(at(20, 20), kNone));
  // The frame that paints the graphics also clears its mark of pending changes.
  EXPECT_EQ(g->changed, 0);

  auto* field = static_cast<DisplayTextField*>(makeDisplayObject(lists, kDisplayTypeTextField));
  field->x = 0;
  field->y = 16;
  stage->addChildAt(field, 1);
  test::DisplayBufferBuilder b;
  // Serves the integer properties only. Width, height and size are written as floats and the text
  // as a string, so those commands are spelled out below.
  auto prop = [&](int32_t p, int32_t v) { b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(p).i(v); };
  prop(kDisplayTextBackground, 1);
  prop(kDisplayTextBackgroundColour, 0x0000FF);
  b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextWidth).f(30);
  b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextHeight).f(14);
  b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextSize).f(12);
  b.cmd(kDisplayCmdTextProperty).i(static_cast<int32_t>(field->id())).i(1).i(kDisplayTextText).str("WWW");
  b.applyTo(*list);
  customRender(lists);
  // The field is laid out as part of the frame: dirty drops to 0, and the lines and text width are
  // filled in.
  EXPECT_EQ(field->dirty, 0);
  EXPECT_TRUE(field->hasContent);
  EXPECT_GT(field->lines().size(), 0u);
  EXPECT_GT(field->textWidth_, 10) << "measured by the real font";
  EXPECT_TRUE(near(at(28, 28), kBlue, 6)) << "background";
  // The white text: some pixels of the first line are whiter than the background.
  int white = 0;
  for (int x = 0; x < 30; ++x) {
    for (int y = 16; y < 30; ++y) white += at(x, y).r > 128 ? 1 : 0;
  }
  EXPECT_GT(white, 5);
}

TEST_F(DisplayGLRender, RenderBuffersTakeDrawsAndPixelsAreSizeChecked) {
  int32_t red = imageData(1, 1, {0xFF0000FFu});
  DisplayRenderBuffer* buffer = renderer->createRenderBuffer();
  ASSERT_NE(buffer, nullptr);
  const auto bufferId = static_cast<int32_t>(buffer->id());
  bitmap(stage, red, 1, 1, 0, 0, 4, 4);
  // Sends the next frames into the 8 x 8 buffer instead of the screen, until id 0 is set below.
  activeRenderBuffer(lists, bufferId, 8, 8);
  customRender(lists);
  // Filled with 7 so that bytes the call never wrote cannot pass for the zeros of an empty pixel.
  std::vector<uint8_t> pixels(8 * 8 * 4, 7);
  getRenderPixels(lists, 0, 0, 8, 8, pixels.data(), pixels.size());
  // GL rows bottom-up: the top-left 4 × 4 lies in the last rows.
  EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  // A row takes 8 * 4 = 32 bytes, so row 7, the last, is the top of the picture and begins with
  // red. The buffer's final pixel is that row's x 7, outside the 4 x 4 square.
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 7 * 32, pixels.begin() + 7 * 32 + 4),
            (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_TRUE(near(at(1, 1), kNone)) << "the screen got nothing";

  test::LogCapture log;
  // 8 x 8 pixels need 256 bytes and only 10 are offered: the call must write nothing and log once.
  std::vector<uint8_t> small(10, 7);
  getRenderPixels(lists, 0, 0, 8, 8, small.data(), small.size());
  EXPECT_EQ(small, std::vector<uint8_t>(10, 7));
  EXPECT_EQ(log.count("nrGetPixels"), 1u);
  // A negative width gives -1 * 8 * 4 = -32 bytes, which must be refused and logged, not pass as
  // small enough for 10.
  getRenderPixels(lists, 0, 0, -1, 8, small.data(), small.size());
  EXPECT_EQ(log.count("nrGetPixels"), 2u);

  // Id 0 selects the screen again, so the unchanged tree now shows up there.
  activeRenderBuffer(lists, 0, 0, 0);
  customRender(lists);
  EXPECT_TRUE(near(at(1, 1), kRed));
}

TEST_F(DisplayGLRender, StencilClipsInsideRenderTargetsWorkPackedOrSeparate) {
  for (bool separate : {false, true}) {
    renderer->forceSeparateDepthStencil(separate);
    int32_t red = imageData(1, 1, {0xFF0000FFu});
    DisplayContainer* filtered = group(stage);
    // Offsets of 0 leave the picture as it is, but the filter sends the group through a render
    // target, so the clips below must find a stencil there and not on the screen.
    DisplayFilter* blur = filter(kDisplayFilterBlur, "blur ", {2, 0, 0});
    int32_t blurId = static_cast<int32_t>(blur->id());
    filtered->setFilters(&blurId, 1);
    DisplayContainer* a = group(filtered);
    a->scrollRect = {0, 0, 20, 20};
    DisplayContainer* b = group(a);
    // The bitmap inside may show only on 0 to 5: (3, 3) lies within this clip, while (10, 10) lies
    // within the 20 x 20 one alone.
    b->scrollRect = {0, 0, 6, 6};
    bitmap(b, red, 1, 1, 0, 0, 20, 20);
    bitmap(filtered, red, 1, 1, 19, 19, 1, 1);  // gives the group its 20 × 20 size
    customRender(lists);
    EXPECT_TRUE(near(at(3, 3), kRed)) << (separate ? "separate" : "packed");
    EXPECT_TRUE(near(at(10, 10), kNone)) << (separate ? "separate" : "packed");
    // Taking the group off and drawing an empty frame clears the screen, so the red of the first
    // round cannot satisfy the second.
    stage->removeChild(filtered);
    customRender(lists);
  }
}

}  // namespace
}  // namespace vorel

namespace vorel {
namespace {

TEST_F(DisplayGLRender, EveryBuiltInProgramCompilesAndLinksOnStrictES2) {
  // Starts before the programs are asked for, so a compile or link error that the loop causes is
  // counted.
  test::LogCapture log;
  ProgramCache* programs = renderer->programs();
  for (int32_t i = 0; i < kBuiltinProgramCount; ++i) {
    RenderProgram* program = programs->get(i);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->linked()) << builtinProgramName(i);
    EXPECT_EQ(programs->get(i), program) << "made once";
  }
  EXPECT_EQ(log.count("COMPILATION_FAILED"), 0u);
  EXPECT_EQ(log.count("LINKING_FAILED"), 0u);
  // The same sources give the same program; broken ones are logged and kept.
  EXPECT_EQ(programs->getOrCreate("custom", builtinVertexSource(), builtinFragmentSource(kProgramTexture)),
            programs->get(kProgramTexture));
  // The same name as above with another fragment source gives a different program, so a lookup
  // goes by the sources and not by the name alone.
  RenderProgram* broken = programs->getOrCreate("custom", builtinVertexSource(), "void main() { nonsense; }");
  // A failed build still gives an object. Callers tell it apart by linked(), not by a null
  // pointer.
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(broken->linked());
  EXPECT_EQ(log.count("ERROR::SHADER::VERTEX::COMPILATION_FAILED"), 1u);
  EXPECT_EQ(log.count("ERROR::SHADER(custom)::PROGRAM::LINKING_FAILED"), 1u);
}

}  // namespace
}  // namespace vorel
