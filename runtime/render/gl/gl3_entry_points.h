#pragma once
// The ES 3 calls the runtime uses where the GL offers them (multisampled
// renderbuffers, framebuffer blits): the context is asked for as ES 2, and
// a driver may give a later version or not. Looked up once, with a context
// current.

#include <GLES3/gl3.h>

namespace vorel {

struct Gl3EntryPoints {
  // Null when the GL is not ES 3 or lacks the call.
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

const Gl3EntryPoints& gl3EntryPoints();

}  // namespace vorel
