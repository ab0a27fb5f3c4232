// The 2D context end to end on a headless main GL context: render targets
// on the shared 2D context, paths, styles across frames, images and
// canvases, pixels in and out, text, encoding and the texture copies.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/game_files.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/render/canvas2d/canvas_render_target.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/canvas2d/shared_2d_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_encode.h"
#include "runtime/render/text/canvas_font.h"
#include "runtime/render/text/font_store.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "tests/runtime/render/gl/gl_test_support.h"
#include "tests/support/assembled_runtime.h"
#include "tests/support/current_gl_calls.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

constexpr float kPi = 3.14159265f;

struct Px {
  int r, g, b, a;
  bool operator==(const Px&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Px& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

constexpr Px kNone{0, 0, 0, 0};
constexpr Px kRed{255, 0, 0, 255};
constexpr Px kGreen{0, 255, 0, 255};
constexpr Px kBlue{0, 0, 255, 255};
constexpr Px kWhite{255, 255, 255, 255};

class LogCapture {
 public:
  LogCapture() {
    token_ = addLogObserver([this](int32_t, std::string_view text) { lines.emplace_back(text); });
  }
  ~LogCapture() { removeLogObserver(token_); }
  int count(const std::string& part) const {
    int n = 0;
    for (const auto& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> lines;

 private:
  int token_;
};

class Canvas2D : public ::testing::Test {
 protected:
  void SetUp() override {
    main = std::make_unique<test::MainGL>(64, 64);
    ASSERT_TRUE(main->attached);
  }
  void TearDown() override {
    for (CanvasRenderingContext2D* context : contexts) context->release();
    contexts.clear();
    // The text atlas and fonts of canvases without a native context go
    // with the 2D system of this test's GL share tree, which its root keeps.
    main.reset();
  }
  // A context of the native context given (none: one on its own).
  CanvasRenderingContext2D* make(int w, int h, NativeContext* owner = nullptr) {
    auto* context = new CanvasRenderingContext2D(owner, nullptr);
    context->resize(w, h);
    contexts.push_back(context);
    return context;
  }
  static Px pixel(CanvasRenderingContext2D* context, int x, int y) {
    uint8_t p[4] = {9, 9, 9, 9};
    context->nativeGetImageData(x, y, 1, 1, p, 4);
    return Px{p[0], p[1], p[2], p[3]};
  }
  static std::vector<uint8_t> read(CanvasRenderingContext2D* context) {
    std::vector<uint8_t> pixels(static_cast<size_t>(context->width()) * context->height() * 4);
    context->nativeGetImageData(0, 0, context->width(), context->height(), pixels.data(), pixels.size());
    return pixels;
  }

  std::unique_ptr<test::MainGL> main;
  std::vector<CanvasRenderingContext2D*> contexts;
};

// ---------------------------------------------------------------------------
// Render targets

TEST_F(Canvas2D, TargetSizes) {
  CanvasRenderingContext2D* context = make(40, 30);
  CanvasRenderTarget* target = context->renderTarget();
  EXPECT_EQ(target->width(), 40);
  target->resize(0, 0);
  EXPECT_EQ(target->width(), 1);
  EXPECT_EQ(target->height(), 1);
  target->resize(-1, 100);
  EXPECT_EQ(target->width(), 1);
  EXPECT_EQ(target->height(), 1);
  int limit = context->getMaxTextureSize();
  ASSERT_GT(limit, 0);
  LogCapture log;
  target->resize(limit + 5, 20);
  EXPECT_EQ(target->width(), limit);
  EXPECT_EQ(target->height(), 20);
  EXPECT_EQ(log.count("exceeds the limitted size"), 1);
  EXPECT_EQ(log.count("CanvasResize(" + std::to_string(limit + 5) + ", 20)"), 1);
}

// Canvases made without a native context draw with the 2D system of their
// GL share tree, which the tree's root keeps: another tree has its own, and
// a root that goes takes its own along (no leak for LeakSanitizer to find).
TEST_F(Canvas2D, CanvasesWithoutANativeContextDrawWithTheirShareTreesSystem) {
  CanvasRenderingContext2D* first = make(8, 8);
  ASSERT_NE(main->context->detachedCanvas2d.get(), nullptr);
  EXPECT_EQ(sharedContextFor(nullptr), main->context->detachedCanvas2d.get());
  {
    GLContext other(main->metrics, nullptr, kGLAttributeAlpha | kGLAttributeStencil);
    other.makeCurrent();
    Shared2dContext* theirs = sharedContextFor(nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, main->context->detachedCanvas2d.get());
    EXPECT_EQ(theirs, other.detachedCanvas2d.get());
  }
  main->context->makeCurrent();
  first->nativeSetFillStyle(0x00FF00FF);
  first->fillRect(0, 0, 8, 8);
  EXPECT_EQ(pixel(first, 4, 4), (Px{0, 255, 0, 255}));
}

TEST_F(Canvas2D, ResizingToTheSameSizeKeepsThePixels) {
  CanvasRenderingContext2D* context = make(20, 20);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 20, 20);
  context->flush();
  EXPECT_FALSE(context->renderTarget()->isDirty());
  context->resize(20, 20);
  EXPECT_FALSE(context->renderTarget()->isDirty());
  EXPECT_EQ(pixel(context, 10, 10), kRed);
  context->resize(21, 20);
  EXPECT_EQ(pixel(context, 10, 10), kNone);  // a new size starts transparent
}

TEST_F(Canvas2D, TargetsShareOneFramebufferAndKeepTheirPixels) {
  CanvasRenderingContext2D* a = make(40, 40);
  CanvasRenderingContext2D* b = make(17, 23);
  EXPECT_EQ(a->renderTarget()->getShared(), b->renderTarget()->getShared());
  EXPECT_EQ(a->renderTarget()->framebuffer(), b->renderTarget()->framebuffer());
  a->nativeSetFillStyle(0xFF0000FF);
  a->fillRect(0, 0, 40, 40);
  a->flush();
  b->nativeSetFillStyle(0x00FF00FF);
  b->fillRect(0, 0, 17, 23);
  b->flush();
  // A again, with a concave fill that needs a stencil of A's size.
  a->nativeSetFillStyle(0x0000FFFF);
  a->moveTo(2, 2);
  a->lineTo(38, 2);
  a->lineTo(38, 38);
  a->lineTo(30, 38);
  a->lineTo(30, 10);
  a->lineTo(10, 10);
  a->lineTo(10, 38);
  a->lineTo(2, 38);
  a->closePath();
  a->fill();
  a->flush();
  EXPECT_EQ(pixel(a, 5, 30), kBlue);
  EXPECT_EQ(pixel(a, 35, 35), kBlue);
  EXPECT_EQ(pixel(a, 20, 30), kRed);   // the notch keeps A's earlier pixels
  EXPECT_EQ(pixel(a, 39, 39), kRed);
  EXPECT_EQ(pixel(b, 16, 22), kGreen);
  EXPECT_EQ(a->renderTarget()->getShared()->currentTarget(), b->renderTarget());  // b read last
}

// ---------------------------------------------------------------------------
// Paths and frames

TEST_F(Canvas2D, PendingMoves) {
  CanvasRenderingContext2D* context = make(60, 60);
  context->nativeSetFillStyle(0xFF0000FF);
  context->moveTo(10, 10);
  context->fill();  // a lone move: nothing
  context->flush();
  EXPECT_EQ(read(context), std::vector<uint8_t>(60 * 60 * 4, 0));
  // beginPath forgets the move: the next line starts at its own first
  // point, so this outline is a bare line and fills nothing.
  context->moveTo(10, 10);
  context->beginPath();
  context->lineTo(50, 10);
  context->lineTo(50, 50);
  context->closePath();
  context->fill();
  context->flush();
  EXPECT_EQ(pixel(context, 45, 15), kNone);
  // A move kept until the line that follows it.
  context->beginPath();
  context->moveTo(10, 10);
  context->lineTo(50, 10);
  context->lineTo(50, 50);
  context->closePath();
  context->fill();
  context->flush();
  EXPECT_EQ(pixel(context, 45, 15), kRed);
  EXPECT_EQ(pixel(context, 15, 45), kNone);
}

TEST_F(Canvas2D, TheWholeStateLastsAcrossFlushes) {
  CanvasRenderingContext2D* context = make(40, 40);
  context->nativeSetFillStyle(0xFF0000FF);
  context->nativeSetStrokeStyle(0x0000FFFF);
  context->nativeSetLineWidth(6);
  context->nativeSetLineCap(2);  // square
  context->fillRect(0, 0, 10, 10);
  context->flush();
  EXPECT_FALSE(context->isFrameBegun());
  // A new frame: every style set before is still in force.
  context->fillRect(20, 0, 10, 10);
  context->beginPath();
  context->moveTo(5, 30);
  context->lineTo(15, 30);
  context->stroke();
  context->flush();
  EXPECT_EQ(pixel(context, 5, 5), kRed);
  EXPECT_EQ(pixel(context, 25, 5), kRed);
  EXPECT_EQ(pixel(context, 10, 28), kBlue);  // six pixels wide: 27 to 33
  EXPECT_EQ(pixel(context, 10, 32), kBlue);
  EXPECT_EQ(pixel(context, 3, 30), kBlue);   // the square cap reaches 3 past the end
  EXPECT_EQ(pixel(context, 17, 30), kBlue);
  EXPECT_EQ(context->fillColor, 0xFF0000FFu);
  // Transform, alpha and composite carry over as well.
  context->translate(0, 10);
  context->nativeSetGlobalAlpha(0.5f);
  context->flush();
  context->nativeSetFillStyle(0x00FF00FF);
  context->flush();
  context->fillRect(0, 10, 10, 5);
  context->flush();
  Px half = pixel(context, 5, 22);
  EXPECT_NEAR(half.g, 255, 1);  // un-premultiplied read
  EXPECT_NEAR(half.a, 128, 1);
}

TEST_F(Canvas2D, AGradientLastsAcrossFlushes) {
  CanvasRenderingContext2D* context = make(40, 10);
  // A linear gradient from x 0 to 40, red to blue.
  std::vector<uint8_t> bytes(16 + 2 * 8);
  const float geometry[4] = {0, 0, 40, 0};
  std::memcpy(bytes.data(), geometry, 16);
  const float offsets[2] = {0, 1};
  const uint32_t colours[2] = {0xFF0000FFu, 0x0000FFFFu};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(bytes.data() + 16 + i * 8, &offsets[i], 4);
    std::memcpy(bytes.data() + 20 + i * 8, &colours[i], 4);
  }
  context->nativeSetFillStyle(0, bytes.data(), bytes.size());
  context->flush();
  context->fillRect(0, 0, 40, 10);
  context->flush();
  Px left = pixel(context, 1, 5);
  Px right = pixel(context, 38, 5);
  EXPECT_GT(left.r, 200);
  EXPECT_LT(left.b, 50);
  EXPECT_GT(right.b, 200);
  EXPECT_LT(right.r, 50);
}

TEST_F(Canvas2D, SaveBeforeTheFirstDrawingOfAFrameKeepsTheState) {
  CanvasRenderingContext2D* context = make(40, 20);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 1, 1);
  context->flush();
  // The first calls of a frame: save, then change the state inside.
  context->save();
  context->translate(20, 0);
  context->nativeSetFillStyle(0x0000FFFF);
  context->nativeSetGlobalAlpha(0.5f);
  context->fillRect(0, 0, 10, 10);
  context->restore();
  context->fillRect(0, 10, 10, 10);  // back at the origin, red, opaque
  context->flush();
  Px inside = pixel(context, 25, 5);
  EXPECT_NEAR(inside.b, 255, 1);
  EXPECT_NEAR(inside.a, 128, 1);
  EXPECT_EQ(pixel(context, 5, 15), kRed);
  EXPECT_EQ(pixel(context, 25, 15), kNone);
  // Saved in one frame, restored in the next.
  context->save();
  context->nativeSetFillStyle(0x00FF00FF);
  context->flush();
  context->restore();
  context->fillRect(30, 10, 10, 10);
  context->flush();
  EXPECT_EQ(pixel(context, 35, 15), kRed);
  EXPECT_EQ(context->fillColor, 0xFF0000FFu);
}

TEST_F(Canvas2D, TextSettingNames) {
  CanvasRenderingContext2D* context = make(4, 4);
  struct Case {
    const char* name;
    int baseline;
  } baselines[] = {{"alphabetic", 0}, {"top", 1}, {"hanging", 2}, {"middle", 3}, {"ideographic", 4},
                   {"bottom", 5}, {"start", 3}, {"", 3}, {"TOP", 3}};
  for (const Case& c : baselines) {
    context->nativeSetTextBaseline(c.name);
    EXPECT_EQ(context->textBaseline, c.baseline) << c.name;
  }
  struct AlignCase {
    const char* name;
    int align;
  } aligns[] = {{"left", 0}, {"center", 1}, {"right", 2}, {"end", 0}, {"start", 0}, {"Center", 0}};
  for (const AlignCase& c : aligns) {
    context->nativeSetTextAlign(c.name);
    EXPECT_EQ(context->textAlign, c.align) << c.name;
  }
}

TEST_F(Canvas2D, RestoreWithoutSaveKeepsTheClip) {
  CanvasRenderingContext2D* context = make(40, 40);
  context->nativeSetFillStyle(0x00FF00FF);
  context->fillRect(0, 0, 40, 40);
  context->rect(0, 0, 20, 20);
  context->clip();
  context->restore();  // nothing saved: nothing changes
  context->nativeSetFillStyle(0x0000FFFF);
  context->fillRect(0, 0, 40, 40);
  context->flush();
  EXPECT_EQ(pixel(context, 5, 5), kBlue);
  EXPECT_EQ(pixel(context, 30, 30), kGreen) << "the clip is still in force";
  // A fresh context: save / clip / restore keeps what follows unclipped,
  // the clip inside.
  context = make(40, 40);
  context->nativeSetFillStyle(0x00FF00FF);
  context->fillRect(0, 0, 40, 40);
  context->save();
  context->beginPath();
  context->rect(0, 0, 10, 10);
  context->clip();
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 40, 40);
  context->restore();
  context->nativeSetFillStyle(0x0000FFFF);
  context->fillRect(30, 0, 10, 10);
  context->flush();
  EXPECT_EQ(pixel(context, 5, 5), kRed);
  EXPECT_EQ(pixel(context, 20, 20), kGreen);
  EXPECT_EQ(pixel(context, 35, 5), kBlue);
}

