// WebGLRenderingContext: texture objects, pixel store, texture images from
// pixels, images and canvases, copies from the framebuffer and readPixels.
//
// Every byte count that comes with a script's array is checked against
// what GL will read or write: rows are counted at the stride GL steps
// through them (the unpack or pack alignment), the last row at its pixels.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/canvas_element.h"
#include "runtime/core/script_value.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/gl/texture_mipmaps.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_format.h"
#include "runtime/render/image/pixel_ops.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

// An upload format is one componentCount gives a non-zero count for, so this check and the
// per-pixel sizes rest on the same list of formats.
bool isUploadFormat(uint32_t format) { return componentCount(format) != 0; }

bool isUploadType(uint32_t type) {
  return type == GL_UNSIGNED_BYTE || type == GL_FLOAT || isPacked16BitType(type);
}

// The alignment comes from the shadow's record, not from a query to GL. Without a shadow it is 4,
// the value GL starts with.
int unpackAlignment(GLCalls gl) {
  GLStateShadow* shadow = gl.shadow();
  return shadow ? shadow->unpackAlignment : 4;
}

int packAlignment(GLCalls gl) {
  GLStateShadow* shadow = gl.shadow();
  return shadow ? shadow->packAlignment : 4;
}

// Bytes per pixel that glReadPixels writes; 0 for pairs we do not know.
int readBytesPerPixel(uint32_t format, uint32_t type) {
  // An unknown format ends here, before the packed types are looked at: those give 2 for any known
  // format, since a whole pixel shares one 16-bit value.
  int n = componentCount(format);
  if (n == 0) return 0;
  switch (type) {
    case GL_UNSIGNED_BYTE: return n;
    case GL_FLOAT: return n * 4;
    case kHalfFloatOES: return n * 2;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5: return 2;
    default: return 0;
  }
}

// Runs an upload of tightly packed rows at an unpack alignment that fits
// them, putting the recorded alignment back afterwards.
template <class Upload>
void withTightRows(GLCalls gl, int width, int bpp, Upload upload) {
  int alignment = unpackAlignment(gl);
  // A negative width counts as an empty row, which fits any alignment, so the upload still runs
  // and GL reports its own error.
  size_t row = size_t(width > 0 ? width : 0) * size_t(bpp);
  // Tight rows already suit the alignment when their length is a multiple of it. At alignment 4,
  // RGB rows of 4 pixels take 12 bytes and go up as they are; rows of 3 pixels take 9, GL would
  // step 12, and every row after the first would be read from the wrong place.
  if (alignment == 1 || (bpp > 0 && row % size_t(alignment) == 0)) {
    upload();
    return;
  }
  gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  upload();
  gl.pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// One texel of the largest pair taken here, RGBA floats at 4 * 4 bytes, so GL can read a 1x1 image
// of any smaller format or type from it as well.
const uint8_t kZeroTexel[16] = {};

}  // namespace

// ---- regions ------------------------------------------------------------------------

bool WebGLRenderingContext::textureRegionFits(const char* operation, int32_t x, int32_t y,
                                              int64_t width, int64_t height) {
  // No level of any texture is larger than the largest texture; negative
  // offsets and sizes are GL's own errors.
  const int64_t limit = maxTextureSize > 0 ? maxTextureSize : INT32_MAX;
  // The sums are made in 64 bits because a script may pass an offset near INT32_MAX, which would
  // wrap in 32. With a limit of 4096, x 4000 and width 100 end at 4100 and are refused; width 96
  // ends at 4096 and passes.
  if (int64_t(x) + std::max<int64_t>(width, 0) <= limit &&
      int64_t(y) + std::max<int64_t>(height, 0) <= limit) {
    return true;
  }
  synthesizeError(GL_INVALID_VALUE, operation, "offset or size out of range");
  return false;
}

// Checks the size of a whole level, where textureRegionFits checks a part of one. The limit halves
// with each level: at 4096, level 2 may be 1024 wide and level 12 one texel. From level 13 on the
// limit is 0 and no positive size passes.
bool WebGLRenderingContext::textureSizeFits(const char* operation, uint32_t target, int32_t level,
                                            int32_t width, int32_t height) {
  // The six face targets have consecutive values, so a range test finds them. Faces have a limit
  // of their own, which may differ from that of 2D textures.
  const bool cubeFace = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
  int64_t limit = cubeFace ? maxCubeMapTextureSize : maxTextureSize;
  if (limit <= 0) limit = INT32_MAX;
  // Negative sizes and levels are GL's own errors.
  if (level > 0) limit = level < 31 ? limit >> level : 0;
  if (width > limit || height > limit) {
    synthesizeError(GL_INVALID_VALUE, operation, "width or height past the texture size limit");
    return false;
  }
  // A page's levels past 0 have sides that are powers of two (WebGL 1 has
  // mipmaps of no other textures).
  auto powerOfTwo = [](int32_t side) { return side > 0 && (side & (side - 1)) == 0; };
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. A level
  // of 8x6 is refused for a page, and so is one with a side of 0. Contexts not made for a page
  // skip the rule.
  if (madeForPage_ && level > 0 && (!powerOfTwo(width) || !powerOfTwo(height))) {
    synthesizeError(GL_INVALID_VALUE, operation, "level > 0 not power of 2");
    return false;
  }
  return true;
}

