#include "runtime/render/vector/vector_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "platform/foundation/log.h"
#include "runtime/render/canvas2d/image_command.h"
#include "runtime/render/text/text_command.h"

namespace vorel {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kWidestStroke = 1.0e6f;
// Curves flatten until their control points lie within about a third of
// a pixel of the chord (half the square of the tolerance): the chords then
// cut so little off a curved edge that the pixels lying wholly inside it
// are drawn solid, as the browser draws them.
constexpr float kFlatness = 0.5f;

// A point's place as a key, to a 64th of a pixel: a path that comes back
// to a point it passed lands on the same key, though its arithmetic may
// have left the last bits apart.
uint64_t pointKey(const VectorPoint& p) {
  const auto cell = [](float v) {
    const float scaled = std::isfinite(v) ? std::clamp(v * 64.0f, -2.0e9f, 2.0e9f) : 0.0f;
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(scaled)));
  };
  return (static_cast<uint64_t>(cell(p.x)) << 32) | cell(p.y);
}

// A fill's outlines cut into loops where they come back to a point they
// passed: a path that runs round a ring, along a slit into its hole and
// round that becomes the ring's two loops, which wind as the whole did
// (the slit's two sides cancel). Filled whole, the slit's sides each
// drew an edge fringe and the slit showed as a seam; loops of fewer than
// three points enclose nothing and go. False when no outline was cut.
bool splitAtReturns(const VectorPathCache& from, VectorPathCache* into, std::vector<VectorPoint>& open,
                    std::unordered_map<uint64_t, size_t>& placeOf) {
  bool cut = false;
  into->clear();
  for (const VectorPathCache::Outline& outline : from.outlines) {
    auto emit = [&](size_t begin) {
      if (open.size() - begin < 3) return;
      VectorPathCache::Outline loop;
      loop.first = static_cast<int32_t>(into->outlinePoints.size());
      loop.count = static_cast<int32_t>(open.size() - begin);
      loop.closed = true;
      loop.winding = outline.winding;
      loop.windingSet = outline.windingSet;
      into->outlinePoints.insert(into->outlinePoints.end(), open.begin() + static_cast<std::ptrdiff_t>(begin),
                                 open.end());
      into->outlines.push_back(loop);
    };
    open.clear();
    placeOf.clear();
    int pieces = 0;
    // Four points or fewer enclose too little to cut.
    const bool look = outline.count > 4;
    for (int32_t i = 0; i < outline.count; ++i) {
      const VectorPoint& p = from.outlinePoints[static_cast<size_t>(outline.first + i)];
      if (!look) {
        open.push_back(p);
        continue;
      }
      auto found = placeOf.find(pointKey(p));
      if (found == placeOf.end()) {
        placeOf.emplace(pointKey(p), open.size());
        open.push_back(p);
        continue;
      }
      const size_t back = found->second;
      emit(back);
      ++pieces;
      for (size_t k = back + 1; k < open.size(); ++k) placeOf.erase(pointKey(open[k]));
      open.resize(back + 1);
      open[back].flags |= p.flags;
    }
    if (open.size() > 1) {
      emit(0);
      ++pieces;
    }
    if (pieces > 1) cut = true;
  }
  return cut;
}

bool pointsEqual(float x1, float y1, float x2, float y2, float tol) {
  float dx = x2 - x1;
  float dy = y2 - y1;
  return dx * dx + dy * dy < tol * tol;
}

float triarea2(float ax, float ay, float bx, float by, float cx, float cy) {
  float abx = bx - ax;
  float aby = by - ay;
  float acx = cx - ax;
  float acy = cy - ay;
  return acx * aby - abx * acy;
}

