#pragma once
// The GL calls of one context. Each state-changing call issues exactly its
// GL call, then records the new value into that context's state shadow;
// reads and copies from a multisampled screen resolve it first and read the
// resolved picture. A handle of two pointers, copied freely: the drawing
// code holds the one its owner gives it (GLContext::calls) and issues its
// GL calls through it while that context is current. Made without a
// shadow, the calls record nothing.

#include <GLES2/gl2.h>

#include <string>

namespace vorel {

class GLContext;
class GLStateShadow;

class GLCalls {
 public:
  GLCalls() = default;
  GLCalls(GLContext* context, GLStateShadow* shadow) : context_(context), shadow_(shadow) {}
  // Calls recording into `shadow`, on no context of the runtime's (tests).
  explicit GLCalls(GLStateShadow* shadow) : shadow_(shadow) {}

  GLStateShadow* shadow() const { return shadow_; }
  GLContext* context() const { return context_; }

  struct ActiveInfo {
    std::string name;
    GLenum type = 0;
    GLint size = -1;
  };

  void bindFramebuffer(GLenum target, GLuint name) const;
  void bindRenderbuffer(GLenum target, GLuint name) const;
  void bindBuffer(GLenum target, GLuint name) const;
  void bindTexture(GLenum target, GLuint name) const;
  void activeTexture(GLenum texture) const;
  void useProgram(GLuint program) const;
  void viewport(GLint x, GLint y, GLsizei w, GLsizei h) const;
  void scissor(GLint x, GLint y, GLsizei w, GLsizei h) const;
  void enable(GLenum capability) const;
  void disable(GLenum capability) const;
  void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) const;
  void clearDepthf(GLfloat depth) const;
  void clearStencil(GLint value) const;
  void colorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) const;
  void blendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) const;
  // Modes GL refuses (which leave its state as it was) are not recorded.
  void blendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) const;
  void blendFunc(GLenum src, GLenum dst) const;
  void blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) const;
  void depthFunc(GLenum func) const;
  void depthMask(GLboolean flag) const;
  void depthRangef(GLfloat zNear, GLfloat zFar) const;
  void lineWidth(GLfloat width) const;
  void polygonOffset(GLfloat factor, GLfloat units) const;
  void sampleCoverage(GLfloat value, GLboolean invert) const;
  void cullFace(GLenum mode) const;
  void frontFace(GLenum mode) const;
  void pixelStorei(GLenum pname, GLint value) const;
  void stencilFunc(GLenum func, GLint ref, GLuint mask) const;
  void stencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) const;
  void stencilMask(GLuint mask) const;
  void stencilMaskSeparate(GLenum face, GLuint mask) const;
  void stencilOp(GLenum fail, GLenum zfail, GLenum zpass) const;
  void stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass) const;
  void enableVertexAttribArray(GLuint index) const;
  void disableVertexAttribArray(GLuint index) const;
  void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                           const void* offset) const;
  // The generic value of an attribute (the shorter forms of GL fill y, z
  // with 0 and w with 1).
  void vertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) const;
  void drawArrays(GLenum mode, GLint first, GLsizei count) const;
  void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) const;
  void deleteBuffer(GLuint name) const;
  GLuint genBuffer() const;
  GLuint genFramebuffer() const;
  GLuint genRenderbuffer() const;
  GLuint genTexture() const;
  void deleteFramebuffer(GLuint name) const;
  void deleteRenderbuffer(GLuint name) const;
  void deleteTexture(GLuint name) const;
  void readPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) const;
  void copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei w, GLsizei h,
                      GLint border) const;
  void shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings) const;

  // Plain forwarding, nothing recorded.
  void clear(GLbitfield mask) const;
  void finish() const;
  void flush() const;
  GLuint createProgram() const;
  GLuint createShader(GLenum type) const;
  void attachShader(GLuint program, GLuint shader) const;
  void bindAttribLocation(GLuint program, GLuint index, const GLchar* name) const;
  void linkProgram(GLuint program) const;
  void compileShader(GLuint shader) const;
  void deleteProgram(GLuint program) const;
  void deleteShader(GLuint shader) const;
  void getProgramiv(GLuint program, GLenum pname, GLint* out) const;
  void getShaderiv(GLuint shader, GLenum pname, GLint* out) const;
  GLenum getError() const;
  void getIntegerv(GLenum pname, GLint* out) const;
  GLint getUniformLocation(GLuint program, const GLchar* name) const;
  void uniform1i(GLint location, GLint v) const;
  void uniform1f(GLint location, GLfloat v) const;
  void uniform2fv(GLint location, GLsizei count, const GLfloat* v) const;
  void uniform4fv(GLint location, GLsizei count, const GLfloat* v) const;
  void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) const;
  void texImage2D(GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border,
                  GLenum format, GLenum type, const void* pixels) const;
  void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                     GLenum type, const void* pixels) const;
  void copyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                         GLsizei w, GLsizei h) const;
  void texParameteri(GLenum target, GLenum pname, GLint value) const;
  void generateMipmap(GLenum target) const;
  void renderbufferStorage(GLenum target, GLenum internalformat, GLsizei w, GLsizei h) const;
  void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer) const;
  void framebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) const;

  // Puts the context's fixed-function state, bindings (all but the
  // framebuffer), pixel storage and vertex attributes back to GL's initial
  // state, through the calls above: what a new WebGL context starts from,
  // whatever the GL context it draws with was used for before.
  void restoreInitialState() const;

  // Info helpers (no context needed).
  static std::string getProgramInfoLog(GLuint program);
  static std::string getShaderInfoLog(GLuint shader);
  static bool getActiveAttrib(GLuint program, GLuint index, ActiveInfo* out);
  static bool getActiveUniform(GLuint program, GLuint index, ActiveInfo* out);

 private:
  GLContext* context_ = nullptr;
  GLStateShadow* shadow_ = nullptr;
};

}  // namespace vorel