// The caller picks the error, since the same range fault is GL_INVALID_VALUE for the copies into
// textures and GL_INVALID_OPERATION for readPixels. Negative sizes count as 0 here and go on to
// GL.
bool WebGLRenderingContext::framebufferRegionFits(const char* operation, uint32_t error, int32_t x,
                                                  int32_t y, int32_t width, int32_t height) {
  // A region past the framebuffer's edges is allowed (its pixels are left
  // alone or read as zero); one whose far edge leaves the int range is not.
  if (int64_t(x) + std::max(width, 0) <= INT32_MAX && int64_t(y) + std::max(height, 0) <= INT32_MAX) {
    return true;
  }
  synthesizeError(error, operation, "dimensions out of range");
  return false;
}

// With imageTarget set, the target must name one image: GL_TEXTURE_2D or a single cube face.
// Without it, the target names a whole texture: GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP. A wrong
// target is reported before a missing texture. Callers return at once on false, as the error has
// been raised already.
bool WebGLRenderingContext::textureBoundFor(const char* operation, uint32_t target, bool imageTarget) {
  if (!madeForPage_) return true;
  const bool face = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
  const bool taken = target == GL_TEXTURE_2D || (imageTarget ? face : target == GL_TEXTURE_CUBE_MAP);
  if (!taken) {
    synthesizeError(GL_INVALID_ENUM, operation, "invalid texture target");
    return false;
  }
  // All six faces belong to the one texture bound to GL_TEXTURE_CUBE_MAP, so the face is turned
  // into that target before the lookup. Without a shadow nothing can be looked up, and a page's
  // call is refused.
  GLStateShadow* shadow = gl_.shadow();
  const uint32_t bound = GLStateShadow::normalizeTextureTarget(target);
  if (shadow && shadow->getBoundTextureObject(shadow->activeTextureUnit, bound)) return true;
  synthesizeError(GL_INVALID_OPERATION, operation, "no texture bound to target");
  return false;
}

// ---- texture objects ----------------------------------------------------------------

WebGLTexture* WebGLRenderingContext::createTexture() {
  // The GL name is generated in whichever context is current, so this has to come before
  // genTexture.
  makeCurrent();
  return madeHere(new WebGLTexture(nativeContext, gl_.genTexture(), true));
}

void WebGLRenderingContext::bindTexture(uint32_t target, WebGLTexture* texture) {
  makeCurrent();
  if (!ownsObject(texture, "bindTexture")) return;
  // Names of 0x80000000 and above turn negative as int32_t and are refused before the shadow, GL
  // or the cache hears of them.
  if (texture && int32_t(texture->name) < 0) {
    synthesizeError(GL_INVALID_VALUE, "bindTexture", "texture id inValid");
    return;
  }
  GLStateShadow* shadow = gl_.shadow();
  // The shadow is given the object as well as the name GL gets below. textureBoundFor,
  // noteSampling, noteLevel0 and the owed storage all find their texture through this record, so
  // binding in GL alone would leave them working on the wrong object.
  if (shadow) shadow->setBoundTextureObject(target, texture, WebGLTexture::kShadowOps);
  gl_.bindTexture(target, texture ? texture->name : 0);
  // The cache has its own notion of the current texture. The image overload of texImage2D compares
  // it with the shadow's bound object before it believes the recorded picture size.
  if (ImageCache* cache = imageCacheOf(nativeContext)) cache->setCurrent(texture);
}

void WebGLRenderingContext::deleteTexture(WebGLTexture* texture) {
  makeCurrent();
  if (!ownsObject(texture, "deleteTexture")) return;
  if (!texture) return;
  // Hold the object while the shadow lets go of it.
  ObjectRef<WebGLTexture> keep(texture);
  // The object loses its name before GL deletes it, so nothing that looks at the object afterwards
  // takes it for a live texture; oweTextureStorage, for one, refuses name 0. A second delete would
  // pass 0, which GL ignores.
  uint32_t name = texture->name;
  texture->name = 0;
  gl_.deleteTexture(name);
  if (GLStateShadow* shadow = gl_.shadow()) shadow->forgetTexture(texture);
  if (ImageCache* cache = imageCacheOf(nativeContext)) cache->unregisterTexture(texture);
}

void WebGLRenderingContext::texParameteri(uint32_t target, uint32_t pname, int32_t value) {
  makeCurrent();
  if (!textureBoundFor("texParameteri", target, false)) return;
  gl_.texParameteri(target, pname, value);
  noteSampling(target, pname, value);
}

void WebGLRenderingContext::texParameterf(uint32_t target, uint32_t pname, float value) {
  makeCurrent();
  if (!textureBoundFor("texParameterf", target, false)) return;
  glTexParameterf(target, pname, value);
  // Converting a float outside the int range is undefined, so only values that surely fit are
  // noted; NaN fails both comparisons. The filter and wrap names noteSampling looks for all lie
  // below 65536, for example GL_LINEAR at 9729.
  if (value >= 0 && value < 65536) noteSampling(target, pname, int32_t(value));
}

