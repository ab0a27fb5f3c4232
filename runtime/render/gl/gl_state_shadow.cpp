/*
 * Keeps a CPU-side record of OpenGL ES state, so that one platform context can serve several users
 * and be switched between them. The setters only write the record and call no GL; the getters
 * answer from it without asking the driver. On a switch, reapply reads the incoming record and the
 * outgoing one and issues the GL calls that turn one state into the other, which works only while
 * the outgoing record matches what GL really holds. Texture slots hold a GL name and optionally a
 * retained object, whose references are given back through the ops table passed in when it was
 * bound.
 */
#include "runtime/render/gl/gl_state_shadow.h"

#include <cstring>

#include "runtime/render/gl/gl_context.h"

namespace vorel {

namespace {

// ES 3 targets that a shadow may record although ES 2 headers lack them.
constexpr GLenum kTexture3D = 0x806F;
constexpr GLenum kTexture2DArray = 0x8C1A;
constexpr GLenum kTargets[kShadowTextureTargetCount] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, kTexture3D,
                                                        kTexture2DArray};
// The position in this table is the index into a shadow's capabilities array, so the lookup and
// the enable loop in reapply must both go through it.
constexpr GLenum kCapabilities[kShadowCapabilityCount] = {
    GL_BLEND,           GL_CULL_FACE,           GL_DEPTH_TEST,     GL_DITHER,       GL_POLYGON_OFFSET_FILL,
    GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST};


}  // namespace

int shadowCapabilityIndex(GLenum capability) {
  for (int i = 0; i < kShadowCapabilityCount; ++i)
    if (kCapabilities[i] == capability) return i;
  return -1;
}

// A cube map face counts as its cube map: GL_TEXTURE_CUBE_MAP_NEGATIVE_Z becomes
// GL_TEXTURE_CUBE_MAP and gives index 1. An unknown target gives -1, which callers test before
// indexing.
int shadowTextureTargetIndex(GLenum target) {
  target = GLStateShadow::normalizeTextureTarget(target);
  for (int i = 0; i < kShadowTextureTargetCount; ++i)
    if (kTargets[i] == target) return i;
  return -1;
}

// Asks GL for the unit count, so a context must be current. A failed query leaves 0, and one unit
// is kept then so that unit 0 always exists.
GLStateShadow::GLStateShadow() {
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  textureUnitCount = units > 0 ? units : 1;
  textureUnits.resize(static_cast<size_t>(textureUnitCount));
}

GLStateShadow::~GLStateShadow() {
  for (TextureUnitRecord& unit : textureUnits) {
    for (WebGLTexture*& object : unit.objects) {
      // textureOps is set by the first setBoundTextureObject; each object still in a slot holds
      // one reference, given back here.
      if (object && textureOps) textureOps->release(object);
      object = nullptr;
    }
  }
}

// Makes no GL call, so reapply can build its fallback record with it at any time.
GLStateShadow::GLStateShadow(int32_t unitCount) {
  textureUnitCount = unitCount > 0 ? unitCount : 1;
  textureUnits.resize(static_cast<size_t>(textureUnitCount));
}

// Needs a current context and drops what was recorded about attributes before. With a count of 0,
// attrib returns null for every index.
void GLStateShadow::initVertexAttribs() {
  GLint count = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
  vertexAttribCount = count > 0 ? count : 0;
  vertexAttribs.assign(static_cast<size_t>(vertexAttribCount), VertexAttribRecord());
}

