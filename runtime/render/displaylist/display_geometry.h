#pragma once
// Plain 2D affine matrices and rectangles of the display list, with the few
// operations the nodes and the renderer share. A matrix maps a point as
// X = a*x + c*y + tx, Y = b*x + d*y + ty.

namespace vorel {

struct DisplayMatrix {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  bool hasIdentity2x2() const { return a == 1 && b == 0 && c == 0 && d == 1; }
  void setIdentity() { *this = DisplayMatrix(); }
};

struct DisplayRect {
  float x = 0, y = 0, width = 0, height = 0;

  // A rectangle "is set" when either side is above 0 (scroll rectangles).
  bool isSet() const { return width > 0 || height > 0; }
  bool hasArea() const { return width > 0 && height > 0; }
};

struct DisplayPoint {
  float x = 0, y = 0;
};

// transformBoundsPadded's result: the corners' box widened by 1 on each side.
struct DisplayPaddedBounds {
  float minX = 0, minY = 0, maxX = 0, maxY = 0, width = 0, height = 0, area = 0;
};

// m × n: n applies first. Takes a short cut when neither has rotation or skew.
DisplayMatrix multiplyMatrices(const DisplayMatrix& m, const DisplayMatrix& n);
// m becomes m × (a, b, c, d, tx, ty); the 2×2 part is only multiplied when
// the given one is not the identity.
void prependMatrix(DisplayMatrix& m, float a, float b, float c, float d, float tx, float ty);
// The inverse. A singular matrix with rotation gives the identity; a singular
// axis-aligned one gives all zeros (callers test a and d for that).
DisplayMatrix invertMatrix(const DisplayMatrix& m);
DisplayPoint transformPoint(const DisplayMatrix& m, float x, float y);
// Box of the four transformed corners, x/y rounded down to whole numbers,
// width/height rounded up from there.
DisplayRect transformBounds(const DisplayRect& r, const DisplayMatrix& m);
DisplayPaddedBounds transformBoundsPadded(const DisplayRect& r, const DisplayMatrix& m);

}  // namespace vorel
