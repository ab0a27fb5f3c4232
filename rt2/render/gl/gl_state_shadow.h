#pragma once
// The record of the GL bindings and fixed-function state that the runtime
// itself set on one GL context. Nothing in the runtime asks GL what is
// bound: every state-changing call goes through the wrappers in namespace
// vorel::gl below, which always issue the GL call and then write the new
// value into the current shadow. Code that must leave GL as it found it
// (texture uploads, copies, the frame loop's rebind) reads the shadow.
// Switching between two contexts that share one GL state re-applies the
// incoming shadow, issuing only the calls whose state differs.
//
// Also home of the process-wide draw-call counter that the FPS board shows.
// Main thread only.

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorel {

class GLContext;
class WebGLTexture;

// The four texture targets a unit records, in re-apply order.
enum ShadowTextureTarget : int { kShadowTexture2D = 0, kShadowTextureCubeMap = 1, kShadowTexture3D = 2,
                                 kShadowTexture2DArray = 3, kShadowTextureTargetCount = 4 };

// The nine capabilities the shadow records, in re-apply order.
enum ShadowCapability : int {
  kShadowBlend = 0,
  kShadowCullFace,
  kShadowDepthTest,
  kShadowDither,
  kShadowPolygonOffsetFill,
  kShadowSampleAlphaToCoverage,
  kShadowSampleCoverage,
  kShadowScissorTest,
  kShadowStencilTest,
  kShadowCapabilityCount
};

struct VertexAttribRecord {
  bool enabled = false;
  int32_t size = 4;
  GLenum type = GL_FLOAT;
  bool normalized = false;
  int32_t stride = 0;
  const void* offset = nullptr;
  // The ARRAY_BUFFER bound when the pointer was set: the attribute reads
  // from it whatever is bound later.
  GLuint buffer = 0;
  // The generic value a program reads while the array is off.
  GLfloat value[4] = {0, 0, 0, 1};
};

struct TextureUnitRecord {
  GLuint names[kShadowTextureTargetCount] = {0, 0, 0, 0};
  WebGLTexture* objects[kShadowTextureTargetCount] = {nullptr, nullptr, nullptr, nullptr};
};

struct ShadowBox {
  int32_t x = 0, y = 0, width = -1, height = -1;
  bool operator==(const ShadowBox&) const = default;
};

// How the shadow holds counted references to texture objects. The WebGL
// layer, which owns the texture class, installs these once; without them
// objects are recorded by name only and no reference is taken.
struct TextureObjectOps {
  void (*retain)(WebGLTexture*) = nullptr;
  void (*release)(WebGLTexture*) = nullptr;
  GLuint (*name)(const WebGLTexture*) = nullptr;
};

class GLStateShadow {
 public:
  // Reads GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS from the current GL context.
  GLStateShadow();
  // A record with `unitCount` texture units and no attributes, made
  // without asking GL (tests, and the neutral side of a re-apply).
  explicit GLStateShadow(int32_t unitCount);
  ~GLStateShadow();
  GLStateShadow(const GLStateShadow&) = delete;
  GLStateShadow& operator=(const GLStateShadow&) = delete;

  // Reads GL_MAX_VERTEX_ATTRIBS and makes that many attribute records; the
  // owning context calls it once its default framebuffer exists.
  void initVertexAttribs();

  // The shadow of the current GL context (null when none). A current pointer
  // because the gl:: wrappers, like the GL calls they wrap, take no context:
  // they record into the shadow of the context GL has current.
  static GLStateShadow* current();
  // Makes `shadow` current; with `reapply`, first re-applies it onto GL
  // against the outgoing current shadow.
  static void activate(GLStateShadow* shadow, bool reapply);
  // Issues the GL calls that turn GL state `outgoing` (may be null: then
  // everything differing from the initial state) into this shadow.
  void reapply(const GLStateShadow* outgoing) const;

  // Recording helpers (no GL call).
  void setBoundTexture(GLenum target, GLuint name);
  void setBoundTextureObject(GLenum target, WebGLTexture* texture);
  // unit: an index, or a GL_TEXTUREi enum (values above 0x84BF).
  GLuint getBoundTexture(uint32_t unit, GLenum target) const;
  WebGLTexture* getBoundTextureObject(uint32_t unit, GLenum target) const;
  static GLenum normalizeTextureTarget(GLenum target);
  void forgetTexture(WebGLTexture* texture);
  void setCapability(GLenum capability, bool enabled);
  // False for capabilities the shadow does not record.
  bool isEnabled(GLenum capability) const;
  void setStencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask);
  void setStencilOp(GLenum face, GLenum fail, GLenum depthFail, GLenum pass);
  void setStencilWriteMask(GLenum face, GLuint mask);
  // Records GL_TEXTUREi as the active unit (nothing for i out of range).
  void setActiveTexture(GLenum texture);
  VertexAttribRecord* attrib(GLuint index);
  const VertexAttribRecord* attrib(GLuint index) const;

  static void setTextureObjectOps(const TextureObjectOps& ops);

  // Draw calls issued since the last latch, and the count latched for the
  // last presented frame (what the FPS board shows).
  static uint32_t drawCallCount();
  static uint32_t lastFrameDrawCalls();
  static void addDrawCall(uint32_t count = 1);
  // lastFrameDrawCalls takes the counter, the counter restarts at 0.
  static void latchDrawCalls();
  static void resetDrawCallCounters();

  // The recorded state, public like the record it is.
  uint32_t textureUnitsInUse = 1;
  uint32_t activeTextureUnit = 0;
  GLuint arrayBuffer = 0;
  GLuint elementArrayBuffer = 0;
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  GLuint program = 0;
  bool capabilities[kShadowCapabilityCount] = {false, false, false, true, false, false, false, false, false};
  GLenum blendSrcRGB = GL_ONE, blendSrcAlpha = GL_ONE, blendDstRGB = GL_ZERO, blendDstAlpha = GL_ZERO;
  GLenum stencilFuncFront = GL_ALWAYS, stencilFuncBack = GL_ALWAYS;
  GLint stencilRefFront = 0, stencilRefBack = 0;
  GLuint stencilValueMaskFront = 0xFFFFFFFFu, stencilValueMaskBack = 0xFFFFFFFFu;
  GLuint stencilWriteMaskFront = 0xFFFFFFFFu, stencilWriteMaskBack = 0xFFFFFFFFu;
  GLenum stencilFailFront = GL_KEEP, stencilFailBack = GL_KEEP;
  GLenum stencilDepthFailFront = GL_KEEP, stencilDepthFailBack = GL_KEEP;
  GLenum stencilPassFront = GL_KEEP, stencilPassBack = GL_KEEP;
  GLenum blendEquationRGB = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
  GLfloat blendColor[4] = {0, 0, 0, 0};
  GLfloat clearColor[4] = {0, 0, 0, 0};
  GLfloat clearDepth = 1;
  GLint clearStencil = 0;
  bool colorMask[4] = {true, true, true, true};
  GLenum depthFunc = GL_LESS;
  bool depthMask = true;
  GLfloat depthRange[2] = {0, 1};
  GLfloat lineWidth = 1;
  GLfloat polygonOffset[2] = {0, 0};  // factor, units
  GLfloat sampleCoverageValue = 1;
  bool sampleCoverageInvert = false;
  ShadowBox scissorBox;
  ShadowBox viewport;
  int32_t vertexAttribCount = 0;
  std::vector<VertexAttribRecord> vertexAttribs;
  GLenum cullFaceMode = GL_BACK;
  GLenum frontFace = GL_CCW;
  GLint packAlignment = 4;
  GLint unpackAlignment = 4;
  int32_t textureUnitCount = 1;
  std::vector<TextureUnitRecord> textureUnits;
};

