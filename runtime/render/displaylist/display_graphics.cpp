/*
 * Records drawing calls as paths of float codes and coordinates, and keeps a running box around
 * them. beginFill, beginGradientFill and lineStyle add a path and make it current; the drawing
 * calls then write into the current fill and stroke, widen the box through extendX and extendY,
 * and move the pen. Order matters: a shape drawn with no current path widens the box but records
 * nothing, and a line's padding counts only for points added after lineStyle. A shape node takes
 * its own bounds from the graphics it owns.
 */
#include "runtime/render/displaylist/display_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorel {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

// alpha × 255 as an unsigned integer's low byte. Out-of-range values wrap like
// an integer conversion would; NaN and values beyond 64 bits give 0 instead
// of undefined behaviour.
uint32_t alphaByte(float alpha) {
  // The cast drops the fraction and the mask keeps the low 8 bits: 0.5 gives 127.5, so 127; 1
  // gives 255; 2 gives 510, which wraps to 254.
  double v = static_cast<double>(alpha) * 255.0;
  if (!(std::fabs(v) < 9.2e18)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFF;
}

}  // namespace

uint32_t packFillColour(int32_t colour, float alpha) {
  auto word = static_cast<uint32_t>(colour);
  uint32_t rgba = (word << 8) | alphaByte(alpha);
  if (word & 0xFF000000u) rgba |= 0xFF000000u;
  return rgba;
}

float GradientFillPath::matrixValue(int index) const {
  float v;
  std::memcpy(&v, &gradient[static_cast<size_t>(index)], sizeof v);
  return v;
}

// Stop k has its ratio at word 6 + 2k, so stop 1 reads word 8. The index is not checked: it must
// be from 0 to stopCount() - 1.
float GradientFillPath::stopRatio(int32_t stop) const {
  float v;
  std::memcpy(&v, &gradient[6 + 2 * static_cast<size_t>(stop)], sizeof v);
  return v;
}

// ---- DisplayGraphics ----

DisplayGraphics::DisplayGraphics(DisplayListHost& host, DisplayShape* ownerShape)
    : DisplayObject(host, kDisplayKindGraphics, ownerShape == nullptr) {
  owner_ = ownerShape;
  ownerId = ownerShape ? static_cast<int32_t>(ownerShape->id()) : static_cast<int32_t>(id());
}

DisplayGraphics::~DisplayGraphics() = default;

void DisplayGraphics::computeOwnBounds(DisplayRect& rect) { rect = contentBounds; }

// The extent starts inverted, so a first v of 10 with padLow 1 and padHigh 2 gives minX 9, maxX 12
// and width 3. The height stays negative until extendY has run too, so callers use the two in
// pairs.
void DisplayGraphics::extendX(float v) {
  minX = std::min(minX, v - static_cast<float>(padLow));
  maxX = std::max(maxX, v + static_cast<float>(padHigh));
  contentBounds = {minX, minY, std::ceil(maxX - minX), std::ceil(maxY - minY)};
}

void DisplayGraphics::extendY(float v) {
  minY = std::min(minY, v - static_cast<float>(padLow));
  maxY = std::max(maxY, v + static_cast<float>(padHigh));
  contentBounds = {minX, minY, std::ceil(maxX - minX), std::ceil(maxY - minY)};
}

void DisplayGraphics::setPen(float px, float py) {
  // moveTo only notes a position. It joins the box here, once something is drawn from it, so a
  // moveTo with nothing after it does not widen the bounds.
  if (!penIncluded) {
    extendX(penX);
    extendY(penY);
    penIncluded = true;
  }
  penX = px;
  penY = py;
  extendX(px);
  extendY(py);
}

void DisplayGraphics::markChanged() {
  changed = 1;
  invalidate(true);
}

void DisplayGraphics::append(std::initializer_list<float> values) {
  if (currentFill_) currentFill_->data.insert(currentFill_->data.end(), values);
  if (currentStroke_) currentStroke_->data.insert(currentStroke_->data.end(), values);
}

void DisplayGraphics::beginFill(int32_t colour, float alpha) {
  auto path = std::make_unique<FillPath>(packFillColour(colour, alpha));
  GraphicsPath* fill = path.get();
  auto at = paths_.end();
  // The new fill goes in just before the current stroke's path, so the stroke stays after it in
  // paths_.
  if (currentStroke_) {
    at = std::find_if(paths_.begin(), paths_.end(),
                      [&](const std::unique_ptr<GraphicsPath>& p) { return p.get() == currentStroke_; });
  }
  paths_.insert(at, std::move(path));
  currentFill_ = fill;
  // The size includes the new path, so from the second path on the data opens with a move to the
  // pen: 1, 10, 20 for a pen at (10, 20).
  if (paths_.size() >= 2) fill->data.insert(fill->data.end(), {float(kDisplayPathMoveTo), penX, penY});
  markChanged();
}

