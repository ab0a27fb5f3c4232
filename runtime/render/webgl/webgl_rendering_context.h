#pragma once
// The native side of a script's WebGL 1 context. Every method of the script
// class WebGLRenderingContext ends in one operation here.
//
// A context draws in one of two ways:
// - direct: on the main GL context, into the screen framebuffer; viewport,
//   scissor and copy rectangles are then mapped onto the view;
// - own: on a GL context of its own (a share child of the main one) whose
//   default framebuffer has a texture of the canvas size as colour
//   attachment; drawToDrawingBuffer shows that texture on the screen.
//
// Argument errors never become GL errors and are never thrown: they are
// ERROR lines "WebGL.<operation>: Error(<GL error>): <message>", and the
// operation does nothing further. Sizes that come from scripts are checked
// against the memory GL will read or write before GL sees them.
// Main thread only.

#include <cstddef>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/render/gl/gl_calls.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_value.h"
#include "runtime/core/rendering_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/webgl/webgl_objects.h"

namespace vorel {

class GLContext;
class CanvasElement;
class Image;
class ProgramBinaryCache;
class WebGLBuffer;
class WebGLExtension;
class WebGLExtensionRegistry;
class WebGLObject;
class WebGLFramebuffer;
class WebGLProgram;
class WebGLRenderbuffer;
class WebGLShader;
class WebGLTexture;

// WebGL's own pixel-store and query enums.
enum : uint32_t {
  kUnpackFlipYWebGL = 37440,
  kUnpackPremultiplyAlphaWebGL = 37441,
  kContextLostWebGL = 37442,
  kUnpackColorspaceConversionWebGL = 37443,
  kBrowserDefaultWebGL = 37444,
  kHalfFloatOES = 0x8D61,
  kTextureMaxAnisotropyEXT = 0x84FE,
  kDepth24Stencil8OES = 0x88F0,
  kDepthStencil = 0x84F9,
  kDepthStencilAttachment = 0x821A,
};

// The description getActiveAttrib and getActiveUniform give.
struct WebGLActiveInfo {
  std::string name;
  uint32_t type = 0;
  int32_t size = 0;
};

// The bytes a page's WebGL buffers may hold in all: bufferData past it
// answers OUT_OF_MEMORY.
constexpr int64_t kMaxWebGLBufferBytes = int64_t{1} << 30;

// The common part of WebGL contexts: what they bind and keep alive.
class WebGLContextBase : public CanvasRenderingContext {
 public:
  WebGLContextBase(NativeContext* context, CanvasElement* canvas, int32_t attributes);
  // Drops the extension registry and releases every bound object.
  ~WebGLContextBase() override;

  // Attaches a GL context first when there is none, then makes it current.
  void makeCurrent() override;
  // The same for a call that only asks (parameters, extensions, errors):
  // a context that was only asked has drawn and made nothing on the GL
  // context it holds, so it can give up the screen (attachGLContext).
  void makeCurrentToAsk();
  virtual int32_t getVersion() const { return 1; }
  // Takes a GL context to draw with (null: choose one); the base does nothing.
  virtual void attachGLContext(GLContext*) {}
  // Multisamples the screen for a canvas whose samples are owed; the base
  // does nothing.
  virtual void takeOwedScreenSamples() { screenSamplesOwed = false; }

  GLContext* getGLContext() const { return glContext; }
  // Drawing straight into the screen framebuffer of the main GL context.
  bool isDirect() const;
  // Whether this context may take the main GL context when it first needs
  // GL: the screen's canvas (or the renderer's context without one), or any
  // canvas while the page has no screen canvas yet, not even in its markup.
  bool mayDrawOnScreen() const;
  int32_t getWidth() const { return width; }
  int32_t getHeight() const { return height; }
  int32_t getAttributes() const { return attributes; }
  WebGLProgram* getCurrentProgram() const { return currentProgram.get(); }
  WebGLBuffer* getArrayBuffer() const { return arrayBuffer.get(); }
  WebGLBuffer* getElementArrayBuffer() const { return elementArrayBuffer.get(); }
  WebGLFramebuffer* getFramebuffer() const { return framebuffer.get(); }
  WebGLRenderbuffer* getRenderbuffer() const { return renderbuffer.get(); }
  // The live buffer of this context's share tree that has the GL name, or
  // null (names of the runtime's own renderers, deleted ones, no GL context).
  WebGLBuffer* bufferNamed(uint32_t name) const;
  // The buffer bound to ARRAY_BUFFER or ELEMENT_ARRAY_BUFFER here, when it
  // is one of the page's.
  WebGLBuffer* boundBuffer(uint32_t target) const;
  WebGLTexture* getDrawingTexture() const { return drawingTexture.get(); }
  // Whether the object (or null) may be used here: not one another
  // context made.
  bool mayUse(const WebGLObject* object) const {
    return !object || !object->owner || object->owner == objectOwner_;
  }
  // The object, new with one reference, marked as made here.
  template <class T>
  T* madeHere(T* object) const {
    object->owner = objectOwner_;
    return object;
  }
  bool getUnpackFlipY() const { return unpackFlipY; }
  bool getUnpackPremultiplyAlpha() const { return unpackPremultiplyAlpha; }
  int32_t getMaxTextureSize() const { return maxTextureSize; }

