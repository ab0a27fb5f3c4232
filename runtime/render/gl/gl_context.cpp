/*
 * Keeps a tree of GL contexts in which a child either has a platform context of its own, sharing
 * objects with an ancestor's, or draws on that ancestor's platform context. makeCurrent() joins
 * the two levels: it finds the platform context, switches the thread to it and reapplies this
 * context's state shadow if another's state was there last. That works because calls through gl_
 * keep the shadow up to date. The main context adds the screen: attachDrawable() gives the colour
 * buffer its storage, then swapBuffers() resolves any multisampling and presents. Teardown deletes
 * names while their platform context still exists.
 */
#include "runtime/render/gl/gl_context.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

#include "platform/foundation/log.h"
#include "platform/gl/context_handover.h"
#include "platform/gl/platform_gl_context.h"
#include "runtime/core/rendering_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/drawing_buffer.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/gl/program_binary_cache.h"
#include "runtime/render/gl/screen_multisample.h"

namespace vorel {

namespace {

// The calling thread's current context: EGL's current context is one per
// thread.
thread_local GLContext* tCurrentContext = nullptr;

}  // namespace

// Searches a space-separated list for a name that ends where its entry ends. Looking for
// "GL_EXT_a" in "GL_EXT_a_b GL_EXT_a", the first hit is followed by '_' and skipped, the second by
// the terminator and accepted. A null list, which glGetString gives on failure, counts as having
// no extensions.
bool GLContext::hasExtension(const char* extensions, const char* name) {
  if (!extensions || !name || !*name) return false;
  size_t len = strlen(name);
  const char* p = extensions;
  while ((p = strstr(p, name)) != nullptr) {
    char after = p[len];
    if (after == ' ' || after == '\0') return true;
    p += len;
  }
  return false;
}

// The draw call counter and the view metrics come from the parent when there is one, so the whole
// tree counts into one object and the `view` argument matters only for a root.
GLContext::GLContext(const ViewMetrics& view, GLContext* parent, int32_t attrs, GLContextPlatform platform)
    : attributes(attrs),
      madeAsRoot_(parent == nullptr),
      shareParent(parent),
      drawCalls_(parent ? parent->drawCalls_ : std::make_shared<DrawCallCount>()),
      view_(parent ? parent->view_ : view) {
  // Null when the context is to have its own platform context, and also when the parent has lost
  // its own: the child then falls through to creating one.
  GLContext* owner = platform == GLContextPlatform::kParents && parent ? parent->platformOwner() : nullptr;
  if (owner) {
    // The shadow reads its limits from the platform context it will use.
    PlatformGLContext::setCurrentContext(owner->platformContext.get());
  } else {
    // An empty group starts a new one. With a living ancestor the new context joins its group, so
    // textures and programs made in one can be used in the other.
    std::shared_ptr<GLShareGroup> group;
    GLContext* parentOwner = parent ? parent->platformOwner() : nullptr;
    if (parentOwner) group = parentOwner->platformContext->sharegroup();
    platformContext = std::make_unique<PlatformGLContext>(kGLRenderingAPIOpenGLES2, group);
    if (!platformContext->isValid())
      logMessage(LOG_ERROR, "GLContext: no OpenGL ES 2 context could be created");
    PlatformGLContext::setCurrentContext(platformContext.get());
  }
  // Must follow the setCurrentContext() of either branch, since the shadow queries GL as it is
  // built.
  stateShadow = std::make_unique<GLStateShadow>();
  stateShadow->drawCalls = drawCalls_.get();
  gl_ = GLCalls(this, stateShadow.get());
  // A new platform context is already in the state the fresh shadow describes, so marking that
  // shadow as held lets makeCurrent() skip the reapply.
  if (platformContext) heldShadow = stateShadow.get();
  // On the parent's platform context this re-applies the fresh shadow over
  // what the platform context holds, so the child starts from GL's
  // initial state like a context of its own; its framebuffer below is made
  // in that platform context, where it is used.
  makeCurrent();

  // Limits and entry points are looked up once, by the root, and copied down the tree. The root's
  // lookups need the context made current above.
  if (parent) {
    parent->children_.push_back(this);
    maxTextureSize = parent->maxTextureSize;
    packedDepthStencil = parent->packedDepthStencil;
    gl3_ = parent->gl3_;
  } else {
    gl3_ = lookUpGl3EntryPoints();
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    maxTextureSize = size;
    packedDepthStencil = hasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                      "GL_OES_packed_depth_stencil");
  }

