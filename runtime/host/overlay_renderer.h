#pragma once
// Draws the runtime's own overlay pictures (premultiplied RGBA images at
// rectangles in view pixels, top-left origin) over the main GL context's
// default framebuffer, and leaves the GL state as the state shadow recorded
// it. Used by the FPS board. Main thread only.

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

namespace vorel {

class GLContext;
struct OverlayImage;

class OverlayRenderer {
 public:
  struct Quad {
    GLuint texture;
    float x, y, width, height;  // view pixels, from the top-left
    // The texture's rows run bottom up, as GL copies a framebuffer.
    bool bottomRowFirst = false;
  };

  OverlayRenderer() = default;
  // Frees the GL objects on the current GL context.
  ~OverlayRenderer();
  OverlayRenderer(const OverlayRenderer&) = delete;
  OverlayRenderer& operator=(const OverlayRenderer&) = delete;

  // Uploads `image` into `*texture` (made when 0).
  void upload(GLContext* context, const OverlayImage& image, GLuint* texture);
  // Copies the context's screen (its default framebuffer, width x height
  // view pixels) into `*texture` (made when 0), bottom row first; its
  // storage is made again when `resized`.
  void copyScreen(GLContext* context, int32_t width, int32_t height, bool resized, GLuint* texture);
  // Draws the quads in order, blended over what is there.
  void draw(GLContext* context, const std::vector<Quad>& quads);
  void freeResources();
  void deleteTexture(GLuint* texture);

 private:
  bool prepare();
  // Binds `*texture` (made when 0) on unit 0 for `fill`, then puts the
  // unit, its binding and the unpack alignment back.
  template <typename Fill>
  void fillTexture(GLContext* context, GLuint* texture, Fill fill);
  GLuint program_ = 0;
  GLuint buffer_ = 0;
  GLint positionLocation_ = -1;
  GLint coordLocation_ = -1;
  bool failed_ = false;
};

}  // namespace vorel
