#include "rt2/core/view_metrics.h"

#include <cmath>

#include "rt2/core/async_tasks.h"
#include "rt2/core/native_context.h"

namespace vorel {

namespace {

struct Metrics {
  int32_t windowWidth = 0, windowHeight = 0;
  int32_t pixelWidth = 0, pixelHeight = 0;
  int32_t canvasWidth = 1, canvasHeight = 1;
  float styleLeft = 0, styleTop = 0;
  float styleWidth = 0, styleHeight = 0;
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  float deviceScale = 1;
  float canvasScaleX = 1, canvasScaleY = 1;
  float viewportScaleX = 1, viewportScaleY = 1;
  float viewportOffsetX = 0, viewportOffsetY = 0;
  bool dirty = false;
  bool hasTransform = false;
  NativeContext* context = nullptr;
};

Metrics& m() {
  static Metrics metrics;
  return metrics;
}

void markAndUpdate() {
  m().dirty = true;
  ViewMetrics::update();
}

// The canvas's box on the view in points. A style size the page gave is
// the box's; with only one side given the other follows the canvas's
// aspect, as a browser sizes a replaced element; with none the canvas is
// stretched over the whole view, as the 2D canvas has always been shown.
void boxSize(const Metrics& s, float* width, float* height) {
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

void ViewMetrics::reset(NativeContext* context) {
  m() = Metrics();
  m().context = context;
}

NativeContext* ViewMetrics::context() { return m().context; }

void ViewMetrics::setViewSize(float pointWidth, float pointHeight, float scale) {
  if (!(scale > 0)) scale = 1;
  Metrics& s = m();
  s.pixelWidth = static_cast<int32_t>(pointWidth * scale);
  s.pixelHeight = static_cast<int32_t>(pointHeight * scale);
  s.deviceScale = scale;
  s.windowWidth = static_cast<int32_t>(static_cast<float>(s.pixelWidth) / scale);
  s.windowHeight = static_cast<int32_t>(static_cast<float>(s.pixelHeight) / scale);
  markAndUpdate();
}

void ViewMetrics::setWindowSize(int32_t width, int32_t height) {
  m().windowWidth = width;
  m().windowHeight = height;
}

void ViewMetrics::markDirty() { m().dirty = true; }

void ViewMetrics::update() {
  Metrics& s = m();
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
  Metrics& s = m();
  s.canvasWidth = width;
  if (s.hasTransform) s.styleWidth = static_cast<float>(static_cast<int32_t>(s.a * width + s.b * s.canvasHeight));
  markAndUpdate();
}

void ViewMetrics::setCanvasHeight(int32_t height) {
  Metrics& s = m();
  s.canvasHeight = height;
  if (s.hasTransform) s.styleHeight = static_cast<float>(static_cast<int32_t>(s.c * s.canvasWidth + s.d * height));
  markAndUpdate();
}

int32_t ViewMetrics::getCanvasWidth() { return m().canvasWidth; }
int32_t ViewMetrics::getCanvasHeight() { return m().canvasHeight; }

void ViewMetrics::setStyleLeft(float x) {
  m().styleLeft = x;
  markAndUpdate();
}

void ViewMetrics::setStyleTop(float y) {
  m().styleTop = y;
  markAndUpdate();
}

void ViewMetrics::setStyleWidth(float width) {
  m().styleWidth = std::fabs(width);
  markAndUpdate();
}

void ViewMetrics::setStyleHeight(float height) {
  m().styleHeight = std::fabs(height);
  markAndUpdate();
}

float ViewMetrics::getStyleLeft() { return m().styleLeft; }
float ViewMetrics::getStyleTop() { return m().styleTop; }
float ViewMetrics::getStyleWidth() { return m().styleWidth; }
float ViewMetrics::getStyleHeight() { return m().styleHeight; }

void ViewMetrics::setStyleTransform(float a, float b, float c, float d, float tx, float ty) {
  Metrics& s = m();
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
  NativeContext* context = s.context;
  int32_t w = s.windowWidth, h = s.windowHeight;
  AsyncTaskSystem::runOnMainThread([context, w, h] {
    // The context may have been replaced by a reload in the meantime.
    if (context && ViewMetrics::context() == context) context->fitViewToScreen(w, h);
  });
}

bool ViewMetrics::hasTransform() { return m().hasTransform; }

void ViewMetrics::setCanvasScaleFactor(float, float x, float y) {
  m().canvasScaleX = x;
  m().canvasScaleY = y;
}

float ViewMetrics::getCanvasScaleX() { return m().canvasScaleX; }
float ViewMetrics::getCanvasScaleY() { return m().canvasScaleY; }
int32_t ViewMetrics::getWindowWidth() { return m().windowWidth; }
int32_t ViewMetrics::getWindowHeight() { return m().windowHeight; }
int32_t ViewMetrics::getPixelWidth() { return m().pixelWidth; }
int32_t ViewMetrics::getPixelHeight() { return m().pixelHeight; }
float ViewMetrics::getDevicePixelRatio() { return m().deviceScale; }
float ViewMetrics::getViewportScaleX() { return m().viewportScaleX; }
float ViewMetrics::getViewportScaleY() { return m().viewportScaleY; }
float ViewMetrics::getViewportOffsetX() { return m().viewportOffsetX; }
float ViewMetrics::getViewportOffsetY() { return m().viewportOffsetY; }
bool ViewMetrics::isDirty() { return m().dirty; }

ViewMetrics::PixelBox ViewMetrics::canvasPixelBox() {
  const Metrics& s = m();
  PixelBox box;
  box.x = static_cast<int32_t>(s.viewportOffsetX);
  box.y = static_cast<int32_t>(s.viewportOffsetY);
  box.width = static_cast<int32_t>(s.viewportScaleX * static_cast<float>(s.canvasWidth));
  box.height = static_cast<int32_t>(s.viewportScaleY * static_cast<float>(s.canvasHeight));
  return box;
}

}  // namespace vorel
