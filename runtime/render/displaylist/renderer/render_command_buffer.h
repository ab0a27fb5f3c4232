#pragma once
// What the display-list traversal records for one render: render commands
// as 32-bit words, and the vertices and indices they draw. The GL renderer
// replays the words (OpenGLRenderer::execute); tests read them as they are.
//
// Words: word 0 holds the length in words once a render ends, commands
// start at word 1, each an id word and its arguments (ints, or IEEE floats
// stored in the word). A vertex is five words: x, y (target pixels), u, v,
// and a colour word whose bytes are R, G, B, A (premultiplied) in memory
// order. Position 0 of the vertex and index arrays never belongs to a
// batch. The arrays are allocated once and never grow: the traversal ends
// and executes the render before they would overflow.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorel {

enum RenderCommandId : int32_t {
  kRcClear = 0,                   // 1, 1
  kRcDrawQuads = 1,               // bitmap-data id, triangles, source kind
  kRcBlendMode = 2,               // mode
  kRcBindTarget = 4,              // render-buffer id, width, height (floats)
  kRcResizeTarget = 5,            // render-buffer id, width, height (floats)
  kRcScissor = 6,                 // x, y (minus the bottom), width, height (floats)
  kRcScissorOff = 7,              //
  kRcStencilOn = 8,               //
  kRcStencilOff = 9,              //
  kRcPushMask = 10,               // level
  kRcPopMask = 11,                // level
  kRcClearBuffers = 12,           // colour, depth, stencil flags
  kRcUploadVertices = 14,         // first, end (vertex array words)
  kRcDrawTarget = 15,             // render-buffer id, 2
  kRcDrawQuadsFiltered = 19,      // bitmap-data id, triangles, filter id, source kind
  kRcDrawTargetFiltered = 20,     // render-buffer id, 2, filter id
  kRcDrawTextField = 21,          // text-field node id, 2
  kRcDrawGraphics = 22,           // graphics owner id, 2
  kRcDrawTextFieldFiltered = 23,  // text-field node id, 2, filter id
  kRcDrawGraphicsFiltered = 24,   // graphics owner id, 2, filter id
  kRcIndexMode = 25,              // 1: the frame's batches draw from uploaded indices
  kRcUploadIndices = 26,          // first, end (index array entries)
  kRcTextureSmoothing = 27,       // bitmap-data id, smooth flag
};

// Words of each command, id included; 0 for ids that are no command.
int32_t renderCommandLength(int32_t id);

class RenderCommandBuffer {
 public:
  static constexpr int32_t kVertexFloats = 327650;
  static constexpr int32_t kIndexCount = 800000;
  static constexpr int32_t kInitialCapacity = 2000;
  static constexpr int32_t kMaxCapacity = 800000;
  static constexpr int32_t kFreeWords = 10;

  RenderCommandBuffer();

  // The start of a render: no commands, empty arrays (positions at 1).
  void reset();

