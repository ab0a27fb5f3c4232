/*
 * Keeps a record of GL state beside the real one, so that several users of one GL context can each
 * find their own state again. The functions in namespace gl call GL first and then write the same
 * value into the current GLStateShadow, if there is one. Switching shadows with activate can
 * replay the incoming record, sending mostly what differs from the outgoing one. This holds only
 * while state changes go through these functions, since a direct GL call leaves the record behind.
 * The current shadow, the draw call counters and the texture callbacks are process-wide and have
 * no lock, so calls must not overlap between threads.
 */
#include "rt2/render/gl/gl_state_shadow.h"

#include <cstring>
#include <functional>

#include "rt2/render/gl/gl_context.h"
#include "rt2/render/gl/screen_multisample.h"

namespace vorel {

namespace {

// ES 3 targets that a shadow may record although ES 2 headers lack them.
constexpr GLenum kTexture3D = 0x806F;
constexpr GLenum kTexture2DArray = 0x8C1A;
// The position of a target here is its slot in the names and objects of every texture unit, so
// lookup and replay must share this order.
constexpr GLenum kTargets[kShadowTextureTargetCount] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, kTexture3D,
                                                        kTexture2DArray};
// Likewise the slot of each switch in the capabilities array.
constexpr GLenum kCapabilities[kShadowCapabilityCount] = {
    GL_BLEND,           GL_CULL_FACE,           GL_DEPTH_TEST,     GL_DITHER,       GL_POLYGON_OFFSET_FILL,
    GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST};

// Not owned. While it is null, the functions in namespace gl still reach GL but record nothing.
GLStateShadow* gCurrent = nullptr;
// Draws since the last latchDrawCalls, summed over all shadows.
uint32_t gDrawCalls = 0;
uint32_t gLastFrameDrawCalls = 0;
// Callbacks that count references to a texture object and give its GL name. Each one is tested
// before use, so any may be unset.
TextureObjectOps gTextureOps;

}  // namespace

// Returns -1 for a switch outside the table, which setCapability then ignores and isEnabled
// reports as off.
int shadowCapabilityIndex(GLenum capability) {
  for (int i = 0; i < kShadowCapabilityCount; ++i)
    if (kCapabilities[i] == capability) return i;
  return -1;
}

// A cube map face finds the slot of the whole cube map; an unknown target gives -1.
int shadowTextureTargetIndex(GLenum target) {
  target = GLStateShadow::normalizeTextureTarget(target);
  for (int i = 0; i < kShadowTextureTargetCount; ++i)
    if (kTargets[i] == target) return i;
  return -1;
}

// Asks GL for the number of units, so a GL context must be current. If the query yields nothing,
// one unit is assumed.
GLStateShadow::GLStateShadow() {
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  textureUnitCount = units > 0 ? units : 1;
  textureUnits.resize(static_cast<size_t>(textureUnitCount));
}

// Gives back the references that setBoundTextureObject took, and steps down as current so that
// later gl calls do not write into a dead record.
GLStateShadow::~GLStateShadow() {
  if (gCurrent == this) gCurrent = nullptr;
  for (TextureUnitRecord& unit : textureUnits) {
    for (WebGLTexture*& object : unit.objects) {
      if (object && gTextureOps.release) gTextureOps.release(object);
      object = nullptr;
    }
  }
}

// Makes no GL call: it gives reapply a record of default values to compare with.
GLStateShadow::GLStateShadow(int32_t unitCount) {
  textureUnitCount = unitCount > 0 ? unitCount : 1;
  textureUnits.resize(static_cast<size_t>(textureUnitCount));
}

// Needs a current GL context. Until it has run the attribute table is empty and attribute calls go
// unrecorded; running it again resets every attribute record.
void GLStateShadow::initVertexAttribs() {
  GLint count = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
  vertexAttribCount = count > 0 ? count : 0;
  vertexAttribs.assign(static_cast<size_t>(vertexAttribCount), VertexAttribRecord());
}

GLStateShadow* GLStateShadow::current() { return gCurrent; }

// Replay comes before the switch because it compares with the shadow still current. Without
// reapply only the pointer changes and GL keeps the state it has. Null is allowed and leaves no
// current shadow.
void GLStateShadow::activate(GLStateShadow* shadow, bool reapply) {
  if (shadow == gCurrent) return;
  if (reapply && shadow) shadow->reapply(gCurrent);
  gCurrent = shadow;
}