TEST_F(Canvas2D, NestedClipsIntersect) {
  CanvasRenderingContext2D* context = make(40, 40);
  context->save();
  context->rect(0, 0, 20, 40);
  context->clip();
  context->save();
  context->beginPath();
  context->rect(10, 0, 30, 40);
  context->clip();
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 40, 40);
  context->restore();  // back to the outer clip alone
  context->nativeSetFillStyle(0x0000FFFF);
  context->fillRect(0, 20, 40, 20);
  context->restore();
  context->flush();
  EXPECT_EQ(pixel(context, 5, 5), kNone);    // outside the inner clip
  EXPECT_EQ(pixel(context, 15, 5), kRed);    // inside both
  EXPECT_EQ(pixel(context, 30, 5), kNone);   // outside the outer clip
  EXPECT_EQ(pixel(context, 5, 30), kBlue);   // inside the outer clip
  EXPECT_EQ(pixel(context, 30, 30), kNone);  // outside it
  // Two clips on one level intersect too.
  context->nativeSetFillStyle(0x00FF00FF);
  context->fillRect(0, 0, 40, 40);
  context->save();
  context->beginPath();
  context->rect(0, 0, 30, 30);
  context->clip();
  context->beginPath();
  context->rect(20, 20, 20, 20);
  context->clip();
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 40, 40);
  context->restore();
  context->flush();
  EXPECT_EQ(pixel(context, 25, 25), kRed);
  EXPECT_EQ(pixel(context, 10, 10), kGreen);
  EXPECT_EQ(pixel(context, 35, 35), kGreen);
}

