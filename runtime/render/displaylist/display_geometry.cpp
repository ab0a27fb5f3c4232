/*
 * Does the affine matrix and bounding-box arithmetic for display nodes. Points map as x' = a*x +
 * c*y + tx and y' = b*x + d*y + ty, and the products, inverses and boxes all follow that layout.
 * Boxes come from mapped corners, then are either rounded outward to whole units or padded by one
 * unit.
 */
#include "runtime/render/displaylist/display_geometry.h"

#include <algorithm>
#include <cmath>

namespace vorel {

// The result applies n first and then m. With m scaling by 2 and n moving x by 5, tx becomes 10.
DisplayMatrix multiplyMatrices(const DisplayMatrix& m, const DisplayMatrix& n) {
  DisplayMatrix r;
  if (m.b == 0 && m.c == 0 && n.b == 0 && n.c == 0) {
    r.a = m.a * n.a;
    r.b = 0;
    r.c = 0;
    r.d = m.d * n.d;
    r.tx = m.a * n.tx + m.tx;
    r.ty = m.d * n.ty + m.ty;
    return r;
  }
  r.a = m.a * n.a + m.c * n.b;
  r.b = m.b * n.a + m.d * n.b;
  r.c = m.a * n.c + m.c * n.d;
  r.d = m.b * n.c + m.d * n.d;
  r.tx = m.a * n.tx + m.c * n.ty + m.tx;
  r.ty = m.b * n.tx + m.d * n.ty + m.ty;
  return r;
}

void prependMatrix(DisplayMatrix& m, float a, float b, float c, float d, float tx, float ty) {
  // The old values are saved because each new entry mixes several of them, and the translation
  // below also needs the matrix as it was.
  float oa = m.a, ob = m.b, oc = m.c, od = m.d;
  if (!(a == 1 && b == 0 && c == 0 && d == 1)) {
    m.a = oa * a + oc * b;
    m.b = ob * a + od * b;
    m.c = oa * c + oc * d;
    m.d = ob * c + od * d;
  }
  m.tx += oa * tx + oc * ty;
  m.ty += ob * tx + od * ty;
}

DisplayMatrix invertMatrix(const DisplayMatrix& m) {
  DisplayMatrix r;
  if (m.b != 0 || m.c != 0) {
    float det = m.a * m.d - m.b * m.c;
    // A singular matrix with rotation or skew inverts to identity, whereas one with only a zero
    // scale gives zeros below, so callers cannot detect failure in one uniform way.
    if (det == 0) return r;  // identity
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    r.tx = -(m.tx * r.a + m.ty * r.c);
    r.ty = -(m.tx * r.b + m.ty * r.d);
    return r;
  }
  if (m.a == 0 || m.d == 0) {
    r.a = r.d = 0;
    return r;  // all zeros
  }
  r.a = 1 / m.a;
  r.d = 1 / m.d;
  r.tx = -m.tx / m.a;
  r.ty = -m.ty / m.d;
  return r;
}

DisplayPoint transformPoint(const DisplayMatrix& m, float x, float y) {
  return {m.tx + m.a * x + m.c * y, m.ty + m.b * x + m.d * y};
}

namespace {

struct Corners {
  float minX, minY, maxX, maxY;
};

Corners cornerBox(const DisplayRect& r, const DisplayMatrix& m) {
  DisplayPoint p[4] = {transformPoint(m, r.x, r.y), transformPoint(m, r.x + r.width, r.y),
                  transformPoint(m, r.x + r.width, r.y + r.height),
                  transformPoint(m, r.x, r.y + r.height)};
  // Rotation or a negative scale can make any corner the extreme one, so all four are compared.
  Corners c{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < 4; ++i) {
    c.minX = std::min(c.minX, p[i].x);
    c.minY = std::min(c.minY, p[i].y);
    c.maxX = std::max(c.maxX, p[i].x);
    c.maxY = std::max(c.maxY, p[i].y);
  }
  return c;
}

}  // namespace

DisplayRect transformBounds(const DisplayRect& r, const DisplayMatrix& m) {
  Corners c = cornerBox(r, m);
  DisplayRect out;
  out.x = std::floor(c.minX);
  out.y = std::floor(c.minY);
  // Measured from the floored origin so the far edge stays covered: edges 0.5 and 10.2 give x 0
  // and width 11.
  out.width = std::ceil(c.maxX - out.x);
  out.height = std::ceil(c.maxY - out.y);
  return out;
}

DisplayPaddedBounds transformBoundsPadded(const DisplayRect& r, const DisplayMatrix& m) {
  DisplayPaddedBounds out;
  if (r.width == 0 || r.height == 0) return out;
  Corners c;
  if (m.hasIdentity2x2()) {
    float x0 = r.x + m.tx, x1 = r.x + r.width + m.tx;
    float y0 = r.y + m.ty, y1 = r.y + r.height + m.ty;
    // The min and max keep the box ordered when width or height is negative.
    c = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  } else {
    c = cornerBox(r, m);
  }
  // A 10 by 10 box at the origin becomes -1 to 11 on both axes, with area 144.
  out.minX = c.minX - 1;
  out.minY = c.minY - 1;
  out.maxX = c.maxX + 1;
  out.maxY = c.maxY + 1;
  out.width = out.maxX - out.minX;
  out.height = out.maxY - out.minY;
  out.area = out.width * out.height;
  return out;
}

}  // namespace vorel
