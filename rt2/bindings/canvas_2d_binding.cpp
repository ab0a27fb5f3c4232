// The script class CanvasRenderingContext2D: thin methods that read their
// arguments by position and call the native 2D context. Scripts never
// construct it; wrappers are made when a canvas hands its context out. A
// method called on anything but a 2D context wrapper does nothing.

#include <JavaScriptCore/JavaScript.h>

#include "rt2/bindings/image_binding.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/core_object.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/io/html_canvas_element.h"
#include "rt2/render/canvas2d/canvas_2d_script_class.h"
#include "rt2/render/canvas2d/canvas_rendering_context_2d.h"
#include "rt2/render/image/image.h"

namespace vorel {

namespace {

// Declared ahead of its definition because of a circle: Call needs the class to check `this`, the
// methods need Call, and the class is built from the table that lists the methods.
JSClassRef canvas2DClass();

// The call of one method: the native context of `this` and the arguments.
struct Call {
  // target is the native context when `self` wraps an object of canvas2DClass(), and null
  // otherwise. The constructor reports nothing itself, so target has to be tested before use,
  // which TARGET_OR_RETURN does. The arguments are not converted here; f() and i() convert one at
  // a time when asked.
  Call(JSContextRef context, JSObjectRef self, size_t argc, const JSValueRef argv[])
      : ctx(context), args(context, argc, argv), target(boundObjectAs<CanvasRenderingContext2D>(context, self, canvas2DClass())) {}
  JSContextRef ctx;
  ScriptArgs args;
  CanvasRenderingContext2D* target;

