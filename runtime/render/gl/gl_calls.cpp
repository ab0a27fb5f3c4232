/*
 * Sends GL calls to the driver and, for the state it mirrors, writes the same values into a shadow
 * record, so that other code can look state up without querying GL. The shadow is optional, and
 * without one the calls still reach GL. Draw calls are counted through it, and reads from the
 * framebuffer are wrapped in a ResolvedScreenRead. restoreInitialState goes through the same
 * setters, which keeps both sides in step. State changed by plain gl calls elsewhere does not
 * reach the shadow.
 */
#include "runtime/render/gl/gl_calls.h"

#include <functional>

#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/gl/screen_multisample.h"

namespace vorel {

// The shadow has one framebuffer name and the target is not looked at, so a binding for reading
// only would overwrite it. DrawingBuffer::copyByBlit uses the plain GL call for its read side for
// that reason.
void GLCalls::bindFramebuffer(GLenum target, GLuint name) const {
  glBindFramebuffer(target, name);
  if (GLStateShadow* s = shadow_) s->framebuffer = name;
}

void GLCalls::bindRenderbuffer(GLenum target, GLuint name) const {
  glBindRenderbuffer(target, name);
  if (GLStateShadow* s = shadow_) s->renderbuffer = name;
}

// Only the vertex and index bindings are mirrored; other targets reach GL but leave the shadow as
// it was. The arrayBuffer kept here is what vertexAttribPointer later records for an attribute.
void GLCalls::bindBuffer(GLenum target, GLuint name) const {
  glBindBuffer(target, name);
  GLStateShadow* s = shadow_;
  if (!s) return;
  if (target == GL_ARRAY_BUFFER)
    s->arrayBuffer = name;
  else if (target == GL_ELEMENT_ARRAY_BUFFER)
    s->elementArrayBuffer = name;
}

// GL binds to whichever unit is active, so activeTexture has to come first for the unit that is
// meant.
void GLCalls::bindTexture(GLenum target, GLuint name) const {
  glBindTexture(target, name);
  if (GLStateShadow* s = shadow_) s->setBoundTexture(target, name);
}

void GLCalls::activeTexture(GLenum texture) const {
  glActiveTexture(texture);
  if (GLStateShadow* s = shadow_) s->setActiveTexture(texture);
}

void GLCalls::useProgram(GLuint program) const {
  glUseProgram(program);
  if (GLStateShadow* s = shadow_) s->program = program;
}

void GLCalls::viewport(GLint x, GLint y, GLsizei w, GLsizei h) const {
  glViewport(x, y, w, h);
  if (GLStateShadow* s = shadow_) s->viewport = ShadowBox{x, y, w, h};
}

void GLCalls::scissor(GLint x, GLint y, GLsizei w, GLsizei h) const {
  glScissor(x, y, w, h);
  if (GLStateShadow* s = shadow_) s->scissorBox = ShadowBox{x, y, w, h};
}

// DrawingBuffer::copyByBlit reads the blend, depth and stencil switches from the shadow to choose
// between a blit and a quad, so these capabilities have to be switched through here or disable.
void GLCalls::enable(GLenum capability) const {
  glEnable(capability);
  if (GLStateShadow* s = shadow_) s->setCapability(capability, true);
}

void GLCalls::disable(GLenum capability) const {
  glDisable(capability);
  if (GLStateShadow* s = shadow_) s->setCapability(capability, false);
}

void GLCalls::clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) const {
  glClearColor(r, g, b, a);
  GLStateShadow* s = shadow_;
  if (!s) return;
  s->clearColor[0] = r;
  s->clearColor[1] = g;
  s->clearColor[2] = b;
  s->clearColor[3] = a;
}

void GLCalls::clearDepthf(GLfloat depth) const {
  glClearDepthf(depth);
  if (GLStateShadow* s = shadow_) s->clearDepth = depth;
}

void GLCalls::clearStencil(GLint value) const {
  glClearStencil(value);
  if (GLStateShadow* s = shadow_) s->clearStencil = value;
}

