#include "platform/gl/egl_display.h"

#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

// The process's one EGL display: EGL hands every caller of the surfaceless
// platform the same display, initialised once and terminated once at exit,
// so its set-up is the process's too, whatever number of players run in it.
struct DisplayState {
  std::once_flag once;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  std::string error;
  // The driver keeps threads for as long as the display is initialised
  // (Mesa's llvmpipe: rasteriser and shader threads); terminating the
  // display joins them. At exit nothing may still run while the process's
  // exit handlers tear down what those threads use, or while the leak
  // check reads every thread's memory. Later GL calls find no display and
  // do nothing. Set when a window system's GL shares the driver (keepAtExit).
  std::atomic<bool> keepAtExit{false};
};

DisplayState& state() {
  static DisplayState s;
  return s;
}

bool extensionListHas(const char* list, const char* name) {
  if (!list || !name || !*name) return false;
  size_t len = strlen(name);
  for (const char* p = list; (p = strstr(p, name)) != nullptr; p += len) {
    bool startOk = p == list || p[-1] == ' ';
    bool endOk = p[len] == '\0' || p[len] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

void terminateAtExit() {
  DisplayState& s = state();
  if (s.display == EGL_NO_DISPLAY || s.keepAtExit) return;
  EGLDisplay display = s.display;
  s.display = EGL_NO_DISPLAY;
  s.error = "the EGL display was terminated at exit";
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglTerminate(display);
  eglReleaseThread();
}

void open(DisplayState& s) {
  const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!extensionListHas(clientExts, "EGL_MESA_platform_surfaceless")) {
    s.error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless missing)";
    return;
  }
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    s.error = std::string("eglGetPlatformDisplay failed: ") + EglDisplay::errorName(eglGetError());
    return;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    s.error = std::string("eglInitialize failed: ") + EglDisplay::errorName(eglGetError());
    return;
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    s.error = std::string("eglBindAPI(GLES) failed: ") + EglDisplay::errorName(eglGetError());
    return;
  }
  const char* exts = eglQueryString(display, EGL_EXTENSIONS);
  if (!extensionListHas(exts, "EGL_KHR_surfaceless_context")) {
    s.error = "EGL display cannot make contexts current without a surface";
    return;
  }
  EGLConfig config = EGL_NO_CONFIG_KHR;
  if (!extensionListHas(exts, "EGL_KHR_no_config_context")) {
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                             EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) {
      s.error = "no EGL config for OpenGL ES 2";
      return;
    }
  }
  s.display = display;
  s.config = config;
  // Terminating the display would unload the driver it just loaded.
  EglDisplay::keepLoadedLibraries();
  // Registered after the driver's own exit handlers, so it runs before
  // them (and before the sanitizers' leak check, registered first of all).
  std::atexit(terminateAtExit);
}

}  // namespace

EGLDisplay EglDisplay::get() {
  DisplayState& s = state();
  std::call_once(s.once, [&s] {
    open(s);
    if (s.display == EGL_NO_DISPLAY) logMessage(LOG_ERROR, "%s", s.error.c_str());
  });
  return s.display;
}

EGLConfig EglDisplay::config() {
  get();
  return state().config;
}

bool EglDisplay::hasExtension(const char* name) {
  EGLDisplay display = get();
  if (display == EGL_NO_DISPLAY) return false;
  return extensionListHas(eglQueryString(display, EGL_EXTENSIONS), name);
}

std::string EglDisplay::lastError() {
  get();
  return state().error;
}

void EglDisplay::keepAtExit() { state().keepAtExit = true; }

void EglDisplay::keepLoadedLibraries() {
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

const char* EglDisplay::errorName(EGLint code) {
  switch (code) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return "EGL error";
  }
}

}  // namespace vorel