// Reading the canvas, or drawing it elsewhere, in the middle of a frame
// draws what was recorded so far; the clips in force still hold for what
// is drawn after, until their restore.
TEST_F(Canvas2D, ClipsLastAcrossMidFrameFlushes) {
  ObjectRef<HTMLCanvasElement> other = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(nullptr));
  other->setWidth(40);
  other->setHeight(40);
  auto* elsewhere = static_cast<CanvasRenderingContext2D*>(
      other->getContext(test::assembledRuntime().canvasKinds, 0, 0));
  ASSERT_NE(elsewhere, nullptr);
  struct Case {
    const char* name;
    std::function<void(HTMLCanvasElement&, CanvasRenderingContext2D&)> flush;
  } cases[] = {
      {"getImageData", [](HTMLCanvasElement&, CanvasRenderingContext2D& c) { pixel(&c, 0, 0); }},
      {"toDataURL", [](HTMLCanvasElement&, CanvasRenderingContext2D& c) { EXPECT_FALSE(c.toDataURL().empty()); }},
      {"drawn into another canvas",
       [&](HTMLCanvasElement& canvas, CanvasRenderingContext2D&) {
         const float numbers[4] = {0, 0, 40, 40};
         elsewhere->nativeDrawCanvas(&canvas, numbers, 4);
         elsewhere->flush();
       }},
      {"presented", [](HTMLCanvasElement&, CanvasRenderingContext2D& c) { c.flush(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectRef<HTMLCanvasElement> canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(nullptr));
    canvas->setWidth(40);
    canvas->setHeight(40);
    auto* context = static_cast<CanvasRenderingContext2D*>(
        canvas->getContext(test::assembledRuntime().canvasKinds, 0, 0));
    ASSERT_NE(context, nullptr);
    context->save();
    context->rect(0, 0, 30, 40);
    context->clip();
    context->save();
    context->beginPath();
    context->rect(10, 0, 30, 40);
    context->clip();  // both clips: x from 10 to 30
    context->nativeSetFillStyle(0x0000FFFF);
    context->fillRect(0, 0, 40, 10);
    c.flush(*canvas, *context);
    context->nativeSetFillStyle(0x00FF00FF);
    context->fillRect(0, 10, 40, 10);
    context->restore();  // the outer clip alone: x below 30
    c.flush(*canvas, *context);
    context->nativeSetFillStyle(0x00FF00FF);
    context->fillRect(0, 20, 40, 10);
    context->restore();
    c.flush(*canvas, *context);
    context->nativeSetFillStyle(0xFF0000FF);
    context->fillRect(0, 30, 40, 10);  // unclipped
    context->flush();
    EXPECT_EQ(pixel(context, 5, 5), kNone);
    EXPECT_EQ(pixel(context, 20, 5), kBlue);
    EXPECT_EQ(pixel(context, 35, 5), kNone);
    EXPECT_EQ(pixel(context, 5, 15), kNone);
    EXPECT_EQ(pixel(context, 20, 15), kGreen);
    EXPECT_EQ(pixel(context, 35, 15), kNone);
    EXPECT_EQ(pixel(context, 5, 25), kGreen);
    EXPECT_EQ(pixel(context, 35, 25), kNone);
    EXPECT_EQ(pixel(context, 5, 35), kRed);
    EXPECT_EQ(pixel(context, 35, 35), kRed);
  }
}

// A clip to an empty path leaves nothing inside; its restore gives back the
// clip of the level below, not less.
TEST_F(Canvas2D, AnEmptyClipHidesEverythingUntilItsRestore) {
  CanvasRenderingContext2D* context = make(40, 40);
  context->save();
  context->rect(0, 0, 20, 40);
  context->clip();
  context->save();
  context->beginPath();
  context->clip();
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 40, 40);
  EXPECT_EQ(pixel(context, 5, 5), kNone);  // a flush in between, too
  context->fillRect(0, 0, 40, 40);
  context->restore();
  context->nativeSetFillStyle(0x0000FFFF);
  context->fillRect(0, 0, 40, 10);
  context->restore();
  context->flush();
  EXPECT_EQ(pixel(context, 5, 5), kBlue);
  EXPECT_EQ(pixel(context, 30, 5), kNone);  // the outer clip still held
  EXPECT_EQ(pixel(context, 5, 30), kNone);
  EXPECT_EQ(pixel(context, 30, 30), kNone);
}

