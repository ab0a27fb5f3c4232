#pragma once
// A render buffer of the display list: an off-screen target that scripts
// name by id (render surfaces, nrActiveBuffer) and that the renderer draws
// into. This record holds what the display list tracks (id, size, owner);
// the renderer derives from it to own the GL objects behind it.

#include <cstdint>

#include "runtime/render/displaylist/display_object.h"

namespace vorel {

class DisplayRenderBuffer {
 public:
  // Adds itself to the host's render-buffer table.
  explicit DisplayRenderBuffer(DisplayListHost& host);
  // Removes its id; derived classes free their GL objects first.
  virtual ~DisplayRenderBuffer();
  DisplayRenderBuffer(const DisplayRenderBuffer&) = delete;
  DisplayRenderBuffer& operator=(const DisplayRenderBuffer&) = delete;

  uint32_t id() const { return id_; }
  DisplayListHost& host() const { return host_; }

  int32_t width = 0, height = 0;
  DisplayResourceOwner* handle = nullptr;

 private:
  DisplayListHost& host_;
  uint32_t id_ = 0;
};

DisplayRenderBuffer* displayRenderBufferById(const DisplayListHost& host, int32_t id);
// Releases the host's render buffer of an id now (its owner forgets it).
void releaseDisplayRenderBuffer(DisplayListHost& host, int32_t id);
void releaseAllDisplayRenderBuffers(DisplayListHost& host);

}  // namespace vorel