// Index of a recorded capability, or -1.
int shadowCapabilityIndex(GLenum capability);
// Index of a recorded texture target (cube-map faces count as the cube
// map), or -1.
int shadowTextureTargetIndex(GLenum target);

// At scope end: rebinds the framebuffer recorded in the context's shadow
// and re-applies the attached rendering context's viewport and scissor
// with force (the frame loop's start of a running frame).
class ViewportRestoreGuard {
 public:
  explicit ViewportRestoreGuard(GLContext* context) : context_(context) {}
  ~ViewportRestoreGuard();
  ViewportRestoreGuard(const ViewportRestoreGuard&) = delete;
  ViewportRestoreGuard& operator=(const ViewportRestoreGuard&) = delete;

 private:
  GLContext* context_;
};

// The wrappers. Each issues exactly its GL call, then records into the
// current shadow (when there is one); reads and copies from a multisampled
// screen resolve it first and read the resolved picture.
namespace gl {

void bindFramebuffer(GLenum target, GLuint name);
void bindRenderbuffer(GLenum target, GLuint name);
void bindBuffer(GLenum target, GLuint name);
void bindTexture(GLenum target, GLuint name);
void activeTexture(GLenum texture);
void useProgram(GLuint program);
void viewport(GLint x, GLint y, GLsizei w, GLsizei h);
void scissor(GLint x, GLint y, GLsizei w, GLsizei h);
void enable(GLenum capability);
void disable(GLenum capability);
void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void clearDepthf(GLfloat depth);
void clearStencil(GLint value);
void colorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void blendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
// Modes GL refuses (which leave its state as it was) are not recorded.
void blendEquationSeparate(GLenum modeRGB, GLenum modeAlpha);
void blendFunc(GLenum src, GLenum dst);
void blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
void depthFunc(GLenum func);
void depthMask(GLboolean flag);
void depthRangef(GLfloat zNear, GLfloat zFar);
void lineWidth(GLfloat width);
void polygonOffset(GLfloat factor, GLfloat units);
void sampleCoverage(GLfloat value, GLboolean invert);
void cullFace(GLenum mode);
void frontFace(GLenum mode);
void pixelStorei(GLenum pname, GLint value);
void stencilFunc(GLenum func, GLint ref, GLuint mask);
void stencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask);
void stencilMask(GLuint mask);
void stencilMaskSeparate(GLenum face, GLuint mask);
void stencilOp(GLenum fail, GLenum zfail, GLenum zpass);
void stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
void enableVertexAttribArray(GLuint index);
void disableVertexAttribArray(GLuint index);
void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* offset);
// The generic value of an attribute (the shorter forms of GL fill y, z
// with 0 and w with 1).
void vertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void drawArrays(GLenum mode, GLint first, GLsizei count);
void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void deleteBuffer(GLuint name);
GLuint genBuffer();
GLuint genFramebuffer();
GLuint genRenderbuffer();
GLuint genTexture();
void deleteFramebuffer(GLuint name);
void deleteRenderbuffer(GLuint name);
void deleteTexture(GLuint name);
void readPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels);
void copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei w, GLsizei h,
                    GLint border);
void shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings);

// Plain forwarding, nothing recorded.
void clear(GLbitfield mask);
void finish();
void flush();
GLuint createProgram();
GLuint createShader(GLenum type);
void attachShader(GLuint program, GLuint shader);
void bindAttribLocation(GLuint program, GLuint index, const GLchar* name);
void linkProgram(GLuint program);
void compileShader(GLuint shader);
void deleteProgram(GLuint program);
void deleteShader(GLuint shader);
void getProgramiv(GLuint program, GLenum pname, GLint* out);
void getShaderiv(GLuint shader, GLenum pname, GLint* out);
GLenum getError();
void getIntegerv(GLenum pname, GLint* out);
GLint getUniformLocation(GLuint program, const GLchar* name);
void uniform1i(GLint location, GLint v);
void uniform1f(GLint location, GLfloat v);
void uniform2fv(GLint location, GLsizei count, const GLfloat* v);
void uniform4fv(GLint location, GLsizei count, const GLfloat* v);
void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void texImage2D(GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border,
                GLenum format, GLenum type, const void* pixels);
void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                   GLenum type, const void* pixels);
void copyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                       GLsizei w, GLsizei h);
void texParameteri(GLenum target, GLenum pname, GLint value);
void generateMipmap(GLenum target);
void renderbufferStorage(GLenum target, GLenum internalformat, GLsizei w, GLsizei h);
void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer);
void framebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);

// Puts the current context's fixed-function state, bindings (all but the
// framebuffer), pixel storage and vertex attributes back to GL's initial
// state, through the wrappers above: what a new WebGL context starts from,
// whatever the GL context it draws with was used for before.
void restoreInitialState();

// Info helpers.
std::string getProgramInfoLog(GLuint program);
std::string getShaderInfoLog(GLuint shader);
struct ActiveInfo {
  std::string name;
  GLenum type = 0;
  GLint size = -1;
};
bool getActiveAttrib(GLuint program, GLuint index, ActiveInfo* out);
bool getActiveUniform(GLuint program, GLuint index, ActiveInfo* out);

}  // namespace gl

}  // namespace vorel
