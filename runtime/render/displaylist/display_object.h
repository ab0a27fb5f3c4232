#pragma once
// The common node of the native display list: transform, alpha, blend mode,
// visibility, masks, scroll rectangle, filters, tint, cache-as-bitmap, and
// its place in the tree. Nodes live in the id table of their context's
// display-list host; scripts and the command buffer name them by id, never
// by pointer.
//
// Everything here runs on the main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/render/displaylist/display_geometry.h"

namespace vorel {

class DisplayContainer;
class DisplayFilter;
class DisplayList;
struct DisplayListHost;

// Kind words. Bit 8 marks nodes that hold children.
enum DisplayKind : int32_t {
  kDisplayKindBitmap = 1,
  kDisplayKindTextField = 2,
  kDisplayKindGraphics = 3,
  kDisplayKindParticleSystem = 4,
  kDisplayKindBitmapNode = 5,
  kDisplayKindMesh = 6,
  kDisplayKindContainer = 256,
  kDisplayKindShape = 257,
  kDisplayKindArmature = 258,
};
constexpr int32_t kDisplayContainerBit = 256;

// Child orders of a container.
enum DisplaySortMode : int32_t {
  kDisplaySortNone = 0,
  kDisplaySortAscendingY = 1,
  kDisplaySortDescendingY = 2,
  kDisplaySortZIndex = 3,
};

// The script object that owns a display-list resource (node, bitmap data,
// filter, render buffer). When the resource goes first, its owner is told so
// it stops pointing at it.
class DisplayResourceOwner {
 public:
  virtual void onResourceReleased() = 0;

 protected:
  ~DisplayResourceOwner() = default;
};

// What the renderer hangs on display-list objects: a node's cached rendering,
// a texture made from bitmap data, a graphics node's painted texture. The
// display list only owns and frees them.
class RenderResource {
 public:
  virtual ~RenderResource() = default;
};

class DisplayObject {
 public:
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;
  virtual ~DisplayObject();

  // Virtual operations.
  virtual void setMatrix(float a, float b, float c, float d, float tx, float ty);
  virtual void setWidth(float width);
  virtual void setHeight(float height);
  virtual float getWidth();
  virtual float getHeight();
  virtual void setZIndex(float z);
  virtual void setSortableChildren(bool sortable);
  // Node-local stage entry and exit; the whole subtree is walked by
  // setOnStageRecursive, without recursion.
  virtual void onAddToStage();
  virtual void onRemoveFromStage();
  // The node's own content rectangle in its local space.
  virtual void computeOwnBounds(DisplayRect& rect);
  // Widens the rectangle by the children (containers); `nesting` is how
  // deep the measure that asks already went.
  virtual void computeChildrenBounds(DisplayRect& rect, int nesting);

  // The host whose tables hold this node (and the filters it names).
  DisplayListHost& host() const { return host_; }
  int32_t kind() const { return kind_; }
  uint32_t id() const { return id_; }
  bool isContainer() const { return (kind_ & kDisplayContainerBit) != 0; }
  DisplayContainer* asContainer();
  DisplayContainer* parent() const { return parent_; }
  DisplayObject* mask() const { return mask_; }
  DisplayObject* maskOwner() const { return maskOwner_; }
  int32_t depth() const { return depth_; }
  bool onStage() const { return onStage_; }

  // Transform setters (degrees in, radians kept in the skews).
  void setY(float y);
  void setRotation(float degrees);
  void setScaleX(float v);
  void setScaleY(float v);
  void setSkewX(float degrees);
  void setSkewY(float degrees);

  // Marks cached rendering stale: this node's own (when includeSelf), its
  // ancestors' and its mask owner's, stopping at the first one already stale.
  void invalidate(bool includeSelf);

  const DisplayMatrix& getLocalMatrix();
  DisplayMatrix getConcatenatedMatrix();
  DisplayPoint localToGlobal(float x, float y);
  DisplayPoint globalToLocal(float x, float y);

  // Own bounds, children and filter margins; `bounds` keeps the result and the
  // copy returned has the anchor subtracted when asked. `nesting` counts
  // the measures this one runs inside (a container's children are one
  // deeper), so a tree too deep is cut off.
  DisplayRect measureBounds(bool subtractAnchor, int nesting = 0);
  // The filter margins step of measureBounds, applied to `bounds`.
  void addFilterMargins(DisplayRect& rect) const;

  // Mask links stay one-to-one: a node is the mask of at most one owner.
  void setMask(DisplayObject* mask);
  // Filter ids as given; ids that named no filter are kept as 0.
  void setFilters(const int32_t* ids, int32_t count);
  const std::vector<uint32_t>& filterIds() const { return filterIds_; }
  // The filter at a list position, or null when its id names no live filter.
  DisplayFilter* filterAt(size_t index) const;
  void setCacheAsBitmap(bool on);

  // Sets onStage on this node and its whole subtree (iteratively).
  void setOnStageRecursive(bool on);

  // Public state that commands set and the renderer reads.
  DisplayResourceOwner* handle = nullptr;
  bool visible = true;
  float explicitWidth = 0, explicitHeight = 0;
  float x = 0, y = 0;
  float rotation = 0;
  float scaleX = 1, scaleY = 1;
  float skewX = 0, skewY = 0;  // radians, rotation included
  float skewXDegrees = 0, skewYDegrees = 0;
  float anchorOffsetX = 0, anchorOffsetY = 0;
  float alpha = 1;
  int32_t blendMode = 0;
  DisplayRect maskRect;
  DisplayRect scrollRect;
  bool cacheAsBitmap = false;
  bool cacheDirty = false;
  std::unique_ptr<RenderResource> cacheTarget;
  bool matrixDirty = false;
  DisplayMatrix localMatrix;
  bool hasTransform = false;
  float zIndex = 0;
  bool sortableChildren = false;
  int32_t tint = 0xFFFFFF;  // 0xBBGGRR
  DisplayMatrix concatenatedMatrix;
  DisplayMatrix invertedMatrix;
  DisplayMatrix scratchMatrix;
  DisplayRect bounds;
  int32_t childSortMode = kDisplaySortNone;

 protected:
  // registerInTable: false only for the graphics a shape owns, which is
  // reached through its shape and must never be released on its own.
  DisplayObject(DisplayListHost& host, int32_t kind, bool registerInTable = true);
  void updateHasTransform();

  bool onStage_ = false;
  // The shape that owns this graphics (its invalidation goes there).
  DisplayObject* owner_ = nullptr;

 private:
  friend class DisplayContainer;

  DisplayListHost& host_;
  int32_t kind_;
  uint32_t id_ = 0;
  int32_t depth_ = 0;
  DisplayContainer* parent_ = nullptr;
  DisplayObject* mask_ = nullptr;
  DisplayObject* maskOwner_ = nullptr;
  std::vector<uint32_t> filterIds_;
};

// The host's node of an id, or null for 0, negative and unknown ids.
DisplayObject* displayObjectById(const DisplayListHost& host, int32_t id);

// A node's matrix relative to a reference node (masks, cached and filtered
// rendering). `matrix` is the node's concatenated matrix on entry.
void relativeMatrix(DisplayObject* node, DisplayObject* reference, DisplayMatrix& matrix);

// Releases the host's node of an id now: its owner forgets it and it is
// deleted. Unknown ids do nothing.
void releaseDisplayObject(DisplayListHost& host, int32_t id);

// Deletes every node still in the host's table (runtime teardown).
void releaseAllDisplayObjects(DisplayListHost& host);

}  // namespace vorel