  // Framebuffer objects are not shared between platform contexts, so this has to come after
  // makeCurrent().
  defaultFramebuffer = gl_.genFramebuffer();
  if (defaultFramebuffer == 0) logMessage(LOG_ERROR, "create default framebuffer failed");
  gl_.bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
  // The stencil buffer is only a name here; resizeDepthStencilBuffers() gives it storage and
  // attaches it. The blend function set below is the one for colours already multiplied by their
  // alpha.
  if (parent) {
    stencilRenderbuffer = gl_.genRenderbuffer();
    ownsStencilRenderbuffer = true;
    gl_.bindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer);
    gl_.activeTexture(GL_TEXTURE0);
    gl_.disable(GL_SCISSOR_TEST);
    gl_.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  stateShadow->initVertexAttribs();
}

// The order matters. Children are settled while this context can still be made current, then its
// own names are deleted, then another context becomes current. Only after that do the shadow and
// the platform context go.
GLContext::~GLContext() {
  detachedCanvas2d.reset();
  life_.reset();
  handChildrenOn();
  if (shareParent) std::erase(shareParent->children_, this);
  // Without a platform owner the names went with it (losePlatformContext).
  if (platformOwner()) releaseNames();
  // releaseNames() has just made this context current, so the parent usually takes over here. On a
  // shared platform context that also moves heldShadow to the parent's shadow; otherwise the owner
  // would keep a pointer to the shadow destroyed below.
  if (tCurrentContext == this) {
    if (shareParent) {
      shareParent->makeCurrent();
    } else {
      PlatformGLContext::setCurrentContext(nullptr);
      tCurrentContext = nullptr;
    }
  }
  stateShadow.reset();
  platformContext.reset();
}

// Deletes the names this context owns, which needs a living platform owner because deletion acts
// on the current context. The names are zeroed and the ownership flags cleared, so a later pass
// does not delete the same renderbuffers again.
void GLContext::releaseNames() {
  makeCurrent();
  if (defaultFramebuffer) gl_.deleteFramebuffer(defaultFramebuffer);
  if (ownsStencilRenderbuffer && stencilRenderbuffer) gl_.deleteRenderbuffer(stencilRenderbuffer);
  // On the main context one name may serve both; delete it once.
  bool depthIsOwnedStencil = ownsStencilRenderbuffer && depthRenderbuffer == stencilRenderbuffer;
  if (ownsDepthRenderbuffer && depthRenderbuffer && !depthIsOwnedStencil) gl_.deleteRenderbuffer(depthRenderbuffer);
  if (drawingBuffer) drawingBuffer->destroy();
  if (drawingBufferProgram) drawingBufferProgram->destroy();
  defaultFramebuffer = stencilRenderbuffer = depthRenderbuffer = 0;
  ownsStencilRenderbuffer = ownsDepthRenderbuffer = false;
}

// Called while the platform context still exists and the parent links still lead to it.
// Descendants that draw on the same platform context are visited too; one with its own is left
// alone, as its names survive.
void GLContext::losePlatformContext() {
  releaseNames();
  for (GLContext* child : children_)
    if (!child->platformContext) child->losePlatformContext();
}

// Takes the children off a context that is being destroyed. Those that can still draw move up to
// this context's parent, or become roots if it has none.
void GLContext::handChildrenOn() {
  for (GLContext* child : children_) {
    if (!child->platformContext && platformContext) {
      // It draws on this context's platform context, which goes with it.
      child->losePlatformContext();
      // Cut only after losePlatformContext(), which climbs this link to find the platform context.
      // From here on platformOwner() returns null for the child and for descendants relying on it.
      child->shareParent = nullptr;
      continue;
    }
    child->shareParent = shareParent;
    if (shareParent) shareParent->children_.push_back(child);
  }
  children_.clear();
}

void GLContext::swapBuffers() {}

void GLContext::keepGamePicture(bool) { showsKeptPicture = false; }

GLContext* GLContext::current() { return tCurrentContext; }