 protected:
  std::unique_ptr<WebGLExtensionRegistry> extensionRegistry;
  int32_t maxViewportDims[2] = {0, 0};
  int32_t maxTextureSize = 0;
  int32_t maxCubeMapTextureSize = 0;
  bool unpackPremultiplyAlpha = false;
  ObjectRef<WebGLProgram> currentProgram;
  // Stops holding the current program; one deleted while in use is then
  // gone from GL, which may give its name to a new program.
  void releaseCurrentProgram();
  ObjectRef<WebGLBuffer> arrayBuffer;
  ObjectRef<WebGLBuffer> elementArrayBuffer;
  // The buffer each attribute's array reads from (by index), held as the
  // browser holds it: a page may drop a buffer once an attribute points
  // at it, and still draws from it.
  std::vector<ObjectRef<WebGLBuffer>> attribBuffers;
  ObjectRef<WebGLRenderbuffer> renderbuffer;
  ObjectRef<WebGLFramebuffer> framebuffer;
  GLContext* glContext = nullptr;
  // The calls of glContext (none recorded while there is none).
  GLCalls gl_;
  int32_t attributes = 0;
  uint32_t defaultFramebuffer = 0;
  bool unpackFlipY = false;
  int32_t width = 1;
  int32_t height = 1;
  ObjectRef<WebGLTexture> drawingTexture;
  // The colour mask the script set (GL's may keep alpha off, below).
  bool writeMask[4] = {true, true, true, true};
  // The context was made with alpha false: its drawing buffer has no
  // alpha, so alpha reads 1 in blending, reading back and showing. The
  // stored alpha is kept at 1 and never written while the drawing buffer
  // is bound.
  bool opaque() const { return (attributes & 1) == 0; }
  // The viewport and scissor box still cover the drawing buffer as made:
  // until the script sets either or draws, they follow the canvas's size.
  bool boxesFollowSize = true;
  // The script did more than ask: it drew, set state or made objects.
  bool acted = false;
  // The screen's samples this canvas asked for (antialias), made at its
  // first call that does more than ask: an engine's probe that only asks
  // questions and gives the screen up never pays for them.
  bool screenSamplesOwed = false;
  std::vector<uint32_t> pendingErrors;  // raised by synthesizeError, not yet read

 private:
  const std::shared_ptr<const WebGLObjectOwner> objectOwner_ = std::make_shared<WebGLObjectOwner>();
};

class WebGLRenderingContext : public WebGLContextBase {
 public:
  // With a canvas: the main canvas attaches the main GL context at once,
  // then the context takes the canvas's size; another canvas gets its GL
  // context on first use. Without a canvas (the display-list renderer's
  // context): the main GL context. The GL contexts are those of the run of
  // `context`.
  WebGLRenderingContext(NativeContext* context, CanvasElement* canvas, int32_t attributes);
  ~WebGLRenderingContext() override;

  // The maker the canvas element calls for type 1: null (logged) once the
  // page has kMaxCanvasWebGLContexts alive, as a browser answers when it
  // can make no more.
  static CanvasRenderingContext* makeForCanvas(NativeContext* context, CanvasElement* canvas, int32_t attributes);
  static constexpr int32_t kMaxCanvasWebGLContexts = 32;