void GLCalls::blendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) const {
  glBlendColor(r, g, b, a);
  GLStateShadow* s = shadow_;
  if (!s) return;
  s->blendColor[0] = r;
  s->blendColor[1] = g;
  s->blendColor[2] = b;
  s->blendColor[3] = a;
}

// Filters what goes into the shadow, not what goes to GL: an unknown mode raises a GL error and
// leaves GL's state alone, so the shadow must not take it either.
static bool isBlendEquation(GLenum mode) {
  // Add, subtract, reverse subtract; min and max (EXT_blend_minmax).
  return mode == GL_FUNC_ADD || mode == GL_FUNC_SUBTRACT || mode == GL_FUNC_REVERSE_SUBTRACT || mode == 0x8007 ||
         mode == 0x8008;
}

// GL refuses the whole call when either mode is invalid. A valid colour mode with an invalid alpha
// mode therefore stores neither.
void GLCalls::blendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) const {
  glBlendEquationSeparate(modeRGB, modeAlpha);
  GLStateShadow* s = shadow_;
  if (!s || !isBlendEquation(modeRGB) || !isBlendEquation(modeAlpha)) return;
  s->blendEquationRGB = modeRGB;
  s->blendEquationAlpha = modeAlpha;
}

void GLCalls::depthFunc(GLenum func) const {
  glDepthFunc(func);
  // The eight comparison functions from GL_NEVER to GL_ALWAYS have consecutive values, so a range
  // test covers them. GL keeps its old function for anything else, and so does the shadow.
  if (func < GL_NEVER || func > GL_ALWAYS) return;
  if (GLStateShadow* s = shadow_) s->depthFunc = func;
}

void GLCalls::depthMask(GLboolean flag) const {
  glDepthMask(flag);
  if (GLStateShadow* s = shadow_) s->depthMask = flag;
}

void GLCalls::depthRangef(GLfloat zNear, GLfloat zFar) const {
  glDepthRangef(zNear, zFar);
  GLStateShadow* s = shadow_;
  if (!s) return;
  s->depthRange[0] = zNear;
  s->depthRange[1] = zFar;
}

void GLCalls::lineWidth(GLfloat width) const {
  glLineWidth(width);
  // GL rejects a width of zero or less and keeps the previous one. The negated test also keeps NaN
  // out of the shadow.
  if (!(width > 0)) return;
  if (GLStateShadow* s = shadow_) s->lineWidth = width;
}

void GLCalls::polygonOffset(GLfloat factor, GLfloat units) const {
  glPolygonOffset(factor, units);
  GLStateShadow* s = shadow_;
  if (!s) return;
  s->polygonOffset[0] = factor;
  s->polygonOffset[1] = units;
}

void GLCalls::sampleCoverage(GLfloat value, GLboolean invert) const {
  glSampleCoverage(value, invert);
  GLStateShadow* s = shadow_;
  if (!s) return;
  s->sampleCoverageValue = value;
  s->sampleCoverageInvert = invert;
}

// The four flags are also read by DrawingBuffer::copyByBlit, which takes the blit only when every
// channel is written.
void GLCalls::colorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) const {
  glColorMask(r, g, b, a);
  GLStateShadow* s = shadow_;
  if (!s) return;
  s->colorMask[0] = r;
  s->colorMask[1] = g;
  s->colorMask[2] = b;
  s->colorMask[3] = a;
}

void GLCalls::blendFunc(GLenum src, GLenum dst) const {
  glBlendFunc(src, dst);
  GLStateShadow* s = shadow_;
  if (!s) return;
  // GL keeps separate factors for colour and alpha; this call sets both pairs alike, so both have
  // to be recorded.
  s->blendSrcRGB = s->blendSrcAlpha = src;
  s->blendDstRGB = s->blendDstAlpha = dst;
}

void GLCalls::blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) const {
  glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
  GLStateShadow* s = shadow_;
  if (!s) return;
  s->blendSrcRGB = srcRGB;
  s->blendDstRGB = dstRGB;
  s->blendSrcAlpha = srcAlpha;
  s->blendDstAlpha = dstAlpha;
}

