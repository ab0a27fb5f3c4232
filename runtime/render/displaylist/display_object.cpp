/*
 * Implements the base node of the display tree: its entry in the host's id table, its transform,
 * its bounds, and its links to mask, filters and cached rendering. Setters store values and mark
 * work for later: matrixDirty makes getLocalMatrix rebuild the scale and skew part, while
 * invalidate marks the cached renderings that contain the node. Matrices are concatenated from the
 * root down, and bounds are gathered by recursion through the children. Mask and parent links are
 * plain pointers, so the destructor unhooks them; filters are held by id.
 */
#include "runtime/render/displaylist/display_object.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_filter.h"

namespace vorel {

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;

// Bounds are measured recursively; a tree deeper than this (only a broken
// or hostile script builds one) is cut off instead of exhausting the stack.
constexpr int kMaxBoundsDepth = 1000;

// fmod leaves a value between -360 and 360 with the sign of the input, so one turn added or
// removed is enough: 270 becomes -90, -190 becomes 170, and 180 and -180 stay as they are.
float wrapDegrees(float degrees) {
  float w = std::fmod(degrees, 360.0f);
  if (w > 180) {
    w -= 360;
  } else if (w < -180) {
    w += 360;
  }
  return w;
}

// The node whose cached rendering contains this one: its parent, or for the
// graphics of a shape, the shape.
DisplayObject* enclosing(DisplayObject* node, DisplayObject* owner) {
  DisplayObject* parent = node->parent();
  return parent ? parent : owner;
}

}  // namespace

DisplayObject* displayObjectById(const DisplayListHost& host, int32_t id) {
  if (id <= 0) return nullptr;
  return host.objects.getAs<DisplayObject>(static_cast<uint32_t>(id));
}

DisplayObject::DisplayObject(DisplayListHost& host, int32_t kind, bool registerInTable) : host_(host), kind_(kind) {
  if (registerInTable) id_ = host_.objects.add(this);
}

DisplayObject::~DisplayObject() {
  if (handle) {
    // handle is cleared before the owner is told, so the owner's callback finds the node already
    // detached.
    DisplayResourceOwner* owner = handle;
    handle = nullptr;
    owner->onResourceReleased();
  }
  if (id_) host_.objects.remove(id_);
  if (mask_ && mask_->maskOwner_ == this) mask_->maskOwner_ = nullptr;
  mask_ = nullptr;
  if (maskOwner_ && maskOwner_->mask_ == this) maskOwner_->mask_ = nullptr;
  maskOwner_ = nullptr;
  // The derived parts are gone: the parent only drops the pointer, without
  // calling back into this node.
  if (parent_) parent_->dropChild(this);
  cacheTarget.reset();
}

DisplayContainer* DisplayObject::asContainer() {
  return isContainer() ? static_cast<DisplayContainer*>(this) : nullptr;
}

void DisplayObject::updateHasTransform() {
  hasTransform = scaleX != 1 || scaleY != 1 || skewX != 0 || skewY != 0;
}

// Takes the matrix as given, with matrixDirty cleared so that getLocalMatrix does not rebuild it,
// and derives scale, skew and rotation for later setters to build on. A quarter turn (0, 1, -1, 0)
// has determinant 1: both scales are 1, skewX is pi - pi/2 and skewY is atan2(1, 0), so both skews
// are pi/2 and rotation is about 90.
void DisplayObject::setMatrix(float a, float b, float c, float d, float tx, float ty) {
  localMatrix = {a, b, c, d, tx, ty};
  x = tx;
  y = ty;
  matrixDirty = false;
  hasTransform = !(a == 1 && b == 0 && c == 0 && d == 1);
  float determinant = a * d - b * c;
  float sign = determinant < 0 ? -1.0f : 1.0f;
  scaleX = b == 0 ? a : sign * std::sqrt(a * a + b * b);
  scaleY = c == 0 ? d : sign * std::sqrt(c * c + d * d);
  skewX = d >= 0 ? std::atan2(d, c) - kPi / 2 : std::atan2(d, c) + kPi / 2;
  skewY = std::atan2(b, a);
  if (a < 0) skewY -= kPi;
  skewXDegrees = wrapDegrees(skewX * 180 / kPi);
  skewYDegrees = wrapDegrees(skewY * 180 / kPi);
  rotation = skewYDegrees;
}

