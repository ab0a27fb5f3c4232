#pragma once
// The process-wide record of the view's geometry: its size in points and
// pixels, the main canvas's size, the canvas's style box and transform, and
// the derived canvas-to-view scale and offset that the renderer uses for
// the screen framebuffer's viewport and scissor, the drawing buffer's
// placement, copies and pixel reads. Main thread only.
//
// The canvas's box on the view: the style size the page gave (with one
// side only, the other follows the canvas's aspect); with none, the whole
// view, so a canvas of any size is stretched over it, both roads alike.
// Its position is the style's left and top (plus a transform's
// translation). The derived offset is in GL's terms: x from the left,
// y from the bottom of the framebuffer.

#include <cstdint>

namespace vorel {

class NativeContext;

class ViewMetrics {
 public:
  // Every field to its default; `context` recorded (at each context start).
  static void reset(NativeContext* context);
  static NativeContext* context();

  // The view's geometry from its size in points and its content scale:
  // pixel = (int)(points * scale), window = (int)((float)pixel / scale).
  // Marks dirty and recomputes.
  static void setViewSize(float pointWidth, float pointHeight, float scale);
  static void setWindowSize(int32_t width, int32_t height);
  static void markDirty();
  // Recomputes the derived values when something was set.
  static void update();

  // With a transform the style size follows the canvas size scaled by it;
  // otherwise the canvas size leaves the style alone.
  static void setCanvasWidth(int32_t width);
  static void setCanvasHeight(int32_t height);
  static int32_t getCanvasWidth();
  static int32_t getCanvasHeight();
  static void setStyleLeft(float x);
  static void setStyleTop(float y);
  // Store the absolute value; 0 is no style size.
  static void setStyleWidth(float width);
  static void setStyleHeight(float height);
  static float getStyleLeft();
  static float getStyleTop();
  static float getStyleWidth();
  static float getStyleHeight();
  // Without rotation or skew (b == c == 0) stores the transform; otherwise
  // nothing is stored and the context is asked, from the main-thread
  // queue, to fit the view to the screen.
  static void setStyleTransform(float a, float b, float c, float d, float tx, float ty);
  static bool hasTransform();
  // The first value is not used; x and y become the display list's stage
  // scale. Does not mark the metrics dirty.
  static void setCanvasScaleFactor(float first, float x, float y);
  static float getCanvasScaleX();
  static float getCanvasScaleY();

  static int32_t getWindowWidth();
  static int32_t getWindowHeight();
  static int32_t getPixelWidth();
  static int32_t getPixelHeight();
  static float getDevicePixelRatio();
  static float getViewportScaleX();
  static float getViewportScaleY();
  static float getViewportOffsetX();
  static float getViewportOffsetY();
  static bool isDirty();

  // The main canvas's rectangle on the screen framebuffer, in pixels from
  // its bottom-left corner: where the canvas's (0, 0, width, height) lands.
  struct PixelBox {
    int32_t x = 0, y = 0, width = 0, height = 0;
  };
  static PixelBox canvasPixelBox();
};

}  // namespace vorel
