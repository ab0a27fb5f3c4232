/*
 * Keeps a record per thread of the current context beside EGL's own, so that asking for the same
 * context again costs no EGL call. Each share group also has a table from renderbuffer name to
 * drawable: renderbufferStorage fills it and presentRenderbuffer looks the drawable up, both with
 * this context current. Drawables link back to their groups weakly and take their entries out of
 * the groups still alive when they go.
 */
#include "platform/gl/platform_gl_context.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/gl/egl_display.h"

#include "platform/foundation/log.h"

namespace vorel {

namespace {

// The calling thread's current context and how often it switched: EGL's
// current context is one per thread.
thread_local PlatformGLContext* tCurrent = nullptr;
thread_local uint64_t tSwitches = 0;

uint32_t boundRenderbuffer() {
  GLint name = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
  return static_cast<uint32_t>(name);
}

}  // namespace

GLDrawable::~GLDrawable() {
  for (const std::weak_ptr<GLShareGroup>& link : groups_) {
    std::shared_ptr<GLShareGroup> group = link.lock();
    if (!group) continue;
    std::lock_guard<std::mutex> lock(group->drawablesMutex_);
    // One drawable may back several renderbuffers of a group, so every entry that points to it
    // goes.
    std::erase_if(group->drawables_, [this](const auto& entry) { return entry.second == this; });
  }
}

GLShareGroup::~GLShareGroup() = default;

// An early return leaves context_ at EGL_NO_CONTEXT, which isValid reports, but sharegroup_ is set
// in every case. Only a context that EGL made joins members_, so the front member has a real one
// to share with.
PlatformGLContext::PlatformGLContext(GLRenderingAPI api, std::shared_ptr<GLShareGroup> sharegroup)
    : api_(api), sharegroup_(sharegroup ? std::move(sharegroup) : std::make_shared<GLShareGroup>()) {
  EGLDisplay display = EglDisplay::get();
  if (display == EGL_NO_DISPLAY) return;
  if (api != kGLRenderingAPIOpenGLES2) {
    logMessage(LOG_ERROR, "only OpenGL ES 2 contexts are offered (asked for API %d)", api);
    return;
  }
  // Sharing with one member joins the whole group; the first context of a group has none to share
  // with.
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
  // Released before the context is destroyed, or this thread's record would point to a deleted
  // object.
  if (tCurrent == this) setCurrentContext(nullptr);
  auto& members = sharegroup_->members_;
  members.erase(std::remove(members.begin(), members.end(), this), members.end());
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(EglDisplay::get(), context_);
}

bool PlatformGLContext::setCurrentContext(PlatformGLContext* context) {
  // Trusts the record and does not ask EGL, so a switch made by other code goes unnoticed here;
  // reassertCurrent is for that.
  if (context == tCurrent) return true;
  EGLDisplay display = EglDisplay::get();
  if (display == EGL_NO_DISPLAY) return false;
  EGLContext egl = context ? context->context_ : EGL_NO_CONTEXT;
  // EGL would take EGL_NO_CONTEXT as a release, so an invalid context is refused before the call.
  if (context && egl == EGL_NO_CONTEXT) return false;
  // Counted before the call, so a switch that EGL refuses counts too.
  ++tSwitches;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl)) {
    logMessage(LOG_ERROR, "eglMakeCurrent failed: %s", EglDisplay::errorName(eglGetError()));
    return false;
  }
  // Set only once EGL has agreed; a refusal keeps the former record.
  tCurrent = context;
  return true;
}

PlatformGLContext* PlatformGLContext::currentContext() { return tCurrent; }

bool PlatformGLContext::reassertCurrent() {
  PlatformGLContext* context = tCurrent;
  // Cleared so that setCurrentContext does not stop at its equality check. If EGL then refuses,
  // the record stays null.
  tCurrent = nullptr;
  if (!context) return true;
  return setCurrentContext(context);
}

uint64_t PlatformGLContext::switchCount() { return tSwitches; }

bool PlatformGLContext::renderbufferStorage(uint32_t target, GLDrawable* drawable) {
  if (!drawable || !isValid() || tCurrent != this) return false;
  uint32_t name = boundRenderbuffer();
  if (name == 0) return false;
  // Runs before the lock is taken, and a drawable that fails here is not entered in the table.
  if (!drawable->allocateRenderbufferStorage(*this, target)) return false;
  std::lock_guard<std::mutex> lock(sharegroup_->drawablesMutex_);
  // New storage for the same name replaces the drawable recorded before.
  sharegroup_->drawables_[name] = drawable;
  std::vector<std::weak_ptr<GLShareGroup>>& groups = drawable->groups_;
  // Drops links to groups that are gone, and the check below adds each group once, however many of
  // its renderbuffers the drawable backs.
  std::erase_if(groups, [](const std::weak_ptr<GLShareGroup>& link) { return link.expired(); });
  bool known = std::any_of(groups.begin(), groups.end(),
                           [this](const std::weak_ptr<GLShareGroup>& link) { return link.lock() == sharegroup_; });
  if (!known) groups.push_back(sharegroup_);
  return true;
}

bool PlatformGLContext::presentRenderbuffer(uint32_t target) {
  if (!isValid() || tCurrent != this) return false;
  uint32_t name = boundRenderbuffer();
  GLDrawable* drawable = nullptr;
  {
    // Held for the lookup only: the mutex is not recursive, so a drawable that came back to this
    // table while presenting would otherwise deadlock.
    std::lock_guard<std::mutex> lock(sharegroup_->drawablesMutex_);
    auto it = sharegroup_->drawables_.find(name);
    if (it != sharegroup_->drawables_.end()) drawable = it->second;
  }
  if (!drawable) return false;
  return drawable->presentRenderbuffer(*this, name);
}

}  // namespace vorel