float polyArea(const VectorPoint* pts, int count) {
  float area = 0;
  for (int i = 2; i < count; ++i) {
    area += triarea2(pts[0].x, pts[0].y, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
  }
  return area * 0.5f;
}

float readFloat(const uint8_t* bytes, size_t length, size_t offset) {
  float value = 0;
  if (offset + 4 <= length) std::memcpy(&value, bytes + offset, 4);
  return std::isnan(value) ? 0.0f : value;
}

// Each point's unit direction to the next one of its closed outline, and
// the distance.
void setDirections(VectorPoint* pts, int count) {
  for (int j = 0; j < count; ++j) {
    VectorPoint& p0 = pts[j];
    const VectorPoint& p1 = pts[(j + 1) % count];
    p0.dx = p1.x - p0.x;
    p0.dy = p1.y - p0.y;
    p0.len = normalizeDirection(&p0.dx, &p0.dy);
  }
}

// Moves the working points of `cache` by `xform`, with their directions
// and lengths and the paths' end directions.
void transformWorkingPoints(VectorPathCache& cache, const VectorTransform& xform) {
  for (VectorPoint& p : cache.points) xform.apply(p.x, p.y, &p.x, &p.y);
  const float* m = xform.m;
  for (VectorPath& path : cache.paths) {
    setDirections(cache.points.data() + path.first, path.count);
    for (float* d : {&path.startDx, &path.endDx}) {
      float x = d[0], y = d[1];
      d[0] = m[0] * x + m[2] * y;
      d[1] = m[1] * x + m[3] * y;
    }
  }
}

// The first of the steps that is not (nearly) zero, as (dx, dy); zero
// when all are.
void firstDirection(std::initializer_list<std::pair<float, float>> steps, float* dx, float* dy) {
  *dx = 0;
  *dy = 0;
  for (const auto& [x, y] : steps) {
    if (x * x + y * y > 1e-8f) {
      *dx = x;
      *dy = y;
      return;
    }
  }
}

// Whether a path that arrives in direction a and leaves in direction b goes
// straight on (within about a degree), as where two curves of one arc meet:
// no corner, so no join there.
bool continuesStraight(float ax, float ay, float bx, float by) {
  const float dot = ax * bx + ay * by;
  const float lengths = std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
  return lengths > 0 && dot >= lengths * (1.0f - 1.0f / 4096.0f);
}

// The direction the outline arrives at its last point in: the tangent of
// the curve that ended there, else its last line; false for a lone point.
bool arrivingDirection(const VectorPathCache& cache, const VectorPathCache::Outline& outline, float* dx,
                       float* dy) {
  if (outline.endDx != 0 || outline.endDy != 0) {
    *dx = outline.endDx;
    *dy = outline.endDy;
    return true;
  }
  if (outline.count < 2) return false;
  const VectorPoint& last = cache.outlinePoints[static_cast<size_t>(outline.first + outline.count - 1)];
  const VectorPoint& before = cache.outlinePoints[static_cast<size_t>(outline.first + outline.count - 2)];
  *dx = last.x - before.x;
  *dy = last.y - before.y;
  return true;
}

// Leaving the outline's last point in (dx, dy): where the outline goes
// straight on there, that point is no corner.
void smoothLastPoint(VectorPathCache& cache, const VectorPathCache::Outline& outline, float dx, float dy) {
  float inX, inY;
  if (outline.count < 2 || !arrivingDirection(cache, outline, &inX, &inY)) return;
  if (continuesStraight(inX, inY, dx, dy)) cache.outlinePoints.back().flags &= ~VECTOR_PT_CORNER;
}

}  // namespace

void VectorPathCache::clear() {
  outlinePoints.clear();
  outlines.clear();
  points.clear();
  paths.clear();
}

std::unique_ptr<VectorContext> VectorContext::create(std::unique_ptr<VectorBackend> backend) {
  if (!backend) return nullptr;
  std::unique_ptr<VectorContext> context(new VectorContext(std::move(backend)));
  if (!context->backend_->renderCreate()) return nullptr;
  return context;
}

VectorContext::VectorContext(std::unique_ptr<VectorBackend> backend) : backend_(std::move(backend)) {
  commands_.reserve(256);
  for (VectorPathCache* cache : {&mainCache_, &rectCache_}) {
    cache->outlinePoints.reserve(128);
    cache->points.reserve(128);
    cache->outlines.reserve(16);
    cache->paths.reserve(16);
    cache->verts.reserve(256);
  }
  save();
  resetState();
}

VectorContext::~VectorContext() {
  if (backend_) {
    if (gradientTexture_) backend_->deleteTexture(gradientTexture_);
    for (int32_t id : retiredGradients_) backend_->deleteTexture(id);
  }
}

// ---------------------------------------------------------------------------
// Frames and states

void VectorContext::beginFrame(float width, float height) {
  stateCount_ = 0;
  save();
  resetState();
  tessTol_ = 0.25f;
  distTol_ = 0.01f;
  fringeWidth_ = 1.0f;
  backend_->viewport(width, height);
}

// The current path outlives the frame: a path built before a read-back is
// still there to fill after it, until beginPath.
void VectorContext::endFrame(int32_t flipY) {
  backend_->flush(flipY);
  for (int32_t id : retiredGradients_) backend_->deleteTexture(id);
  retiredGradients_.clear();
}

void VectorContext::save() {
  if (stateCount_ >= kVectorMaxStates) return;
  if (stateCount_ > 0) {
    states_[stateCount_] = states_[stateCount_ - 1];
    // Clips belong to the level that set them: restoring this copy must
    // not remove a clip that was already in force when it was saved.
    states_[stateCount_].clipMark = 0;
  }
  ++stateCount_;
}

void VectorContext::restore() {
  VectorState& current = top();
  for (; current.clipMark > 0; --current.clipMark) backend_->renderClipPop();
  if (stateCount_ >= 2) --stateCount_;
}

void VectorContext::resetState() {
  top() = VectorState();
}

// ---------------------------------------------------------------------------
// Transforms

void VectorContext::translate(float x, float y) {
  top().transform.premultiplyBy(VectorTransform::translation(x, y));
}

void VectorContext::rotate(float angle) {
  top().transform.premultiplyBy(VectorTransform::rotation(angle));
}

void VectorContext::scale(float sx, float sy) {
  top().transform.premultiplyBy(VectorTransform::scaling(sx, sy));
}

void VectorContext::transform(float a, float b, float c, float d, float e, float f) {
  top().transform.premultiplyBy(VectorTransform{{a, b, c, d, e, f}});
}

void VectorContext::setTransform(float a, float b, float c, float d, float e, float f) {
  top().transform = VectorTransform::identity();
  transform(a, b, c, d, e, f);
}

// ---------------------------------------------------------------------------
// Commands

