#pragma once
// The ES 3 calls the runtime uses where the GL offers them (multisampled
// renderbuffers, framebuffer blits): the context is asked for as ES 2, and
// a driver may give a later version or not; and the program binary calls
// where the driver offers them. The root of a share tree looks them up
// once, with its context current; its children take its answer.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

namespace vorel {

struct Gl3EntryPoints {
  // Null when the GL is not ES 3 or lacks the call.
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
  // Null unless the GL has GL_OES_get_program_binary and names a format.
  PFNGLGETPROGRAMBINARYOESPROC getProgramBinary = nullptr;
  PFNGLPROGRAMBINARYOESPROC programBinary = nullptr;
};

// The calls of the current context's GL.
Gl3EntryPoints lookUpGl3EntryPoints();

}  // namespace vorel