// What the bound texture samples with, for WebGL 1's rule on textures
// whose sides are not powers of two. Values GL refuses are not kept.
void WebGLRenderingContext::noteSampling(uint32_t target, uint32_t pname, int32_t value) {
  // Sampling belongs to the whole texture, so a cube face is no target here. Only the minification
  // filter and the two wrap modes are kept; other parameters leave the object as it was.
  if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) return;
  GLStateShadow* shadow = gl_.shadow();
  WebGLTexture* texture = shadow ? shadow->getBoundTextureObject(shadow->activeTextureUnit, target) : nullptr;
  if (!texture) return;
  const uint32_t v = uint32_t(value);
  switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
      if (v == GL_NEAREST || v == GL_LINEAR || v == GL_NEAREST_MIPMAP_NEAREST || v == GL_LINEAR_MIPMAP_NEAREST ||
          v == GL_NEAREST_MIPMAP_LINEAR || v == GL_LINEAR_MIPMAP_LINEAR) {
        texture->minFilter = v;
      }
      return;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
      if (v == GL_REPEAT || v == GL_CLAMP_TO_EDGE || v == GL_MIRRORED_REPEAT) {
        (pname == GL_TEXTURE_WRAP_S ? texture->wrapS : texture->wrapT) = v;
      }
      return;
    default:
      return;
  }
}

void WebGLRenderingContext::compressedTexImage2D(uint32_t target, int32_t level,
                                                 uint32_t internalFormat, int32_t w, int32_t h,
                                                 int32_t border, uint64_t byteSize,
                                                 const void* bytes) {
  makeCurrent();
  if (!textureBoundFor("compressedTexImage2D", target, true)) return;
  if (!textureSizeFits("compressedTexImage2D", target, level, w, h)) return;
  // Storage put off by an earlier call is made before the level changes. Left standing, it could
  // be made later over the compressed image.
  makeOwedStorageOfBound(target);
  // Passing false for rgba8 clears the RGBA size of a 2D texture, which keeps generateMipmap from
  // building levels on the CPU out of compressed data.
  noteLevel0(target, level, false, w, h);
  // GL reads exactly byteSize bytes, the array's own length.
  glCompressedTexImage2D(target, level, internalFormat, w, h, border,
                         GLsizei(byteSize > uint64_t(INT32_MAX) ? INT32_MAX : byteSize), bytes);
}

void WebGLRenderingContext::compressedTexSubImage2D(uint32_t target, int32_t level, int32_t x,
                                                    int32_t y, int32_t w, int32_t h,
                                                    uint32_t format, uint64_t byteSize,
                                                    const void* bytes) {
  makeCurrent();
  if (!textureBoundFor("compressedTexSubImage2D", target, true)) return;
  // A sub-image can only be written into storage that exists, so storage still owed is made first.
  makeOwedStorageOfBound(target);
  if (!textureRegionFits("compressedTexSubImage2D", x, y, w, h)) return;
  // GLsizei is a signed 32-bit number. A longer array is given as 2147483647 bytes, since a plain
  // cast of 3 GiB, for example, would come out negative.
  glCompressedTexSubImage2D(target, level, x, y, w, h, format,
                            GLsizei(byteSize > uint64_t(INT32_MAX) ? INT32_MAX : byteSize), bytes);
}

void WebGLRenderingContext::pixelStorei(uint32_t pname, int32_t value) {
  makeCurrent();
  switch (pname) {
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
      // Only the four alignments GL accepts are passed on, so the byte counts here, worked out
      // from the recorded alignment, use the one GL steps by.
      if (value == 1 || value == 2 || value == 4 || value == 8) gl_.pixelStorei(pname, value);
      return;
    case kUnpackFlipYWebGL:
      // GL ES has no such setting. The two WebGL flags live in this object and are applied to the
      // pixels by the upload methods, so a change affects later uploads only.
      unpackFlipY = value != 0;
      return;
    case kUnpackPremultiplyAlphaWebGL:
      unpackPremultiplyAlpha = value != 0;
      return;
    default:
      return;
  }
}

// ---- texture images ----------------------------------------------------------------

void WebGLRenderingContext::noteLevel0(uint32_t target, int32_t level, bool rgba8, int32_t width,
                                       int32_t height) {
  // Keeps the bound texture's record of level 0, which the power-of-two checks, the CPU mipmaps
  // and the deferral of storage rely on. Each path that gives level 0 a new image has to call it;
  // sub-image uploads do not, as they leave the size alone.
  if (level != 0) return;
  GLStateShadow* shadow = gl_.shadow();
  const GLenum bound = GLStateShadow::normalizeTextureTarget(target);
  if (bound != GL_TEXTURE_2D && bound != GL_TEXTURE_CUBE_MAP) return;
  WebGLTexture* texture = shadow ? shadow->getBoundTextureObject(shadow->activeTextureUnit, bound) : nullptr;
  if (!texture) return;
  // An empty or negative size is recorded as 0x0, meaning there is no level 0. For a cube map each
  // face overwrites the same record.
  const bool sized = width > 0 && height > 0;
  texture->level0Width = sized ? width : 0;
  texture->level0Height = sized ? height : 0;
  if (bound != GL_TEXTURE_2D) return;
  // The RGBA size is set only when the level is known to hold RGBA8 pixels. A 256x256 RGBA upload
  // records 256x256 and holds 262144 bytes; an RGB one of that size holds the same count but
  // records 0x0 here, which rules out CPU mipmaps.
  texture->rgbaLevel0Width = rgba8 && sized ? width : 0;
  texture->rgbaLevel0Height = rgba8 && sized ? height : 0;
  // Counted at four bytes a texel, the most a format here takes.
  texture->holdStorage(sized ? uint64_t(width) * uint64_t(height) * 4 : 0);
}