void GLCalls::cullFace(GLenum mode) const {
  glCullFace(mode);
  if (GLStateShadow* s = shadow_) s->cullFaceMode = mode;
}

void GLCalls::frontFace(GLenum mode) const {
  glFrontFace(mode);
  if (GLStateShadow* s = shadow_) s->frontFace = mode;
}

void GLCalls::pixelStorei(GLenum pname, GLint value) const {
  glPixelStorei(pname, value);
  GLStateShadow* s = shadow_;
  if (!s) return;
  // Only the two alignments are mirrored. Other parameters still reach GL, but the shadow has no
  // record of them.
  if (pname == GL_PACK_ALIGNMENT)
    s->packAlignment = value;
  else if (pname == GL_UNPACK_ALIGNMENT)
    s->unpackAlignment = value;
}

void GLCalls::stencilFunc(GLenum func, GLint ref, GLuint mask) const {
  glStencilFunc(func, ref, mask);
  // Recorded for both faces at once, so that this call and the separate form share one setter and
  // the shadow holds a value for each face.
  if (GLStateShadow* s = shadow_) s->setStencilFunc(GL_FRONT_AND_BACK, func, ref, mask);
}

void GLCalls::stencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) const {
  glStencilFuncSeparate(face, func, ref, mask);
  if (GLStateShadow* s = shadow_) s->setStencilFunc(face, func, ref, mask);
}

void GLCalls::stencilMask(GLuint mask) const {
  glStencilMask(mask);
  if (GLStateShadow* s = shadow_) s->setStencilWriteMask(GL_FRONT_AND_BACK, mask);
}

void GLCalls::stencilMaskSeparate(GLenum face, GLuint mask) const {
  glStencilMaskSeparate(face, mask);
  if (GLStateShadow* s = shadow_) s->setStencilWriteMask(face, mask);
}

void GLCalls::stencilOp(GLenum fail, GLenum zfail, GLenum zpass) const {
  glStencilOp(fail, zfail, zpass);
  if (GLStateShadow* s = shadow_) s->setStencilOp(GL_FRONT_AND_BACK, fail, zfail, zpass);
}

void GLCalls::stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass) const {
  glStencilOpSeparate(face, fail, zfail, zpass);
  if (GLStateShadow* s = shadow_) s->setStencilOp(face, fail, zfail, zpass);
}

// The record is null for an index the shadow does not hold. GL has already been called by then and
// reports a bad index itself.
void GLCalls::enableVertexAttribArray(GLuint index) const {
  glEnableVertexAttribArray(index);
  if (GLStateShadow* s = shadow_)
    if (VertexAttribRecord* a = s->attrib(index)) a->enabled = true;
}

void GLCalls::disableVertexAttribArray(GLuint index) const {
  glDisableVertexAttribArray(index);
  if (GLStateShadow* s = shadow_)
    if (VertexAttribRecord* a = s->attrib(index)) a->enabled = false;
}

void GLCalls::vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* offset) const {
  glVertexAttribPointer(index, size, type, normalized, stride, offset);
  if (GLStateShadow* s = shadow_) {
    if (VertexAttribRecord* a = s->attrib(index)) {
      a->size = size;
      a->type = type;
      a->normalized = normalized;
      a->stride = stride;
      a->offset = offset;
      // GL ties the attribute to the buffer bound to GL_ARRAY_BUFFER at the moment of this call,
      // and a later bindBuffer does not change that. The right buffer must therefore be bound
      // first; offset then counts bytes into it, as the 8 DrawingBuffer passes for its texture
      // coordinates.
      a->buffer = s->arrayBuffer;
    }
  }
}

// This constant is what a shader reads while the attribute's array is disabled, so it is stored
// beside the pointer and does not replace it.
void GLCalls::vertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) const {
  glVertexAttrib4f(index, x, y, z, w);
  if (GLStateShadow* s = shadow_) {
    if (VertexAttribRecord* a = s->attrib(index)) {
      a->value[0] = x;
      a->value[1] = y;
      a->value[2] = z;
      a->value[3] = w;
    }
  }
}