// Kept on the root and made on first use, so contexts of one tree get the same object and leave()
// and enter() act on one handover.
ContextHandover& GLContext::handover() {
  GLContext* root = shareRoot();
  if (!root->handover_) root->handover_ = std::make_unique<ContextHandover>();
  return *root->handover_;
}

// Returns this context if it has a platform context, otherwise the nearest ancestor that has one.
// Null means the platform context went with a destroyed ancestor.
GLContext* GLContext::platformOwner() {
  GLContext* c = this;
  while (c && !c->platformContext) c = c->shareParent;
  return c;
}

// Costs nothing when the context is already current. Otherwise up to three things change: the
// thread's platform context, the record of the current GLContext, and the GL state, which is
// replaced only if the platform context last held another context's shadow.
void GLContext::makeCurrent() {
  GLContext* previous = tCurrentContext;
  if (previous == this) return;
  GLContext* owner = platformOwner();
  if (!owner) {
    // Its platform context went with an ancestor: nothing to draw on.
    tCurrentContext = this;
    PlatformGLContext::setCurrentContext(nullptr);
    return;
  }
  GLContext* previousOwner = previous ? previous->platformOwner() : nullptr;
  // What a child drew must be complete before another platform context
  // reads it (its textures are shared): the next context's GPU work waits
  // for it, the thread does not. Within one platform context GL runs the
  // commands in order and nothing needs to wait.
  bool handOver = previous && previous->shareParent && owner != previousOwner;
  ContextHandover* handover = handOver ? &previous->handover() : nullptr;
  // leave() runs while the previous platform context is still current and enter() once the next
  // one is, so each acts on its own side of the switch.
  if (handover) handover->leave();
  tCurrentContext = this;
  if (PlatformGLContext::currentContext() != owner->platformContext.get())
    PlatformGLContext::setCurrentContext(owner->platformContext.get());
  if (handover) handover->enter();
  // The owner remembers whose state its platform context holds. With contexts A and B on one
  // platform context, switching from A to B reapplies B's shadow over A's. If B has its own
  // platform context, its state is still there on return and nothing is reapplied.
  GLStateShadow* held = owner->heldShadow;
  owner->heldShadow = stateShadow.get();
  if (held != stateShadow.get()) stateShadow->reapply(held);
}

// A context made as a root gets a stencil buffer on first request, sized to the view; any other
// returns the name it has, possibly 0. The new buffer is left bound and is not attached to a
// framebuffer here. The context must already be current.
uint32_t GLContext::getStencilRenderbuffer() {
  if (madeAsRoot_ && stencilRenderbuffer == 0) {
    stencilRenderbuffer = gl_.genRenderbuffer();
    ownsStencilRenderbuffer = true;
    gl_.bindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer);
    gl_.renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, view_.getPixelWidth(), view_.getPixelHeight());
  }
  return stencilRenderbuffer;
}

// Only notes the size; the GL viewport changes at the next resizeDepthStencilBuffers(), so this
// can be called without a current context.
void GLContext::setViewportSize(int32_t width, int32_t height) {
  if (width == pendingViewportWidth && height == pendingViewportHeight) return;
  pendingViewportWidth = width;
  pendingViewportHeight = height;
  viewportDirty = true;
}

// Gives depth and stencil storage of the given size and attaches it to whichever framebuffer is
// bound, so the caller must have this context current and the target framebuffer bound.
void GLContext::resizeDepthStencilBuffers(int32_t width, int32_t height) {
  if (viewportDirty) {
    gl_.viewport(0, 0, pendingViewportWidth, pendingViewportHeight);
    viewportDirty = false;
  }
  if (attributes & kGLAttributeDepth) {
    // A WebGL canvas of its own asked for depth (the default).
    if (!depthRenderbuffer) {
      depthRenderbuffer = gl_.genRenderbuffer();
      ownsDepthRenderbuffer = true;
    }
    gl_.bindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
    if (packedDepthStencil) {
      // One buffer serves both attachment points.
      gl_.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
      gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
      gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
      return;
    }
    gl_.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
  }
  // Reached without the depth attribute, or with separate buffers. In the packed case the early
  // return leaves stencilRenderbuffer without new storage, as the depth buffer carries the stencil
  // bits.
  gl_.bindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer);
  gl_.renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer);
}

GLContext* GLContext::shareRoot() {
  GLContext* root = this;
  while (root->shareParent) root = root->shareParent;
  return root;
}

