#pragma once
// One deferred image draw of the 2D context (drawImage of an image or a
// canvas, putImageData): which texture to sample and the destination quad.
// Owned by the vector renderer's GL back end from recording until drawn.

#include <cstdint>

#include "runtime/core/core_object.h"
#include "runtime/render/gl/gl_calls.h"

namespace vorel {

class Image;
class WebGLTexture;

struct ImageCommand {
  ImageCommand();
  // Deletes its own texture (no image and texture not -1), releases the
  // source and the image.
  ~ImageCommand();
  ImageCommand(const ImageCommand&) = delete;
  ImageCommand& operator=(const ImageCommand&) = delete;

  int32_t texture = -1;  // a GL name this command owns, or -1: take it from below
  ObjectRef<Image> image;
  ObjectRef<WebGLTexture> source;
  // x, y, u, v of the corners (x0, y1), (x0, y0), (x1, y1), (x1, y0) of
  // the destination rectangle, transformed, with (uL, vB), (uL, vT),
  // (uR, vB), (uR, vT).
  float vertices[16] = {};
  // Sampled at the nearest texel rather than smoothed.
  bool nearest = false;

  // What identifies the texture this command will sample, to merge runs of
  // draws from one texture: the image, the source texture object or the
  // owned texture name.
  uintptr_t textureKey() const;
  // The GL texture to sample: the owned one, the source's, or the image's
  // (decoded and uploaded now through `gl` when it has none; 0 for an
  // incomplete image).
  uint32_t resolveTexture(GLCalls gl);
};

}  // namespace vorel
