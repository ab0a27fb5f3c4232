// Creation, textures and the recording side of the GL back end.

#include "runtime/render/vector/vector_gl_backend.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/log.h"
#include "runtime/render/canvas2d/image_command.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/text/text_command.h"
#include "runtime/render/text/text_draw.h"

namespace vorel {

namespace {

// Clearing the lowest set bit leaves zero only when one bit was set: 256 & 255 is 0, while 300 &
// 299 is 296. Zero and negative values are refused first, since 0 would pass the bit test.
bool isPowerOfTwo(int32_t value) {
  return value > 0 && (value & (value - 1)) == 0;
}

// Turns one blend factor into its GL name. GL_INVALID_ENUM is no blend factor, so it can stand for
// "unknown" here; blendFor looks for it and must not let it reach GL.
uint32_t glBlendFactor(int32_t factor) {
  switch (factor) {
    case VECTOR_ZERO: return GL_ZERO;
    case VECTOR_ONE: return GL_ONE;
    case VECTOR_SRC_COLOR: return GL_SRC_COLOR;
    case VECTOR_ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case VECTOR_DST_COLOR: return GL_DST_COLOR;
    case VECTOR_ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case VECTOR_SRC_ALPHA: return GL_SRC_ALPHA;
    case VECTOR_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case VECTOR_DST_ALPHA: return GL_DST_ALPHA;
    case VECTOR_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case VECTOR_SRC_ALPHA_SATURATE: return GL_SRC_ALPHA_SATURATE;
    default: return GL_INVALID_ENUM;
  }
}

// Widens the six numbers of an affine transform into the three columns of a 3 x 3 matrix, each
// padded to four floats. The translation lands in out[8] and out[9], and the 1 in out[10]
// completes the third column.
void transformToColumns(const VectorTransform& t, float out[12]) {
  out[0] = t.m[0];
  out[1] = t.m[1];
  out[2] = 0;
  out[3] = 0;
  out[4] = t.m[2];
  out[5] = t.m[3];
  out[6] = 0;
  out[7] = 0;
  out[8] = t.m[4];
  out[9] = t.m[5];
  out[10] = 1;
  out[11] = 0;
}

// Scales the colour by its alpha, as the blend factors ONE and ONE_MINUS_SRC_ALPHA expect: red at
// half alpha, (1, 0, 0, 0.5), becomes (0.5, 0, 0, 0.5).
void premultiplied(const VectorColor& c, float out[4]) {
  out[0] = c.r * c.a;
  out[1] = c.g * c.a;
  out[2] = c.b * c.a;
  out[3] = c.a;
}

// Fields of paints and states compared bit for bit, as the merge rule asks.
template <class T>
bool sameBits(const T& a, const T& b) {
  // Stricter than comparing values: 0.0 and -0.0 differ, and so would padding bytes. A false
  // mismatch costs one more draw or uniform block, while a match means the earlier one can be used
  // as it stands.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

// With a program cache the text atlas is the cache's and is shared; without one the back end makes
// an atlas of its own. textAtlas_ points to whichever applies, and only ownTextAtlas_ tells who
// must release it. The GL buffers are not made here but in renderCreate.
VectorGLBackend::VectorGLBackend(GLCalls gl, int32_t flags, int32_t flipBase, uint32_t framebuffer,
                                 uint32_t stencilRenderbuffer, VectorGLProgramCache* programCache)
    : gl_(gl),
      programCache_(programCache),
      ownTextAtlas_(programCache ? nullptr : std::make_unique<TextAtlas>()),
      textAtlas_(programCache ? &programCache->textAtlas() : ownTextAtlas_.get()),
      flags_(flags),
      flipBase_(flipBase),
      frontFace_(flipBase > 0 ? GL_CCW : GL_CW),
      framebuffer_(framebuffer),
      stencilRenderbuffer_(stencilRenderbuffer) {}

// Needs the GL context the names were made in. The recorded commands go first, while the textures
// and the atlas still exist. Names still zero are passed over, so a back end whose renderCreate
// failed can be destroyed too. The framebuffer and the stencil renderbuffer were handed in by the
// creator and are left alone.
VectorGLBackend::~VectorGLBackend() {
  textCommands_.clear();
  imageCommands_.clear();
  if (vertexBuffer_) gl_.deleteBuffer(vertexBuffer_);
  if (indexBuffer_) gl_.deleteBuffer(indexBuffer_);
  if (spriteBuffer_) gl_.deleteBuffer(spriteBuffer_);
  for (const VectorTexture& texture : textures_) {
    if (texture.name) gl_.deleteTexture(texture.name);
  }
  if (clipTarget_) {
    if (clipTarget_->framebuffer) gl_.deleteFramebuffer(clipTarget_->framebuffer);
    if (clipTarget_->texture) gl_.deleteTexture(clipTarget_->texture);
  }
  // A shared atlas belongs to the program cache and may serve others, so it is not released here.
  if (ownTextAtlas_) ownTextAtlas_->release();
}

// Reads GL's error flag in debug mode only. The flag stays set until it is read, so an error
// reported here may have come from any GL call since the last check, not just from the named step.
void VectorGLBackend::checkError(const char* step) {
  if (!(flags_ & kVectorFlagDebug)) return;
  GLenum error = gl_.getError();
  if (error != GL_NO_ERROR) logMessage(LOG_ERROR, "Error %08x after %s\n", error, step);
}

// Gets the programs, copies their names and uniform locations into members, and makes the three
// buffers. On false no buffer has been made and the back end must not be used for drawing.
bool VectorGLBackend::renderCreate() {
  // Takes up an error left by earlier GL work, so that the next check does not blame it on the
  // programs.
  checkError("init");
  programs_ = programCache_ ? programCache_->programsFor(flags_, flipBase_) : VectorGLPrograms::build(flags_, flipBase_);
  if (!programs_) return false;
  checkError("uniform locations");
  program_ = programs_->main;
  locViewSize_ = programs_->viewSize;
  locTex_ = programs_->tex;
  locRamp_ = programs_->ramp;
  locFrag_ = programs_->frag;
  locFlipY_ = programs_->flipY;
  // Without the sprite or the plain program their draws take the main one.
  spriteProgram_ = programs_->sprite;
  spriteLocViewSize_ = programs_->spriteViewSize;
  spriteLocTex_ = programs_->spriteTex;
  spriteLocFlipY_ = programs_->spriteFlipY;
  plainProgram_ = programs_->plain;
  plainLocViewSize_ = programs_->plainViewSize;
  plainLocFlipY_ = programs_->plainFlipY;
  plainLocColor_ = programs_->plainColor;
  plainLocStrokeMult_ = programs_->plainStrokeMult;
  textProgram_ = programs_->text;
  textLocViewSize_ = programs_->textViewSize;
  textLocTex_ = programs_->textTex;
  textLocFlipY_ = programs_->textFlipY;
  vertexBuffer_ = gl_.genBuffer();
  indexBuffer_ = gl_.genBuffer();
  spriteBuffer_ = gl_.genBuffer();
  checkError("create done");
  // Waits until GL has carried out everything above, so none of that work is left over for the
  // first frame.
  gl_.finish();
  return true;
}

// ---------------------------------------------------------------------------
// Textures

VectorGLBackend::VectorTexture* VectorGLBackend::findTexture(int32_t id) {
  // A free slot in textures_ has id 0, so without this test a lookup of "no texture" would find a
  // deleted one.
  if (id == 0) return nullptr;
  for (VectorTexture& texture : textures_) {
    if (texture.id == id) return &texture;
  }
  return nullptr;
}

const VectorGLBackend::VectorTexture* VectorGLBackend::findTexture(int32_t id) const {
  return const_cast<VectorGLBackend*>(this)->findTexture(id);
}

// Gives the GL name behind an id, or 0, which GL takes as no texture, when the id is unknown or
// deleted.
uint32_t VectorGLBackend::textureName(int32_t id) const {
  const VectorTexture* texture = findTexture(id);
  return texture ? texture->name : 0;
}

// Takes the first free slot, or adds one, but the id is new each time. If texture 3 is deleted and
// its slot is taken by texture 8, an old 3 still held somewhere finds nothing rather than the
// wrong picture.
int32_t VectorGLBackend::createTexture(int32_t type, int32_t width, int32_t height, int32_t flags,
                                       const uint8_t* pixels) {
  VectorTexture* texture = nullptr;
  for (VectorTexture& slot : textures_) {
    if (slot.id == 0) {
      texture = &slot;
      break;
    }
  }
  if (!texture) {
    textures_.emplace_back();
    texture = &textures_.back();
  }
  texture->id = ++lastTextureId_;

  // ES 2 treats a texture whose sides are not powers of two as incomplete, and samples it as
  // black, if it repeats or uses mip-maps. The flags are therefore dropped here, before they are
  // stored and before they choose the filters and wrap modes below.
  if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
    if (flags & (VECTOR_IMAGE_REPEAT_X | VECTOR_IMAGE_REPEAT_Y)) {
      std::printf("Repeat X/Y is not supported for non power-of-two textures (%d x %d)\n", width, height);
      flags &= ~(VECTOR_IMAGE_REPEAT_X | VECTOR_IMAGE_REPEAT_Y);
    }
    if (flags & VECTOR_IMAGE_GENERATE_MIPMAPS) {
      std::printf("Mip-maps is not support for non power-of-two textures (%d x %d)\n", width, height);
      flags &= ~VECTOR_IMAGE_GENERATE_MIPMAPS;
    }
  }
  texture->name = gl_.genTexture();
  texture->width = width;
  texture->height = height;
  texture->type = type;
  texture->flags = flags;
  gl_.bindTexture(GL_TEXTURE_2D, texture->name);
  // The rows of `pixels` follow each other without padding. With GL's default alignment of 4, a
  // one-byte-per-pixel image 5 wide would be read as 8 bytes a row and come out skewed. The
  // default is put back after the upload.
  gl_.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLenum format = type == VECTOR_TEXTURE_RGBA ? GL_RGBA : GL_LUMINANCE;
  gl_.texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  bool mipmaps = (flags & VECTOR_IMAGE_GENERATE_MIPMAPS) != 0;
  bool nearest = (flags & VECTOR_IMAGE_NEAREST) != 0;
  // A mip-map filter may be chosen only when the levels are generated below; otherwise the texture
  // would be incomplete. Magnifying has no mip-map variants, so it depends on `nearest` alone.
  GLint minFilter = nearest ? (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                            : (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & VECTOR_IMAGE_REPEAT_X) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & VECTOR_IMAGE_REPEAT_Y) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  gl_.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (mipmaps) gl_.generateMipmap(GL_TEXTURE_2D);
  checkError("create tex");
  gl_.bindTexture(GL_TEXTURE_2D, 0);
  // The binding was changed directly, so the remembered one must follow, or a later bind could be
  // skipped as already done.
  boundTexture_ = 0;
  return texture->id;
}

// Resets the slot instead of erasing it, so createTexture can take it again; a second delete of
// the same id returns false. Calls recorded but not yet flushed refer to the texture by its id or
// its name, so it must outlive them.
bool VectorGLBackend::deleteTexture(int32_t id) {
  VectorTexture* texture = findTexture(id);
  if (!texture) return false;
  if (texture->name) gl_.deleteTexture(texture->name);
  *texture = VectorTexture();
  return true;
}

// Only remembers the size; no GL call is made. Recording reads it for the clip target and for the
// quad that clears outside a shape, so it must be set before the frame's first shape.
void VectorGLBackend::viewport(float width, float height) {
  viewWidth_ = width;
  viewHeight_ = height;
}

// ---------------------------------------------------------------------------
// Recording

void VectorGLBackend::blendFor(const CompositeState& composite, uint32_t out[4]) const {
  out[0] = glBlendFactor(composite.srcRGB);
  out[1] = glBlendFactor(composite.dstRGB);
  out[2] = glBlendFactor(composite.srcAlpha);
  out[3] = glBlendFactor(composite.dstAlpha);
  // One unknown factor replaces all four, since a half-valid set would blend in a way nobody asked
  // for. The replacement is source-over for premultiplied colours: 0.5 at alpha 0.5 over 0.8 gives
  // 0.5 + 0.8 * 0.5 = 0.9.
  if (out[0] == GL_INVALID_ENUM || out[1] == GL_INVALID_ENUM || out[2] == GL_INVALID_ENUM ||
      out[3] == GL_INVALID_ENUM) {
    out[0] = GL_ONE;
    out[1] = GL_ONE_MINUS_SRC_ALPHA;
    out[2] = GL_ONE;
    out[3] = GL_ONE_MINUS_SRC_ALPHA;
  }
}

// Fills one uniform block from a paint and a scissor. The matrices are inverses, as they take
// canvas points back into the paint's or the scissor's own space. `width` is the stroke width;
// fills pass the fringe for it. A paint whose texture is not found leaves the block's type and
// paint matrix at zero.
void VectorGLBackend::convertPaint(FragUniforms* block, const VectorPaint& paint, const VectorScissor& scissor,
                                   float width, float fringe, float strokeThr) {
  // Every byte is set, also those that no branch below writes, because renderText and renderImage
  // compare whole blocks bit for bit to share them.
  std::memset(block, 0, sizeof *block);
  premultiplied(paint.innerColor, block->innerCol);
  premultiplied(paint.outerColor, block->outerCol);
  // A negative extent means no scissor. The matrix then stays zero and takes every point to the
  // origin, which lies inside an extent of 1.
  if (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f) {
    block->scissorExt[0] = block->scissorExt[1] = 1.0f;
    block->scissorScale[0] = block->scissorScale[1] = 1.0f;
  } else {
    transformToColumns(scissor.transform.inverse(), block->scissorMat);
    block->scissorExt[0] = scissor.extent[0];
    block->scissorExt[1] = scissor.extent[1];
    const float* m = scissor.transform.m;
    // How many fringe widths one unit of scissor space covers along each axis. A scissor scaled by
    // 2 with a fringe of 1 gives 2.
    block->scissorScale[0] = std::sqrt(m[0] * m[0] + m[2] * m[2]) / fringe;
    block->scissorScale[1] = std::sqrt(m[1] * m[1] + m[3] * m[3]) / fringe;
  }
  block->extent[0] = paint.extent[0];
  block->extent[1] = paint.extent[1];
  // Half the stroke width plus half a fringe, counted in fringes: a width of 4 with a fringe of 1
  // gives 2.5. A fill passes its fringe as the width and so gets 1.
  block->strokeMult = (width * 0.5f + fringe * 0.5f) / fringe;
  block->strokeThr = strokeThr;
  if (paint.image != 0) {
    const VectorTexture* texture = findTexture(paint.image);
    if (!texture) return;
    VectorTransform transform = paint.transform;
    if (texture->flags & VECTOR_IMAGE_FLIP_Y) {
      VectorTransform flipped = VectorTransform::translation(0.0f, paint.extent[1] * 0.5f);
      flipped.multiply(VectorTransform::scaling(1.0f, -1.0f));
      flipped.multiply(VectorTransform::translation(0.0f, -paint.extent[1] * 0.5f));
      flipped.multiply(paint.transform);
      transform = flipped;
    }
    transformToColumns(transform.inverse(), block->paintMat);
    // Radius and feather are needed only for a radial ramp. Any other paint with a texture, a
    // linear gradient's ramp included, is sampled through the paint matrix like an image.
    if (paint.kind == VECTOR_GRADIENT_RADIAL) {
      block->type = VECTOR_SHADER_RAMP;
      block->radius = paint.radius;
      block->feather = paint.feather;
    } else {
      block->type = VECTOR_SHADER_IMAGE;
    }
    if (texture->type == VECTOR_TEXTURE_RGBA) {
      // The codes are 0 for premultiplied RGBA, 1 for RGBA that is not premultiplied, and 2 for a
      // single channel.
      block->texType = (texture->flags & VECTOR_IMAGE_PREMULTIPLIED) ? 0.0f : 1.0f;
    } else {
      block->texType = 2.0f;
    }
  } else {
    block->type = VECTOR_SHADER_GRADIENT;
    block->radius = paint.radius;
    block->feather = paint.feather;
    transformToColumns(paint.transform.inverse(), block->paintMat);
  }
}

// Returns the index of the first of `count` blocks in a row; two-pass calls count on the second
// being at offset + 1. Calls keep the index rather than a pointer, as growing the array may move
// the blocks.
int32_t VectorGLBackend::allocUniforms(int32_t count) {
  int32_t offset = static_cast<int32_t>(uniforms_.size());
  uniforms_.resize(uniforms_.size() + static_cast<size_t>(count));
  return offset;
}

bool VectorGLBackend::reserveFrameVertices(size_t need) {
  // Room also for the bounding quads written when this and the previous
  // call are closed, and for the clip quad.
  const size_t slack = 24;
  // The slack of 24 holds four quads of six vertices. With no call recorded there is nothing to
  // flush, so a shape larger than the limit goes on alone. Callers reserve before they note any
  // offset into verts_ or paths_, since a flush in between would make those offsets stale.
  if (!calls_.empty() && verts_.size() + need + slack > kVectorMaxFrameVertices) flushEarly();
  return true;
}

// Draws what has been recorded so far in mid-frame, then records the open clips again in their old
// order, outermost first.
void VectorGLBackend::flushEarly() {
  ++earlyFlushes_;
  if (prepareEarlyFlush_) prepareEarlyFlush_();
  // The list is taken aside because recordClip adds each clip to openClips_ again; walking the
  // member itself would mean changing it under the loop. The clear makes the moved-from vector
  // surely empty.
  std::vector<OpenClip> open = std::move(openClips_);
  openClips_.clear();
  flush(lastFlipY_);
  // What follows is still inside the clips that were open.
  for (const OpenClip& clip : open) recordClip(clip.composite, clip.outlines);
}

// Copies the fans and fringe strips into the frame's vertices, then either widens the last call or
// starts a new one. Indices are not written yet: closeLastCall does that once it is known how many
// paths the call has gathered.
void VectorGLBackend::renderFill(const VectorPaint& paint, const CompositeState& composite,
                                 const VectorScissor& scissor, float fringe, const float bounds[4],
                                 const VectorPath* paths, int32_t count) {
  if (count <= 0) return;
  // A single convex outline covers no pixel twice, so its fan can be drawn directly. Anything else
  // goes through the stencil first and is then painted by a quad over its bounds.
  int32_t type = (count == 1 && paths[0].convex) ? VECTOR_CALL_CONVEX_FILL : VECTOR_CALL_FILL;
  size_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    total += fanLayoutSize(paths[i].fillCount) + stripLayoutSize(paths[i].strokeCount);
  }
  if (!reserveFrameVertices(total)) return;

