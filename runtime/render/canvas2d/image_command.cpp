/*
 * Picks the GL texture a recorded image draw samples and frees the one it owns. A texture name
 * held by the command wins over a source texture object, which wins over an image. An image is
 * decoded and uploaded when first resolved, then keeps the name for later commands, so resolving
 * needs a current GL context.
 */
#include "runtime/render/canvas2d/image_command.h"

#include <GLES2/gl2.h>

#include "platform/foundation/log.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_format.h"
#include "runtime/render/webgl/webgl_objects.h"

namespace vorel {

namespace {

// Decodes an image and gives it a texture of its own (kept in the image
// for later draws). 0 when the image is not complete or does not decode.
uint32_t uploadImageTexture(GLCalls gl, Image* image) {
  if (!image->complete) return 0;
  uint32_t format = image->getFormat();
  int components = componentCount(format);
  if (components == 0) return 0;
  int width = 0;
  int height = 0;
  void* pixels = nullptr;
  if (image->sourceKind() == kImageSourceFile) {
    pixels = decodeImageFromFile(image->files().get(), image->filePath().c_str(), &width, &height, GL_UNSIGNED_BYTE,
                                 components, true, false, image->pixelBudget());
  } else if (image->sourceKind() == kImageSourceBytes && !image->encodedBytes().empty()) {
    pixels = decodeImageFromMemory(image->encodedBytes().data(), image->encodedBytes().size(), &width, &height,
                                   GL_UNSIGNED_BYTE, components, true, false, image->pixelBudget());
  }
  // Other source kinds and empty bytes end here too. The image's texture stays -1, so the next
  // resolve tries again.
  if (!pixels) {
    logMessage(LOG_ERROR, "drawImage: image %u could not be decoded", image->imageId());
    return 0;
  }
  GLuint name = gl.genTexture();
  gl.bindTexture(GL_TEXTURE_2D, name);
  // Only level 0 is uploaded, and GL's default minifying filter needs mipmaps, without which the
  // texture is incomplete.
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are packed: 3 pixels of 3 components take 9 bytes, where the default alignment of 4 would
  // step 12.
  gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(image->getInternalFormat()), width, height, 0, format,
                 GL_UNSIGNED_BYTE, pixels);
  freeImageData(pixels);
  image->texture = static_cast<int32_t>(name);
  return name;
}

}  // namespace

ImageCommand::ImageCommand() = default;

ImageCommand::~ImageCommand() {
  // A command with an image never deletes a name, since the image's texture outlives it.
  if (image || texture == -1 || texture == 0) return;
  GLuint name = static_cast<GLuint>(texture);
  glDeleteTextures(1, &name);
}

uintptr_t ImageCommand::textureKey() const {
  // Name 5 gives key 11.
  if (texture != -1) return static_cast<uintptr_t>(texture) << 1 | 1;  // odd: never a pointer
  if (source) return reinterpret_cast<uintptr_t>(source.get());
  return reinterpret_cast<uintptr_t>(image.get());
}

uint32_t ImageCommand::resolveTexture(GLCalls gl) {
  // Same order as textureKey(), so that equal keys mean one texture.
  if (texture != -1) return static_cast<uint32_t>(texture);
  if (source) return source->getName();
  if (!image) return 0;
  if (image->texture != -1) return static_cast<uint32_t>(image->texture);
  return uploadImageTexture(gl, image.get());
}

}  // namespace vorel
