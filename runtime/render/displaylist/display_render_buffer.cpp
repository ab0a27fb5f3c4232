#include "runtime/render/displaylist/display_render_buffer.h"

#include <vector>

namespace vorel {

IdTable& displayRenderBufferTable() {
  static IdTable table;
  return table;
}

DisplayRenderBuffer* displayRenderBufferById(int32_t id) {
  if (id <= 0) return nullptr;
  return displayRenderBufferTable().getAs<DisplayRenderBuffer>(static_cast<uint32_t>(id));
}

DisplayRenderBuffer::DisplayRenderBuffer() { id_ = displayRenderBufferTable().add(this); }

DisplayRenderBuffer::~DisplayRenderBuffer() {
  if (handle) {
    DisplayResourceOwner* owner = handle;
    handle = nullptr;
    owner->onResourceReleased();
  }
  displayRenderBufferTable().remove(id_);
}

void releaseDisplayRenderBuffer(int32_t id) { delete displayRenderBufferById(id); }

void releaseAllDisplayRenderBuffers() {
  std::vector<DisplayRenderBuffer*> buffers;
  displayRenderBufferTable().forEach([&](uint32_t, void* p) { buffers.push_back(static_cast<DisplayRenderBuffer*>(p)); });
  for (DisplayRenderBuffer* buffer : buffers) delete buffer;
  displayRenderBufferTable().reset();
}

}  // namespace vorel
