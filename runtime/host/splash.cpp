/*
 * Draws a logo over the game's frame, at start-up and after a resume, as the option flags ask.
 * draw runs once per frame: it advances the clock, builds the GL objects on first use and paints
 * one textured quad. The clock sets the opacity through the fade-in and the full phase; after that
 * alpha falls until the logo is gone. onRunning and resume steer this by resetting alpha, and the
 * splash can only end once onRunning has been called.
 */
#include "runtime/host/splash.h"

#include <cstdint>

#include "platform/foundation/log.h"
#include "platform/gl/gl_program.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/overlay_gl_state.h"
#include "runtime/host/splash_logo.h"
#include "runtime/render/gl/drawing_buffer.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_decode.h"

namespace vorel {

namespace {

const char* kVertexSource =
    "attribute vec4 a_position; attribute vec2 a_coord; varying vec2 v_coord; void main() { gl_Position = "
    "a_position; v_coord = a_coord; }";
// The sampler is never given a value, so it keeps GL's default of 0 and reads texture unit 0.
// u_alpha scales the colour channels along with alpha.
const char* kFragmentSource =
    "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; uniform float u_alpha; void main() "
    "{ gl_FragColor = texture2D(texture, v_coord) * u_alpha; }";

// How long the start-up logo fades in, then stays full (seconds).
constexpr float kFadeInEnd = 1.0f;
constexpr float kFullEnd = 2.0f;
// After a resume the clock starts past the full phase, so alpha rules.
constexpr float kResumeTime = 5.0f;
// The logo is this share of the screen's shorter side wide.
constexpr float kLogoShare = 0.6f;

}  // namespace

Splash::Splash(const ViewMetrics& view, const RuntimeOptions& options)
    : view(view), flags(options.getInt(kLogoOption, 0)) {
  // draw shows nothing while the clock is negative; zero starts the fade-in.
  if (flags & kShowAtStart) time = 0;
}

Splash::~Splash() { freeResources(); }

// A full alpha gives the logo one second to fade out, from now or from the end of the full phase,
// whichever is later. Reported at 0.5 s, it fades from 2 s to about 3 s.
void Splash::onRunning() {
  alpha = 1;
  runningReported = true;
}

void Splash::pause() { paused = true; }

// Acts only after a pause. The clock jumps past the full phase, so the logo appears at full
// strength and fades at once, over the game's picture, with its corner at the bottom left of clip
// space.
void Splash::resume() {
  if (!(flags & kShowAfterResume)) {
    freeResources();
    return;
  }
  if (!paused) return;
  alpha = 1;
  time = kResumeTime;
  clearScreen = false;
  paused = false;
  logoX = -1;
  logoY = -1;
}

// Can be called again and again, as draw does once the splash is over: zeroed names make the next
// call a no-op, and a zero texture makes draw build the objects anew.
void Splash::freeResources() {
  bool any = texture || program || vertexBuffer;
  // GL objects can only go while some context of the share group is
  // current; without one they went with their context already.
  GLContext* current = GLContext::current();
  if (!any || !current) {
    texture = program = vertexBuffer = 0;
    return;
  }
  if (texture) glDeleteTextures(1, &texture);
  if (program) glDeleteProgram(program);
  if (vertexBuffer) current->calls().deleteBuffer(vertexBuffer);
  texture = program = vertexBuffer = 0;
}

void Splash::createObjects(GLCalls gl) {
  texture = gl.genTexture();
  gl.bindTexture(GL_TEXTURE_2D, texture);
  int width = 0, height = 0;
  void* pixels = decodeImageFromMemory(splashLogoPng(), splashLogoPngSize(), &width, &height, GL_UNSIGNED_BYTE, 4,
                                       true, false, kDefaultMaxImagePixels);
  if (pixels) {
    imageWidth = width;
    imageHeight = height;
    // Rows of four-byte pixels always end on a multiple of four, so this alignment fits an image
    // of any width.
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    freeImageData(pixels);
  } else {
    logMessage(LOG_ERROR, "Splash: the logo cannot be decoded");
  }
  // Only one level is uploaded, and GL's default minifying filter wants mipmaps, without which the
  // texture would be incomplete.
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  program = buildGLProgram("Splash", {{kVertexSource}, {kFragmentSource}});
  if (!program) return;
  vertexBuffer = gl.genBuffer();
  positionLocation = glGetAttribLocation(program, "a_position");
  coordLocation = glGetAttribLocation(program, "a_coord");
  alphaLocation = glGetUniformLocation(program, "u_alpha");

  float p = static_cast<float>(view.getPixelWidth());
  float q = static_cast<float>(view.getPixelHeight());
  if (p <= 0 || q <= 0 || imageWidth <= 0 || imageHeight <= 0) return;
  // Sizes are in clip space, where the screen is 2 wide and 2 high. At 1920x1080 the width is 0.6
  // * 1080 / 1920 = 0.3375, or 324 pixels. The factor p / q keeps the image's proportions: a 2:1
  // logo gets a height of 0.3, or 162 pixels.
  logoWidth = p >= q ? kLogoShare * q / p : kLogoShare;
  logoHeight = logoWidth * static_cast<float>(imageHeight) / static_cast<float>(imageWidth) * p / q;
  logoX = -logoWidth / 2;
  logoY = -logoHeight / 2;
}

void Splash::draw(GLContext* context, float dt) {
  if (flags == 0) {
    freeResources();
    return;
  }
  if (time < 0 || (alpha <= 0 && runningReported)) {
    // With the resume logo the objects wait for the next resume.
    if (!(flags & kShowAfterResume)) freeResources();
    return;
  }
  // Tested before the clock moves on, and both go on even without a context to draw in.
  if (time >= kFullEnd) alpha -= dt;
  time += dt;
  if (!context) return;

  // The clear colour is the splash's own change; the rest is the overlay
  // state every drawing over the game's frame sets and puts back.
  OverlayGLState state(context, positionLocation, coordLocation);
  if (!state.ready()) return;
  GLCalls gl = context->calls();
  GLStateShadow* shadow = gl.shadow();
  GLfloat savedClear[4] = {shadow->clearColor[0], shadow->clearColor[1], shadow->clearColor[2],
                           shadow->clearColor[3]};
  if (shadow->activeTextureUnit != 0) gl.activeTexture(GL_TEXTURE0);
  if (!texture) {
    createObjects(gl);
    // The locations are known now: their attribute arrays go back too
    // (creating the objects touches no attribute).
    state.setLocations(positionLocation, coordLocation);
    // createObjects has just centred the logo, so the corner position that resume chose must be
    // set again.
    if (!clearScreen) {
      logoX = -1;
      logoY = -1;
    }
  }
  state.apply();
  if (clearScreen) {
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GL_COLOR_BUFFER_BIT);
  }

