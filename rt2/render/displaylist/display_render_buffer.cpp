/*
 * Maps ids to live render buffers: the constructor enters a buffer in the table and the destructor
 * takes it out, so releasing by id is a plain delete.
 */
#include "rt2/render/displaylist/display_render_buffer.h"

#include <vector>

namespace vorel {

IdTable& nrRenderBufferTable() {
  static IdTable table;
  return table;
}

DisplayRenderBuffer* nrRenderBufferById(int32_t id) {
  if (id <= 0) return nullptr;
  return nrRenderBufferTable().getAs<DisplayRenderBuffer>(static_cast<uint32_t>(id));
}

DisplayRenderBuffer::DisplayRenderBuffer() { id_ = nrRenderBufferTable().add(this); }

DisplayRenderBuffer::~DisplayRenderBuffer() {
  if (handle) {
    DisplayResourceOwner* owner = handle;
    // Cleared before the call, so an owner that looks back at this buffer no longer finds itself
    // attached.
    handle = nullptr;
    owner->onResourceReleased();
  }
  nrRenderBufferTable().remove(id_);
}

void nrReleaseRenderBuffer(int32_t id) { delete nrRenderBufferById(id); }

void nrReleaseAllRenderBuffers() {
  // Collected first, because each delete removes an entry from the table being walked.
  std::vector<DisplayRenderBuffer*> buffers;
  nrRenderBufferTable().forEach([&](uint32_t, void* p) { buffers.push_back(static_cast<DisplayRenderBuffer*>(p)); });
  for (DisplayRenderBuffer* buffer : buffers) delete buffer;
  nrRenderBufferTable().reset();
}

}  // namespace vorel