// Brings GL from the outgoing state to this one. The outgoing record must match what GL really
// holds, or a value that looks equal is wrongly skipped. The calls go straight to GL, because the
// recording functions would write into the outgoing shadow, which is still current.
void GLStateShadow::reapply(const GLStateShadow* outgoing) const {
  // Without an outgoing record, compare against a fresh context's state.
  const GLStateShadow& n = *this;
  GLStateShadow fallback(n.textureUnitCount);
  const GLStateShadow& o = outgoing ? *outgoing : fallback;

  // Buffers, framebuffer, renderbuffer and, further down, the program are sent without comparing.
  glBindBuffer(GL_ARRAY_BUFFER, n.arrayBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, n.elementArrayBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, n.framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, n.renderbuffer);

  // Follows the unit GL has active at the moment, so that the later steps switch units only when
  // they must.
  uint32_t glActive = o.activeTextureUnit;
  for (uint32_t i = 0; i < n.textureUnitsInUse && i < n.textureUnits.size(); ++i) {
    const TextureUnitRecord& nu = n.textureUnits[i];
    const TextureUnitRecord* ou = i < o.textureUnits.size() ? &o.textureUnits[i] : nullptr;
    bool needs = false;
    // Looks for a texture this side has and the other side lacks or has differently. Empty slots
    // are left to the next loop.
    for (int t = 0; t < kShadowTextureTargetCount; ++t) {
      GLuint theirs = ou ? ou->names[t] : 0;
      if (nu.names[t] != 0 && nu.names[t] != theirs) needs = true;
    }
    if (!needs) continue;
    glActiveTexture(GL_TEXTURE0 + i);
    glActive = i;
    // One difference is enough to bind all textures this unit holds, the equal ones included.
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
      // If the outgoing side had texture 5 in a slot and this side has 7, the first loop has
      // already replaced it; only a slot empty on this side still needs the 0.
      if (ou.names[t] == 0 || (nu && nu->names[t] != 0)) continue;
      if (glActive != i) glActiveTexture(GL_TEXTURE0 + i);
      glActive = i;
      glBindTexture(kTargets[t], 0);
    }
  }
  // The loops may have ended on any unit, so the recorded one is selected last.
  if (glActive != n.activeTextureUnit) glActiveTexture(GL_TEXTURE0 + n.activeTextureUnit);

  glUseProgram(n.program);

  for (int i = 0; i < kShadowCapabilityCount; ++i) {
    // Equal switches cost no GL call.
    if (n.capabilities[i] == o.capabilities[i]) continue;
    if (n.capabilities[i])
      glEnable(kCapabilities[i]);
    else
      glDisable(kCapabilities[i]);
  }
  // One GL call sets all four factors, so a difference in any of them sends the group. The
  // stencil, blend equation and similar groups below work the same way.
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
  // memcmp compares bits, so 0 and -0 count as different; that costs one needless call and does no
  // harm.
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
  // GL rejects a negative width or height with an error, so such a box is not sent. A usable box
  // is sent without comparing, and so is the viewport.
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
  // Runs to the longer table. If this side has 8 records and the other 16, attributes 8 to 15
  // compare with the initial record, and those the other side enabled are switched off.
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
      // Back to this side's own array buffer, since the pointer call needed another one bound.
      glBindBuffer(GL_ARRAY_BUFFER, n.arrayBuffer);
    } else if (b.enabled) {
      glDisableVertexAttribArray(index);
    }
    // The constant value is separate from the array and is compared whether or not the array is
    // enabled.
    if (memcmp(a.value, b.value, sizeof(a.value)) != 0) glVertexAttrib4fv(index, a.value);
  }
}

// Records the name for the active unit only; the object slot beside it is not touched.
void GLStateShadow::setBoundTexture(GLenum target, GLuint name) {
  int t = shadowTextureTargetIndex(target);
  // Faces are not bind targets; only the four targets themselves record.
  if (t < 0 || normalizeTextureTarget(target) != target) return;
  if (activeTextureUnit < textureUnits.size()) textureUnits[activeTextureUnit].names[t] = name;
}

