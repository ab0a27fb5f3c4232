#pragma once
// The platform GL context over EGL, with what the runtime expects of a GL
// layer: an OpenGL ES 2 context, share groups (textures, buffers,
// programs and renderbuffers seen by every context of a group), a current
// context per thread, renderbuffer storage that a drawable (the GL view)
// provides, and presenting such a renderbuffer on that drawable.
//
// Every context is made on the process's surfaceless EGL display and made
// current without a surface: all drawing goes into framebuffer objects.

#include <EGL/egl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vorel {

class GLShareGroup;
class PlatformGLContext;

enum GLRenderingAPI : int32_t {
  kGLRenderingAPIOpenGLES2 = 2,
};

// Something that backs a colour renderbuffer and shows it: the GL view.
// Both calls run with `context` current.
class GLDrawable {
 public:
  virtual ~GLDrawable();
  // Give the renderbuffer bound to `target` colour storage (RGBA8) of the
  // drawable's pixel size.
  virtual bool allocateRenderbufferStorage(PlatformGLContext& context, uint32_t target) = 0;
  // Show the content of `renderbuffer` (a name of context's share group).
  virtual bool presentRenderbuffer(PlatformGLContext& context, uint32_t renderbuffer) = 0;

 private:
  friend class PlatformGLContext;
  // The groups whose renderbuffers this drawable backs: it leaves their
  // tables when it goes.
  std::vector<std::weak_ptr<GLShareGroup>> groups_;
};

// The objects shared by the contexts made in one group. It lives as long
// as one of its contexts (or a holder of the pointer) does.
class GLShareGroup {
 public:
  GLShareGroup() = default;
  ~GLShareGroup();
  GLShareGroup(const GLShareGroup&) = delete;
  GLShareGroup& operator=(const GLShareGroup&) = delete;
  size_t contextCount() const { return members_.size(); }

 private:
  friend class GLDrawable;
  friend class PlatformGLContext;
  std::vector<PlatformGLContext*> members_;
  // Which drawable backs which of the group's renderbuffers (names are
  // shared inside a group). Touched on the GL thread only, but a mutex
  // keeps tests with several threads honest.
  std::mutex drawablesMutex_;
  std::map<uint32_t, GLDrawable*> drawables_;
};

class PlatformGLContext {
 public:
  // A new context; in `sharegroup` when given, else in a new group.
  explicit PlatformGLContext(GLRenderingAPI api = kGLRenderingAPIOpenGLES2,
                       std::shared_ptr<GLShareGroup> sharegroup = nullptr);
  ~PlatformGLContext();
  PlatformGLContext(const PlatformGLContext&) = delete;
  PlatformGLContext& operator=(const PlatformGLContext&) = delete;

  // False when EGL could not make the context (logged once).
  bool isValid() const { return context_ != EGL_NO_CONTEXT; }
  GLRenderingAPI api() const { return api_; }
  const std::shared_ptr<GLShareGroup>& sharegroup() const { return sharegroup_; }
  EGLContext eglContext() const { return context_; }

  // Makes `context` the calling thread's current context; null releases
  // the current one. False when EGL refused.
  static bool setCurrentContext(PlatformGLContext* context);
  // The calling thread's current context, or null: kept beside EGL's own
  // current context, which GL calls use without naming it.
  static PlatformGLContext* currentContext();
  // Makes the thread's recorded current context current again after
  // someone else (a window toolkit's own GL context) took the thread.
  static bool reassertCurrent();
  // How often the calling thread's current context was actually switched
  // (eglMakeCurrent issued): lets callers prove that a no-op stayed one.
  static uint64_t switchCount();

  // Gives the renderbuffer bound to `target` its storage from `drawable`
  // and remembers the drawable for presenting it. Needs this context
  // current.
  bool renderbufferStorage(uint32_t target, GLDrawable* drawable);
  // Presents the renderbuffer bound to `target` on the drawable that gave
  // it storage. False when that renderbuffer has no drawable.
  bool presentRenderbuffer(uint32_t target);

 private:
  GLRenderingAPI api_;
  std::shared_ptr<GLShareGroup> sharegroup_;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace vorel