  // The records of one shape lie side by side from this index on. The first loop adds them with
  // their fans and the second finds them again to add their strips.
  int32_t pathOffset = static_cast<int32_t>(paths_.size());
  for (int32_t i = 0; i < count; ++i) {
    VectorGLPath record;
    record.fillOffset = verts_.size();
    record.fillCount = static_cast<int32_t>(appendFan(paths[i].fill, paths[i].fillCount));
    paths_.push_back(record);
  }
  for (int32_t i = 0; i < count; ++i) {
    VectorGLPath& record = paths_[static_cast<size_t>(pathOffset + i)];
    record.strokeOffset = verts_.size();
    record.strokeCount = static_cast<int32_t>(appendStrip(paths[i].stroke, paths[i].strokeCount));
  }

  // The new paths directly follow those of the last call, so merging only has to raise its path
  // count. Everything that reaches the uniforms or the blend state must be equal. A composite that
  // clears outside the shape never merges, because each shape has its own outside to clear.
  if (!calls_.empty() && !calls_.back().closed && calls_.back().type == type && merge_.valid &&
      !clearsOutsideTheShape(composite) && sameBits(merge_.paint, paint) && sameBits(merge_.composite, composite) &&
      sameBits(merge_.scissor, scissor) && merge_.fringe == fringe) {
    VectorCall& last = calls_.back();
    last.pathCount += count;
    // The quad that paints a stencilled fill must cover all merged shapes: (0, 0, 10, 10) and (20,
    // 5, 30, 15) give (0, 0, 30, 15).
    merge_.bounds[0] = std::min(merge_.bounds[0], bounds[0]);
    merge_.bounds[1] = std::min(merge_.bounds[1], bounds[1]);
    merge_.bounds[2] = std::max(merge_.bounds[2], bounds[2]);
    merge_.bounds[3] = std::max(merge_.bounds[3], bounds[3]);
    return;
  }

