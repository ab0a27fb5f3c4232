/*
 * Keeps the id table of live render buffers, which enter it on construction and leave it on
 * destruction, so deleting a buffer is all that a release needs.
 */
#include "rt2/render/displaylist/nr_render_buffer.h"

#include <vector>

namespace vorel {

IdTable& nrRenderBufferTable() {
  static IdTable table;
  return table;
}

NrRenderBuffer* nrRenderBufferById(int32_t id) {
  // Rejected before the cast, which would turn -1 into 4294967295.
  if (id <= 0) return nullptr;
  return nrRenderBufferTable().getAs<NrRenderBuffer>(static_cast<uint32_t>(id));
}

NrRenderBuffer::NrRenderBuffer() { id_ = nrRenderBufferTable().add(this); }

NrRenderBuffer::~NrRenderBuffer() {
  if (handle) {
    NrResourceOwner* owner = handle;
    // Detached first, so the owner's reaction cannot find itself still attached.
    handle = nullptr;
    owner->onResourceReleased();
  }
  nrRenderBufferTable().remove(id_);
}

void nrReleaseRenderBuffer(int32_t id) { delete nrRenderBufferById(id); }

void nrReleaseAllRenderBuffers() {
  std::vector<NrRenderBuffer*> buffers;
  nrRenderBufferTable().forEach([&](uint32_t, void* p) { buffers.push_back(static_cast<NrRenderBuffer*>(p)); });
  // Works on the copied pointers, since each destructor edits the table.
  for (NrRenderBuffer* buffer : buffers) delete buffer;
  nrRenderBufferTable().reset();
}

}  // namespace vorel