bool VectorContext::pathHasRoom(size_t points) {
  if (commandPoints_ + points <= kVectorMaxPathPoints && cache_->outlinePoints.size() < kVectorMaxPathPoints) {
    return true;
  }
  if (!pathCut_) {
    pathCut_ = true;
    logMessage(LOG_WARNING, "A path reached %zu points: what is added to it past that is left out",
               kVectorMaxPathPoints);
  }
  return false;
}

void VectorContext::appendCommands(const float* values, size_t count) {
  if (count == 0) return;
  // Each command names one point but a curve, which names three.
  size_t points = 0;
  for (size_t k = 0; k < count;) {
    int32_t command = static_cast<int32_t>(values[k]);
    points += command == VECTOR_BEZIERTO ? 3 : command == VECTOR_CLOSE || command == VECTOR_WINDING ? 0 : 1;
    k += command == VECTOR_BEZIERTO ? 7 : command == VECTOR_CLOSE ? 1 : command == VECTOR_WINDING ? 2 : 3;
  }
  int32_t code = static_cast<int32_t>(values[0]);
  // A segment after a closed subpath starts a new subpath where the closed
  // one began (as after rect(), at its corner).
  const bool reopen = pathClosed_ && (code == VECTOR_LINETO || code == VECTOR_BEZIERTO);
  if (!pathHasRoom(points + (reopen ? 1 : 0))) return;
  commandPoints_ += points + (reopen ? 1 : 0);
  const VectorTransform& xform = top().transform;
  if (reopen) commands_.insert(commands_.end(), {float(VECTOR_MOVETO), subpathStart_[0], subpathStart_[1]});
  const size_t firstNew = commands_.size();
  commands_.insert(commands_.end(), values, values + count);
  size_t i = firstNew;
  while (i < commands_.size()) {
    const int32_t command = static_cast<int32_t>(commands_[i]);
    if (command != VECTOR_CLOSE && command != VECTOR_WINDING) pathClosed_ = false;
    switch (command) {
      case VECTOR_MOVETO:
      case VECTOR_LINETO: {
        const float* given = &values[i - firstNew + 1];
        commandX_ = given[0];
        commandY_ = given[1];
        xform.apply(commands_[i + 1], commands_[i + 2], &commands_[i + 1], &commands_[i + 2]);
        if (command == VECTOR_MOVETO || i == 0) {
          subpathStart_[0] = commands_[i + 1];
          subpathStart_[1] = commands_[i + 2];
          subpathStartGiven_[0] = given[0];
          subpathStartGiven_[1] = given[1];
        }
        i += 3;
        break;
      }
      case VECTOR_BEZIERTO:
        commandX_ = values[i - firstNew + 5];
        commandY_ = values[i - firstNew + 6];
        xform.apply(commands_[i + 1], commands_[i + 2], &commands_[i + 1], &commands_[i + 2]);
        xform.apply(commands_[i + 3], commands_[i + 4], &commands_[i + 3], &commands_[i + 4]);
        xform.apply(commands_[i + 5], commands_[i + 6], &commands_[i + 5], &commands_[i + 6]);
        i += 7;
        break;
      case VECTOR_CLOSE:
        // The current point goes back to where the subpath began.
        commandX_ = subpathStartGiven_[0];
        commandY_ = subpathStartGiven_[1];
        pathClosed_ = true;
        i += 1;
        break;
      case VECTOR_WINDING:
        i += 2;
        break;
      default:
        i += 1;
    }
  }
}

void VectorContext::beginPath() {
  commands_.clear();
  pathClosed_ = false;
  flattenedCommands_ = 0;
  commandPoints_ = 0;
  pathCut_ = false;
  mainCache_.clear();
}

void VectorContext::moveTo(float x, float y) {
  const float values[] = {VECTOR_MOVETO, x, y};
  appendCommands(values, 3);
}

void VectorContext::lineTo(float x, float y) {
  const float values[] = {VECTOR_LINETO, x, y};
  appendCommands(values, 3);
}

void VectorContext::quadTo(float cx, float cy, float x, float y) {
  float x0 = commandX_;
  float y0 = commandY_;
  const float k = 0.6666667f;
  const float values[] = {VECTOR_BEZIERTO, x0 + k * (cx - x0), y0 + k * (cy - y0),
                          x + k * (cx - x),   y + k * (cy - y),   x, y};
  appendCommands(values, 7);
}

void VectorContext::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  const float values[] = {VECTOR_BEZIERTO, c1x, c1y, c2x, c2y, x, y};
  appendCommands(values, 7);
}

