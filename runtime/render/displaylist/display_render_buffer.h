#pragma once
// A render buffer of the display list: an off-screen target that scripts
// name by id (render surfaces, nrActiveBuffer) and that the renderer draws
// into. This record holds what the display list tracks (id, size, owner);
// the renderer derives from it to own the GL objects behind it.

#include <cstdint>

#include "runtime/core/id_table.h"
#include "runtime/render/displaylist/display_object.h"

namespace vorel {

class DisplayRenderBuffer {
 public:
  // Adds itself to the render-buffer table.
  DisplayRenderBuffer();
  // Removes its id; derived classes free their GL objects first.
  virtual ~DisplayRenderBuffer();
  DisplayRenderBuffer(const DisplayRenderBuffer&) = delete;
  DisplayRenderBuffer& operator=(const DisplayRenderBuffer&) = delete;

  uint32_t id() const { return id_; }

  int32_t width = 0, height = 0;
  DisplayResourceOwner* handle = nullptr;

 private:
  uint32_t id_ = 0;
};

IdTable& displayRenderBufferTable();
DisplayRenderBuffer* displayRenderBufferById(int32_t id);
// Releases the render buffer of an id now (its owner forgets it).
void releaseDisplayRenderBuffer(int32_t id);
void releaseAllDisplayRenderBuffers();

}  // namespace vorel
