/*
 * Draws the screen into multisampled renderbuffers and copies the result into a single-sampled
 * colour renderbuffer when it is needed. allocate() builds both framebuffers, and from then until
 * release() active() holds and resolve() can blit from one to the other. ResolvedScreenRead wraps
 * this for readers: it resolves, points the read binding at the resolved picture and puts the
 * screen back at scope end. The blits and read bindings go straight to GL and not through GLCalls,
 * so the shadow keeps its values and each path has to restore what it changed.
 */
#include "runtime/render/gl/screen_multisample.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "platform/foundation/log.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"

namespace vorel {

// Makes no GL call of its own: release() has to run first, while the context is current, for the
// GL objects to be deleted.
ScreenMultisample::~ScreenMultisample() = default;

int32_t ScreenMultisample::samplesOffered(const Gl3EntryPoints& gl3) {
  // Tested before the query, since GL_MAX_SAMPLES belongs to ES 3 as these two calls do.
  if (!gl3.renderbufferStorageMultisample || !gl3.blitFramebuffer) return 0;
  GLint most = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  // A maximum of 8 gives 4, and 3 stays 3; a maximum of 1 gives 0, as one sample smooths nothing.
  const int32_t taken = std::min<GLint>(most, 4);
  return taken < 2 ? 0 : taken;
}

bool ScreenMultisample::allocate(uint32_t screen, uint32_t resolvedColour, int32_t width, int32_t height) {
  const int32_t samples = offered_;
  if (samples == 0 || width <= 0 || height <= 0) return false;
  const auto storage = gl3_.renderbufferStorageMultisample;
  // Names are made once and reused, so a later call with another size only gives them new storage.
  if (!colour_) colour_ = gl_.genRenderbuffer();
  if (!depthStencil_) depthStencil_ = gl_.genRenderbuffer();
  if (!resolvedFramebuffer_) resolvedFramebuffer_ = gl_.genFramebuffer();
  gl_.bindFramebuffer(GL_FRAMEBUFFER, resolvedFramebuffer_);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolvedColour);
  // The check looks at the framebuffer bound now, so its answer is saved before the screen is
  // bound in its place.
  bool resolvedComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

  gl_.bindFramebuffer(GL_FRAMEBUFFER, screen);
  gl_.bindRenderbuffer(GL_RENDERBUFFER, colour_);
  // Storage goes to whichever renderbuffer is bound, so each bind must come directly before its
  // storage call.
  storage(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  gl_.bindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
  storage(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
  gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
  if (resolvedComplete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    samples_ = samples;
    width_ = width;
    height_ = height;
    return true;
  }
  logMessage(LOG_WARNING, "GLContext: a multisampled screen of %dx%d is refused; drawing without", width, height);
  samples_ = 0;
  return false;
}

void ScreenMultisample::release() {
  if (colour_) gl_.deleteRenderbuffer(colour_);
  if (depthStencil_) gl_.deleteRenderbuffer(depthStencil_);
  if (resolvedFramebuffer_) gl_.deleteFramebuffer(resolvedFramebuffer_);
  // With the names at zero a second release() deletes nothing and a later allocate() makes new
  // ones.
  colour_ = depthStencil_ = resolvedFramebuffer_ = 0;
  samples_ = 0;
}

void ScreenMultisample::resolve(uint32_t screen, uint32_t boundFramebuffer, bool scissorOn) {
  if (!active()) return;
  // A blit keeps to the scissor box; the whole picture is wanted.
  if (scissorOn) glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, screen);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedFramebuffer_);
  // ES 3 wants equal source and destination rectangles when the source is multisampled, so this
  // blit cannot scale or flip.
  gl3_.blitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // GL_FRAMEBUFFER sets the read and draw bindings together, undoing both binds above.
  // `boundFramebuffer` must be the one the shadow records, or GL and shadow part ways.
  glBindFramebuffer(GL_FRAMEBUFFER, boundFramebuffer);
  if (scissorOn) glEnable(GL_SCISSOR_TEST);
}

void ScreenMultisample::bindResolvedForReading() { glBindFramebuffer(GL_READ_FRAMEBUFFER, resolvedFramebuffer_); }

void ScreenMultisample::bindScreenForReading(uint32_t screen) { glBindFramebuffer(GL_READ_FRAMEBUFFER, screen); }

ResolvedScreenRead::ResolvedScreenRead(GLContext* context) {
  ScreenMultisample* multisample = context ? context->screenMultisample() : nullptr;
  GLStateShadow* shadow = context ? context->getStateShadow() : nullptr;
  if (!multisample || !multisample->active() || !shadow) return;
  uint32_t screen = context->getDefaultFramebuffer();
  // With another framebuffer bound, reads do not come from the screen. screen_ then stays null,
  // and the destructor leaves the bindings alone.
  if (shadow->framebuffer != screen) return;
  multisample->resolve(screen, screen, shadow->isEnabled(GL_SCISSOR_TEST));
  // Only the read binding moves; draws still go to the multisampled screen.
  multisample->bindResolvedForReading();
  screen_ = context;
}

ResolvedScreenRead::~ResolvedScreenRead() {
  if (!screen_) return;
  if (ScreenMultisample* multisample = screen_->screenMultisample())
    multisample->bindScreenForReading(screen_->getDefaultFramebuffer());
}

}  // namespace vorel