// Drawings that need the canvas's own pixels (erasing, adding, replacing)
// work inside a clip, and only there.
TEST_F(Canvas2D, ClipsKeepEveryCompositeOperation) {
  constexpr int kLighter = 9, kDestinationOut = 7;
  struct Case {
    const char* name;
    int operation;  // 0: clearRect
    uint32_t fill;
    Px inside;
  } cases[] = {
      {"clearRect", 0, 0x0000FFFF, kNone},
      {"destination-out", kDestinationOut, 0x0000FFFF, kNone},
      {"lighter", kLighter, 0x0000FFFF, Px{255, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasRenderingContext2D* context = make(40, 40);
    context->nativeSetFillStyle(0xFF0000FF);
    context->fillRect(0, 0, 40, 40);
    context->save();
    context->beginPath();
    context->rect(0, 0, 20, 40);
    context->clip();
    context->nativeSetFillStyle(0x00FF00FF);
    context->fillRect(0, 30, 40, 10);  // drawn in the clip before
    if (c.operation == 0) {
      context->clearRect(0, 0, 40, 20);
    } else {
      context->nativeSetComposite(c.operation);
      context->nativeSetFillStyle(c.fill);
      context->fillRect(0, 0, 40, 20);
      context->nativeSetComposite(1);
    }
    context->nativeSetFillStyle(0xFFFFFFFF);
    context->fillRect(0, 25, 40, 3);  // drawn in the clip after
    context->restore();
    context->flush();
    EXPECT_EQ(pixel(context, 10, 10), c.inside);
    EXPECT_EQ(pixel(context, 30, 10), kRed);  // outside the clip: untouched
    EXPECT_EQ(pixel(context, 10, 35), kGreen);
    EXPECT_EQ(pixel(context, 30, 35), kRed);
    EXPECT_EQ(pixel(context, 10, 26), kWhite);
    EXPECT_EQ(pixel(context, 30, 26), kRed);
  }
}

// A fill of the whole canvas (as games clear each frame) paints every
// pixel, border included, over what came before it in the same frame; a
// fill that leaves any pixel out, lets what is under it show through or
// keeps to a clip paints only what it covers.
TEST_F(Canvas2D, WholeCanvasFillsAndTheFillsThatAreNot) {
  constexpr int kDestinationOver = 5;
  struct Probe {
    int x, y;
    Px expected;
  };
  struct Case {
    const char* name;
    std::function<void(CanvasRenderingContext2D*)> fill;
    std::vector<Probe> probes;
  };
  const Px halfRedOverBlue{128, 0, 127, 255}, halfRedOverGreen{128, 127, 0, 255};
  const Case cases[] = {
      {"the canvas exactly",
       [](CanvasRenderingContext2D* c) { c->fillRect(0, 0, 40, 30); },
       {{0, 0, kRed}, {39, 0, kRed}, {0, 29, kRed}, {39, 29, kRed}, {15, 15, kRed}, {32, 22, kRed}}},
      {"beyond the canvas",
       [](CanvasRenderingContext2D* c) { c->fillRect(-5, -5, 50, 40); },
       {{0, 0, kRed}, {39, 29, kRed}, {15, 15, kRed}}},
      {"moved onto the canvas",
       [](CanvasRenderingContext2D* c) {
         c->translate(-2, -2);
         c->fillRect(0, 0, 44, 34);
       },
       {{0, 0, kRed}, {39, 29, kRed}, {32, 22, kRed}}},
      {"half transparent",
       [](CanvasRenderingContext2D* c) {
         c->nativeSetFillStyle(0xFF000080);
         c->fillRect(0, 0, 40, 30);
       },
       {{0, 0, halfRedOverBlue}, {39, 29, halfRedOverBlue}, {15, 15, halfRedOverGreen}}},
      {"under a global alpha",
       [](CanvasRenderingContext2D* c) {
         c->nativeSetGlobalAlpha(128.0f / 255.0f);
         c->fillRect(0, 0, 40, 30);
         c->nativeSetGlobalAlpha(1);
       },
       {{0, 0, halfRedOverBlue}, {15, 15, halfRedOverGreen}}},
      {"one pixel short",
       [](CanvasRenderingContext2D* c) { c->fillRect(0, 0, 39, 30); },
       {{0, 0, kRed}, {38, 15, kRed}, {39, 15, kBlue}}},
      {"turned, its corners beyond the canvas",
       [](CanvasRenderingContext2D* c) {
         c->translate(20, 15);
         c->rotate(kPi / 4);
         c->fillRect(-22, -22, 44, 44);
       },
       {{0, 0, kBlue}, {39, 29, kBlue}, {20, 15, kRed}}},
      {"in a clip",
       [](CanvasRenderingContext2D* c) {
         c->save();
         c->beginPath();
         c->rect(0, 0, 20, 30);
         c->clip();
         c->fillRect(0, 0, 40, 30);
         c->restore();
       },
       {{5, 5, kRed}, {30, 15, kBlue}, {32, 22, kWhite}}},
      {"behind what is there",
       [](CanvasRenderingContext2D* c) {
         c->nativeSetComposite(kDestinationOver);
         c->fillRect(0, 0, 40, 30);
         c->nativeSetComposite(1);
       },
       {{0, 0, kBlue}, {15, 15, kGreen}, {32, 22, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasRenderingContext2D* context = make(40, 30);
    // What is there before, all in the same frame as the fill.
    context->nativeSetFillStyle(0x0000FFFF);
    context->fillRect(0, 0, 40, 30);
    context->nativeSetFillStyle(0x00FF00FF);
    context->fillRect(10, 10, 10, 10);
    context->nativeSetFillStyle(0xFFFFFFFF);
    context->fillRect(30, 20, 5, 5);
    context->nativeSetFillStyle(0xFF0000FF);
    c.fill(context);
    context->flush();
    for (const Probe& probe : c.probes) {
      Px got = pixel(context, probe.x, probe.y);
      const Px& want = probe.expected;
      EXPECT_TRUE(std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1 &&
                  got.a == want.a)
          << "at " << probe.x << "," << probe.y << ": " << got << " for " << want;
    }
  }
}

TEST_F(Canvas2D, ClearRectFollowsTheTransform) {
  CanvasRenderingContext2D* context = make(60, 60);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 60, 60);
  context->translate(30, 30);
  context->rotate(kPi / 4);
  context->clearRect(-10, -10, 20, 20);  // a diamond around the centre
  context->clearRect(5, 5, 0, 10);      // zero width: nothing
  context->flush();
  EXPECT_EQ(pixel(context, 30, 30), kNone);
  EXPECT_EQ(pixel(context, 30, 17), kNone);  // a corner of the diamond points up
  EXPECT_EQ(pixel(context, 20, 20), kRed);   // outside the diamond, inside the square
  EXPECT_EQ(pixel(context, 2, 2), kRed);
}

TEST_F(Canvas2D, DrawsOutsideTheCanvasRecordNothing) {
  CanvasRenderingContext2D* context = make(20, 20);
  context->fillRect(25, 0, 10, 10);
  context->fillRect(-30, 0, 10, 10);
  context->fillRect(0, -10, 10, 10);  // touches y = 0 from above: max y is 0
  EXPECT_FALSE(context->isFrameBegun());
  context->fillRect(19.5f, 0, 10, 10);
  EXPECT_TRUE(context->isFrameBegun());
}

// ---------------------------------------------------------------------------
// Images and canvases

ObjectRef<Image> makeImage(int w, int h, const std::vector<uint8_t>& rgba) {
  size_t size = 0;
  uint8_t* png = encodePNG(false, rgba.data(), w, h, &size);
  ObjectRef<Image> image = ObjectRef<Image>::adopt(new Image(nullptr));
  EXPECT_TRUE(image->loadInfoFromBytes(png, size));
  std::free(png);
  image->complete = true;
  return image;
}

// 2 x 2: red, green / blue, white.
ObjectRef<Image> quadImage() {
  return makeImage(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
}

TEST_F(Canvas2D, DrawImageForms) {
  ObjectRef<Image> image = quadImage();
  CanvasRenderingContext2D* context = make(40, 40);
  const float at[2] = {0, 0};
  context->nativeDrawImage(image.get(), at, 2);  // 2 x 2 at the origin
  const float scaled[4] = {10, 10, 20, 20};
  context->nativeDrawImage(image.get(), scaled, 4);
  const float part[8] = {1, 0, 1, 1, 30, 0, 10, 10};  // the green texel only
  context->nativeDrawImage(image.get(), part, 8);
  context->flush();
  EXPECT_EQ(pixel(context, 0, 0), kRed);
  EXPECT_EQ(pixel(context, 1, 1), kWhite);
  EXPECT_EQ(pixel(context, 12, 12), kRed);
  EXPECT_EQ(pixel(context, 27, 12), kGreen);
  EXPECT_EQ(pixel(context, 12, 27), kBlue);
  EXPECT_EQ(pixel(context, 27, 27), kWhite);
  Px green = pixel(context, 35, 5);  // linear filtering bleeds a little at the texel's edge
  EXPECT_LT(green.r, 30);
  EXPECT_GT(green.g, 230);
  EXPECT_EQ(green.a, 255);
  EXPECT_EQ(pixel(context, 35, 15), kNone);
  EXPECT_GT(image->texture, 0);  // uploaded once, kept for later draws
}

// Without smoothing each texel is a sharp block; the image's texture keeps
// smoothing for the draws that ask for it, in the same frame and later.
TEST_F(Canvas2D, ImagesDrawnWithoutSmoothingTakeTheNearestTexel) {
  ObjectRef<Image> image = quadImage();
  CanvasRenderingContext2D* context = make(60, 20);
  const float sharp[4] = {0, 0, 20, 20};
  const float smooth[4] = {20, 0, 20, 20};
  const float later[4] = {40, 0, 20, 20};
  context->nativeSetImageSmoothing(false);
  context->nativeDrawImage(image.get(), sharp, 4);
  context->nativeSetImageSmoothing(true);
  context->nativeDrawImage(image.get(), smooth, 4);
  EXPECT_EQ(pixel(context, 9, 9), kRed);
  EXPECT_EQ(pixel(context, 10, 9), kGreen);
  EXPECT_EQ(pixel(context, 9, 10), kBlue);
  EXPECT_EQ(pixel(context, 10, 10), kWhite);
  Px blended = pixel(context, 29, 9);  // red and green meet
  EXPECT_GT(blended.r, 60);
  EXPECT_GT(blended.g, 60);
  context->save();
  context->nativeSetImageSmoothing(false);
  context->restore();  // smoothing again
  context->nativeDrawImage(image.get(), later, 4);
  blended = pixel(context, 49, 9);
  EXPECT_GT(blended.r, 60);
  EXPECT_GT(blended.g, 60);
}

TEST_F(Canvas2D, DrawImageRefusals) {
  CanvasRenderingContext2D* context = make(20, 20);
  LogCapture log;
  const float four[4] = {0, 0, 10, 10};
  for (int count : {2, 4, 8}) {
    const float numbers[8] = {0, 0, 10, 10, 0, 0, 10, 10};
    context->nativeDrawImage(nullptr, numbers, count);
  }
  EXPECT_EQ(log.count("nativeDrawImage: image is null"), 3);
  ObjectRef<Image> empty = ObjectRef<Image>::adopt(new Image(nullptr));  // width 0
  const float zeroWidth[4] = {0, 0, 0, 10};
  context->nativeDrawImage(empty.get(), four, 4);
  ObjectRef<Image> image = quadImage();
  context->nativeDrawImage(image.get(), zeroWidth, 4);
  const float tiny[8] = {0, 0, 0.5f, 1, 0, 0, 10, 10};  // source width truncates to 0
  context->nativeDrawImage(image.get(), tiny, 8);
  const float huge[8] = {0, 0, 2, 2, 1e30f, 1e30f, 1e30f, 1e30f};
  context->nativeDrawImage(image.get(), huge, 8);
  EXPECT_FALSE(context->isFrameBegun());
  EXPECT_EQ(log.count("nativeDrawImage"), 3);
}

TEST_F(Canvas2D, AnImageThatHasNotLoadedDrawsNothing) {
  ObjectRef<Image> image = quadImage();
  image->complete = false;  // still loading
  CanvasRenderingContext2D* context = make(20, 20);
  context->nativeSetFillStyle(0x00FF00FF);
  context->fillRect(0, 0, 20, 20);
  const float numbers[4] = {0, 0, 10, 10};
  context->nativeDrawImage(image.get(), numbers, 4);
  context->flush();
  EXPECT_EQ(pixel(context, 5, 5), kGreen);  // not covered by a black box
  EXPECT_EQ(image->texture, -1);
  image->complete = true;
  context->nativeDrawImage(image.get(), numbers, 4);
  context->flush();
  EXPECT_EQ(pixel(context, 2, 2), kRed);
}

TEST_F(Canvas2D, DrawCanvasAndACanvasWithoutContext) {
  ObjectRef<HTMLCanvasElement> sourceCanvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(nullptr));
  sourceCanvas->setWidth(10);
  sourceCanvas->setHeight(10);
  auto* source = static_cast<CanvasRenderingContext2D*>(
      sourceCanvas->getContext(test::assembledRuntime().canvasKinds, 0, 0));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->width(), 10);
  source->nativeSetFillStyle(0x0000FFFF);
  source->fillRect(0, 0, 10, 5);
  source->nativeSetFillStyle(0x00FF00FF);
  source->fillRect(0, 5, 10, 5);

  CanvasRenderingContext2D* context = make(40, 40);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 40, 40);
  const float numbers[4] = {20, 20, 20, 20};
  context->nativeDrawCanvas(sourceCanvas.get(), numbers, 4);
  ObjectRef<HTMLCanvasElement> blank = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement(nullptr));
  const float cleared[4] = {0, 0, 10, 10};
  context->nativeDrawCanvas(blank.get(), cleared, 4);
  context->flush();
  EXPECT_EQ(pixel(context, 25, 22), kBlue);   // the source's top half stays on top
  EXPECT_EQ(pixel(context, 25, 37), kGreen);
  EXPECT_EQ(pixel(context, 15, 15), kRed);
  // A canvas without a context is transparent black: drawn over, it
  // changes nothing.
  EXPECT_EQ(pixel(context, 5, 5), kRed);
  // The source's snapshot is reused until it draws again.
  WebGLTexture* first = source->getTexture();
  WebGLTexture* second = source->getTexture();
  EXPECT_EQ(first, second);
  first->release();
  second->release();
  source->fillRect(0, 0, 1, 1);
  WebGLTexture* third = source->getTexture();
  EXPECT_NE(third->getName(), 0u);
  third->release();
}

TEST_F(Canvas2D, ImageDataRoundTrip) {
  CanvasRenderingContext2D* context = make(8, 8);
  std::vector<uint8_t> data(4 * 4 * 4, 0);
  for (int i = 0; i < 16; ++i) {
    data[i * 4] = static_cast<uint8_t>(i * 16);
    data[i * 4 + 1] = 200;
    data[i * 4 + 2] = 40;
    data[i * 4 + 3] = i == 5 ? 128 : 255;  // one translucent pixel
  }
  context->nativePutImageData(data.data(), data.size(), 4, 4, 2, 2, 0, 0, 4, 4);
  std::vector<uint8_t> out(4 * 4 * 4, 7);
  context->nativeGetImageData(2, 2, 4, 4, out.data(), out.size());
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(out[i * 4 + c], data[i * 4 + c], c < 3 && i == 5 ? 2 : 0) << "pixel " << i << " channel " << c;
    }
  }
  // Reading across the edge: what lies outside reads transparent.
  std::vector<uint8_t> edge(3 * 3 * 4, 7);
  context->nativeGetImageData(-1, -1, 3, 3, edge.data(), edge.size());
  EXPECT_EQ(edge[0], 0);
  EXPECT_EQ(edge[3], 0);
  EXPECT_EQ(edge[(1 * 3 + 1) * 4 + 3], 0);  // canvas (0, 0): not put
  EXPECT_EQ(edge[(2 * 3 + 2) * 4 + 3], 0);  // canvas (1, 1)
  // Short data and short output do nothing.
  context->nativePutImageData(data.data(), data.size() - 1, 4, 4, 0, 0, 0, 0, 4, 4);
  std::vector<uint8_t> small(15, 7);
  context->nativeGetImageData(0, 0, 2, 2, small.data(), small.size());
  EXPECT_EQ(small, std::vector<uint8_t>(15, 7));
  EXPECT_EQ(pixel(context, 0, 0), kNone);
}

