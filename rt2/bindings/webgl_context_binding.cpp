/*
 * Gives scripts the WebGL rendering context class: converts script arguments to native values,
 * calls the rendering context and converts its answer back. The methods written out here are those
 * that build a result object, take several argument forms or need a fixed reading order; the class
 * is made from a method table that the build completes. The class and the WebGL object classes are
 * made together on the first request. Installing the class triggers that request, and scripts
 * cannot construct a context themselves.
 */
#include "rt2/bindings/webgl_context_binding.h"

#include <iterator>
#include <string>

#include "rt2/bindings/image_binding.h"
#include "rt2/bindings/webgl_classes.h"
#include "rt2/bindings/webgl_methods_table.h"
#include "rt2/core/core_object.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/render/image/image.h"
#include "rt2/render/webgl/webgl_objects.h"
#include "rt2/render/webgl/webgl_rendering_context.h"
#include "rt2/render/webgl/webgl_script_classes.h"

namespace vorel {

namespace {

WebGLProgram* programOf(const ScriptArgs& args, size_t n) {
  return boundObjectAs<WebGLProgram>(args.ctx(), args[n], webglProgramClass());
}

WebGLShader* shaderOf(const ScriptArgs& args, size_t n) {
  return boundObjectAs<WebGLShader>(args.ctx(), args[n], webglShaderClass());
}

Image* imageOf(const ScriptArgs& args, size_t n) {
  return boundObjectAs<Image>(args.ctx(), args[n], imageScriptClass());
}

// Builds the name, size and type object shared by attribute and uniform queries. A failed query
// becomes null, and the info is then never read.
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
JSValueRef bufferData(JSContextRef ctx, WebGLRenderingContext& gl, const ScriptArgs& args) {
  // The numbers go into locals first because C++ leaves the evaluation order of call arguments
  // open; converting inside the call could read the array before a valueOf detaches it.
  const uint32_t target = args.toUInt(0), usage = args.toUInt(2);
  ScriptValue data = ContextValue(ctx, args[1]).toScriptValue();
  gl.bufferData(target, data, usage);
  return JSValueMakeUndefined(ctx);
}

JSValueRef getActiveAttrib(JSContextRef ctx, WebGLRenderingContext& gl, const ScriptArgs& args) {
  WebGLActiveInfo info;
  bool ok = gl.getActiveAttrib(programOf(args, 0), args.toUInt(1), &info);
  return activeInfo(ctx, ok, info);
}

JSValueRef getActiveUniform(JSContextRef ctx, WebGLRenderingContext& gl, const ScriptArgs& args) {
  WebGLActiveInfo info;
  bool ok = gl.getActiveUniform(programOf(args, 0), args.toUInt(1), &info);
  return activeInfo(ctx, ok, info);
}

JSValueRef getProgramParameter(JSContextRef ctx, WebGLRenderingContext& gl, const ScriptArgs& args) {
  // The inner call fetches the raw value and parameterValue turns it into a script value according
  // to the same parameter name, so both must be given argument 1.
  ScriptValue value = gl.parameterValue(args.toUInt(1), gl.getProgramParameter(programOf(args, 0), args.toUInt(1)));
  return scriptValueToJSValue(ctx, value);
}

JSValueRef getShaderParameter(JSContextRef ctx, WebGLRenderingContext& gl, const ScriptArgs& args) {
  ScriptValue value = gl.parameterValue(args.toUInt(1), gl.getShaderParameter(shaderOf(args, 0), args.toUInt(1)));
  return scriptValueToJSValue(ctx, value);
}

JSValueRef getShaderPrecisionFormat(JSContextRef ctx, WebGLRenderingContext& gl, const ScriptArgs& args) {
  // The zeros are what the script sees for any output the query leaves unwritten; the result is an
  // object in every case, not null.
  int32_t lo = 0, hi = 0, precision = 0;
  gl.getShaderPrecisionFormat(args.toUInt(0), args.toUInt(1), &lo, &hi, &precision);
  ContextValue object = ContextValue(ctx, nullptr).newObject();
  object.setProperty(internedName(kNameRangeMin), makeJSNumber(lo));
  object.setProperty(internedName(kNameRangeMax), makeJSNumber(hi));
  object.setProperty(internedName(kNamePrecision), makeJSNumber(precision));
  return object.value();
}

JSValueRef getSupportedExtensions(JSContextRef ctx, WebGLRenderingContext& gl, const ScriptArgs&) {
  return makeStringArray(ctx, gl.getSupportedExtensions());
}

// Answers false without consulting the context, so script code that waits for a lost context never
// takes that path.
JSValueRef isContextLost(JSContextRef ctx, WebGLRenderingContext&, const ScriptArgs&) {
  return JSValueMakeBoolean(ctx, false);
}

// The pixels of an upload: null for none, the bytes of a view (an empty
// or detached one has none to read, and is too small for any texel).
const void* pixelsOf(const TypedArrayArg& bytes) {
  // Its address only serves as a non-null pointer, which keeps an empty view distinct from an
  // absent one; the byte length passed beside it keeps it from being read as pixels.
  static const uint8_t kNoBytes = 0;
  return bytes.data ? bytes.data : bytes.element != kElementNone ? &kNoBytes : nullptr;
}

// The argument count picks the form. Nine arguments carry size, border and a pixel view at index
// 8; six carry format and type at 3 and 4 and an image at 5. With another count nothing is
// uploaded, and the script gets undefined either way.
JSValueRef texImage2D(JSContextRef ctx, WebGLRenderingContext& gl, const ScriptArgs& args) {
  if (args.count() == 9) {
    const uint32_t target = args.toUInt(0), internalFormat = args.toUInt(2), format = args.toUInt(6),
                   type = args.toUInt(7);
    const int32_t level = args.toInt(1), width = args.toInt(3), height = args.toInt(4), border = args.toInt(5);
    // Must stay below the numeric conversions, so that the pointer and length describe the view as
    // it is after their script code has run.
    TypedArrayArg bytes(ctx, args[8]);
    gl.texImage2D(target, level, internalFormat, width, height, border, format, type, pixelsOf(bytes),
                  bytes.byteLength);
  } else if (args.count() == 6) {
    gl.texImage2D(args.toUInt(0), args.toInt(1), args.toUInt(2), args.toUInt(3), args.toUInt(4), imageOf(args, 5));
  }
  return JSValueMakeUndefined(ctx);
}

// Offsets take the place of the internal format and border: nine arguments end in a pixel view,
// seven in an image at index 6. Other counts do nothing.
JSValueRef texSubImage2D(JSContextRef ctx, WebGLRenderingContext& gl, const ScriptArgs& args) {
  if (args.count() == 9) {
    const uint32_t target = args.toUInt(0), format = args.toUInt(6), type = args.toUInt(7);
    const int32_t level = args.toInt(1), x = args.toInt(2), y = args.toInt(3), width = args.toInt(4),
                  height = args.toInt(5);
    TypedArrayArg bytes(ctx, args[8]);
    gl.texSubImage2D(target, level, x, y, width, height, format, type, pixelsOf(bytes), bytes.byteLength);
  } else if (args.count() == 7) {
    gl.texSubImage2D(args.toUInt(0), args.toInt(1), args.toInt(2), args.toInt(3), args.toUInt(4), args.toUInt(5),
                     imageOf(args, 6));
  }
  return JSValueMakeUndefined(ctx);
}

}  // namespace webgl_methods

JSClassRef webglContextClass() {
  // The static initialiser runs once, so later calls return the same class and the object classes
  // are not made again. The class is also recorded in the shared class table.
  static JSClassRef cls = [] {
    JSClassRef made = createScriptClass("WebGLRenderingContext", nullptr, nullptr, kWebGLContextMethods);
    webglScriptClasses().renderingContext = made;
    makeWebGLObjectClasses();
    return made;
  }();
  return cls;
}

// Leaves out the entry that ends the table: a table of 4 entries holds 3 methods.
size_t webglContextMethodCount() { return std::size(kWebGLContextMethods) - 1; }

void installWebGLContextClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, webglContextClass(),
                               "WebGLRenderingContext", rejectConstructor);
}

}  // namespace vorel
