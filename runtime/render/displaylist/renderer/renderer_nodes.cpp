// Renderer: the quads and meshes of the texture-drawing nodes (bitmaps,
// bitmap nodes, meshes, particle systems).

#include <algorithm>
#include <cmath>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_particle_system.h"
#include "runtime/render/displaylist/renderer/renderer.h"

namespace vorel {

namespace {

// Repeat fills with more tiles than this (a tiny texture over a huge
// width, only from broken data) are cut short instead of stalling a frame.
constexpr int32_t kMaxTiles = 65536;

}  // namespace

void Renderer::drawBitmapRegion(DisplayBitmap* bitmap, bool fromRenderBuffer, float sx, float sy, float sw, float sh,
                                float dx, float dy, float dw, float dh) {
  const DisplayTextureFrame& f = bitmap->frame;
  const bool rotated = f.rotated != 0;
  if (!fromRenderBuffer) {
    emitQuad(rotated, sx, sy, sw, sh, dx, dy, dw, dh, f.sourceWidth, f.sourceHeight);
    return;
  }
  // A render buffer's texture lies upside down: mirror the region in place.
  RenderTarget* target = currentTarget;
  DisplayMatrix saved = target->transform;
  const float savedX = offsetX, savedY = offsetY;
  target->prepend(1, 0, 0, 1, offsetX, offsetY);
  offsetX = offsetY = 0;
  target->prepend(1, 0, 0, -1, 0, 2 * dy + dh);
  emitQuad(rotated, sx, sy, sw, sh, dx, dy, dw, dh, f.sourceWidth, f.sourceHeight);
  target->transform = saved;
  offsetX = savedX;
  offsetY = savedY;
}

int32_t Renderer::drawBitmap(DisplayBitmap* bitmap) {
  DisplayBitmapData* data = bitmap->texture.data();
  if (!data) return 0;
  const int32_t id = data->id();
  const int32_t kind = data->sourceKind;
  if (bitmap->scale9Enabled) {
    if (bitmap->quadsDirty) bitmap->buildScale9Quads();
    if (updateTextureSmoothing(data, bitmap->smoothing)) commands.textureSmoothing(id, bitmap->smoothing);
    for (const DisplayQuad& q : bitmap->quads) {
      const float* v = q.values;
      emitQuad(false, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
      writeDraw(id, 2, kind);
    }
    return 1;
  }
  const DisplayTextureFrame& f = bitmap->frame;
  if (!(f.textureWidth > 0) || !(f.textureHeight > 0)) return 0;
  const bool fromRenderBuffer = kind == kDisplaySourceRenderBuffer;
  const float W = bitmap->getWidth(), H = bitmap->getHeight();
  int32_t regions = 0;
  auto tile = [&](float x, float y, float lw, float lh) {
    float width = f.bitmapWidth, height = f.bitmapHeight;
    float overX = f.offsetX + f.bitmapWidth - lw;
    float overY = f.offsetY + f.bitmapHeight - lh;
    if (overX > 0) width -= overX;
    if (overY > 0) height -= overY;
    drawBitmapRegion(bitmap, fromRenderBuffer, f.bitmapX, f.bitmapY, width, height, f.offsetX + x, f.offsetY + y,
                     width, height);
    ++regions;
  };
  switch (bitmap->fillMode) {
    case kDisplayFillRepeat: {
      for (float x = 0; x < W && regions < kMaxTiles; x += f.textureWidth) {
        for (float y = 0; y < H && regions < kMaxTiles; y += f.textureHeight) {
          tile(x, y, std::min(f.textureWidth, W - x), std::min(f.textureHeight, H - y));
        }
      }
      if (regions >= kMaxTiles) {
        logMessage(LOG_WARNING, "display list: bitmap %u repeats more than %d tiles; the rest is not drawn",
                   bitmap->id(), kMaxTiles);
      }
      break;
    }
    case kDisplayFillClip:
      tile(0, 0, std::min(W, f.textureWidth), std::min(H, f.textureHeight));
      break;
    default: {
      const float sx = W / f.textureWidth, sy = H / f.textureHeight;
      drawBitmapRegion(bitmap, fromRenderBuffer, f.bitmapX, f.bitmapY, f.bitmapWidth, f.bitmapHeight,
                       sx * f.offsetX, sy * f.offsetY, sx * f.bitmapWidth, sy * f.bitmapHeight);
      regions = 1;
      break;
    }
  }
  if (regions == 0) return 0;
  if (updateTextureSmoothing(data, bitmap->smoothing)) commands.textureSmoothing(id, bitmap->smoothing);
  writeDraw(id, 2 * regions, kind);
  return 1;
}

int32_t Renderer::drawBitmapNode(DisplayBitmapNode* node) {
  DisplayBitmapData* data = node->texture.data();
  if (!data || data->sourceId == -1) return 0;
  if (updateTextureSmoothing(data, node->smoothing)) commands.textureSmoothing(data->id(), node->smoothing);
  int32_t drawn = 0;
  for (const DisplayDrawRecord& q : node->quads) {
    const float* v = q.values;
    emitQuad(false, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    writeDraw(q.bitmapDataId, 2, 0);
    ++drawn;
  }
  return drawn;
}

int32_t Renderer::drawMesh(DisplayMesh* mesh) {
  if (mesh->meshDirty) {
    mesh->buildDrawRecord();
    mesh->meshDirty = false;
  }
  const size_t vertexCount = std::min(mesh->uvs.size(), mesh->vertices.size()) / 2;
  const size_t indexCount = mesh->drawableIndexCount();
  int32_t drawn = 0;
  if (vertexCount == 0 || indexCount == 0) return 0;
  for (const DisplayDrawRecord& record : mesh->drawRecords) {
    const float* v = record.values;
    if (!emitMesh(mesh->uvs.data(), mesh->vertices.data(), vertexCount, mesh->indices.data(), indexCount,
                  mesh->frame.rotated != 0, v, v + 4, v[8], v[9])) {
      continue;
    }
    writeDraw(record.bitmapDataId, static_cast<int32_t>(indexCount / 3), 0);
    ++drawn;
  }
  if (drawn > 0) commands.setIndexModeValue(1);
  return drawn;
}

int32_t Renderer::drawParticles(DisplayParticleSystem* system, float ox, float oy) {
  DisplayBitmapData* data = system->texture.data();
  if (!data) return 0;
  const DisplayTextureFrame& f = system->frame;
  const float halfW = static_cast<float>(static_cast<int64_t>(std::ceil(f.bitmapWidth)) / 2);
  const float halfH = static_cast<float>(static_cast<int64_t>(std::ceil(f.bitmapHeight)) / 2);
  RenderTarget* target = currentTarget;
  const bool fromRenderBuffer = data->sourceKind == kDisplaySourceRenderBuffer;
  if (updateTextureSmoothing(data, true)) commands.textureSmoothing(data->id(), true);
  // A copy: nothing here changes the list, but the particles are the
  // system's own and the draw must not depend on that.
  std::vector<const DisplayParticle*> live;
  live.reserve(system->particles().size());
  for (const auto& p : system->particles()) live.push_back(p.get());
  int32_t drawn = 0;
  for (const DisplayParticle* p : live) {
    float a = p->scale, b = 0, c = 0, d = p->scale;
    const float whole = std::trunc(p->rotation);
    if (std::isfinite(whole) && std::fmod(whole, 360.0f) != 0) {
      float s = std::sin(p->rotation * 0.017453292f), co = std::cos(p->rotation * 0.017453292f);
      a = co * p->scale;
      b = s * p->scale;
      c = -s * p->scale;
      d = co * p->scale;
    }
    float tx = p->x - a * halfW - c * halfH;
    float ty = p->y - b * halfW - d * halfH;
    DisplayMatrix saved = target->transform;
    float savedAlpha = target->alpha;
    target->prepend(a, b, c, d, tx + ox, ty + oy);
    // A render buffer's texture lies upside down: mirror the quad in place,
    // as bitmap regions from render buffers are.
    if (fromRenderBuffer) target->prepend(1, 0, 0, -1, 0, 2 * f.offsetY + f.bitmapHeight);
    target->alpha = p->alpha;
    emitQuad(f.rotated != 0, f.bitmapX, f.bitmapY, f.bitmapWidth, f.bitmapHeight, f.offsetX, f.offsetY,
             f.bitmapWidth, f.bitmapHeight, f.sourceWidth, f.sourceHeight);
    writeDraw(data->id(), 2, data->sourceKind);
    target->alpha = savedAlpha;
    target->transform = saved;
    ++drawn;
  }
  return drawn > 0 ? 1 : 0;
}

}  // namespace vorel
