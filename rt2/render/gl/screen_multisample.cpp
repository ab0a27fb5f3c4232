/*
 * Lets a context draw its screen with several samples per pixel and still read a plain picture
 * from it. Drawing lands in multisampled renderbuffers attached to the screen framebuffer, and
 * resolve blits their colour into a second framebuffer around a renderbuffer the caller supplies.
 * ResolvedScreenRead brackets a read: it resolves, points the read binding at the copy, and points
 * it back at scope end. These temporary bindings go straight to GL, so the shadow goes on naming
 * the framebuffer the caller bound.
 */
#include "rt2/render/gl/screen_multisample.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "platform/foundation/log.h"
#include "rt2/render/gl/gl3_entry_points.h"
#include "rt2/render/gl/gl_context.h"
#include "rt2/render/gl/gl_state_shadow.h"

namespace vorel {

namespace {

// What a multisampled screen needs of ES 3, and the samples it takes.
struct MultisampleCalls {
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC storage = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blit = nullptr;
  // 0 means multisampling is not offered, and allocate then returns false before touching GL.
  int32_t samples = 0;
};

const MultisampleCalls& calls() {
  // Runs once, on the first call, so a GL context must be current by then; the answer is kept for
  // the whole process.
  static const MultisampleCalls found = [] {
    MultisampleCalls c;
    c.storage = gl3EntryPoints().renderbufferStorageMultisample;
    c.blit = gl3EntryPoints().blitFramebuffer;
    if (!c.storage || !c.blit) return c;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // A limit of 16 gives 4 and a limit of 2 gives 2; a limit of 1 becomes 0 below, as one sample
    // smooths nothing.
    c.samples = std::min<GLint>(most, 4);
    if (c.samples < 2) c.samples = 0;
    return c;
  }();
  return found;
}

}  // namespace

// Deletes no GL names; release does that, and needs the owning context current.
ScreenMultisample::~ScreenMultisample() = default;

int32_t ScreenMultisample::samplesOffered() { return calls().samples; }

bool ScreenMultisample::allocate(uint32_t screen, uint32_t resolvedColour, int32_t width, int32_t height) {
  const MultisampleCalls& gl3 = calls();
  if (gl3.samples == 0 || width <= 0 || height <= 0) return false;
  // Names are made once and reused, so a later call with another size only replaces their storage.
  if (!colour_) colour_ = gl::genRenderbuffer();
  if (!depthStencil_) depthStencil_ = gl::genRenderbuffer();
  if (!resolvedFramebuffer_) resolvedFramebuffer_ = gl::genFramebuffer();
  gl::bindFramebuffer(GL_FRAMEBUFFER, resolvedFramebuffer_);
  gl::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolvedColour);
  // The status call judges the bound framebuffer, so this must be asked before the screen is
  // bound.
  bool resolvedComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

  gl::bindFramebuffer(GL_FRAMEBUFFER, screen);
  gl::bindRenderbuffer(GL_RENDERBUFFER, colour_);
  gl3.storage(GL_RENDERBUFFER, gl3.samples, GL_RGBA8, width, height);
  gl::bindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
  gl3.storage(GL_RENDERBUFFER, gl3.samples, GL_DEPTH24_STENCIL8, width, height);
  gl::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  gl::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
  gl::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
  if (resolvedComplete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    samples_ = gl3.samples;
    width_ = width;
    height_ = height;
    return true;
  }
  logMessage(LOG_WARNING, "GLContext: a multisampled screen of %dx%d is refused; drawing without", width, height);
  // The names stay for a later allocate or release, and the screen framebuffer stays bound.
  samples_ = 0;
  return false;
}

void ScreenMultisample::release() {
  if (colour_) gl::deleteRenderbuffer(colour_);
  if (depthStencil_) gl::deleteRenderbuffer(depthStencil_);
  if (resolvedFramebuffer_) gl::deleteFramebuffer(resolvedFramebuffer_);
  colour_ = depthStencil_ = resolvedFramebuffer_ = 0;
  samples_ = 0;
}

void ScreenMultisample::resolve(uint32_t screen, uint32_t boundFramebuffer, bool scissorOn) {
  if (!active()) return;
  // A blit keeps to the scissor box; the whole picture is wanted.
  if (scissorOn) glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, screen);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedFramebuffer_);
  // ES 3 demands identical rectangles when the source is multisampled, so this blit cannot scale
  // or flip.
  calls().blit(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // GL_FRAMEBUFFER sets the read and draw bindings together, undoing both binds above.
  glBindFramebuffer(GL_FRAMEBUFFER, boundFramebuffer);
  if (scissorOn) glEnable(GL_SCISSOR_TEST);
}

void ScreenMultisample::bindResolvedForReading() { glBindFramebuffer(GL_READ_FRAMEBUFFER, resolvedFramebuffer_); }

void ScreenMultisample::bindScreenForReading(uint32_t screen) { glBindFramebuffer(GL_READ_FRAMEBUFFER, screen); }

ResolvedScreenRead::ResolvedScreenRead() {
  GLContext* context = GLContext::current();
  ScreenMultisample* multisample = context ? context->screenMultisample() : nullptr;
  GLStateShadow* shadow = context ? context->getStateShadow() : nullptr;
  if (!multisample || !multisample->active() || !shadow) return;
  uint32_t screen = context->getDefaultFramebuffer();
  // With another framebuffer bound the read does not concern the screen; screen_ stays null and
  // the destructor does nothing.
  if (shadow->framebuffer != screen) return;
  multisample->resolve(screen, screen, shadow->isEnabled(GL_SCISSOR_TEST));
  multisample->bindResolvedForReading();
  screen_ = context;
}

ResolvedScreenRead::~ResolvedScreenRead() {
  if (!screen_) return;
  // Only the read binding moved, since resolve had already put the screen back for drawing.
  if (ScreenMultisample* multisample = screen_->screenMultisample())
    multisample->bindScreenForReading(screen_->getDefaultFramebuffer());
}

}  // namespace vorel
