#pragma once
// The record of one view's geometry: its size in points and
// pixels, the main canvas's size, the canvas's style box and transform, and
// the derived canvas-to-view scale and offset that the renderer uses for
// the screen framebuffer's viewport and scissor, the drawing buffer's
// placement, copies and pixel reads. The run's context owns one; whatever
// needs it holds a reference from its owner. Main thread only.
//
// The canvas's box on the view: the style size the page gave (with one
// side only, the other follows the canvas's aspect); with none, the whole
// view, so a canvas of any size is stretched over it, both roads alike.
// Its position is the style's left and top (plus a transform's
// translation). The derived offset is in GL's terms: x from the left,
// y from the bottom of the framebuffer.

#include <cstdint>
#include <memory>

namespace vorel {

class NativeContext;

class ViewMetrics {
 public:
  // A view of no size showing a 1 x 1 canvas. `owner` is asked to fit the
  // view to the screen when the canvas gets a rotated or skewed transform
  // (none: nobody is asked).
  explicit ViewMetrics(NativeContext* owner = nullptr) : owner_(owner) {}
  ViewMetrics(const ViewMetrics&) = delete;
  ViewMetrics& operator=(const ViewMetrics&) = delete;

  // Every field back to its default (at each start of the owner).
  void reset();
  NativeContext* owner() const { return owner_; }
  // A link that empties when these metrics go, for what may outlive them.
  std::weak_ptr<ViewMetrics> weakLink() { return life_; }

  // The view's geometry from its size in points and its content scale:
  // pixel = (int)(points * scale), window = (int)((float)pixel / scale).
  // Marks dirty and recomputes.
  void setViewSize(float pointWidth, float pointHeight, float scale);
  void setWindowSize(int32_t width, int32_t height);
  void markDirty();
  // Recomputes the derived values when something was set.
  void update();

  // With a transform the style size follows the canvas size scaled by it;
  // otherwise the canvas size leaves the style alone.
  void setCanvasWidth(int32_t width);
  void setCanvasHeight(int32_t height);
  int32_t getCanvasWidth() const { return g_.canvasWidth; }
  int32_t getCanvasHeight() const { return g_.canvasHeight; }
  void setStyleLeft(float x);
  void setStyleTop(float y);
  // Store the absolute value; 0 is no style size.
  void setStyleWidth(float width);
  void setStyleHeight(float height);
  float getStyleLeft() const { return g_.styleLeft; }
  float getStyleTop() const { return g_.styleTop; }
  float getStyleWidth() const { return g_.styleWidth; }
  float getStyleHeight() const { return g_.styleHeight; }
  // Without rotation or skew (b == c == 0) stores the transform; otherwise
  // nothing is stored and the owner is asked, from the main-thread queue,
  // to fit the view to the screen (unless these metrics are gone by then).
  void setStyleTransform(float a, float b, float c, float d, float tx, float ty);
  bool hasTransform() const { return g_.hasTransform; }
  // The first value is not used; x and y become the display list's stage
  // scale. Does not mark the metrics dirty.
  void setCanvasScaleFactor(float first, float x, float y);
  float getCanvasScaleX() const { return g_.canvasScaleX; }
  float getCanvasScaleY() const { return g_.canvasScaleY; }

  int32_t getWindowWidth() const { return g_.windowWidth; }
  int32_t getWindowHeight() const { return g_.windowHeight; }
  int32_t getPixelWidth() const { return g_.pixelWidth; }
  int32_t getPixelHeight() const { return g_.pixelHeight; }
  float getDevicePixelRatio() const { return g_.deviceScale; }
  float getViewportScaleX() const { return g_.viewportScaleX; }
  float getViewportScaleY() const { return g_.viewportScaleY; }
  float getViewportOffsetX() const { return g_.viewportOffsetX; }
  float getViewportOffsetY() const { return g_.viewportOffsetY; }
  bool isDirty() const { return g_.dirty; }

  // The main canvas's rectangle on the screen framebuffer, in pixels from
  // its bottom-left corner: where the canvas's (0, 0, width, height) lands.
  struct PixelBox {
    int32_t x = 0, y = 0, width = 0, height = 0;
  };
  PixelBox canvasPixelBox() const;

  // What the metrics hold; reset() puts a fresh one in place.
  struct Geometry {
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
  };

 private:
  void markAndUpdate();

  Geometry g_;
  NativeContext* owner_;
  // Empties when these metrics go: a refit queued for later checks it.
  std::shared_ptr<ViewMetrics> life_{this, [](ViewMetrics*) {}};
};

}  // namespace vorel