// Sends the attached context's viewport and scissor boxes to GL, scaled to the view when drawing
// to the screen and unscaled for any other framebuffer. The two flags tell which form GL has now,
// so without `force` a box is sent only when the form changes. A caller that changed a box while
// the form stays the same must pass `force`.
void GLContext::applyViewportScissor(bool force) {
  if (!attachedContext) return;
  makeCurrent();
  const ContextBox& v = attachedContext->viewport;
  const ContextBox& s = attachedContext->scissorBox;
  // madeAsRoot_ is used rather than a null shareParent because a child can lose its parent later
  // without becoming the screen's context.
  bool screen = madeAsRoot_ && stateShadow->framebuffer == defaultFramebuffer;
  if (screen) {
    // With a view scale of 1.5, a canvasPerBufferX of 2 and an offset of 10, sx is 3: a box at x 5
    // and 100 wide becomes x 25 and 300 wide. Fractions are cut off by the casts.
    float sx = view_.getViewportScaleX() * attachedContext->canvasPerBufferX;
    float sy = view_.getViewportScaleY() * attachedContext->canvasPerBufferY;
    float ox = view_.getViewportOffsetX(), oy = view_.getViewportOffsetY();
    if (!viewportScaled || force)
      gl_.viewport(static_cast<GLint>(sx * v.x + ox), static_cast<GLint>(sy * v.y + oy),
                   static_cast<GLsizei>(sx * v.width), static_cast<GLsizei>(sy * v.height));
    viewportScaled = true;
    if (!scissorScaled || force)
      gl_.scissor(static_cast<GLint>(sx * s.x + ox), static_cast<GLint>(sy * s.y + oy),
                  static_cast<GLsizei>(sx * s.width), static_cast<GLsizei>(sy * s.height));
    scissorScaled = true;
  } else {
    if (viewportScaled || force) gl_.viewport(v.x, v.y, v.width, v.height);
    viewportScaled = false;
    if (scissorScaled || force) gl_.scissor(s.x, s.y, s.width, s.height);
    scissorScaled = false;
  }
}

// `flipY` counts only on the first call, which creates the drawing buffer; later calls just
// replace its texture and size.
void GLContext::setDrawingBuffer(uint32_t texture, bool flipY, int32_t width, int32_t height) {
  if (!drawingBuffer) drawingBuffer = std::make_unique<DrawingBuffer>(this, flipY);
  hasFrameContent = true;
  drawingBuffer->setTexture(texture, width, height);
}

// Returning early leaves the draw call count unlatched. Otherwise the latch comes last, after the
// drawing buffer has been drawn, and happens even when there is no drawing buffer.
void GLContext::blitDrawingBuffer() {
  shownDrawingBuffer = false;
  if (!attachedContext || !hasFrameContent) return;
  if (drawingBuffer) {
    makeCurrent();
    drawingBuffer->draw();
    shownDrawingBuffer = true;
  }
  drawCalls_->latch();
}

// Built once per tree and kept by the root, since GL programs can be used throughout a share
// group. A context of that group must be current on the first call; the root's releaseNames()
// destroys the program.
DrawingBufferProgram* GLContext::getDrawingBufferProgram() {
  GLContext* root = this;
  while (root->shareParent) root = root->shareParent;
  if (!root->drawingBufferProgram) {
    root->drawingBufferProgram = std::make_unique<DrawingBufferProgram>();
    root->drawingBufferProgram->build();
  }
  return root->drawingBufferProgram.get();
}

// The base constructor leaves this context current with the default framebuffer bound, which the
// attachment below relies on. The colour buffer has no storage until attachDrawable().
MainGLContext::MainGLContext(const ViewMetrics& view)
    : GLContext(view, nullptr, kGLAttributeAlpha | kGLAttributeDepth | kGLAttributeStencil) {
  colorRenderbuffer = gl_.genRenderbuffer();
  if (colorRenderbuffer == 0) logMessage(LOG_ERROR, "create color buffer failed");
  depthRenderbuffer = gl_.genRenderbuffer();
  if (depthRenderbuffer == 0) logMessage(LOG_ERROR, "create depth buffer failed");
  // Both names start out equal, with only the depth one marked as owned, so releaseNames() deletes
  // it once. storeViewDepthStencil() separates them if the packed format is missing.
  stencilRenderbuffer = depthRenderbuffer;
  ownsDepthRenderbuffer = true;
  gl_.bindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
  screenSamples_ = ScreenMultisample::samplesOffered(gl3());
  const char* exts = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  // The extension string is checked first because eglGetProcAddress may return a non-null pointer
  // for a function the context does not support.
  if (hasExtension(exts, "GL_EXT_discard_framebuffer"))
    discardFramebuffer_ = reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(eglGetProcAddress("glDiscardFramebufferEXT"));
}

