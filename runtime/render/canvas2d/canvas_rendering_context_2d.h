#pragma once
// The native 2D context of a canvas (or, without a canvas, of the display
// list's text and vector graphics). It keeps the whole drawing state across
// frames, as a canvas does (transform, global alpha, composite, fill and
// stroke paints, line width and cap, colours for text, text settings, and
// the states saved by save()), owns the canvas's render target, a vector
// renderer and, once text is used, a font. Drawing is recorded by the
// vector renderer and reaches the canvas texture when the context flushes:
// at present, read-back, copies, resizes, or when the canvas is a drawing
// source. The vector renderer forgets its state at every flush, so each
// frame it begins gets the saved states and the current one again. Main
// thread only.

#include <array>
#include <initializer_list>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/rendering_context.h"
#include "runtime/render/gl/gl_calls.h"
#include "runtime/render/vector/vector_types.h"

namespace vorel {

class CanvasFont;
struct FontStore;
class CanvasRenderTarget;
class GLContext;
class Image;
class VectorRenderer;
class WebGLTexture;

class CanvasRenderingContext2D : public CanvasRenderingContext {
 public:
  // A target of the canvas's size (300 x 150 without a canvas) for the run
  // of `context`; the shared 2D GL context made current; a vector renderer
  // on its framebuffer.
  CanvasRenderingContext2D(NativeContext* context, CanvasElement* canvas);
  ~CanvasRenderingContext2D() override;

  // The maker the canvas element calls for type 0 (the attributes do not
  // matter to a 2D context).
  static CanvasRenderingContext* makeForCanvas(NativeContext* context, CanvasElement* canvas, int32_t attributes);

  void createJSObject(JSContextRef ctx) override;
  void resize(int32_t width, int32_t height) override;
  void resetForSizeSet() override;
  std::string toDataURL() override;
  void makeCurrent() override;
  void copyToTexture(uint32_t texture, uint32_t target, int32_t level, uint32_t internalFormat) override;
  void copySubToTexture(uint32_t texture, uint32_t target, int32_t level, int32_t xOffset,
                        int32_t yOffset) override;
  WebGLTexture* getTexture() override;

  // Transforms.
  void scale(float sx, float sy);
  void rotate(float angle);
  void translate(float x, float y);
  void transform(float a, float b, float c, float d, float e, float f);
  void setTransform(float a, float b, float c, float d, float e, float f);
  void save();
  void restore();

  // Styles.
  void nativeSetGlobalAlpha(float alpha);
  void nativeSetComposite(int32_t operation);
  void nativeSetFillStyle(uint32_t rgba);
  void nativeSetFillStyle(int32_t kind, const uint8_t* bytes, size_t length);
  void nativeSetStrokeStyle(uint32_t rgba);
  void nativeSetStrokeStyle(int32_t kind, const uint8_t* bytes, size_t length);
  void nativeSetLineWidth(float width);
  void nativeSetLineCap(int32_t cap);
  // The join: 1 round, 3 bevel, anything else miter.
  void nativeSetLineJoin(int32_t join);
  // A limit that is not a finite number above 0 is ignored.
  void nativeSetMiterLimit(float limit);
  // Whether images and canvases drawn from now on are smoothed when
  // scaled (false: nearest pixel, as pixel-art games draw).
  void nativeSetImageSmoothing(bool enabled);
  void nativeSetFontInfo(float size, bool bold, bool italic);
  void nativeSetFontPath(const std::string& name);
  void nativeSetTextBaseline(const std::string& name);
  void nativeSetTextAlign(const std::string& name);

  // Paths and drawing. A call with an argument that is not finite (here,
  // with the transforms and image draws) does nothing.
  void beginPath();
  void closePath();
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void quadraticCurveTo(float cx, float cy, float x, float y);
  void bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void nativeArc(bool anticlockwise, float x, float y, float radius, float start, float end);
  void rect(float x, float y, float w, float h);
  void fill();
  void stroke();
  void clip();
  void fillRect(float x, float y, float w, float h);
  void clearRect(float x, float y, float w, float h);

  // Images: `count` is 2, 4 or 8 numbers (dx, dy / dx, dy, dw, dh / sx,
  // sy, sw, sh, dx, dy, dw, dh).
  void nativeDrawImage(Image* image, const float* numbers, int count);
  void nativeDrawCanvas(CanvasElement* source, const float* numbers, int count);
  // Puts the pixels of the dirty rectangle (dirtyX, dirtyY, dirtyW, dirtyH)
  // of the data, in its own coordinates, at (dx + dirtyX, dy + dirtyY) of
  // the canvas, replacing what was there: the transform, global alpha,
  // composite and clip do not apply.
  void nativePutImageData(const uint8_t* bytes, size_t length, int32_t width, int32_t height, int32_t dx,
                          int32_t dy, int32_t dirtyX, int32_t dirtyY, int32_t dirtyW, int32_t dirtyH);
  // Reads un-premultiplied RGBA rows, top row first; nothing when the
  // output is too small.
  void nativeGetImageData(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* output, size_t length);

  // Text.
  void fillText(std::string_view text, float x, float y);
  void strokeText(std::string_view text, float x, float y);
  float nativeGetTextWidth(std::string_view text);
  // measureText's fields (textMetricsFields' order) as floats into the
  // output; nothing when it is too small.
  void nativeMeasureText(std::string_view text, uint8_t* output, size_t length);
  int32_t cutTextWithWidth(std::string_view text, float maxWidth);