// Tries to put off allocating a level 0 that comes without data. True means the request now sits
// in the texture's owed record and the caller must not call GL; false means nothing was recorded
// and the caller allocates now.
bool WebGLRenderingContext::oweTextureStorage(uint32_t target, int32_t level, uint32_t internalFormat,
                                              int32_t w, int32_t h, int32_t border, uint32_t format,
                                              uint32_t type) {
  // The runtime's own renderers draw around the sampling checks; a small
  // texture costs little to make now.
  constexpr int64_t kDeferredTexels = 128 * 128;
  // The owed record has room for the formats, type and size only, so the target, level and border
  // must be the fixed ones tested here. The threshold is 16384 texels: 128x128 is put off, 128x127
  // is made now. The product is taken in 64 bits so that large sides cannot wrap.
  if (!madeForPage_ || target != GL_TEXTURE_2D || level != 0 || border != 0 || type != GL_UNSIGNED_BYTE ||
      internalFormat != format || int64_t(w) * h < kDeferredTexels) {
    return false;
  }
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_RGB:
    case GL_RGBA:
      break;
    default:
      return false;
  }
  GLStateShadow* shadow = gl_.shadow();
  WebGLTexture* texture = shadow ? shadow->getBoundTextureObject(shadow->activeTextureUnit, GL_TEXTURE_2D) : nullptr;
  // The object and the GL name are recorded separately. Unless they agree, the object on record is
  // not the texture GL has bound, and the debt would land on the wrong one.
  if (!texture || texture->name == 0 || texture->name != shadow->getBoundTexture(shadow->activeTextureUnit, GL_TEXTURE_2D)) {
    return false;
  }
  // Storage GL already has is replaced now, as the call asks.
  if (!texture->storageOwed && texture->level0Width > 0) return false;
  // A texture that already owes storage takes the new request in place of the old. A page that
  // asks for 512x512 and then 1024x1024, both without data, gets only the second allocated.
  texture->storageOwed = true;
  texture->owed = {internalFormat, format, type, w, h};
  return true;
}

void WebGLRenderingContext::makeOwedStorageOfBound(uint32_t target) {
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow) return;
  const uint32_t bound = GLStateShadow::normalizeTextureTarget(target);
  // oweTextureStorage takes no target but GL_TEXTURE_2D, so a cube map has nothing to settle.
  if (bound != GL_TEXTURE_2D) return;
  makeOwedStorage(shadow->getBoundTextureObject(shadow->activeTextureUnit, bound));
}

void WebGLRenderingContext::generateMipmap(uint32_t target) {
  makeCurrent();
  if (!textureBoundFor("generateMipmap", target, false)) return;
  // Mipmaps are computed from level 0, which must therefore exist in GL before either path below.
  makeOwedStorageOfBound(target);
  if (target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP) {
    GLStateShadow* shadow = gl_.shadow();
    WebGLTexture* bound = shadow ? shadow->getBoundTextureObject(shadow->activeTextureUnit, target) : nullptr;
    // WebGL 1 has mipmaps only for sides that are powers of two (the
    // runtime's renderers, without a canvas, may have them for any).
    if (bound && getCanvas() && bound->level0NotPowerOfTwo()) {
      synthesizeError(GL_INVALID_OPERATION, "generateMipmap", "level 0 is not a power of two");
      return;
    }
  }
  // Levels are built on the CPU only when level 0 is on record as RGBA8, with a width above 0. If
  // buildMipmapsOnCpu returns false, or the record does not allow it, GL builds them below.
  if (target == GL_TEXTURE_2D) {
    GLStateShadow* shadow = gl_.shadow();
    WebGLTexture* texture = shadow ? shadow->getBoundTextureObject(shadow->activeTextureUnit, target) : nullptr;
    // A texture the texture manager let go holds a stand-in level 0.
    if (texture && !texture->released && !texture->placeholder && texture->rgbaLevel0Width > 0 &&
        buildMipmapsOnCpu(gl_, texture->name, texture->rgbaLevel0Width, texture->rgbaLevel0Height)) {
      return;
    }
  }
  gl_.generateMipmap(target);
}