TEST_F(Canvas2D, PutImageDataAtAnOffsetAndADirtyRectangle) {
  CanvasRenderingContext2D* context = make(16, 16);
  // A 4 x 4 picture whose pixel (x, y) has red 40 x + 1 and green 40 y + 1.
  std::vector<uint8_t> data(4 * 4 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = data.data() + (y * 4 + x) * 4;
      p[0] = static_cast<uint8_t>(40 * x + 1);
      p[1] = static_cast<uint8_t>(40 * y + 1);
      p[2] = 0;
      p[3] = 255;
    }
  }
  auto red = [&](int x, int y) { return pixel(context, x, y).r; };
  auto green = [&](int x, int y) { return pixel(context, x, y).g; };
  // At (5, 3): the data's (0, 0) lands there, whatever the transform,
  // alpha and composite.
  context->translate(100, 100);
  context->nativeSetGlobalAlpha(0.25f);
  context->nativeSetComposite(9);  // lighter
  context->nativePutImageData(data.data(), data.size(), 4, 4, 5, 3, 0, 0, 4, 4);
  EXPECT_EQ(red(5, 3), 1);
  EXPECT_EQ(green(5, 3), 1);
  EXPECT_EQ(red(8, 6), 121);
  EXPECT_EQ(green(8, 6), 121);
  EXPECT_EQ(pixel(context, 4, 3), kNone);
  EXPECT_EQ(pixel(context, 9, 6), kNone);
  // A dirty rectangle in the data's own coordinates: only its pixels move,
  // to the offset plus the rectangle's corner.
  struct Case {
    int dirtyX, dirtyY, dirtyW, dirtyH;
    int firstX, firstY, lastX, lastY;  // the canvas pixels written
  } cases[] = {
      {1, 2, 2, 1, 11, 2, 12, 2},     // inside
      {-1, -1, 3, 2, 10, 0, 11, 0},   // cut at the data's top left
      {3, 3, -2, -2, 11, 1, 12, 2},   // negative sizes count backwards
  };
  context->setTransform(1, 0, 0, 1, 0, 0);
  for (const Case& c : cases) {
    context->clearRect(0, 0, 16, 16);
    context->nativePutImageData(data.data(), data.size(), 4, 4, 10, 0, c.dirtyX, c.dirtyY, c.dirtyW, c.dirtyH);
    std::vector<uint8_t> all = read(context);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        bool inside = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
        const uint8_t* p = all.data() + (y * 16 + x) * 4;
        SCOPED_TRACE(testing::Message() << "dirty " << c.dirtyX << "," << c.dirtyY << " at " << x << "," << y);
        if (!inside) {
          EXPECT_EQ(p[3], 0);
          continue;
        }
        EXPECT_EQ(p[0], 40 * (x - 10) + 1);
        EXPECT_EQ(p[1], 40 * y + 1);
        EXPECT_EQ(p[3], 255);
      }
    }
  }
  // Transparent data replaces what was there.
  context->nativeSetComposite(1);
  context->nativeSetGlobalAlpha(1);
  context->setTransform(1, 0, 0, 1, 0, 0);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 16, 16);
  std::vector<uint8_t> clear(2 * 2 * 4, 0);
  context->nativePutImageData(clear.data(), clear.size(), 2, 2, 1, 1, 0, 0, 2, 2);
  EXPECT_EQ(pixel(context, 1, 1), kNone);
  EXPECT_EQ(pixel(context, 2, 2), kNone);
  EXPECT_EQ(pixel(context, 3, 3), kRed);
}