void GLCalls::drawArrays(GLenum mode, GLint first, GLsizei count) const {
  glDrawArrays(mode, first, count);
  // Counts calls, not vertices: a draw with count 0 adds one too. The counter pointer is not
  // tested, so a shadow must have its drawCalls set before anything is drawn.
  if (shadow_) shadow_->drawCalls->add();
}

void GLCalls::drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) const {
  glDrawElements(mode, count, type, indices);
  if (shadow_) shadow_->drawCalls->add();
}

// Deleting a bound buffer puts its bindings back to 0 in GL, and the shadow has to follow, since
// GL may hand out the same name again for a new buffer. If buffer 7 is the array buffer and also
// feeds attribute 0, both records become 0.
void GLCalls::deleteBuffer(GLuint name) const {
  glDeleteBuffers(1, &name);
  GLStateShadow* s = shadow_;
  if (!s) return;
  if (s->arrayBuffer == name) s->arrayBuffer = 0;
  if (s->elementArrayBuffer == name) s->elementArrayBuffer = 0;
  // GL unbinds a deleted buffer from the attributes of the current context.
  for (VertexAttribRecord& a : s->vertexAttribs)
    if (a.buffer == name) a.buffer = 0;
}

// The name starts at 0 and stays so if GL creates nothing, so a caller can test for failure. The
// other gen calls work the same way.
GLuint GLCalls::genBuffer() const {
  GLuint name = 0;
  glGenBuffers(1, &name);
  return name;
}

GLuint GLCalls::genFramebuffer() const {
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  return name;
}

GLuint GLCalls::genRenderbuffer() const {
  GLuint name = 0;
  glGenRenderbuffers(1, &name);
  return name;
}

GLuint GLCalls::genTexture() const {
  GLuint name = 0;
  glGenTextures(1, &name);
  return name;
}

void GLCalls::deleteFramebuffer(GLuint name) const { glDeleteFramebuffers(1, &name); }
void GLCalls::deleteRenderbuffer(GLuint name) const { glDeleteRenderbuffers(1, &name); }
void GLCalls::deleteTexture(GLuint name) const { glDeleteTextures(1, &name); }

void GLCalls::readPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) const {
  // Returns before the guard is built, so a call with nowhere to write does no work on the screen.
  if (!pixels) return;
  // A named local on purpose: it has to stay alive until the pixels are read, and its destructor
  // runs after that. An unnamed temporary would be gone before glReadPixels.
  ResolvedScreenRead resolved(context_);
  glReadPixels(x, y, w, h, format, type, pixels);
}

void GLCalls::shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings) const {
  // The null lengths tell GL that each string ends with a zero byte, so the pieces passed in must
  // be terminated.
  glShaderSource(shader, count, strings, nullptr);
}

// The one-line calls from here on go straight to GL and leave the shadow untouched.
void GLCalls::clear(GLbitfield mask) const { glClear(mask); }
void GLCalls::finish() const { glFinish(); }
void GLCalls::flush() const { glFlush(); }
GLuint GLCalls::createProgram() const { return glCreateProgram(); }
GLuint GLCalls::createShader(GLenum type) const { return glCreateShader(type); }
void GLCalls::attachShader(GLuint program, GLuint shader) const { glAttachShader(program, shader); }
void GLCalls::bindAttribLocation(GLuint program, GLuint index, const GLchar* name) const {
  glBindAttribLocation(program, index, name);
}
void GLCalls::linkProgram(GLuint program) const { glLinkProgram(program); }
void GLCalls::compileShader(GLuint shader) const { glCompileShader(shader); }
void GLCalls::deleteProgram(GLuint program) const { glDeleteProgram(program); }
void GLCalls::deleteShader(GLuint shader) const { glDeleteShader(shader); }
void GLCalls::getProgramiv(GLuint program, GLenum pname, GLint* out) const { glGetProgramiv(program, pname, out); }
void GLCalls::getShaderiv(GLuint shader, GLenum pname, GLint* out) const { glGetShaderiv(shader, pname, out); }
GLenum GLCalls::getError() const { return glGetError(); }
void GLCalls::getIntegerv(GLenum pname, GLint* out) const { glGetIntegerv(pname, out); }
GLint GLCalls::getUniformLocation(GLuint program, const GLchar* name) const {
  return glGetUniformLocation(program, name);
}
void GLCalls::uniform1i(GLint location, GLint v) const { glUniform1i(location, v); }
void GLCalls::uniform1f(GLint location, GLfloat v) const { glUniform1f(location, v); }
void GLCalls::uniform2fv(GLint location, GLsizei count, const GLfloat* v) const { glUniform2fv(location, count, v); }
void GLCalls::uniform4fv(GLint location, GLsizei count, const GLfloat* v) const { glUniform4fv(location, count, v); }
void GLCalls::bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) const {
  glBufferData(target, size, data, usage);
}
void GLCalls::texImage2D(GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border,
                GLenum format, GLenum type, const void* pixels) const {
  glTexImage2D(target, level, internalformat, w, h, border, format, type, pixels);
}
void GLCalls::texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                   GLenum type, const void* pixels) const {
  glTexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}