// Records an object and its name for the active unit, without binding anything in GL. A null
// texture empties the slot and sets the name to 0.
void GLStateShadow::setBoundTextureObject(GLenum target, WebGLTexture* texture) {
  int t = shadowTextureTargetIndex(target);
  if (t < 0 || normalizeTextureTarget(target) != target || activeTextureUnit >= textureUnits.size()) return;
  TextureUnitRecord& unit = textureUnits[activeTextureUnit];
  // Retain comes before release: when the same object is set again, its count cannot drop to zero
  // in between.
  if (texture && gTextureOps.retain) gTextureOps.retain(texture);
  WebGLTexture* old = unit.objects[t];
  unit.objects[t] = texture;
  if (old && gTextureOps.release) gTextureOps.release(old);
  unit.names[t] = texture && gTextureOps.name ? gTextureOps.name(texture) : 0;
}

// Accepts a plain index or a GL_TEXTURE constant. GL_TEXTURE0 is 0x84C0, so both 3 and 0x84C3 give
// 3.
static uint32_t unitIndex(uint32_t unit) { return unit > 0x84BF ? unit - GL_TEXTURE0 : unit; }

// Returns 0 for an unknown target or a unit out of range, the same as for an empty slot. A cube
// map face reads the cube map's slot.
GLuint GLStateShadow::getBoundTexture(uint32_t unit, GLenum target) const {
  uint32_t i = unitIndex(unit);
  int t = shadowTextureTargetIndex(target);
  if (t < 0 || i >= textureUnits.size()) return 0;
  return textureUnits[i].names[t];
}

// Hands out the stored pointer without taking a reference for the caller.
WebGLTexture* GLStateShadow::getBoundTextureObject(uint32_t unit, GLenum target) const {
  uint32_t i = unitIndex(unit);
  int t = shadowTextureTargetIndex(target);
  if (t < 0 || i >= textureUnits.size()) return nullptr;
  return textureUnits[i].objects[t];
}

GLenum GLStateShadow::normalizeTextureTarget(GLenum target) {
  // The six face constants are consecutive, so a range test covers them.
  if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
    return GL_TEXTURE_CUBE_MAP;
  return target;
}

// Empties every slot holding the object and releases one reference per slot, as each slot retained
// its own. The recorded names stay. After a release the pointer is only compared, never followed,
// so the loop may go on even if that was the last reference.
void GLStateShadow::forgetTexture(WebGLTexture* texture) {
  if (!texture) return;
  for (TextureUnitRecord& unit : textureUnits) {
    for (WebGLTexture*& object : unit.objects) {
      if (object != texture) continue;
      object = nullptr;
      if (gTextureOps.release) gTextureOps.release(texture);
    }
  }
}

void GLStateShadow::setCapability(GLenum capability, bool enabled) {
  int i = shadowCapabilityIndex(capability);
  if (i >= 0) capabilities[i] = enabled;
}

bool GLStateShadow::isEnabled(GLenum capability) const {
  int i = shadowCapabilityIndex(capability);
  return i >= 0 && capabilities[i];
}

// GL_FRONT_AND_BACK passes both tests and fills both sides; an unknown face passes neither and
// changes nothing.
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

// Picks the sides in the same way as setStencilFunc.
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

// The first test keeps the unsigned subtraction from wrapping. A unit beyond the table leaves the
// record alone, just as GL keeps its active unit after the error.
void GLStateShadow::setActiveTexture(GLenum texture) {
  if (texture < GL_TEXTURE0) return;
  uint32_t unit = texture - GL_TEXTURE0;
  if (unit >= static_cast<uint32_t>(textureUnitCount)) return;
  activeTextureUnit = unit;
  // One past the highest unit selected so far: choosing GL_TEXTURE3 makes it at least 4. It never
  // falls here, and it bounds the texture loops in reapply and restoreInitialState.
  if (unit + 1 > textureUnitsInUse) textureUnitsInUse = unit + 1;
}

// Null for an index beyond the table. The pointer leads into a vector, so it must not be kept
// across initVertexAttribs.
VertexAttribRecord* GLStateShadow::attrib(GLuint index) {
  return index < vertexAttribs.size() ? &vertexAttribs[index] : nullptr;
}

const VertexAttribRecord* GLStateShadow::attrib(GLuint index) const {
  return index < vertexAttribs.size() ? &vertexAttribs[index] : nullptr;
}

