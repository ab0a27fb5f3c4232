/*
 * Draws textured rectangles over a GL context's screen with one small program and one vertex
 * buffer, both made at the first draw. upload() and copyScreen() fill textures through
 * fillTexture(), and draw() takes such textures as quads inside an OverlayGLState scope. A failed
 * program build is remembered, so later draws give up early until freeResources() clears the mark.
 */
#include "runtime/host/overlay_renderer.h"

#include "platform/foundation/log.h"
#include "platform/gl/gl_program.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/bitmap_font.h"
#include "runtime/host/overlay_gl_state.h"
#include "runtime/render/gl/drawing_buffer.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/gl/screen_multisample.h"

namespace vorel {

namespace {

const char* kVertex =
    "attribute vec2 a_position; attribute vec2 a_coord; varying vec2 v_coord; void main() { gl_Position = "
    "vec4(a_position, 0.0, 1.0); v_coord = a_coord; }";
const char* kFragment =
    "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; void main() { gl_FragColor = "
    "texture2D(texture, v_coord); }";

}  // namespace

OverlayRenderer::~OverlayRenderer() { freeResources(); }

void OverlayRenderer::freeResources() {
  // Its names live in the share group: any context of it deletes them.
  if (GLContext* current = GLContext::current()) {
    if (program_) glDeleteProgram(program_);
    if (buffer_) current->calls().deleteBuffer(buffer_);
  }
  program_ = buffer_ = 0;
  failed_ = false;
}

// Zeroing the caller's name lets a later upload() or copyScreen() make a new texture in its place.
void OverlayRenderer::deleteTexture(GLuint* texture) {
  if (*texture && GLContext::current()) glDeleteTextures(1, texture);
  *texture = 0;
}

// Makes plain GL calls, so the context must be current already; draw() sees to that.
bool OverlayRenderer::prepare() {
  if (program_) return true;
  if (failed_) return false;
  program_ = buildGLProgram("overlay", {{kVertex}, {kFragment}});
  if (!program_) {
    failed_ = true;
    return false;
  }
  positionLocation_ = glGetAttribLocation(program_, "a_position");
  coordLocation_ = glGetAttribLocation(program_, "a_coord");
  glGenBuffers(1, &buffer_);
  return true;
}

template <typename Fill>
void OverlayRenderer::fillTexture(GLContext* context, GLuint* texture, Fill fill) {
  context->makeCurrent();
  GLCalls gl = context->calls();
  GLStateShadow* shadow = gl.shadow();
  // Without a shadow the saved values are GL's initial ones: unit 0, no texture, alignment 4.
  uint32_t savedUnit = shadow ? shadow->activeTextureUnit : 0;
  GLuint savedTexture = shadow ? shadow->getBoundTexture(0, GL_TEXTURE_2D) : 0;
  GLint savedAlignment = shadow ? shadow->unpackAlignment : 4;
  if (savedUnit != 0) gl.activeTexture(GL_TEXTURE0);
  if (!*texture) {
    *texture = gl.genTexture();
    gl.bindTexture(GL_TEXTURE_2D, *texture);
    // No mipmaps are made, and GL's default minifying filter would need them. Clamping matters as
    // well: OpenGL ES 2 without extensions cannot sample a texture whose size is not a power of
    // two if it repeats.
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    gl.bindTexture(GL_TEXTURE_2D, *texture);
  }
  // RGBA rows are a multiple of 4 bytes, so alignment 4 fits them without padding. With 8, a row 3
  // pixels wide would be read as 16 bytes instead of 12, and the picture would skew.
  if (savedAlignment != 4) gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  fill();
  if (savedAlignment != 4) gl.pixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
  // The old binding goes back while unit 0 is still active; only then is the caller's unit
  // selected.
  gl.bindTexture(GL_TEXTURE_2D, savedTexture);
  if (savedUnit != 0) gl.activeTexture(GL_TEXTURE0 + savedUnit);
}

void OverlayRenderer::upload(GLContext* context, const OverlayImage& image, GLuint* texture) {
  if (!context || image.width <= 0 || image.height <= 0) return;
  GLCalls gl = context->calls();
  fillTexture(context, texture, [&] {
    gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   image.pixels.data());
  });
}