  // Must come before merge_ is overwritten below: closing the last call builds its quad from
  // merge_.bounds, which still belong to that call.
  closeLastCall();
  VectorCall call;
  call.type = type;
  call.image = paint.image;
  call.pathOffset = pathOffset;
  call.pathCount = count;
  blendFor(composite, call.blend);
  if (type == VECTOR_CALL_FILL) {
    // The first block is for the stencil pass, which needs no paint; the second paints the
    // covering quad.
    call.uniformOffset = allocUniforms(2);
    FragUniforms& stencil = uniforms_[static_cast<size_t>(call.uniformOffset)];
    std::memset(&stencil, 0, sizeof stencil);
    stencil.strokeThr = -1.0f;
    stencil.type = VECTOR_SHADER_STENCIL;
    convertPaint(&uniforms_[static_cast<size_t>(call.uniformOffset + 1)], paint, scissor, fringe, fringe, -1.0f);
  } else {
    call.uniformOffset = allocUniforms(1);
    convertPaint(&uniforms_[static_cast<size_t>(call.uniformOffset)], paint, scissor, fringe, fringe, -1.0f);
  }
  if (clearsOutsideTheShape(composite)) recordOutsideClear(call);
  calls_.push_back(call);
  merge_.valid = true;
  merge_.paint = paint;
  merge_.composite = composite;
  merge_.scissor = scissor;
  merge_.fringe = fringe;
  std::copy(bounds, bounds + 4, merge_.bounds);
}

// Works like renderFill, but with strips only. No bounds are gathered, since closeLastCall adds no
// quad for a stroke.
void VectorGLBackend::renderStroke(const VectorPaint& paint, const CompositeState& composite,
                                   const VectorScissor& scissor, float fringe, float strokeWidth,
                                   const VectorPath* paths, int32_t count) {
  if (count <= 0) return;
  size_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += stripLayoutSize(paths[i].strokeCount);
  if (!reserveFrameVertices(total)) return;

  int32_t pathOffset = static_cast<int32_t>(paths_.size());
  for (int32_t i = 0; i < count; ++i) {
    VectorGLPath record;
    record.strokeOffset = verts_.size();
    record.strokeCount = static_cast<int32_t>(appendStrip(paths[i].stroke, paths[i].strokeCount));
    paths_.push_back(record);
  }

  bool folds = false;
  // One path that folds over itself is enough to mark the whole stroke. Such a stroke gets a call
  // of its own: it neither joins the last call nor lets a later stroke join it.
  for (int32_t i = 0; i < count; ++i) folds = folds || paths[i].foldsOver != 0;

  // Strokes of another width have another edge ramp (its uniforms): they
  // never share a draw.
  if (!folds && !calls_.empty() && !calls_.back().closed && calls_.back().type == VECTOR_CALL_STROKE &&
      !calls_.back().nonZero && merge_.valid &&
      !clearsOutsideTheShape(composite) && sameBits(merge_.paint, paint) && sameBits(merge_.composite, composite) &&
      sameBits(merge_.scissor, scissor) && merge_.fringe == fringe && merge_.strokeWidth == strokeWidth) {
    calls_.back().pathCount += count;
    return;
  }

  closeLastCall();
  VectorCall call;
  call.type = VECTOR_CALL_STROKE;
  call.nonZero = folds;
  call.image = paint.image;
  call.pathOffset = pathOffset;
  call.pathCount = count;
  blendFor(composite, call.blend);
  call.uniformOffset = allocUniforms(2);
  // Both blocks hold the same paint and differ only in the threshold. The second one's is half an
  // 8-bit step below full, about 0.998. The width goes into strokeMult: with a fringe of 1, a
  // width of 2 gives 1.5 and a width of 4 gives 2.5.
  convertPaint(&uniforms_[static_cast<size_t>(call.uniformOffset)], paint, scissor, strokeWidth, fringe, -1.0f);
  convertPaint(&uniforms_[static_cast<size_t>(call.uniformOffset + 1)], paint, scissor, strokeWidth, fringe,
               1.0f - 0.5f / 255.0f);
  if (clearsOutsideTheShape(composite)) recordOutsideClear(call);
  calls_.push_back(call);
  merge_.valid = true;
  merge_.paint = paint;
  merge_.composite = composite;
  merge_.scissor = scissor;
  merge_.fringe = fringe;
  merge_.strokeWidth = strokeWidth;
}

// Makes the off-screen texture for clips, or resizes it when the view has changed, and leaves the
// main framebuffer bound. Returns false when a side is below one pixel: the sizes are cut to whole
// numbers, so 0.5 counts as 0.
bool VectorGLBackend::ensureClipTarget() {
  int32_t width = static_cast<int32_t>(viewWidth_);
  int32_t height = static_cast<int32_t>(viewHeight_);
  if (width <= 0 || height <= 0) return false;
  if (!clipTarget_) {
    auto target = std::make_unique<ClipTarget>();
    target->framebuffer = gl_.genFramebuffer();
    gl_.bindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    target->texture = gl_.genTexture();
    gl_.bindTexture(GL_TEXTURE_2D, target->texture);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture, 0);
    // The target shares the main framebuffer's stencil buffer. ES 2 calls a framebuffer complete
    // only if its attachments are of one size, which is why the texture has to follow the view's
    // size.
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer_);
    gl_.bindTexture(GL_TEXTURE_2D, 0);
    target->width = width;
    target->height = height;
    clipTarget_ = std::move(target);
    gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  } else if (clipTarget_->width != width || clipTarget_->height != height) {
    gl_.bindFramebuffer(GL_FRAMEBUFFER, clipTarget_->framebuffer);
    gl_.bindTexture(GL_TEXTURE_2D, clipTarget_->texture);
    gl_.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, clipTarget_->texture, 0);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer_);
    gl_.bindTexture(GL_TEXTURE_2D, 0);
    clipTarget_->width = width;
    clipTarget_->height = height;
    gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  }
  boundTexture_ = 0;
  // The quad that covers the target is written once per frame and serves all its clips; resetFrame
  // sets the offset back to -1 when the vertices go.
  if (clipTarget_->quadOffset == -1) {
    float w = static_cast<float>(clipTarget_->width);
    float h = static_cast<float>(clipTarget_->height);
    clipTarget_->quadOffset = static_cast<int32_t>(verts_.size());
    const VectorVertex quad[6] = {{0, h, 0, 1}, {w, h, 1, 1}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, 0, 1, 0}, {0, 0, 0, 0}};
    verts_.insert(verts_.end(), quad, quad + 6);
  }
  return true;
}