MainGLContext::~MainGLContext() {
  // The canvases' 2D system goes while the main context is still whole (the
  // base's destructor lets go of it too, for roots of other kinds).
  detachedCanvas2d.reset();
  // The colour and multisample objects must go here, as the base destructor goes on to destroy the
  // platform context they live in.
  makeCurrent();
  if (multisample_) multisample_->release();
  if (colorRenderbuffer) gl_.deleteRenderbuffer(colorRenderbuffer);
  colorRenderbuffer = 0;
}

// Ties the colour buffer to a drawable and sizes everything else to match. The drawable decides
// the size, so it is read back from GL and reported even if the framebuffer then proves
// incomplete.
bool MainGLContext::attachDrawable(GLDrawable* drawable, int32_t* pixelWidth, int32_t* pixelHeight) {
  makeCurrent();
  gl_.bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
  gl_.bindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
  bool ok = platformContext->renderbufferStorage(GL_RENDERBUFFER, drawable);
  if (!ok) logMessage(LOG_ERROR, "set render buffer failed");
  GLint width = 0, height = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
  if (pixelWidth) *pixelWidth = width;
  if (pixelHeight) *pixelHeight = height;

  storeViewDepthStencil(width, height);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    logMessage(LOG_ERROR, "Failed to make complete framebuffer object 0x%X", status);
    return false;
  }
  // Recorded only for a complete framebuffer. The multisample storage is then made anew at this
  // size; if that fails the screen falls back to single sampling and the result of this call is
  // unaffected.
  viewWidth_ = width;
  viewHeight_ = height;
  if (multisample_) allocateMultisample();
  return ok;
}

// Works on the bound framebuffer, so callers bind the default one first. It can be repeated at
// each resize: existing names are reused and only their storage is replaced.
void MainGLContext::storeViewDepthStencil(int32_t width, int32_t height) {
  if (packedDepthStencil) {
    // One buffer serves both attachment points.
    if (ownsStencilRenderbuffer && stencilRenderbuffer != depthRenderbuffer) {
      // A separate stencil buffer, such as one made by getStencilRenderbuffer(), is dropped so
      // that the packed buffer is the only one left.
      gl_.deleteRenderbuffer(stencilRenderbuffer);
      ownsStencilRenderbuffer = false;
    }
    stencilRenderbuffer = depthRenderbuffer;
    gl_.bindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
    gl_.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
  } else {
    // Plain ES 2.0: a 16-bit depth buffer and an 8-bit stencil buffer of
    // their own.
    if (stencilRenderbuffer == depthRenderbuffer || stencilRenderbuffer == 0) {
      // On the first pass both names are equal, say 2 and 2, and the stencil gets a new one, say
      // 3. Later passes find 3 and 2 and keep them. After a refusal below the name is 0, so the
      // next resize tries again.
      stencilRenderbuffer = gl_.genRenderbuffer();
      ownsStencilRenderbuffer = true;
    }
    gl_.bindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
    gl_.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    gl_.bindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer);
    gl_.renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_UNSUPPORTED) {
      // Drivers may refuse depth and stencil in two buffers: keep depth
      // (direct WebGL drawing needs it) and go without screen stencil.
      logMessage(LOG_WARNING, "GLContext: separate depth and stencil buffers unsupported; the view has no stencil");
      gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
      gl_.deleteRenderbuffer(stencilRenderbuffer);
      stencilRenderbuffer = 0;
      ownsStencilRenderbuffer = false;
    }
  }
}

// True means multisampling is on or will be once the view has a size, so it can come before
// attachDrawable(). A sample count of 0 means none is offered.
bool MainGLContext::multisampleScreen() {
  if (multisample_ && multisample_->active()) return true;
  if (screenSamples_ == 0) return false;
  makeCurrent();
  if (!multisample_) multisample_ = std::make_unique<ScreenMultisample>(gl_, gl3(), screenSamples_);
  // Before the view has its size the storage comes with it.
  return viewWidth_ <= 0 || allocateMultisample();
}