TEST_F(Canvas2D, ToDataUrlOfABlankCanvas) {
  CanvasRenderingContext2D* context = make(300, 150);
  std::vector<uint8_t> zeros(300 * 150 * 4, 0);
  EXPECT_EQ(context->toDataURL(), pixelsToDataURL(zeros.data(), 300, 150, false, 300, 150));
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 1, 1);
  EXPECT_NE(context->toDataURL(), pixelsToDataURL(zeros.data(), 300, 150, false, 300, 150));
}

TEST_F(Canvas2D, TempFilesAndJpegQuality) {
  test::TempDir dir;
  // Temporary files go to the game files of the current context.
  auto files = std::make_shared<GameFiles>();
  files->setWorkDirectory(dir.path());
  files->makeFileSystemRoots();
  NativeContext owner{test::assembledRuntimeWith(files)};
  CanvasRenderingContext2D* context = make(64, 64, &owner);
  // Noise compresses differently at different qualities.
  std::vector<uint8_t> noise(64 * 64 * 4);
  uint32_t seed = 12345;
  for (size_t i = 0; i < noise.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    noise[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(seed >> 24);
  }
  context->nativePutImageData(noise.data(), noise.size(), 64, 64, 0, 0, 0, 0, 64, 64);
  auto fileSize = [&](const std::string& scriptPath) {
    EXPECT_EQ(scriptPath.rfind("user://tmp/", 0), 0u) << scriptPath;
    std::string native = dir.path() + "/tmp/" + scriptPath.substr(std::string("user://tmp/").size());
    return std::filesystem::file_size(native);
  };
  auto low = fileSize(context->toTempFilePathSync(0, 0, 64, 64, 64, 64, true, 0.1));
  auto high = fileSize(context->toTempFilePathSync(0, 0, 64, 64, 64, 64, true, 1.0));
  EXPECT_LT(low * 2, high);  // 0.1 and 1.0 are 10 and 100 on the encoder's scale
  std::string png = context->toTempFilePathSync(0, 0, 64, 64, 32, 32, false, 0);
  EXPECT_NE(png.find(".png"), std::string::npos);
  EXPECT_GT(fileSize(png), 0u);
  EXPECT_EQ(context->toTempFilePathSync(0, 0, 0, 64, 64, 64, false, 0), "");
}

// ---------------------------------------------------------------------------
// Text

TEST_F(Canvas2D, LatinAndChineseTextPixels) {
  CanvasRenderingContext2D* context = make(120, 60);
  context->nativeSetFontPath("DejaVu Sans");
  context->nativeSetFontInfo(24, false, false);
  context->nativeSetFillStyle(0xFF0000FF);
  context->nativeSetTextAlign("left");
  context->nativeSetTextBaseline("alphabetic");
  context->fillText("Hi", 5, 25);
  context->nativeSetFillStyle(0x0000FFFF);
  context->nativeSetTextAlign("right");
  context->nativeSetTextBaseline("bottom");
  context->fillText("中文", 115, 58);
  context->flush();
  std::vector<uint8_t> pixels = read(context);
  int red = 0, blue = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 120; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * 120 + x) * 4];
      if (p[3] < 200) continue;
      if (p[0] > 200 && p[2] < 50) {
        ++red;
        EXPECT_GE(x, 5);
        EXPECT_LE(y, 25);
      }
      if (p[2] > 200 && p[0] < 50) {
        ++blue;
        EXPECT_LE(x, 115);
        EXPECT_GE(x, 115 - 50);
        EXPECT_LE(y, 58);
        EXPECT_GE(y, 58 - 30);
      }
    }
  }
  EXPECT_GT(red, 60);
  EXPECT_GT(blue, 100);
}