// To be set before objects are recorded, so that each release has its matching retain.
void GLStateShadow::setTextureObjectOps(const TextureObjectOps& ops) { gTextureOps = ops; }

uint32_t GLStateShadow::drawCallCount() { return gDrawCalls; }
uint32_t GLStateShadow::lastFrameDrawCalls() { return gLastFrameDrawCalls; }
void GLStateShadow::addDrawCall(uint32_t count) { gDrawCalls += count; }
// Meant to run once per frame: the running count becomes the last frame's and starts again from 0.
void GLStateShadow::latchDrawCalls() {
  gLastFrameDrawCalls = gDrawCalls;
  gDrawCalls = 0;
}
void GLStateShadow::resetDrawCallCounters() {
  gDrawCalls = 0;
  gLastFrameDrawCalls = 0;
}

// Binds the framebuffer from the context's own shadow again, then has the context apply its
// viewport and scissor. A null context makes the guard do nothing.
ViewportRestoreGuard::~ViewportRestoreGuard() {
  if (!context_) return;
  GLStateShadow* own = context_->getStateShadow();
  if (own) gl::bindFramebuffer(GL_FRAMEBUFFER, own->framebuffer);
  context_->applyViewportScissor(true);
}

namespace gl {

// Expands to a declaration, so it serves both as a statement and as the condition of an if, where
// s is in scope only for that branch.
#define SHADOW(s) GLStateShadow* s = GLStateShadow::current()

// Pattern of the functions below: GL is called in any case, and the record follows only when a
// shadow is current.
void bindFramebuffer(GLenum target, GLuint name) {
  glBindFramebuffer(target, name);
  if (SHADOW(s)) s->framebuffer = name;
}

void bindRenderbuffer(GLenum target, GLuint name) {
  glBindRenderbuffer(target, name);
  if (SHADOW(s)) s->renderbuffer = name;
}

// Other buffer targets reach GL but leave no record.
void bindBuffer(GLenum target, GLuint name) {
  glBindBuffer(target, name);
  SHADOW(s);
  if (!s) return;
  if (target == GL_ARRAY_BUFFER)
    s->arrayBuffer = name;
  else if (target == GL_ELEMENT_ARRAY_BUFFER)
    s->elementArrayBuffer = name;
}

// The name goes to the unit the shadow believes active, so units must be switched through
// activeTexture and not directly.
void bindTexture(GLenum target, GLuint name) {
  glBindTexture(target, name);
  if (SHADOW(s)) s->setBoundTexture(target, name);
}

void activeTexture(GLenum texture) {
  glActiveTexture(texture);
  if (SHADOW(s)) s->setActiveTexture(texture);
}

void useProgram(GLuint program) {
  glUseProgram(program);
  if (SHADOW(s)) s->program = program;
}

void viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  glViewport(x, y, w, h);
  if (SHADOW(s)) s->viewport = ShadowBox{x, y, w, h};
}

void scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  glScissor(x, y, w, h);
  if (SHADOW(s)) s->scissorBox = ShadowBox{x, y, w, h};
}

// A switch missing from kCapabilities still reaches GL, but is neither recorded nor replayed.
void enable(GLenum capability) {
  glEnable(capability);
  if (SHADOW(s)) s->setCapability(capability, true);
}

void disable(GLenum capability) {
  glDisable(capability);
  if (SHADOW(s)) s->setCapability(capability, false);
}

void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  glClearColor(r, g, b, a);
  SHADOW(s);
  if (!s) return;
  s->clearColor[0] = r;
  s->clearColor[1] = g;
  s->clearColor[2] = b;
  s->clearColor[3] = a;
}

void clearDepthf(GLfloat depth) {
  glClearDepthf(depth);
  if (SHADOW(s)) s->clearDepth = depth;
}

void clearStencil(GLint value) {
  glClearStencil(value);
  if (SHADOW(s)) s->clearStencil = value;
}

void blendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  glBlendColor(r, g, b, a);
  SHADOW(s);
  if (!s) return;
  s->blendColor[0] = r;
  s->blendColor[1] = g;
  s->blendColor[2] = b;
  s->blendColor[3] = a;
}

