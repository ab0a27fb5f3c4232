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
  if (s.canvasWidth != 0 && s.canvasHeight != 0 && s.windowWidth != 0 && s.windowHeight != 0) {
    s.viewportScaleX = static_cast<float>(s.pixelWidth) / static_cast<float>(s.canvasWidth) * s.styleWidth /
                       static_cast<float>(s.windowWidth);
    s.viewportScaleY = static_cast<float>(s.pixelHeight) / static_cast<float>(s.canvasHeight) * s.styleHeight /
                       static_cast<float>(s.windowHeight);
  } else {
    s.viewportScaleX = 1;
    s.viewportScaleY = 1;
  }
  if (s.windowWidth != 0 && s.windowHeight != 0) {
    s.viewportOffsetX = (s.styleLeft + s.tx) / static_cast<float>(s.windowWidth) * static_cast<float>(s.pixelWidth);
    s.viewportOffsetY = (s.styleTop + s.ty) / static_cast<float>(s.windowHeight) * static_cast<float>(s.pixelHeight);
  } else {
    s.viewportOffsetX = 0;
    s.viewportOffsetY = 0;
  }
}

void ViewMetrics::setCanvasWidth(int32_t width) {
  Metrics& s = m();
  s.canvasWidth = width;
  if (s.hasTransform)
    s.styleWidth = static_cast<float>(static_cast<int32_t>(s.a * width + s.b * s.canvasHeight));
  else if (s.styleWidth == 0)
    s.styleWidth = static_cast<float>(width);
  markAndUpdate();
}

void ViewMetrics::setCanvasHeight(int32_t height) {
  Metrics& s = m();
  s.canvasHeight = height;
  if (s.hasTransform)
    s.styleHeight = static_cast<float>(static_cast<int32_t>(s.c * s.canvasWidth + s.d * height));
  else if (s.styleHeight == 0)
    s.styleHeight = static_cast<float>(height);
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

}  // namespace vorel