void DisplayObject::setWidth(float width) {
  explicitWidth = width;
  invalidate(true);
}

void DisplayObject::setHeight(float height) {
  explicitHeight = height;
  invalidate(true);
}

float DisplayObject::getWidth() { return explicitWidth; }
float DisplayObject::getHeight() { return explicitHeight; }

void DisplayObject::setZIndex(float z) {
  zIndex = z;
  if (parent_ && parent_->sortableChildren && !parent_->children().empty()) parent_->sortChildren();
}

void DisplayObject::setSortableChildren(bool sortable) { sortableChildren = sortable; }
void DisplayObject::onAddToStage() { onStage_ = true; }
void DisplayObject::onRemoveFromStage() { onStage_ = false; }
void DisplayObject::computeOwnBounds(DisplayRect&) {}
void DisplayObject::computeChildrenBounds(DisplayRect&, int) {}

void DisplayObject::setOnStageRecursive(bool on) {
  // An explicit stack in place of recursion, so a deep tree cannot exhaust the call stack.
  // Children are pushed in reverse so that they are popped in order. A stage skipped on removal
  // keeps its whole subtree as it was, because its children are not pushed.
  std::vector<DisplayObject*> pending{this};
  while (!pending.empty()) {
    DisplayObject* node = pending.back();
    pending.pop_back();
    // A stage stays on stage wherever it hangs.
    if (!on && dynamic_cast<DisplayStage*>(node)) continue;
    if (on) {
      node->onAddToStage();
    } else {
      node->onRemoveFromStage();
    }
    if (DisplayContainer* container = node->asContainer()) {
      const auto& kids = container->children();
      pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
  }
}

// matrixDirty stays untouched, because getLocalMatrix copies x and y in on every call. Under a
// sort mode by y the child's place depends on this value, so the parent is told through
// replaceChild.
void DisplayObject::setY(float value) {
  y = value;
  invalidate(false);
  if (parent_ && (parent_->childSortMode == kDisplaySortAscendingY ||
                  parent_->childSortMode == kDisplaySortDescendingY)) {
    parent_->replaceChild(this);
  }
}

// Adds the difference to both skews, so a skew apart from the rotation survives: skews of 10 and
// 30 degrees at rotation 30 become 30 and 50 when rotation is set to 50.
void DisplayObject::setRotation(float degrees) {
  if (degrees == rotation) return;
  float delta = (degrees - rotation) * kDegToRad;
  skewX += delta;
  skewY += delta;
  rotation = degrees;
  matrixDirty = true;
  updateHasTransform();
  invalidate(false);
}

void DisplayObject::setScaleX(float v) {
  scaleX = v;
  matrixDirty = true;
  updateHasTransform();
  invalidate(false);
}

void DisplayObject::setScaleY(float v) {
  scaleY = v;
  matrixDirty = true;
  updateHasTransform();
  invalidate(false);
}

void DisplayObject::setSkewX(float degrees) {
  if (degrees == skewXDegrees) return;
  skewXDegrees = degrees;
  skewX = wrapDegrees(degrees) * kDegToRad;
  matrixDirty = true;
  updateHasTransform();
  invalidate(false);
}

void DisplayObject::setSkewY(float degrees) {
  if (degrees == skewYDegrees) return;
  skewYDegrees = degrees;
  skewY = wrapDegrees(degrees) * kDegToRad;
  matrixDirty = true;
  updateHasTransform();
  invalidate(false);
}

// A transform changes only how the node sits in what encloses it, so with includeSelf false its
// own cache stays valid. Each climb ends at the first node already dirty; the second starts at the
// node this one masks, whose picture depends on it too.
void DisplayObject::invalidate(bool includeSelf) {
  if (includeSelf) cacheDirty = true;
  for (DisplayObject* n = enclosing(this, owner_); n && !n->cacheDirty;
       n = enclosing(n, n->owner_)) {
    n->cacheDirty = true;
  }
  for (DisplayObject* n = maskOwner_; n && !n->cacheDirty; n = enclosing(n, n->owner_)) {
    n->cacheDirty = true;
  }
}

const DisplayMatrix& DisplayObject::getLocalMatrix() {
  if (matrixDirty) {
    matrixDirty = false;
    // A skew of exactly one full turn counts as none, and equal skews, a pure rotation, share one
    // sine and cosine. Scales 2 and 1 at 90 degrees give about (0, 2, -1, 0).
    bool skewed = (skewX != 0 && skewX != kTwoPi) || (skewY != 0 && skewY != kTwoPi);
    if (skewed) {
      float cy = std::cos(skewY), sy = std::sin(skewY);
      float cx = cy, sx = sy;
      if (skewX != skewY) {
        cx = std::cos(skewX);
        sx = std::sin(skewX);
      }
      localMatrix.a = cy * scaleX;
      localMatrix.b = sy * scaleX;
      localMatrix.c = -sx * scaleY;
      localMatrix.d = cx * scaleY;
    } else {
      localMatrix.a = scaleX;
      localMatrix.b = 0;
      localMatrix.c = 0;
      localMatrix.d = scaleY;
    }
  }
  localMatrix.tx = x;
  localMatrix.ty = y;
  return localMatrix;
}

DisplayMatrix DisplayObject::getConcatenatedMatrix() {
  // Root first, without recursion: each level stores its own result.
  std::vector<DisplayObject*> chain;
  for (DisplayObject* n = this; n; n = n->parent_) chain.push_back(n);
  DisplayMatrix m;
  bool first = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    DisplayObject* n = *it;
    m = first ? n->getLocalMatrix() : multiplyMatrices(m, n->getLocalMatrix());
    first = false;
    // The scroll and anchor shift enters m before it is stored, so children inherit it through the
    // next multiplication.
    if (n->scrollRect.isSet()) {
      prependMatrix(m, 1, 0, 0, 1, -n->scrollRect.x - n->anchorOffsetX,
                -n->scrollRect.y - n->anchorOffsetY);
    } else if (n->anchorOffsetX != 0 || n->anchorOffsetY != 0) {
      prependMatrix(m, 1, 0, 0, 1, -n->anchorOffsetX, -n->anchorOffsetY);
    }
    n->concatenatedMatrix = m;
  }
  return m;
}