// Recognises modes worth recording. GL keeps its old equation when given an unknown mode, and the
// record must do the same.
static bool isBlendEquation(GLenum mode) {
  // Add, subtract, reverse subtract; min and max (EXT_blend_minmax).
  return mode == GL_FUNC_ADD || mode == GL_FUNC_SUBTRACT || mode == GL_FUNC_REVERSE_SUBTRACT || mode == 0x8007 ||
         mode == 0x8008;
}

void blendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
  glBlendEquationSeparate(modeRGB, modeAlpha);
  SHADOW(s);
  // One bad mode makes GL refuse the whole call, so neither half is recorded then.
  if (!s || !isBlendEquation(modeRGB) || !isBlendEquation(modeAlpha)) return;
  s->blendEquationRGB = modeRGB;
  s->blendEquationAlpha = modeAlpha;
}

void depthFunc(GLenum func) {
  glDepthFunc(func);
  // The eight comparison functions are consecutive constants from GL_NEVER to GL_ALWAYS; GL
  // refuses anything else and keeps the old one.
  if (func < GL_NEVER || func > GL_ALWAYS) return;
  if (SHADOW(s)) s->depthFunc = func;
}

void depthMask(GLboolean flag) {
  glDepthMask(flag);
  if (SHADOW(s)) s->depthMask = flag;
}

void depthRangef(GLfloat zNear, GLfloat zFar) {
  glDepthRangef(zNear, zFar);
  SHADOW(s);
  if (!s) return;
  s->depthRange[0] = zNear;
  s->depthRange[1] = zFar;
}

void lineWidth(GLfloat width) {
  glLineWidth(width);
  // GL refuses a width of zero or less and keeps the old one, so the record does too. Written this
  // way, the test also keeps out NaN.
  if (!(width > 0)) return;
  if (SHADOW(s)) s->lineWidth = width;
}

void polygonOffset(GLfloat factor, GLfloat units) {
  glPolygonOffset(factor, units);
  SHADOW(s);
  if (!s) return;
  s->polygonOffset[0] = factor;
  s->polygonOffset[1] = units;
}

void sampleCoverage(GLfloat value, GLboolean invert) {
  glSampleCoverage(value, invert);
  SHADOW(s);
  if (!s) return;
  s->sampleCoverageValue = value;
  s->sampleCoverageInvert = invert;
}

void colorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  glColorMask(r, g, b, a);
  SHADOW(s);
  if (!s) return;
  s->colorMask[0] = r;
  s->colorMask[1] = g;
  s->colorMask[2] = b;
  s->colorMask[3] = a;
}

// One pair serves colour and alpha alike, so both pairs of the record are written and reapply can
// always use the separate form.
void blendFunc(GLenum src, GLenum dst) {
  glBlendFunc(src, dst);
  SHADOW(s);
  if (!s) return;
  s->blendSrcRGB = s->blendSrcAlpha = src;
  s->blendDstRGB = s->blendDstAlpha = dst;
}

void blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
  glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
  SHADOW(s);
  if (!s) return;
  s->blendSrcRGB = srcRGB;
  s->blendDstRGB = dstRGB;
  s->blendSrcAlpha = srcAlpha;
  s->blendDstAlpha = dstAlpha;
}

void cullFace(GLenum mode) {
  glCullFace(mode);
  if (SHADOW(s)) s->cullFaceMode = mode;
}

void frontFace(GLenum mode) {
  glFrontFace(mode);
  if (SHADOW(s)) s->frontFace = mode;
}

// Only the two alignments are recorded; other parameters are passed to GL and not replayed.
void pixelStorei(GLenum pname, GLint value) {
  glPixelStorei(pname, value);
  SHADOW(s);
  if (!s) return;
  if (pname == GL_PACK_ALIGNMENT)
    s->packAlignment = value;
  else if (pname == GL_UNPACK_ALIGNMENT)
    s->unpackAlignment = value;
}

// The form without a face means both faces, as in stencilMask and stencilOp below.
void stencilFunc(GLenum func, GLint ref, GLuint mask) {
  glStencilFunc(func, ref, mask);
  if (SHADOW(s)) s->setStencilFunc(GL_FRONT_AND_BACK, func, ref, mask);
}

void stencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) {
  glStencilFuncSeparate(face, func, ref, mask);
  if (SHADOW(s)) s->setStencilFunc(face, func, ref, mask);
}

