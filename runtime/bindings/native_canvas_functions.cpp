// The canvas, image and font functions of vorel_native that do more than
// call one function (runtime/bindings/native_functions.txt names the rest).

#include "runtime/bindings/native_canvas_functions.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/bindings/native_function_support.h"
#include "runtime/bindings/native_functions_table.h"
#include "runtime/core/native_context.h"
#include "runtime/core/rendering_context.h"
#include "runtime/dom/dom_script_classes.h"
#include "runtime/files/game_files.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/files/package_extract.h"
#include "runtime/render/image/image_decode.h"
#include "runtime/render/image/image_encode.h"
#include "runtime/render/image/image_system.h"
#include "runtime/render/text/canvas_font.h"
#include "runtime/render/text/font_store.h"

namespace vorel {

JSValueRef createCanvasForScript(JSContextRef ctx, bool main) {
  HTMLCanvasElement* canvas = createCanvasElement(nativeContextOf(ctx), main);
  // The wrapper has to be made before the release below, while the reference from creation still
  // keeps the canvas alive.
  JSValueRef value = coreObjectToJSValue(ctx, canvas);
  // The wrapper holds the canvas now (and the context, a main canvas).
  canvas->release();
  return value ? value : JSValueMakeNull(ctx);
}

// The script gets null both when the value is not a canvas element and when the canvas gives no
// context for that kind.
JSValueRef canvasContextForScript(JSContextRef ctx, JSValueRef canvasValue, int32_t kind, int32_t options) {
  auto* canvas = boundObjectAs<HTMLCanvasElement>(ctx, canvasValue, domScriptClasses().canvasElement);
  if (!canvas) return JSValueMakeNull(ctx);
  NativeContext* native = nativeContextOf(ctx);
  CanvasRenderingContext* context = canvas->getContext(native ? native->canvasKinds : nullptr, kind, options);
  JSValueRef value = context ? coreObjectToJSValue(ctx, context) : nullptr;
  return value ? value : JSValueMakeNull(ctx);
}

// Unwraps the script's array for the overload below, which checks its size.
std::string pixelsToPngDataUrl(const TypedArrayArg& pixels, int32_t width, int32_t height) {
  return pixelsToPngDataUrl(pixels.data, pixels.byteLength, width, height);
}

// The text does not change a line's height.
float canvasLineHeight(NativeContext* context, const std::string& font, const std::string&, float size, bool bold,
                       bool italic) {
  // Written this way round so that NaN is turned away along with zero and negative sizes.
  if (!(size > 0)) return 0;
  // Without a context (tools) the measure uses fonts of its own.
  std::unique_ptr<FontStore> own = context ? nullptr : std::make_unique<FontStore>();
  // The font draws on the store passed here, so own is declared first and outlives it.
  CanvasFont canvasFont(context ? fontsOf(*context) : *own, context);
  canvasFont.setFontPath(font);
  return canvasFont.getLineHeight(bold, italic, size);
}

// The caller receives the reference made by new and must release it.
HTMLCanvasElement* createCanvasElement(NativeContext* context, bool main) {
  auto* canvas = new HTMLCanvasElement(context);
  if (main) {
    if (context) {
      // The old main canvas loses its flag before the reset, which may drop the last reference to
      // it.
      if (HTMLCanvasElement* previous = context->mainCanvas.get()) previous->isMainCanvas = false;
      context->mainCanvas.reset(canvas);
      canvas->mainView = context->viewMetrics.weakLink();
    }
    // Set even without a context, so the canvas still counts as main.
    canvas->isMainCanvas = true;
    canvas->attached = true;
  }
  return canvas;
}

std::string pixelsToPngDataUrl(const void* pixels, uint64_t byteLength, int32_t width, int32_t height) {
  // Four bytes a pixel; the array must hold them all, or the encoder would
  // read past its end.
  const uint64_t needed = static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(height > 0 ? height : 0) * 4;
  if (width <= 0 || height <= 0 || !pixels || byteLength < needed) {
    logMessage(LOG_ERROR, "VorelNative::toDataUrl: %llu bytes of pixels for %d x %d", 
               static_cast<unsigned long long>(byteLength), width, height);
    return "";
  }
  return pixelsToDataURL(static_cast<const uint8_t*>(pixels), width, height, false, 0, 0);
}

// Without a context the folders come from the environment, and without an image system the default
// pixel limit applies.
void saveDataUrlToPhotoAlbum(NativeContext* context, const std::string& name, const std::string& dataURL) {
  const int64_t maxPixels = context && context->images ? context->images->pixelBudget() : kDefaultMaxImagePixels;
  saveDataURLToPhotoAlbum(context ? *context->folders : AppFolders::fromEnvironment(), name, dataURL, maxPixels);
}

// Returns an object with both keys in every case; when the file cannot be extracted, both are
// empty strings.
std::string gameFontJson(NativeContext* context, const std::string& gamePath) {
  const std::string path =
      context && context->files ? extractPackageFileToDisk(*context->files, gamePath) : std::string();
  // A path that is not empty implies a context, which is what allows the dereference here.
  const std::string name =
      path.empty() ? std::string() : fontsOf(*context).files.fontNameFromFile(context->folders->bundle(), path);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("name");
  w.String(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
  w.Key("path");
  w.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace vorel
