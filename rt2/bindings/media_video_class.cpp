/*
 * Exposes NativeVideo to scripts as a JavaScriptCore class whose property and function tables
 * route reads, writes and calls to the callbacks here. Each callback first turns the script's
 * object into a NativeVideo through videoOf; without one, reads and methods answer undefined and
 * writes return false. Methods run inside withVideo, which holds a reference for the length of the
 * native call. The constructor ties a new video to a wrapper and gives up its own reference,
 * leaving the wrapper to keep the video alive. One class object, made on first use, serves
 * construction, wrapping and the type check.
 */
#include "rt2/bindings/media_classes.h"

#include "rt2/core/core_object.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/io/video/native_video.h"

namespace vorel {

namespace {

// Checks against the same class that constructVideo wraps with. Callers must test for null, since
// a script can apply these callbacks to another object.
NativeVideo* videoOf(JSContextRef ctx, JSObjectRef self) {
  return boundObjectAs<NativeVideo>(ctx, self, nativeVideoScriptClass());
}

JSValueRef getWidth(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  return video ? makeJSNumber(video->width()) : JSValueMakeUndefined(ctx);
}

// False tells JavaScriptCore that the write was not handled here. The value is read as an integer,
// so a fraction does not reach the video.
bool setWidth(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  if (!video) return false;
  video->setWidth(jsValueToInt(ctx, value));
  return true;
}

JSValueRef getHeight(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  return video ? makeJSNumber(video->height()) : JSValueMakeUndefined(ctx);
}

bool setHeight(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  if (!video) return false;
  video->setHeight(jsValueToInt(ctx, value));
  return true;
}

// The volume is a static of NativeVideo, so it is not kept per video: self is looked up only to
// check that the object is a video.
JSValueRef getVolume(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  return videoOf(ctx, self) ? makeJSNumber(NativeVideo::volume()) : JSValueMakeUndefined(ctx);
}

// Setting the volume through one video changes what every other video reads back. The range is not
// checked here.
bool setVolume(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  if (!videoOf(ctx, self)) return false;
  NativeVideo::setVolume(static_cast<float>(jsValueToFiniteNumber(ctx, value)));
  return true;
}

// Separate from width, which scripts can set; this one has no set callback in the table.
JSValueRef getVideoWidth(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  return video ? makeJSNumber(video->videoWidth()) : JSValueMakeUndefined(ctx);
}

JSValueRef getVideoHeight(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  return video ? makeJSNumber(video->videoHeight()) : JSValueMakeUndefined(ctx);
}

JSValueRef getCurrentTime(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  return video ? makeJSNumber(video->currentTime()) : JSValueMakeUndefined(ctx);
}

// The number is passed on without a cast to int or float, so a time such as 1.5 keeps its
// fraction. It is not compared with the duration here.
bool setCurrentTime(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  if (!video) return false;
  video->setCurrentTime(jsValueToFiniteNumber(ctx, value));
  return true;
}

JSValueRef getDuration(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  return video ? makeJSNumber(video->duration()) : JSValueMakeUndefined(ctx);
}

JSValueRef getSrc(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  return video ? stdStringToJSValue(ctx, video->src()) : JSValueMakeUndefined(ctx);
}

bool setSrc(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  NativeVideo* video = videoOf(ctx, self);
  if (!video) return false;
  video->setSrc(jsValueToString(ctx, value));
  return true;
}

// Shared body of the methods: op runs only when self is a video, so the lambdas need no null test.
template <class Op>
JSValueRef withVideo(JSContextRef ctx, JSObjectRef self, Op op) {
  if (NativeVideo* video = videoOf(ctx, self)) {
    // If op causes the last other reference to be dropped, the video still lives until op has
    // returned.
    ObjectRef<NativeVideo> keep(video);
    op(video);
  }
  // The same answer with or without a video, so a script cannot tell from it whether the method
  // ran.
  return JSValueMakeUndefined(ctx);
}

// JavaScriptCore passes the function object first and the script's this second; only the second is
// named, as self.
JSValueRef load(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*) {
  return withVideo(ctx, self, [](NativeVideo* v) { v->load(); });
}

JSValueRef play(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*) {
  return withVideo(ctx, self, [](NativeVideo* v) { v->play(); });
}

JSValueRef pause(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*) {
  return withVideo(ctx, self, [](NativeVideo* v) { v->pause(); });
}

// (type, function): a non-function listener is none, and nothing happens.
template <bool add>
JSValueRef changeListener(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                          JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  return withVideo(ctx, self, [&](NativeVideo* v) {
    // adopt takes over the reference that came with the handle, so it is released when the lambda
    // ends, on the early return too.
    ObjectRef<FunctionHandle> listener = ObjectRef<FunctionHandle>::adopt(jsValueToFunctionHandle(ctx, args[1]));
    if (!listener) return;
    // add is a template argument, which gives the class table two plain function pointers from one
    // body.
    if (add) {
      v->addEventListener(args.toString(0), listener.get());
    } else {
      v->removeEventListener(args.toString(0), listener.get());
    }
  });
}

// Script arguments are ignored. The new video starts with a reference owned by this function,
// which must be released only after the wrapper has been made and read.
JSObjectRef constructVideo(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  auto* video = new NativeVideo();
  CoreObject::createWrapper(ctx, nativeVideoScriptClass(), video);
  JSObjectRef wrapper = video->jsObject();
  video->release();  // the wrapper holds its own reference
  return wrapper;
}

}  // namespace

// Both tables end with a null entry because JavaScriptCore reads them up to the first null name;
// new entries go before it.
JSClassRef nativeVideoScriptClass() {
  static const JSStaticValue values[] = {
      {"width", getWidth, setWidth, kJSPropertyAttributeNone},
      {"height", getHeight, setHeight, kJSPropertyAttributeNone},
      {"volume", getVolume, setVolume, kJSPropertyAttributeNone},
      {"currentTime", getCurrentTime, setCurrentTime, kJSPropertyAttributeNone},
      {"duration", getDuration, nullptr, kJSPropertyAttributeNone},
      {"videoWidth", getVideoWidth, nullptr, kJSPropertyAttributeNone},
      {"videoHeight", getVideoHeight, nullptr, kJSPropertyAttributeNone},
      {"src", getSrc, setSrc, kJSPropertyAttributeNone},
      {nullptr, nullptr, nullptr, 0},
  };
  static const JSStaticFunction functions[] = {
      {"load", load, kJSPropertyAttributeNone},
      {"play", play, kJSPropertyAttributeNone},
      {"pause", pause, kJSPropertyAttributeNone},
      {"addEventListener", changeListener<true>, kJSPropertyAttributeNone},
      {"removeEventListener", changeListener<false>, kJSPropertyAttributeNone},
      {nullptr, nullptr, 0},
  };
  // Made once, on the first call. Later calls must return the same class, or videoOf would not
  // recognise wrappers made earlier.
  static JSClassRef cls = createScriptClass("NativeVideo", nullptr, values, functions);
  return cls;
}

// Binds the name NativeVideo, the shared class and constructVideo on vorel_native; the local
// object is not used after that.
void installNativeVideoClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, nativeVideoScriptClass(), "NativeVideo",
                               constructVideo);
}

}  // namespace vorel
