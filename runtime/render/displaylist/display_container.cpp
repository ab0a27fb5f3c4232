/*
 * Keeps the ordered child lists of display nodes and measures the space their children cover.
 * Adding a child detaches it from its old parent, links it here, moves it to its place when a y
 * order is set, and last passes on the stage state; removal undoes the links before that state is
 * withdrawn. Whole-list sorts establish an order, and single-child moves rely on it already
 * holding for the other children. Bounds are gathered by mapping child boxes through their local
 * matrices, either afresh for a container or into a cache for an armature.
 */
#include "runtime/render/displaylist/display_container.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_bitmap.h"

namespace vorel {

namespace {

// Sort keys with NaN placed last, so a script's NaN cannot break the sort.
float sortKey(float v) { return std::isnan(v) ? std::numeric_limits<float>::infinity() : v; }

// First index in [lo, hi) where pred holds, by bisection (the part of the
// list searched is ordered, so pred turns true once).
template <typename Pred>
size_t partitionPoint(size_t lo, size_t hi, Pred pred) {
  // Indices below lo are known to fail pred and those from hi on to satisfy it, so the two meet at
  // the first hit. When nothing satisfies pred the result is the original hi, which callers must
  // accept as one past the range.
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (pred(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

}  // namespace

DisplayContainer::~DisplayContainer() {
  // Children survive as roots.
  std::vector<DisplayObject*> kids;
  // The list is emptied before any child is touched, so stage changes run while this container no
  // longer lists anyone.
  kids.swap(children_);
  for (DisplayObject* child : kids) {
    child->parent_ = nullptr;
    child->depth_ = 0;
    if (child->onStage_) child->setOnStageRecursive(false);
  }
}

void DisplayContainer::setSortableChildren(bool sortable) {
  sortableChildren = sortable;
  if (sortable && !children_.empty()) sortChildren();
}

bool DisplayContainer::addChildAt(DisplayObject* child, int32_t index) {
  if (!child) return false;
  // Walks from this node up to its root; meeting the child there means it would end up inside
  // itself, and later walks along parents would never finish.
  for (DisplayObject* n = this; n; n = n->parent_) {
    if (n == child) {
      logMessage(LOG_WARNING, "display list: adding node %u to node %u would make a cycle; skipped",
                 child->id(), id());
      return false;
    }
  }
  // Must precede the clamp below, because the child may already sit in this list. With children A,
  // B, C, adding A at index 3 first leaves two entries, so the index becomes 2 and the order is B,
  // C, A.
  if (child->parent_) child->parent_->removeChild(child);
  size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), children_.size());
  children_.insert(children_.begin() + static_cast<ptrdiff_t>(at), child);
  child->parent_ = this;
  child->depth_ = depth_ + 1;
  // In a y order the requested index is only a starting point, though it still decides the
  // position among equal y values.
  if (childSortMode == kDisplaySortAscendingY || childSortMode == kDisplaySortDescendingY) replaceChild(child);
  invalidate(true);
  // Comes last so that the child already has its parent, depth and place when it goes on stage.
  if (onStage_) child->setOnStageRecursive(true);
  return true;
}

// Needs an index inside the list. The child is unlinked before it leaves the stage, and
// invalidating is left to the caller.
void DisplayContainer::detachAt(size_t index) {
  DisplayObject* child = children_[index];
  children_.erase(children_.begin() + static_cast<ptrdiff_t>(index));
  child->parent_ = nullptr;
  child->depth_ = 0;
  if (child->onStage_) child->setOnStageRecursive(false);
}

void DisplayContainer::dropChild(DisplayObject* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
  invalidate(true);
}

void DisplayContainer::removeChild(DisplayObject* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) detachAt(static_cast<size_t>(it - children_.begin()));
  invalidate(true);
}

void DisplayContainer::swapChildren(int32_t index1, int32_t index2) {
  if (childSortMode == kDisplaySortNone) {
    auto count = static_cast<int64_t>(children_.size());
    if (index1 >= 0 && index2 >= 0 && index1 < count && index2 < count) {
      std::swap(children_[static_cast<size_t>(index1)], children_[static_cast<size_t>(index2)]);
    }
  }
  invalidate(true);
}

void DisplayContainer::setChildSortMode(int32_t mode) {
  // Stored even for an empty list, since later additions consult it to place each child.
  childSortMode = mode;
  if (children_.empty()) return;
  switch (mode) {
    case kDisplaySortAscendingY:
      std::stable_sort(children_.begin(), children_.end(), [](DisplayObject* l, DisplayObject* r) {
        return sortKey(l->y) < sortKey(r->y);
      });
      break;
    // NaN counts as positive infinity, so in this descending order it comes first.
    case kDisplaySortDescendingY:
      std::stable_sort(children_.begin(), children_.end(), [](DisplayObject* l, DisplayObject* r) {
        return sortKey(l->y) > sortKey(r->y);
      });
      break;
    case kDisplaySortZIndex:
      sortChildren();
      break;
    default:
      break;
  }
}

void DisplayContainer::sortChildren() {
  std::stable_sort(children_.begin(), children_.end(), [](DisplayObject* l, DisplayObject* r) {
    return sortKey(l->zIndex) < sortKey(r->zIndex);
  });
}

// Expects all other children to be in y order already, since it looks at the two neighbours to
// pick a direction and then bisects that side. With ascending y values 1, 5, 3 and the last one
// moved, bisection finds index 1 and gives 1, 3, 5. A child whose own y is NaN compares false both
// ways and stays put.
void DisplayContainer::replaceChild(DisplayObject* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  size_t i = static_cast<size_t>(it - children_.begin());
  size_t n = children_.size();
  float y = child->y;
  bool ascending = childSortMode == kDisplaySortAscendingY;
  if (!ascending && childSortMode != kDisplaySortDescendingY) return;
  // "before(a, b)": a belongs in front of b in this order. Equal y never moves.
  auto before = [ascending](float a, float b) { return ascending ? a < b : a > b; };
  size_t target = i;
  if (i > 0 && before(y, children_[i - 1]->y)) {
    // Toward the front, past every predecessor that belongs behind it.
    target = partitionPoint(0, i, [&](size_t k) { return before(y, children_[k]->y); });
  } else if (i + 1 < n && before(children_[i + 1]->y, y)) {
    // Toward the back, past every successor that belongs in front of it.
    size_t q = partitionPoint(i + 1, n, [&](size_t k) { return !before(children_[k]->y, y); });
    // Erasing the child shifts the later entries down by one, hence the minus one. For ascending
    // 9, 2, 5, 12 with the first child moving, q is 3 and the target 2, giving 2, 5, 9, 12.
    target = q - 1;
  }
  if (target == i) return;
  children_.erase(children_.begin() + static_cast<ptrdiff_t>(i));
  children_.insert(children_.begin() + static_cast<ptrdiff_t>(target), child);
}

// The rect is both input and output: a box with area passed in joins the union, and with no
// children it is returned untouched.
void DisplayContainer::computeChildrenBounds(DisplayRect& rect, int nesting) {
  if (children_.empty()) return;
  bool any = false;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  auto unite = [&](const DisplayRect& r) {
    // The first box replaces the zero start values instead of being united with them; otherwise a
    // lone child at x 20 would yield a box reaching back to 0.
    if (!any) {
      minX = r.x;
      minY = r.y;
      maxX = r.x + r.width;
      maxY = r.y + r.height;
      any = true;
      return;
    }
    minX = std::min(minX, r.x);
    minY = std::min(minY, r.y);
    maxX = std::max(maxX, r.x + r.width);
    maxY = std::max(maxY, r.y + r.height);
  };
  if (rect.hasArea()) unite(rect);
  for (DisplayObject* child : children_) {
    DisplayRect measured = child->measureBounds(true, nesting);
    DisplayRect placed = transformBounds(measured, child->getLocalMatrix());
    if (placed.hasArea()) unite(placed);
  }
  rect = any ? DisplayRect{minX, minY, maxX - minX, maxY - minY} : DisplayRect();
}

// Being on stage from the start makes children go on stage as soon as they are added.
DisplayStage::DisplayStage(DisplayListHost& host) : DisplayContainer(host, kDisplayKindContainer) { onStage_ = true; }

DisplayStage::~DisplayStage() {
  if (rootOf) rootOf->setStage(nullptr);
}

// Moving or resizing a child has no effect on the result until boundsStale is set again; until
// then the cached box is returned.
void DisplayArmatureDisplay::computeOwnBounds(DisplayRect& rect) {
  if (boundsStale) {
    boundsStale = false;
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (DisplayObject* child : children()) {
      DisplayRect local;
      if (child->kind() == kDisplayKindBitmap) {
        auto* bitmap = static_cast<DisplayBitmap*>(child);
        if (!bitmap->hasTextureData()) continue;
        // Uses the texture size from the frame, so an explicit width or height set on the bitmap
        // plays no part here.
        local = {0, 0, bitmap->frame.textureWidth, bitmap->frame.textureHeight};
      } else if (child->kind() == kDisplayKindMesh) {
        auto* mesh = static_cast<DisplayMesh*>(child);
        if (!mesh->hasTextureData() || mesh->vertices.size() < 2) continue;
        float x0 = mesh->vertices[0], y0 = mesh->vertices[1], x1 = x0, y1 = y0;
        // Steps by whole x, y pairs; an odd trailing float is ignored.
        for (size_t k = 0; k + 1 < mesh->vertices.size(); k += 2) {
          x0 = std::min(x0, mesh->vertices[k]);
          x1 = std::max(x1, mesh->vertices[k]);
          y0 = std::min(y0, mesh->vertices[k + 1]);
          y1 = std::max(y1, mesh->vertices[k + 1]);
        }
        local = {x0, y0, x1 - x0, y1 - y0};
      } else {
        // Other kinds, nested containers included, add nothing to these bounds.
        continue;
      }
      DisplayRect placed = transformBounds(local, child->getLocalMatrix());
      // Unlike the general children union, there is no area test, so a box of zero size still
      // extends the result.
      if (!any) {
        minX = placed.x;
        minY = placed.y;
        maxX = placed.x + placed.width;
        maxY = placed.y + placed.height;
        any = true;
      } else {
        minX = std::min(minX, placed.x);
        minY = std::min(minY, placed.y);
        maxX = std::max(maxX, placed.x + placed.width);
        maxY = std::max(maxY, placed.y + placed.height);
      }
    }
    cachedBounds = any ? DisplayRect{minX, minY, maxX - minX, maxY - minY} : DisplayRect();
  }
  rect = cachedBounds;
}

}  // namespace vorel