// Calls GL directly and changes neither record. Most state is compared first and skipped when
// equal, so a stale outgoing record would leave the wrong value in GL without notice.
void GLStateShadow::reapply(const GLStateShadow* outgoing) const {
  // Without an outgoing record, compare against a fresh context's state.
  const GLStateShadow& n = *this;
  GLStateShadow fallback(n.textureUnitCount);
  const GLStateShadow& o = outgoing ? *outgoing : fallback;

  // These bindings are set without comparing, so they are right whatever the outgoing side left
  // bound.
  glBindBuffer(GL_ARRAY_BUFFER, n.arrayBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, n.elementArrayBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, n.framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, n.renderbuffer);

  // Follows the unit GL has active through both loops below, to skip needless switches and to know
  // at the end whether the recorded unit must be selected again.
  uint32_t glActive = o.activeTextureUnit;
  for (uint32_t i = 0; i < n.textureUnitsInUse && i < n.textureUnits.size(); ++i) {
    const TextureUnitRecord& nu = n.textureUnits[i];
    const TextureUnitRecord* ou = i < o.textureUnits.size() ? &o.textureUnits[i] : nullptr;
    bool needs = false;
    for (int t = 0; t < kShadowTextureTargetCount; ++t) {
      GLuint theirs = ou ? ou->names[t] : 0;
      // Empty slots don't count here; the second loop clears them where the other side had
      // something bound.
      if (nu.names[t] != 0 && nu.names[t] != theirs) needs = true;
    }
    if (!needs) continue;
    glActiveTexture(GL_TEXTURE0 + i);
    glActive = i;
    for (int t = 0; t < kShadowTextureTargetCount; ++t)
      if (nu.names[t] != 0) glBindTexture(kTargets[t], nu.names[t]);
  }
  // A unit the outgoing side bound and this side left empty is emptied, so
  // an upload through it cannot land in the other side's texture (only
  // targets the outgoing side bound, which GL therefore knows).
  for (uint32_t i = 0; i < o.textureUnitsInUse && i < o.textureUnits.size(); ++i) {
    const TextureUnitRecord& ou = o.textureUnits[i];
    const TextureUnitRecord* nu = i < n.textureUnits.size() ? &n.textureUnits[i] : nullptr;
    for (int t = 0; t < kShadowTextureTargetCount; ++t) {
      // Example: the outgoing side has texture 7 on unit 2 and this side nothing there, so unit 2
      // is made active and 0 is bound. Had this side texture 9 there, the first loop would have
      // replaced 7 already.
      if (ou.names[t] == 0 || (nu && nu->names[t] != 0)) continue;
      if (glActive != i) glActiveTexture(GL_TEXTURE0 + i);
      glActive = i;
      glBindTexture(kTargets[t], 0);
    }
  }
  if (glActive != n.activeTextureUnit) glActiveTexture(GL_TEXTURE0 + n.activeTextureUnit);

  glUseProgram(n.program);

  for (int i = 0; i < kShadowCapabilityCount; ++i) {
    if (n.capabilities[i] == o.capabilities[i]) continue;
    if (n.capabilities[i])
      glEnable(kCapabilities[i]);
    else
      glDisable(kCapabilities[i]);
  }
  // Where one GL call sets several values, a difference in any of them sends them all. Front and
  // back stencil state are compared apart, so a change on one face leaves the other alone.
  if (n.blendSrcRGB != o.blendSrcRGB || n.blendDstRGB != o.blendDstRGB || n.blendSrcAlpha != o.blendSrcAlpha ||
      n.blendDstAlpha != o.blendDstAlpha)
    glBlendFuncSeparate(n.blendSrcRGB, n.blendDstRGB, n.blendSrcAlpha, n.blendDstAlpha);
  if (n.stencilFuncFront != o.stencilFuncFront || n.stencilRefFront != o.stencilRefFront ||
      n.stencilValueMaskFront != o.stencilValueMaskFront)
    glStencilFuncSeparate(GL_FRONT, n.stencilFuncFront, n.stencilRefFront, n.stencilValueMaskFront);
  if (n.stencilFuncBack != o.stencilFuncBack || n.stencilRefBack != o.stencilRefBack ||
      n.stencilValueMaskBack != o.stencilValueMaskBack)
    glStencilFuncSeparate(GL_BACK, n.stencilFuncBack, n.stencilRefBack, n.stencilValueMaskBack);
  if (n.stencilWriteMaskFront != o.stencilWriteMaskFront) glStencilMaskSeparate(GL_FRONT, n.stencilWriteMaskFront);
  if (n.stencilWriteMaskBack != o.stencilWriteMaskBack) glStencilMaskSeparate(GL_BACK, n.stencilWriteMaskBack);
  if (n.stencilFailFront != o.stencilFailFront || n.stencilDepthFailFront != o.stencilDepthFailFront ||
      n.stencilPassFront != o.stencilPassFront)
    glStencilOpSeparate(GL_FRONT, n.stencilFailFront, n.stencilDepthFailFront, n.stencilPassFront);
  if (n.stencilFailBack != o.stencilFailBack || n.stencilDepthFailBack != o.stencilDepthFailBack ||
      n.stencilPassBack != o.stencilPassBack)
    glStencilOpSeparate(GL_BACK, n.stencilFailBack, n.stencilDepthFailBack, n.stencilPassBack);
  if (n.blendEquationRGB != o.blendEquationRGB || n.blendEquationAlpha != o.blendEquationAlpha)
    glBlendEquationSeparate(n.blendEquationRGB, n.blendEquationAlpha);
  // Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs only an extra call.
  if (memcmp(n.blendColor, o.blendColor, sizeof(n.blendColor)) != 0)
    glBlendColor(n.blendColor[0], n.blendColor[1], n.blendColor[2], n.blendColor[3]);
  if (memcmp(n.clearColor, o.clearColor, sizeof(n.clearColor)) != 0)
    glClearColor(n.clearColor[0], n.clearColor[1], n.clearColor[2], n.clearColor[3]);
  if (n.clearDepth != o.clearDepth) glClearDepthf(n.clearDepth);
  if (n.clearStencil != o.clearStencil) glClearStencil(n.clearStencil);
  if (memcmp(n.colorMask, o.colorMask, sizeof(n.colorMask)) != 0)
    glColorMask(n.colorMask[0], n.colorMask[1], n.colorMask[2], n.colorMask[3]);
  if (n.depthFunc != o.depthFunc) glDepthFunc(n.depthFunc);
  if (n.depthMask != o.depthMask) glDepthMask(n.depthMask);
  if (memcmp(n.depthRange, o.depthRange, sizeof(n.depthRange)) != 0) glDepthRangef(n.depthRange[0], n.depthRange[1]);
  if (n.lineWidth != o.lineWidth) glLineWidth(n.lineWidth);
  if (memcmp(n.polygonOffset, o.polygonOffset, sizeof(n.polygonOffset)) != 0)
    glPolygonOffset(n.polygonOffset[0], n.polygonOffset[1]);
  if (n.sampleCoverageValue != o.sampleCoverageValue || n.sampleCoverageInvert != o.sampleCoverageInvert)
    glSampleCoverage(n.sampleCoverageValue, n.sampleCoverageInvert);
  // Scissor box and viewport are sent without comparing. A negative size is skipped, since GL
  // would reject it with an error.
  if (n.scissorBox.width >= 0 && n.scissorBox.height >= 0)
    glScissor(n.scissorBox.x, n.scissorBox.y, n.scissorBox.width, n.scissorBox.height);
  if (n.viewport.width >= 0 && n.viewport.height >= 0)
    glViewport(n.viewport.x, n.viewport.y, n.viewport.width, n.viewport.height);
  if (n.cullFaceMode != o.cullFaceMode) glCullFace(n.cullFaceMode);
  if (n.frontFace != o.frontFace) glFrontFace(n.frontFace);
  if (n.packAlignment != o.packAlignment) glPixelStorei(GL_PACK_ALIGNMENT, n.packAlignment);
  if (n.unpackAlignment != o.unpackAlignment) glPixelStorei(GL_UNPACK_ALIGNMENT, n.unpackAlignment);

  // Attributes either side has no record of count as a fresh context's.
  const VertexAttribRecord initial;
  // Runs to the larger count so that attributes only the outgoing side knows are covered too: with
  // 0 here and 16 there, an attribute 3 it enabled is still disabled.
  int32_t attribCount = n.vertexAttribCount > o.vertexAttribCount ? n.vertexAttribCount : o.vertexAttribCount;
  for (int32_t i = 0; i < attribCount; ++i) {
    const VertexAttribRecord& a = i < n.vertexAttribCount ? n.vertexAttribs[static_cast<size_t>(i)] : initial;
    const VertexAttribRecord& b = i < o.vertexAttribCount ? o.vertexAttribs[static_cast<size_t>(i)] : initial;
    GLuint index = static_cast<GLuint>(i);
    if (a.enabled) {
      glEnableVertexAttribArray(index);
      // The pointer takes the buffer bound at the call: its own one.
      glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
      glVertexAttribPointer(index, a.size, a.type, a.normalized, a.stride, a.offset);
      // Puts the recorded binding back after each attribute; otherwise GL would keep the last
      // attribute's buffer while the record names another.
      glBindBuffer(GL_ARRAY_BUFFER, n.arrayBuffer);
    } else if (b.enabled) {
      glDisableVertexAttribArray(index);
    }
    if (memcmp(a.value, b.value, sizeof(a.value)) != 0) glVertexAttrib4fv(index, a.value);
  }
}