TEST_F(Canvas2D, StrokeTextUsesTheStrokeColourAndWidth) {
  CanvasRenderingContext2D* context = make(80, 50);
  context->nativeSetFontPath("DejaVu Sans");
  context->nativeSetFontInfo(36, true, false);
  context->nativeSetStrokeStyle(0x00FF00FF);
  context->nativeSetLineWidth(3);
  context->strokeText("O", 10, 40);
  context->flush();
  std::vector<uint8_t> pixels = read(context);
  int green = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) green += (pixels[i + 1] > 200 && pixels[i + 3] > 200) ? 1 : 0;
  EXPECT_GT(green, 80);
  // The inside of the O stays empty.
  EXPECT_EQ(pixel(context, 10 + 14, 40 - 13).a, 0);
}

TEST_F(Canvas2D, TextKeepsTheGlobalAlphaAndTheClip) {
  // A block of text in white at alpha 0.5 (no clip), then the same under a
  // clip of the left half: each draw's strongest pixel, and nothing right
  // of the clip.
  struct Case { bool clipped; };
  for (const Case& c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.clipped ? "clipped" : "not clipped");
    CanvasRenderingContext2D* context = make(80, 50);
    context->nativeSetFontPath("DejaVu Sans");
    context->nativeSetFontInfo(40, true, false);
    context->nativeSetFillStyle(0xFFFFFFFF);
    context->nativeSetGlobalAlpha(0.5f);
    if (c.clipped) {
      context->beginPath();
      context->rect(0, 0, 40, 50);
      context->clip();
    }
    context->fillText("MM", 2, 42);
    context->flush();
    std::vector<uint8_t> pixels = read(context);
    int strongest = 0, rightOfClip = 0;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 80; ++x) {
        int a = pixels[(static_cast<size_t>(y) * 80 + x) * 4 + 3];
        strongest = std::max(strongest, a);
        if (x >= 41 && a > 0) ++rightOfClip;
      }
    }
    EXPECT_NEAR(strongest, 128, 2);
    if (c.clipped) EXPECT_EQ(rightOfClip, 0);
    else EXPECT_GT(rightOfClip, 100);
  }
}