void DisplayGraphics::beginGradientFill(int32_t gradientType, int32_t n, const void* words) {
  auto path = std::make_unique<GradientFillPath>();
  // Two stops take 6 + 2 * 2 = 10 words, or 40 bytes; a negative n counts as no stops. The caller
  // must supply that many words, as the copy reads them all.
  size_t count = 6 + 2 * static_cast<size_t>(n > 0 ? n : 0);
  path->gradientType = gradientType;
  path->gradientSize = static_cast<int32_t>(count * 4);
  path->gradient.resize(count);
  std::memcpy(path->gradient.data(), words, count * sizeof(uint32_t));
  GraphicsPath* fill = path.get();
  paths_.push_back(std::move(path));
  currentFill_ = fill;
  if (paths_.size() >= 2) fill->data.insert(fill->data.end(), {float(kDisplayPathMoveTo), penX, penY});
  markChanged();
}

void DisplayGraphics::endFill() { currentFill_ = nullptr; }

void DisplayGraphics::lineStyle(int32_t thickness, int32_t colour, float alpha) {
  if (thickness <= 0) {
    currentStroke_ = nullptr;
    padLow = padHigh = 0;
    return;
  }
  // padLow and padHigh are how far the line reaches below and above a coordinate. Widths other
  // than 1 and 3 use (thickness + 1) / 2, rounded down, on both sides: 2 gives 1, 5 gives 3. The
  // 64-bit sum keeps the largest thickness from overflowing.
  if (thickness == 1) {
    padLow = 0;
    padHigh = 1;
  } else if (thickness == 3) {
    padLow = 1;
    padHigh = 2;
  } else {
    padLow = padHigh = static_cast<int32_t>((static_cast<int64_t>(thickness) + 1) / 2);
  }
  auto path = std::make_unique<StrokePath>(thickness, packFillColour(colour, alpha));
  // The stroke starts where the pen is. (Assigned, not inserted at the end
  // of the new, empty list: GCC 12 then warns of an overflow that cannot
  // happen, a known false alarm of its range insert.)
  path->data = {float(kDisplayPathMoveTo), penX, penY};
  currentStroke_ = path.get();
  paths_.push_back(std::move(path));
  markChanged();
}

void DisplayGraphics::moveTo(float px, float py) {
  append({float(kDisplayPathMoveTo), px, py});
  penIncluded = false;
  penX = px;
  penY = py;
  markChanged();
}

void DisplayGraphics::lineTo(float px, float py) {
  append({float(kDisplayPathLineTo), px, py});
  setPen(px, py);
  markChanged();
}

void DisplayGraphics::curveTo(float cx, float cy, float ax, float ay) {
  append({float(kDisplayPathQuadTo), cx, cy, ax, ay});
  // A quadratic curve stays inside the triangle of its start, control and anchor points. Adding
  // the points avoids solving for its extremes, though the box may be larger than the curve.
  extendX(cx);
  extendY(cy);
  extendX(ax);
  extendY(ay);
  setPen(ax, ay);
  markChanged();
}

void DisplayGraphics::cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay) {
  append({float(kDisplayPathCubicTo), c1x, c1y, c2x, c2y, ax, ay});
  extendX(c1x);
  extendY(c1y);
  extendX(c2x);
  extendY(c2y);
  extendX(ax);
  extendY(ay);
  setPen(ax, ay);
  markChanged();
}

void DisplayGraphics::appendRectPath(float rx, float ry, float w, float h) {
  append({float(kDisplayPathMoveTo), rx, ry});
  append({float(kDisplayPathLineTo), rx + w, ry});
  append({float(kDisplayPathLineTo), rx + w, ry + h});
  append({float(kDisplayPathLineTo), rx, ry + h});
  append({float(kDisplayPathLineTo), rx, ry});
}

void DisplayGraphics::drawRect(float rx, float ry, float w, float h) {
  appendRectPath(rx, ry, w, h);
  extendX(rx + w);
  extendY(ry + h);
  setPen(rx, ry);
  markChanged();
}

