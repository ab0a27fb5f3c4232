#pragma once
// A surface the traversal draws into: the screen, a node's cached bitmap,
// or an intermediate target of filters, masks and blend groups. It carries
// what the traversal hands down while drawing into it: the global matrix,
// alpha, tint and the clip state.

#include <cstdint>
#include <memory>

#include "runtime/render/displaylist/display_object.h"
#include "runtime/render/displaylist/display_geometry.h"

namespace vorel {

class DisplayFilter;
struct DisplayListHost;

class RenderTarget : public RenderResource {
 public:
  RenderTarget() = default;
  // Hands the render buffer to the host's display list's release queue
  // (released after the next executed render), or releases it at once
  // without a display list.
  ~RenderTarget() override;

  // transform = transform × M (M applies first); the 2×2 part is only
  // multiplied when M's is not the identity.
  void prepend(float a, float b, float c, float d, float tx, float ty) { prependMatrix(transform, a, b, c, d, tx, ty); }
  void prepend(const DisplayMatrix& m) { prepend(m.a, m.b, m.c, m.d, m.tx, m.ty); }
  // Folds a pending translation into the transform.
  void foldPendingOffset();

  float width = 3, height = 3;
  DisplayMatrix transform;
  float alpha = 1;
  int32_t tint = 0xFFFFFF;  // 0xBBGGRR
  // A scissor clip of an enclosing node is in force on this target.
  bool clipActive = false;
  int32_t stencilDepth = 0;
  // The filter that draws into this target apply directly (one-filter path).
  DisplayFilter* singleFilter = nullptr;
  // The render buffer behind the target (0 for the screen) and the host
  // whose table holds it.
  int32_t renderBufferId = 0;
  DisplayListHost* host = nullptr;
  float pendingOffsetX = 0, pendingOffsetY = 0;
  bool stencilEnabled = false;
  bool scissorEnabled = false;
  std::unique_ptr<DisplayRect> scissorRect;
};

}  // namespace vorel
