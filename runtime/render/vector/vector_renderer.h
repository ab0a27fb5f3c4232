#pragma once
// The vector renderer of one 2D context: records paths, fills, strokes,
// clips, text and images during a frame and draws them with OpenGL ES 2 at
// the frame's end. Forwards to its core (VectorContext), which hands the
// tessellated shapes to the GL back end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/render/gl/gl_calls.h"
#include "runtime/render/vector/vector_context.h"

namespace vorel {

class VectorGLProgramCache;

class VectorRenderer {
 public:
  // The renderer drawing through `gl` into `framebuffer` with
  // `stencilRenderbuffer` (those of the shared 2D GL context, which must be
  // current). Null when
  // the GL back end cannot be made (its shader failed: logged). With a
  // program cache (which must outlive the renderer) it draws with the
  // cache's programs.
  static std::unique_ptr<VectorRenderer> create(GLCalls gl, int32_t flipBase, uint32_t framebuffer,
                                                uint32_t stencilRenderbuffer,
                                                VectorGLProgramCache* programCache = nullptr);
  // Over any back end (tests).
  static std::unique_ptr<VectorRenderer> createWithBackend(std::unique_ptr<VectorBackend> backend);
  ~VectorRenderer();

  // Called before the back end draws a part of the frame early (when the
  // frame outgrows its 16-bit vertex indices): must make the renderer's GL
  // context current and bind the target it draws into.
  void setFlushPreparer(std::function<void()> prepare);

  void beginFrame(float width, float height) { context_->beginFrame(width, height); }
  void endFrame(int32_t flipY) { context_->endFrame(flipY); }
  void save() { context_->save(); }
  void restore() { context_->restore(); }
  void translate(float x, float y) { context_->translate(x, y); }
  void rotate(float angle) { context_->rotate(angle); }
  void scale(float sx, float sy) { context_->scale(sx, sy); }
  void transform(float a, float b, float c, float d, float e, float f) { context_->transform(a, b, c, d, e, f); }
  void setTransform(float a, float b, float c, float d, float e, float f) {
    context_->setTransform(a, b, c, d, e, f);
  }
  void beginPath() { context_->beginPath(); }
  void moveTo(float x, float y) { context_->moveTo(x, y); }
  void lineTo(float x, float y) { context_->lineTo(x, y); }
  void quadTo(float cx, float cy, float x, float y) { context_->quadTo(cx, cy, x, y); }
  void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    context_->bezierTo(c1x, c1y, c2x, c2y, x, y);
  }
  void arc(bool anticlockwise, float cx, float cy, float r, float a0, float a1) {
    context_->arc(anticlockwise, cx, cy, r, a0, a1);
  }
  void rect(float x, float y, float w, float h) { context_->rect(x, y, w, h); }
  void closePath() { context_->closePath(); }
  void fill() { context_->fill(); }
  void stroke() { context_->stroke(); }
  std::shared_ptr<const VectorClipOutlines> clip() { return context_->clip(); }
  void clipTo(const VectorClipOutlines& outlines) { context_->clipTo(outlines); }
  void fillRect(float x, float y, float w, float h) { context_->fillRect(x, y, w, h); }
  void clearRect(float x, float y, float w, float h) { context_->clearRect(x, y, w, h); }
  void setFillColor(uint32_t rgba) { context_->setFillColor(rgba); }
  void setStrokeColor(uint32_t rgba) { context_->setStrokeColor(rgba); }
  void setFillGradient(int32_t kind, const uint8_t* bytes, size_t length) {
    context_->setFillGradient(kind, bytes, length);
  }
  void setStrokeGradient(int32_t kind, const uint8_t* bytes, size_t length) {
    context_->setStrokeGradient(kind, bytes, length);
  }
  void setStrokeWidth(float width) { context_->setStrokeWidth(width); }
  float strokeWidth() const { return context_->strokeWidth(); }
  void setLineCap(int32_t cap) { context_->setLineCap(cap); }
  void setLineJoin(int32_t join) { context_->setLineJoin(join); }
  void setMiterLimit(float limit) { context_->setMiterLimit(limit); }
  void setGlobalAlpha(float alpha) { context_->setGlobalAlpha(alpha); }
  void setCompositeOperation(int32_t operation) { context_->setCompositeOperation(operation); }
  void addTextCommand(std::unique_ptr<TextCommand> command);
  void addImageCommand(std::unique_ptr<ImageCommand> command);

  VectorContext& core() { return *context_; }

 private:
  explicit VectorRenderer(std::unique_ptr<VectorContext> context) : context_(std::move(context)) {}
  std::unique_ptr<VectorContext> context_;
};

}  // namespace vorel
