#include "rt2/bindings/webgl_context_binding.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "rt2/bindings/image_binding.h"
#include "rt2/bindings/webgl_classes.h"
#include "rt2/core/core_object.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/io/html_canvas_element.h"
#include "rt2/render/image/image.h"
#include "rt2/render/webgl/webgl_extensions.h"
#include "rt2/render/webgl/webgl_objects.h"
#include "rt2/render/webgl/webgl_rendering_context.h"
#include "rt2/render/webgl/webgl_script_classes.h"

namespace vorel {

namespace {

// One call of a method: the native context of `this` and the arguments,
// read by the kinds of the script interface. Missing arguments read as
// undefined (0, false, "undefined", none).
struct Call {
  Call(JSContextRef c, JSObjectRef self, size_t argc, const JSValueRef argv[])
      : ctx(c), gl(boundObjectAs<WebGLRenderingContext>(c, self, webglContextClass())),
        args(c, argc, argv) {}

  int32_t i(size_t n) const { return args.toInt(n); }
  uint32_t u(size_t n) const { return args.toUInt(n); }
  float f(size_t n) const { return args.toFloat(n); }
  bool b(size_t n) const { return args.toBool(n); }
  std::string s(size_t n) const { return args.toString(n); }
  // A uniform location: the script's number is the GL location plus one.
  int32_t location(size_t n) const { return int32_t(uint32_t(args.toInt(n)) - 1u); }
  // A byte offset: the number cut toward zero (NaN 0, out of range clamped).
  int64_t offset(size_t n) const {
    double d = args.toNumber(n);
    if (!(d == d)) return 0;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return int64_t(std::trunc(d));
  }
  template <class T>
  T* object(size_t n, JSClassRef cls) const {
    return boundObjectAs<T>(ctx, args[n], cls);
  }
  WebGLProgram* program(size_t n) const { return object<WebGLProgram>(n, webglProgramClass()); }
  WebGLShader* shader(size_t n) const { return object<WebGLShader>(n, webglShaderClass()); }
  WebGLBuffer* buffer(size_t n) const { return object<WebGLBuffer>(n, webglBufferClass()); }
  WebGLTexture* texture(size_t n) const { return object<WebGLTexture>(n, webglTextureClass()); }
  WebGLFramebuffer* framebuffer(size_t n) const {
    return object<WebGLFramebuffer>(n, webglFramebufferClass());
  }
  WebGLRenderbuffer* renderbuffer(size_t n) const {
    return object<WebGLRenderbuffer>(n, webglRenderbufferClass());
  }
  Image* image(size_t n) const { return object<Image>(n, imageScriptClass()); }
  HTMLCanvasElement* canvas(size_t n) const {
    return dynamic_cast<HTMLCanvasElement*>(boundObjectOf(ctx, args[n], nullptr));
  }

  JSValueRef undefined() const { return JSValueMakeUndefined(ctx); }
  JSValueRef number(double x) const { return makeJSNumber(x); }
  JSValueRef boolean(bool x) const { return JSValueMakeBoolean(ctx, x); }
  JSValueRef string(const std::string& text) const { return stdStringToJSValue(ctx, text); }
  // Hands a new native object (one reference, given up here) to the script.
  JSValueRef handOut(CoreObject* object) const {
    JSValueRef value = coreObjectToJSValue(ctx, object);
    if (object) object->release();
    return value ? value : JSValueMakeNull(ctx);
  }

