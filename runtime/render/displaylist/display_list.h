#pragma once
// The display list: its stage, its table of bitmap data and the release
// queue that defers every handle-driven release to the end of the next
// executed render. A context's display-list host keeps one at a time, from
// nrInit to runtime stop; the nodes, filters and render buffers it releases
// are in the host's tables.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/id_table.h"
#include "runtime/render/displaylist/display_bitmap_data.h"

namespace vorel {

class DisplayStage;
class NativeContext;
class DisplayListRenderer;
class DisplayObject;
class DisplayTextMeasurer;
struct DisplayListHost;
class ViewMetrics;

class DisplayList {
 public:
  // The list of the host and context given (a null context: a list that
  // draws without a context's images).
  DisplayList(DisplayListHost& host, NativeContext* context);
  // Flushes the release queue and disposes the bitmap data still in its
  // table, then its renderer goes.
  ~DisplayList();
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;

  DisplayListHost& host() const { return host_; }
  NativeContext* context() const { return context_; }
  DisplayStage* stage() const { return stage_; }
  // The stage remembers the list it is the root of and clears itself there
  // when it goes, so the pointer never dangles; a stage is the root of one list at a time.
  void setStage(DisplayStage* stage);

  // A new bitmap data; the reference returned is the caller's (count 2 with
  // the data's own).
  DisplayBitmapDataRef createBitmapData();
  DisplayBitmapData* bitmapDataById(int32_t id) const;
  // Invalidates the bitmaps that show it, then deletes it; holders of its
  // block see no data afterwards.
  void disposeBitmapData(int32_t id);
  void addUser(int32_t nodeId, int32_t bitmapDataId);
  void removeUser(int32_t nodeId, int32_t bitmapDataId);
  const IdTable& bitmapDataTable() const { return bitmapDataTable_; }

  // The renderer nrInit made for it (null: none in this build). Setting one
  // also makes it the text measurer. Taken back before the list goes when
  // the renderer must outlive what the list leaves behind.
  DisplayListRenderer* renderer() const { return renderer_.get(); }
  void setRenderer(std::unique_ptr<DisplayListRenderer> renderer);
  std::unique_ptr<DisplayListRenderer> takeRenderer();

  // What lays out its text fields measures with: the renderer's (nrInit
  // hands it over), or a test's; not owned. Null: text measures as 10 wide
  // and cuts after one byte, with a log line.
  DisplayTextMeasurer* textMeasurer() const { return textMeasurer_; }
  void setTextMeasurer(DisplayTextMeasurer* measurer) { textMeasurer_ = measurer; }

  // The custom fonts of the list's context (nrSetCustomFont; its display-list
  // host keeps them across lists and gives them at nrInit): not owned, null
  // for none.
  void setCustomFonts(const std::map<std::string, std::string>* fonts) { customFonts_ = fonts; }
  // The file of a custom font family, or "" when none was set.
  std::string customFontPath(const std::string& family) const;

  // The view the list is shown on (nrInit gives the context's); held by a
  // link, as the list may outlive its context. The stage is drawn at the
  // view's canvas scale, 1 without a view (or once it is gone).
  void setView(ViewMetrics& view);
  float stageScaleX() const;
  float stageScaleY() const;

  // Release queue.
  void queueBitmapDataRelease(const DisplayBitmapDataRef& ref) { queuedBitmapData_.push_back(ref); }
  void queueNodeRelease(uint32_t id) { queuedNodes_.push_back(id); }
  void queueFilterRelease(uint32_t id) { queuedFilters_.push_back(id); }
  void queueRenderBufferRelease(uint32_t id) { queuedRenderBuffers_.push_back(id); }
  // Bitmap data, then nodes, filters and render buffers.
  void flushReleaseQueue();
  size_t queuedCount() const {
    return queuedBitmapData_.size() + queuedNodes_.size() + queuedFilters_.size() +
           queuedRenderBuffers_.size();
  }

  // Decodes one command buffer (the bytes of the script's array buffer) and
  // applies it. Bad buffers stop with a log line; nothing is read outside
  // the bytes given.
  void applyCommands(const uint8_t* bytes, size_t size);

 private:
  DisplayListHost& host_;
  NativeContext* const context_;
  DisplayStage* stage_ = nullptr;
  std::unique_ptr<DisplayListRenderer> renderer_;
  DisplayTextMeasurer* textMeasurer_ = nullptr;
  const std::map<std::string, std::string>* customFonts_ = nullptr;
  std::weak_ptr<const ViewMetrics> view_;
  IdTable bitmapDataTable_;
  std::vector<DisplayBitmapDataRef> queuedBitmapData_;
  std::vector<uint32_t> queuedNodes_;
  std::vector<uint32_t> queuedFilters_;
  std::vector<uint32_t> queuedRenderBuffers_;
};

// The file of a custom font family in the map, or "" when it has none.
std::string customFontPathIn(const std::map<std::string, std::string>& fonts, const std::string& family);

}  // namespace vorel