  // NaN and the infinities stay as they are: the context ignores a call
  // with an argument that is not finite.
  float f(size_t i) const { return static_cast<float>(jsValueToNumber(ctx, args[i])); }
  // Unlike f(), this cannot carry NaN or an infinity through to the context, since int32_t has no
  // such values, so ScriptArgs settles the conversion.
  int32_t i(size_t n) const { return args.toInt(n); }
  JSValueRef undefined() const { return JSValueMakeUndefined(ctx); }
};

// Gives a method the signature of a JavaScriptCore function callback. The function object and the
// exception slot stay unnamed, so a body cannot reach them, and the parameter names are the ones
// TARGET_OR_RETURN relies on.
#define METHOD(name)                                                                          \
  JSValueRef name(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[], \
                  JSValueRef*)

// Expands to several statements that declare `call` and `c` in the enclosing scope, so it belongs
// at the top of a METHOD body and cannot be the single statement of an if. After it, `c` is a
// valid reference; a foreign `this` has already left the method with undefined.
#define TARGET_OR_RETURN \
  Call call(ctx, self, argc, argv); \
  if (!call.target) return JSValueMakeUndefined(ctx); \
  CanvasRenderingContext2D& c = *call.target

METHOD(scale) {
  TARGET_OR_RETURN;
  c.scale(call.f(0), call.f(1));
  return call.undefined();
}

METHOD(rotate) {
  TARGET_OR_RETURN;
  c.rotate(call.f(0));
  return call.undefined();
}

METHOD(translate) {
  TARGET_OR_RETURN;
  c.translate(call.f(0), call.f(1));
  return call.undefined();
}

METHOD(transform) {
  TARGET_OR_RETURN;
  c.transform(call.f(0), call.f(1), call.f(2), call.f(3), call.f(4), call.f(5));
  return call.undefined();
}

METHOD(setTransform) {
  TARGET_OR_RETURN;
  c.setTransform(call.f(0), call.f(1), call.f(2), call.f(3), call.f(4), call.f(5));
  return call.undefined();
}

METHOD(save) {
  TARGET_OR_RETURN;
  c.save();
  return call.undefined();
}

METHOD(restore) {
  TARGET_OR_RETURN;
  c.restore();
  return call.undefined();
}

// The numbers after the first argument of a draw: 2, 4 or 8 of them for
// argument counts 3, 5 and 9; 0 for any other count.
int drawNumbers(const Call& call, float numbers[8]) {
  size_t count = call.args.count();
  if (count != 3 && count != 5 && count != 9) return 0;
  // Script argument k lands in slot k - 1, because argument 0 is the source. A call with (source,
  // 10, 20, 30, 40) has count 5, fills slots 0 to 3 with 10, 20, 30, 40 and returns 4. The largest
  // accepted count, 9, fills slots 0 to 7, exactly the caller's array.
  for (size_t k = 1; k < count; ++k) numbers[k - 1] = call.f(k);
  return static_cast<int>(count - 1);
}

METHOD(nativeDrawImage) {
  TARGET_OR_RETURN;
  float numbers[8];
  int count = drawNumbers(call, numbers);
  // Only the first `count` slots of the array are set, so an unaccepted argument count has to
  // leave before the array is passed on.
  if (count == 0) return call.undefined();
  // The class check makes this null when the first argument wraps something other than an Image.
  // The pointer goes to the context as it is, together with the count that tells it which form of
  // draw was asked for.
  Image* image = boundObjectAs<Image>(ctx, call.args[0], imageScriptClass());
  c.nativeDrawImage(image, numbers, count);
  return call.undefined();
}

METHOD(nativeDrawCanvas) {
  TARGET_OR_RETURN;
  float numbers[8];
  int count = drawNumbers(call, numbers);
  if (count == 0) return call.undefined();
  // The lookup names no script class here, so the dynamic_cast decides whether the bound object is
  // a canvas. It gives null for another kind of object, and also for a null pointer.
  auto* canvas = dynamic_cast<HTMLCanvasElement*>(boundObjectOf(ctx, call.args[0], nullptr));
  c.nativeDrawCanvas(canvas, numbers, count);
  return call.undefined();
}

METHOD(nativeSetComposite) {
  TARGET_OR_RETURN;
  c.nativeSetComposite(call.i(0));
  return call.undefined();
}

METHOD(nativeSetGlobalAlpha) {
  TARGET_OR_RETURN;
  c.nativeSetGlobalAlpha(call.f(0));
  return call.undefined();
}

METHOD(nativeSetFillStyle) {
  TARGET_OR_RETURN;
  // The argument count alone picks the overload: one argument is a single unsigned number, two are
  // an integer followed by a typed array. The unsigned read matters because a value such as
  // 4278190080 is above 2147483647, the most that i() can return. Any other count leaves the style
  // as it was.
  if (call.args.count() == 1) {
    c.nativeSetFillStyle(call.args.toUInt(0));
  } else if (call.args.count() == 2) {
    // The pointer and length come from this local, so it has to stay in scope until the native
    // call has returned.
    TypedArrayArg bytes(ctx, call.args[1]);
    c.nativeSetFillStyle(call.i(0), static_cast<const uint8_t*>(bytes.data), bytes.byteLength);
  }
  return call.undefined();
}

METHOD(nativeSetStrokeStyle) {
  TARGET_OR_RETURN;
  // Chooses by argument count as nativeSetFillStyle does, so a change to the accepted forms of one
  // belongs in the other too.
  if (call.args.count() == 1) {
    c.nativeSetStrokeStyle(call.args.toUInt(0));
  } else if (call.args.count() == 2) {
    TypedArrayArg bytes(ctx, call.args[1]);
    c.nativeSetStrokeStyle(call.i(0), static_cast<const uint8_t*>(bytes.data), bytes.byteLength);
  }
  return call.undefined();
}

METHOD(nativeSetLineWidth) {
  TARGET_OR_RETURN;
  c.nativeSetLineWidth(call.f(0));
  return call.undefined();
}

METHOD(nativeSetLineCap) {
  TARGET_OR_RETURN;
  c.nativeSetLineCap(call.i(0));
  return call.undefined();
}

METHOD(nativeSetImageSmoothing) {
  TARGET_OR_RETURN;
  c.nativeSetImageSmoothing(call.args.toBool(0));
  return call.undefined();
}

METHOD(nativeSetFontInfo) {
  TARGET_OR_RETURN;
  c.nativeSetFontInfo(call.f(0), call.args.toBool(1), call.args.toBool(2));
  return call.undefined();
}

METHOD(clearRect) {
  TARGET_OR_RETURN;
  c.clearRect(call.f(0), call.f(1), call.f(2), call.f(3));
  return call.undefined();
}

METHOD(beginPath) {
  TARGET_OR_RETURN;
  c.beginPath();
  return call.undefined();
}

METHOD(closePath) {
  TARGET_OR_RETURN;
  c.closePath();
  return call.undefined();
}

METHOD(clip) {
  TARGET_OR_RETURN;
  c.clip();
  return call.undefined();
}

METHOD(fill) {
  TARGET_OR_RETURN;
  c.fill();
  return call.undefined();
}

METHOD(fillRect) {
  TARGET_OR_RETURN;
  c.fillRect(call.f(0), call.f(1), call.f(2), call.f(3));
  return call.undefined();
}

METHOD(stroke) {
  TARGET_OR_RETURN;
  c.stroke();
  return call.undefined();
}

METHOD(rect) {
  TARGET_OR_RETURN;
  c.rect(call.f(0), call.f(1), call.f(2), call.f(3));
  return call.undefined();
}

METHOD(moveTo) {
  TARGET_OR_RETURN;
  c.moveTo(call.f(0), call.f(1));
  return call.undefined();
}

METHOD(lineTo) {
  TARGET_OR_RETURN;
  c.lineTo(call.f(0), call.f(1));
  return call.undefined();
}

METHOD(quadraticCurveTo) {
  TARGET_OR_RETURN;
  c.quadraticCurveTo(call.f(0), call.f(1), call.f(2), call.f(3));
  return call.undefined();
}

METHOD(bezierCurveTo) {
  TARGET_OR_RETURN;
  c.bezierCurveTo(call.f(0), call.f(1), call.f(2), call.f(3), call.f(4), call.f(5));
  return call.undefined();
}

METHOD(nativeArc) {
  TARGET_OR_RETURN;
  // The order differs from the script's: the boolean is the sixth script argument but the first
  // native one, and the five numbers before it keep their order.
  c.nativeArc(call.args.toBool(5), call.f(0), call.f(1), call.f(2), call.f(3), call.f(4));
  return call.undefined();
}

METHOD(nativeSetFontPath) {
  TARGET_OR_RETURN;
  c.nativeSetFontPath(call.args.toString(0));
  return call.undefined();
}

METHOD(nativeGetTextWidth) {
  TARGET_OR_RETURN;
  // Along with toTempFilePathSync, one of the two methods here that answer something other than
  // undefined on a real context.
  return makeJSNumber(c.nativeGetTextWidth(call.args.toString(0)));
}

METHOD(nativeSetTextBaseline) {
  TARGET_OR_RETURN;
  c.nativeSetTextBaseline(call.args.toString(0));
  return call.undefined();
}

METHOD(nativeSetTextAlign) {
  TARGET_OR_RETURN;
  c.nativeSetTextAlign(call.args.toString(0));
  return call.undefined();
}

METHOD(strokeText) {
  TARGET_OR_RETURN;
  c.strokeText(call.args.toString(0), call.f(1), call.f(2));
  return call.undefined();
}

METHOD(fillText) {
  TARGET_OR_RETURN;
  c.fillText(call.args.toString(0), call.f(1), call.f(2));
  return call.undefined();
}

METHOD(nativeGetImageData) {
  TARGET_OR_RETURN;
  // The fifth argument is the script's own typed array, which receives the result, so the method
  // itself returns undefined. Its byte length goes along with the pointer to tell the context how
  // much room there is.
  TypedArrayOutput output(ctx, call.args[4]);
  c.nativeGetImageData(call.i(0), call.i(1), call.i(2), call.i(3), static_cast<uint8_t*>(output.data),
                       output.byteLength);
  return call.undefined();
}

METHOD(nativePutImageData) {
  TARGET_OR_RETURN;
  // The byte array comes first and the eight integers follow at positions 1 to 8, whereas
  // nativeGetImageData takes its array last.
  TypedArrayArg bytes(ctx, call.args[0]);
  c.nativePutImageData(static_cast<const uint8_t*>(bytes.data), bytes.byteLength, call.i(1), call.i(2), call.i(3),
                       call.i(4), call.i(5), call.i(6), call.i(7), call.i(8));
  return call.undefined();
}

METHOD(toTempFilePathSync) {
  TARGET_OR_RETURN;
  // Six integers come first, then a boolean, then a number read with toNumber and not cut to an
  // integer as the first six are.
  std::string path = c.toTempFilePathSync(call.i(0), call.i(1), call.i(2), call.i(3), call.i(4), call.i(5),
                                          call.args.toBool(6), call.args.toNumber(7));
  return stdStringToJSValue(ctx, path);
}

#undef TARGET_OR_RETURN
#undef METHOD

// The script name is the C++ function's name turned into text, so renaming a method above also
// renames what scripts must call.
#define ENTRY(name) {#name, name, kJSPropertyAttributeNone}

// A method is visible to scripts only through a row here. JavaScriptCore finds the end of the
// table by the null name in the last row, so that row has to stay last.
const JSStaticFunction kFunctions[] = {
    ENTRY(scale),           ENTRY(rotate),           ENTRY(translate),
    ENTRY(transform),       ENTRY(setTransform),     ENTRY(save),
    ENTRY(restore),         ENTRY(nativeDrawImage),  ENTRY(nativeDrawCanvas),
    ENTRY(nativeSetComposite), ENTRY(nativeSetGlobalAlpha), ENTRY(nativeSetFillStyle),
    ENTRY(nativeSetLineWidth), ENTRY(nativeSetLineCap), ENTRY(nativeSetStrokeStyle),
    ENTRY(nativeSetFontInfo), ENTRY(clearRect),      ENTRY(beginPath),
    ENTRY(closePath),       ENTRY(clip),             ENTRY(fill),
    ENTRY(fillRect),        ENTRY(stroke),           ENTRY(rect),
    ENTRY(moveTo),          ENTRY(lineTo),           ENTRY(quadraticCurveTo),
    ENTRY(bezierCurveTo),   ENTRY(nativeArc),        ENTRY(nativeSetFontPath),
    ENTRY(nativeGetTextWidth), ENTRY(nativeSetTextBaseline), ENTRY(nativeSetTextAlign),
    ENTRY(strokeText),      ENTRY(fillText),         ENTRY(nativeGetImageData),
    ENTRY(nativePutImageData), ENTRY(toTempFilePathSync), ENTRY(nativeSetImageSmoothing),
    {nullptr, nullptr, 0},
};

#undef ENTRY

JSClassRef canvas2DClass() {
  // The static local is created on the first call and the same class is returned afterwards. That
  // identity matters: wrappers made with one class object would fail a check against another, even
  // one with the same name and table.
  static JSClassRef cls = createScriptClass("CanvasRenderingContext2D", nullptr, nullptr, kFunctions);
  return cls;
}

}  // namespace

void installCanvas2DClass(const ScriptInstallSite& site) {
  // Records the class that wrappers of native contexts are to use. It has to be the one Call
  // checks against, or the methods would treat each wrapper as foreign. The constructor below only
  // gives scripts the class name, with rejectConstructor as its handler.
  canvas2DScriptClass.set(canvas2DClass());
  ClassConstructor constructor(site.ctx, site.vorelNative, canvas2DClass(), "CanvasRenderingContext2D",
                               rejectConstructor);
}

}  // namespace vorel
