#pragma once
// What the vector renderer's core asks of a back end. The core records
// fills, strokes, clips, text and image draws as they happen; the back end
// keeps them until flush, when it draws them all. Paths are handed as the
// core's path array and must be copied before the call returns.

#include <cstdint>
#include <memory>

#include "runtime/render/vector/vector_types.h"

namespace vorel {

struct ImageCommand;
struct TextCommand;

class VectorBackend {
 public:
  virtual ~VectorBackend() = default;

  // False when the back end cannot draw (for instance its shader failed).
  virtual bool renderCreate() = 0;
  // A texture id above 0, or 0 when none could be made.
  virtual int32_t createTexture(int32_t type, int32_t width, int32_t height, int32_t flags,
                                const uint8_t* pixels) = 0;
  virtual bool deleteTexture(int32_t id) = 0;
  virtual void viewport(float width, float height) = 0;
  // Draws everything recorded since the last flush and empties the frame.
  virtual void flush(int32_t flipY) = 0;
  virtual void renderFill(const VectorPaint& paint, const CompositeState& composite, const VectorScissor& scissor,
                          float fringe, const float bounds[4], const VectorPath* paths, int32_t count) = 0;
  virtual void renderStroke(const VectorPaint& paint, const CompositeState& composite,
                            const VectorScissor& scissor, float fringe, float strokeWidth,
                            const VectorPath* paths, int32_t count) = 0;
  virtual void renderClip(const CompositeState& composite, const VectorPath* paths, int32_t count) = 0;
  virtual void renderClipPop() = 0;
  virtual void renderText(std::unique_ptr<TextCommand> command, const CompositeState& composite,
                          const VectorPaint& paint, const VectorScissor& scissor) = 0;
  virtual void renderImage(std::unique_ptr<ImageCommand> command, const CompositeState& composite,
                           const VectorPaint& paint, const VectorScissor& scissor) = 0;
};

}  // namespace vorel
