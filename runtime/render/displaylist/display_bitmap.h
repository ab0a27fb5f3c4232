#pragma once
// Nodes that draw textures: a bitmap (one region, optionally stretched by a
// scale-9 grid, repeated or clipped), a bitmap node (quads given by the
// script) and a mesh (a textured triangle list).

#include <cstdint>
#include <vector>

#include "runtime/render/displaylist/display_bitmap_data.h"
#include "runtime/render/displaylist/display_object.h"

namespace vorel {

// Ten floats: source x, y, width, height (source pixels); destination x, y,
// width, height (node space); source-image width, height.
struct DisplayQuad {
  float values[10] = {};
};

// A quad or mesh draw record tied to the bitmap data it draws from.
struct DisplayDrawRecord {
  int32_t bitmapDataId = 0;
  float values[10] = {};
};

enum DisplayFillMode : int32_t {
  kDisplayFillScale = 0,
  kDisplayFillRepeat = 1,
  kDisplayFillClip = 2,
};

class DisplayBitmap : public DisplayObject {
 public:
  explicit DisplayBitmap(DisplayListHost& host);
  ~DisplayBitmap() override;

  void setWidth(float width) override;
  void setHeight(float height) override;
  float getWidth() override;
  float getHeight() override;
  void onAddToStage() override;
  void onRemoveFromStage() override;
  void computeOwnBounds(DisplayRect& rect) override;

  bool hasTextureData() const { return texture.data() != nullptr; }
  // Shows the bitmap data of an id (none for 0 or an unknown id).
  void setTexture(int32_t bitmapDataId);
  // Width or height below 0 turns the grid off.
  void setScale9Grid(float gx, float gy, float gw, float gh);
  void buildScale9Quads();

  DisplayBitmapDataRef texture;
  DisplayTextureFrame frame;
  DisplayRect scale9Grid;
  bool scale9Enabled = false;
  bool smoothing = true;
  std::vector<DisplayQuad> quads;
  bool quadsDirty = true;
  int32_t quadCount = 0;
  int32_t fillMode = kDisplayFillScale;
};

class DisplayBitmapNode : public DisplayObject {
 public:
  explicit DisplayBitmapNode(DisplayListHost& host);

  void computeOwnBounds(DisplayRect& rect) override;

  bool hasTextureData() const { return texture.data() != nullptr; }
  // Replaces the quads: `count` groups of ten floats (read with memcpy, so
  // the source needs no alignment), kept only while the bitmap data of the
  // id has data.
  void setQuads(int32_t bitmapDataId, int32_t count, const void* floats);

  DisplayBitmapDataRef texture;
  std::vector<DisplayDrawRecord> quads;
  bool smoothing = true;
};

class DisplayMesh : public DisplayObject {
 public:
  explicit DisplayMesh(DisplayListHost& host);

  void setMatrix(float a, float b, float c, float d, float tx, float ty) override;
  void setWidth(float width) override;
  void setHeight(float height) override;
  float getWidth() override;
  float getHeight() override;
  void computeOwnBounds(DisplayRect& rect) override;

  bool hasTextureData() const { return texture.data() != nullptr; }
  void setBitmapData(int32_t bitmapDataId);
  enum class Array { kVertices, kUvs, kIndices };
  // Copies one of the three arrays (`count` floats, read with memcpy).
  void setArray(Array which, const void* floats, int32_t count);
  void buildDrawRecord();

  // The number of leading indices that can be drawn safely: whole triangles
  // whose indices are whole numbers naming a vertex that has both a position
  // and a texture coordinate. 0 when any index is out of range, so a mesh with
  // bad data is skipped rather than read past its arrays.
  size_t drawableIndexCount();

  std::vector<float> vertices;  // x, y pairs
  std::vector<float> uvs;       // u, v pairs
  std::vector<float> indices;   // three per triangle
  DisplayBitmapDataRef texture;
  DisplayTextureFrame frame;
  std::vector<DisplayDrawRecord> drawRecords;
  bool meshDirty = true;

 private:
  void markParentBoundsStale();

  bool indicesChecked_ = false;
  size_t drawableIndices_ = 0;
};

// The reference a node takes on the bitmap data of an id in its host's
// display list (none for 0, unknown ids, or without a display list).
DisplayBitmapDataRef takeBitmapData(const DisplayList* list, int32_t bitmapDataId);

}  // namespace vorel