void stencilMask(GLuint mask) {
  glStencilMask(mask);
  if (SHADOW(s)) s->setStencilWriteMask(GL_FRONT_AND_BACK, mask);
}

void stencilMaskSeparate(GLenum face, GLuint mask) {
  glStencilMaskSeparate(face, mask);
  if (SHADOW(s)) s->setStencilWriteMask(face, mask);
}

void stencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
  glStencilOp(fail, zfail, zpass);
  if (SHADOW(s)) s->setStencilOp(GL_FRONT_AND_BACK, fail, zfail, zpass);
}

void stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass) {
  glStencilOpSeparate(face, fail, zfail, zpass);
  if (SHADOW(s)) s->setStencilOp(face, fail, zfail, zpass);
}

// An index beyond the attribute table gets no record, and GL itself reports one that is out of
// range.
void enableVertexAttribArray(GLuint index) {
  glEnableVertexAttribArray(index);
  if (SHADOW(s))
    if (VertexAttribRecord* a = s->attrib(index)) a->enabled = true;
}

void disableVertexAttribArray(GLuint index) {
  glDisableVertexAttribArray(index);
  if (SHADOW(s))
    if (VertexAttribRecord* a = s->attrib(index)) a->enabled = false;
}

void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* offset) {
  glVertexAttribPointer(index, size, type, normalized, stride, offset);
  if (SHADOW(s)) {
    if (VertexAttribRecord* a = s->attrib(index)) {
      a->size = size;
      a->type = type;
      a->normalized = normalized;
      a->stride = stride;
      a->offset = offset;
      // GL ties the pointer to the array buffer bound at this moment, and later binds do not
      // change it. reapply needs this name to bind the right buffer before it sends the pointer
      // again.
      a->buffer = s->arrayBuffer;
    }
  }
}

// The value an attribute supplies while its array is disabled.
void vertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  glVertexAttrib4f(index, x, y, z, w);
  if (SHADOW(s)) {
    if (VertexAttribRecord* a = s->attrib(index)) {
      a->value[0] = x;
      a->value[1] = y;
      a->value[2] = z;
      a->value[3] = w;
    }
  }
}

// Counts calls, not vertices. The counter is process-wide, so draws count even with no shadow
// current.
void drawArrays(GLenum mode, GLint first, GLsizei count) {
  glDrawArrays(mode, first, count);
  GLStateShadow::addDrawCall();
}

void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  glDrawElements(mode, count, type, indices);
  GLStateShadow::addDrawCall();
}

// GL resets the bindings of a deleted buffer to 0 and may hand its name out again. A stale name in
// the record would make reapply bind a buffer that is gone or belongs to someone else.
void deleteBuffer(GLuint name) {
  glDeleteBuffers(1, &name);
  SHADOW(s);
  if (!s) return;
  if (s->arrayBuffer == name) s->arrayBuffer = 0;
  if (s->elementArrayBuffer == name) s->elementArrayBuffer = 0;
  // GL unbinds a deleted buffer from the attributes of the current context.
  for (VertexAttribRecord& a : s->vertexAttribs)
    if (a.buffer == name) a.buffer = 0;
}

// The name starts at 0, so a failed GL call returns 0, which is never a generated name. The other
// gen functions do the same.
GLuint genBuffer() {
  GLuint name = 0;
  glGenBuffers(1, &name);
  return name;
}

GLuint genFramebuffer() {
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  return name;
}

GLuint genRenderbuffer() {
  GLuint name = 0;
  glGenRenderbuffers(1, &name);
  return name;
}

GLuint genTexture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  return name;
}

void deleteFramebuffer(GLuint name) { glDeleteFramebuffers(1, &name); }
void deleteRenderbuffer(GLuint name) { glDeleteRenderbuffers(1, &name); }
void deleteTexture(GLuint name) { glDeleteTextures(1, &name); }

void readPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) {
  if (!pixels) return;
  // Not used by name: it is declared before the read so that its constructor runs ahead of
  // glReadPixels and its destructor after it. The two copy functions below rely on the same order.
  ResolvedScreenRead resolved;
  glReadPixels(x, y, w, h, format, type, pixels);
}

void shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings) {
  // The null length array tells GL that every string ends with a null character.
  glShaderSource(shader, count, strings, nullptr);
}

