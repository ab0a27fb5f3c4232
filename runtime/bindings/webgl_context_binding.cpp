#include "runtime/bindings/webgl_context_binding.h"

#include <iterator>
#include <string>

#include "runtime/bindings/argument_type_error.h"
#include "runtime/bindings/image_binding.h"
#include "runtime/bindings/webgl_classes.h"
#include "runtime/bindings/webgl_methods_table.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_value.h"
#include "runtime/render/image/image.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"
#include "runtime/render/webgl/webgl_script_classes.h"

namespace vorel {

namespace {

constexpr const char* kClassName = "WebGLRenderingContext";

// The program (shader) a method's first argument must be: anything else
// throws TypeError, null and undefined too, and gives null.
WebGLProgram* programOf(const ScriptArgs& args, const char* method, JSValueRef* exception) {
  auto* program = boundObjectAs<WebGLProgram>(args.ctx(), args[0], webglProgramClass());
  if (!program) throwArgumentTypeError(args.ctx(), exception, method, kClassName, 1, "WebGLProgram");
  return program;
}

WebGLShader* shaderOf(const ScriptArgs& args, const char* method, JSValueRef* exception) {
  auto* shader = boundObjectAs<WebGLShader>(args.ctx(), args[0], webglShaderClass());
  if (!shader) throwArgumentTypeError(args.ctx(), exception, method, kClassName, 1, "WebGLShader");
  return shader;
}

JSValueRef throwUploadError(JSContextRef ctx, JSValueRef* exception, const char* method, const std::string& why) {
  *exception = makeTypeError(ctx, std::string("Failed to execute '") + method + "' on '" + kClassName + "': " + why);
  return JSValueMakeUndefined(ctx);
}

// The form of a texImage2D or texSubImage2D call, chosen by its count of
// arguments as the browser chooses among them: the image form (`imageCount`
// arguments), the pixels form (9, any more unread), or none (fewer than
// the image form, or between the two: TypeError).
enum class UploadForm { kImage, kPixels, kNone };

UploadForm uploadForm(const ScriptArgs& args, size_t imageCount, const char* method, JSValueRef* exception) {
  if (args.count() >= 9) return UploadForm::kPixels;
  if (args.count() == imageCount) return UploadForm::kImage;
  throwUploadError(args.ctx(), exception, method,
                   args.count() < imageCount ? std::to_string(imageCount) + " arguments required, but only " +
                                                   std::to_string(args.count()) + " present."
                                             : std::string("Overload resolution failed."));
  return UploadForm::kNone;
}

// The image of an upload from an image source: the script side hands
// over an element's native image, and anything it does not know as a
// source unchanged, which is no source (null too): TypeError.
Image* imageOf(const ScriptArgs& args, size_t n, const char* method, JSValueRef* exception) {
  auto* image = boundObjectAs<Image>(args.ctx(), args[n], imageScriptClass());
  if (!image) throwUploadError(args.ctx(), exception, method, "Overload resolution failed.");
  return image;
}

// Whether an upload's pixels are a view of bytes (a typed array or a
// DataView), null or undefined; anything else throws TypeError.
bool pixelsArgumentOk(const ScriptArgs& args, size_t n, const TypedArrayArg& bytes, const char* method,
                      JSValueRef* exception) {
  if (args.isNullOrUndefined(n) || (bytes.element != kElementNone && bytes.element != kElementBytes)) return true;
  JSContextRef ctx = args.ctx();
  ContextValue dataView = ContextValue(ctx, JSContextGetGlobalObject(ctx)).getProperty("DataView");
  if (args.isObject(n) && dataView.isObject() &&
      JSValueIsInstanceOfConstructor(ctx, args[n], JSValueToObject(ctx, dataView.value(), nullptr), nullptr)) {
    return true;
  }
  throwArgumentTypeError(ctx, exception, method, kClassName, static_cast<int>(n + 1), "ArrayBufferView");
  return false;
}

JSValueRef activeInfo(JSContextRef ctx, bool ok, const WebGLActiveInfo& info) {
  if (!ok) return JSValueMakeNull(ctx);
  ContextValue object = ContextValue(ctx, nullptr).newObject();
  object.setProperty(internedName(kNameName), stdStringToJSValue(ctx, info.name));
  object.setProperty(internedName(kNameSize), makeJSNumber(info.size));
  object.setProperty(internedName(kNameType), makeJSNumber(info.type));
  return object.value();
}

}  // namespace

// The methods that do more than read their arguments and call one member
// (the build makes the others from webgl_methods.txt).
namespace webgl_methods {

// Array arguments are read after the numbers: a number's valueOf may
// detach the array (transfer), and the call must then see an empty view,
// not the memory the array had.
JSValueRef bufferData(JSContextRef ctx, WebGLRenderingContext& gl, JSObjectRef, const ScriptArgs& args,
                      JSValueRef* exception) {
  const uint32_t target = args.toUInt(0), usage = args.toUInt(2);
  ScriptValue data = ContextValue(ctx, args[1]).toScriptValue();
  gl.bufferData(target, data, usage);
  return JSValueMakeUndefined(ctx);
}

JSValueRef getActiveAttrib(JSContextRef ctx, WebGLRenderingContext& gl, JSObjectRef, const ScriptArgs& args,
                           JSValueRef* exception) {
  WebGLProgram* program = programOf(args, "getActiveAttrib", exception);
  if (!program) return JSValueMakeUndefined(ctx);
  WebGLActiveInfo info;
  bool ok = gl.getActiveAttrib(program, args.toUInt(1), &info);
  return activeInfo(ctx, ok, info);
}

JSValueRef getActiveUniform(JSContextRef ctx, WebGLRenderingContext& gl, JSObjectRef, const ScriptArgs& args,
                            JSValueRef* exception) {
  WebGLProgram* program = programOf(args, "getActiveUniform", exception);
  if (!program) return JSValueMakeUndefined(ctx);
  WebGLActiveInfo info;
  bool ok = gl.getActiveUniform(program, args.toUInt(1), &info);
  return activeInfo(ctx, ok, info);
}

JSValueRef getProgramParameter(JSContextRef ctx, WebGLRenderingContext& gl, JSObjectRef, const ScriptArgs& args,
                               JSValueRef* exception) {
  WebGLProgram* program = programOf(args, "getProgramParameter", exception);
  if (!program) return JSValueMakeUndefined(ctx);
  ScriptValue value = gl.parameterValue(args.toUInt(1), gl.getProgramParameter(program, args.toUInt(1)));
  return scriptValueToJSValue(ctx, value);
}

JSValueRef getShaderParameter(JSContextRef ctx, WebGLRenderingContext& gl, JSObjectRef, const ScriptArgs& args,
                              JSValueRef* exception) {
  WebGLShader* shader = shaderOf(args, "getShaderParameter", exception);
  if (!shader) return JSValueMakeUndefined(ctx);
  ScriptValue value = gl.parameterValue(args.toUInt(1), gl.getShaderParameter(shader, args.toUInt(1)));
  return scriptValueToJSValue(ctx, value);
}

JSValueRef getShaderPrecisionFormat(JSContextRef ctx, WebGLRenderingContext& gl, JSObjectRef, const ScriptArgs& args,
                                    JSValueRef* exception) {
  int32_t lo = 0, hi = 0, precision = 0;
  gl.getShaderPrecisionFormat(args.toUInt(0), args.toUInt(1), &lo, &hi, &precision);
  ContextValue object = ContextValue(ctx, nullptr).newObject();
  object.setProperty(internedName(kNameRangeMin), makeJSNumber(lo));
  object.setProperty(internedName(kNameRangeMax), makeJSNumber(hi));
  object.setProperty(internedName(kNamePrecision), makeJSNumber(precision));
  return object.value();
}

JSValueRef getSupportedExtensions(JSContextRef ctx, WebGLRenderingContext& gl, JSObjectRef, const ScriptArgs&,
                                  JSValueRef*) {
  return makeStringArray(ctx, gl.getSupportedExtensions());
}

JSValueRef isContextLost(JSContextRef ctx, WebGLRenderingContext&, JSObjectRef, const ScriptArgs&, JSValueRef*) {
  return JSValueMakeBoolean(ctx, false);
}

// The pixels of an upload: null for none, the bytes of a view (an empty
// or detached one has none to read, and is too small for any texel).
const void* pixelsOf(const TypedArrayArg& bytes) {
  static const uint8_t kNoBytes = 0;
  return bytes.data ? bytes.data : bytes.element != kElementNone ? &kNoBytes : nullptr;
}

JSValueRef texImage2D(JSContextRef ctx, WebGLRenderingContext& gl, JSObjectRef, const ScriptArgs& args,
                      JSValueRef* exception) {
  const UploadForm form = uploadForm(args, 6, "texImage2D", exception);
  if (form == UploadForm::kPixels) {
    const uint32_t target = args.toUInt(0), internalFormat = args.toUInt(2), format = args.toUInt(6),
                   type = args.toUInt(7);
    const int32_t level = args.toInt(1), width = args.toInt(3), height = args.toInt(4), border = args.toInt(5);
    TypedArrayArg bytes(ctx, args[8]);
    if (!pixelsArgumentOk(args, 8, bytes, "texImage2D", exception)) return JSValueMakeUndefined(ctx);
    gl.texImage2D(target, level, internalFormat, width, height, border, format, type, pixelsOf(bytes),
                  bytes.byteLength);
  } else if (form == UploadForm::kImage) {
    const uint32_t target = args.toUInt(0), internalFormat = args.toUInt(2), format = args.toUInt(3),
                   type = args.toUInt(4);
    const int32_t level = args.toInt(1);
    Image* image = imageOf(args, 5, "texImage2D", exception);
    if (image) gl.texImage2D(target, level, internalFormat, format, type, image);
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef texSubImage2D(JSContextRef ctx, WebGLRenderingContext& gl, JSObjectRef, const ScriptArgs& args,
                         JSValueRef* exception) {
  const UploadForm form = uploadForm(args, 7, "texSubImage2D", exception);
  if (form == UploadForm::kPixels) {
    const uint32_t target = args.toUInt(0), format = args.toUInt(6), type = args.toUInt(7);
    const int32_t level = args.toInt(1), x = args.toInt(2), y = args.toInt(3), width = args.toInt(4),
                  height = args.toInt(5);
    TypedArrayArg bytes(ctx, args[8]);
    if (!pixelsArgumentOk(args, 8, bytes, "texSubImage2D", exception)) return JSValueMakeUndefined(ctx);
    gl.texSubImage2D(target, level, x, y, width, height, format, type, pixelsOf(bytes), bytes.byteLength);
  } else if (form == UploadForm::kImage) {
    const uint32_t target = args.toUInt(0), format = args.toUInt(4), type = args.toUInt(5);
    const int32_t level = args.toInt(1), x = args.toInt(2), y = args.toInt(3);
    Image* image = imageOf(args, 6, "texSubImage2D", exception);
    if (image) gl.texSubImage2D(target, level, x, y, format, type, image);
  }
  return JSValueMakeUndefined(ctx);
}

}  // namespace webgl_methods

JSClassRef webglContextClass() {
  static JSClassRef cls = [] {
    JSClassRef made = createScriptClass("WebGLRenderingContext", nullptr, nullptr, kWebGLContextMethods);
    webglScriptClasses().renderingContext = made;
    makeWebGLObjectClasses();
    return made;
  }();
  return cls;
}

size_t webglContextMethodCount() { return std::size(kWebGLContextMethods) - 1; }

void installWebGLContextClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, webglContextClass(),
                               "WebGLRenderingContext", rejectConstructor);
}

}  // namespace vorel