void GLStateShadow::setBoundTexture(GLenum target, GLuint name) {
  int t = shadowTextureTargetIndex(target);
  // Faces are not bind targets; only the four targets themselves record.
  if (t < 0 || normalizeTextureTarget(target) != target) return;
  if (activeTextureUnit < textureUnits.size()) textureUnits[activeTextureUnit].names[t] = name;
}

void GLStateShadow::setBoundTextureObject(GLenum target, WebGLTexture* texture, const TextureObjectOps& ops) {
  int t = shadowTextureTargetIndex(target);
  if (t < 0 || normalizeTextureTarget(target) != target || activeTextureUnit >= textureUnits.size()) return;
  textureOps = &ops;
  TextureUnitRecord& unit = textureUnits[activeTextureUnit];
  // Retains the new texture before releasing the old one: when the same texture is bound again and
  // the slot holds its last reference, the other order would destroy it in between.
  if (texture) ops.retain(texture);
  WebGLTexture* old = unit.objects[t];
  unit.objects[t] = texture;
  if (old) ops.release(old);
  unit.names[t] = texture ? ops.name(texture) : 0;
}

// Accepts a unit as an index or as a GL enum. GL_TEXTURE0 is 0x84C0, so 0x84C3 gives 3, while a
// plain 3 stays 3.
static uint32_t unitIndex(uint32_t unit) { return unit > 0x84BF ? unit - GL_TEXTURE0 : unit; }

