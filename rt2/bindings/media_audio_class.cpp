#include "rt2/bindings/media_classes.h"

#include "rt2/core/core_object.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/io/audio/native_audio.h"

namespace vorel {

namespace {

NativeAudio* audioOf(JSContextRef ctx, JSObjectRef self) {
  return boundObjectAs<NativeAudio>(ctx, self, nativeAudioScriptClass());
}

JSValueRef undefinedValue(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

// ---- values ----------------------------------------------------------------

JSValueRef getDuration(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  return audio ? makeJSNumber(audio->duration()) : undefinedValue(ctx);
}

JSValueRef getCurrentTime(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  return audio ? makeJSNumber(audio->currentTime()) : undefinedValue(ctx);
}

bool setCurrentTime(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  if (!audio) return false;
  ObjectRef<NativeAudio> keep(audio);  // event callbacks may drop the wrapper's hold
  audio->setCurrentTime(jsValueToFiniteNumber(ctx, value));
  return true;
}

JSValueRef getVolume(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  return audio ? makeJSNumber(audio->volume()) : undefinedValue(ctx);
}

bool setVolume(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  if (!audio) return false;
  audio->setVolume(jsValueToFiniteNumber(ctx, value));
  return true;
}

JSValueRef getAutoplay(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  return audio ? JSValueMakeBoolean(ctx, audio->autoplay()) : undefinedValue(ctx);
}

bool setAutoplay(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  if (!audio) return false;
  audio->setAutoplay(jsValueToBool(ctx, value));
  return true;
}

JSValueRef getLoop(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  return audio ? JSValueMakeBoolean(ctx, audio->loop()) : undefinedValue(ctx);
}

bool setLoop(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef value, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  if (!audio) return false;
  audio->setLoop(jsValueToBool(ctx, value));
  return true;
}

JSValueRef getPaused(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  return audio ? JSValueMakeBoolean(ctx, audio->paused()) : undefinedValue(ctx);
}

JSValueRef getBuffered(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  NativeAudio* audio = audioOf(ctx, self);
  return audio ? makeJSNumber(audio->buffered()) : undefinedValue(ctx);
}

// ---- functions -------------------------------------------------------------

// Runs an operation on the object of `this`; the object is held while it
// runs, since the events it sends may let a script destroy the wrapper.
template <class Op>
JSValueRef withAudio(JSContextRef ctx, JSObjectRef self, Op op) {
  if (NativeAudio* audio = audioOf(ctx, self)) {
    ObjectRef<NativeAudio> keep(audio);
    op(audio);
  }
  return JSValueMakeUndefined(ctx);
}

JSValueRef load(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  return withAudio(ctx, self, [&](NativeAudio* a) { a->load(args.toString(0)); });
}

JSValueRef play(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*) {
  return withAudio(ctx, self, [](NativeAudio* a) { a->play(); });
}

JSValueRef pause(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*) {
  return withAudio(ctx, self, [](NativeAudio* a) { a->pause(); });
}

JSValueRef stop(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*) {
  return withAudio(ctx, self, [](NativeAudio* a) { a->stop(); });
}

JSValueRef destroy(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*) {
  return withAudio(ctx, self, [](NativeAudio* a) { a->destroy(); });
}

JSValueRef onLoadError(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[],
                       JSValueRef*) {
  return withAudio(ctx, self, [](NativeAudio* a) { a->onLoadError(); });
}

JSValueRef setCallbackObject(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc,
                             const JSValueRef argv[], JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  return withAudio(ctx, self, [&](NativeAudio* a) {
    // A non-object clears it; the conversion's reference is handed back
    // once the audio object holds its own.
    ObjectRef<CoreObject> object = ObjectRef<CoreObject>::adopt(args.isObject(0) ? args.toCoreObject(0) : nullptr);
    a->setCallbackObject(object.get());
  });
}

JSValueRef onSetTimeCallback(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc,
                             const JSValueRef argv[], JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  return withAudio(ctx, self, [&](NativeAudio* a) { a->onSetTimeCallback(args.toBool(0)); });
}

JSObjectRef constructAudio(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  auto* audio = new NativeAudio();
  CoreObject::createWrapper(ctx, nativeAudioScriptClass(), audio);
  JSObjectRef wrapper = audio->jsObject();
  audio->release();  // the wrapper holds its own reference
  return wrapper;
}

}  // namespace

JSClassRef nativeAudioScriptClass() {
  static const JSStaticValue values[] = {
      {"duration", getDuration, nullptr, kJSPropertyAttributeNone},
      {"currentTime", getCurrentTime, setCurrentTime, kJSPropertyAttributeNone},
      {"volume", getVolume, setVolume, kJSPropertyAttributeNone},
      {"autoplay", getAutoplay, setAutoplay, kJSPropertyAttributeNone},
      {"loop", getLoop, setLoop, kJSPropertyAttributeNone},
      {"paused", getPaused, nullptr, kJSPropertyAttributeNone},
      {"buffered", getBuffered, nullptr, kJSPropertyAttributeNone},
      {nullptr, nullptr, nullptr, 0},
  };
  static const JSStaticFunction functions[] = {
      {"load", load, kJSPropertyAttributeNone},
      {"play", play, kJSPropertyAttributeNone},
      {"pause", pause, kJSPropertyAttributeNone},
      {"stop", stop, kJSPropertyAttributeNone},
      {"destroy", destroy, kJSPropertyAttributeNone},
      {"onLoadError", onLoadError, kJSPropertyAttributeNone},
      {"setCallbackObject", setCallbackObject, kJSPropertyAttributeNone},
      {"onSetTimeCallback", onSetTimeCallback, kJSPropertyAttributeNone},
      {nullptr, nullptr, 0},
  };
  static JSClassRef cls = createScriptClass("NativeAudio", nullptr, values, functions);
  return cls;
}

void installNativeAudioClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, nativeAudioScriptClass(), "NativeAudio",
                               constructAudio);
}

}  // namespace vorel
