// Turning prepared paths into vertices: joins, the fill with its
// anti-aliasing fringe, strokes with caps and joins, and the plain outline
// of a clip. The vertex parameters carry the edge fade: u runs across a
// stroke (0 left edge, 1 right edge, 0.5 centre), v is 1 except at the
// outer end of butt and square caps.

#include <algorithm>
#include <cmath>

#include "runtime/render/vector/vector_context.h"

namespace vorel {

namespace {

constexpr float kPi = 3.14159265358979323846f;

inline VectorVertex* put(VectorVertex* dst, float x, float y, float u, float v) {
  dst->x = x;
  dst->y = y;
  dst->u = u;
  dst->v = v;
  return dst + 1;
}

// Makes room for `count` vertices, rounded up to a multiple of 256.
VectorVertex* reserveVerts(VectorPathCache& cache, size_t count) {
  size_t rounded = (count + 0xFF) & ~static_cast<size_t>(0xFF);
  if (cache.verts.size() < rounded) cache.verts.resize(rounded);
  return cache.verts.data();
}

int curveDivisions(float r, float arc, float tol) {
  float da = std::acos(r / (r + tol)) * 2.0f;
  float divisions = std::ceil(arc / da);
  if (!(divisions >= 2.0f)) return 2;
  return divisions > 1000.0f ? 1000 : static_cast<int>(divisions);
}

void chooseBevel(bool bevel, const VectorPoint& p0, const VectorPoint& p1, float w, float* x0, float* y0, float* x1,
                 float* y1) {
  if (bevel) {
    *x0 = p1.x + p0.dy * w;
    *y0 = p1.y - p0.dx * w;
    *x1 = p1.x + p1.dy * w;
    *y1 = p1.y - p1.dx * w;
  } else {
    *x0 = p1.x + p1.dmx * w;
    *y0 = p1.y + p1.dmy * w;
    *x1 = p1.x + p1.dmx * w;
    *y1 = p1.y + p1.dmy * w;
  }
}

VectorVertex* bevelJoin(VectorVertex* dst, const VectorPoint& p0, const VectorPoint& p1, float lw, float rw,
                        float lu, float ru) {
  float dlx0 = p0.dy, dly0 = -p0.dx;
  float dlx1 = p1.dy, dly1 = -p1.dx;
  if (p1.flags & VECTOR_PT_LEFT) {
    float lx0, ly0, lx1, ly1;
    chooseBevel(p1.flags & VECTOR_PT_INNER_BEVEL, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
    dst = put(dst, lx0, ly0, lu, 1);
    dst = put(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
    if (p1.flags & VECTOR_PT_BEVEL) {
      dst = put(dst, lx0, ly0, lu, 1);
      dst = put(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
      dst = put(dst, lx1, ly1, lu, 1);
      dst = put(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    } else {
      float rx0 = p1.x - p1.dmx * rw;
      float ry0 = p1.y - p1.dmy * rw;
      dst = put(dst, p1.x, p1.y, 0.5f, 1);
      dst = put(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
      dst = put(dst, rx0, ry0, ru, 1);
      dst = put(dst, rx0, ry0, ru, 1);
      dst = put(dst, p1.x, p1.y, 0.5f, 1);
      dst = put(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
    }
    dst = put(dst, lx1, ly1, lu, 1);
    dst = put(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
  } else {
    float rx0, ry0, rx1, ry1;
    chooseBevel(p1.flags & VECTOR_PT_INNER_BEVEL, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
    dst = put(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
    dst = put(dst, rx0, ry0, ru, 1);
    if (p1.flags & VECTOR_PT_BEVEL) {
      dst = put(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
      dst = put(dst, rx0, ry0, ru, 1);
      dst = put(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
      dst = put(dst, rx1, ry1, ru, 1);
    } else {
      float lx0 = p1.x + p1.dmx * lw;
      float ly0 = p1.y + p1.dmy * lw;
      dst = put(dst, p1.x + dlx0 * lw, p1.y + dly0 * lw, lu, 1);
      dst = put(dst, p1.x, p1.y, 0.5f, 1);
      dst = put(dst, lx0, ly0, lu, 1);
      dst = put(dst, lx0, ly0, lu, 1);
      dst = put(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
      dst = put(dst, p1.x, p1.y, 0.5f, 1);
    }
    dst = put(dst, p1.x + dlx1 * lw, p1.y + dly1 * lw, lu, 1);
    dst = put(dst, rx1, ry1, ru, 1);
  }
  return dst;
}

VectorVertex* roundJoin(VectorVertex* dst, const VectorPoint& p0, const VectorPoint& p1, float lw, float rw,
                        float lu, float ru, int ncap) {
  float dlx0 = p0.dy, dly0 = -p0.dx;
  float dlx1 = p1.dy, dly1 = -p1.dx;
  if (p1.flags & VECTOR_PT_LEFT) {
    float lx0, ly0, lx1, ly1;
    chooseBevel(p1.flags & VECTOR_PT_INNER_BEVEL, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
    float a0 = std::atan2(-dly0, -dlx0);
    float a1 = std::atan2(-dly1, -dlx1);
    if (a1 > a0) a1 -= kPi * 2;
    dst = put(dst, lx0, ly0, lu, 1);
    dst = put(dst, p1.x - dlx0 * rw, p1.y - dly0 * rw, ru, 1);
    int n = std::clamp(static_cast<int>(std::ceil(((a0 - a1) / kPi) * ncap)), 2, ncap);
    for (int i = 0; i < n; ++i) {
      float u = static_cast<float>(i) / static_cast<float>(n - 1);
      float a = a0 + u * (a1 - a0);
      dst = put(dst, p1.x, p1.y, 0.5f, 1);
      dst = put(dst, p1.x + std::cos(a) * rw, p1.y + std::sin(a) * rw, ru, 1);
    }
    dst = put(dst, lx1, ly1, lu, 1);
    dst = put(dst, p1.x - dlx1 * rw, p1.y - dly1 * rw, ru, 1);
  } else {
    float rx0, ry0, rx1, ry1;
    chooseBevel(p1.flags & VECTOR_PT_INNER_BEVEL, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
    float a0 = std::atan2(dly0, dlx0);
    float a1 = std::atan2(dly1, dlx1);
    if (a1 < a0) a1 += kPi * 2;
    dst = put(dst, p1.x + dlx0 * rw, p1.y + dly0 * rw, lu, 1);
    dst = put(dst, rx0, ry0, ru, 1);
    int n = std::clamp(static_cast<int>(std::ceil(((a1 - a0) / kPi) * ncap)), 2, ncap);
    for (int i = 0; i < n; ++i) {
      float u = static_cast<float>(i) / static_cast<float>(n - 1);
      float a = a0 + u * (a1 - a0);
      dst = put(dst, p1.x + std::cos(a) * lw, p1.y + std::sin(a) * lw, lu, 1);
      dst = put(dst, p1.x, p1.y, 0.5f, 1);
    }
    dst = put(dst, p1.x + dlx1 * rw, p1.y + dly1 * rw, lu, 1);
    dst = put(dst, rx1, ry1, ru, 1);
  }
  return dst;
}

VectorVertex* buttCapStart(VectorVertex* dst, const VectorPoint& p, float dx, float dy, float w, float d, float aa,
                           float u0, float u1) {
  float px = p.x - dx * d, py = p.y - dy * d;
  float dlx = dy, dly = -dx;
  dst = put(dst, px + dlx * w - dx * aa, py + dly * w - dy * aa, u0, 0);
  dst = put(dst, px - dlx * w - dx * aa, py - dly * w - dy * aa, u1, 0);
  dst = put(dst, px + dlx * w, py + dly * w, u0, 1);
  dst = put(dst, px - dlx * w, py - dly * w, u1, 1);
  return dst;
}

VectorVertex* buttCapEnd(VectorVertex* dst, const VectorPoint& p, float dx, float dy, float w, float d, float aa,
                         float u0, float u1) {
  float px = p.x + dx * d, py = p.y + dy * d;
  float dlx = dy, dly = -dx;
  dst = put(dst, px + dlx * w, py + dly * w, u0, 1);
  dst = put(dst, px - dlx * w, py - dly * w, u1, 1);
  dst = put(dst, px + dlx * w + dx * aa, py + dly * w + dy * aa, u0, 0);
  dst = put(dst, px - dlx * w + dx * aa, py - dly * w + dy * aa, u1, 0);
  return dst;
}

VectorVertex* roundCapStart(VectorVertex* dst, const VectorPoint& p, float dx, float dy, float w, int ncap,
                            float u0, float u1) {
  float dlx = dy, dly = -dx;
  for (int i = 0; i < ncap; ++i) {
    float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kPi;
    float ax = std::cos(a) * w, ay = std::sin(a) * w;
    dst = put(dst, p.x - dlx * ax - dx * ay, p.y - dly * ax - dy * ay, u0, 1);
    dst = put(dst, p.x, p.y, 0.5f, 1);
  }
  dst = put(dst, p.x + dlx * w, p.y + dly * w, u0, 1);
  dst = put(dst, p.x - dlx * w, p.y - dly * w, u1, 1);
  return dst;
}

VectorVertex* roundCapEnd(VectorVertex* dst, const VectorPoint& p, float dx, float dy, float w, int ncap,
                          float u0, float u1) {
  float dlx = dy, dly = -dx;
  dst = put(dst, p.x + dlx * w, p.y + dly * w, u0, 1);
  dst = put(dst, p.x - dlx * w, p.y - dly * w, u1, 1);
  for (int i = 0; i < ncap; ++i) {
    float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kPi;
    float ax = std::cos(a) * w, ay = std::sin(a) * w;
    dst = put(dst, p.x, p.y, 0.5f, 1);
    dst = put(dst, p.x - dlx * ax + dx * ay, p.y - dly * ax + dy * ay, u0, 1);
  }
  return dst;
}

// Whether an outline whose corners all turn one way goes round only once:
// a star drawn through every other point turns the same way at each corner
// but twice round, and is no convex shape (its fan would cover the notches).
bool turnsOnce(const VectorPoint* pts, int count) {
  double turned = 0;
  const VectorPoint* p0 = &pts[count - 1];
  for (int j = 0; j < count; ++j) {
    const VectorPoint& p1 = pts[j];
    turned += std::atan2(static_cast<double>(p1.dx) * p0->dy - static_cast<double>(p0->dx) * p1.dy,
                         static_cast<double>(p0->dx) * p1.dx + static_cast<double>(p0->dy) * p1.dy);
    p0 = &p1;
  }
  return std::fabs(turned) < 3.0 * kPi;
}

// Whether the strip of a stroke folds over itself: a curve tighter than
// the half width `w` leaves its inner edge behind it, so that the offsets
// at the two ends of a step cross. Only steps along a curve count (both
// ends smooth points of the strip); at corners the joins keep the strip
// whole.
bool stripFoldsOver(const VectorPoint* pts, int count, bool closed, float w) {
  auto smooth = [&](int k) {
    if (!closed && (k == 0 || k == count - 1)) return false;  // a cap
    return (pts[k].flags & (VECTOR_PT_CORNER | VECTOR_PT_BEVEL | VECTOR_PT_INNER_BEVEL)) == 0;
  };
  const int steps = closed ? count : count - 1;
  for (int j = 0; j < steps; ++j) {
    const int k = (j + 1) % count;
    if (!smooth(j) || !smooth(k)) continue;
    const VectorPoint& a = pts[j];
    const VectorPoint& b = pts[k];
    // How far the offsets move along the step between its two ends, per
    // unit of width: one edge is that much longer, the other shorter.
    const float along = (b.dmx - a.dmx) * a.dx + (b.dmy - a.dmy) * a.dy;
    if (w * std::fabs(along) > a.len) return true;
  }
  return false;
}

}  // namespace

void calculateJoins(VectorPathCache& cache, float w, int32_t lineJoin, float miterLimit, bool wholeCorners) {
  float iw = w > 0.0f ? 1.0f / w : 0.0f;
  for (VectorPath& path : cache.paths) {
    path.bevelCount = 0;
    path.convex = 0;
    if (path.count <= 0) continue;
    VectorPoint* pts = cache.points.data() + path.first;
    VectorPoint* p0 = &pts[path.count - 1];
    VectorPoint* p1 = &pts[0];
    int leftTurns = 0;
    for (int j = 0; j < path.count; ++j) {
      float dlx0 = p0->dy, dly0 = -p0->dx;
      float dlx1 = p1->dy, dly1 = -p1->dx;
      p1->dmx = (dlx0 + dlx1) * 0.5f;
      p1->dmy = (dly0 + dly1) * 0.5f;
      float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
      if (dmr2 > 0.000001f) {
        // A stroke's corner takes its whole extrusion: its outer miter is
        // bounded by the miter limit (a bevel past it) and its inner point
        // by the shorter segment (the inner bevel past it); cutting it
        // short left a sharp corner's inside unpainted. A fill's fringe
        // uses it unbounded at bevels, and points along curves meet cusps.
        float scale = 1.0f / dmr2;
        if (!wholeCorners || !(p1->flags & VECTOR_PT_CORNER)) scale = std::min(scale, 600.0f);
        p1->dmx *= scale;
        p1->dmy *= scale;
      }
      p1->flags = (p1->flags & VECTOR_PT_CORNER) ? VECTOR_PT_CORNER : 0;
      float cross = p1->dx * p0->dy - p0->dx * p1->dy;
      if (cross > 0.0f) {
        ++leftTurns;
        p1->flags |= VECTOR_PT_LEFT;
      }
      float limit = std::max(1.01f, std::min(p0->len, p1->len) * iw);
      // Along a curve a stroke's edges are the curve's own offsets, which a
      // gentle turn's extrusion gives, however short its steps: an inner
      // edge turned back through the point there drew spikes from a wide
      // stroke around a small curve.
      const bool alongCurve = wholeCorners && !(p1->flags & VECTOR_PT_CORNER) && dmr2 >= 0.5f;
      if (!alongCurve && dmr2 * limit * limit < 1.0f) p1->flags |= VECTOR_PT_INNER_BEVEL;
      if (p1->flags & VECTOR_PT_CORNER) {
        if (dmr2 * miterLimit * miterLimit < 1.0f || lineJoin == VECTOR_JOIN_BEVEL || lineJoin == VECTOR_JOIN_ROUND) {
          p1->flags |= VECTOR_PT_BEVEL;
        }
      }
      if (p1->flags & (VECTOR_PT_BEVEL | VECTOR_PT_INNER_BEVEL)) ++path.bevelCount;
      p0 = p1++;
    }
    path.convex = leftTurns == path.count && turnsOnce(pts, path.count) ? 1 : 0;
  }
}

bool expandFill(VectorPathCache& cache, float fringe, int32_t lineJoin, float miterLimit) {
  float aa = fringe;
  bool withFringe = fringe > 0.0f;
  calculateJoins(cache, fringe, lineJoin, miterLimit);

  size_t need = 0;
  for (const VectorPath& path : cache.paths) {
    need += static_cast<size_t>(path.count + path.bevelCount + 1);
    if (withFringe) need += static_cast<size_t>(path.count + path.bevelCount * 5 + 1) * 2;
  }
  VectorVertex* verts = reserveVerts(cache, need);
  bool convex = cache.paths.size() == 1 && cache.paths[0].convex;

  for (VectorPath& path : cache.paths) {
    VectorPoint* pts = cache.points.data() + path.first;
    float woff = 0.5f * aa;
    VectorVertex* dst = verts;
    path.fill = dst;
    path.plain = nullptr;
    path.plainCount = 0;
    if (path.count <= 0) {
      path.fillCount = 0;
      path.stroke = nullptr;
      path.strokeCount = 0;
      continue;
    }
    if (withFringe) {
      VectorPoint* p0 = &pts[path.count - 1];
      VectorPoint* p1 = &pts[0];
      for (int j = 0; j < path.count; ++j) {
        if (p1->flags & VECTOR_PT_BEVEL) {
          float dlx0 = p0->dy, dly0 = -p0->dx;
          float dlx1 = p1->dy, dly1 = -p1->dx;
          if (p1->flags & VECTOR_PT_LEFT) {
            dst = put(dst, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
          } else {
            dst = put(dst, p1->x + dlx0 * woff, p1->y + dly0 * woff, 0.5f, 1);
            dst = put(dst, p1->x + dlx1 * woff, p1->y + dly1 * woff, 0.5f, 1);
          }
        } else {
          dst = put(dst, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
        }
        p0 = p1++;
      }
    } else {
      for (int j = 0; j < path.count; ++j) dst = put(dst, pts[j].x, pts[j].y, 0.5f, 1);
    }
    path.fillCount = static_cast<int32_t>(dst - verts);
    verts = dst;

    if (withFringe) {
      float lw = fringe + woff;
      float rw = fringe - woff;
      float lu = 0;
      float ru = 1;
      dst = verts;
      path.stroke = dst;
      // Half a fringe for convex shapes: they need no stencil pass.
      if (convex) {
        lw = woff;
        lu = 0.5f;
      }
      VectorPoint* p0 = &pts[path.count - 1];
      VectorPoint* p1 = &pts[0];
      for (int j = 0; j < path.count; ++j) {
        if (p1->flags & (VECTOR_PT_BEVEL | VECTOR_PT_INNER_BEVEL)) {
          dst = bevelJoin(dst, *p0, *p1, lw, rw, lu, ru);
        } else {
          dst = put(dst, p1->x + p1->dmx * lw, p1->y + p1->dmy * lw, lu, 1);
          dst = put(dst, p1->x - p1->dmx * rw, p1->y - p1->dmy * rw, ru, 1);
        }
        p0 = p1++;
      }
      dst = put(dst, verts[0].x, verts[0].y, lu, 1);
      dst = put(dst, verts[1].x, verts[1].y, ru, 1);
      path.strokeCount = static_cast<int32_t>(dst - verts);
      verts = dst;
    } else {
      path.stroke = nullptr;
      path.strokeCount = 0;
    }
  }
  return true;
}

bool expandStroke(VectorPathCache& cache, float w, float fringe, int32_t lineCap, int32_t lineJoin,
                  float miterLimit, float tessTol) {
  float aa = fringe;
  float u0 = 0.0f, u1 = 1.0f;
  int ncap = curveDivisions(w, kPi, tessTol);
  if (aa == 0.0f) {
    u0 = 0.5f;
    u1 = 0.5f;
  }
  calculateJoins(cache, w, lineJoin, miterLimit, true);

  size_t need = 0;
  for (const VectorPath& path : cache.paths) {
    if (lineJoin == VECTOR_JOIN_ROUND) {
      need += static_cast<size_t>(path.count + path.bevelCount * (ncap + 2) + 1) * 2;
    } else {
      need += static_cast<size_t>(path.count + path.bevelCount * 5 + 1) * 2;
    }
    if (!path.closed) need += lineCap == VECTOR_CAP_ROUND ? static_cast<size_t>(ncap * 2 + 2) * 2 : 12;
  }
  VectorVertex* verts = reserveVerts(cache, need);

  for (VectorPath& path : cache.paths) {
    VectorPoint* pts = cache.points.data() + path.first;
    path.fill = nullptr;
    path.fillCount = 0;
    path.plain = nullptr;
    path.plainCount = 0;
    VectorVertex* dst = verts;
    path.stroke = dst;
    // A single point has no direction to stroke along.
    if (path.count < 2) {
      path.strokeCount = 0;
      continue;
    }
    bool loop = path.closed != 0;
    VectorPoint* p0;
    VectorPoint* p1;
    int start, end;
    if (loop) {
      p0 = &pts[path.count - 1];
      p1 = &pts[0];
      start = 0;
      end = path.count;
    } else {
      p0 = &pts[0];
      p1 = &pts[1];
      start = 1;
      end = path.count - 1;
    }
    if (!loop) {
      // Square to the curve where a curve starts the path, else to its
      // first line.
      float dx = p1->x - p0->x, dy = p1->y - p0->y;
      if (path.startDx != 0 || path.startDy != 0) {
        dx = path.startDx;
        dy = path.startDy;
      }
      normalizeDirection(&dx, &dy);
      if (lineCap == VECTOR_CAP_BUTT) {
        dst = buttCapStart(dst, *p0, dx, dy, w, -aa * 0.5f, aa, u0, u1);
      } else if (lineCap == VECTOR_CAP_SQUARE) {
        dst = buttCapStart(dst, *p0, dx, dy, w, w - aa, aa, u0, u1);
      } else {
        dst = roundCapStart(dst, *p0, dx, dy, w, ncap, u0, u1);
      }
    }
    for (int j = start; j < end; ++j) {
      if (p1->flags & (VECTOR_PT_BEVEL | VECTOR_PT_INNER_BEVEL)) {
        if (lineJoin == VECTOR_JOIN_ROUND) {
          dst = roundJoin(dst, *p0, *p1, w, w, u0, u1, ncap);
        } else {
          dst = bevelJoin(dst, *p0, *p1, w, w, u0, u1);
        }
      } else {
        dst = put(dst, p1->x + p1->dmx * w, p1->y + p1->dmy * w, u0, 1);
        dst = put(dst, p1->x - p1->dmx * w, p1->y - p1->dmy * w, u1, 1);
      }
      p0 = p1++;
    }
    if (loop) {
      dst = put(dst, verts[0].x, verts[0].y, u0, 1);
      dst = put(dst, verts[1].x, verts[1].y, u1, 1);
    } else {
      float dx = p1->x - p0->x, dy = p1->y - p0->y;
      if (path.endDx != 0 || path.endDy != 0) {
        dx = path.endDx;
        dy = path.endDy;
      }
      normalizeDirection(&dx, &dy);
      if (lineCap == VECTOR_CAP_BUTT) {
        dst = buttCapEnd(dst, *p1, dx, dy, w, -aa * 0.5f, aa, u0, u1);
      } else if (lineCap == VECTOR_CAP_SQUARE) {
        dst = buttCapEnd(dst, *p1, dx, dy, w, w - aa, aa, u0, u1);
      } else {
        dst = roundCapEnd(dst, *p1, dx, dy, w, ncap, u0, u1);
      }
    }
    path.strokeCount = static_cast<int32_t>(dst - verts);
    verts = dst;
    // Only a fold that leaves a hole over a pixel wide counts: the strip's
    // inner edge lies half a fringe past the line's, and the passes that
    // cut the hole leave its edge hard, so a line round a dot keeps its
    // middle grey rather than losing it.
    path.foldsOver = stripFoldsOver(pts, path.count, loop, w - aa * 1.5f) ? 1 : 0;
  }
  return true;
}

bool expandClip(VectorPathCache& cache) {
  size_t need = 0;
  for (const VectorPath& path : cache.paths) need += static_cast<size_t>(std::max(path.count, 0));
  VectorVertex* verts = reserveVerts(cache, need);
  for (VectorPath& path : cache.paths) {
    const VectorPoint* pts = cache.points.data() + path.first;
    path.fill = nullptr;
    path.fillCount = 0;
    path.stroke = nullptr;
    path.strokeCount = 0;
    path.plain = verts;
    for (int j = 0; j < path.count; ++j) verts = put(verts, pts[j].x, pts[j].y, 0.5f, 1);
    path.plainCount = std::max(path.count, 0);
  }
  return true;
}

}  // namespace vorel