void DisplayGraphics::drawRoundRect(float rx0, float ry0, float w, float h, float ew, float eh) {
  float radiusX = ew / 2;
  if (radiusX < 0) {
    appendRectPath(rx0, ry0, w, h);
  } else {
    float radiusY = eh == -1 ? radiusX : eh / 2;
    if (radiusY < 0) {
      appendRectPath(rx0, ry0, w, h);
    } else {
      // Radii stop at half a side. Where both reach it no straight edge is left and one ellipse is
      // drawn: a 40 by 40 box with ew and eh 60 gets radii of 20, a circle.
      radiusX = std::min(radiusX, w / 2);
      radiusY = std::min(radiusY, h / 2);
      if (radiusX == w / 2 && radiusY == h / 2) {
        appendArc(rx0 + radiusX, ry0 + radiusY, radiusX, radiusY, 0, kTwoPi, false);
      } else {
        float R = rx0 + w, B = ry0 + h;
        // Starts on the right edge and goes round by the bottom, left and top, with the
        // rectangle's own corners as the curves' control points.
        append({float(kDisplayPathMoveTo), R, B - radiusY});
        append({float(kDisplayPathQuadTo), R, B, R - radiusX, B});
        append({float(kDisplayPathLineTo), rx0 + radiusX, B});
        append({float(kDisplayPathQuadTo), rx0, B, rx0, B - radiusY});
        append({float(kDisplayPathLineTo), rx0, ry0 + radiusY});
        append({float(kDisplayPathQuadTo), rx0, ry0, rx0 + radiusX, ry0});
        append({float(kDisplayPathLineTo), R - radiusX, ry0});
        append({float(kDisplayPathQuadTo), R, ry0, R, ry0 + radiusY});
        append({float(kDisplayPathLineTo), R, B - radiusY});
      }
    }
  }
  extendX(rx0);
  extendY(ry0);
  extendX(rx0 + w);
  extendY(ry0 + h);
  float penRadiusY = eh != 0 ? eh / 2 : ew / 2;
  setPen(rx0 + w, ry0 + h - penRadiusY);
  markChanged();
}

void DisplayGraphics::drawCircle(float cx, float cy, float r) {
  appendArc(cx, cy, r, r, 0, kTwoPi, false);
  // The margin of 1 and 2 comes on top of the line padding: radius 10 around x 50 with no line
  // spans 39 to 62, a width of 23.
  extendX(cx - r - 1);
  extendY(cy - r - 1);
  extendX(cx + r + 2);
  extendY(cy + r + 2);
  setPen(cx + r, cy);
  markChanged();
}

void DisplayGraphics::drawEllipse(float ex, float ey, float w, float h) {
  appendArc(ex + w / 2, ey + h / 2, w / 2, h / 2, 0, kTwoPi, false);
  extendX(ex - 1);
  extendY(ey - 1);
  extendX(ex + w + 2);
  extendY(ey + h + 2);
  setPen(ex + w, ey + h / 2);
  markChanged();
}

void DisplayGraphics::drawArc(float cx, float cy, float r, float startAngle, float endAngle, int32_t anticlockwise) {
  // appendArc opens with a move unless the path's reference point equals the arc's start. With the
  // pen as reference, an arc starting exactly there continues the path unbroken.
  if (currentFill_) {
    currentFill_->referenceX = penX;
    currentFill_->referenceY = penY;
  }
  if (currentStroke_) {
    currentStroke_->referenceX = penX;
    currentStroke_->referenceY = penY;
  }
  float end = endAngle;
  bool ccw = anticlockwise == 1;
  // Puts the end ahead of the start in the drawing direction by one turn where needed: clockwise
  // from 3 to 1 runs to about 7.28, and equal angles end up a full turn apart.
  if (ccw) {
    if (startAngle <= end) end -= kTwoPi;
  } else if (startAngle >= end) {
    end += kTwoPi;
  }
  appendArc(cx, cy, r, r, startAngle, end, ccw);
  // The box helper sweeps from its first angle up to its second, so an anticlockwise arc passes
  // them swapped. It adds the full turn itself, hence endAngle and not end.
  if (anticlockwise != 0) {
    extendByArcBox(cx, cy, r, endAngle, startAngle);
  } else {
    extendByArcBox(cx, cy, r, startAngle, endAngle);
  }
  setPen(cx + std::cos(endAngle) * r, cy + std::sin(endAngle) * r);
  markChanged();
}