// Does the work of both overloads that take a script's array. The order is target, size, missing
// data, formats, byte count, conversion, upload. The byte count has to come after the format
// checks, because the bytes per pixel mean something only for known formats, and before the copy,
// which reads that many bytes.
void WebGLRenderingContext::texImageFromPixels(bool sub, uint32_t target, int32_t level,
                                               uint32_t internalFormat, int32_t x, int32_t y,
                                               int32_t w, int32_t h, int32_t border,
                                               uint32_t format, uint32_t type, const void* bytes,
                                               uint64_t byteLength) {
  const char* op = sub ? "texSubImage2D" : "texImage2D";
  const bool rgba8 = internalFormat == GL_RGBA && format == GL_RGBA && type == GL_UNSIGNED_BYTE;
  if (!textureBoundFor(op, target, true)) return;
  if (sub && !textureRegionFits(op, x, y, w, h)) return;
  if (!sub && !textureSizeFits(op, target, level, w, h)) return;
  if (!bytes) {
    // Storage without data; a sub-image without data changes nothing.
    if (!sub) {
      // This must run before noteLevel0. It takes a level0Width above 0 without a debt to mean
      // that GL already has storage, so recording the new size first would make a fresh texture
      // look allocated and nothing would be put off.
      const bool owed = oweTextureStorage(target, level, internalFormat, w, h, border, format, type);
      // A request that is not put off replaces level 0 at once, so an older debt is settled first
      // and cannot come due on top of it.
      if (!owed) makeOwedStorageOfBound(target);
      // The size is recorded even when the storage is only owed, so later checks see the texture
      // as the page made it.
      noteLevel0(target, level, rgba8, w, h);
      if (!owed) gl_.texImage2D(target, level, GLint(internalFormat), w, h, border, format, type, nullptr);
    }
    return;
  }
  makeOwedStorageOfBound(target);
  // An internal format is a value of texImage2D's; a format or type is a
  // name WebGL knows or not.
  if (!sub && !isUploadFormat(internalFormat)) {
    synthesizeError(GL_INVALID_VALUE, op, "internalformat invalid");
    return;
  }
  if (!isUploadFormat(format) || !isUploadType(type)) {
    synthesizeError(GL_INVALID_ENUM, op, "format or type invalid");
    return;
  }
  int bpp = bytesPerPixel(format, type);
  int alignment = unpackAlignment(gl_);
  // For 3x2 RGB bytes at alignment 4, a row has 9 bytes and GL steps 12, so 12 + 9 = 21 bytes are
  // needed. An array of 18 tightly packed bytes is refused.
  size_t needed = imageByteSize(w, h, size_t(bpp), alignment);
  if (byteLength < needed) {
    synthesizeError(GL_INVALID_OPERATION, op, "buffer size not big enough");
    return;
  }
  const void* pixels = bytes;
  // Declared outside the branch because pixels may point into it until GL has read the upload.
  std::vector<uint8_t> copy;
  // Only RGBA bytes are premultiplied; pixels of other formats and types keep their colour as
  // given. Flipping the rows works on whole strides and applies to each format.
  bool premultiply = unpackPremultiplyAlpha && format == GL_RGBA && type == GL_UNSIGNED_BYTE;
  if ((premultiply || unpackFlipY) && w > 0 && h > 0) {
    // In the 3x2 RGB example the stride is 12 and the copy 24 bytes, of which 21 come from the
    // array and the last 3 stay zero. Without that padding, flipRows would move a last row shorter
    // than the others and reach past the end.
    size_t stride = alignedRowBytes(size_t(w), size_t(bpp), alignment);
    // The copy has every row at full stride; only the bytes GL would read
    // are taken from the script's array.
    copy.assign(stride * size_t(h), 0);
    std::memcpy(copy.data(), bytes, needed);
    if (premultiply) premultiplyAlpha(copy.data(), copy.data(), w, h, alignment);
    if (unpackFlipY) flipRows(copy.data(), copy.data(), stride, size_t(h));
    pixels = copy.data();
  }
  if (sub) {
    gl_.texSubImage2D(target, level, x, y, w, h, format, type, pixels);
    return;
  }
  noteLevel0(target, level, rgba8, w, h);
  gl_.texImage2D(target, level, GLint(internalFormat), w, h, border, format, type, pixels);
}

void WebGLRenderingContext::texImage2D(uint32_t target, int32_t level, uint32_t internalFormat,
                                       int32_t w, int32_t h, int32_t border, uint32_t format,
                                       uint32_t type, const void* bytes, uint64_t byteLength) {
  makeCurrent();
  texImageFromPixels(false, target, level, internalFormat, 0, 0, w, h, border, format, type, bytes,
                     byteLength);
}

void WebGLRenderingContext::texSubImage2D(uint32_t target, int32_t level, int32_t x, int32_t y,
                                          int32_t w, int32_t h, uint32_t format, uint32_t type,
                                          const void* bytes, uint64_t byteLength) {
  makeCurrent();
  // A sub-image has no internal format or border of its own, so the format stands in for the first
  // and 0 for the second; neither reaches GL on the sub path.
  texImageFromPixels(true, target, level, format, x, y, w, h, 0, format, type, bytes, byteLength);
}

void WebGLRenderingContext::texImage2D(uint32_t target, int32_t level, uint32_t internalFormat,
                                       uint32_t format, uint32_t type, Image* image) {
  makeCurrent();
  if (!textureBoundFor("texImage2D", target, true)) return;
  makeOwedStorageOfBound(target);
  const bool rgba8 = internalFormat == GL_RGBA && format == GL_RGBA && type == GL_UNSIGNED_BYTE;
  // An image that has not finished loading gives a 1x1 texture of zeros, so the texture has a
  // valid level 0 until the page uploads again. This comes before the format checks, and GL judges
  // the pair itself.
  if (!image || !image->complete) {
    noteLevel0(target, level, rgba8, 1, 1);
    gl_.texImage2D(target, level, GLint(internalFormat), 1, 1, 0, format, type, kZeroTexel);
    return;
  }
  if (internalFormat != format) {
    synthesizeError(GL_INVALID_ENUM, "texImage2D", "format must be the same as internalformat");
    return;
  }
  bool typeOk = type == GL_UNSIGNED_BYTE || (type == GL_UNSIGNED_SHORT_5_6_5 && format == GL_RGB) ||
                ((type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1) &&
                 format == GL_RGBA);
  if (!typeOk) {
    // A type WebGL knows that does not go with the format is a wrong
    // operation; an unknown one an unknown name.
    const bool knownType = type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 ||
                           type == GL_UNSIGNED_SHORT_5_5_5_1;
    // GL_UNSIGNED_SHORT_5_6_5 with GL_RGBA thus gives GL_INVALID_OPERATION, while GL_FLOAT, which
    // image uploads do not take, gives GL_INVALID_ENUM.
    synthesizeError(knownType ? GL_INVALID_OPERATION : GL_INVALID_ENUM, "texImage2D",
                    "type must be matched with format");
    return;
  }
  if (ImageCache* cache = imageCacheOf(nativeContext)) {
    cache->upload(glContext, target, level, internalFormat, type, image, unpackPremultiplyAlpha,
                  unpackFlipY);
    // The upload takes the decoded picture's size; the record of the
    // texture the cache uploaded for says which (when that is the bound one).
    GLStateShadow* shadow = gl_.shadow();
    WebGLTexture* texture = shadow ? shadow->getBoundTextureObject(shadow->activeTextureUnit, target) : nullptr;
    // The recorded picture size counts only if it belongs to this very upload: same texture, level
    // and target, and no placeholder. Otherwise the image's own size is noted with rgba8 false, so
    // generateMipmap does not build levels on the CPU from a size that may differ from GL's.
    bool known = texture && texture == cache->getCurrent() && !texture->placeholder &&
                 texture->uploadLevel == level && texture->uploadTarget == target;
    noteLevel0(target, level, rgba8 && known, known ? texture->textureWidth : image->width,
               known ? texture->textureHeight : image->height);
  } else {
    logMessage(LOG_ERROR, "WebGL.texImage2D: no texture manager, image %u not uploaded",
               image->imageId());
  }
}