void GLCalls::copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei w, GLsizei h,
                    GLint border) const {
  // Copying into a texture reads the framebuffer just as readPixels does, so it needs the same
  // guard for the length of the call.
  ResolvedScreenRead resolved(context_);
  glCopyTexImage2D(target, level, internalFormat, x, y, w, h, border);
}
void GLCalls::copyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei w,
                       GLsizei h) const {
  ResolvedScreenRead resolved(context_);
  glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, w, h);
}
void GLCalls::texParameteri(GLenum target, GLenum pname, GLint value) const { glTexParameteri(target, pname, value); }
void GLCalls::generateMipmap(GLenum target) const { glGenerateMipmap(target); }
void GLCalls::renderbufferStorage(GLenum target, GLenum internalformat, GLsizei w, GLsizei h) const {
  glRenderbufferStorage(target, internalformat, w, h);
}
void GLCalls::framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer) const {
  glFramebufferRenderbuffer(target, attachment, rbtarget, renderbuffer);
}
void GLCalls::framebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                   GLint level) const {
  glFramebufferTexture2D(target, attachment, textarget, texture, level);
}

// The length GL reports includes the closing zero byte, the count it writes does not. A log of 5
// characters reports 6, fills 5, and is cut to 5, so no zero byte ends up in the string. With no
// log the getter is not called.
static std::string readInfoLog(GLint length, const std::function<void(GLsizei, GLsizei*, GLchar*)>& get) {
  if (length <= 0) return "";
  std::string text(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  get(length, &written, text.data());
  if (written < 0) written = 0;
  if (static_cast<size_t>(written) < text.size()) text.resize(static_cast<size_t>(written));
  return text;
}

std::string GLCalls::getProgramInfoLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  return readInfoLog(length, [program](GLsizei n, GLsizei* w, GLchar* t) { glGetProgramInfoLog(program, n, w, t); });
}

std::string GLCalls::getShaderInfoLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  return readInfoLog(length, [shader](GLsizei n, GLsizei* w, GLchar* t) { glGetShaderInfoLog(shader, n, w, t); });
}