// Unlike the setters, takes a cube map face and answers for the whole cube map. An unknown target
// or unit reads as 0, the same as nothing bound.
GLuint GLStateShadow::getBoundTexture(uint32_t unit, GLenum target) const {
  uint32_t i = unitIndex(unit);
  int t = shadowTextureTargetIndex(target);
  if (t < 0 || i >= textureUnits.size()) return 0;
  return textureUnits[i].names[t];
}

WebGLTexture* GLStateShadow::getBoundTextureObject(uint32_t unit, GLenum target) const {
  uint32_t i = unitIndex(unit);
  int t = shadowTextureTargetIndex(target);
  if (t < 0 || i >= textureUnits.size()) return nullptr;
  return textureUnits[i].objects[t];
}

// Relies on GL numbering the six faces consecutively, from positive X to negative Z.
GLenum GLStateShadow::normalizeTextureTarget(GLenum target) {
  if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
    return GL_TEXTURE_CUBE_MAP;
  return target;
}

// One texture can sit in several slots, each with its own reference, so the search goes on after a
// match and releases once per slot.
void GLStateShadow::forgetTexture(WebGLTexture* texture) {
  if (!texture) return;
  for (TextureUnitRecord& unit : textureUnits) {
    for (WebGLTexture*& object : unit.objects) {
      if (object != texture) continue;
      // Emptied before the release, so the slot never points to a texture that the release
      // destroyed.
      object = nullptr;
      textureOps->release(texture);
    }
  }
}

// A capability outside the table is ignored here, and isEnabled reports it as false.
void GLStateShadow::setCapability(GLenum capability, bool enabled) {
  int i = shadowCapabilityIndex(capability);
  if (i >= 0) capabilities[i] = enabled;
}

bool GLStateShadow::isEnabled(GLenum capability) const {
  int i = shadowCapabilityIndex(capability);
  return i >= 0 && capabilities[i];
}

void GLStateShadow::setStencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask) {
  if (face == GL_FRONT || face == GL_FRONT_AND_BACK) {
    stencilFuncFront = func;
    stencilRefFront = ref;
    stencilValueMaskFront = mask;
  }
  if (face == GL_BACK || face == GL_FRONT_AND_BACK) {
    stencilFuncBack = func;
    stencilRefBack = ref;
    stencilValueMaskBack = mask;
  }
}

void GLStateShadow::setStencilOp(GLenum face, GLenum fail, GLenum depthFail, GLenum pass) {
  if (face == GL_FRONT || face == GL_FRONT_AND_BACK) {
    stencilFailFront = fail;
    stencilDepthFailFront = depthFail;
    stencilPassFront = pass;
  }
  if (face == GL_BACK || face == GL_FRONT_AND_BACK) {
    stencilFailBack = fail;
    stencilDepthFailBack = depthFail;
    stencilPassBack = pass;
  }
}

void GLStateShadow::setStencilWriteMask(GLenum face, GLuint mask) {
  if (face == GL_FRONT || face == GL_FRONT_AND_BACK) stencilWriteMaskFront = mask;
  if (face == GL_BACK || face == GL_FRONT_AND_BACK) stencilWriteMaskBack = mask;
}

void GLStateShadow::setActiveTexture(GLenum texture) {
  if (texture < GL_TEXTURE0) return;
  uint32_t unit = texture - GL_TEXTURE0;
  if (unit >= static_cast<uint32_t>(textureUnitCount)) return;
  activeTextureUnit = unit;
  // A high-water mark that bounds the texture loops in reapply: selecting GL_TEXTURE5 raises it to
  // 6, and going back to unit 0 leaves it there, as unit 5 may still hold a texture.
  if (unit + 1 > textureUnitsInUse) textureUnitsInUse = unit + 1;
}

// Null for an index beyond the recorded attributes. The pointer leads into the vector, so it must
// not be kept across initVertexAttribs.
VertexAttribRecord* GLStateShadow::attrib(GLuint index) {
  return index < vertexAttribs.size() ? &vertexAttribs[index] : nullptr;
}

const VertexAttribRecord* GLStateShadow::attrib(GLuint index) const {
  return index < vertexAttribs.size() ? &vertexAttribs[index] : nullptr;
}


// Binds the framebuffer the shadow names first, then forces viewport and scissor out, because
// their scaling depends on whether the screen framebuffer is drawn to. A guard with no context
// does nothing.
ViewportRestoreGuard::~ViewportRestoreGuard() {
  if (!context_) return;
  GLStateShadow* own = context_->getStateShadow();
  if (own) context_->calls().bindFramebuffer(GL_FRAMEBUFFER, own->framebuffer);
  context_->applyViewportScissor(true);
}

}  // namespace vorel