void OverlayRenderer::copyScreen(GLContext* context, int32_t width, int32_t height, bool resized,
                                 GLuint* texture) {
  if (!context || width <= 0 || height <= 0) return;
  // Noted before fillTexture(), which gives a new texture its name; afterwards a new one could not
  // be told from an old one.
  bool made = *texture == 0;
  GLCalls gl = context->calls();
  fillTexture(context, texture, [&] {
    GLStateShadow* shadow = gl.shadow();
    GLuint screen = context->getDefaultFramebuffer();
    GLuint bound = shadow ? shadow->framebuffer : screen;
    if (bound != screen) gl.bindFramebuffer(GL_FRAMEBUFFER, screen);
    if (made || resized) {
      // Reserves storage without content. The copy below writes into existing storage only, and it
      // covers the full width and height.
      gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    {
      // A multisampled screen is read from its resolved picture.
      ResolvedScreenRead read(context);
      gl.copyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    }
    // The inner block has ended the resolved read by now, so the caller's framebuffer is bound
    // last.
    if (bound != screen) gl.bindFramebuffer(GL_FRAMEBUFFER, bound);
  });
}

void OverlayRenderer::draw(GLContext* context, const std::vector<Quad>& quads) {
  if (!context || quads.empty()) return;
  context->makeCurrent();
  if (!prepare()) return;
  GLCalls gl = context->calls();
  float pw = static_cast<float>(context->viewMetrics().getPixelWidth());
  float ph = static_cast<float>(context->viewMetrics().getPixelHeight());
  if (pw <= 0 || ph <= 0) return;
  // prepare() has to run before this, because it finds the locations whose arrays the scope
  // records. The bindings made below are undone when the scope ends.
  OverlayGLState state(context, positionLocation_, coordLocation_);
  if (!state.ready()) return;
  state.apply();
  gl.useProgram(program_);
  gl.bindBuffer(GL_ARRAY_BUFFER, buffer_);
  const GLint locations[2] = {positionLocation_, coordLocation_};
  for (GLint location : locations)
    if (location >= 0) gl.enableVertexAttribArray(static_cast<GLuint>(location));

  for (const Quad& q : quads) {
    if (!q.texture || q.width <= 0 || q.height <= 0) continue;
    // Maps view pixels to clip space, which runs from -1 to 1 with y upwards. In a view 1000
    // pixels wide, a quad at x 250 with width 500 spans -0.5 to 0.5; y 0 becomes 1, the top edge.
    float x0 = q.x / pw * 2 - 1, x1 = (q.x + q.width) / pw * 2 - 1;
    float y0 = 1 - q.y / ph * 2, y1 = 1 - (q.y + q.height) / ph * 2;
    // Top-left, bottom-left, top-right, bottom-right; the image's first row
    // is its top.
    const GLfloat top = q.bottomRowFirst ? 1 : 0, bottom = 1 - top;
    // Each corner holds two position floats and two texture floats, 16 bytes in all. That gives
    // the stride of 16 and the offset of 8 used below; a change of layout must change them too.
    const GLfloat v[16] = {x0, y0, 0, top, x0, y1, 0, bottom, x1, y0, 1, top, x1, y1, 1, bottom};
    gl.bufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
    if (positionLocation_ >= 0)
      gl.vertexAttribPointer(static_cast<GLuint>(positionLocation_), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    if (coordLocation_ >= 0)
      gl.vertexAttribPointer(static_cast<GLuint>(coordLocation_), 2, GL_FLOAT, GL_FALSE, 16,
                              reinterpret_cast<const void*>(8));
    gl.bindTexture(GL_TEXTURE_2D, q.texture);
    gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
}

}  // namespace vorel