// Records a clip as a finished call: its indices are written at once, and nothing merges into it.
// The 6 added to the reserve is for the quad of ensureClipTarget.
void VectorGLBackend::recordClip(const CompositeState& composite,
                                 const std::vector<std::vector<VectorVertex>>& outlines) {
  size_t total = 0;
  for (const auto& outline : outlines) total += fanLayoutSize(static_cast<int32_t>(outline.size()));
  if (!reserveFrameVertices(total + 6)) return;
  // Has to precede beginRuns below, because closing the last call opens and ends index runs of its
  // own.
  closeLastCall();
  if (!ensureClipTarget()) return;

  VectorCall call;
  call.type = VECTOR_CALL_CLIP;
  call.pathOffset = static_cast<int32_t>(paths_.size());
  call.pathCount = static_cast<int32_t>(outlines.size());
  blendFor(composite, call.blend);
  beginRuns();
  for (const auto& outline : outlines) {
    VectorGLPath record;
    record.fillOffset = verts_.size();
    record.fillCount = static_cast<int32_t>(appendFan(outline.data(), static_cast<int32_t>(outline.size())));
    addFanIndices(record.fillOffset, record.fillCount);
    paths_.push_back(record);
  }
  call.fillRuns = endRuns();
  call.uniformOffset = allocUniforms(1);
  FragUniforms& block = uniforms_[static_cast<size_t>(call.uniformOffset)];
  std::memset(&block, 0, sizeof block);
  block.strokeThr = -1.0f;
  block.type = VECTOR_SHADER_STENCIL;
  call.closed = true;
  calls_.push_back(call);
  merge_.valid = false;
  // Keeps a copy of the outlines until the clip is popped, so that flushEarly can record the clip
  // again.
  openClips_.push_back(OpenClip{composite, outlines});
}

