// Renderer: life, begin and end of a render, render targets, stencil
// rectangles and the quad and mesh emitters.

#include "runtime/render/displaylist/renderer/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_render_buffer.h"
#include "runtime/render/displaylist/display_text_field.h"

namespace vorel {

namespace {

// Vertex words: a colour word is stored bit for bit in the float array.
inline void putColour(float* at, uint32_t colour) { std::memcpy(at, &colour, 4); }

}  // namespace

// ---- RenderTarget ----

RenderTarget::~RenderTarget() {
  if (renderBufferId <= 0 || !host) return;
  if (DisplayList* list = host->list.get()) {
    list->queueRenderBufferRelease(static_cast<uint32_t>(renderBufferId));
  } else {
    releaseDisplayRenderBuffer(*host, renderBufferId);
  }
}

void RenderTarget::foldPendingOffset() {
  if (pendingOffsetX == 0 && pendingOffsetY == 0) return;
  transform.tx += transform.a * pendingOffsetX + transform.c * pendingOffsetY;
  transform.ty += transform.b * pendingOffsetX + transform.d * pendingOffsetY;
  pendingOffsetX = pendingOffsetY = 0;
}

// ---- Renderer ----

Renderer::Renderer(DisplayList& list) : displayList(&list), host(list.host()) {
  screenTarget = std::make_unique<RenderTarget>();
  currentTarget = screenTarget.get();
}

Renderer::~Renderer() = default;

float Renderer::measure(std::string_view text, const std::string& family, bool bold, bool italic, float size) {
  return measureTextOnCanvas(getContext(), text, family, bold, italic, size);
}

int32_t Renderer::cut(std::string_view text, const std::string& family, bool bold, bool italic, float width,
                      float size) {
  return cutTextOnCanvas(getContext(), text, family, bold, italic, width, size);
}

void Renderer::init() {
  screenTarget = std::make_unique<RenderTarget>();
  currentTarget = screenTarget.get();
}

DisplayRenderBuffer* Renderer::createRenderBuffer() { return new DisplayRenderBuffer(host); }

void Renderer::resize(float width, float height) {
  screenTarget->width = width;
  screenTarget->height = height;
}

void Renderer::begin() {
  commands.reset();
  totalVertexFloats = totalIndices = 1;
  commands.indexMode(0);
  commands.openUpload(commands.vertexPos, commands.indexPos);
}

void Renderer::closeCommands() {
  commands.closeUpload(commands.vertexPos, commands.indexPos);
  commands.finish();
}

void Renderer::end() { closeCommands(); }

void Renderer::render(DisplayObject* root, const DisplayMatrix& matrix) {
  if (!root) return;
  nodesDrawn = 0;
  midRenderFlushes = 0;
  currentTarget = screenTarget.get();
  // The screen transform is restored exactly afterwards (not through the
  // inverse, which would drift with rounding over many frames).
  DisplayMatrix saved = screenTarget->transform;
  screenTarget->prepend(matrix);
  ++traversalDepth_;
  drawDisplayObject(root, screenTarget.get(), 0, 0);
  --traversalDepth_;
  screenTarget->transform = saved;
  currentTarget = screenTarget.get();
}

void Renderer::flushArrays() {
  ++midRenderFlushes;
  end();
  begin();
}

// ---- render targets ----

std::unique_ptr<RenderTarget> Renderer::createRenderTarget(float width, float height) {
  auto target = std::make_unique<RenderTarget>();
  target->host = &host;
  DisplayRenderBuffer* buffer = createRenderBuffer();
  target->renderBufferId = buffer ? static_cast<int32_t>(buffer->id()) : 0;
  if (target->stencilEnabled) {
    commands.stencilOn();
  } else {
    commands.stencilOff();
  }
  if (target->scissorEnabled && target->scissorRect) {
    const DisplayRect& r = *target->scissorRect;
    commands.scissor(r.x, r.y, r.width, r.height);
  } else {
    commands.scissorOff();
  }
  if (width == 0) width = 1;
  if (height == 0) height = 1;
  commands.resizeTarget(target->renderBufferId, width, height);
  commands.bindTarget(target->renderBufferId, width, height);
  target->width = width;
  target->height = height;
  commands.clear();
  target->clipActive = false;
  currentTarget = target.get();
  return target;
}

void Renderer::switchTarget(RenderTarget* target) {
  currentTarget = target;
  commands.bindTarget(target->renderBufferId, target->width, target->height);
  if (target->stencilEnabled) {
    commands.stencilOn();
  } else {
    commands.stencilOff();
  }
  if (target->scissorEnabled && target->scissorRect) {
    const DisplayRect& r = *target->scissorRect;
    commands.scissor(r.x, r.y, r.width, r.height);
  } else {
    commands.scissorOff();
  }
}

void Renderer::drawTargetTexture(RenderTarget* target) {
  emitQuad(false, 0, 0, target->width, target->height, 0, 0, target->width, target->height, target->width,
           target->height);
  DisplayFilter* filter = currentTarget ? currentTarget->singleFilter : nullptr;
  if (filter) {
    commands.drawTargetFiltered(target->renderBufferId, static_cast<int32_t>(filter->id()));
  } else {
    commands.drawTarget(target->renderBufferId);
  }
}

// ---- stencil rectangles ----

void Renderer::pushMaskRect(float x, float y, float w, float h) {
  RenderTarget* target = currentTarget;
  if (target->stencilDepth == 0) {
    target->stencilEnabled = true;
    commands.stencilOn();
    commands.clearBuffers(false, false, true);
  }
  int32_t level = target->stencilDepth;
  target->stencilDepth += 1;
  emitQuad(false, 0, 0, w, h, x, y, w, h, w, h);
  commands.pushMask(level);
}

void Renderer::popMaskRect(float x, float y, float w, float h) {
  RenderTarget* target = currentTarget;
  if (target->stencilDepth <= 0) return;
  target->stencilDepth -= 1;
  if (target->stencilDepth == 0) {
    target->stencilEnabled = false;
    commands.stencilOff();
    return;
  }
  emitQuad(false, 0, 0, w, h, x, y, w, h, w, h);
  commands.popMask(target->stencilDepth);
}

// ---- emitters ----

uint32_t Renderer::packColour() const {
  const RenderTarget* target = currentTarget;
  float alpha = std::clamp(target->alpha, 0.0f, 1.0f);
  if (std::isnan(target->alpha)) alpha = 0;
  auto a = static_cast<uint32_t>(alpha * 255 + 0.5f);
  auto tint = static_cast<uint32_t>(target->tint);
  uint32_t r = tint & 0xFF, g = (tint >> 8) & 0xFF, b = (tint >> 16) & 0xFF;
  if (a < 255) {
    auto scale = [a](uint32_t c) {
      uint32_t t = a * c + 128;
      return (t + t / 256) / 256;
    };
    r = scale(r);
    g = scale(g);
    b = scale(b);
  } else {
    a = 255;
  }
  uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                      static_cast<uint8_t>(a)};
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

void Renderer::emitQuad(bool rotated, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
                        float dh, float textureWidth, float textureHeight) {
  RenderCommandBuffer& cb = commands;
  if (maxQuadsPerBatch * 20 < cb.batchVertexFloats) {
    cb.batchVertexFloats = 1;
    cb.openUpload(cb.vertexPos, cb.indexPos);
  }
  if (totalVertexFloats > RenderCommandBuffer::kVertexFloats - 20 ||
      totalIndices > RenderCommandBuffer::kIndexCount - 6) {
    flushArrays();
  }
  RenderTarget* target = currentTarget;
  target->foldPendingOffset();
  const DisplayMatrix& m = target->transform;
  uint32_t colour = packColour();

  float ox = m.tx + m.a * offsetX + m.c * offsetY;
  float oy = m.ty + m.b * offsetX + m.d * offsetY;
  ox += m.a * dx + m.c * dy;
  oy += m.b * dx + m.d * dy;
  float xx = m.a * dw, xy = m.b * dw;  // X axis of the quad
  float yx = m.c * dh, yy = m.d * dh;  // Y axis

  float u0, v0, u1, v1, u2, v2, u3, v3;
  if (!rotated) {
    u0 = sx / textureWidth;
    v0 = sy / textureHeight;
    u1 = (sx + sw) / textureWidth;
    v1 = v0;
    u2 = u1;
    v2 = (sy + sh) / textureHeight;
    u3 = u0;
    v3 = v2;
  } else {
    u0 = (sx + sh) / textureWidth;
    v0 = sy / textureHeight;
    u1 = u0;
    v1 = (sy + sw) / textureHeight;
    u2 = sx / textureWidth;
    v2 = v1;
    u3 = u2;
    v3 = v0;
  }

  float* v = cb.vertices() + cb.vertexPos;
  v[0] = ox;
  v[1] = oy;
  v[2] = u0;
  v[3] = v0;
  putColour(v + 4, colour);
  v[5] = ox + xx;
  v[6] = oy + xy;
  v[7] = u1;
  v[8] = v1;
  putColour(v + 9, colour);
  v[10] = ox + xx + yx;
  v[11] = oy + xy + yy;
  v[12] = u2;
  v[13] = v2;
  putColour(v + 14, colour);
  v[15] = ox + yx;
  v[16] = oy + yy;
  v[17] = u3;
  v[18] = v3;
  putColour(v + 19, colour);

  int32_t k = (cb.batchVertexFloats + 20) / 5;
  uint16_t* idx = cb.indices() + cb.indexPos;
  idx[0] = static_cast<uint16_t>(k - 4);
  idx[1] = static_cast<uint16_t>(k - 3);
  idx[2] = static_cast<uint16_t>(k - 2);
  idx[3] = static_cast<uint16_t>(k - 4);
  idx[4] = static_cast<uint16_t>(k - 2);
  idx[5] = static_cast<uint16_t>(k - 1);

  cb.batchVertexFloats += 20;
  totalVertexFloats += 20;
  totalIndices += 6;
  cb.vertexPos += 20;
  cb.indexPos += 6;
}

bool Renderer::emitMesh(const float* uvs, const float* positions, size_t vertexCount, const float* indexValues,
                        size_t indexCount, bool rotated, const float source[4], const float destination[4],
                        float textureWidth, float textureHeight) {
  RenderCommandBuffer& cb = commands;
  const auto m = static_cast<int64_t>(vertexCount) * 5;
  const auto n = static_cast<int64_t>(indexCount);
  // A mesh larger than a batch or the arrays can never be drawn: skipping it
  // beats flushing forever or writing past the arrays.
  if (m > static_cast<int64_t>(maxQuadsPerBatch) * 20 || m >= RenderCommandBuffer::kVertexFloats - 1 ||
      n >= RenderCommandBuffer::kIndexCount - 1) {
    logMessage(LOG_WARNING, "display list: a mesh of %zu vertices and %zu indices does not fit a render; skipped",
               vertexCount, indexCount);
    return false;
  }
  if (maxQuadsPerBatch * 20 < m + cb.batchVertexFloats) {
    cb.batchVertexFloats = 1;
    cb.openUpload(cb.vertexPos, cb.indexPos);
  }
  if (totalVertexFloats > RenderCommandBuffer::kVertexFloats - m || totalIndices > RenderCommandBuffer::kIndexCount - n) {
    flushArrays();
  }
  RenderTarget* target = currentTarget;
  target->foldPendingOffset();
  const DisplayMatrix& mt = target->transform;
  uint32_t colour = packColour();
  float ox = mt.tx + mt.a * offsetX + mt.c * offsetY;
  float oy = mt.ty + mt.b * offsetX + mt.d * offsetY;
  const float dx = destination[0], dy = destination[1], dw = destination[2], dh = destination[3];
  ox += mt.a * dx + mt.c * dy;
  oy += mt.b * dx + mt.d * dy;
  const float sx = source[0], sy = source[1], sw = source[2], sh = source[3];
  const float fx = sw != 0 ? dw / sw : 0;
  const float fy = sh != 0 ? dh / sh : 0;

  float* v = cb.vertices() + cb.vertexPos;
  for (size_t i = 0; i < vertexCount; ++i, v += 5) {
    float u = uvs[2 * i], w = uvs[2 * i + 1];
    float px = positions[2 * i] * fx, py = positions[2 * i + 1] * fy;
    v[0] = ox + mt.a * px + mt.c * py;
    v[1] = oy + mt.b * px + mt.d * py;
    if (!rotated) {
      v[2] = (u * sw + sx) / textureWidth;
      v[3] = (w * sh + sy) / textureHeight;
    } else {
      v[2] = ((1 - w) * sh + sx) / textureWidth;
      v[3] = (u * sw + sy) / textureHeight;
    }
    putColour(v + 4, colour);
  }
  const int32_t base = cb.batchVertexFloats / 5;
  uint16_t* idx = cb.indices() + cb.indexPos;
  for (size_t i = 0; i < indexCount; ++i) idx[i] = static_cast<uint16_t>(static_cast<int32_t>(indexValues[i]) + base);

  cb.batchVertexFloats += static_cast<int32_t>(m);
  totalVertexFloats += static_cast<int32_t>(m);
  totalIndices += static_cast<int32_t>(n);
  cb.vertexPos += static_cast<int32_t>(m);
  cb.indexPos += static_cast<int32_t>(n);
  return true;
}

void Renderer::writeDraw(int32_t bitmapDataId, int32_t triangles, int32_t sourceKind) {
  if (DisplayFilter* filter = currentTarget->singleFilter) {
    commands.drawQuadsFiltered(bitmapDataId, triangles, static_cast<int32_t>(filter->id()), sourceKind);
  } else {
    commands.drawQuads(bitmapDataId, triangles, sourceKind);
  }
}

}  // namespace vorel