  const float x = logoX, y = logoY, w = logoWidth, h = logoHeight;
  // Each corner is x, y, u, v: 16 bytes, with the texture coordinates at offset 8. The order
  // bottom left, top left, bottom right, top right makes the strip's two triangles cover the whole
  // quad.
  const GLfloat quad[16] = {x, y, 0, 1, x, y + h, 0, 0, x + w, y, 1, 1, x + w, y + h, 1, 0};
  gl.bindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  gl.bufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  gl.bindTexture(GL_TEXTURE_2D, texture);
  gl.useProgram(program);
  const GLint locations[2] = {positionLocation, coordLocation};
  for (GLint location : locations) {
    if (location < 0) continue;
    gl.enableVertexAttribArray(static_cast<GLuint>(location));
  }
  if (positionLocation >= 0)
    gl.vertexAttribPointer(static_cast<GLuint>(positionLocation), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  if (coordLocation >= 0)
    gl.vertexAttribPointer(static_cast<GLuint>(coordLocation), 2, GL_FLOAT, GL_FALSE, 16,
                            reinterpret_cast<const void*>(8));
  // The opacity is 0.5 at half a second and 1 at 1.5 s; past 2 s it is alpha. It is set after
  // useProgram because a uniform goes to the program in use.
  float shown = time <= kFadeInEnd ? time : (time <= kFullEnd ? 1.0f : alpha);
  if (alphaLocation >= 0) glUniform1f(alphaLocation, shown);
  gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (clearScreen) gl.clearColor(savedClear[0], savedClear[1], savedClear[2], savedClear[3]);
}

}  // namespace vorel
