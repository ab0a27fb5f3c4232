/*
 * Keeps the state of textured display objects and turns it into the quads or records they are
 * drawn from. Setters store a value and invalidate the object; bitmaps and meshes also set a dirty
 * flag, which the build methods clear once they have produced new output. Textures are looked up
 * by id in the host's display list and held through references to their shared block. Bitmaps
 * additionally register with the list as users of their bitmap data while on stage, so texture
 * changes and stage changes have to keep that registration in step.
 */
#include "runtime/render/displaylist/display_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_container.h"

namespace vorel {

// An unknown id or a missing list gives an empty reference, which callers treat as having no
// texture.
DisplayBitmapDataRef takeBitmapData(const DisplayList* list, int32_t bitmapDataId) {
  if (!list) return {};
  DisplayBitmapData* data = list->bitmapDataById(bitmapDataId);
  return data ? DisplayBitmapDataRef(data->sharedBlock()) : DisplayBitmapDataRef();
}

// ---- DisplayBitmap ----

DisplayBitmap::DisplayBitmap(DisplayListHost& host) : DisplayObject(host, kDisplayKindBitmap) {
  explicitWidth = -1;
  explicitHeight = -1;
}

DisplayBitmap::~DisplayBitmap() {
  // Members are destroyed after this body, so `texture` can still name its data here. The list may
  // already be gone from the host, hence the second test.
  if (DisplayBitmapData* data = texture.data()) {
    if (DisplayList* list = host().list.get()) list->removeUser(static_cast<int32_t>(id()), data->id());
  }
}

void DisplayBitmap::setWidth(float width) {
  explicitWidth = width;
  invalidate(true);
  quadsDirty = true;
}

void DisplayBitmap::setHeight(float height) {
  explicitHeight = height;
  invalidate(true);
  quadsDirty = true;
}

float DisplayBitmap::getWidth() {
  // -1 stands for no explicit width, so setting the width to -1 returns to the texture's own size;
  // without texture data that is 0.
  if (explicitWidth != -1) return explicitWidth;
  return hasTextureData() ? frame.textureWidth : 0;
}

float DisplayBitmap::getHeight() {
  if (explicitHeight != -1) return explicitHeight;
  return hasTextureData() ? frame.textureHeight : 0;
}

void DisplayBitmap::onAddToStage() {
  DisplayObject::onAddToStage();
  DisplayList* list = host().list.get();
  if (DisplayBitmapData* data = texture.data(); data && list) list->addUser(static_cast<int32_t>(id()), data->id());
}

void DisplayBitmap::onRemoveFromStage() {
  DisplayObject::onRemoveFromStage();
  DisplayList* list = host().list.get();
  if (DisplayBitmapData* data = texture.data(); data && list) list->removeUser(static_cast<int32_t>(id()), data->id());
}

void DisplayBitmap::computeOwnBounds(DisplayRect& rect) { rect = {0, 0, getWidth(), getHeight()}; }

void DisplayBitmap::setTexture(int32_t bitmapDataId) {
  // The same texture again keeps its reference and its user entry and only forces the quads to be
  // rebuilt.
  if (DisplayBitmapData* current = texture.data(); current && current->id() == bitmapDataId) {
    invalidate(true);
    quadsDirty = true;
    return;
  }
  // The old reference is held until the end of the method, because its id is still needed to
  // remove the user entry after `texture` has been replaced.
  DisplayBitmapDataRef old = std::move(texture);
  texture = takeBitmapData(host().list.get(), bitmapDataId);
  // Off stage nothing is registered; onAddToStage() does it later with whatever texture is set by
  // then.
  if (onStage_) {
    if (DisplayList* list = host().list.get()) {
      auto self = static_cast<int32_t>(id());
      if (DisplayBitmapData* before = old.data()) list->removeUser(self, before->id());
      if (DisplayBitmapData* now = texture.data()) list->addUser(self, now->id());
    }
  }
  invalidate(true);
  quadsDirty = true;
}

void DisplayBitmap::setScale9Grid(float gx, float gy, float gw, float gh) {
  // A negative size switches the grid off and leaves the stored rectangle as it was.
  if (gw < 0 || gh < 0) {
    scale9Enabled = false;
  } else {
    scale9Grid = {gx, gy, gw, gh};
    scale9Enabled = true;
  }
  invalidate(true);
  quadsDirty = true;
}

void DisplayBitmap::buildScale9Quads() {
  quadCount = 0;
  quads.clear();
  quads.reserve(9);
  const float bx = frame.bitmapX, by = frame.bitmapY;
  const float bw = frame.bitmapWidth, bh = frame.bitmapHeight;
  const float ox = frame.offsetX, oy = frame.offsetY;
  const float tw = frame.textureWidth, th = frame.textureHeight;
  const float sw = frame.sourceWidth, sh = frame.sourceHeight;
  // The target size less the difference between the texture's full size and the bitmap's, so
  // transparent or cut-off margins are not stretched: width 100 with tw 34 and bw 30 gives 96.
  const float W = getWidth() - (tw - bw);
  const float H = getHeight() - (th - bh);
  const float left = scale9Grid.x - ox;
  const float top = scale9Grid.y - oy;
  float gw = scale9Grid.width, gh = scale9Grid.height;
  float topSrc = top;
  // A grid without height still needs a row to stretch, so one unit is sampled. If the grid starts
  // at or below the bitmap's end, the sample moves back one: with bh 20 and top 20 it is row 19,
  // and bottom becomes 0.
  if (gh == 0) {
    gh = 1;
    if (bh <= top) topSrc = top - 1;
  }
  float leftSrc = left;
  if (gw == 0) {
    gw = 1;
    if (bw <= left) leftSrc = left - 1;
  }
  const float right = bw - leftSrc - gw;
  const float bottom = bh - topSrc - gh;

  auto push = [&](float sx, float sy, float sW, float sH, float dx, float dy, float dW, float dH) {
    DisplayQuad q;
    float v[10] = {sx, sy, sW, sH, dx, dy, dW, dH, sw, sh};
    std::copy(v, v + 10, q.values);
    quads.push_back(q);
    ++quadCount;
  };

  // Written so that a NaN anywhere also takes the single-quad road.
  if (!(topSrc + bottom <= H) || !(leftSrc + right <= W)) {
    // The fixed edges do not fit into the target, so the whole bitmap is stretched over it as one
    // quad.
    push(bx, by, bw, bh, ox, oy, W, H);
    quadsDirty = false;
    return;
  }
  // Corners keep their size and the middle takes what is left. For a 30 wide bitmap at offset 0,
  // with a grid from 10 of width 10 and W 100, the columns land at 0, 10 and 90 with widths 10, 80
  // and 10.
  const float srcX[3] = {bx, bx + leftSrc, bx + leftSrc + gw};
  const float srcW[3] = {leftSrc, gw, right};
  const float dstX[3] = {ox, ox + left, ox + W - right};
  const float dstW[3] = {left, W - left - right, right};
  const float srcY[3] = {by, by + topSrc, by + topSrc + gh};
  const float srcH[3] = {topSrc, gh, bottom};
  const float dstY[3] = {oy, oy + top, oy + H - bottom};
  const float dstH[3] = {top, H - top - bottom, bottom};
  for (int row = 0; row < 3; ++row) {
    // A row with no source height has nothing to sample, so fewer than nine quads can result.
    if (!(srcH[row] > 0)) continue;
    for (int col = 0; col < 3; ++col) {
      if (!(srcW[col] > 0)) continue;
      push(srcX[col], srcY[row], srcW[col], srcH[row], dstX[col], dstY[row], dstW[col], dstH[row]);
    }
  }
  quadsDirty = false;
}

// ---- DisplayBitmapNode ----

DisplayBitmapNode::DisplayBitmapNode(DisplayListHost& host) : DisplayObject(host, kDisplayKindBitmapNode) {}

void DisplayBitmapNode::computeOwnBounds(DisplayRect& rect) {
  float qx = 0, qy = 0;
  // The origin comes from the last quad alone, or is 0, 0 without quads; the size is the explicit
  // one and is not derived from the quads.
  if (!quads.empty()) {
    qx = quads.back().values[4];
    qy = quads.back().values[5];
  }
  rect = {qx, qy, explicitWidth, explicitHeight};
}

void DisplayBitmapNode::setQuads(int32_t bitmapDataId, int32_t count, const void* floats) {
  // The old quads go first, so an unknown texture or a count of 0 leaves the node empty rather
  // than drawing stale records.
  quads.clear();
  invalidate(true);
  texture = takeBitmapData(host().list.get(), bitmapDataId);
  DisplayBitmapData* data = texture.data();
  if (!data || count <= 0) return;
  quads.reserve(static_cast<size_t>(count));
  const auto* bytes = static_cast<const uint8_t*>(floats);
  for (int32_t i = 0; i < count; ++i) {
    DisplayDrawRecord record;
    record.bitmapDataId = data->id();
    // `floats` must hold `count` full sets of values. They are copied bytewise because the pointer
    // may lead into an unaligned command buffer.
    std::memcpy(record.values, bytes + static_cast<size_t>(i) * sizeof record.values, sizeof record.values);
    quads.push_back(record);
  }
  invalidate(true);
}

// ---- DisplayMesh ----

DisplayMesh::DisplayMesh(DisplayListHost& host) : DisplayObject(host, kDisplayKindMesh) {
  explicitWidth = -1;
  explicitHeight = -1;
}

void DisplayMesh::markParentBoundsStale() {
  // Only an armature parent has this flag; the kind is tested before the cast.
  if (parent() && parent()->kind() == kDisplayKindArmature) static_cast<DisplayArmatureDisplay*>(parent())->boundsStale = true;
}

void DisplayMesh::setMatrix(float a, float b, float c, float d, float tx, float ty) {
  DisplayObject::setMatrix(a, b, c, d, tx, ty);
  markParentBoundsStale();
}

void DisplayMesh::setWidth(float width) {
  explicitWidth = width;
  invalidate(true);
  meshDirty = true;
}

void DisplayMesh::setHeight(float height) {
  explicitHeight = height;
  invalidate(true);
  meshDirty = true;
}

float DisplayMesh::getWidth() {
  if (explicitWidth != -1) return explicitWidth;
  return hasTextureData() ? frame.bitmapWidth : 0;
}

float DisplayMesh::getHeight() {
  if (explicitHeight != -1) return explicitHeight;
  return hasTextureData() ? frame.bitmapHeight : 0;
}

void DisplayMesh::computeOwnBounds(DisplayRect& rect) { rect = {0, 0, getWidth(), getHeight()}; }

void DisplayMesh::setBitmapData(int32_t bitmapDataId) {
  texture = takeBitmapData(host().list.get(), bitmapDataId);
  invalidate(true);
  meshDirty = true;
}

void DisplayMesh::setArray(Array which, const void* floats, int32_t count) {
  std::vector<float>& target = which == Array::kVertices ? vertices : which == Array::kUvs ? uvs : indices;
  target.resize(count > 0 ? static_cast<size_t>(count) : 0);
  if (!target.empty()) std::memcpy(target.data(), floats, target.size() * sizeof(float));
  // Reset for vertices and uvs too, since the number of vertices decides which indices are valid.
  indicesChecked_ = false;
  invalidate(true);
  meshDirty = true;
  markParentBoundsStale();
}

void DisplayMesh::buildDrawRecord() {
  drawRecords.clear();
  invalidate(true);
  DisplayBitmapData* data = texture.data();
  if (!data) return;
  // Scales the offsets and the drawn size: a width of 200 on a textureWidth of 100 gives 2, so an
  // offset of 5 becomes 10.
  float sx = getWidth() / frame.textureWidth;
  float sy = getHeight() / frame.textureHeight;
  DisplayDrawRecord record;
  record.bitmapDataId = data->id();
  float v[10] = {frame.bitmapX,        frame.bitmapY,       frame.bitmapWidth,     frame.bitmapHeight,
                 sx * frame.offsetX,   sy * frame.offsetY,  sx * frame.bitmapWidth, sy * frame.bitmapHeight,
                 frame.sourceWidth,    frame.sourceHeight};
  std::copy(v, v + 10, record.values);
  drawRecords.push_back(record);
  invalidate(true);
  meshDirty = false;
}

size_t DisplayMesh::drawableIndexCount() {
  // The outcome is kept until setArray() changes an array, so a bad mesh is also logged once and
  // not on each call.
  if (indicesChecked_) return drawableIndices_;
  indicesChecked_ = true;
  // A vertex needs both a position and a uv pair: 8 vertex floats with 6 uv floats make 3 usable
  // vertices.
  const size_t pairs = std::min(vertices.size(), uvs.size()) / 2;
  // Leftover indices that form no whole triangle are ignored, so 7 indices count as 6.
  const size_t whole = indices.size() - indices.size() % 3;
  drawableIndices_ = whole;
  for (size_t i = 0; i < whole; ++i) {
    float v = indices[i];
    // Indices are stored as floats, so NaN, negative and fractional values have to be refused as
    // well as those at or above the vertex count. The negated comparison is what catches NaN.
    if (!(v >= 0) || v != std::floor(v) || static_cast<double>(v) >= static_cast<double>(pairs)) {
      logMessage(LOG_WARNING, "display list: mesh %u index %g names no vertex (%zu vertices); mesh not drawn",
                 id(), static_cast<double>(v), pairs);
      // One bad index drops the whole mesh, not just its triangle.
      drawableIndices_ = 0;
      break;
    }
  }
  return drawableIndices_;
}

}  // namespace vorel
