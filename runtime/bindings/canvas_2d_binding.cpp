// The script class CanvasRenderingContext2D: thin methods that read their
// arguments by position and call the native 2D context (the build makes
// most of them from canvas_2d_methods.txt). Scripts never construct it;
// wrappers are made when a canvas hands its context out. A method called on
// anything but a 2D context wrapper does nothing.

#include "runtime/bindings/canvas_2d_binding.h"

#include <JavaScriptCore/JavaScript.h>

#include "runtime/bindings/canvas_2d_methods_table.h"
#include "runtime/bindings/image_binding.h"
#include "runtime/bindings/script_families.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_value.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/render/canvas2d/canvas_2d_script_class.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/image/image.h"

namespace vorel {

namespace {

// NaN and the infinities stay as they are: the context ignores a call with
// an argument that is not finite.
float numberOf(const ScriptArgs& args, size_t i) {
  return static_cast<float>(jsValueToNumber(args.ctx(), args[i]));
}

// The numbers after the first argument of a draw: 2, 4 or 8 of them for
// argument counts 3, 5 and 9; 0 for any other count.
int drawNumbers(const ScriptArgs& args, float numbers[8]) {
  size_t count = args.count();
  if (count != 3 && count != 5 && count != 9) return 0;
  for (size_t k = 1; k < count; ++k) numbers[k - 1] = numberOf(args, k);
  return static_cast<int>(count - 1);
}

}  // namespace

// The methods that do more than read their arguments and call one member
// (the build makes the others from canvas_2d_methods.txt).
namespace canvas_2d_methods {

JSValueRef nativeDrawImage(JSContextRef ctx, CanvasRenderingContext2D& c, const ScriptArgs& args) {
  float numbers[8];
  int count = drawNumbers(args, numbers);
  if (count == 0) return JSValueMakeUndefined(ctx);
  Image* image = boundObjectAs<Image>(ctx, args[0], imageScriptClass());
  c.nativeDrawImage(image, numbers, count);
  return JSValueMakeUndefined(ctx);
}

JSValueRef nativeDrawCanvas(JSContextRef ctx, CanvasRenderingContext2D& c, const ScriptArgs& args) {
  float numbers[8];
  int count = drawNumbers(args, numbers);
  if (count == 0) return JSValueMakeUndefined(ctx);
  auto* canvas = dynamic_cast<HTMLCanvasElement*>(boundObjectOf(ctx, args[0], nullptr));
  c.nativeDrawCanvas(canvas, numbers, count);
  return JSValueMakeUndefined(ctx);
}

JSValueRef nativeSetFillStyle(JSContextRef ctx, CanvasRenderingContext2D& c, const ScriptArgs& args) {
  if (args.count() == 1) {
    c.nativeSetFillStyle(args.toUInt(0));
  } else if (args.count() == 2) {
    const int32_t kind = args.toInt(0);  // before the bytes: its valueOf may detach them
    TypedArrayArg bytes(ctx, args[1]);
    c.nativeSetFillStyle(kind, static_cast<const uint8_t*>(bytes.data), bytes.byteLength);
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef nativeSetStrokeStyle(JSContextRef ctx, CanvasRenderingContext2D& c, const ScriptArgs& args) {
  if (args.count() == 1) {
    c.nativeSetStrokeStyle(args.toUInt(0));
  } else if (args.count() == 2) {
    const int32_t kind = args.toInt(0);  // before the bytes: its valueOf may detach them
    TypedArrayArg bytes(ctx, args[1]);
    c.nativeSetStrokeStyle(kind, static_cast<const uint8_t*>(bytes.data), bytes.byteLength);
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef nativeArc(JSContextRef ctx, CanvasRenderingContext2D& c, const ScriptArgs& args) {
  c.nativeArc(args.toBool(5), numberOf(args, 0), numberOf(args, 1), numberOf(args, 2), numberOf(args, 3),
              numberOf(args, 4));
  return JSValueMakeUndefined(ctx);
}

}  // namespace canvas_2d_methods

// The class holds no functions of its own: its methods are plain
// functions on its prototype (installCanvas2DClass), which a page may
// replace and delete as it can a browser's. The engine keeps a class's
// own functions whatever a script deletes.
JSClassRef canvas2DClass() {
  static JSClassRef cls = createScriptClass("CanvasRenderingContext2D", nullptr, nullptr, nullptr);
  return cls;
}

void installCanvas2DClass(const ScriptInstallSite& site) {
  canvas2DScriptClass.set(canvas2DClass());
  ClassConstructor constructor(site.ctx, site.vorelNative, canvas2DClass(), "CanvasRenderingContext2D",
                               rejectConstructor);
  JSStringRef prototypeName = JSStringCreateWithUTF8CString("prototype");
  JSValueRef prototype = JSObjectGetProperty(site.ctx, constructor.constructor(), prototypeName, nullptr);
  JSStringRelease(prototypeName);
  if (!prototype || !JSValueIsObject(site.ctx, prototype)) return;
  ContextValue methods(site.ctx, JSValueToObject(site.ctx, prototype, nullptr));
  for (const JSStaticFunction* method = kCanvas2DMethods; method->name; ++method) {
    const ContextValue::FunctionSpec spec = {method->name, method->callAsFunction};
    methods.defineFunctions(&spec, 1);
  }
}

}  // namespace vorel
