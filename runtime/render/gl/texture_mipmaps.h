#pragma once
// Mipmaps of an RGBA8 texture built on the CPU.
//
// A software GL (Mesa's llvmpipe) builds mipmaps by drawing each level
// from the one above; the first time in a process it compiles that drawing
// code, which costs an engine's start 100-250 ms (pixi.js and phaser call
// generateMipmap on their first pictures). Reading level 0 back and
// averaging it here takes well under a millisecond for a 256x256 picture.
//
// Main thread, with the texture's GL context current; bindings and pixel
// store settings are left as the state shadow has them.

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "runtime/render/gl/gl_calls.h"

namespace vorel {

// The largest level 0 (in texels) built here; larger ones are left to GL.
constexpr int64_t kCpuMipmapMaxTexels = int64_t{1024} * 1024;

// The next level of a w x h RGBA8 level (rows bottom-up or top-down
// alike): max(1, w / 2) x max(1, h / 2), each texel the rounded average of
// the up to 2x2 texels it covers.
std::vector<uint8_t> halveRgba8(const uint8_t* pixels, int32_t width, int32_t height);

// Builds levels 1 and up of `texture` (bound to GL_TEXTURE_2D on the active
// unit of the context `gl` calls) from its level 0 of width x height RGBA8 texels. False, with
// nothing changed, when the size is not a power of two, is above
// kCpuMipmapMaxTexels, or level 0 cannot be read: the caller then asks GL.
bool buildMipmapsOnCpu(GLCalls gl, GLuint texture, int32_t width, int32_t height);

}  // namespace vorel