  // Files and sizes.
  // Writes the region (resized to destWidth x destHeight) as a PNG, or a
  // JPEG whose quality 0..1 maps onto 1..100; the script path, or "" when
  // the file could not be written.
  std::string toTempFilePathSync(int32_t x, int32_t y, int32_t w, int32_t h, int32_t destWidth,
                                 int32_t destHeight, bool isJpeg, double quality);
  void setCanvasWidth(int32_t width);
  void setCanvasHeight(int32_t height);
  void flush();
  // Whether the canvas changed, or the screen it is shown on took another
  // size, since the last call (the first call answers true).
  bool takeChangeSinceShown(int32_t screenWidth, int32_t screenHeight);
  uint32_t getTextureId() const;
  int32_t getMaxTextureSize() const;
  // Renders into the given texture object (or a new one) and hands it out.
  WebGLTexture* copyToTextureObject(WebGLTexture* texture);
  void setBatchContext(void* entry) { batchContext = entry; }

  // Inspection.
  CanvasRenderTarget* renderTarget() const { return renderTarget_.get(); }
  VectorRenderer* vectorRenderer() const { return vectorRenderer_.get(); }
  CanvasFont* font() const { return font_.get(); }
  const float* currentTransform() const { return transform_; }
  bool isFrameBegun() const { return frameBegun_; }
  int32_t width() const;
  int32_t height() const;

  // The record of the script-side state.
  float globalAlpha = 1;
  int32_t compositeOperation = 1;
  int32_t textBaseline = 0;
  int32_t textAlign = 0;
  uint32_t fillColor = 0x000000FFu;
  uint32_t strokeColor = 0x000000FFu;
  float fontSize = 10;
  bool bold = false;
  bool italic = false;
  void* batchContext = nullptr;  // the GL batch's entry for this context, not owned

 private:
  // A fill or stroke style as the script set it: a colour, or the bytes of
  // a gradient.
  struct Paint {
    bool gradient = false;
    uint32_t colour = 0;
    int32_t kind = 0;
    std::vector<uint8_t> bytes;
  };
  // What save() keeps and restore() brings back.
  struct State {
    std::array<float, 6> transform{1, 0, 0, 1, 0, 0};
    float globalAlpha = 1;
    int32_t compositeOperation = 1;
    Paint fill{false, 0x000000FFu, 0, {}};
    Paint stroke{false, 0x000000FFu, 0, {}};
    float lineWidth = 1;
    int32_t lineCap = 0;
    int32_t lineJoin = VECTOR_JOIN_MITER;
    float miterLimit = 10;
    bool imageSmoothing = true;
    uint32_t fillColor = 0x000000FFu;
    uint32_t strokeColor = 0x000000FFu;
    // The clips set at this level, in canvas pixels.
    std::vector<std::shared_ptr<const VectorClipOutlines>> clips;
  };
  static bool allFinite(std::initializer_list<float> values);
  State currentState() const;
  // Hands a whole state to the vector renderer's current level.
  void applyState(const State& state);
  void applyPaint(const Paint& paint, bool fill);

  bool beginFrame();
  void handOverPendingMove();
  // Hands over a pending move; with no point to go on from, moves to (x, y).
  void startAtIfEmpty(float x, float y);
  void renderPending(bool force);
  CanvasFont& ensureFont();
  // The destination quad of (x, y, w, h) under the transform, as the
  // vertices of an image command; false when it misses the target.
  bool destinationQuad(float x, float y, float w, float h, float corners[8]) const;
  void recordText(std::string_view text, float x, float y, bool stroke);

  float transform_[6] = {1, 0, 0, 1, 0, 0};
  Paint fillPaint_{false, 0x000000FFu, 0, {}};
  Paint strokePaint_{false, 0x000000FFu, 0, {}};
  float lineWidth_ = 1;
  int32_t lineCap_ = 0;
  int32_t lineJoin_ = VECTOR_JOIN_MITER;
  float miterLimit_ = 10;
  bool imageSmoothing_ = true;
  std::vector<State> savedStates_;
  // The clips set since the last save(): a frame begun after a flush sets
  // them again, as it does the saved levels' clips.
  std::vector<std::shared_ptr<const VectorClipOutlines>> clips_;
  std::unique_ptr<CanvasRenderTarget> renderTarget_;
  // The calls of the shared 2D GL context (none without one).
  GLCalls gl_;
  std::unique_ptr<FontStore> ownFonts_;  // before the font, which draws from it
  std::unique_ptr<CanvasFont> font_;
  std::unique_ptr<VectorRenderer> vectorRenderer_;
  float pendingMoveX_ = 0;
  float pendingMoveY_ = 0;
  bool pendingMove_ = false;
  bool frameBegun_ = false;
  // What takeChangeSinceShown saw last.
  uint64_t shownVersion_ = 0;
  int32_t shownScreenWidth_ = -1;
  int32_t shownScreenHeight_ = -1;
  bool snapshotValid_ = false;
  ObjectRef<WebGLTexture> snapshot_;
};

// The 2D context's part of presenting the main canvas: flush, attach it to
// the GL context as the context it shows, hand the canvas texture to the
// drawing buffer (top row first, so flipped).
void presentCanvas2D(CanvasRenderingContext* context, GLContext* glContext);

}  // namespace vorel