// Copies the vertices out of the caller's paths, as the clip may have to be recorded again after
// those are gone. Outlines without vertices are dropped, but a clip left with none is still
// recorded, so that its pop has a partner.
void VectorGLBackend::renderClip(const CompositeState& composite, const VectorPath* paths, int32_t count) {
  std::vector<std::vector<VectorVertex>> outlines;
  outlines.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    if (paths[i].plainCount <= 0 || !paths[i].plain) continue;
    outlines.emplace_back(paths[i].plain, paths[i].plain + paths[i].plainCount);
  }
  recordClip(composite, outlines);
}

// Ends the innermost clip. The entry leaves openClips_ as well, or an early flush would bring back
// a clip that is already over. The test keeps a pop without a clip from touching an empty list.
void VectorGLBackend::renderClipPop() {
  closeLastCall();
  VectorCall call;
  call.type = VECTOR_CALL_CLIP_POP;
  call.closed = true;
  calls_.push_back(call);
  merge_.valid = false;
  if (!openClips_.empty()) openClips_.pop_back();
}

void VectorGLBackend::renderText(std::unique_ptr<TextCommand> command, const CompositeState& composite,
                                 const VectorPaint& paint, const VectorScissor& scissor) {
  closeLastCall();
  VectorCall call;
  call.type = VECTOR_CALL_TEXT;
  // For a text call `image` is the index of its command, not a texture id; it is read before the
  // push, so it names the slot the command is about to take.
  call.image = static_cast<int32_t>(textCommands_.size());
  textCommands_.push_back(std::move(command));
  blendFor(composite, call.blend);
  FragUniforms block;
  convertPaint(&block, paint, scissor, 1.0f, 1.0f, -1.0f);
  // A plain text's colour is in its raster; the text shader reads only the
  // paint's alpha. With the colours made alike, texts drawn in different
  // colours share one uniform block, and a software GL pays dearly for
  // every uniform change between draws. A gradient paints the raster's
  // cover with its ramp.
  if (paint.image != 0) {
    call.ramp = textureName(paint.image);
    block.type = paint.kind == VECTOR_GRADIENT_RADIAL ? VECTOR_SHADER_TEXT_RADIAL : VECTOR_SHADER_TEXT_LINEAR;
  } else {
    block.type = VECTOR_SHADER_TEXT;
    // The small text program is used only when it was built and no scissor applies; other texts go
    // through the main program.
    call.plainText = textProgram_ != 0 && (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f);
  }
  // Through the main program a plain text takes its colour from the block.
  if (call.plainText || paint.image != 0) {
    // Red and green at half alpha, (0.5, 0, 0, 0.5) and (0, 0.5, 0, 0.5), both become (0, 0, 0,
    // 0.5) here and so compare equal below.
    float alpha = block.innerCol[3];
    for (int i = 0; i < 3; ++i) block.innerCol[i] = block.outerCol[i] = 0.0f;
    block.outerCol[3] = alpha;
  }
  // Texts in a row mostly differ in colour alone: they share the block of
  // the text before them rather than adding one each.
  const VectorCall* last = calls_.empty() ? nullptr : &calls_.back();
  // Only the call directly before is looked at. Ramp and program kind are not part of the block,
  // so they are compared separately.
  if (last && last->type == VECTOR_CALL_TEXT && last->ramp == call.ramp && last->plainText == call.plainText &&
      sameBits(uniforms_[static_cast<size_t>(last->uniformOffset)], block)) {
    call.uniformOffset = last->uniformOffset;
  } else {
    call.uniformOffset = allocUniforms(1);
    uniforms_[static_cast<size_t>(call.uniformOffset)] = block;
  }
  call.closed = true;
  calls_.push_back(call);
  merge_.valid = false;
}

