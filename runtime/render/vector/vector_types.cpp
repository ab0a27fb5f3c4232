/*
 * Composes and inverts affine matrices, unpacks colours, picks blend factors and builds flat
 * paints for the renderer's records. The functions keep no state between calls; the blend table is
 * constant. Matrix order carries the meaning: multiply appends a step after the existing ones, and
 * premultiplyBy reuses it to put a step before them.
 */
#include "runtime/render/vector/vector_types.h"

#include <cmath>

namespace vorel {

float normalizeDirection(float* x, float* y) {
  float d = std::sqrt((*x) * (*x) + (*y) * (*y));
  // The cutoff avoids dividing by a length near zero: (3, 4) becomes (0.6, 0.8) and gives 5, while
  // (0, 0) stays and gives 0.
  if (d > 1e-6f) {
    float id = 1.0f / d;
    *x *= id;
    *y *= id;
  }
  return d;
}

VectorTransform VectorTransform::rotation(float angle) {
  float cs = std::cos(angle);
  float sn = std::sin(angle);
  return {{cs, sn, -sn, cs, 0, 0}};
}

void VectorTransform::multiply(const VectorTransform& other) {
  const float* s = other.m;
  // The even entries wait in temporaries because the odd ones below still read the old m[0], m[2]
  // and m[4].
  float t0 = m[0] * s[0] + m[1] * s[2];
  float t2 = m[2] * s[0] + m[3] * s[2];
  float t4 = m[4] * s[0] + m[5] * s[2] + s[4];
  m[1] = m[0] * s[1] + m[1] * s[3];
  m[3] = m[2] * s[1] + m[3] * s[3];
  m[5] = m[4] * s[1] + m[5] * s[3] + s[5];
  m[0] = t0;
  m[2] = t2;
  m[4] = t4;
}

void VectorTransform::premultiplyBy(const VectorTransform& other) {
  // Starting from a copy of other reverses the order: translation(10, 0) premultiplied by
  // scaling(2, 2) keeps m[4] at 10, where multiply would make it 20.
  VectorTransform result = other;
  result.multiply(*this);
  *this = result;
}

VectorTransform VectorTransform::inverse() const {
  // Doubles limit the loss when the two products nearly cancel. A uniform scale of 0.0005 has
  // determinant 2.5e-7 and so gives the identity.
  double det = static_cast<double>(m[0]) * m[3] - static_cast<double>(m[2]) * m[1];
  if (det > -1e-6 && det < 1e-6) return identity();
  double invdet = 1.0 / det;
  VectorTransform inv;
  inv.m[0] = static_cast<float>(m[3] * invdet);
  inv.m[2] = static_cast<float>(-m[2] * invdet);
  inv.m[4] = static_cast<float>((static_cast<double>(m[2]) * m[5] - static_cast<double>(m[3]) * m[4]) * invdet);
  inv.m[1] = static_cast<float>(-m[1] * invdet);
  inv.m[3] = static_cast<float>(m[0] * invdet);
  inv.m[5] = static_cast<float>((static_cast<double>(m[1]) * m[4] - static_cast<double>(m[0]) * m[5]) * invdet);
  return inv;
}

VectorColor VectorColor::fromRGBA(uint32_t rgba) {
  VectorColor color;
  color.r = static_cast<float>((rgba >> 24) & 0xFF) / 255.0f;
  color.g = static_cast<float>((rgba >> 16) & 0xFF) / 255.0f;
  color.b = static_cast<float>((rgba >> 8) & 0xFF) / 255.0f;
  color.a = static_cast<float>(rgba & 0xFF) / 255.0f;
  return color;
}

CompositeState compositeForOperation(int32_t operation) {
  struct Pair {
    int32_t src;
    int32_t dst;
  };
  // Rows must stay in the order of the operation numbers, since the lookup reads operation - 1: 5
  // takes kPairs[4], destination-over.
  static const Pair kPairs[11] = {
      {VECTOR_ONE, VECTOR_ONE_MINUS_SRC_ALPHA},            // source-over
      {VECTOR_DST_ALPHA, VECTOR_ZERO},                     // source-in
      {VECTOR_ONE_MINUS_DST_ALPHA, VECTOR_ZERO},           // source-out
      {VECTOR_DST_ALPHA, VECTOR_ONE_MINUS_SRC_ALPHA},      // source-atop
      {VECTOR_ONE_MINUS_DST_ALPHA, VECTOR_ONE},            // destination-over
      {VECTOR_ZERO, VECTOR_SRC_ALPHA},                     // destination-in
      {VECTOR_ZERO, VECTOR_ONE_MINUS_SRC_ALPHA},           // destination-out
      {VECTOR_ONE_MINUS_DST_ALPHA, VECTOR_SRC_ALPHA},      // destination-atop
      {VECTOR_ONE, VECTOR_ONE},                            // lighter
      {VECTOR_ONE, VECTOR_ZERO},                           // copy
      {VECTOR_ONE_MINUS_DST_ALPHA, VECTOR_ONE_MINUS_SRC_ALPHA},  // xor
  };
  Pair pair = (operation >= 1 && operation <= 11) ? kPairs[operation - 1] : Pair{VECTOR_ONE, VECTOR_ZERO};
  CompositeState state;
  state.srcRGB = state.srcAlpha = pair.src;
  state.dstRGB = state.dstAlpha = pair.dst;
  return state;
}

VectorPaint VectorPaint::solid(const VectorColor& color) {
  VectorPaint paint;
  paint.feather = 1;
  // With both colours equal, any blend between them is the same colour, so extent and radius can
  // keep their defaults.
  paint.innerColor = color;
  paint.outerColor = color;
  return paint;
}

}  // namespace vorel
