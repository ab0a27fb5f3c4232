/*
 * Offers the native Image to scripts as a JavaScriptCore class with read-only values, two loaders
 * and dispose. Constructing one creates the native object, binds it to a wrapper and leaves that
 * wrapper as its owner. The getters and methods find the image through `this` and answer undefined
 * when there is none. Loads are handed the task system of the calling script's context.
 */
#include "runtime/bindings/image_binding.h"

#include "runtime/bindings/native_function_support.h"
#include "runtime/core/core_object.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_value.h"
#include "runtime/render/image/image.h"

namespace vorel {

namespace {

// The result is borrowed from the wrapper and is null when the receiver is not an Image, so
// callers test it first.
Image* imageOf(JSContextRef ctx, JSObjectRef self) {
  return boundObjectAs<Image>(ctx, self, imageScriptClass());
}

JSValueRef getWidth(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  Image* image = imageOf(ctx, self);
  // Undefined marks a receiver that is not an Image; a real image gives a number, even when its
  // width is 0.
  return image ? makeJSNumber(image->width) : JSValueMakeUndefined(ctx);
}

JSValueRef getHeight(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  Image* image = imageOf(ctx, self);
  return image ? makeJSNumber(image->height) : JSValueMakeUndefined(ctx);
}

JSValueRef getIsCompressed(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  Image* image = imageOf(ctx, self);
  return image ? JSValueMakeBoolean(ctx, image->isCompressed) : JSValueMakeUndefined(ctx);
}

JSValueRef getImageId(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  Image* image = imageOf(ctx, self);
  return image ? makeJSNumber(image->imageId()) : JSValueMakeUndefined(ctx);
}

// The workers of the calling script's context (none without one).
AsyncTaskSystem* tasksOf(JSContextRef ctx) {
  NativeContext* context = nativeContextOf(ctx);
  // A context can also be without a task system, so null has two causes; the loaders pass it on
  // untested.
  return context ? context->asyncTasks.get() : nullptr;
}

JSValueRef loadByBase64(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc,
                        const JSValueRef argv[], JSValueRef*) {
  if (Image* image = imageOf(ctx, self)) {
    ScriptArgs args(ctx, argc, argv);
    // The argument is converted only once the receiver is known to be an Image, and its text goes
    // on undecoded.
    loadImageFromBase64(image, args.toString(0), tasksOf(ctx));
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef loadByPath(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc,
                      const JSValueRef argv[], JSValueRef*) {
  if (Image* image = imageOf(ctx, self)) {
    ScriptArgs args(ctx, argc, argv);
    const std::string path = args.toString(0);
    // A file under the work folder (downloads, the disk cache, the game's
    // own files) may be moved, replaced or removed once it has loaded: its
    // bytes are kept, so the picture stays as it loaded.
    const std::string work = workFolderOf(ctx);
    // True when the path begins with the work folder's text: for "/data/game/" and
    // "/data/game/a.png" the first 11 characters match. The test for an empty folder is needed
    // because an empty prefix matches every path, which would keep the bytes of every picture.
    const bool keepBytes = !work.empty() && path.compare(0, work.size(), work) == 0;
    loadImageFromPath(image, path, tasksOf(ctx), keepBytes);
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef dispose(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[],
                   JSValueRef*) {
  // The image stays bound to its wrapper, so getters called afterwards still reach the same
  // object.
  if (Image* image = imageOf(ctx, self)) image->dispose();
  return JSValueMakeUndefined(ctx);
}

JSObjectRef constructImage(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[],
                           JSValueRef*) {
  NativeContext* context = nativeContextOf(ctx);
  // Without a context the image is made all the same, with a null in place of the context's
  // images.
  auto* image = new Image(context ? context->images.get() : nullptr);
  CoreObject::createWrapper(ctx, imageScriptClass(), image);
  // Fetched before the release below, while the creating reference still guarantees that the image
  // exists.
  JSObjectRef wrapper = image->jsObject();
  image->release();  // the wrapper holds its own reference
  return wrapper;
}

}  // namespace

JSClassRef imageScriptClass() {
  constexpr JSPropertyAttributes kReadOnly =
      kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;
  // JavaScriptCore finds the end of each table by its entry with a null name, so additions go
  // before that one.
  static const JSStaticValue values[] = {
      {"width", getWidth, nullptr, kReadOnly},
      {"height", getHeight, nullptr, kReadOnly},
      {"isCompressed", getIsCompressed, nullptr, kReadOnly},
      {"imageId", getImageId, nullptr, kReadOnly},
      {nullptr, nullptr, nullptr, 0},
  };
  static const JSStaticFunction functions[] = {
      {"loadByBase64", loadByBase64, kJSPropertyAttributeDontDelete},
      {"loadByPath", loadByPath, kJSPropertyAttributeDontDelete},
      {"dispose", dispose, kJSPropertyAttributeDontDelete},
      {nullptr, nullptr, 0},
  };
  // Created once, on the first call. The constructor and imageOf must see the same class, or a
  // wrapper would not be recognised as an Image.
  static JSClassRef cls = createScriptClass("Image", nullptr, values, functions);
  return cls;
}

void installImageClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, imageScriptClass(), "Image",
                               constructImage);
}

}  // namespace vorel
