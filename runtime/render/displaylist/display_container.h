#pragma once
// Nodes that hold children: the plain container, the stage (render root) and
// the armature display with its cached bounds. Children are not owned: they
// stay in the node table when their container goes.

#include <vector>

#include "runtime/render/displaylist/display_object.h"

namespace vorel {

class DisplayContainer : public DisplayObject {
 public:
  explicit DisplayContainer(DisplayListHost& host) : DisplayContainer(host, kDisplayKindContainer) {}
  ~DisplayContainer() override;

  void setSortableChildren(bool sortable) override;
  void computeChildrenBounds(DisplayRect& rect, int nesting) override;

  const std::vector<DisplayObject*>& children() const { return children_; }

  // Inserts at the index clamped to 0..count. A child that hangs elsewhere
  // leaves its old parent first; a child that would close a cycle (this node
  // itself or one of its ancestors) is refused with a log line.
  // Returns whether the child was added.
  bool addChildAt(DisplayObject* child, int32_t index);
  // Removes the first occurrence; invalidates this container either way.
  void removeChild(DisplayObject* child);
  // Exchanges two children when no sort order is set; indices outside the
  // list change nothing.
  void swapChildren(int32_t index1, int32_t index2);
  void setChildSortMode(int32_t mode);
  // Sorts by ascending zIndex whatever the sortable flag.
  void sortChildren();
  // Moves one child to its place in a y order (modes 1 and 2).
  void replaceChild(DisplayObject* child);

 protected:
  DisplayContainer(DisplayListHost& host, int32_t kind) : DisplayObject(host, kind) {}

 private:
  friend class DisplayObject;
  void detachAt(size_t index);
  // For a child's destructor: forgets the child and invalidates.
  void dropChild(DisplayObject* child);

  std::vector<DisplayObject*> children_;
};

// The render root. It starts on stage; a display list keeps the newest one.
class DisplayStage : public DisplayContainer {
 public:
  explicit DisplayStage(DisplayListHost& host);
  // Stops being the render root of its display list.
  ~DisplayStage() override;
  // The display list this is the render root of (DisplayList::setStage).
  DisplayList* rootOf = nullptr;
};

// A container whose own bounds are the cached union of its bitmap and mesh
// children, recomputed only when marked stale.
class DisplayArmatureDisplay : public DisplayContainer {
 public:
  explicit DisplayArmatureDisplay(DisplayListHost& host) : DisplayContainer(host, kDisplayKindArmature) {}

  void computeOwnBounds(DisplayRect& rect) override;

  bool boundsStale = true;
  DisplayRect cachedBounds;
};

}  // namespace vorel
