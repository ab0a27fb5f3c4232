/*
 * Manages the display list's links to its stage, view and renderer, the life of its bitmap data,
 * and the queue of delayed releases. A bitmap data and its holders share a counted block:
 * disposing the data empties the block, and the block goes with its last reference. The table
 * finds data by id, and the data's list of users tells which nodes to invalidate when it goes.
 * flushReleaseQueue carries out the queued releases in a fixed order, and the destructor runs it
 * before disposing what the table still has.
 */
#include "runtime/render/displaylist/display_list.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/view_metrics.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_object.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_render_buffer.h"
#include "runtime/render/displaylist/display_list_ops.h"

namespace vorel {

// ---- shared references ----

DisplayBitmapDataRef::DisplayBitmapDataRef(DisplayBitmapDataBlock* block) : block_(block) {
  if (block_) ++block_->count;
}

DisplayBitmapDataRef::DisplayBitmapDataRef(const DisplayBitmapDataRef& other) : DisplayBitmapDataRef(other.block_) {}

DisplayBitmapDataRef::DisplayBitmapDataRef(DisplayBitmapDataRef&& other) noexcept : block_(other.block_) {
  other.block_ = nullptr;
}

DisplayBitmapDataRef& DisplayBitmapDataRef::operator=(const DisplayBitmapDataRef& other) {
  if (this != &other) {
    DisplayBitmapDataBlock* old = block_;
    block_ = other.block_;
    if (block_) ++block_->count;
    if (old && --old->count <= 0) delete old;
  }
  return *this;
}

DisplayBitmapDataRef& DisplayBitmapDataRef::operator=(DisplayBitmapDataRef&& other) noexcept {
  if (this != &other) {
    // Without the self check above, this would drop the reference before it could be taken over.
    reset();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

DisplayBitmapDataRef::~DisplayBitmapDataRef() { reset(); }

void DisplayBitmapDataRef::reset() {
  // Deletes the block only; the data goes in disposeBitmapData. The data holds one count itself,
  // so the block outlasts it. Clearing the pointer makes a second reset harmless.
  if (block_ && --block_->count <= 0) delete block_;
  block_ = nullptr;
}

// ---- bitmap data ----

void DisplayBitmapData::setSource(int32_t kind, int32_t value) {
  if (kind == kDisplaySourceNone) {
    sourceKind = kDisplaySourceNone;
    sourceId = -1;
  } else if (kind == kDisplaySourceLinked) {
    // A linked source leaves sourceKind and sourceId as they were.
    linkedBitmapDataId = value;
  } else {
    sourceKind = kind;
    sourceId = value;
  }
}

void DisplayBitmapData::setCompressedData(const void* bytes, uint64_t size, int32_t width, int32_t height,
                                     int32_t level, int32_t internalFormat) {
  compressed.reset();
  auto record = std::make_unique<DisplayCompressedTexture>();
  if (bytes && size) record->bytes.assign(bytes, size);
  record->width = width;
  record->height = height;
  record->level = level;
  record->internalFormat = internalFormat;
  compressed = std::move(record);
  sourceKind = kDisplaySourceCompressed;
  sourceId = 0;
}

// ---- display list ----

DisplayList::DisplayList(DisplayListHost& host, NativeContext* context) : host_(host), context_(context) {}

void DisplayList::setStage(DisplayStage* stage) {
  // Keeps both directions in step. If list A has stage S and list B takes it, A's stage_ becomes
  // null and S's rootOf becomes B; a null stage only detaches the old one.
  if (stage_ && stage_->rootOf == this) stage_->rootOf = nullptr;
  stage_ = stage;
  if (!stage_) return;
  if (stage_->rootOf && stage_->rootOf != this) stage_->rootOf->stage_ = nullptr;
  stage_->rootOf = this;
}

std::string customFontPathIn(const std::map<std::string, std::string>& fonts, const std::string& family) {
  auto it = fonts.find(family);
  return it == fonts.end() ? std::string() : it->second;
}

std::string DisplayList::customFontPath(const std::string& family) const {
  return customFonts_ ? customFontPathIn(*customFonts_, family) : std::string();
}

void DisplayList::setView(ViewMetrics& view) { view_ = view.weakLink(); }

float DisplayList::stageScaleX() const {
  std::shared_ptr<const ViewMetrics> view = view_.lock();
  return view ? view->getCanvasScaleX() : 1;
}

float DisplayList::stageScaleY() const {
  std::shared_ptr<const ViewMetrics> view = view_.lock();
  return view ? view->getCanvasScaleY() : 1;
}

DisplayList::~DisplayList() {
  // The host no longer holds it (it is reset before it goes), so what the
  // releases below hand back is released at once instead of being queued on
  // a list that is going away.
  setStage(nullptr);
  // A release can queue further ones, so one flush may not empty the queues. The limit of 8 rounds
  // keeps releases that go on queuing from looping forever.
  for (int round = 0; round < 8 && queuedCount() > 0; ++round) flushReleaseQueue();
  // The ids are collected first because disposing removes entries from the table that forEach
  // walks.
  std::vector<int32_t> ids;
  bitmapDataTable_.forEach([&](uint32_t id, void*) { ids.push_back(static_cast<int32_t>(id)); });
  for (int32_t id : ids) disposeBitmapData(id);
}

void DisplayList::setRenderer(std::unique_ptr<DisplayListRenderer> renderer) {
  renderer_ = std::move(renderer);
  // The assignment above destroyed the old renderer, so a measurer obtained from it must be
  // replaced at once.
  textMeasurer_ = renderer_ ? renderer_->textMeasurer() : nullptr;
}

std::unique_ptr<DisplayListRenderer> DisplayList::takeRenderer() {
  // Compared before the renderer is moved out; a measurer set separately stays in place.
  if (renderer_ && textMeasurer_ == renderer_->textMeasurer()) textMeasurer_ = nullptr;
  return std::move(renderer_);
}

DisplayBitmapDataRef DisplayList::createBitmapData() {
  auto* data = new DisplayBitmapData();
  auto* block = new DisplayBitmapDataBlock();
  block->data = data;
  block->count = 1;  // the bitmap data's own reference
  data->block_ = block;
  data->id_ = static_cast<int32_t>(bitmapDataTable_.add(data));
  return DisplayBitmapDataRef(block);
}

DisplayBitmapData* DisplayList::bitmapDataById(int32_t id) const {
  if (id <= 0) return nullptr;
  return bitmapDataTable_.getAs<DisplayBitmapData>(static_cast<uint32_t>(id));
}

void DisplayList::disposeBitmapData(int32_t id) {
  DisplayBitmapData* data = bitmapDataById(id);
  if (!data) return;
  for (int32_t user : data->users) {
    if (DisplayObject* node = displayObjectById(host_, user)) node->invalidate(true);
  }
  bitmapDataTable_.remove(static_cast<uint32_t>(id));
  // The block pointer is read before the data that holds it is deleted. With one outside holder
  // the count goes from 2 to 1 and the emptied block waits for that holder; with none it goes to 0
  // here.
  DisplayBitmapDataBlock* block = data->block_;
  delete data;
  block->data = nullptr;
  if (--block->count <= 0) delete block;
}

void DisplayList::addUser(int32_t nodeId, int32_t bitmapDataId) {
  if (DisplayBitmapData* data = bitmapDataById(bitmapDataId)) data->users.push_back(nodeId);
}

void DisplayList::removeUser(int32_t nodeId, int32_t bitmapDataId) {
  DisplayBitmapData* data = bitmapDataById(bitmapDataId);
  if (!data) return;
  // Only the first match is erased: addUser does not check for duplicates, so a node added twice
  // must be removed twice.
  auto it = std::find(data->users.begin(), data->users.end(), nodeId);
  if (it != data->users.end()) data->users.erase(it);
}

void DisplayList::flushReleaseQueue() {
  // Each list is taken whole first: a release may queue more work (a node's
  // cached rendering hands its render buffer back), which waits for the next
  // flush instead of changing a list under iteration.
  std::vector<DisplayBitmapDataRef> bitmapData;
  bitmapData.swap(queuedBitmapData_);
  for (DisplayBitmapDataRef& ref : bitmapData) {
    // If the same data was queued twice, the first pass disposes it and the second finds none and
    // just drops its reference.
    if (DisplayBitmapData* data = ref.data()) disposeBitmapData(data->id());
    ref.reset();
  }
  std::vector<uint32_t> ids;
  ids.swap(queuedNodes_);
  for (uint32_t id : ids) releaseDisplayObject(host_, static_cast<int32_t>(id));
  // Emptied before the next swap; otherwise the node ids would land in queuedFilters_ and be
  // released as filters by the next flush.
  ids.clear();
  // Taken only after the node releases, so filters and render buffers those queue here still go in
  // this flush, while new bitmap data or nodes wait for the next.
  ids.swap(queuedFilters_);
  for (uint32_t id : ids) releaseDisplayFilter(host_, static_cast<int32_t>(id));
  ids.clear();
  ids.swap(queuedRenderBuffers_);
  for (uint32_t id : ids) releaseDisplayRenderBuffer(host_, static_cast<int32_t>(id));
}

}  // namespace vorel