void WebGLRenderingContext::texImage2D(uint32_t target, int32_t level, uint32_t internalFormat,
                                       uint32_t format, uint32_t type, CanvasElement* canvas) {
  makeCurrent();
  if (!textureBoundFor("texImage2D", target, true)) return;
  makeOwedStorageOfBound(target);
  if (canvas) {
    if (CanvasRenderingContext* source = canvas->renderingContext()) {
      GLStateShadow* shadow = gl_.shadow();
      uint32_t name = shadow ? shadow->getBoundTexture(shadow->activeTextureUnit, target) : 0;
      // A 2D canvas copies its RGBA8 surface: the canvas's size, at least
      // 1x1 (the texture limit is beyond the sizes whose mipmaps are
      // built on the CPU).
      noteLevel0(target, level, source->getContextType() == kCanvasContext2D,
                 canvas->width > 0 ? canvas->width : 1, canvas->height > 0 ? canvas->height : 1);
      source->copyToTexture(name, target, level, internalFormat);
      // The copy runs in the source canvas's code, which may leave another context current. The
      // conversion below, and whatever follows, needs this one.
      makeCurrent();
      applyPixelStoreToCanvasCopy(name, target, level, 0, 0, canvas->width, canvas->height);
      return;
    }
  }
  // With no canvas, or one without a context, there are no pixels to copy. The level gets storage
  // without data, at the canvas's size or 1x1.
  int32_t w = canvas && canvas->width > 0 ? canvas->width : 1;
  int32_t h = canvas && canvas->height > 0 ? canvas->height : 1;
  noteLevel0(target, level, false, w, h);
  gl_.texImage2D(target, level, GLint(internalFormat), w, h, 0, format, type, nullptr);
}

void WebGLRenderingContext::texSubImage2D(uint32_t target, int32_t level, int32_t x, int32_t y,
                                          uint32_t format, uint32_t type, Image* image) {
  makeCurrent();
  if (!textureBoundFor("texSubImage2D", target, true)) return;
  makeOwedStorageOfBound(target);
  if (!image) {
    synthesizeError(GL_INVALID_VALUE, "texSubImage2D", "no image data");
    return;
  }
  int components = componentsOfGLFormat(format);
  int w = 0, h = 0, got = 0;
  void* pixels = nullptr;
  // The picture is decoded here, without the image cache, from its file or else from its encoded
  // bytes. The decoder is handed the premultiply and flip settings, so the pixels are not
  // converted again before the upload. With neither source, pixels stays null and the texture is
  // left alone.
  if (image->sourceKind() == kImageSourceFile && image->hasFilePath()) {
    pixels = decodeImageFromFile(image->files().get(), image->filePath().c_str(), &w, &h, type, components,
                                 unpackPremultiplyAlpha, unpackFlipY, image->pixelBudget(), &got);
  } else if (!image->encodedBytes().empty()) {
    pixels = decodeImageFromMemory(image->encodedBytes().data(), size_t(image->encodedBytes().size()),
                                   &w, &h, type, components, unpackPremultiplyAlpha, unpackFlipY,
                                   image->pixelBudget(), &got);
  }
  if (!pixels) return;
  // The decoded block's real layout decides what GL may read from it.
  int bpp = isPacked16BitType(type) ? 2 : got;
  // The size is known only after decoding, which is why this check comes so late. From here on
  // each way out has to free the pixels.
  if (!textureRegionFits("texSubImage2D", x, y, w, h)) {
    freeImageData(pixels);
    return;
  }
  // For a byte type, bpp is the number of components the decoder delivered. If it gave 1 where the
  // format is GL_RGBA, GL would read four times what the block holds, so a mismatch is refused.
  if (bytesPerPixel(format, type) == bpp) {
    withTightRows(gl_, w, bpp, [&] { gl_.texSubImage2D(target, level, x, y, w, h, format, type, pixels); });
  } else {
    synthesizeError(GL_INVALID_OPERATION, "texSubImage2D", "image does not match the format");
  }
  freeImageData(pixels);
}

