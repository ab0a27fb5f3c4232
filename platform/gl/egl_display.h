#pragma once
// The process's one EGL display. The runtime never draws into a window
// surface of its own: every context renders into framebuffer objects, so a
// surfaceless display (Mesa's EGL_PLATFORM_SURFACELESS_MESA) serves both the
// headless view and the window view, which copies finished frames to its
// window. Opening eglGetDisplay(EGL_DEFAULT_DISPLAY) would fail without an
// X server, which is why the platform display is asked for by name.

#include <EGL/egl.h>

#include <string>

namespace vorel {

class EglDisplay {
 public:
  // The initialised display, opened on first use; EGL_NO_DISPLAY when EGL
  // cannot be brought up (the reason is in lastError()).
  static EGLDisplay get();
  // The config that contexts are made with: EGL_NO_CONFIG_KHR when the
  // display allows config-less contexts, else an ES 2 capable config.
  static EGLConfig config();
  // Whether the display's extension string names `name` exactly.
  static bool hasExtension(const char* name);
  // Why get() failed, for log lines and test skips.
  static std::string lastError();
  // A readable name of an EGL error code ("EGL_BAD_MATCH").
  static const char* errorName(EGLint code);
  // Keeps every library loaded now in the process for good. GL and window
  // libraries unloaded before the exit would leave per-thread storage
  // records pointing into unmapped memory, which the leak check at exit
  // still reads. Called once the display (and a window's GL) is up.
  static void keepLoadedLibraries();
  // A window system's GL shares the driver with this display: the display
  // is then left as it is at exit (its threads idle), as terminating it
  // under the window system's display makes the exit fail at random.
  static void keepAtExit();
};

}  // namespace vorel
