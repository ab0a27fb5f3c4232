#pragma once
// The GL state of the runtime's own drawings over the game's frame (the
// start-up logo, the FPS board): while a scope lives, the main GL context
// draws into its default framebuffer over the whole view, on texture unit
// 0, with premultiplied blending and every test, face culling and colour
// mask that the game (or the 2D drawing buffer) may have left switched off
// again; when it ends, everything goes back as the state shadow recorded
// it. What the overlay binds itself (program, array buffer, the 2D texture
// of unit 0, the attribute arrays at its locations) is put back too.
// Main thread only.

#include <GLES2/gl2.h>

#include <cstdint>

#include "runtime/render/gl/gl_state_shadow.h"

namespace vorel {

class GLContext;

class OverlayGLState {
 public:
  // Makes `context` current and records what the overlay will change.
  // `locations` are the overlay program's attribute locations (-1: none).
  OverlayGLState(GLContext* context, GLint firstLocation, GLint secondLocation);
  ~OverlayGLState();
  OverlayGLState(const OverlayGLState&) = delete;
  OverlayGLState& operator=(const OverlayGLState&) = delete;

  // False when the context has no state shadow (nothing was changed).
  bool ready() const { return shadow_ != nullptr; }
  // Sets the drawing state: framebuffer, viewport, unit 0, capabilities,
  // blending, colour mask.
  void apply();
  // Records the attribute arrays at the locations (for a program made after
  // the scope began).
  void setLocations(GLint firstLocation, GLint secondLocation);

 private:
  GLContext* context_;
  GLCalls gl_;
  GLStateShadow* shadow_ = nullptr;
  uint32_t unit_ = 0;
  GLuint arrayBuffer_ = 0, framebuffer_ = 0, program_ = 0, texture_ = 0;
  ShadowBox viewport_;
  bool capabilities_[kShadowCapabilityCount] = {};
  GLenum blend_[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
  bool colorMask_[4] = {true, true, true, true};
  GLint locations_[2] = {-1, -1};
  VertexAttribRecord attribs_[2];
  bool haveAttrib_[2] = {false, false};
};

}  // namespace vorel
