#include "platform/gl/platform_gl_context.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "platform/gl/egl_display.h"

#include "platform/foundation/log.h"

namespace vorel {

namespace {

thread_local PlatformGLContext* tCurrent = nullptr;
std::atomic<uint64_t> gSwitches{0};

// Which drawable backs which renderbuffer, per share group (renderbuffer
// names are shared inside a group). Touched on the GL thread only, but a
// mutex keeps tests with several threads honest.
std::mutex gDrawablesMutex;
std::map<std::pair<const GLShareGroup*, uint32_t>, GLDrawable*>& drawables() {
  static std::map<std::pair<const GLShareGroup*, uint32_t>, GLDrawable*> m;
  return m;
}

uint32_t boundRenderbuffer() {
  GLint name = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
  return static_cast<uint32_t>(name);
}

}  // namespace

GLDrawable::~GLDrawable() {
  std::lock_guard<std::mutex> lock(gDrawablesMutex);
  auto& m = drawables();
  for (auto it = m.begin(); it != m.end();) {
    if (it->second == this)
      it = m.erase(it);
    else
      ++it;
  }
}

GLShareGroup::~GLShareGroup() {
  std::lock_guard<std::mutex> lock(gDrawablesMutex);
  auto& m = drawables();
  for (auto it = m.begin(); it != m.end();) {
    if (it->first.first == this)
      it = m.erase(it);
    else
      ++it;
  }
}

PlatformGLContext::PlatformGLContext(GLRenderingAPI api, std::shared_ptr<GLShareGroup> sharegroup)
    : api_(api), sharegroup_(sharegroup ? std::move(sharegroup) : std::make_shared<GLShareGroup>()) {
  EGLDisplay display = EglDisplay::get();
  if (display == EGL_NO_DISPLAY) return;
  if (api != kGLRenderingAPIOpenGLES2) {
    logMessage(LOG_ERROR, "only OpenGL ES 2 contexts are offered (asked for API %d)", api);
    return;
  }
  EGLContext share = sharegroup_->members_.empty() ? EGL_NO_CONTEXT : sharegroup_->members_.front()->context_;
  const EGLint attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  context_ = eglCreateContext(display, EglDisplay::config(), share, attribs);
  if (context_ == EGL_NO_CONTEXT) {
    logMessage(LOG_ERROR, "eglCreateContext failed: %s", EglDisplay::errorName(eglGetError()));
    return;
  }
  sharegroup_->members_.push_back(this);
}

PlatformGLContext::~PlatformGLContext() {
  if (tCurrent == this) setCurrentContext(nullptr);
  auto& members = sharegroup_->members_;
  members.erase(std::remove(members.begin(), members.end(), this), members.end());
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(EglDisplay::get(), context_);
}

bool PlatformGLContext::setCurrentContext(PlatformGLContext* context) {
  if (context == tCurrent) return true;
  EGLDisplay display = EglDisplay::get();
  if (display == EGL_NO_DISPLAY) return false;
  EGLContext egl = context ? context->context_ : EGL_NO_CONTEXT;
  if (context && egl == EGL_NO_CONTEXT) return false;
  ++gSwitches;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl)) {
    logMessage(LOG_ERROR, "eglMakeCurrent failed: %s", EglDisplay::errorName(eglGetError()));
    return false;
  }
  tCurrent = context;
  return true;
}

PlatformGLContext* PlatformGLContext::currentContext() { return tCurrent; }

bool PlatformGLContext::reassertCurrent() {
  PlatformGLContext* context = tCurrent;
  tCurrent = nullptr;
  if (!context) return true;
  return setCurrentContext(context);
}

uint64_t PlatformGLContext::switchCount() { return gSwitches.load(); }

bool PlatformGLContext::renderbufferStorage(uint32_t target, GLDrawable* drawable) {
  if (!drawable || !isValid() || tCurrent != this) return false;
  uint32_t name = boundRenderbuffer();
  if (name == 0) return false;
  if (!drawable->allocateRenderbufferStorage(*this, target)) return false;
  std::lock_guard<std::mutex> lock(gDrawablesMutex);
  drawables()[{sharegroup_.get(), name}] = drawable;
  return true;
}

bool PlatformGLContext::presentRenderbuffer(uint32_t target) {
  if (!isValid() || tCurrent != this) return false;
  uint32_t name = boundRenderbuffer();
  GLDrawable* drawable = nullptr;
  {
    std::lock_guard<std::mutex> lock(gDrawablesMutex);
    auto it = drawables().find({sharegroup_.get(), name});
    if (it != drawables().end()) drawable = it->second;
  }
  if (!drawable) return false;
  return drawable->presentRenderbuffer(*this, name);
}

}  // namespace vorel