  void createJSObject(JSContextRef ctx) override;
  void attachGLContext(GLContext* context) override;
  void takeOwedScreenSamples() override;
  // The drawing buffer takes the canvas's size, or where the device
  // cannot draw that much the largest of the same aspect ratio it can
  // (fitDrawingBuffer, with a warning); an own context also resizes its
  // drawing texture and stencil buffer.
  void resize(int32_t width, int32_t height) override;
  std::pair<int32_t, int32_t> fitDrawingBuffer(int32_t width, int32_t height) const;
  // The largest side a drawing buffer may have (texture and viewport).
  int32_t drawingBufferLimit() const;
  // The pixels a drawing buffer may have (4096 x 4096): what a frame can
  // afford to clear, draw and show.
  static constexpr int64_t kMaxDrawingBufferPixels = int64_t{4096} * 4096;
  // The drawing buffer's size, fitted to the device's limits.
  int32_t drawingBufferWidth() const;
  int32_t drawingBufferHeight() const;
  void setCanvasWidth(int32_t w);
  void setCanvasHeight(int32_t h);
  void drawToDrawingBuffer();

  // ---- canvas-as-image operations -----------------------------------------
  std::string toDataURL() override;
  // The written file's path for scripts; "" (logged) when nothing could be
  // written.
  std::string toTempFilePathSync(int32_t x, int32_t y, int32_t w, int32_t h, int32_t destWidth,
                                 int32_t destHeight, bool jpeg, double quality);
  void copyToTexture(uint32_t texture, uint32_t target, int32_t level,
                     uint32_t internalFormat) override;
  void copySubToTexture(uint32_t texture, uint32_t target, int32_t level, int32_t xOffset,
                        int32_t yOffset) override;
  WebGLTexture* getTexture() override;

