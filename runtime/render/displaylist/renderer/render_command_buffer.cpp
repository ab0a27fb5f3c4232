/*
 * Appends render commands to a growing array of 32-bit words and fills in some of those words
 * later. Each writer puts its words at the current length and then advances, and advancing grows
 * the array whenever the spare room runs low, so writers don't check for space first. The triangle
 * count of the last quad draw and the end words of the open upload pair are changed after they
 * were written. reset has to come before each render, because the remembered positions point into
 * the current words.
 */
#include "runtime/render/displaylist/renderer/render_command_buffer.h"

#include <algorithm>

#include "platform/foundation/log.h"

namespace vorel {

// Must agree with what each writer advances by, or a reader that steps by these lengths loses its
// place.
int32_t renderCommandLength(int32_t id) {
  switch (id) {
    case kRcScissorOff:
    case kRcStencilOn:
    case kRcStencilOff:
      return 1;
    case kRcBlendMode:
    case kRcPushMask:
    case kRcPopMask:
    case kRcIndexMode:
      return 2;
    case kRcClear:
    case kRcUploadVertices:
    case kRcDrawTarget:
    case kRcDrawTextField:
    case kRcDrawGraphics:
    case kRcUploadIndices:
    case kRcTextureSmoothing:
      return 3;
    case kRcDrawQuads:
    case kRcBindTarget:
    case kRcResizeTarget:
    case kRcClearBuffers:
    case kRcDrawTargetFiltered:
    case kRcDrawTextFieldFiltered:
    case kRcDrawGraphicsFiltered:
      return 4;
    case kRcScissor:
    case kRcDrawQuadsFiltered:
      return 5;
    default:
      return 0;
  }
}

RenderCommandBuffer::RenderCommandBuffer()
    : words_(kInitialCapacity, 0),
      capacity_(kInitialCapacity),
      limit_(kInitialCapacity - kFreeWords),
      vertices_(kVertexFloats, 0.0f),
      indices_(kIndexCount, 0) {}

// Only the positions go back; the arrays keep their size and old contents. For the remembered word
// positions 0 means none, which works because commands start at word 1.
void RenderCommandBuffer::reset() {
  lastDrawQuads_ = 0;
  vertexPos = batchVertexFloats = 1;
  indexPos = 1;
  length_ = 1;
  openUploadEnd_ = 0;
  indexModeWord_ = 0;
}

// Runs after a command's words are in place, since resize may move the array and leave pointers
// from at() dangling.
void RenderCommandBuffer::grow(int32_t needed) {
  int32_t old = capacity_;
  // Half as much again, 2000 to 3000 to 4500, up to kMaxCapacity. A larger need overrides that
  // cap.
  int32_t next = static_cast<int32_t>(std::min<int64_t>(int64_t{capacity_} * 3 / 2, kMaxCapacity));
  next = std::max(next, needed);
  words_.resize(static_cast<size_t>(next), 0);
  capacity_ = next;
  limit_ = next - kFreeWords;
  logMessage(LOG_DEBUG, "resize cmd buffer: %d -> %d", old, next);
}

void RenderCommandBuffer::drawQuads(int32_t bitmapDataId, int32_t triangles, int32_t sourceKind) {
  // A quad draw takes four words, so it is still the last command only if it starts at length_ -
  // 4. Draws of 2 and 4 triangles become one of 6, and the first draw's source kind stays.
  if (lastDrawQuads_ > 0 && lastDrawQuads_ == length_ - 4 && words_[static_cast<size_t>(lastDrawQuads_) + 1] == bitmapDataId) {
    words_[static_cast<size_t>(lastDrawQuads_) + 2] += triangles;
    return;
  }
  lastDrawQuads_ = length_;
  put4(kRcDrawQuads, bitmapDataId, triangles, sourceKind);
}

void RenderCommandBuffer::drawQuadsFiltered(int32_t bitmapDataId, int32_t triangles, int32_t filterId,
                                            int32_t sourceKind) {
  int32_t* w = at(5);
  w[0] = kRcDrawQuadsFiltered;
  w[1] = bitmapDataId;
  w[2] = triangles;
  w[3] = filterId;
  w[4] = sourceKind;
  advance(5);
}

void RenderCommandBuffer::scissor(float x, float y, float width, float height) {
  int32_t* w = at(5);
  w[0] = kRcScissor;
  w[1] = bits(x);
  w[2] = bits(y);
  w[3] = bits(width);
  w[4] = bits(height);
  advance(5);
}

void RenderCommandBuffer::indexMode(int32_t flag) {
  indexModeWord_ = length_ + 1;
  put2(kRcIndexMode, flag);
}

void RenderCommandBuffer::closeUpload(int32_t vertexEnd, int32_t indexEnd) {
  // With no pair open this does nothing, so closing twice is harmless.
  if (openUploadEnd_ <= 0) return;
  words_[static_cast<size_t>(openUploadEnd_)] = vertexEnd;
  // The command-26 end word sits three words after the command-14 one.
  words_[static_cast<size_t>(openUploadEnd_) + 3] = indexEnd;
  openUploadEnd_ = 0;
}

void RenderCommandBuffer::openUpload(int32_t vertexStart, int32_t indexStart) {
  // The old pair ends exactly where the new one starts, so the uploaded ranges join without a gap.
  closeUpload(vertexStart, indexStart);
  int32_t start = length_;
  put3(kRcUploadVertices, vertexStart, 0);
  put3(kRcUploadIndices, indexStart, 0);
  // With start at 1 the pair fills words 1 to 6: the vertex end is word 3 and the index end word
  // 6.
  openUploadEnd_ = start + 2;
}

}  // namespace vorel