TEST_F(Canvas2D, MeasuringAndCutting) {
  CanvasRenderingContext2D* context = make(4, 4);
  context->nativeSetFontPath("DejaVu Sans");
  context->nativeSetFontInfo(20, false, false);
  FontStore fonts;
  CanvasFont reference(fonts);
  reference.setFontPath("DejaVu Sans");
  EXPECT_FLOAT_EQ(context->nativeGetTextWidth("Hello"), reference.measureText("Hello", false, false, 20));
  EXPECT_NEAR(context->nativeGetTextWidth("中文"), 40.0f, 0.5f);
  EXPECT_EQ(context->nativeGetTextWidth(""), 0.0f);
  EXPECT_EQ(context->cutTextWithWidth("", 10), -1);
  EXPECT_EQ(context->cutTextWithWidth("中文字", 45), 6);
  EXPECT_EQ(context->cutTextWithWidth("中文", 1000), -1);
  context->nativeSetFontInfo(0, false, false);
  EXPECT_EQ(context->nativeGetTextWidth("Hello"), 0.0f);
  EXPECT_EQ(context->cutTextWithWidth("Hello", 1), -1);
  context->fillText("Hello", 0, 0);  // size 0 draws nothing
  EXPECT_FALSE(context->isFrameBegun());
}

// ---------------------------------------------------------------------------
// Copies into textures

TEST_F(Canvas2D, CopyToTextureKeepsTheRowOrder) {
  CanvasRenderingContext2D* context = make(8, 8);
  context->nativeSetFillStyle(0xFF0000FF);
  context->fillRect(0, 0, 8, 4);  // top half red
  GLuint texture = test::currentCalls().genTexture();
  context->copyToTexture(texture, GL_TEXTURE_2D, 0, GL_RGBA);
  // Read the copy back through a framebuffer of our own.
  GLuint fbo = test::currentCalls().genFramebuffer();
  test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, fbo);
  test::currentCalls().framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  uint8_t top[4] = {}, bottom[4] = {};
  test::currentCalls().readPixels(2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
  test::currentCalls().readPixels(2, 6, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
  EXPECT_EQ((Px{top[0], top[1], top[2], top[3]}), kRed);
  EXPECT_EQ((Px{bottom[0], bottom[1], bottom[2], bottom[3]}), kNone);
  test::currentCalls().deleteFramebuffer(fbo);
  test::currentCalls().deleteTexture(texture);
  // The canvas itself is intact after the copy.
  EXPECT_EQ(pixel(context, 2, 1), kRed);
}

TEST_F(Canvas2D, CopyToTextureObjectHandsTheDrawingOver) {
  CanvasRenderingContext2D* context = make(8, 8);
  context->nativeSetFillStyle(0x00FF00FF);
  context->fillRect(0, 0, 8, 8);
  WebGLTexture* made = context->copyToTextureObject(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->getName(), 0u);
  EXPECT_EQ(context->getTextureId(), 0u);
  EXPECT_TRUE(context->renderTarget()->isDirty());
  EXPECT_EQ(pixel(context, 3, 3), kNone);  // a new, cleared texture
  GLuint fbo = test::currentCalls().genFramebuffer();
  test::currentCalls().bindFramebuffer(GL_FRAMEBUFFER, fbo);
  test::currentCalls().framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made->getName(), 0);
  uint8_t p[4] = {};
  test::currentCalls().readPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  EXPECT_EQ((Px{p[0], p[1], p[2], p[3]}), kGreen);
  test::currentCalls().deleteFramebuffer(fbo);
  made->release();
}

TEST_F(Canvas2D, PresentHandsTheTextureToTheDrawingBuffer) {
  CanvasRenderingContext2D* context = make(64, 64);
  context->nativeSetFillStyle(0x0000FFFF);
  context->fillRect(0, 0, 64, 32);  // top half blue
  presentCanvas2D(context, main->context.get());
  EXPECT_EQ(main->context->attachedContext, context);
  EXPECT_TRUE(main->context->hasFrameContent);
  main->context->blitDrawingBuffer();
  RgbaImage frame = main->present();
  ASSERT_EQ(frame.width, 64);
  const uint8_t* top = &frame.pixels[(5 * 64 + 5) * 4];
  const uint8_t* bottom = &frame.pixels[(50 * 64 + 5) * 4];
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(bottom[2], 0);
  main->context->attachedContext = nullptr;
}

}  // namespace
}  // namespace vorel