  // ---- state --------------------------------------------------------------
  void activeTexture(uint32_t texture);
  void blendColor(float r, float g, float b, float a);
  void blendEquation(uint32_t mode);
  void blendEquationSeparate(uint32_t modeRGB, uint32_t modeAlpha);
  void blendFunc(uint32_t src, uint32_t dst);
  void blendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha);
  void clearColor(float r, float g, float b, float a);
  void clearDepth(float depth);
  void clearStencil(int32_t s);
  void colorMask(bool r, bool g, bool b, bool a);
  void cullFace(uint32_t mode);
  void frontFace(uint32_t mode);
  void depthFunc(uint32_t func);
  void depthMask(bool flag);
  void depthRange(float zNear, float zFar);
  void enable(uint32_t cap);
  void disable(uint32_t cap);
  void enableVertexAttribArray(uint32_t index);
  void disableVertexAttribArray(uint32_t index);
  // Refused without a buffer bound to GL_ARRAY_BUFFER: GL would take the
  // offset for an address in our memory.
  void vertexAttribPointer(uint32_t index, int32_t size, uint32_t type, bool normalized,
                           int32_t stride, int64_t offset);
  void lineWidth(float width);
  void polygonOffset(float factor, float units);
  void sampleCoverage(float value, bool invert);
  void generateMipmap(uint32_t target);
  void stencilFunc(uint32_t func, int32_t ref, uint32_t mask);
  void stencilFuncSeparate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask);
  void stencilMask(uint32_t mask);
  void stencilMaskSeparate(uint32_t face, uint32_t mask);
  void stencilOp(uint32_t fail, uint32_t zfail, uint32_t zpass);
  void stencilOpSeparate(uint32_t face, uint32_t fail, uint32_t zfail, uint32_t zpass);
  uint32_t checkFramebufferStatus(uint32_t target);
  // The errors this context raised itself come first, each once, in the
  // order raised; then GL's own.
  uint32_t getError();
  // An argument error found before GL is called: logged at ERROR as
  // "WebGL.<operation>: Error(<GL error name>): <message>" and raised for
  // getError (an error already waiting is not queued twice).
  void synthesizeError(uint32_t error, const char* operation, const char* message);
  // mayUse, and when not, INVALID_OPERATION for `operation`.
  bool ownsObject(const WebGLObject* object, const char* operation);
  bool isEnabled(uint32_t cap);
  void finish();
  void flush();
  void hint(uint32_t target, uint32_t mode);
  // The attribute bits the context has: antialias only where its drawing
  // is multisampled.
  int32_t getContextAttributes() const;
  void viewport(int32_t x, int32_t y, int32_t w, int32_t h);
  void scissor(int32_t x, int32_t y, int32_t w, int32_t h);

  // ---- buffers ------------------------------------------------------------
  // New objects hold one reference, which the caller takes over.
  WebGLBuffer* createBuffer();
  void bindBuffer(uint32_t target, WebGLBuffer* buffer);
  // A number allocates that many bytes; a typed array or ArrayBuffer
  // uploads its bytes; anything else does nothing.
  void bufferData(uint32_t target, const ScriptValue& data, uint32_t usage);
  void bufferData(uint32_t target, int64_t byteSize, const void* bytes, uint32_t usage);
  void bufferSubData(uint32_t target, int64_t offset, uint64_t byteSize, const void* bytes);
  void deleteBuffer(WebGLBuffer* buffer);

  // ---- framebuffers and renderbuffers --------------------------------------
  WebGLFramebuffer* createFramebuffer();
  WebGLRenderbuffer* createRenderbuffer();
  void bindFramebuffer(uint32_t target, WebGLFramebuffer* framebuffer);
  void bindRenderbuffer(uint32_t target, WebGLRenderbuffer* renderbuffer);
  void framebufferRenderbuffer(uint32_t target, uint32_t attachment, uint32_t renderbufferTarget,
                               WebGLRenderbuffer* renderbuffer);
  void framebufferRenderbufferName(uint32_t target, uint32_t attachment, uint32_t name);
  void framebufferTexture2D(uint32_t target, uint32_t attachment, uint32_t textureTarget,
                            WebGLTexture* texture, int32_t level);
  void renderbufferStorage(uint32_t target, uint32_t internalFormat, int32_t width,
                           int32_t height);
  void deleteFramebuffer(WebGLFramebuffer* framebuffer);
  void deleteRenderbuffer(WebGLRenderbuffer* renderbuffer);

  // ---- shaders and programs -----------------------------------------------
  WebGLShader* createShader(uint32_t type);
  WebGLProgram* createProgram();
  // Keeps the text; the driver sees it only once compileShader checked it.
  void shaderSource(WebGLShader* shader, const std::string& source);
  // Text past the bounds of shader_source_check.h is not compiled: the
  // compile fails and the info log names the bound. The driver compiles
  // and links on a large stack (its compiler recurses as deep as the text
  // nests).
  void compileShader(WebGLShader* shader);
  void linkProgram(WebGLProgram* program);
  void validateProgram(WebGLProgram* program);
  void attachShader(WebGLProgram* program, WebGLShader* shader);
  void detachShader(WebGLProgram* program, WebGLShader* shader);
  void bindAttribLocation(WebGLProgram* program, uint32_t index, const std::string& name);
  void useProgram(WebGLProgram* program);
  void deleteProgram(WebGLProgram* program);
  void deleteShader(WebGLShader* shader);
  int32_t getAttribLocation(WebGLProgram* program, const std::string& name);
  // A new location (one reference for the caller), or null when the
  // program has no such uniform.
  WebGLUniformLocation* getUniformLocation(WebGLProgram* program, const std::string& name);
  // The value of the uniform at the GL location: a number or boolean for a
  // scalar, a Float32Array or Int32Array for a vector or matrix, a
  // Uint8Array of 0 and 1 for a boolean vector (scripts turn it into
  // booleans); null when the program has no uniform there.
  ScriptValue getUniform(WebGLProgram* program, int32_t location);
  // kRefusedParameter for an object of another context.
  int32_t getProgramParameter(WebGLProgram* program, uint32_t pname);
  int32_t getShaderParameter(WebGLShader* shader, uint32_t pname);
  static constexpr int32_t kRefusedParameter = INT32_MIN;
  // A shader or program parameter as scripts get it: the status
  // parameters (compile, link, validate, delete) as booleans, the others
  // as numbers; null for kRefusedParameter.
  static ScriptValue parameterValue(uint32_t pname, int32_t value);
  std::string getProgramInfoLog(WebGLProgram* program);
  std::string getShaderInfoLog(WebGLShader* shader);
  bool getActiveAttrib(WebGLProgram* program, uint32_t index, WebGLActiveInfo* out);
  bool getActiveUniform(WebGLProgram* program, uint32_t index, WebGLActiveInfo* out);
  void getShaderPrecisionFormat(uint32_t shaderType, uint32_t precisionType, int32_t* rangeMin,
                                int32_t* rangeMax, int32_t* precision);
  // The shaders attached to the program, its vertex shader first, as an
  // array of objects; null for no program, and with INVALID_VALUE for a
  // deleted one.
  ScriptValue getAttachedShaders(WebGLProgram* program);
  // The text shaderSource gave ("" before any); null without a shader.
  ScriptValue getShaderSource(WebGLShader* shader);
  // What WebGL answers for the attribute: the buffer its array reads from
  // (a WebGLBuffer or null), its array's switch, size, stride, type and
  // normalisation, or its current value (CURRENT_VERTEX_ATTRIB, a
  // Float32Array of 4). Null, with INVALID_VALUE for an index past
  // MAX_VERTEX_ATTRIBS and INVALID_ENUM for another name.
  ScriptValue getVertexAttrib(uint32_t index, uint32_t pname);
  // The byte offset of the attribute's array (VERTEX_ATTRIB_ARRAY_POINTER
  // only); 0, with INVALID_VALUE or INVALID_ENUM, as getVertexAttrib.
  int64_t getVertexAttribOffset(uint32_t index, uint32_t pname);
  bool isBuffer(WebGLBuffer* buffer);
  bool isFramebuffer(WebGLFramebuffer* framebuffer);
  bool isProgram(WebGLProgram* program);
  bool isRenderbuffer(WebGLRenderbuffer* renderbuffer);
  bool isShader(WebGLShader* shader);
  bool isTexture(WebGLTexture* texture);

  // ---- uniforms and constant attributes (locations as GL gives them) ------
  void uniform1f(int32_t location, float x);
  void uniform2f(int32_t location, float x, float y);
  void uniform3f(int32_t location, float x, float y, float z);
  void uniform4f(int32_t location, float x, float y, float z, float w);
  void uniform1i(int32_t location, int32_t x);
  void uniform2i(int32_t location, int32_t x, int32_t y);
  void uniform3i(int32_t location, int32_t x, int32_t y, int32_t z);
  void uniform4i(int32_t location, int32_t x, int32_t y, int32_t z, int32_t w);
  // n elements; the N-component forms pass n / N vectors.
  void uniform1fv(int32_t location, const float* values, uint32_t n);
  void uniform2fv(int32_t location, const float* values, uint32_t n);
  void uniform3fv(int32_t location, const float* values, uint32_t n);
  void uniform4fv(int32_t location, const float* values, uint32_t n);
  void uniform1iv(int32_t location, const int32_t* values, uint32_t n);
  void uniform2iv(int32_t location, const int32_t* values, uint32_t n);
  void uniform3iv(int32_t location, const int32_t* values, uint32_t n);
  void uniform4iv(int32_t location, const int32_t* values, uint32_t n);
  void uniformMatrix2fv(int32_t location, bool transpose, const float* values, uint32_t n);
  void uniformMatrix3fv(int32_t location, bool transpose, const float* values, uint32_t n);
  void uniformMatrix4fv(int32_t location, bool transpose, const float* values, uint32_t n);
  void vertexAttrib1f(uint32_t index, float x);
  void vertexAttrib2f(uint32_t index, float x, float y);
  void vertexAttrib3f(uint32_t index, float x, float y, float z);
  void vertexAttrib4f(uint32_t index, float x, float y, float z, float w);
  // Issued only when n holds at least the form's component count.
  void vertexAttrib1fv(uint32_t index, const float* values, uint32_t n);
  void vertexAttrib2fv(uint32_t index, const float* values, uint32_t n);
  void vertexAttrib3fv(uint32_t index, const float* values, uint32_t n);
  void vertexAttrib4fv(uint32_t index, const float* values, uint32_t n);

  // ---- drawing --------------------------------------------------------------
  void clear(uint32_t mask);
  void drawArrays(uint32_t mode, int32_t first, int32_t count);
  // Refused without a buffer bound to GL_ELEMENT_ARRAY_BUFFER. Both draws
  // tell the texture manager which textures they sample.
  void drawElements(uint32_t mode, int32_t count, uint32_t type, int64_t offset);

  // ---- textures and pixels ----------------------------------------------------
  WebGLTexture* createTexture();
  void bindTexture(uint32_t target, WebGLTexture* texture);
  void deleteTexture(WebGLTexture* texture);
  void texParameteri(uint32_t target, uint32_t pname, int32_t value);
  void texParameterf(uint32_t target, uint32_t pname, float value);
  void compressedTexImage2D(uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                            int32_t height, int32_t border, uint64_t byteSize, const void* bytes);
  void compressedTexSubImage2D(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t width,
                               int32_t height, uint32_t format, uint64_t byteSize,
                               const void* bytes);
  void pixelStorei(uint32_t pname, int32_t value);
  // Pixels from a typed array (null bytes: storage without data).
  void texImage2D(uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                  int32_t height, int32_t border, uint32_t format, uint32_t type,
                  const void* bytes, uint64_t byteLength);
  void texImage2D(uint32_t target, int32_t level, uint32_t internalFormat, uint32_t format,
                  uint32_t type, Image* image);
  void texImage2D(uint32_t target, int32_t level, uint32_t internalFormat, uint32_t format,
                  uint32_t type, CanvasElement* canvas);
  void texSubImage2D(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint32_t format, uint32_t type, const void* bytes,
                     uint64_t byteLength);
  void texSubImage2D(uint32_t target, int32_t level, int32_t x, int32_t y, uint32_t format,
                     uint32_t type, Image* image);
  void texSubImage2D(uint32_t target, int32_t level, int32_t x, int32_t y, uint32_t format,
                     uint32_t type, CanvasElement* canvas);
  void copyTexImage2D(uint32_t target, int32_t level, uint32_t internalFormat, int32_t x,
                      int32_t y, int32_t width, int32_t height, int32_t border);
  void copyTexSubImage2D(uint32_t target, int32_t level, int32_t xOffset, int32_t yOffset,
                         int32_t x, int32_t y, int32_t width, int32_t height);
  // Into a script's typed array of element kind `element` (TypedArrayElement).
  void readPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                  uint32_t type, void* bytes, uint64_t byteLength, uint8_t element);
  // The display-list renderer's form: elementWidth is the array's element size.
  void readPixelsRaw(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, void* bytes, uint64_t byteSize, int32_t elementWidth);

  // ---- queries ------------------------------------------------------------------
  ScriptValue getParameter(uint32_t pname);
  int32_t getTexParameter(uint32_t target, uint32_t pname);
  int32_t getBufferParameter(uint32_t target, uint32_t pname);
  int32_t getRenderbufferParameter(uint32_t target, uint32_t pname);
  // What the bound framebuffer has at the attachment point: its type
  // (NONE, RENDERBUFFER or TEXTURE), the object itself, and a texture's
  // level and cube face. Null, with INVALID_OPERATION when no framebuffer
  // is bound and INVALID_ENUM for a name the attachment has not.
  ScriptValue getFramebufferAttachmentParameter(uint32_t target, uint32_t attachment, uint32_t pname);
  // A new extension object (one reference for the caller), or null.
  WebGLExtension* getExtension(const std::string& name);
  std::vector<std::string> getSupportedExtensions();

 private:
  // Whether the box lies on the screen framebuffer (the view's pixels; a
  // direct context's).
  bool withinScreen(const ContextBox& box) const;
  // Where this canvas's context is counted (see makeForCanvas).
  std::shared_ptr<GLContext::WebGLTally> canvasTally_;
  // Made for a page's canvas (kept when the canvas goes): its calls are
  // checked as a browser checks them.
  bool madeForPage_ = false;
  // Draws read vertices from the buffers of the program's enabled
  // attributes and indices from the bound index buffer; ranges past their
  // ends are refused with INVALID_OPERATION before GL sees them.
  bool drawArraysFits(int32_t first, int32_t count);
  bool drawElementsFits(int32_t count, uint32_t type, int64_t offset);
  bool attributesHold(uint64_t vertexCount, const char* operation);
  const std::vector<int32_t>& attribLocationsOf(WebGLProgram* program);
  // The program's samplers with the units they read, and what uniform1i
  // and uniform1iv change of them.
  const std::vector<WebGLProgram::Sampler>& samplersOf(WebGLProgram* program);
  void noteSamplerUnits(int32_t location, const int32_t* units, uint32_t count);
  // Whether a uniform list holds a whole vector of `perVector` values
  // (INVALID_VALUE for `operation` when not); false for location -1.
  bool uniformListFits(const char* operation, int32_t location, const void* values, uint32_t count,
                       uint32_t perVector);
  // Before a draw, for the textures on the units the current program
  // samples: tells the texture manager they are drawn (a given-back one is
  // reloaded first), and binds a black texture in place of one WebGL 1
  // samples as incomplete. False, with INVALID_OPERATION for `operation`,
  // when the program samples the texture the bound framebuffer draws into
  // (nothing is bound then). endSampling puts the script's textures back.
  bool beginSampling(const char* operation);
  void endSampling();
  void makeIncompleteTexture(bool cube);
  struct StandIn {
    uint32_t unit;
    uint32_t target;
  };
  std::vector<StandIn> standIns_;       // units beginSampling rebound
  uint32_t incompleteTexture_[2] = {0, 0};  // black 1 x 1: 2D, cube map
  // Gives an own context's drawing texture, depth and stencil buffers the
  // canvas's size on its default framebuffer (an opaque one's alpha at 1).
  void allocateDrawingTexture();
  void applyBox(const ContextBox& box, bool isViewport);
  // The rectangle as the screen framebuffer needs it (for a direct context
  // drawing to the screen only: placed by its GL context's view).
  ContextBox mapToScreen(int32_t x, int32_t y, int32_t w, int32_t h) const;
  bool drawsToScreen() const;
  // On the screen framebuffer, which spans the whole view, the canvas owns
  // only its box. Around one clear (`clearing`) or draw that would reach
  // past that box (by the scissor box, or a draw's viewport), the GL
  // scissor is narrowed to the box; the returned record puts the script's
  // scissor back.
  struct CanvasBoxClip {
    bool active = false;
    bool scissorWasOn = false;
    ContextBox scissor;
  };
  CanvasBoxClip clipToCanvasBox(bool clearing);
  void endCanvasBoxClip(const CanvasBoxClip& clip);
  void markFrameContent();
  // False, with INVALID_VALUE for `operation`, for an index past
  // MAX_VERTEX_ATTRIBS.
  bool attribIndexFits(uint32_t index, const char* operation);
  // Records the attributes the driver dropped at the program's link
  // (WebGLProgram::droppedAttributes).
  void noteDroppedAttributes(WebGLProgram* program);
  // The program binary cache (webgl_program_binaries.cpp): the program's
  // key as it would link now (empty: it links without the cache), the
  // share tree's cache (null when the GL gives no binaries), the link from
  // a kept binary (false: none, or the driver refused it), and keeping
  // what a link made.
  std::string programBinaryKey(const WebGLProgram& program) const;
  ProgramBinaryCache* programBinaryCache();
  bool linkFromCache(ProgramBinaryCache& cache, WebGLProgram& program, const std::string& key);
  void keepLinked(ProgramBinaryCache& cache, WebGLProgram& program, const std::string& key);
  // A deleted shader no program holds any more loses its GL name.
  void forgetShaderGLDeleted(WebGLShader* shader);
  // GL's colour mask: the script's, with alpha off while an opaque
  // context's drawing buffer is bound.
  void applyColorMask();
  // GL's depth and stencil tests: the script's, off while the drawing
  // buffer is bound and the context was made without depth, respectively
  // stencil (the drawing buffer has none, so those tests pass).
  void applyDepthStencilTests();
  // The drawing buffer bound has the depth, respectively stencil, buffer.
  bool hasDepthBuffer() const;
  bool hasStencilBuffer() const;
  bool depthTestOn = false;    // DEPTH_TEST as the script set it
  bool stencilTestOn = false;  // STENCIL_TEST as the script set it
  // Sets the alpha of the bound drawing buffer (within the scissor, if on)
  // to 1 (or `alpha`), whatever the masks and clear colour.
  void fillOpaqueAlpha() { fillAlpha(1); }
  void fillAlpha(float alpha);
  // Takes the screen from a canvas that holds it but was never shown and
  // was only asked questions; false when there is none.
  bool takeScreenFromIdleCanvas(GLContext* main, bool* alphaFilled);
  void ensureExtensions();
  // Records on the texture bound to `target` what its level 0 now holds:
  // its size (a 2D texture or a cube face), and for a 2D texture whether
  // it holds width x height RGBA8 texels (rgba8).
  void noteLevel0(uint32_t target, int32_t level, bool rgba8, int32_t width, int32_t height);
  // Keeps the bound texture's minification filter and wraps.
  void noteSampling(uint32_t target, uint32_t pname, int32_t value);
  void texImageFromPixels(bool sub, uint32_t target, int32_t level, uint32_t internalFormat,
                          int32_t x, int32_t y, int32_t width, int32_t height, int32_t border,
                          uint32_t format, uint32_t type, const void* bytes, uint64_t byteLength);
  // Regions a page gives in ints, checked in 64 bits before GL adds their
  // parts up in 32 (where offset + size wraps and passes its range check):
  // a texture region must end within the largest texture (else
  // INVALID_VALUE), a region read from the framebuffer within the int
  // range (else `error`: the browser answers INVALID_VALUE for copies,
  // INVALID_OPERATION for readPixels); false when not.
  bool textureRegionFits(const char* operation, int32_t x, int32_t y, int64_t width, int64_t height);
  // A level of `target` of that size is within the device's limits (the
  // texture size, the cube-map size, halved per level); otherwise logs
  // INVALID_VALUE under `operation`: some drivers crash on a size past
  // them instead of refusing it. A page's levels past 0 take only sides
  // that are powers of two.
  bool textureSizeFits(const char* operation, uint32_t target, int32_t level, int32_t width, int32_t height);
  bool framebufferRegionFits(const char* operation, uint32_t error, int32_t x, int32_t y, int32_t width,
                             int32_t height);
  // A page's texture call names a target a texture is bound to: otherwise
  // INVALID_ENUM for a target the call does not take (an image call takes
  // TEXTURE_2D and the cube faces, the others TEXTURE_2D and TEXTURE_CUBE_MAP)
  // and INVALID_OPERATION for one with no texture, and GL is not called
  // (drivers misbehave writing into texture 0). The runtime's own renderers
  // are not checked.
  bool textureBoundFor(const char* operation, uint32_t target, bool imageTarget);
  void copyFromFramebuffer(uint32_t texture, uint32_t target, int32_t level,
                           uint32_t internalFormat, bool sub, int32_t xOffset, int32_t yOffset);
  // Canvas pixels (x, y, w, h) of the drawing buffer as tightly packed RGBA
  // rows, bottom row first as GL gives them, whatever framebuffer the
  // script bound. On the screen the canvas may be scaled onto the view:
  // each canvas pixel then takes the screen pixel at its centre. The
  // rectangle must lie within the canvas.
  std::vector<uint8_t> readDrawingBuffer(int32_t x, int32_t y, int32_t w, int32_t h);
  // Draws to the screen, where the canvas covers another box than its own
  // (scaled onto the view, or moved): reading it back takes sampling, not
  // a plain GL copy.
  bool readsScaledScreen() const;
  // readPixels of such a screen (RGBA bytes, rows as the pack alignment
  // lays them out).
  void readScaledScreen(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* bytes, int32_t packAlignment);
  // copyTexImage2D and copyTexSubImage2D from such a screen: the canvas
  // rectangle read back and written into the bound texture.
  void copyScaledScreen(bool sub, uint32_t target, int32_t level, uint32_t internalFormat,
                        int32_t xOffset, int32_t yOffset, int32_t x, int32_t y, int32_t w, int32_t h);
  // Flips and un-premultiplies a canvas copied into `texture` as the
  // pixel-store settings ask.
  void applyPixelStoreToCanvasCopy(uint32_t texture, uint32_t target, int32_t level, int32_t x,
                                   int32_t y, int32_t w, int32_t h);

  // GL names of shaders whose text the check refused, with its log; read
  // by linkProgram.
  std::unordered_map<uint32_t, std::string> refusedShaders_;

  // What is attached to each framebuffer (by its GL name and attachment
  // point), held as the browser holds it: renderbuffers so that storage
  // still owed (WebGLRenderbuffer's storagePending) can be made before GL
  // works on that framebuffer, and both kinds for
  // getFramebufferAttachmentParameter to answer with.
  struct FramebufferAttachment {
    uint32_t attachment = 0;
    ObjectRef<WebGLRenderbuffer> renderbuffer;
    ObjectRef<WebGLTexture> texture;
  };
  std::unordered_map<uint32_t, std::vector<FramebufferAttachment>> attachments_;
  int32_t maxRenderbufferSize_ = 0;
  // Makes the storage owed to the renderbuffers and textures attached to
  // the bound framebuffer; called before a draw, clear, read, copy or check.
  void makeOwedStorage();
  void makeOwedStorage(WebGLRenderbuffer* renderbuffer);
  void makeOwedStorage(WebGLTexture* texture);
  // checkFramebufferStatus of the bound framebuffer without making what
  // its attachments are owed, when all of them are owed and of one size;
  // false when GL must be asked of the framebuffer itself.
  bool owedFramebufferStatus(uint32_t* status);
  std::map<std::vector<uint32_t>, uint32_t> owedStatuses_;
  // The texture bound to `target` on the active unit gets its owed level 0
  // before its texels are changed or read.
  void makeOwedStorageOfBound(uint32_t target);
  // Records level 0 of the bound 2D texture as owed instead of giving GL
  // storage without data, when GL would take the call without an error;
  // false when the call goes to GL now.
  bool oweTextureStorage(uint32_t target, int32_t level, uint32_t internalFormat, int32_t w,
                         int32_t h, int32_t border, uint32_t format, uint32_t type);
  // Records what the bound framebuffer now has at `attachment`: the
  // renderbuffer, the texture, or nothing.
  void noteAttachment(uint32_t attachment, WebGLRenderbuffer* renderbuffer, WebGLTexture* texture);
  // The object of `type` (RENDERBUFFER or TEXTURE) named `name` attached
  // to the bound framebuffer, or null.
  WebGLObject* attachedObject(uint32_t type, uint32_t name) const;
};


}  // namespace vorel