  // ---- command writers ----
  void clear() { put3(kRcClear, 1, 1); }
  // Merges into the previous command when that is a command 1 of the same
  // bitmap data written right before.
  void drawQuads(int32_t bitmapDataId, int32_t triangles, int32_t sourceKind);
  void blendMode(int32_t mode) { put2(kRcBlendMode, mode); }
  void bindTarget(int32_t renderBufferId, float width, float height) {
    put4(kRcBindTarget, renderBufferId, bits(width), bits(height));
  }
  void resizeTarget(int32_t renderBufferId, float width, float height) {
    put4(kRcResizeTarget, renderBufferId, bits(width), bits(height));
  }
  void scissor(float x, float y, float width, float height);
  void scissorOff() { put1(kRcScissorOff); }
  void stencilOn() { put1(kRcStencilOn); }
  void stencilOff() { put1(kRcStencilOff); }
  void pushMask(int32_t level) { put2(kRcPushMask, level); }
  void popMask(int32_t level) { put2(kRcPopMask, level); }
  void clearBuffers(bool colour, bool depth, bool stencil) {
    put4(kRcClearBuffers, colour ? 1 : 0, depth ? 1 : 0, stencil ? 1 : 0);
  }
  void drawTarget(int32_t renderBufferId) { put3(kRcDrawTarget, renderBufferId, 2); }
  void drawQuadsFiltered(int32_t bitmapDataId, int32_t triangles, int32_t filterId, int32_t sourceKind);
  void drawTargetFiltered(int32_t renderBufferId, int32_t filterId) {
    put4(kRcDrawTargetFiltered, renderBufferId, 2, filterId);
  }
  void drawTextField(int32_t nodeId) { put3(kRcDrawTextField, nodeId, 2); }
  void drawGraphics(int32_t ownerId) { put3(kRcDrawGraphics, ownerId, 2); }
  void drawTextFieldFiltered(int32_t nodeId, int32_t filterId) { put4(kRcDrawTextFieldFiltered, nodeId, 2, filterId); }
  void drawGraphicsFiltered(int32_t ownerId, int32_t filterId) { put4(kRcDrawGraphicsFiltered, ownerId, 2, filterId); }
  // Records where the value word is, so the traversal can set it later.
  void indexMode(int32_t flag);
  void setIndexModeValue(int32_t flag) {
    if (indexModeWord_ > 0) words_[static_cast<size_t>(indexModeWord_)] = flag;
  }
  void textureSmoothing(int32_t bitmapDataId, bool smooth) { put3(kRcTextureSmoothing, bitmapDataId, smooth ? 1 : 0); }

  // The upload pair (commands 14 and 26) that the following draws use. The
  // open pair's end words are patched when the next pair opens or the
  // render closes.
  void openUpload(int32_t vertexPos, int32_t indexPos);
  void closeUpload(int32_t vertexPos, int32_t indexPos);
  // Writes the length into word 0.
  void finish() { words_[0] = length_; }

  // ---- reading ----
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }
  int32_t word(int32_t index) const { return words_[static_cast<size_t>(index)]; }
  float floatWord(int32_t index) const {
    float f;
    std::memcpy(&f, &words_[static_cast<size_t>(index)], 4);
    return f;
  }
  const int32_t* words() const { return words_.data(); }
  // The words of commands (1 .. length), for comparisons in tests.
  std::vector<int32_t> commandWords() const {
    return std::vector<int32_t>(words_.begin() + 1, words_.begin() + length_);
  }

  // ---- vertex and index arrays ----
  float* vertices() { return vertices_.data(); }
  const float* vertices() const { return vertices_.data(); }
  uint16_t* indices() { return indices_.data(); }
  const uint16_t* indices() const { return indices_.data(); }

  int32_t vertexPos = 1;          // next vertex float to write
  int32_t batchVertexFloats = 1;  // floats written since the open batch started, plus 1
  int32_t indexPos = 1;           // next index to write

 private:
  static int32_t bits(float f) {
    int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  }
  void put1(int32_t a) {
    int32_t* w = at(1);
    w[0] = a;
    advance(1);
  }
  void put2(int32_t a, int32_t b) {
    int32_t* w = at(2);
    w[0] = a;
    w[1] = b;
    advance(2);
  }
  void put3(int32_t a, int32_t b, int32_t c) {
    int32_t* w = at(3);
    w[0] = a;
    w[1] = b;
    w[2] = c;
    advance(3);
  }
  void put4(int32_t a, int32_t b, int32_t c, int32_t d) {
    int32_t* w = at(4);
    w[0] = a;
    w[1] = b;
    w[2] = c;
    w[3] = d;
    advance(4);
  }
  int32_t* at(int32_t) { return &words_[static_cast<size_t>(length_)]; }
  // Keeps at least kFreeWords words free after the last command, so a
  // writer (six words at most) never needs to check before it writes.
  void advance(int32_t n) {
    length_ += n;
    if (limit_ < length_) grow(length_ + kFreeWords);
  }
  void grow(int32_t needed);

  std::vector<int32_t> words_;
  int32_t length_ = 1;
  int32_t capacity_ = 0;
  int32_t limit_ = 0;
  int32_t lastDrawQuads_ = 0;
  int32_t openUploadEnd_ = 0;
  int32_t indexModeWord_ = 0;
  std::vector<float> vertices_;
  std::vector<uint16_t> indices_;
};

}  // namespace vorel