void MainGLContext::singleSampleScreen() {
  if (!multisample_) return;
  makeCurrent();
  // Both bindings are read before any call through gl_, since those calls overwrite the shadow;
  // the last two lines restore them so the switch is invisible to the drawing code.
  GLStateShadow* shadow = getStateShadow();
  GLuint bound = shadow ? shadow->framebuffer : defaultFramebuffer;
  GLuint renderbuffer = shadow ? shadow->renderbuffer : 0;
  // Asked before release(), which ends it. If storage was never allocated, the view's own buffers
  // were never given up and need no repair.
  bool allocated = multisample_->active();
  multisample_->release();
  multisample_.reset();
  if (allocated) {
    // The view's colour holds the last resolved frame; its depth and
    // stencil get their storage back.
    gl_.bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
    storeViewDepthStencil(viewWidth_, viewHeight_);
  }
  gl_.bindFramebuffer(GL_FRAMEBUFFER, bound);
  gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
}

// Moves the screen onto multisampled storage of the view's size, or undoes the attempt. The object
// is destroyed on failure, so callers must not use multisample_ afterwards without checking it.
bool MainGLContext::allocateMultisample() {
  GLStateShadow* shadow = getStateShadow();
  GLuint bound = shadow ? shadow->framebuffer : defaultFramebuffer;
  GLuint renderbuffer = shadow ? shadow->renderbuffer : 0;
  bool ok = multisample_->allocate(defaultFramebuffer, colorRenderbuffer, viewWidth_, viewHeight_);
  if (!ok) {
    // Back to the view's own colour, depth and stencil.
    multisample_->release();
    multisample_.reset();
    gl_.bindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
    // Attaching is enough here, because the storage of these buffers is given up only after a
    // successful allocation. A stencil name of 0 simply detaches.
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer);
  } else {
    // The view's own depth and stencil are not drawn into while the
    // screen is multisampled: their storage goes (a resize gives it back).
    GLenum depthFormat = packedDepthStencil ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT16;
    if (depthRenderbuffer) {
      gl_.bindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
      gl_.renderbufferStorage(GL_RENDERBUFFER, depthFormat, 0, 0);
    }
    // When one buffer serves both, the step above has already emptied it, and a second call would
    // change its format to stencil only.
    if (stencilRenderbuffer && stencilRenderbuffer != depthRenderbuffer) {
      gl_.bindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer);
      gl_.renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, 0, 0);
    }
    // What the view held is cleared the way a new frame starts.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // A clear is clipped by the scissor box, so the test is switched off for it. These calls go
    // straight to GL and put back what they change, which keeps the shadow correct without
    // recording.
    if (scissor) glDisable(GL_SCISSOR_TEST);
    GLfloat colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
  }
  gl_.bindFramebuffer(GL_FRAMEBUFFER, bound);
  gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  return ok;
}

// Ends a frame: the samples are resolved into the colour buffer, the depth contents are dropped,
// and the colour buffer is presented. Resolving has to come first, as only the resolved picture is
// shown.
void MainGLContext::swapBuffers() {
  makeCurrent();
  // The flag is used up by each swap. When the frame was already resolved, the second resolve is
  // skipped.
  bool resolved = screenResolved_;
  screenResolved_ = false;
  if (multisample_ && !resolved) {
    GLStateShadow* shadow = getStateShadow();
    multisample_->resolve(defaultFramebuffer, shadow ? shadow->framebuffer : defaultFramebuffer,
                          shadow && shadow->isEnabled(GL_SCISSOR_TEST));
  }
  // Depth is not needed once the frame is finished, and saying so can spare tile-based GPUs from
  // writing it to memory.
  if (discardFramebuffer_) {
    const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
    discardFramebuffer_(GL_FRAMEBUFFER, 1, attachments);
  }
  // Presenting takes the bound renderbuffer, so the colour buffer is bound first and stays bound
  // afterwards. A failed present is only logged.
  gl_.bindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
  if (!platformContext->presentRenderbuffer(GL_RENDERBUFFER)) logMessage(LOG_DEBUG, "GLContext: swap buffer failed");
}

}  // namespace vorel