DisplayPoint DisplayObject::localToGlobal(float px, float py) {
  return transformPoint(getConcatenatedMatrix(), px, py);
}

DisplayPoint DisplayObject::globalToLocal(float px, float py) {
  invertedMatrix = invertMatrix(getConcatenatedMatrix());
  return transformPoint(invertedMatrix, px, py);
}

// Where the a and d of the reference's inverse are non-zero, the incoming matrix is multiplied by
// it. Otherwise, as for a reference at (0, 1, -1, 0), the incoming value is ignored and the result
// is rebuilt from node up to the reference's depth, which needs the reference to be an ancestor of
// node.
void relativeMatrix(DisplayObject* node, DisplayObject* reference, DisplayMatrix& matrix) {
  reference->invertedMatrix = invertMatrix(reference->getConcatenatedMatrix());
  const DisplayMatrix& inverse = reference->invertedMatrix;
  if (inverse.a != 0 && inverse.d != 0) {
    matrix = multiplyMatrices(inverse, matrix);
    return;
  }
  DisplayMatrix result;
  for (DisplayObject* n = node; n && n->depth() > reference->depth(); n = n->parent()) {
    if (n->scrollRect.isSet()) {
      DisplayMatrix shift;
      shift.tx = -n->scrollRect.x;
      shift.ty = -n->scrollRect.y;
      result = multiplyMatrices(shift, result);
    }
    result = multiplyMatrices(n->getLocalMatrix(), result);
  }
  matrix = result;
}