// Adds six vertices per image and joins images of one texture, filter, blend and block into a
// single run. A null command is ignored.
void VectorGLBackend::renderImage(std::unique_ptr<ImageCommand> command, const CompositeState& composite,
                                  const VectorPaint& paint, const VectorScissor& scissor) {
  if (!command) return;
  // Per-sprite alpha goes into the vertices, so one uniform block serves
  // every sprite of a run.
  float alpha = paint.innerColor.a;
  VectorPaint neutral = paint;
  // Black at full alpha for every sprite: with the alpha moved into the vertices, images that
  // differ only in it still have equal blocks.
  neutral.innerColor = neutral.outerColor = VectorColor{0, 0, 0, 1};
  FragUniforms block;
  convertPaint(&block, neutral, scissor, 1.0f, 1.0f, -1.0f);
  block.type = VECTOR_SHADER_TEXTURED_QUAD;
  uint32_t blend[4];
  blendFor(composite, blend);
  // Read before the command is moved into the list; afterwards `command` is null.
  uintptr_t key = command->textureKey();
  bool nearest = command->nearest;

  // The two triangles 2-1-0 and 1-2-3 of the command's corners.
  const float* v = command->vertices;
  static const int kOrder[6] = {2, 1, 0, 1, 2, 3};
  for (int corner : kOrder) {
    sprites_.push_back(SpriteVertex{v[corner * 4], v[corner * 4 + 1], v[corner * 4 + 2], v[corner * 4 + 3], alpha});
  }
  imageCommands_.push_back(std::move(command));

  if (!calls_.empty()) {
    VectorCall& last = calls_.back();
    // Image calls are recorded closed, yet may still grow: they have no indices to write, and the
    // new vertices directly follow the run's last sprite. The command was stored above either way,
    // so it lives until the frame is reset.
    if (last.type == VECTOR_CALL_IMAGE && last.textureKey == key && last.nearest == nearest &&
        std::equal(blend, blend + 4, last.blend) &&
        !clearsOutsideTheShape(composite) && sameBits(uniforms_[static_cast<size_t>(last.uniformOffset)], block)) {
      ++last.spriteCount;
      return;
    }
  }
  closeLastCall();
  VectorCall call;
  call.type = VECTOR_CALL_IMAGE;
  call.commandOffset = static_cast<int32_t>(imageCommands_.size() - 1);
  // Offsets count sprites, not vertices: with 18 vertices in the list, 18 / 6 - 1 = 2 names the
  // third sprite, the one just added.
  call.spriteOffset = static_cast<int32_t>(sprites_.size() / 6 - 1);
  call.spriteCount = 1;
  call.textureKey = key;
  call.nearest = nearest;
  std::copy(blend, blend + 4, call.blend);
  call.uniformOffset = allocUniforms(1);
  uniforms_[static_cast<size_t>(call.uniformOffset)] = block;
  call.closed = true;
  if (clearsOutsideTheShape(composite)) recordOutsideClear(call);
  calls_.push_back(call);
  merge_.valid = false;
}

