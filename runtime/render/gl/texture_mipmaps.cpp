/*
 * Builds the mipmap chain of an RGBA texture on the CPU. Level 0 is read back through a temporary
 * framebuffer, then each level is averaged from the one before and uploaded until 1x1 is reached.
 * Framebuffer and pixel-store changes go through GLCalls and are put back from values saved out of
 * the shadow.
 */
#include "runtime/render/gl/texture_mipmaps.h"

#include "runtime/render/gl/gl_state_shadow.h"

namespace vorel {

namespace {

bool isPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

// Averages each 2x2 block per channel. A side of 1 stays 1 and its texels count twice, so 4x1
// gives 2x1; the last column or row of a larger odd side is not read.
std::vector<uint8_t> halveRgba8(const uint8_t* pixels, int32_t width, int32_t height) {
  const int32_t w = width > 1 ? width / 2 : 1;
  const int32_t h = height > 1 ? height / 2 : 1;
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
  const size_t row = size_t(width) * 4;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* top = pixels + size_t(height > 1 ? 2 * y : y) * row;
    const uint8_t* bottom = height > 1 ? top + row : top;
    uint8_t* dst = out.data() + size_t(y) * size_t(w) * 4;
    for (int32_t x = 0; x < w; ++x) {
      const size_t left = size_t(width > 1 ? 2 * x : x) * 4;
      const size_t right = width > 1 ? left + 4 : left;
      for (int c = 0; c < 4; ++c) {
        unsigned sum = unsigned(top[left + c]) + top[right + c] + bottom[left + c] + bottom[right + c];
        // Adding 2 rounds to nearest: 10, 11, 12 and 12 sum to 45, and 47 / 4 gives 11. The
        // largest sum, 1020, still gives 255.
        dst[size_t(x) * 4 + c] = uint8_t((sum + 2) / 4);
      }
    }
  }
  return out;
}

// `texture` must also be bound to GL_TEXTURE_2D on the active unit: the readback uses the name,
// but the uploads go to the binding. False means no level was uploaded.
bool buildMipmapsOnCpu(GLCalls gl, GLuint texture, int32_t width, int32_t height) {
  if (texture == 0 || !isPowerOfTwo(width) || !isPowerOfTwo(height) ||
      int64_t(width) * height > kCpuMipmapMaxTexels) {
    return false;
  }
  GLStateShadow* shadow = gl.shadow();
  if (!shadow) return false;
  // Saved before the first change, as each call through `gl` overwrites the shadow's value.
  const GLuint previousFramebuffer = shadow->framebuffer;
  const GLint packAlignment = shadow->packAlignment;
  const GLint unpackAlignment = shadow->unpackAlignment;

  // Level 0 through a framebuffer of our own.
  GLuint fbo = gl.genFramebuffer();
  gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  bool readable = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  std::vector<uint8_t> level;
  if (readable) {
    level.resize(size_t(width) * size_t(height) * 4);
    // Rows are packed without padding, as halveRgba8() expects; an alignment of 8 would pad a
    // one-texel row from 4 to 8 bytes.
    gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    gl.pixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  }
  gl.bindFramebuffer(GL_FRAMEBUFFER, previousFramebuffer);
  gl.deleteFramebuffer(fbo);
  if (!readable) return false;

  gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  int32_t w = width, h = height;
  // An 8x2 texture gets 4x1, 2x1 and 1x1 as levels 1 to 3; a 1x1 texture needs none and skips the
  // loop.
  for (GLint n = 1; w > 1 || h > 1; ++n) {
    level = halveRgba8(level.data(), w, h);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    gl.texImage2D(GL_TEXTURE_2D, n, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
  }
  gl.pixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
  return true;
}

}  // namespace vorel