// From here to framebufferTexture2D the calls change nothing the shadow records, so they are
// passed on without touching it.
void clear(GLbitfield mask) { glClear(mask); }
void finish() { glFinish(); }
void flush() { glFlush(); }
GLuint createProgram() { return glCreateProgram(); }
GLuint createShader(GLenum type) { return glCreateShader(type); }
void attachShader(GLuint program, GLuint shader) { glAttachShader(program, shader); }
void bindAttribLocation(GLuint program, GLuint index, const GLchar* name) {
  glBindAttribLocation(program, index, name);
}
void linkProgram(GLuint program) { glLinkProgram(program); }
void compileShader(GLuint shader) { glCompileShader(shader); }
void deleteProgram(GLuint program) { glDeleteProgram(program); }
void deleteShader(GLuint shader) { glDeleteShader(shader); }
void getProgramiv(GLuint program, GLenum pname, GLint* out) { glGetProgramiv(program, pname, out); }
void getShaderiv(GLuint shader, GLenum pname, GLint* out) { glGetShaderiv(shader, pname, out); }
// Reading an error also clears it in GL, so a second call does not report the same one again.
GLenum getError() { return glGetError(); }
void getIntegerv(GLenum pname, GLint* out) { glGetIntegerv(pname, out); }
GLint getUniformLocation(GLuint program, const GLchar* name) { return glGetUniformLocation(program, name); }
// Uniform values belong to the program in use and survive a switch of shadows, which is why they
// need no record.
void uniform1i(GLint location, GLint v) { glUniform1i(location, v); }
void uniform1f(GLint location, GLfloat v) { glUniform1f(location, v); }
void uniform2fv(GLint location, GLsizei count, const GLfloat* v) { glUniform2fv(location, count, v); }
void uniform4fv(GLint location, GLsizei count, const GLfloat* v) { glUniform4fv(location, count, v); }
void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  glBufferData(target, size, data, usage);
}
void texImage2D(GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border,
                GLenum format, GLenum type, const void* pixels) {
  glTexImage2D(target, level, internalformat, w, h, border, format, type, pixels);
}
void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                   GLenum type, const void* pixels) {
  glTexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}
void copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei w, GLsizei h,
                    GLint border) {
  ResolvedScreenRead resolved;
  glCopyTexImage2D(target, level, internalFormat, x, y, w, h, border);
}
void copyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei w,
                       GLsizei h) {
  ResolvedScreenRead resolved;
  glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, w, h);
}
void texParameteri(GLenum target, GLenum pname, GLint value) { glTexParameteri(target, pname, value); }
void generateMipmap(GLenum target) { glGenerateMipmap(target); }
void renderbufferStorage(GLenum target, GLenum internalformat, GLsizei w, GLsizei h) {
  glRenderbufferStorage(target, internalformat, w, h);
}
void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer) {
  glFramebufferRenderbuffer(target, attachment, rbtarget, renderbuffer);
}
void framebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
  glFramebufferTexture2D(target, attachment, textarget, texture, level);
}

// Shared by the program and shader logs; get is the GL call that fills the buffer. The length GL
// reports includes the closing null and the written count does not: a log "ok" has length 3,
// written 2, and the text is cut to 2. A length of 0 or less gives an empty string.
static std::string readInfoLog(GLint length, const std::function<void(GLsizei, GLsizei*, GLchar*)>& get) {
  if (length <= 0) return "";
  std::string text(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  get(length, &written, text.data());
  if (written < 0) written = 0;
  if (static_cast<size_t>(written) < text.size()) text.resize(static_cast<size_t>(written));
  return text;
}

// Asks for the length first, since the buffer must be large enough before GL fills it.
std::string getProgramInfoLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  return readInfoLog(length, [program](GLsizei n, GLsizei* w, GLchar* t) { glGetProgramInfoLog(program, n, w, t); });
}

std::string getShaderInfoLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  return readInfoLog(length, [shader](GLsizei n, GLsizei* w, GLchar* t) { glGetShaderInfoLog(shader, n, w, t); });
}