DisplayRect DisplayObject::measureBounds(bool subtractAnchor, int nesting) {
  bounds = DisplayRect();
  if (nesting >= kMaxBoundsDepth) {
    if (nesting == kMaxBoundsDepth) {
      logMessage(LOG_WARNING, "display list: node %u nests deeper than %d levels; its bounds are cut",
                 id_, kMaxBoundsDepth);
    }
    return bounds;
  }
  // Filter margins come after the children, so they widen the rectangle of the whole subtree.
  // bounds keeps the rectangle before the anchor shift; only the returned copy has it.
  computeOwnBounds(bounds);
  computeChildrenBounds(bounds, nesting + 1);
  addFilterMargins(bounds);
  DisplayRect result = bounds;
  if (subtractAnchor) {
    if (anchorOffsetX != 0) result.x -= anchorOffsetX;
    if (anchorOffsetY != 0) result.y -= anchorOffsetY;
  }
  return result;
}

void DisplayObject::addFilterMargins(DisplayRect& rect) const {
  float top = 0, bottom = 0, left = 0, right = 0;
  for (size_t i = 0; i < filterIds_.size(); ++i) {
    if (DisplayFilter* f = filterAt(i)) {
      top += f->marginTop;
      bottom += f->marginBottom;
      left += f->marginLeft;
      right += f->marginRight;
    }
  }
  // Margins only enlarge: left 4 and right 6 move x by -4 and widen by 6 + 4 = 10, while a
  // negative sum counts as 0.
  float lowX = std::min(-left, 0.0f);
  float lowY = std::min(-top, 0.0f);
  rect.x += lowX;
  rect.y += lowY;
  rect.width += std::max(right, 0.0f) - lowX;
  rect.height += std::max(bottom, 0.0f) - lowY;
}

// Keeps mask_ and maskOwner_ a one-to-one pair. Null removes the mask, and the node is invalidated
// even when the mask is unchanged.
void DisplayObject::setMask(DisplayObject* newMask) {
  if (newMask == this) {
    logMessage(LOG_WARNING, "display list: node %u cannot be its own mask", id_);
    return;
  }
  if (mask_ != newMask) {
    // The old mask no longer masks this node.
    if (mask_ && mask_->maskOwner_ == this) mask_->maskOwner_ = nullptr;
    mask_ = nullptr;
    if (newMask) {
      // A mask serves one node: its previous owner loses it.
      if (newMask->maskOwner_ && newMask->maskOwner_->mask_ == newMask) {
        newMask->maskOwner_->mask_ = nullptr;
        newMask->maskOwner_->invalidate(true);
      }
      mask_ = newMask;
    }
  }
  if (mask_) mask_->maskOwner_ = this;
  invalidate(true);
}

void DisplayObject::setFilters(const int32_t* ids, int32_t count) {
  // An unknown id leaves 0 in its slot, so later filters keep their index. ids is not read when
  // count is 0 or less.
  filterIds_.assign(count > 0 ? static_cast<size_t>(count) : 0, 0);
  for (size_t i = 0; i < filterIds_.size(); ++i) {
    if (displayFilterById(host_, ids[i])) filterIds_[i] = static_cast<uint32_t>(ids[i]);
  }
  invalidate(true);
}

DisplayFilter* DisplayObject::filterAt(size_t index) const {
  if (index >= filterIds_.size()) return nullptr;
  // Looked up at each use, so a filter released since setFilters is not reached through a stale
  // pointer.
  return displayFilterById(host_, static_cast<int32_t>(filterIds_[index]));
}

void DisplayObject::setCacheAsBitmap(bool on) {
  if (on == cacheAsBitmap) return;
  cacheAsBitmap = on;
  if (on) {
    cacheDirty = true;
  } else {
    cacheTarget.reset();
  }
}

void releaseDisplayObject(DisplayListHost& host, int32_t id) {
  // Bitmaps leave their bitmap data's user list in their own destructor.
  delete displayObjectById(host, id);
}

void releaseAllDisplayObjects(DisplayListHost& host) {
  // Collected first, because each destructor removes its entry from the table being walked. The
  // list is not refreshed between deletes, so a node's destructor must not delete another
  // registered node.
  std::vector<DisplayObject*> nodes;
  host.objects.forEach([&](uint32_t, void* p) { nodes.push_back(static_cast<DisplayObject*>(p)); });
  for (DisplayObject* node : nodes) delete node;
  host.objects.reset();
}

}  // namespace vorel