void WebGLRenderingContext::texSubImage2D(uint32_t target, int32_t level, int32_t x, int32_t y,
                                          uint32_t, uint32_t, CanvasElement* canvas) {
  makeCurrent();
  if (!textureBoundFor("texSubImage2D", target, true)) return;
  makeOwedStorageOfBound(target);
  // Without a canvas, or with one that has no context, the texture keeps its contents and no error
  // is raised.
  if (!canvas) return;
  if (!textureRegionFits("texSubImage2D", x, y, canvas->width, canvas->height)) return;
  if (CanvasRenderingContext* source = canvas->renderingContext()) {
    GLStateShadow* shadow = gl_.shadow();
    uint32_t name = shadow ? shadow->getBoundTexture(shadow->activeTextureUnit, target) : 0;
    source->copySubToTexture(name, target, level, x, y);
    // As in texImage2D, the source canvas may have switched contexts, and the conversion reads and
    // writes in this one.
    makeCurrent();
    applyPixelStoreToCanvasCopy(name, target, level, x, y, canvas->width, canvas->height);
  }
}

// A canvas is copied into the texture on the GPU, its top row first and
// its colour premultiplied, as canvases store it. The pixel-store settings
// ask for the rows the other way round (UNPACK_FLIP_Y_WEBGL) or for
// straight colour (UNPACK_PREMULTIPLY_ALPHA_WEBGL false, the default), as
// for images: the copied block is read back, converted and written again.
void WebGLRenderingContext::applyPixelStoreToCanvasCopy(uint32_t texture, uint32_t target,
                                                        int32_t level, int32_t x, int32_t y,
                                                        int32_t w, int32_t h) {
  // Nothing needs converting only when the page wants premultiplied colour and no flip, which is
  // how the copy already lies. With both settings off, the colour still has to be made straight. A
  // name of 0 means the shadow knows of no bound texture.
  if ((!unpackFlipY && unpackPremultiplyAlpha) || texture == 0 || w <= 0 || h <= 0) return;
  // Keeps the read-back buffer within the largest texture: with a limit of 4096 that is 4096 *
  // 4096 * 4 bytes, or 64 MiB. The products are 64-bit, since 65536 * 65536 would wrap to 0 in 32.
  if (int64_t(w) * h > int64_t(maxTextureSize) * maxTextureSize) return;
  GLStateShadow* shadow = gl_.shadow();
  if (!shadow) return;
  const uint32_t previous = shadow->framebuffer;
  GLuint reader = 0;
  glGenFramebuffers(1, &reader);
  gl_.bindFramebuffer(GL_FRAMEBUFFER, reader);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, level);
  std::vector<uint8_t> pixels;
  // GL ES 2 cannot read a texture directly, so it is attached to a temporary framebuffer. If that
  // is not complete, pixels stays empty, the bindings are put back and the copy remains
  // unconverted.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    pixels.resize(size_t(w) * size_t(h) * 4);
    int alignment = shadow->packAlignment;
    // The buffer has exactly w * 4 bytes a row, which alignment 4 always fits. If the page had set
    // 8, a width of 3 would make GL step 16 bytes instead of 12 and write past the end.
    gl_.pixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl_.pixelStorei(GL_PACK_ALIGNMENT, alignment);
  }
  // The page's framebuffer is bound again before the temporary one goes, because deleting a bound
  // framebuffer makes GL fall back to framebuffer 0.
  gl_.bindFramebuffer(GL_FRAMEBUFFER, previous);
  glDeleteFramebuffers(1, &reader);
  if (pixels.empty()) return;
  if (!unpackPremultiplyAlpha) unpremultiplyAlpha(pixels.data(), size_t(w) * size_t(h));
  if (unpackFlipY) flipRows(pixels.data(), pixels.data(), size_t(w) * 4, size_t(h));
  // Rows of w * 4 bytes need the switch to alignment 1 only when the page has set 8 and w is odd.
  withTightRows(gl_, w, 4, [&] {
    gl_.texSubImage2D(target, level, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  });
}

// ---- copies from the framebuffer --------------------------------------------------

void WebGLRenderingContext::copyTexImage2D(uint32_t target, int32_t level, uint32_t internalFormat,
                                           int32_t x, int32_t y, int32_t w, int32_t h,
                                           int32_t border) {
  makeCurrent();
  if (!textureBoundFor("copyTexImage2D", target, true)) return;
  makeOwedStorageOfBound(target);
  makeOwedStorage();
  // The region is checked as the page gave it, and the box is checked again below once mapToScreen
  // has turned it into screen coordinates, since mapping may push an edge out of range.
  if (!framebufferRegionFits("copyTexImage2D", GL_INVALID_VALUE, x, y, w, h) ||
      !textureSizeFits("copyTexImage2D", target, level, w, h)) {
    return;
  }
  if (readsScaledScreen()) {
    noteLevel0(target, level, false, w, h);
    copyScaledScreen(false, target, level, internalFormat, 0, 0, x, y, w, h);
    return;
  }
  ContextBox box{x, y, w, h};
  if (drawsToScreen()) box = mapToScreen(x, y, w, h);
  if (!framebufferRegionFits("copyTexImage2D", GL_INVALID_VALUE, box.x, box.y, box.width, box.height)) return;
  // Noted with rgba8 false, so mipmaps of a copied level are left to GL. The size is the page's w
  // and h, not that of the mapped box.
  noteLevel0(target, level, false, w, h);
  gl_.copyTexImage2D(target, level, internalFormat, box.x, box.y, box.width, box.height, border);
}

