#include "runtime/render/gl/gl3_entry_points.h"

#include <EGL/egl.h>

#include <cstdio>

namespace vorel {

Gl3EntryPoints lookUpGl3EntryPoints() {
  Gl3EntryPoints calls;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  if (!version || std::sscanf(version, "OpenGL ES %d", &major) != 1 || major < 3) return calls;
  calls.renderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(
      eglGetProcAddress("glRenderbufferStorageMultisample"));
  calls.blitFramebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(eglGetProcAddress("glBlitFramebuffer"));
  return calls;
}

}  // namespace vorel