void DisplayGraphics::appendArc(float cx, float cy, float rx, float ry, float g, float e, bool ccw) {
  if (!currentFill_ && !currentStroke_) return;
  // For a clockwise arc from g = 1, h is 1 and the first segment ends on the quarter line at about
  // 1.571. A start less than 0.001 short of a line counts as on it, which avoids a sliver of a
  // segment.
  float h = std::fmod(g, kHalfPi);
  if (kHalfPi - h < 0.001f) h -= kHalfPi;
  float l = ccw ? std::max(g - kHalfPi - h, e) : std::min(g + (kHalfPi - h), e);
  float startX = cx + rx * std::cos(g), startY = cy + ry * std::sin(g);
  for (GraphicsPath* path : {currentFill_, currentStroke_}) {
    if (path && (path->referenceX != startX || path->referenceY != startY)) {
      path->data.insert(path->data.end(), {float(kDisplayPathMoveTo), startX, startY});
    }
  }
  float prevX = startX, prevY = startY;
  for (int segment = 0; segment < 4; ++segment) {
    // Control points lie along the tangents at 4/3 * tan(angle / 4) of the radius. A quarter turn
    // gives about 0.552, so radius 100 puts the first one about 55.2 from the start.
    // Anticlockwise, k is negative and turns the tangents round.
    float k = std::tan((l - g) / 4) * 4 / 3;
    float endX = cx + rx * std::cos(l), endY = cy + ry * std::sin(l);
    float c1x = prevX - rx * std::sin(g) * k, c1y = prevY + ry * std::cos(g) * k;
    float c2x = endX + rx * std::sin(l) * k, c2y = endY - ry * std::cos(l) * k;
    append({float(kDisplayPathCubicTo), c1x, c1y, c2x, c2y, endX, endY});
    if (l == e) break;
    g = l;
    l = ccw ? std::max(l - kHalfPi, e) : std::min(l + kHalfPi, e);
    prevX = endX;
    prevY = endY;
  }
}

void DisplayGraphics::extendByArcBox(float cx, float cy, float r, float a, float b) {
  if (std::fabs(a - b) < 0.01f) {
    extendX(cx - r);
    extendY(cy - r);
    extendX(cx + r);
    extendY(cy + r);
    return;
  }
  // The box starts from the two end points and grows for each quarter angle crossed. From 1 to 3
  // the only one is quarter 1, so boxMaxY becomes r, where the end points alone would give about
  // 0.84 r.
  if (a > b) b += kTwoPi;
  float boxMinX = std::min(r * std::cos(a), r * std::cos(b));
  float boxMaxX = std::max(r * std::cos(a), r * std::cos(b));
  float boxMinY = std::min(r * std::sin(a), r * std::sin(b));
  float boxMaxY = std::max(r * std::sin(a), r * std::sin(b));
  // Infinite or NaN angles would make the conversion to int below undefined, so they skip the
  // quarter walk.
  if (std::isfinite(a) && std::isfinite(b)) {
    // The quarter angles k * pi / 2 inside [a, b] widen the box; four
    // consecutive ones already widen every side, so the walk never needs
    // more than four steps whatever the angles. Negative angles count the
    // quarters the same way round (-pi / 2 is the top, as 3 pi / 2 is).
    double first = std::ceil(static_cast<double>(a) / kHalfPi);
    double last = std::floor(static_cast<double>(b) / kHalfPi);
    // Counted in integers: past 2^53 adding 1 to a double changes nothing.
    const int steps = last < first ? -1 : static_cast<int>(std::min(last - first, 3.0));
    if (steps == 3) {
      // Four quarters or more: every side (also where the angles are too
      // large for a quarter to make a difference).
      boxMinX = boxMinY = -r;
      boxMaxX = boxMaxY = r;
    }
    for (int k = 0; k <= steps && steps < 3; ++k) {
      double quarter = std::fmod(first + k, 4.0);
      if (quarter < 0) quarter += 4.0;
      switch (static_cast<int64_t>(quarter)) {
        case 0: boxMaxX = r; break;
        case 1: boxMaxY = r; break;
        case 2: boxMinX = -r; break;
        case 3: boxMinY = -r; break;
        default: break;
      }
    }
  }
  extendX(std::floor(boxMinX) + cx);
  extendY(std::floor(boxMinY) + cy);
  extendX(std::ceil(boxMaxX) + cx);
  extendY(std::ceil(boxMaxY) + cy);
}

void DisplayGraphics::clear() {
  paths_.clear();
  // Both pointed into paths_, which has just destroyed its paths; left set, the next append would
  // write to freed memory.
  currentFill_ = nullptr;
  currentStroke_ = nullptr;
  markChanged();
}

void DisplayGraphics::disposeData() {
  changed = 1;
  renderCache.reset();
}

// ---- DisplayShape ----

DisplayShape::DisplayShape(DisplayListHost& host)
    : DisplayContainer(host, kDisplayKindShape), graphics(std::make_unique<DisplayGraphics>(host, this)) {}

DisplayShape::~DisplayShape() = default;

void DisplayShape::computeOwnBounds(DisplayRect& rect) { graphics->computeOwnBounds(rect); }

DisplayGraphics* graphicsOfNode(DisplayObject* node) {
  if (!node) return nullptr;
  // The kind decides the cast, so a node reporting one of these kinds must really be of that
  // class.
  if (node->kind() == kDisplayKindGraphics) return static_cast<DisplayGraphics*>(node);
  if (node->kind() == kDisplayKindShape) return static_cast<DisplayShape*>(node)->graphics.get();
  return nullptr;
}

}  // namespace vorel
