/*
 * Saves the GL state that an overlay disturbs and puts it back at the end of a scope. The
 * constructor copies the values from the context's state shadow, apply() switches to the drawing
 * state, and the destructor restores. The overlay's own program, buffer and attribute arrays must
 * be set after they have been recorded here. Without a context or a shadow, each step returns at
 * once.
 */
#include "runtime/host/overlay_gl_state.h"

#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl_context.h"

namespace vorel {

namespace {

// Capabilities an overlay must not draw under: a scissor or stencil of the
// game would cut it, a depth test hide it, and face culling drop its strip
// when the game (or the 2D canvas's drawing) left the front face the other
// way round.
const GLenum kOffCapabilities[] = {GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_CULL_FACE};

// A capability that has no slot in the shadow counts as off, so it is neither disabled by apply()
// nor enabled at the end.
bool recorded(const bool* capabilities, GLenum cap) {
  int i = shadowCapabilityIndex(cap);
  return i >= 0 && capabilities[i];
}

}  // namespace

OverlayGLState::OverlayGLState(GLContext* context, GLint firstLocation, GLint secondLocation) : context_(context) {
  if (!context) return;
  context->makeCurrent();
  gl_ = context->calls();
  shadow_ = gl_.shadow();
  if (!shadow_) return;
  unit_ = shadow_->activeTextureUnit;
  arrayBuffer_ = shadow_->arrayBuffer;
  framebuffer_ = shadow_->framebuffer;
  program_ = shadow_->program;
  // Unit 0 is asked for explicitly, since the overlay draws there even if the game had another
  // unit active.
  texture_ = shadow_->getBoundTexture(0, GL_TEXTURE_2D);
  viewport_ = shadow_->viewport;
  for (int i = 0; i < kShadowCapabilityCount; ++i) capabilities_[i] = shadow_->capabilities[i];
  blend_[0] = shadow_->blendSrcRGB;
  blend_[1] = shadow_->blendDstRGB;
  blend_[2] = shadow_->blendSrcAlpha;
  blend_[3] = shadow_->blendDstAlpha;
  for (int i = 0; i < 4; ++i) colorMask_[i] = shadow_->colorMask[i];
  setLocations(firstLocation, secondLocation);
}

void OverlayGLState::setLocations(GLint firstLocation, GLint secondLocation) {
  if (!shadow_) return;
  locations_[0] = firstLocation;
  locations_[1] = secondLocation;
  for (int i = 0; i < 2; ++i) {
    haveAttrib_[i] = false;
    if (locations_[i] < 0) continue;
    // The record is copied, so the destructor has the values from before the overlay set its own
    // pointers.
    if (const VertexAttribRecord* a = shadow_->attrib(static_cast<GLuint>(locations_[i]))) {
      attribs_[i] = *a;
      haveAttrib_[i] = true;
    }
  }
}

void OverlayGLState::apply() {
  if (!shadow_) return;
  if (unit_ != 0) gl_.activeTexture(GL_TEXTURE0);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, context_->getDefaultFramebuffer());
  gl_.viewport(0, 0, context_->viewMetrics().getPixelWidth(), context_->viewMetrics().getPixelHeight());
  for (GLenum cap : kOffCapabilities) {
    if (recorded(capabilities_, cap)) gl_.disable(cap);
  }
  if (!recorded(capabilities_, GL_BLEND)) gl_.enable(GL_BLEND);
  // The colours are already multiplied by their alpha, hence the source factor of one. A white
  // pixel at half alpha is stored as 0.5; over 0.4 it gives 0.5 + 0.4 * 0.5 = 0.7.
  gl_.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl_.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

OverlayGLState::~OverlayGLState() {
  if (!shadow_) return;
  gl_.useProgram(program_);
  gl_.bindBuffer(GL_ARRAY_BUFFER, arrayBuffer_);
  for (int i = 0; i < 2; ++i) {
    if (!haveAttrib_[i]) continue;
    GLuint index = static_cast<GLuint>(locations_[i]);
    const VertexAttribRecord& a = attribs_[i];
    if (a.enabled) {
      gl_.vertexAttribPointer(index, a.size, a.type, a.normalized, a.stride, a.offset);
    } else {
      gl_.disableVertexAttribArray(index);
    }
  }
  // apply() left unit 0 active, so its texture goes back before the game's unit is selected. In
  // the other order the texture would land on the game's unit.
  gl_.bindTexture(GL_TEXTURE_2D, texture_);
  if (unit_ != 0) gl_.activeTexture(GL_TEXTURE0 + unit_);
  gl_.blendFuncSeparate(blend_[0], blend_[1], blend_[2], blend_[3]);
  // Mirrors apply(): blending is switched off only if it was off before, and the capabilities
  // below come on only if they were on.
  if (!recorded(capabilities_, GL_BLEND)) gl_.disable(GL_BLEND);
  for (GLenum cap : kOffCapabilities) {
    if (recorded(capabilities_, cap)) gl_.enable(cap);
  }
  gl_.colorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  if (viewport_.width >= 1 && viewport_.height >= 1) {
    gl_.viewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  }
}

}  // namespace vorel