// Reads one active attribute or uniform; both GL queries share their shape, and uniform picks
// which. Returns false on failure, and out may be null if only the answer matters.
static bool readActive(GLuint program, GLuint index, GLenum maxLengthName, bool uniform, ActiveInfo* out) {
  // GL leaves the variable alone on an error, so -1 survives a failed query. It is refused
  // together with 0, which means there are no active entries.
  GLint maxLength = -1;
  glGetProgramiv(program, maxLengthName, &maxLength);
  if (maxLength < 1) return false;
  std::string name(static_cast<size_t>(maxLength), '\0');
  GLsizei written = 0;
  // A refused index leaves this at -1, which is how the failure is noticed below without asking
  // for the GL error.
  GLint size = -1;
  GLenum type = 0;
  if (uniform)
    glGetActiveUniform(program, index, maxLength, &written, &size, &type, name.data());
  else
    glGetActiveAttrib(program, index, maxLength, &written, &size, &type, name.data());
  if (size < 0) {
    if (out) *out = ActiveInfo();
    return false;
  }
  if (written < 0) written = 0;
  // Cuts off the closing null and unused room: for "pos" in a buffer of 4, written is 3 and three
  // characters stay.
  name.resize(static_cast<size_t>(written) < name.size() ? static_cast<size_t>(written) : name.size());
  if (out) {
    out->name = name;
    out->type = type;
    out->size = size;
  }
  return true;
}

bool getActiveAttrib(GLuint program, GLuint index, ActiveInfo* out) {
  // Answered here without a GL call, so no GL error is raised for program 0.
  if (program == 0) return false;
  return readActive(program, index, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, false, out);
}

bool getActiveUniform(GLuint program, GLuint index, ActiveInfo* out) {
  return readActive(program, index, GL_ACTIVE_UNIFORM_MAX_LENGTH, true, out);
}

#undef SHADOW

// Puts GL back to the defaults of a fresh context through the recording functions, so the current
// shadow stays in step. The framebuffer binding, the viewport and the scissor box are left as they
// are.
void restoreInitialState() {
  GLStateShadow* shadow = GLStateShadow::current();
  uint32_t units = shadow ? static_cast<uint32_t>(shadow->textureUnits.size()) : 1;
  // Counts down without letting the unsigned value wrap: 8 units are visited as 7 to 0. With no
  // shadow only unit 0 is handled.
  for (uint32_t unit = units; unit-- > 0;) {
    // Units never selected through the shadow are skipped: with 2 in use, only 1 and 0 are
    // emptied.
    if (shadow && unit >= shadow->textureUnitsInUse) continue;
    activeTexture(GL_TEXTURE0 + unit);
    bindTexture(GL_TEXTURE_2D, 0);
    bindTexture(GL_TEXTURE_CUBE_MAP, 0);
  }
  activeTexture(GL_TEXTURE0);
  // Must come before the attribute loop at the end, whose pointers take whatever array buffer is
  // bound and should record 0.
  bindBuffer(GL_ARRAY_BUFFER, 0);
  bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  bindRenderbuffer(GL_RENDERBUFFER, 0);
  useProgram(0);

  for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_POLYGON_OFFSET_FILL,
                            GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST,
                            GL_STENCIL_TEST}) {
    disable(capability);
  }
  // Dithering is the one switch among these that GL starts with enabled.
  enable(GL_DITHER);
  blendFunc(GL_ONE, GL_ZERO);
  blendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  blendColor(0, 0, 0, 0);
  clearColor(0, 0, 0, 0);
  clearDepthf(1);
  clearStencil(0);
  colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  depthFunc(GL_LESS);
  depthMask(GL_TRUE);
  depthRangef(0, 1);
  cullFace(GL_BACK);
  frontFace(GL_CCW);
  lineWidth(1);
  polygonOffset(0, 0);
  sampleCoverage(1, GL_FALSE);
  stencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  stencilMask(0xFFFFFFFFu);
  pixelStorei(GL_PACK_ALIGNMENT, 4);
  pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Called directly because the shadow keeps no hints.
  glHint(GL_GENERATE_MIPMAP_HINT, GL_DONT_CARE);

  // The table size comes from the shadow, so without one no attribute is reset.
  GLuint attribs = shadow ? static_cast<GLuint>(shadow->vertexAttribs.size()) : 0;
  for (GLuint index = 0; index < attribs; ++index) {
    disableVertexAttribArray(index);
    vertexAttribPointer(index, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    // 0, 0, 0, 1 is the value GL gives every attribute at the start.
    vertexAttrib4f(index, 0, 0, 0, 1);
  }
}

}  // namespace gl

}  // namespace vorel
