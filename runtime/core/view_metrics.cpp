#include "runtime/core/view_metrics.h"

#include <cmath>

#include "runtime/core/async_tasks.h"
#include "runtime/core/native_context.h"

namespace vorel {

namespace {

// The canvas's box on the view in points. A style size the page gave is
// the box's; with only one side given the other follows the canvas's
// aspect, as a browser sizes a replaced element; with none the canvas is
// stretched over the whole view, as the 2D canvas has always been shown.
void boxSize(const ViewMetrics::Geometry& s, float* width, float* height) {
  float w = s.styleWidth, h = s.styleHeight;
  float cw = static_cast<float>(s.canvasWidth), ch = static_cast<float>(s.canvasHeight);
  if (w == 0 && h == 0) {
    w = static_cast<float>(s.windowWidth);
    h = static_cast<float>(s.windowHeight);
  } else if (h == 0) {
    h = cw != 0 ? w * ch / cw : static_cast<float>(s.windowHeight);
  } else if (w == 0) {
    w = ch != 0 ? h * cw / ch : static_cast<float>(s.windowWidth);
  }
  *width = w;
  *height = h;
}

}  // namespace

void ViewMetrics::reset() { g_ = Geometry(); }

void ViewMetrics::markAndUpdate() {
  g_.dirty = true;
  update();
}

void ViewMetrics::setViewSize(float pointWidth, float pointHeight, float scale) {
  if (!(scale > 0)) scale = 1;
  Geometry& s = g_;
  s.pixelWidth = static_cast<int32_t>(pointWidth * scale);
  s.pixelHeight = static_cast<int32_t>(pointHeight * scale);
  s.deviceScale = scale;
  s.windowWidth = static_cast<int32_t>(static_cast<float>(s.pixelWidth) / scale);
  s.windowHeight = static_cast<int32_t>(static_cast<float>(s.pixelHeight) / scale);
  markAndUpdate();
}

void ViewMetrics::setWindowSize(int32_t width, int32_t height) {
  g_.windowWidth = width;
  g_.windowHeight = height;
}

void ViewMetrics::markDirty() { g_.dirty = true; }

void ViewMetrics::update() {
  Geometry& s = g_;
  if (!s.dirty) return;
  // Before the player has given the view a size the window is 0 wide: keep
  // the neutral scale and offset rather than dividing by zero (no frame is
  // drawn before that).
  if (s.windowWidth == 0 || s.windowHeight == 0) {
    s.viewportScaleX = s.viewportScaleY = 1;
    s.viewportOffsetX = s.viewportOffsetY = 0;
    return;
  }
  float boxWidth = 0, boxHeight = 0;
  boxSize(s, &boxWidth, &boxHeight);
  float pw = static_cast<float>(s.pixelWidth), ph = static_cast<float>(s.pixelHeight);
  float ww = static_cast<float>(s.windowWidth), wh = static_cast<float>(s.windowHeight);
  if (s.canvasWidth != 0 && s.canvasHeight != 0) {
    s.viewportScaleX = pw / static_cast<float>(s.canvasWidth) * boxWidth / ww;
    s.viewportScaleY = ph / static_cast<float>(s.canvasHeight) * boxHeight / wh;
  } else {
    s.viewportScaleX = 1;
    s.viewportScaleY = 1;
  }
  // GL counts rows from the bottom: the box's lower edge, from the view's.
  s.viewportOffsetX = (s.styleLeft + s.tx) / ww * pw;
  s.viewportOffsetY = ph - (s.styleTop + s.ty + boxHeight) / wh * ph;
}

void ViewMetrics::setCanvasWidth(int32_t width) {
  Geometry& s = g_;
  s.canvasWidth = width;
  if (s.hasTransform) s.styleWidth = static_cast<float>(static_cast<int32_t>(s.a * width + s.b * s.canvasHeight));
  markAndUpdate();
}

void ViewMetrics::setCanvasHeight(int32_t height) {
  Geometry& s = g_;
  s.canvasHeight = height;
  if (s.hasTransform) s.styleHeight = static_cast<float>(static_cast<int32_t>(s.c * s.canvasWidth + s.d * height));
  markAndUpdate();
}

void ViewMetrics::setStyleLeft(float x) {
  g_.styleLeft = x;
  markAndUpdate();
}

void ViewMetrics::setStyleTop(float y) {
  g_.styleTop = y;
  markAndUpdate();
}

void ViewMetrics::setStyleWidth(float width) {
  g_.styleWidth = std::fabs(width);
  markAndUpdate();
}

void ViewMetrics::setStyleHeight(float height) {
  g_.styleHeight = std::fabs(height);
  markAndUpdate();
}

void ViewMetrics::setStyleTransform(float a, float b, float c, float d, float tx, float ty) {
  Geometry& s = g_;
  if (b == 0 && c == 0) {
    s.a = a;
    s.b = b;
    s.c = c;
    s.d = d;
    s.tx = tx;
    s.ty = ty;
    s.styleWidth = static_cast<float>(static_cast<int32_t>(s.canvasWidth * a + s.canvasHeight * b));
    s.styleHeight = static_cast<float>(static_cast<int32_t>(s.canvasWidth * c + s.canvasHeight * d));
    s.hasTransform = true;
    markAndUpdate();
    return;
  }
  // A rotated or skewed canvas cannot be expressed as a scale and offset:
  // the view itself is refitted, later, from the frame's main-thread drain.
  if (!owner_ || !owner_->asyncTasks) return;
  std::weak_ptr<ViewMetrics> link = life_;
  int32_t w = s.windowWidth, h = s.windowHeight;
  owner_->asyncTasks->runOnMainThread([link, w, h] {
    // The context may have been replaced by a reload in the meantime, and
    // its metrics with it.
    if (std::shared_ptr<ViewMetrics> metrics = link.lock()) metrics->owner()->fitViewToScreen(w, h);
  });
}

void ViewMetrics::setCanvasScaleFactor(float, float x, float y) {
  g_.canvasScaleX = x;
  g_.canvasScaleY = y;
}

ViewMetrics::PixelBox ViewMetrics::canvasPixelBox() const {
  const Geometry& s = g_;
  PixelBox box;
  box.x = static_cast<int32_t>(s.viewportOffsetX);
  box.y = static_cast<int32_t>(s.viewportOffsetY);
  box.width = static_cast<int32_t>(s.viewportScaleX * static_cast<float>(s.canvasWidth));
  box.height = static_cast<int32_t>(s.viewportScaleY * static_cast<float>(s.canvasHeight));
  return box;
}

}  // namespace vorel
