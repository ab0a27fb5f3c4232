/*
 * Reads the current context's extension string, program binary format count and version string,
 * and resolves through EGL only the entry points these allow. A context must therefore be current.
 */
#include "runtime/render/gl/gl3_entry_points.h"

#include <EGL/egl.h>

#include <cstdio>
#include <cstring>

namespace vorel {

Gl3EntryPoints lookUpGl3EntryPoints() {
  Gl3EntryPoints calls;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  GLint formats = 0;
  // Asked only of a GL that has the extension: another would raise an error.
  if (extensions && std::strstr(extensions, "GL_OES_get_program_binary")) {
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS_OES, &formats);
  }
  if (formats > 0) {
    calls.getProgramBinary =
        reinterpret_cast<PFNGLGETPROGRAMBINARYOESPROC>(eglGetProcAddress("glGetProgramBinaryOES"));
    calls.programBinary = reinterpret_cast<PFNGLPROGRAMBINARYOESPROC>(eglGetProcAddress("glProgramBinaryOES"));
  }
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  // The number ends at the dot: "OpenGL ES 3.2" yields 3 and goes on, "OpenGL ES 2.0" yields 2 and
  // returns with both ES 3 pointers null. Program binary pointers found earlier are kept.
  if (!version || std::sscanf(version, "OpenGL ES %d", &major) != 1 || major < 3) return calls;
  calls.renderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(
      eglGetProcAddress("glRenderbufferStorageMultisample"));
  calls.blitFramebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(eglGetProcAddress("glBlitFramebuffer"));
  return calls;
}

}  // namespace vorel