void VectorContext::arc(bool anticlockwise, float cx, float cy, float r, float a0, float a1) {
  float da = a1 - a0;
  if (!std::isfinite(da)) return;
  // As the browser sweeps: a whole turn or more in the arc's own direction
  // is the whole circle; an end on the other side of the start goes round
  // the rest of the turn, so a whole turn (or a multiple) written the other
  // way is the whole circle too; anything else is the plain difference.
  if (!anticlockwise && da >= kTwoPi) {
    da = kTwoPi;
  } else if (anticlockwise && -da >= kTwoPi) {
    da = -kTwoPi;
  } else if (!anticlockwise && da < 0) {
    da = kTwoPi - std::fmod(-da, kTwoPi);
  } else if (anticlockwise && da > 0) {
    da = -(kTwoPi - std::fmod(da, kTwoPi));
  }
  if (da == 0.0f) {
    // No sweep: the arc is its start point.
    const float point[] = {static_cast<float>(commands_.empty() ? VECTOR_MOVETO : VECTOR_LINETO), cx + std::cos(a0) * r,
                           cy + std::sin(a0) * r};
    appendCommands(point, 3);
    return;
  }
  int segments = static_cast<int>(std::fabs(da) / kHalfPi + 0.5f);
  segments = std::clamp(segments, 1, 5);
  float hda = (da / static_cast<float>(segments)) / 2.0f;
  float kappa = std::fabs(4.0f / 3.0f * (1.0f - std::cos(hda)) / std::sin(hda));
  if (anticlockwise) kappa = -kappa;

  float values[3 + 5 * 7];
  size_t count = 0;
  float px = 0, py = 0, ptanx = 0, ptany = 0;
  for (int i = 0; i <= segments; ++i) {
    float a = a0 + da * (static_cast<float>(i) / static_cast<float>(segments));
    float dx = std::cos(a);
    float dy = std::sin(a);
    float x = cx + dx * r;
    float y = cy + dy * r;
    float tanx = -dy * r * kappa;
    float tany = dx * r * kappa;
    if (i == 0) {
      values[count++] = commands_.empty() ? VECTOR_MOVETO : VECTOR_LINETO;
      values[count++] = x;
      values[count++] = y;
    } else {
      values[count++] = VECTOR_BEZIERTO;
      values[count++] = px + ptanx;
      values[count++] = py + ptany;
      values[count++] = x - tanx;
      values[count++] = y - tany;
      values[count++] = x;
      values[count++] = y;
    }
    px = x;
    py = y;
    ptanx = tanx;
    ptany = tany;
  }
  appendCommands(values, count);
}

// Right along the top first, then down: the winding other sub-paths are
// counted against.
void VectorContext::rect(float x, float y, float w, float h) {
  const float values[] = {VECTOR_MOVETO, x,     y,     VECTOR_LINETO, x + w, y,
                          VECTOR_LINETO, x + w, y + h, VECTOR_LINETO, x,     y + h,
                          VECTOR_CLOSE};
  appendCommands(values, 13);
}

void VectorContext::closePath() {
  const float values[] = {VECTOR_CLOSE};
  appendCommands(values, 1);
}

void VectorContext::pathWinding(int32_t winding) {
  const float values[] = {VECTOR_WINDING, static_cast<float>(winding)};
  appendCommands(values, 2);
}

// ---------------------------------------------------------------------------
// Flattening

void VectorContext::addOutline() {
  VectorPathCache::Outline outline;
  outline.first = static_cast<int32_t>(cache_->outlinePoints.size());
  cache_->outlines.push_back(outline);
}

void VectorContext::addPoint(float x, float y, uint8_t flags) {
  VectorPathCache& cache = *cache_;
  if (cache.outlines.empty()) return;
  if (cache_ == &mainCache_ && !pathHasRoom(0)) return;
  VectorPathCache::Outline& outline = cache.outlines.back();
  if (outline.count > 0 && !cache.outlinePoints.empty()) {
    VectorPoint& last = cache.outlinePoints.back();
    if (pointsEqual(last.x, last.y, x, y, distTol_)) {
      last.flags |= flags;
      return;
    }
  }
  VectorPoint point;
  point.x = x;
  point.y = y;
  point.flags = flags;
  cache.outlinePoints.push_back(point);
  ++outline.count;
}

