#pragma once
// The ES 3 calls the runtime uses where the GL offers them (multisampled
// renderbuffers, framebuffer blits): the context is asked for as ES 2, and
// a driver may give a later version or not. The root of a share tree looks
// them up once, with its context current; its children take its answer.

#include <GLES3/gl3.h>

namespace vorel {

struct Gl3EntryPoints {
  // Null when the GL is not ES 3 or lacks the call.
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

// The calls of the current context's GL.
Gl3EntryPoints lookUpGl3EntryPoints();

}  // namespace vorel
