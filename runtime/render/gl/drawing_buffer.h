#pragma once
// Shows a rendering context's finished frame: one texture drawn over the
// main GL context's default framebuffer with a full-screen quad, centred
// with the view metrics' offsets as equal margins. The 2D path hands it its
// render target's texture every frame (stored top row first, so flipped);
// a WebGL context with a context of its own hands it its drawing texture
// (GL orientation). Main thread only.

#include <GLES2/gl2.h>

#include <cstdint>

#include "runtime/render/gl/gl_calls.h"

namespace vorel {

class GLContext;

// The shader program of the drawing buffer, one per root GL context.
class DrawingBufferProgram {
 public:
  DrawingBufferProgram() = default;
  DrawingBufferProgram(const DrawingBufferProgram&) = delete;
  DrawingBufferProgram& operator=(const DrawingBufferProgram&) = delete;

  // Compiles and links; failures are logged.
  bool build();
  // Deletes the program (needs the owner current).
  void destroy();
  // A compiled shader, or 0 (a compile failure logs its info log).
  static GLuint createShader(GLenum type, const char* source);

  GLuint program = 0;
  GLint positionLocation = 0;
  GLint coordLocation = 0;
};

class DrawingBuffer {
 public:
  // Makes the GL context current and sets up the quad (init).
  DrawingBuffer(GLContext* glContext, bool flipY);
  DrawingBuffer(const DrawingBuffer&) = delete;
  DrawingBuffer& operator=(const DrawingBuffer&) = delete;

  bool init();
  // The texture and its size in pixels (0: unknown).
  void setTexture(GLuint name, int32_t width = 0, int32_t height = 0) {
    texture = name;
    textureWidth = width;
    textureHeight = height;
  }
  void draw();
  // Deletes the vertex buffer (needs the owning context current).
  void destroy();
  // Copies the texture onto the bound framebuffer at x, y as it is, with a
  // blit: a software rasteriser copies rows instead of shading a quad's
  // every pixel (about 8 ms of processor time per 960x640 frame). False,
  // with nothing drawn, where the GL cannot.
  bool copyByBlit(int32_t x, int32_t y);
  // Minifying and magnifying filter of the bound texture.
  void setFilter(GLint filter) const;

  GLContext* glContext;
  GLCalls gl_;
  GLuint texture = 0;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  GLuint vertexBuffer = 0;
  GLuint readFramebuffer = 0;  // the texture's, for copyByBlit
  bool flipY;
};

}  // namespace vorel
