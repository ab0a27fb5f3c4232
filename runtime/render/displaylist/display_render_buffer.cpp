/*
 * Ties each render buffer to an id in its host's table from construction to destruction, and tells
 * the owner when the buffer goes.
 */
#include "runtime/render/displaylist/display_render_buffer.h"

#include <vector>

#include "runtime/render/displaylist/display_list_host.h"

namespace vorel {

DisplayRenderBuffer* displayRenderBufferById(const DisplayListHost& host, int32_t id) {
  if (id <= 0) return nullptr;
  return host.renderBuffers.getAs<DisplayRenderBuffer>(static_cast<uint32_t>(id));
}

DisplayRenderBuffer::DisplayRenderBuffer(DisplayListHost& host) : host_(host) { id_ = host_.renderBuffers.add(this); }

DisplayRenderBuffer::~DisplayRenderBuffer() {
  if (handle) {
    DisplayResourceOwner* owner = handle;
    // Cleared before the call, so an owner that looks back finds no handle.
    handle = nullptr;
    owner->onResourceReleased();
  }
  host_.renderBuffers.remove(id_);
}

// An unknown id gives null, and deleting null does nothing.
void releaseDisplayRenderBuffer(DisplayListHost& host, int32_t id) { delete displayRenderBufferById(host, id); }

void releaseAllDisplayRenderBuffers(DisplayListHost& host) {
  std::vector<DisplayRenderBuffer*> buffers;
  host.renderBuffers.forEach([&](uint32_t, void* p) { buffers.push_back(static_cast<DisplayRenderBuffer*>(p)); });
  // Deletes from a copy, since each destructor removes its id from the table.
  for (DisplayRenderBuffer* buffer : buffers) delete buffer;
  host.renderBuffers.reset();
}

}  // namespace vorel
