// vorel_native functions 25-39 (view and canvas geometry, createCanvas,
// getContext, nrSetCanvasScaleFactor) and 81-84 (toDataUrl, saveToFile,
// gameLoadFont, getTextHeight).

#include "rt2/bindings/native_canvas_functions.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>

#include "platform/foundation/log.h"
#include "rt2/bindings/native_function_support.h"
#include "rt2/bindings/native_functions_table.h"
#include "rt2/core/native_context.h"
#include "rt2/core/rendering_context.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/view_metrics.h"
#include "rt2/io/dom_script_classes.h"
#include "rt2/io/html_canvas_element.h"
#include "rt2/io/package_extract.h"
#include "rt2/render/image/image_encode.h"
#include "rt2/render/text/canvas_font.h"
#include "rt2/render/text/font_file.h"

namespace vorel {

namespace {

JSValueRef nothing(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

// ---- geometry ----------------------------------------------------------------

VOREL_NATIVE_FUNCTION(getWindowInnerWidth) { return makeJSNumber(ViewMetrics::getWindowWidth()); }
VOREL_NATIVE_FUNCTION(getWindowInnerHeight) { return makeJSNumber(ViewMetrics::getWindowHeight()); }

// The four style setters read an integer first and then widen it to float, so a fractional
// position or size loses its fraction before it reaches ViewMetrics.
VOREL_NATIVE_FUNCTION(setCanvasStyleLeft) {
  ViewMetrics::setStyleLeft(static_cast<float>(ScriptArgs(ctx, argc, argv).toInt(0)));
  return nothing(ctx);
}
VOREL_NATIVE_FUNCTION(setCanvasStyleTop) {
  ViewMetrics::setStyleTop(static_cast<float>(ScriptArgs(ctx, argc, argv).toInt(0)));
  return nothing(ctx);
}
VOREL_NATIVE_FUNCTION(setCanvasStyleWidth) {
  ViewMetrics::setStyleWidth(static_cast<float>(ScriptArgs(ctx, argc, argv).toInt(0)));
  return nothing(ctx);
}
VOREL_NATIVE_FUNCTION(setCanvasStyleHeight) {
  ViewMetrics::setStyleHeight(static_cast<float>(ScriptArgs(ctx, argc, argv).toInt(0)));
  return nothing(ctx);
}

// The getters ask ViewMetrics each time, so a script sees the current value even when something
// other than these setters changed it.
VOREL_NATIVE_FUNCTION(getCanvasStyleTop) { return makeJSNumber(ViewMetrics::getStyleTop()); }
VOREL_NATIVE_FUNCTION(getCanvasStyleLeft) { return makeJSNumber(ViewMetrics::getStyleLeft()); }
VOREL_NATIVE_FUNCTION(getCanvasStyleWidth) { return makeJSNumber(ViewMetrics::getStyleWidth()); }
VOREL_NATIVE_FUNCTION(getCanvasStyleHeight) { return makeJSNumber(ViewMetrics::getStyleHeight()); }

// Six numbers by position, fractions kept. Missing ones read as 0, not as an identity matrix: a
// call with (2, 0, 0, 2) sends 2, 0, 0, 2, 0, 0.
VOREL_NATIVE_FUNCTION(setCanvasStyleTransform) {
  ScriptArgs args(ctx, argc, argv);
  ViewMetrics::setStyleTransform(args.toFloat(0), args.toFloat(1), args.toFloat(2), args.toFloat(3),
                                 args.toFloat(4), args.toFloat(5));
  return nothing(ctx);
}

VOREL_NATIVE_FUNCTION(getDevicePixelRatio) { return makeJSNumber(ViewMetrics::getDevicePixelRatio()); }

// Reads floats directly, unlike the style setters, because a scale needs its fraction.
VOREL_NATIVE_FUNCTION(nrSetCanvasScaleFactor) {
  ScriptArgs args(ctx, argc, argv);
  ViewMetrics::setCanvasScaleFactor(args.toFloat(0), args.toFloat(1), args.toFloat(2));
  return nothing(ctx);
}

// ---- canvases ------------------------------------------------------------------

VOREL_NATIVE_FUNCTION(createCanvas) {
  ScriptArgs args(ctx, argc, argv);
  // A missing argument reads as false and makes an ordinary canvas. The returned pointer carries a
  // reference that this function must release.
  HTMLCanvasElement* canvas = createCanvasElement(nativeContextOf(ctx), args.toBool(0));
  JSValueRef value = coreObjectToJSValue(ctx, canvas);
  // The wrapper holds the canvas now (and the context, a main canvas).
  canvas->release();
  // Only value may be used from here on: if no wrapper was made, the release may have destroyed
  // the canvas.
  return value ? value : JSValueMakeNull(ctx);
}

// Answers null in each failing case: the first argument is not a canvas wrapper, the canvas gives
// no context, or the context gets no wrapper.
VOREL_NATIVE_FUNCTION(getContext) {
  ScriptArgs args(ctx, argc, argv);
  auto* canvas = boundObjectAs<HTMLCanvasElement>(ctx, args[0], domScriptClasses().canvasElement);
  if (!canvas) return JSValueMakeNull(ctx);
  CanvasRenderingContext* context = canvas->getContext(args.toInt(1), args.toInt(2));
  // No release follows, unlike in createCanvas: the context is treated as borrowed from the
  // canvas.
  JSValueRef value = context ? coreObjectToJSValue(ctx, context) : nullptr;
  return value ? value : JSValueMakeNull(ctx);
}

// ---- pixels, images, fonts -------------------------------------------------------

VOREL_NATIVE_FUNCTION(toDataUrl) {
  ScriptArgs args(ctx, argc, argv);
  // The length travels with the pointer so that pixelsToPngDataUrl can check it against the size
  // the script claims.
  TypedArrayArg pixels(ctx, args[0]);
  return stdStringToJSValue(ctx, pixelsToPngDataUrl(pixels.data, pixels.byteLength, args.toInt(1), args.toInt(2)));
}

// Answers undefined whatever happens, so a script learns nothing here about whether the image was
// saved.
VOREL_NATIVE_FUNCTION(saveToFile) {
  ScriptArgs args(ctx, argc, argv);
  saveDataURLToPhotoAlbum(args.toString(0), args.toString(1));
  return nothing(ctx);
}

// The answer is JSON text, not an object; the script has to parse it.
VOREL_NATIVE_FUNCTION(gameLoadFont) {
  ScriptArgs args(ctx, argc, argv);
  return stdStringToJSValue(ctx, gameFontJson(args.toString(0)));
}

VOREL_NATIVE_FUNCTION(getTextHeight) {
  ScriptArgs args(ctx, argc, argv);
  const std::string font = args.toString(0);
  (void)args.toString(1);  // the text does not change a line's height
  const float size = args.toFloat(2);
  // Written as a negation so that NaN, which fails every comparison, is caught along with zero and
  // negative sizes. No font is set up for these.
  if (!(size > 0)) return makeJSNumber(0);
  CanvasFont canvasFont;
  // The path has to be set before the height is asked for, since the height depends on the font.
  // The script's first argument is used as a path, not as a family name.
  canvasFont.setFontPath(font);
  return makeJSNumber(canvasFont.getLineHeight(args.toBool(3), args.toBool(4), size));
}

}  // namespace

void installImageFontFunctions(const ScriptInstallSite& site) {
  static const ContextValue::FunctionSpec kFunctions[] = {
      {"toDataUrl", toDataUrl},
      {"saveToFile", saveToFile},
      {"gameLoadFont", gameLoadFont},
      {"getTextHeight", getTextHeight},
  };
  // The count is worked out from the array, so a new entry needs no second change.
  defineNativeFunctions(site, kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}

// The table order matters, because defineNativeFunctions keeps it: the entries run from function
// 25 to 39, which makes createCanvas, the thirteenth, number 37.
void installGeometryFunctions(const ScriptInstallSite& site) {
  static const ContextValue::FunctionSpec kFunctions[] = {
      {"getWindowInnerWidth", getWindowInnerWidth},
      {"getWindowInnerHeight", getWindowInnerHeight},
      {"setCanvasStyleLeft", setCanvasStyleLeft},
      {"setCanvasStyleTop", setCanvasStyleTop},
      {"setCanvasStyleWidth", setCanvasStyleWidth},
      {"setCanvasStyleHeight", setCanvasStyleHeight},
      {"getCanvasStyleTop", getCanvasStyleTop},
      {"getCanvasStyleLeft", getCanvasStyleLeft},
      {"getCanvasStyleWidth", getCanvasStyleWidth},
      {"getCanvasStyleHeight", getCanvasStyleHeight},
      {"setCanvasStyleTransform", setCanvasStyleTransform},
      {"getDevicePixelRatio", getDevicePixelRatio},
      {"createCanvas", createCanvas},
      {"getContext", getContext},
      {"nrSetCanvasScaleFactor", nrSetCanvasScaleFactor},
  };
  defineNativeFunctions(site, kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}

// Returns the canvas with the creator's reference, which the caller must release. A main canvas is
// also held by the context. Without a context it is still marked main and attached, but nothing
// records it as the current one.
HTMLCanvasElement* createCanvasElement(NativeContext* context, bool main) {
  auto* canvas = new HTMLCanvasElement();
  if (main) {
    if (context) {
      // The old main canvas loses its mark before the reset below, which may drop the last
      // reference to it.
      if (HTMLCanvasElement* previous = context->mainCanvas.get()) previous->isMainCanvas = false;
      context->mainCanvas.reset(canvas);
    }
    canvas->isMainCanvas = true;
    canvas->attached = true;
  }
  return canvas;
}

// For 100 x 50 the array must hold 20000 bytes; with 19999 an error is logged and the result is
// empty, while a longer array is accepted. Negative sizes count as 0, so the cast to unsigned
// cannot turn them into huge values, and the product of the two largest int32 sizes and 4 still
// fits in 64 bits.
std::string pixelsToPngDataUrl(const void* pixels, uint64_t byteLength, int32_t width, int32_t height) {
  // Four bytes a pixel; the array must hold them all, or the encoder would
  // read past its end.
  const uint64_t needed = static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(height > 0 ? height : 0) * 4;
  // The size tests are needed besides the length test: a zero or negative side makes needed 0,
  // which any array would satisfy.
  if (width <= 0 || height <= 0 || !pixels || byteLength < needed) {
    logMessage(LOG_ERROR, "VorelNative::toDataUrl: %llu bytes of pixels for %d x %d", 
               static_cast<unsigned long long>(byteLength), width, height);
    return "";
  }
  return pixelsToDataURL(static_cast<const uint8_t*>(pixels), width, height, false, 0, 0);
}

// Puts the packaged font on disk first, because the name is read from a real file, then reports
// both as JSON.
std::string gameFontJson(const std::string& gamePath) {
  const std::string path = extractPackageFileToDisk(gamePath);
  // With an empty path no file is opened. The script still gets both keys, each with an empty
  // string, so it can test the values without checking for the keys.
  const std::string name = path.empty() ? std::string() : getFontNameFromFile(path);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("name");
  // The writer escapes quotes and backslashes, so the path needs no treatment before it is
  // written.
  w.String(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
  w.Key("path");
  w.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace vorel