void WebGLRenderingContext::copyTexSubImage2D(uint32_t target, int32_t level, int32_t xOffset,
                                              int32_t yOffset, int32_t x, int32_t y, int32_t w,
                                              int32_t h) {
  makeCurrent();
  if (!textureBoundFor("copyTexSubImage2D", target, true)) return;
  makeOwedStorageOfBound(target);
  makeOwedStorage();
  if (!textureRegionFits("copyTexSubImage2D", xOffset, yOffset, w, h) ||
      !framebufferRegionFits("copyTexSubImage2D", GL_INVALID_VALUE, x, y, w, h)) {
    return;
  }
  if (readsScaledScreen()) {
    // The internal format is passed as 0 because a sub-copy keeps that of the existing storage.
    // For the same reason noteLevel0 is not called here.
    copyScaledScreen(true, target, level, 0, xOffset, yOffset, x, y, w, h);
    return;
  }
  ContextBox box{x, y, w, h};
  if (drawsToScreen()) box = mapToScreen(x, y, w, h);
  if (!framebufferRegionFits("copyTexSubImage2D", GL_INVALID_VALUE, box.x, box.y, box.width, box.height)) {
    return;
  }
  gl_.copyTexSubImage2D(target, level, xOffset, yOffset, box.x, box.y, box.width, box.height);
}

// ---- reading pixels ------------------------------------------------------------------

void WebGLRenderingContext::readPixels(int32_t x, int32_t y, int32_t w, int32_t h,
                                       uint32_t format, uint32_t type, void* bytes,
                                       uint64_t byteLength, uint8_t element) {
  makeCurrent();
  makeOwedStorage();
  // Formats and types outside the accepted ones return before anything is read. For those that
  // pass, readBytesPerPixel has a size, so the byte count below cannot come out as 0 for want of
  // one.
  if (format != GL_ALPHA && format != GL_RGB && format != GL_RGBA) return;
  uint8_t want = 0;
  const char* kind = nullptr;
  const char* tooSmall = "buffer size not big enough";
  switch (type) {
    case GL_UNSIGNED_BYTE:
      want = kElementUint8;
      kind = "need Uint8Array for type";
      tooSmall = "buffer size not enough";
      break;
    case GL_FLOAT:
      want = kElementFloat32;
      kind = "need Float32Array for type";
      break;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
    case kHalfFloatOES:
      want = kElementUint16;
      kind = "need Uint16Array for type";
      break;
    default:
      return;
  }
  if (element != want) {
    synthesizeError(GL_INVALID_OPERATION, "readPixels", kind);
    return;
  }
  // For 5x3 GL_ALPHA bytes at pack alignment 4, GL steps 8 bytes a row and writes 8 + 8 + 5 = 21
  // in all.
  size_t needed = imageByteSize(w, h, size_t(readBytesPerPixel(format, type)), packAlignment(gl_));
  if (byteLength < needed) {
    synthesizeError(GL_INVALID_OPERATION, "readPixels", tooSmall);
    return;
  }
  if (!framebufferRegionFits("readPixels", GL_INVALID_OPERATION, x, y, w, h)) return;
  gl_.flush();
  // Only RGBA bytes go through readScaledScreen; other pairs are read by GL even then. With null
  // bytes the checks above still report their errors, but nothing is read.
  if (bytes && readsScaledScreen() && format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
    readScaledScreen(x, y, w, h, static_cast<uint8_t*>(bytes), packAlignment(gl_));
    return;
  }
  if (bytes) gl_.readPixels(x, y, w, h, format, type, bytes);
}

void WebGLRenderingContext::readPixelsRaw(int32_t x, int32_t y, int32_t w, int32_t h,
                                          uint32_t format, uint32_t type, void* bytes,
                                          uint64_t byteSize, int32_t elementWidth) {
  makeCurrent();
  makeOwedStorage();
  if (!bytes) {
    synthesizeError(GL_INVALID_VALUE, "readPixels", "no destination ArrayBufferView");
    return;
  }
  // The view is judged by the size of its elements: 2 bytes for packed and half-float pixels, 4
  // for floats, 1 for the rest. An unknown type falls under 1, so with a byte view it gets as far
  // as the bpp test and gives GL_INVALID_ENUM there.
  int32_t needWidth = 1;
  if (isPacked16BitType(type) || type == kHalfFloatOES) needWidth = 2;
  else if (type == GL_FLOAT) needWidth = 4;
  if (elementWidth != needWidth) {
    synthesizeError(GL_INVALID_OPERATION, "readPixels",
                     "ArrayBufferView was the wrong type for the pixel format");
    return;
  }
  int bpp = readBytesPerPixel(format, type);
  // This has to come before the byte count: at 0 bytes a pixel hardly anything would be needed,
  // and the size check would let through an array of any length.
  if (bpp == 0) {
    synthesizeError(GL_INVALID_ENUM, "readPixels", "format or type invalid");
    return;
  }
  if (byteSize < imageByteSize(w, h, size_t(bpp), packAlignment(gl_))) {
    synthesizeError(GL_INVALID_OPERATION, "readPixels", "buffer size not big enough");
    return;
  }
  if (!framebufferRegionFits("readPixels", GL_INVALID_OPERATION, x, y, w, h)) return;
  gl_.flush();
  if (readsScaledScreen() && format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
    readScaledScreen(x, y, w, h, static_cast<uint8_t*>(bytes), packAlignment(gl_));
    return;
  }
  gl_.readPixels(x, y, w, h, format, type, bytes);
}

}  // namespace vorel