// Shared by attributes and uniforms. False means there is nothing at this index or GL refused the
// query. out is left as it was when the length query yields nothing, and is reset to defaults when
// the entry itself cannot be read.
static bool readActive(GLuint program, GLuint index, GLenum maxLengthName, bool uniform, GLCalls::ActiveInfo* out) {
  // Starts at -1 because GL writes no result on an error. A program with no active entries reports
  // 0, and both cases end at the test below.
  GLint maxLength = -1;
  glGetProgramiv(program, maxLengthName, &maxLength);
  if (maxLength < 1) return false;
  std::string name(static_cast<size_t>(maxLength), '\0');
  GLsizei written = 0;
  // An impossible size marks failure: it is still negative after the call if GL rejected the
  // index.
  GLint size = -1;
  GLenum type = 0;
  if (uniform)
    glGetActiveUniform(program, index, maxLength, &written, &size, &type, name.data());
  else
    glGetActiveAttrib(program, index, maxLength, &written, &size, &type, name.data());
  if (size < 0) {
    if (out) *out = GLCalls::ActiveInfo();
    return false;
  }
  if (written < 0) written = 0;
  // Cuts the buffer, sized for the longest name, down to this one. If the longest allows 11 bytes,
  // "a_position" writes 10 and the name ends up with 10 characters.
  name.resize(static_cast<size_t>(written) < name.size() ? static_cast<size_t>(written) : name.size());
  if (out) {
    out->name = name;
    out->type = type;
    out->size = size;
  }
  return true;
}

bool GLCalls::getActiveAttrib(GLuint program, GLuint index, ActiveInfo* out) {
  // Program 0 is answered without asking GL, so no GL error is left behind for a later getError.
  if (program == 0) return false;
  return readActive(program, index, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, false, out);
}

bool GLCalls::getActiveUniform(GLuint program, GLuint index, ActiveInfo* out) {
  return readActive(program, index, GL_ACTIVE_UNIFORM_MAX_LENGTH, true, out);
}

// Puts GL back to the values a new context starts with. The framebuffer binding, the viewport and
// the scissor box are not touched, so a caller that needs those reset has to do it separately.
void GLCalls::restoreInitialState() const {
  GLStateShadow* shadow = shadow_;
  // Without a shadow the number of units is unknown, and only unit 0 is cleared.
  uint32_t units = shadow ? static_cast<uint32_t>(shadow->textureUnits.size()) : 1;
  // Counts down with an unsigned index: the test happens before the decrement, so 8 units run from
  // 7 to 0 and the loop ends without using a wrapped value.
  for (uint32_t unit = units; unit-- > 0;) {
    // Units at or above the in-use mark are skipped to save calls: with 2 in use out of 8, only
    // units 1 and 0 are unbound.
    if (shadow && unit >= shadow->textureUnitsInUse) continue;
    activeTexture(GL_TEXTURE0 + unit);
    bindTexture(GL_TEXTURE_2D, 0);
    bindTexture(GL_TEXTURE_CUBE_MAP, 0);
  }
  // Still needed when the loop skipped every unit, as then nothing has made unit 0 the active one.
  activeTexture(GL_TEXTURE0);
  // Has to come before the attribute loop at the end: the pointers set there take the buffer bound
  // at that time, which must be 0.
  bindBuffer(GL_ARRAY_BUFFER, 0);
  bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  bindRenderbuffer(GL_RENDERBUFFER, 0);
  useProgram(0);

  for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_POLYGON_OFFSET_FILL,
                            GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST,
                            GL_STENCIL_TEST}) {
    disable(capability);
  }
  // Dithering is the one of these capabilities that GL starts with switched on, so it is kept out
  // of the list above.
  enable(GL_DITHER);
  // One and zero mean the source replaces what is there, the same picture as without blending.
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
  // The full mask lets all stencil bits take part in the comparison; with GL_ALWAYS the test
  // passes whatever the buffer holds.
  stencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  stencilMask(0xFFFFFFFFu);
  pixelStorei(GL_PACK_ALIGNMENT, 4);
  pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Called directly, so the shadow gets no record of the hint.
  glHint(GL_GENERATE_MIPMAP_HINT, GL_DONT_CARE);

  // The attribute count comes from the shadow; without one it is 0 and the attributes are left as
  // they are.
  GLuint attribs = shadow ? static_cast<GLuint>(shadow->vertexAttribs.size()) : 0;
  for (GLuint index = 0; index < attribs; ++index) {
    disableVertexAttribArray(index);
    // Four floats, tightly packed, is GL's starting layout. As buffer 0 is bound by now, the
    // attribute also lets go of the buffer it used before.
    vertexAttribPointer(index, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    vertexAttrib4f(index, 0, 0, 0, 1);
  }
}

}  // namespace vorel