void VectorContext::tesselateBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                    float y4, int level, uint8_t flags) {
  // Iterative on the second half, recursive on the first: at most ten
  // levels deep. A curve with a coordinate that is not finite never gets
  // flat enough: it becomes a straight line to its end.
  if (level == 0 && !(std::isfinite(x1 + y1 + x2 + y2 + x3 + y3 + x4 + y4))) {
    addPoint(x4, y4, flags);
    return;
  }
  while (level <= 10) {
    float dx = x4 - x1;
    float dy = y4 - y1;
    float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    if ((d2 + d3) * (d2 + d3) < kFlatness * tessTol_ * (dx * dx + dy * dy)) {
      addPoint(x4, y4, flags);
      return;
    }
    float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    tesselateBezier(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
    x1 = x1234;
    y1 = y1234;
    x2 = x234;
    y2 = y234;
    x3 = x34;
    y3 = y34;
    ++level;
  }
}

void VectorContext::flattenPaths(bool forStroke) {
  VectorPathCache& cache = *cache_;
  size_t i = flattenedCommands_;
  size_t end = commands_.size();
  while (i < end) {
    switch (static_cast<int32_t>(commands_[i])) {
      case VECTOR_MOVETO:
        addOutline();
        addPoint(commands_[i + 1], commands_[i + 2], VECTOR_PT_CORNER);
        i += 3;
        break;
      case VECTOR_LINETO:
        if (cache.outlines.empty()) addOutline();
        if (!cache.outlinePoints.empty() && cache.outlines.back().count > 0) {
          const VectorPoint& last = cache.outlinePoints.back();
          if (!pointsEqual(last.x, last.y, commands_[i + 1], commands_[i + 2], distTol_)) {
            smoothLastPoint(cache, cache.outlines.back(), commands_[i + 1] - last.x, commands_[i + 2] - last.y);
          }
        }
        addPoint(commands_[i + 1], commands_[i + 2], VECTOR_PT_CORNER);
        cache.outlines.back().endDx = cache.outlines.back().endDy = 0;
        i += 3;
        break;
      case VECTOR_BEZIERTO:
        if (!cache.outlinePoints.empty() && !cache.outlines.empty()) {
          VectorPathCache::Outline& outline = cache.outlines.back();
          const VectorPoint last = cache.outlinePoints.back();
          const float* c = &commands_[i + 1];
          float leaveX, leaveY;
          firstDirection({{c[0] - last.x, c[1] - last.y}, {c[2] - last.x, c[3] - last.y},
                          {c[4] - last.x, c[5] - last.y}},
                         &leaveX, &leaveY);
          if (outline.count == 1) {
            outline.startDx = leaveX;
            outline.startDy = leaveY;
          } else {
            smoothLastPoint(cache, outline, leaveX, leaveY);
          }
          tesselateBezier(last.x, last.y, c[0], c[1], c[2], c[3], c[4], c[5], 0, VECTOR_PT_CORNER);
          firstDirection({{c[4] - c[2], c[5] - c[3]}, {c[4] - c[0], c[5] - c[1]}, {c[4] - last.x, c[5] - last.y}},
                         &outline.endDx, &outline.endDy);
        }
        i += 7;
        break;
      case VECTOR_CLOSE:
        if (!cache.outlines.empty()) cache.outlines.back().closed = true;
        i += 1;
        break;
      case VECTOR_WINDING:
        if (!cache.outlines.empty()) {
          cache.outlines.back().winding = static_cast<int32_t>(commands_[i + 1]);
          cache.outlines.back().windingSet = true;
        }
        i += 2;
        break;
      default:
        i += 1;
    }
  }
  flattenedCommands_ = end;
  preparePaths(cache, forStroke);
}

void VectorContext::preparePaths(VectorPathCache& cache, bool forStroke) {
  cache.points = cache.outlinePoints;
  cache.paths.clear();
  cache.bounds[0] = cache.bounds[1] = 1e6f;
  cache.bounds[2] = cache.bounds[3] = -1e6f;
  float firstArea = 0.0f;
  for (const VectorPathCache::Outline& outline : cache.outlines) {
    VectorPath path;
    path.first = outline.first;
    path.count = outline.count;
    path.closed = outline.closed ? 1 : 0;
    path.winding = outline.winding;
    path.startDx = outline.startDx;
    path.startDy = outline.startDy;
    path.endDx = outline.endDx;
    path.endDy = outline.endDy;
    VectorPoint* pts = cache.points.data() + path.first;
    bool endsAtStart = false;
    if (path.count >= 2) {
      const VectorPoint& last = pts[path.count - 1];
      if (pointsEqual(last.x, last.y, pts[0].x, pts[0].y, distTol_)) {
        --path.count;
        endsAtStart = true;
      }
    }
    // Where the outline goes straight on at its start (a whole circle) there
    // is no corner.
    bool straightAtStart = false;
    if ((path.closed || endsAtStart) && path.count > 2) {
      float inX = endsAtStart ? path.endDx : 0, inY = endsAtStart ? path.endDy : 0;
      if (inX == 0 && inY == 0) {
        inX = pts[0].x - pts[path.count - 1].x;
        inY = pts[0].y - pts[path.count - 1].y;
      }
      float outX = path.startDx, outY = path.startDy;
      if (outX == 0 && outY == 0) {
        outX = pts[1].x - pts[0].x;
        outY = pts[1].y - pts[0].y;
      }
      straightAtStart = continuesStraight(inX, inY, outX, outY);
    }
    if (endsAtStart && !path.closed && forStroke && !straightAtStart) {
      ++path.count;  // an open stroke back to a corner: its caps, no join
    } else {
      if (endsAtStart) path.closed = 1;
      if (path.closed && straightAtStart) pts[0].flags &= ~VECTOR_PT_CORNER;
    }
    if (path.count > 2) {
      float area = polyArea(pts, path.count);
      // Without an explicit winding, a subpath that runs against the first
      // one is a hole, as the non-zero rule makes it (a ring drawn as two
      // circles of opposite directions).
      if (!outline.windingSet && area != 0.0f) {
        if (firstArea == 0.0f) {
          firstArea = area;
        } else if ((area > 0.0f) != (firstArea > 0.0f)) {
          path.winding = VECTOR_HOLE;
        }
      }
      if ((path.winding == VECTOR_SOLID && area < 0.0f) || (path.winding == VECTOR_HOLE && area > 0.0f)) {
        std::reverse(pts, pts + path.count);
        // Run backwards, the path leaves where it ended, the other way.
        const float startDx = path.startDx, startDy = path.startDy;
        path.startDx = -path.endDx;
        path.startDy = -path.endDy;
        path.endDx = -startDx;
        path.endDy = -startDy;
      }
    }
    setDirections(pts, path.count);
    for (int j = 0; j < path.count; ++j) {
      cache.bounds[0] = std::min(cache.bounds[0], pts[j].x);
      cache.bounds[1] = std::min(cache.bounds[1], pts[j].y);
      cache.bounds[2] = std::max(cache.bounds[2], pts[j].x);
      cache.bounds[3] = std::max(cache.bounds[3], pts[j].y);
    }
    cache.paths.push_back(path);
  }
}

// ---------------------------------------------------------------------------
// Drawing

VectorPaint VectorContext::transformedPaint(const VectorPaint& source) const {
  VectorPaint paint = source;
  paint.transform.multiply(state().transform);
  return paint;
}

void VectorContext::fill() {
  const VectorState& current = state();
  VectorPaint paint = transformedPaint(current.fill);
  paint.innerColor.a *= current.alpha;
  paint.outerColor.a *= current.alpha;
  flattenPaths();
  VectorPathCache* shape = cache_;
  if (splitAtReturns(*cache_, &fillLoops_, loopPoints_, loopPlaces_)) {
    preparePaths(fillLoops_);
    shape = &fillLoops_;
  }
  if (!expandFill(*shape, fringeWidth_, VECTOR_JOIN_MITER, 2.4f)) return;
  if (shape->paths.empty()) return;
  backend_->renderFill(paint, current.composite, current.scissor, fringeWidth_, shape->bounds, shape->paths.data(),
                       static_cast<int32_t>(shape->paths.size()));
}

void VectorContext::stroke() {
  const VectorState& current = state();
  const float* m = current.transform.m;
  // The pen is a circle of the line width in the path's own space: under a
  // transform that stretches one way more than another (or shears) the
  // outline is built there and transformed, so the line's width follows
  // the transform as its path does.
  const float sx = std::hypot(m[0], m[1]);
  const float sy = std::hypot(m[2], m[3]);
  const float shear = m[0] * m[2] + m[1] * m[3];
  const float largest = std::max(sx, sy);
  const bool uniform = std::fabs(sx - sy) <= 1e-4f * largest && std::fabs(shear) <= 1e-4f * largest * largest;
  const float det = m[0] * m[3] - m[1] * m[2];
  if (!uniform && !(std::fabs(det) > 1e-12f)) return;  // a flattened space: the outline has no area
  // Canvas pixels per unit of the space the outline is built in.
  const float scale = uniform ? sx : std::sqrt(std::fabs(det));
  // As wide as asked: a wide line's caps and joins reach as far as the
  // browser's do. Bounded far past any canvas, where the outline's
  // coordinates still hold a fraction of a pixel.
  float width = std::clamp(current.strokeWidth * scale, 0.0f, kWidestStroke);
  if (std::isnan(width)) width = 0.0f;
  VectorPaint paint = transformedPaint(current.stroke);
  if (width < fringeWidth_) {
    // Thinner than a pixel: drawn one pixel wide, as faint as the share of
    // the pixel the line covers (a half-pixel line at half the alpha), as
    // the browser draws it.
    float alpha = std::clamp(width / fringeWidth_, 0.0f, 1.0f);
    paint.innerColor.a *= alpha;
    paint.outerColor.a *= alpha;
    width = fringeWidth_;
  }
  paint.innerColor.a *= current.alpha;
  paint.outerColor.a *= current.alpha;
  flattenPaths(true);
  float fringe = fringeWidth_;
  float tolerance = tessTol_;
  if (!uniform) {
    // The edge's fringe at most a pixel wide whichever way the space
    // stretches.
    width /= scale;
    fringe /= largest;
    tolerance /= largest;
    transformWorkingPoints(*cache_, current.transform.inverse());
  }
  if (!expandStroke(*cache_, width * 0.5f + fringe * 0.5f, fringe, current.lineCap, current.lineJoin,
                    current.miterLimit, tolerance)) {
    return;
  }
  if (cache_->paths.empty()) return;
  if (!uniform) {
    for (const VectorPath& path : cache_->paths) {
      auto* vertices = const_cast<VectorVertex*>(path.stroke);
      for (int32_t k = 0; vertices && k < path.strokeCount; ++k) {
        current.transform.apply(vertices[k].x, vertices[k].y, &vertices[k].x, &vertices[k].y);
      }
    }
  }
  backend_->renderStroke(paint, current.composite, current.scissor, fringe, width, cache_->paths.data(),
                         static_cast<int32_t>(cache_->paths.size()));
}

std::shared_ptr<const VectorClipOutlines> VectorContext::clip() {
  // Every clip is handed on, an empty one too: it leaves nothing inside,
  // and each clip of a level must meet its own pop at restore().
  ++top().clipMark;
  auto outlines = std::make_shared<VectorClipOutlines>();
  flattenPaths();
  calculateJoins(*cache_, 0.0f, VECTOR_JOIN_MITER, 2.4f);
  if (!expandClip(*cache_)) cache_->paths.clear();
  for (const VectorPath& path : cache_->paths) {
    if (path.plainCount > 0 && path.plain) outlines->emplace_back(path.plain, path.plain + path.plainCount);
  }
  backend_->renderClip(state().composite, cache_->paths.data(), static_cast<int32_t>(cache_->paths.size()));
  return outlines;
}

void VectorContext::clipTo(const VectorClipOutlines& outlines) {
  ++top().clipMark;
  std::vector<VectorPath> paths(outlines.size());
  for (size_t i = 0; i < outlines.size(); ++i) {
    paths[i].closed = 1;
    paths[i].plain = outlines[i].data();
    paths[i].plainCount = static_cast<int32_t>(outlines[i].size());
  }
  backend_->renderClip(state().composite, paths.data(), static_cast<int32_t>(paths.size()));
}

void VectorContext::fillCurrentCache(const VectorPaint& paint, const CompositeState& composite) {
  if (!expandFill(*cache_, fringeWidth_, VECTOR_JOIN_MITER, 2.4f)) return;
  if (cache_->paths.empty()) return;
  backend_->renderFill(paint, composite, state().scissor, fringeWidth_, cache_->bounds, cache_->paths.data(),
                       static_cast<int32_t>(cache_->paths.size()));
}

void VectorContext::fillRect(float x, float y, float w, float h) {
  cache_ = &rectCache_;
  rectCache_.clear();
  const VectorTransform& xform = state().transform;
  const float corners[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
  VectorPathCache::Outline outline;
  outline.first = 0;
  outline.count = 4;
  outline.closed = true;
  for (int i = 0; i < 4; ++i) {
    VectorPoint point;
    xform.apply(corners[i * 2], corners[i * 2 + 1], &point.x, &point.y);
    point.flags = VECTOR_PT_CORNER;
    rectCache_.outlinePoints.push_back(point);
  }
  rectCache_.outlines.push_back(outline);
  preparePaths(rectCache_);
  const VectorState& current = state();
  VectorPaint paint = transformedPaint(current.fill);
  paint.innerColor.a *= current.alpha;
  paint.outerColor.a *= current.alpha;
  fillCurrentCache(paint, current.composite);
  cache_ = &mainCache_;
}

void VectorContext::clearRect(float x, float y, float w, float h) {
  cache_ = &rectCache_;
  rectCache_.clear();
  const VectorTransform& xform = state().transform;
  const float corners[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
  VectorPathCache::Outline outline;
  outline.count = 4;
  outline.closed = true;
  for (int i = 0; i < 4; ++i) {
    VectorPoint point;
    xform.apply(corners[i * 2], corners[i * 2 + 1], &point.x, &point.y);
    point.flags = VECTOR_PT_CORNER;
    rectCache_.outlinePoints.push_back(point);
  }
  rectCache_.outlines.push_back(outline);
  preparePaths(rectCache_);
  // An opaque source that blends to nothing: the pixels under the
  // rectangle go, and only those (a composite that keeps nothing of the
  // destination would clear all the target outside the rectangle too).
  VectorPaint paint = VectorPaint::solid(VectorColor{0, 0, 0, 1});
  CompositeState erase;
  erase.srcRGB = erase.srcAlpha = VECTOR_ZERO;
  erase.dstRGB = erase.dstAlpha = VECTOR_ONE_MINUS_SRC_ALPHA;
  fillCurrentCache(paint, erase);
  cache_ = &mainCache_;
}

// ---------------------------------------------------------------------------
// Paints and state

void VectorContext::setFillColor(uint32_t rgba) {
  top().fill = VectorPaint::solid(VectorColor::fromRGBA(rgba));
}

void VectorContext::setStrokeColor(uint32_t rgba) {
  top().stroke = VectorPaint::solid(VectorColor::fromRGBA(rgba));
}

VectorPaint VectorContext::gradientPaint(int32_t kind, const uint8_t* bytes, size_t length) {
  bool radial = kind != VECTOR_GRADIENT_LINEAR;
  size_t header = radial ? 24 : 16;
  size_t stopCount = (bytes && length >= header) ? (length - header) / 8 : 0;
  uint8_t ramp[1024 * 4];
  bakeGradientRamp(stopCount ? bytes + header : nullptr, stopCount, ramp);
  if (gradientTexture_) retiredGradients_.push_back(gradientTexture_);
  gradientTexture_ = backend_->createTexture(VECTOR_TEXTURE_RGBA, 1024, 1, VECTOR_IMAGE_NEAREST, ramp);

  VectorPaint paint;
  paint.innerColor = paint.outerColor = VectorColor{1, 1, 1, 1};
  paint.image = gradientTexture_;
  if (!radial) {
    float x0 = readFloat(bytes, length, 0), y0 = readFloat(bytes, length, 4);
    float x1 = readFloat(bytes, length, 8), y1 = readFloat(bytes, length, 12);
    // The ramp runs along the line from (x0, y0) to (x1, y1): the paint
    // space's x axis is that line, so a point samples the ramp at its
    // projection onto it (horizontal gradients map x straight to the ramp).
    float dx = x1 - x0;
    float dy = y1 - y0;
    paint.transform = VectorTransform{{dx, dy, -dy, dx, x0, y0}};
    paint.extent[0] = 1;
    paint.extent[1] = 1;
    paint.radius = 0;
    paint.feather = 0;
    paint.kind = VECTOR_GRADIENT_LINEAR;
    if (dx * dx + dy * dy < 1e-12f) {
      // A gradient without length paints nothing.
      paint.innerColor = paint.outerColor = VectorColor{};
    }
  } else {
    float x0 = readFloat(bytes, length, 0), y0 = readFloat(bytes, length, 4), r0 = readFloat(bytes, length, 8);
    float x1 = readFloat(bytes, length, 12), y1 = readFloat(bytes, length, 16), r1 = readFloat(bytes, length, 20);
    // The ramp runs from the first circle (t = 0) to the second (t = 1):
    // paint space has the first centre at its origin; the extent is the
    // step to the second centre, radius the first radius, feather the
    // radius's growth (see the back end's two-circle shader).
    paint.transform = VectorTransform::translation(x0, y0);
    paint.extent[0] = x1 - x0;
    paint.extent[1] = y1 - y0;
    paint.radius = std::max(0.0f, r0);
    paint.feather = std::max(0.0f, r1) - paint.radius;
    paint.kind = VECTOR_GRADIENT_RADIAL;
  }
  return paint;
}

void VectorContext::setFillGradient(int32_t kind, const uint8_t* bytes, size_t length) {
  top().fill = gradientPaint(kind, bytes, length);
}

void VectorContext::setStrokeGradient(int32_t kind, const uint8_t* bytes, size_t length) {
  top().stroke = gradientPaint(kind, bytes, length);
}

void VectorContext::setStrokeWidth(float width) {
  top().strokeWidth = width;
}

float VectorContext::strokeWidth() const {
  return state().strokeWidth;
}

void VectorContext::setLineCap(int32_t cap) {
  top().lineCap = (cap == VECTOR_CAP_ROUND || cap == VECTOR_CAP_SQUARE) ? cap : VECTOR_CAP_BUTT;
}

void VectorContext::setLineJoin(int32_t join) {
  top().lineJoin = (join == VECTOR_JOIN_ROUND || join == VECTOR_JOIN_BEVEL) ? join : VECTOR_JOIN_MITER;
}

void VectorContext::setMiterLimit(float limit) {
  if (limit > 0 && std::isfinite(limit)) top().miterLimit = limit;
}

void VectorContext::setGlobalAlpha(float alpha) {
  top().alpha = alpha;
}

void VectorContext::setCompositeOperation(int32_t operation) {
  top().composite = compositeForOperation(operation);
}

void VectorContext::addTextCommand(std::unique_ptr<TextCommand> command) {
  if (!command) return;
  const VectorState& current = state();
  VectorPaint paint = transformedPaint(command->stroke ? current.stroke : current.fill);
  paint.innerColor.a *= current.alpha;
  paint.outerColor.a *= current.alpha;
  backend_->renderText(std::move(command), current.composite, paint, current.scissor);
}

void VectorContext::addImageCommand(std::unique_ptr<ImageCommand> command) {
  if (!command) return;
  const VectorState& current = state();
  // An image is faded by the global alpha only: the fill style's own alpha
  // is no part of drawing an image.
  VectorPaint paint = current.fill;
  paint.innerColor = paint.outerColor = VectorColor{1, 1, 1, current.alpha};
  backend_->renderImage(std::move(command), current.composite, paint, current.scissor);
}

// ---------------------------------------------------------------------------
// Gradient ramps

void bakeGradientRamp(const uint8_t* stops, size_t stopCount, uint8_t ramp[1024 * 4]) {
  std::memset(ramp, 0, 1024 * 4);
  if (!stops || stopCount == 0) return;
  struct Stop {
    float offset;
    VectorColor color;
  };
  std::vector<Stop> list;
  list.reserve(stopCount + 2);
  for (size_t i = 0; i < stopCount; ++i) {
    float offset;
    uint32_t rgba;
    std::memcpy(&offset, stops + i * 8, 4);
    std::memcpy(&rgba, stops + i * 8 + 4, 4);
    if (std::isnan(offset)) offset = 0;
    list.push_back({offset, VectorColor::fromRGBA(rgba)});
  }
  list.insert(list.begin(), Stop{0.0f, list.front().color});
  list.push_back(Stop{1.0f, list.back().color});
  // Texel i holds the colour at offset i / 1023, so both ends are exactly
  // the first and the last stop. Between the stops around an offset the
  // colour is interpolated; of stops at one offset the last one holds from
  // there on.
  size_t k = 0;
  for (int i = 0; i < 1024; ++i) {
    float at = static_cast<float>(i) / 1023.0f;
    while (k + 1 < list.size() && list[k + 1].offset <= at) ++k;
    const Stop& a = list[k];
    const Stop& b = k + 1 < list.size() ? list[k + 1] : list[k];
    float span = b.offset - a.offset;
    float t = span > 0 ? std::clamp((at - a.offset) / span, 0.0f, 1.0f) : 0.0f;
    uint8_t* texel = ramp + i * 4;
    texel[0] = static_cast<uint8_t>(std::lround((a.color.r + (b.color.r - a.color.r) * t) * 255));
    texel[1] = static_cast<uint8_t>(std::lround((a.color.g + (b.color.g - a.color.g) * t) * 255));
    texel[2] = static_cast<uint8_t>(std::lround((a.color.b + (b.color.b - a.color.b) * t) * 255));
    texel[3] = static_cast<uint8_t>(std::lround((a.color.a + (b.color.a - a.color.a) * t) * 255));
  }
}

}  // namespace vorel