// Adds a quad over the whole view with a block of its own, without the shape's scissor, for
// composites that also change what lies outside the shape. It fills in the call it is given, so it
// must run before that call is copied into calls_.
void VectorGLBackend::recordOutsideClear(VectorCall& call) {
  const float w = viewWidth_;
  const float h = viewHeight_;
  call.outsideOffset = static_cast<int32_t>(verts_.size());
  const VectorVertex quad[6] = {{0, h, 0.5f, 1}, {w, h, 0.5f, 1}, {w, 0, 0.5f, 1},
                                {0, h, 0.5f, 1}, {w, 0, 0.5f, 1}, {0, 0, 0.5f, 1}};
  verts_.insert(verts_.end(), quad, quad + 6);
  call.outsideUniform = allocUniforms(1);
  FragUniforms& block = uniforms_[static_cast<size_t>(call.outsideUniform)];
  convertPaint(&block, VectorPaint::solid(VectorColor{}), VectorScissor{}, 1.0f, 1.0f, -1.0f);
}

// Finishes the last call once no further shape can join it: only now is its path count final, so
// the indices of all its paths can be written as runs. It must run before another call is added or
// merge_ changes. A second run does nothing.
void VectorGLBackend::closeLastCall() {
  if (calls_.empty()) return;
  VectorCall& call = calls_.back();
  if (call.closed) return;
  call.closed = true;
  if (call.type != VECTOR_CALL_FILL && call.type != VECTOR_CALL_CONVEX_FILL && call.type != VECTOR_CALL_STROKE) return;
  auto path = [&](int32_t p) -> const VectorGLPath& { return paths_[static_cast<size_t>(call.pathOffset + p)]; };
  if (call.type != VECTOR_CALL_STROKE) {
    beginRuns();
    for (int32_t p = 0; p < call.pathCount; ++p) addFanIndices(path(p).fillOffset, path(p).fillCount);
    call.fillRuns = endRuns();
  }
  beginRuns();
  for (int32_t p = 0; p < call.pathCount; ++p) {
    // Paths without a strip are passed over, so they add no indices to the runs.
    if (path(p).strokeCount > 0) addStripIndices(path(p).strokeOffset, path(p).strokeCount);
  }
  call.fringeRuns = endRuns();
  // Only a stencilled fill needs the covering quad. Bounds of (10, 20, 110, 70) give two triangles
  // that span x from 10 to 110 and y from 20 to 70.
  if (call.type == VECTOR_CALL_FILL) {
    const float* b = merge_.bounds;
    call.triangleOffset = static_cast<int32_t>(verts_.size());
    call.triangleCount = 6;
    const VectorVertex quad[6] = {{b[0], b[3], 0.5f, 1}, {b[2], b[3], 0.5f, 1}, {b[2], b[1], 0.5f, 1},
                                  {b[0], b[3], 0.5f, 1}, {b[2], b[1], 0.5f, 1}, {b[0], b[1], 0.5f, 1}};
    verts_.insert(verts_.end(), quad, quad + 6);
  }
}

// Empties everything recorded for a frame. Textures, buffers and the clip target itself stay for
// the next one.
void VectorGLBackend::resetFrame() {
  verts_.clear();
  indices_.clear();
  runs_.clear();
  runsBegun_ = 0;
  paths_.clear();
  calls_.clear();
  uniforms_.clear();
  sprites_.clear();
  clipStack_.clear();
  openClips_.clear();
  textCommands_.clear();
  imageCommands_.clear();
  // The state kept for merging describes a call that no longer exists, so nothing may join it.
  merge_.valid = false;
  if (clipTarget_) {
    clipTarget_->active = false;
    clipTarget_->quadOffset = -1;
  }
}

}  // namespace vorel
