#pragma once
// Plain records of the vector renderer: vertices, paints, blend states,
// drawing states and flattened paths. Shared by the renderer's core and its
// GL back end.

#include <cstdint>
#include <vector>

namespace vorel {

// Also the vertex format of the back end's vertex buffer: attribute 0 =
// (x, y) at byte 0, attribute 1 = (u, v) at byte 8, stride 16.
struct VectorVertex {
  float x, y, u, v;
};
static_assert(sizeof(VectorVertex) == 16, "VectorVertex is uploaded as is");

// A 2D affine transform (a, b, c, d, e, f): a point maps to
// (a·x + c·y + e, b·x + d·y + f).
struct VectorTransform {
  float m[6] = {1, 0, 0, 1, 0, 0};

  static VectorTransform identity() { return {}; }
  static VectorTransform translation(float x, float y) { return {{1, 0, 0, 1, x, y}}; }
  static VectorTransform scaling(float sx, float sy) { return {{sx, 0, 0, sy, 0, 0}}; }
  static VectorTransform rotation(float angle);
  // this = this × other, with `other` applied to points first.
  void premultiplyBy(const VectorTransform& other);
  // this = other applied after this.
  void multiply(const VectorTransform& other);
  // The inverse; the identity when the determinant lies within ±1e-6.
  VectorTransform inverse() const;
  void apply(float x, float y, float* outX, float* outY) const {
    *outX = m[0] * x + m[2] * y + m[4];
    *outY = m[1] * x + m[3] * y + m[5];
  }
};

struct VectorColor {
  float r = 0, g = 0, b = 0, a = 0;
  // 0xRRGGBBAA, each byte / 255.
  static VectorColor fromRGBA(uint32_t rgba);
};

// Blend-factor flags as the renderer's states hold them.
enum VectorBlendFactor : int32_t {
  VECTOR_ZERO = 1,
  VECTOR_ONE = 2,
  VECTOR_SRC_COLOR = 4,
  VECTOR_ONE_MINUS_SRC_COLOR = 8,
  VECTOR_DST_COLOR = 16,
  VECTOR_ONE_MINUS_DST_COLOR = 32,
  VECTOR_SRC_ALPHA = 64,
  VECTOR_ONE_MINUS_SRC_ALPHA = 128,
  VECTOR_DST_ALPHA = 256,
  VECTOR_ONE_MINUS_DST_ALPHA = 512,
  VECTOR_SRC_ALPHA_SATURATE = 1024,
};

struct CompositeState {
  int32_t srcRGB = VECTOR_ONE;
  int32_t dstRGB = VECTOR_ONE_MINUS_SRC_ALPHA;
  int32_t srcAlpha = VECTOR_ONE;
  int32_t dstAlpha = VECTOR_ONE_MINUS_SRC_ALPHA;
  bool operator==(const CompositeState&) const = default;
};

// The composite state of a script's operation number (1 "source-over" to
// 11 "xor"); any other number gives "copy" (ONE, ZERO).
CompositeState compositeForOperation(int32_t operation);

// Scales (x, y) to length 1 (left alone when nearly zero); answers the
// length it had.
float normalizeDirection(float* x, float* y);

// Whether a draw with this composite changes the target outside its shape
// too: where the source is transparent the destination keeps nothing
// ("copy", "source-in", "source-out", "destination-in", "destination-atop").
inline bool clearsOutsideTheShape(const CompositeState& c) {
  return c.dstRGB == VECTOR_ZERO || c.dstRGB == VECTOR_SRC_ALPHA;
}

enum VectorGradientKind : int32_t { VECTOR_GRADIENT_LINEAR = 0, VECTOR_GRADIENT_RADIAL = 1 };

struct VectorPaint {
  VectorTransform transform;
  float extent[2] = {0, 0};
  float radius = 0;
  float feather = 1;
  VectorColor innerColor;
  VectorColor outerColor;
  int32_t image = 0;  // back-end texture id, 0 = none
  int32_t kind = VECTOR_GRADIENT_LINEAR;

  static VectorPaint solid(const VectorColor& color);
};

struct VectorScissor {
  VectorTransform transform;
  float extent[2] = {-1, -1};  // negative: no scissor
};

enum VectorLineCap : int32_t { VECTOR_CAP_BUTT = 0, VECTOR_CAP_ROUND = 1, VECTOR_CAP_SQUARE = 2 };
enum VectorLineJoin : int32_t { VECTOR_JOIN_ROUND = 1, VECTOR_JOIN_BEVEL = 3, VECTOR_JOIN_MITER = 4 };

struct VectorState {
  CompositeState composite;
  VectorPaint fill = VectorPaint::solid({1, 1, 1, 1});
  VectorPaint stroke = VectorPaint::solid({0, 0, 0, 1});
  float strokeWidth = 1;
  float miterLimit = 10;
  int32_t lineJoin = VECTOR_JOIN_MITER;
  int32_t lineCap = VECTOR_CAP_BUTT;
  float alpha = 1;
  VectorTransform transform;
  VectorScissor scissor;
  int32_t clipMark = 0;
};

// Point flags.
enum VectorPointFlag : uint8_t {
  VECTOR_PT_CORNER = 1,
  VECTOR_PT_LEFT = 2,
  VECTOR_PT_BEVEL = 4,
  VECTOR_PT_INNER_BEVEL = 8,
};

struct VectorPoint {
  float x = 0, y = 0;
  float dx = 0, dy = 0;  // unit direction to the next point
  float len = 0;         // distance to the next point
  float dmx = 0, dmy = 0;  // extrusion
  uint8_t flags = 0;
};

enum VectorWinding : int32_t { VECTOR_SOLID = 1, VECTOR_HOLE = 2 };

struct VectorPath {
  int32_t first = 0;
  int32_t count = 0;
  uint8_t closed = 0;
  int32_t bevelCount = 0;
  const VectorVertex* fill = nullptr;
  int32_t fillCount = 0;
  const VectorVertex* stroke = nullptr;
  int32_t strokeCount = 0;
  const VectorVertex* plain = nullptr;  // the outline itself, used by clip
  int32_t plainCount = 0;
  int32_t winding = VECTOR_SOLID;
  int32_t convex = 0;
  // A stroke whose outline folds over itself: along a curve tighter than
  // the half width its inner edge runs backwards, past the curve's centre
  // (see expandStroke). Drawn by the non-zero rule, as the browser fills a
  // stroke's outline, rather than as the union of its strip.
  int32_t foldsOver = 0;
  // The directions the path leaves its first point in and reaches its
  // last one in where a curve gives them; zero: along its first or last
  // line.
  float startDx = 0, startDy = 0;
  float endDx = 0, endDy = 0;
};

// A clip as it was set, in canvas pixels: one outline per sub-path (none
// for an empty path, which leaves nothing inside). The 2D context keeps it
// so that a clip still in force is set again in the frame that follows a
// flush.
using VectorClipOutlines = std::vector<std::vector<VectorVertex>>;

// Texture types and flags of the back end's textures.
enum VectorTextureType : int32_t { VECTOR_TEXTURE_ALPHA = 1, VECTOR_TEXTURE_RGBA = 2 };
enum VectorTextureFlag : int32_t {
  VECTOR_IMAGE_GENERATE_MIPMAPS = 1,
  VECTOR_IMAGE_REPEAT_X = 2,
  VECTOR_IMAGE_REPEAT_Y = 4,
  VECTOR_IMAGE_FLIP_Y = 8,
  VECTOR_IMAGE_PREMULTIPLIED = 16,
  VECTOR_IMAGE_NEAREST = 32,
};

}  // namespace vorel
