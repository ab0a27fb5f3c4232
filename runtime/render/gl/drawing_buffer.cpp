#include "runtime/render/gl/drawing_buffer.h"

#include <string>

#include "platform/foundation/log.h"
#include "platform/gl/gl_program.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/gl/gl3_entry_points.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/screen_multisample.h"
#include "runtime/render/gl/gl_state_shadow.h"

namespace vorel {

namespace {

const char* kVertexSource =
    "attribute vec4 a_position; attribute vec2 a_coord; varying vec2 v_coord; void main() { gl_Position = "
    "a_position; v_coord = a_coord; }";
const char* kFragmentSource =
    "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; void main() { gl_FragColor = "
    "texture2D(texture, v_coord); }";

// x, y, u, v for top-left, bottom-left, top-right, bottom-right.
const GLfloat kQuadFlipped[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
const GLfloat kQuadPlain[16] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0};

}  // namespace

GLuint DrawingBufferProgram::createShader(GLenum type, const char* source) {
  std::string log;
  GLuint shader = compileGLShader(type, {source}, &log);
  if (!shader) logMessage(LOG_WARNING, "DrawingBuffer::createShader fail: %s", log.substr(0, 199).c_str());
  return shader;
}

bool DrawingBufferProgram::build() {
  program = buildGLProgram("DrawingBuffer", {{kVertexSource}, {kFragmentSource}});
  if (!program) return false;
  positionLocation = glGetAttribLocation(program, "a_position");
  coordLocation = glGetAttribLocation(program, "a_coord");
  return true;
}

void DrawingBufferProgram::destroy() {
  if (program) glDeleteProgram(program);
  program = 0;
}

DrawingBuffer::DrawingBuffer(GLContext* context, bool flip)
    : glContext(context), gl_(context->calls()), flipY(flip) {
  init();
}

bool DrawingBuffer::init() {
  glContext->makeCurrent();
  DrawingBufferProgram* program = glContext->getDrawingBufferProgram();
  vertexBuffer = gl_.genBuffer();
  gl_.bindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  gl_.bufferData(GL_ARRAY_BUFFER, sizeof(kQuadFlipped), flipY ? kQuadFlipped : kQuadPlain, GL_STATIC_DRAW);
  gl_.clearColor(0, 0, 0, 0);
  gl_.enable(GL_CULL_FACE);
  gl_.cullFace(GL_BACK);
  gl_.disable(GL_DEPTH_TEST);
  gl_.disable(GL_SCISSOR_TEST);
  gl_.disable(GL_STENCIL_TEST);
  gl_.disable(GL_BLEND);
  if (program && program->positionLocation >= 0) gl_.enableVertexAttribArray(program->positionLocation);
  if (program && program->coordLocation >= 0) gl_.enableVertexAttribArray(program->coordLocation);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, glContext->getDefaultFramebuffer());
  return true;
}

void DrawingBuffer::draw() {
  glContext->makeCurrent();
  gl_.bindFramebuffer(GL_FRAMEBUFFER, glContext->getDefaultFramebuffer());
  // The picture lands where a WebGL main canvas of its size would draw.
  ViewMetrics::PixelBox box = glContext->viewMetrics().canvasPixelBox();
  gl_.viewport(box.x, box.y, box.width, box.height);
  gl_.activeTexture(GL_TEXTURE0);
  gl_.bindTexture(GL_TEXTURE_2D, texture);
  DrawingBufferProgram* program = glContext->getDrawingBufferProgram();
  gl_.bindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  gl_.useProgram(program ? program->program : 0);
  if (program) {
    gl_.vertexAttribPointer(program->positionLocation, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    gl_.vertexAttribPointer(program->coordLocation, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
  }
  gl_.clear(GL_COLOR_BUFFER_BIT);
  // Shown pixel for pixel, every screen pixel samples a texel's centre, where
  // nearest filtering gives the same picture as linear at a fraction of a
  // software rasteriser's cost per pixel. The texture's owner expects
  // linear filtering, so it gets it back.
  bool pixelForPixel = textureWidth == box.width && textureHeight == box.height;
  if (pixelForPixel && !flipY && copyByBlit(box.x, box.y)) return;
  if (pixelForPixel) setFilter(GL_NEAREST);
  gl_.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (pixelForPixel) setFilter(GL_LINEAR);
}

bool DrawingBuffer::copyByBlit(int32_t x, int32_t y) {
  PFNGLBLITFRAMEBUFFERPROC blit = glContext->gl3().blitFramebuffer;
  ScreenMultisample* multisample = glContext->screenMultisample();
  // A multisampled screen takes no blit from a single-sampled picture.
  if (!blit || (multisample && multisample->active())) return false;
  // A blit writes the texels as they are; the quad would too only with no
  // blending, depth or stencil test and every colour written.
  GLStateShadow* shadow = glContext->getStateShadow();
  if (!shadow || shadow->isEnabled(GL_BLEND) || shadow->isEnabled(GL_DEPTH_TEST) ||
      shadow->isEnabled(GL_STENCIL_TEST) ||
      !(shadow->colorMask[0] && shadow->colorMask[1] && shadow->colorMask[2] && shadow->colorMask[3])) {
    return false;
  }
  if (!readFramebuffer) readFramebuffer = gl_.genFramebuffer();
  // The screen stays bound for drawing, as the shadow has it; only the
  // reading side is the picture's, for the blit.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    blit(0, 0, textureWidth, textureHeight, x, y, x + textureWidth, y + textureHeight, GL_COLOR_BUFFER_BIT,
         GL_NEAREST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, glContext->getDefaultFramebuffer());
  return complete;
}

void DrawingBuffer::setFilter(GLint filter) const {
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void DrawingBuffer::destroy() {
  if (vertexBuffer) gl_.deleteBuffer(vertexBuffer);
  if (readFramebuffer) gl_.deleteFramebuffer(readFramebuffer);
  readFramebuffer = 0;
  vertexBuffer = 0;
}

}  // namespace vorel