  JSContextRef ctx;
  WebGLRenderingContext* gl;
  ScriptArgs args;
};

#define WEBGL_METHOD(name)                                                                   \
  JSValueRef m_##name(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc,          \
                      const JSValueRef argv[], JSValueRef*) {                                \
    Call c(ctx, self, argc, argv);                                                           \
    if (!c.gl) return c.undefined();
#define END_METHOD \
  return c.undefined(); \
  }

// Methods whose arguments are all integers (or floats) and that return nothing.
#define INT_METHOD_1(name) WEBGL_METHOD(name) c.gl->name(c.u(0)); END_METHOD
#define INT_METHOD_2(name) WEBGL_METHOD(name) c.gl->name(c.u(0), c.u(1)); END_METHOD
#define INT_METHOD_3(name) WEBGL_METHOD(name) c.gl->name(c.u(0), c.u(1), c.u(2)); END_METHOD
#define INT_METHOD_4(name) WEBGL_METHOD(name) c.gl->name(c.u(0), c.u(1), c.u(2), c.u(3)); END_METHOD
#define OBJECT_METHOD(name, getter) WEBGL_METHOD(name) c.gl->name(c.getter(0)); END_METHOD

WEBGL_METHOD(drawToDrawingBuffer) c.gl->drawToDrawingBuffer(); END_METHOD
INT_METHOD_1(activeTexture)
WEBGL_METHOD(attachShader) c.gl->attachShader(c.program(0), c.shader(1)); END_METHOD
WEBGL_METHOD(bindAttribLocation) c.gl->bindAttribLocation(c.program(0), c.u(1), c.s(2)); END_METHOD
WEBGL_METHOD(bindBuffer) c.gl->bindBuffer(c.u(0), c.buffer(1)); END_METHOD
WEBGL_METHOD(bindFramebuffer) c.gl->bindFramebuffer(c.u(0), c.framebuffer(1)); END_METHOD
WEBGL_METHOD(bindRenderbuffer) c.gl->bindRenderbuffer(c.u(0), c.renderbuffer(1)); END_METHOD
WEBGL_METHOD(bindTexture) c.gl->bindTexture(c.u(0), c.texture(1)); END_METHOD
WEBGL_METHOD(blendColor) c.gl->blendColor(c.f(0), c.f(1), c.f(2), c.f(3)); END_METHOD
INT_METHOD_1(blendEquation)
INT_METHOD_2(blendEquationSeparate)
INT_METHOD_2(blendFunc)
INT_METHOD_4(blendFuncSeparate)
WEBGL_METHOD(bufferData)
  ScriptValue data = ContextValue(ctx, c.args[1]).toScriptValue();
  c.gl->bufferData(c.u(0), data, c.u(2));
END_METHOD
WEBGL_METHOD(bufferSubData)
  TypedArrayArg bytes(ctx, c.args[2]);
  c.gl->bufferSubData(c.u(0), c.offset(1), bytes.byteLength, bytes.data);
END_METHOD
WEBGL_METHOD(checkFramebufferStatus) return c.number(c.gl->checkFramebufferStatus(c.u(0))); END_METHOD
INT_METHOD_1(clear)
WEBGL_METHOD(clearColor) c.gl->clearColor(c.f(0), c.f(1), c.f(2), c.f(3)); END_METHOD
WEBGL_METHOD(clearDepth) c.gl->clearDepth(c.f(0)); END_METHOD
WEBGL_METHOD(clearStencil) c.gl->clearStencil(c.i(0)); END_METHOD
WEBGL_METHOD(colorMask) c.gl->colorMask(c.b(0), c.b(1), c.b(2), c.b(3)); END_METHOD
OBJECT_METHOD(compileShader, shader)
WEBGL_METHOD(compressedTexImage2D)
  TypedArrayArg bytes(ctx, c.args[6]);
  c.gl->compressedTexImage2D(c.u(0), c.i(1), c.u(2), c.i(3), c.i(4), c.i(5), bytes.byteLength,
                             bytes.data);
END_METHOD
WEBGL_METHOD(compressedTexSubImage2D)
  TypedArrayArg bytes(ctx, c.args[7]);
  c.gl->compressedTexSubImage2D(c.u(0), c.i(1), c.i(2), c.i(3), c.i(4), c.i(5), c.u(6),
                                bytes.byteLength, bytes.data);
END_METHOD
WEBGL_METHOD(copyTexImage2D)
  c.gl->copyTexImage2D(c.u(0), c.i(1), c.u(2), c.i(3), c.i(4), c.i(5), c.i(6), c.i(7));
END_METHOD
WEBGL_METHOD(copyTexSubImage2D)
  c.gl->copyTexSubImage2D(c.u(0), c.i(1), c.i(2), c.i(3), c.i(4), c.i(5), c.i(6), c.i(7));
END_METHOD
WEBGL_METHOD(createBuffer) return c.handOut(c.gl->createBuffer()); END_METHOD
WEBGL_METHOD(createFramebuffer) return c.handOut(c.gl->createFramebuffer()); END_METHOD
WEBGL_METHOD(createProgram) return c.handOut(c.gl->createProgram()); END_METHOD
WEBGL_METHOD(createRenderbuffer) return c.handOut(c.gl->createRenderbuffer()); END_METHOD
WEBGL_METHOD(createShader) return c.handOut(c.gl->createShader(c.u(0))); END_METHOD
WEBGL_METHOD(createTexture) return c.handOut(c.gl->createTexture()); END_METHOD
INT_METHOD_1(cullFace)
OBJECT_METHOD(deleteBuffer, buffer)
OBJECT_METHOD(deleteFramebuffer, framebuffer)
OBJECT_METHOD(deleteProgram, program)
OBJECT_METHOD(deleteRenderbuffer, renderbuffer)
OBJECT_METHOD(deleteShader, shader)
OBJECT_METHOD(deleteTexture, texture)
INT_METHOD_1(depthFunc)
WEBGL_METHOD(depthMask) c.gl->depthMask(c.b(0)); END_METHOD
WEBGL_METHOD(depthRange) c.gl->depthRange(c.f(0), c.f(1)); END_METHOD
WEBGL_METHOD(detachShader) c.gl->detachShader(c.program(0), c.shader(1)); END_METHOD
INT_METHOD_1(disable)
INT_METHOD_1(disableVertexAttribArray)
WEBGL_METHOD(drawArrays) c.gl->drawArrays(c.u(0), c.i(1), c.i(2)); END_METHOD
WEBGL_METHOD(drawElements) c.gl->drawElements(c.u(0), c.i(1), c.u(2), c.offset(3)); END_METHOD
INT_METHOD_1(enable)
INT_METHOD_1(enableVertexAttribArray)
WEBGL_METHOD(finish) c.gl->finish(); END_METHOD
WEBGL_METHOD(flush) c.gl->flush(); END_METHOD
WEBGL_METHOD(framebufferRenderbuffer)
  c.gl->framebufferRenderbuffer(c.u(0), c.u(1), c.u(2), c.renderbuffer(3));
END_METHOD
WEBGL_METHOD(framebufferTexture2D)
  c.gl->framebufferTexture2D(c.u(0), c.u(1), c.u(2), c.texture(3), c.i(4));
END_METHOD
INT_METHOD_1(frontFace)
INT_METHOD_1(generateMipmap)

JSValueRef activeInfo(const Call& c, bool ok, const WebGLActiveInfo& info) {
  if (!ok) return JSValueMakeNull(c.ctx);
  ContextValue object = ContextValue(c.ctx, nullptr).newObject();
  object.setProperty(internedName(kNameName), c.string(info.name));
  object.setProperty(internedName(kNameSize), c.number(info.size));
  object.setProperty(internedName(kNameType), c.number(info.type));
  return object.value();
}

WEBGL_METHOD(getActiveAttrib)
  WebGLActiveInfo info;
  bool ok = c.gl->getActiveAttrib(c.program(0), c.u(1), &info);
  return activeInfo(c, ok, info);
END_METHOD
WEBGL_METHOD(getActiveUniform)
  WebGLActiveInfo info;
  bool ok = c.gl->getActiveUniform(c.program(0), c.u(1), &info);
  return activeInfo(c, ok, info);
END_METHOD
WEBGL_METHOD(getAttachedShaders)
  return scriptValueToJSValue(ctx, c.gl->getAttachedShaders(c.program(0)));
END_METHOD
WEBGL_METHOD(getAttribLocation) return c.number(c.gl->getAttribLocation(c.program(0), c.s(1))); END_METHOD
WEBGL_METHOD(getBufferParameter) return c.number(c.gl->getBufferParameter(c.u(0), c.u(1))); END_METHOD
WEBGL_METHOD(getContextAttributes) return c.number(c.gl->getContextAttributes()); END_METHOD
WEBGL_METHOD(getError) return c.number(c.gl->getError()); END_METHOD
WEBGL_METHOD(getExtension) return c.handOut(c.gl->getExtension(c.s(0))); END_METHOD
WEBGL_METHOD(getFramebufferAttachmentParameter)
  return scriptValueToJSValue(ctx, c.gl->getFramebufferAttachmentParameter(c.u(0), c.u(1), c.u(2)));
END_METHOD
WEBGL_METHOD(getParameter)
  ScriptValue value = c.gl->getParameter(c.u(0));
  return scriptValueToJSValue(ctx, value);
END_METHOD
WEBGL_METHOD(getProgramInfoLog) return c.string(c.gl->getProgramInfoLog(c.program(0))); END_METHOD
WEBGL_METHOD(getProgramParameter)
  ScriptValue value = c.gl->parameterValue(c.u(1), c.gl->getProgramParameter(c.program(0), c.u(1)));
  return scriptValueToJSValue(ctx, value);
END_METHOD
WEBGL_METHOD(getRenderbufferParameter)
  return c.number(c.gl->getRenderbufferParameter(c.u(0), c.u(1)));
END_METHOD
WEBGL_METHOD(getShaderInfoLog) return c.string(c.gl->getShaderInfoLog(c.shader(0))); END_METHOD
WEBGL_METHOD(getShaderParameter)
  ScriptValue value = c.gl->parameterValue(c.u(1), c.gl->getShaderParameter(c.shader(0), c.u(1)));
  return scriptValueToJSValue(ctx, value);
END_METHOD
WEBGL_METHOD(getShaderPrecisionFormat)
  int32_t lo = 0, hi = 0, precision = 0;
  c.gl->getShaderPrecisionFormat(c.u(0), c.u(1), &lo, &hi, &precision);
  ContextValue object = ContextValue(ctx, nullptr).newObject();
  object.setProperty(internedName(kNameRangeMin), c.number(lo));
  object.setProperty(internedName(kNameRangeMax), c.number(hi));
  object.setProperty(internedName(kNamePrecision), c.number(precision));
  return object.value();
END_METHOD
WEBGL_METHOD(getShaderSource)
  return scriptValueToJSValue(ctx, c.gl->getShaderSource(c.shader(0)));
END_METHOD
WEBGL_METHOD(getSupportedExtensions) return makeStringArray(ctx, c.gl->getSupportedExtensions()); END_METHOD
WEBGL_METHOD(getTexParameter) return c.number(c.gl->getTexParameter(c.u(0), c.u(1))); END_METHOD
WEBGL_METHOD(getUniform)
  return scriptValueToJSValue(ctx, c.gl->getUniform(c.program(0), c.location(1)));
END_METHOD
WEBGL_METHOD(getUniformLocation)
  ScriptValue value = c.gl->getUniformLocation(c.program(0), c.s(1));
  return scriptValueToJSValue(ctx, value);
END_METHOD
WEBGL_METHOD(getVertexAttrib)
  return scriptValueToJSValue(ctx, c.gl->getVertexAttrib(c.u(0), c.u(1)));
END_METHOD
WEBGL_METHOD(getVertexAttribOffset)
  return c.number(double(c.gl->getVertexAttribOffset(c.u(0), c.u(1))));
END_METHOD
INT_METHOD_2(hint)
WEBGL_METHOD(isBuffer) return c.boolean(c.gl->isBuffer(c.buffer(0))); END_METHOD
WEBGL_METHOD(isContextLost) return c.boolean(false); END_METHOD
WEBGL_METHOD(isEnabled) return c.boolean(c.gl->isEnabled(c.u(0))); END_METHOD
WEBGL_METHOD(isFramebuffer) return c.boolean(c.gl->isFramebuffer(c.framebuffer(0))); END_METHOD
WEBGL_METHOD(isProgram) return c.boolean(c.gl->isProgram(c.program(0))); END_METHOD
WEBGL_METHOD(isRenderbuffer) return c.boolean(c.gl->isRenderbuffer(c.renderbuffer(0))); END_METHOD
WEBGL_METHOD(isShader) return c.boolean(c.gl->isShader(c.shader(0))); END_METHOD
WEBGL_METHOD(isTexture) return c.boolean(c.gl->isTexture(c.texture(0))); END_METHOD
WEBGL_METHOD(lineWidth) c.gl->lineWidth(c.f(0)); END_METHOD
OBJECT_METHOD(linkProgram, program)
WEBGL_METHOD(pixelStorei) c.gl->pixelStorei(c.u(0), c.i(1)); END_METHOD
WEBGL_METHOD(polygonOffset) c.gl->polygonOffset(c.f(0), c.f(1)); END_METHOD
WEBGL_METHOD(readPixels)
  TypedArrayOutput out(ctx, c.args[6]);
  c.gl->readPixels(c.i(0), c.i(1), c.i(2), c.i(3), c.u(4), c.u(5), out.data, out.byteLength,
                   out.element);
END_METHOD
WEBGL_METHOD(renderbufferStorage) c.gl->renderbufferStorage(c.u(0), c.u(1), c.i(2), c.i(3)); END_METHOD
WEBGL_METHOD(sampleCoverage) c.gl->sampleCoverage(c.f(0), c.b(1)); END_METHOD
WEBGL_METHOD(scissor) c.gl->scissor(c.i(0), c.i(1), c.i(2), c.i(3)); END_METHOD
WEBGL_METHOD(shaderSource) c.gl->shaderSource(c.shader(0), c.s(1)); END_METHOD
WEBGL_METHOD(stencilFunc) c.gl->stencilFunc(c.u(0), c.i(1), c.u(2)); END_METHOD
WEBGL_METHOD(stencilFuncSeparate) c.gl->stencilFuncSeparate(c.u(0), c.u(1), c.i(2), c.u(3)); END_METHOD
INT_METHOD_1(stencilMask)
INT_METHOD_2(stencilMaskSeparate)
INT_METHOD_3(stencilOp)
INT_METHOD_4(stencilOpSeparate)
WEBGL_METHOD(texImage2D)
  if (argc == 9) {
    TypedArrayArg bytes(ctx, c.args[8]);
    c.gl->texImage2D(c.u(0), c.i(1), c.u(2), c.i(3), c.i(4), c.i(5), c.u(6), c.u(7), bytes.data,
                     bytes.byteLength);
  } else if (argc == 6) {
    c.gl->texImage2D(c.u(0), c.i(1), c.u(2), c.u(3), c.u(4), c.image(5));
  }
END_METHOD
WEBGL_METHOD(texImage2D_canvas)
  c.gl->texImage2D(c.u(0), c.i(1), c.u(2), c.u(3), c.u(4), c.canvas(5));
END_METHOD
WEBGL_METHOD(texParameterf) c.gl->texParameterf(c.u(0), c.u(1), c.f(2)); END_METHOD
WEBGL_METHOD(texParameteri) c.gl->texParameteri(c.u(0), c.u(1), c.i(2)); END_METHOD
WEBGL_METHOD(texSubImage2D)
  if (argc == 9) {
    TypedArrayArg bytes(ctx, c.args[8]);
    c.gl->texSubImage2D(c.u(0), c.i(1), c.i(2), c.i(3), c.i(4), c.i(5), c.u(6), c.u(7), bytes.data,
                        bytes.byteLength);
  } else if (argc == 7) {
    c.gl->texSubImage2D(c.u(0), c.i(1), c.i(2), c.i(3), c.u(4), c.u(5), c.image(6));
  }
END_METHOD
WEBGL_METHOD(texSubImage2D_canvas)
  c.gl->texSubImage2D(c.u(0), c.i(1), c.i(2), c.i(3), c.u(4), c.u(5), c.canvas(6));
END_METHOD

#define UNIFORM_F(name, n, ...) WEBGL_METHOD(name) c.gl->name(c.location(0), __VA_ARGS__); END_METHOD
#define UNIFORM_FV(name)                                                       \
  WEBGL_METHOD(name)                                                           \
    TypedArrayArg list = TypedArrayArg::fromFloat32List(ctx, c.args[1]);       \
    c.gl->name(c.location(0), static_cast<const float*>(list.data),            \
               uint32_t(list.byteLength / 4));                                 \
  END_METHOD
#define UNIFORM_IV(name)                                                       \
  WEBGL_METHOD(name)                                                           \
    TypedArrayArg list = TypedArrayArg::fromInt32List(ctx, c.args[1]);         \
    c.gl->name(c.location(0), static_cast<const int32_t*>(list.data),          \
               uint32_t(list.byteLength / 4));                                 \
  END_METHOD
#define UNIFORM_MATRIX(name)                                                   \
  WEBGL_METHOD(name)                                                           \
    TypedArrayArg list = TypedArrayArg::fromFloat32List(ctx, c.args[2]);       \
    c.gl->name(c.location(0), c.b(1), static_cast<const float*>(list.data),    \
               uint32_t(list.byteLength / 4));                                 \
  END_METHOD
#define ATTRIB_FV(name)                                                        \
  WEBGL_METHOD(name)                                                           \
    TypedArrayArg list = TypedArrayArg::fromFloat32List(ctx, c.args[1]);       \
    c.gl->name(c.u(0), static_cast<const float*>(list.data),                   \
               uint32_t(list.byteLength / 4));                                 \
  END_METHOD

UNIFORM_F(uniform1f, 1, c.f(1))
UNIFORM_FV(uniform1fv)
UNIFORM_F(uniform1i, 1, c.i(1))
UNIFORM_IV(uniform1iv)
UNIFORM_F(uniform2f, 2, c.f(1), c.f(2))
UNIFORM_FV(uniform2fv)
UNIFORM_F(uniform2i, 2, c.i(1), c.i(2))
UNIFORM_IV(uniform2iv)
UNIFORM_F(uniform3f, 3, c.f(1), c.f(2), c.f(3))
UNIFORM_FV(uniform3fv)
UNIFORM_F(uniform3i, 3, c.i(1), c.i(2), c.i(3))
UNIFORM_IV(uniform3iv)
UNIFORM_F(uniform4f, 4, c.f(1), c.f(2), c.f(3), c.f(4))
UNIFORM_FV(uniform4fv)
UNIFORM_F(uniform4i, 4, c.i(1), c.i(2), c.i(3), c.i(4))
UNIFORM_IV(uniform4iv)
UNIFORM_MATRIX(uniformMatrix2fv)
UNIFORM_MATRIX(uniformMatrix3fv)
UNIFORM_MATRIX(uniformMatrix4fv)
OBJECT_METHOD(useProgram, program)
OBJECT_METHOD(validateProgram, program)
WEBGL_METHOD(vertexAttrib1f) c.gl->vertexAttrib1f(c.u(0), c.f(1)); END_METHOD
ATTRIB_FV(vertexAttrib1fv)
WEBGL_METHOD(vertexAttrib2f) c.gl->vertexAttrib2f(c.u(0), c.f(1), c.f(2)); END_METHOD
ATTRIB_FV(vertexAttrib2fv)
WEBGL_METHOD(vertexAttrib3f) c.gl->vertexAttrib3f(c.u(0), c.f(1), c.f(2), c.f(3)); END_METHOD
ATTRIB_FV(vertexAttrib3fv)
WEBGL_METHOD(vertexAttrib4f) c.gl->vertexAttrib4f(c.u(0), c.f(1), c.f(2), c.f(3), c.f(4)); END_METHOD
ATTRIB_FV(vertexAttrib4fv)
WEBGL_METHOD(vertexAttribPointer)
  c.gl->vertexAttribPointer(c.u(0), c.i(1), c.u(2), c.b(3), c.i(4), c.offset(5));
END_METHOD
WEBGL_METHOD(viewport) c.gl->viewport(c.i(0), c.i(1), c.i(2), c.i(3)); END_METHOD
WEBGL_METHOD(toTempFilePathSync)
  return c.string(c.gl->toTempFilePathSync(c.i(0), c.i(1), c.i(2), c.i(3), c.i(4), c.i(5), c.b(6),
                                           c.args.toNumber(7)));
END_METHOD

#define ENTRY(name) {#name, m_##name, kJSPropertyAttributeDontDelete}

const JSStaticFunction kMethods[] = {
    ENTRY(drawToDrawingBuffer), ENTRY(activeTexture), ENTRY(attachShader),
    ENTRY(bindAttribLocation), ENTRY(bindBuffer), ENTRY(bindFramebuffer),
    ENTRY(bindRenderbuffer), ENTRY(bindTexture), ENTRY(blendColor),
    ENTRY(blendEquation), ENTRY(blendEquationSeparate), ENTRY(blendFunc),
    ENTRY(blendFuncSeparate), ENTRY(bufferData), ENTRY(bufferSubData),
    ENTRY(checkFramebufferStatus), ENTRY(clear), ENTRY(clearColor),
    ENTRY(clearDepth), ENTRY(clearStencil), ENTRY(colorMask),
    ENTRY(compileShader), ENTRY(compressedTexImage2D), ENTRY(compressedTexSubImage2D),
    ENTRY(copyTexImage2D), ENTRY(copyTexSubImage2D), ENTRY(createBuffer),
    ENTRY(createFramebuffer), ENTRY(createProgram), ENTRY(createRenderbuffer),
    ENTRY(createShader), ENTRY(createTexture), ENTRY(cullFace),
    ENTRY(deleteBuffer), ENTRY(deleteFramebuffer), ENTRY(deleteProgram),
    ENTRY(deleteRenderbuffer), ENTRY(deleteShader), ENTRY(deleteTexture),
    ENTRY(depthFunc), ENTRY(depthMask), ENTRY(depthRange),
    ENTRY(detachShader), ENTRY(disable), ENTRY(disableVertexAttribArray),
    ENTRY(drawArrays), ENTRY(drawElements), ENTRY(enable),
    ENTRY(enableVertexAttribArray), ENTRY(finish), ENTRY(flush),
    ENTRY(framebufferRenderbuffer), ENTRY(framebufferTexture2D), ENTRY(frontFace),
    ENTRY(generateMipmap), ENTRY(getActiveAttrib), ENTRY(getActiveUniform),
    ENTRY(getAttachedShaders), ENTRY(getAttribLocation), ENTRY(getBufferParameter),
    ENTRY(getContextAttributes), ENTRY(getError), ENTRY(getExtension),
    ENTRY(getFramebufferAttachmentParameter), ENTRY(getParameter), ENTRY(getProgramInfoLog),
    ENTRY(getProgramParameter), ENTRY(getRenderbufferParameter), ENTRY(getShaderInfoLog),
    ENTRY(getShaderParameter), ENTRY(getShaderPrecisionFormat), ENTRY(getShaderSource),
    ENTRY(getSupportedExtensions), ENTRY(getTexParameter), ENTRY(getUniform),
    ENTRY(getUniformLocation), ENTRY(getVertexAttrib), ENTRY(getVertexAttribOffset),
    ENTRY(hint), ENTRY(isBuffer), ENTRY(isContextLost),
    ENTRY(isEnabled), ENTRY(isFramebuffer), ENTRY(isProgram),
    ENTRY(isRenderbuffer), ENTRY(isShader), ENTRY(isTexture),
    ENTRY(lineWidth), ENTRY(linkProgram), ENTRY(pixelStorei),
    ENTRY(polygonOffset), ENTRY(readPixels), ENTRY(renderbufferStorage),
    ENTRY(sampleCoverage), ENTRY(scissor), ENTRY(shaderSource),
    ENTRY(stencilFunc), ENTRY(stencilFuncSeparate), ENTRY(stencilMask),
    ENTRY(stencilMaskSeparate), ENTRY(stencilOp), ENTRY(stencilOpSeparate),
    ENTRY(texImage2D), ENTRY(texImage2D_canvas), ENTRY(texParameterf),
    ENTRY(texParameteri), ENTRY(texSubImage2D), ENTRY(texSubImage2D_canvas),
    ENTRY(uniform1f), ENTRY(uniform1fv), ENTRY(uniform1i),
    ENTRY(uniform1iv), ENTRY(uniform2f), ENTRY(uniform2fv),
    ENTRY(uniform2i), ENTRY(uniform2iv), ENTRY(uniform3f),
    ENTRY(uniform3fv), ENTRY(uniform3i), ENTRY(uniform3iv),
    ENTRY(uniform4f), ENTRY(uniform4fv), ENTRY(uniform4i),
    ENTRY(uniform4iv), ENTRY(uniformMatrix2fv), ENTRY(uniformMatrix3fv),
    ENTRY(uniformMatrix4fv), ENTRY(useProgram), ENTRY(validateProgram),
    ENTRY(vertexAttrib1f), ENTRY(vertexAttrib1fv), ENTRY(vertexAttrib2f),
    ENTRY(vertexAttrib2fv), ENTRY(vertexAttrib3f), ENTRY(vertexAttrib3fv),
    ENTRY(vertexAttrib4f), ENTRY(vertexAttrib4fv), ENTRY(vertexAttribPointer),
    ENTRY(viewport), ENTRY(toTempFilePathSync),
    {nullptr, nullptr, 0},
};

#undef ENTRY

}  // namespace

JSClassRef webglContextClass() {
  static JSClassRef cls = [] {
    JSClassRef made = createScriptClass("WebGLRenderingContext", nullptr, nullptr, kMethods);
    webglScriptClasses().renderingContext = made;
    makeWebGLObjectClasses();
    return made;
  }();
  return cls;
}

size_t webglContextMethodCount() { return sizeof(kMethods) / sizeof(kMethods[0]) - 1; }

void installWebGLContextClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, webglContextClass(),
                               "WebGLRenderingContext", rejectConstructor);
}

}  // namespace vorel
