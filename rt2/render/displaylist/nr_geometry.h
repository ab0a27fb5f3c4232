#pragma once
// Plain 2D affine matrices and rectangles of the display list, with the few
// operations the nodes and the renderer share. A matrix maps a point as
// X = a*x + c*y + tx, Y = b*x + d*y + ty.

namespace vorel {

struct NrMatrix {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  bool hasIdentity2x2() const { return a == 1 && b == 0 && c == 0 && d == 1; }
  void setIdentity() { *this = NrMatrix(); }
};

struct NrRect {
  float x = 0, y = 0, width = 0, height = 0;

  // A rectangle "is set" when either side is above 0 (scroll rectangles).
  bool isSet() const { return width > 0 || height > 0; }
  bool hasArea() const { return width > 0 && height > 0; }
};

struct NrPoint {
  float x = 0, y = 0;
};

// transformBoundsPadded's result: the corners' box widened by 1 on each side.
struct NrPaddedBounds {
  float minX = 0, minY = 0, maxX = 0, maxY = 0, width = 0, height = 0, area = 0;
};

// m × n: n applies first. Takes a short cut when neither has rotation or skew.
NrMatrix nrMultiply(const NrMatrix& m, const NrMatrix& n);
// m becomes m × (a, b, c, d, tx, ty); the 2×2 part is only multiplied when
// the given one is not the identity.
void nrPrepend(NrMatrix& m, float a, float b, float c, float d, float tx, float ty);
// The inverse. A singular matrix with rotation gives the identity; a singular
// axis-aligned one gives all zeros (callers test a and d for that).
NrMatrix nrInvert(const NrMatrix& m);
NrPoint nrTransformPoint(const NrMatrix& m, float x, float y);
// Box of the four transformed corners, x/y rounded down to whole numbers,
// width/height rounded up from there.
NrRect nrTransformBounds(const NrRect& r, const NrMatrix& m);
NrPaddedBounds nrTransformBoundsPadded(const NrRect& r, const NrMatrix& m);

}  // namespace vorel
