/*
 * Ties the life of a script object to the life of one display-list resource. A script's new runs a
 * construct function, which finds the host of the calling context, makes the native object and
 * hands it to a wrapper. Object and resource point at each other, the resource through its handle,
 * and either may go first, so the code here checks for an absent resource before using one.
 * Destructors cut both links, then queue the release on the display list or, without a list,
 * release at once.
 */
#include "runtime/bindings/display_list_classes.h"

#include "platform/foundation/log.h"
#include "runtime/bindings/native_function_support.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_installers.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/node_factory.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_render_buffer.h"

namespace vorel {

// ---- native objects ----

DisplayNode::DisplayNode(DisplayListHost* host, int32_t nodeType)
    : type(nodeType), node(host ? makeDisplayObject(*host, nodeType) : nullptr) {
  // An unknown type or an absent host leaves node null; the object is still valid and reports id
  // -1.
  if (node) node->handle = this;
}

// Both pointers are cleared before the release is asked for, so nothing that happens during it can
// reach this dying object through the handle. A node that went first has already set the pointer
// to null, and there is nothing left to do.
DisplayNode::~DisplayNode() {
  if (!node) return;
  DisplayObject* owned = node;
  node = nullptr;
  owned->handle = nullptr;
  DisplayListHost& host = owned->host();
  if (DisplayList* list = host.list.get()) {
    // The queue gets the id, not the pointer. Without a list there is no later render to wait for,
    // so the other branch releases at once.
    list->queueNodeRelease(owned->id());
  } else {
    releaseDisplayObject(host, static_cast<int32_t>(owned->id()));
  }
}

int32_t DisplayNode::nativeId() const { return node ? static_cast<int32_t>(node->id()) : -1; }

NativeBitmapData::NativeBitmapData(DisplayListHost* host) : host_(host) {
  DisplayList* list = host ? host->list.get() : nullptr;
  if (!list) {
    logMessage(LOG_WARNING, "NativeBitmapData made before nrInit has no bitmap data");
    return;
  }
  // Every early return above leaves bitmapData empty, which the destructor and nativeId read as no
  // data.
  bitmapData = list->createBitmapData();
  if (DisplayBitmapData* data = bitmapData.data()) data->handle = this;
}

// host_ may be null, but it is followed only when there is data, and the constructor gets data
// only from a host that had a list. The list is looked up again here because it may have gone
// since then.
NativeBitmapData::~NativeBitmapData() {
  if (DisplayBitmapData* data = bitmapData.data()) {
    data->handle = nullptr;
    // One more reference rides in the queue until the data is disposed at
    // the end of the next render; without a display list nothing is disposed.
    if (DisplayList* list = host_->list.get()) list->queueBitmapDataRelease(bitmapData);
  }
  // This object's own reference goes last, after the queue has taken its own; the other order
  // could drop the final reference before the data was queued.
  bitmapData.reset();
}

// Asks the reference each time instead of a cached pointer, which is why onResourceReleased has
// nothing to clear for this class.
int32_t NativeBitmapData::nativeId() const {
  DisplayBitmapData* data = bitmapData.data();
  return data ? data->id() : -1;
}

NativeFilter::NativeFilter(DisplayListHost* host) : filter(host ? new DisplayFilter(*host) : nullptr) {
  if (filter) filter->handle = this;
}

NativeFilter::~NativeFilter() {
  if (!filter) return;
  // The filter was made with new but is not deleted here: it is given up by id, through the queue
  // or directly, like a node.
  DisplayFilter* owned = filter;
  filter = nullptr;
  owned->handle = nullptr;
  DisplayListHost& host = owned->host();
  if (DisplayList* list = host.list.get()) {
    list->queueFilterRelease(owned->id());
  } else {
    releaseDisplayFilter(host, static_cast<int32_t>(owned->id()));
  }
}

int32_t NativeFilter::nativeId() const { return filter ? static_cast<int32_t>(filter->id()) : -1; }

// Takes the renderer and not the host; the destructor gets the host back from the buffer itself.
NativeRenderBuffer::NativeRenderBuffer(DisplayListRenderer* renderer) {
  renderBuffer = renderer ? renderer->createRenderBuffer() : nullptr;
  if (renderBuffer) {
    renderBuffer->handle = this;
  } else {
    logMessage(LOG_WARNING, "NativeRenderBuffer: no display-list renderer to make a render buffer on");
  }
}

NativeRenderBuffer::~NativeRenderBuffer() {
  if (!renderBuffer) return;
  DisplayRenderBuffer* owned = renderBuffer;
  renderBuffer = nullptr;
  owned->handle = nullptr;
  DisplayListHost& host = owned->host();
  if (DisplayList* list = host.list.get()) {
    list->queueRenderBufferRelease(owned->id());
  } else {
    releaseDisplayRenderBuffer(host, static_cast<int32_t>(owned->id()));
  }
}

int32_t NativeRenderBuffer::nativeId() const {
  return renderBuffer ? static_cast<int32_t>(renderBuffer->id()) : -1;
}

// ---- script side ----

namespace {

JSValueRef undefinedValue(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

// Binds a freshly made native object to a new wrapper; the wrapper then
// holds the only reference.
template <class T>
JSObjectRef wrapNew(JSContextRef ctx, JSClassRef cls, T* object) {
  CoreObject::createWrapper(ctx, cls, object);
  // Read before the release below, since the object should not be touched once the creator's
  // reference is given up. That release must also follow createWrapper: earlier, it would drop the
  // only reference and destroy the object.
  JSObjectRef wrapper = object->jsObject();
  object->release();  // the creator's reference; the wrapper keeps its own
  return wrapper;
}

// Two different answers for nothing: a foreign this gives undefined, while a proper object whose
// resource is gone or was never made gives -1.
template <class T>
JSValueRef nativeIdOf(JSContextRef ctx, JSObjectRef self, JSClassRef cls) {
  T* object = boundObjectAs<T>(ctx, self, cls);
  return object ? JSValueMakeNumber(ctx, object->nativeId()) : undefinedValue(ctx);
}

JSValueRef displayNodeNativeId(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  return nativeIdOf<DisplayNode>(ctx, self, displayNodeClass());
}
JSValueRef bitmapDataNativeId(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  return nativeIdOf<NativeBitmapData>(ctx, self, nativeBitmapDataClass());
}
JSValueRef filterNativeId(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  return nativeIdOf<NativeFilter>(ctx, self, nativeFilterClass());
}
JSValueRef renderBufferNativeId(JSContextRef ctx, JSObjectRef self, JSStringRef, JSValueRef*) {
  return nativeIdOf<NativeRenderBuffer>(ctx, self, nativeRenderBufferClass());
}

// Script arguments are (bytes, width, height, level, internalFormat). With a foreign this or no
// data left it returns before converting any argument, so no script valueOf runs.
JSValueRef addCompressTextureData(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc,
                                  const JSValueRef argv[], JSValueRef*) {
  auto* object = boundObjectAs<NativeBitmapData>(ctx, self, nativeBitmapDataClass());
  DisplayBitmapData* data = object ? object->bitmapData.data() : nullptr;
  if (!data) return undefinedValue(ctx);
  ScriptArgs args(ctx, argc, argv);
  // The numbers first: their valueOf may detach the bytes.
  const int32_t width = args.toInt(1), height = args.toInt(2), level = args.toInt(3),
                internalFormat = args.toInt(4);
  TypedArrayArg bytes(ctx, args[0]);
  data->setCompressedData(bytes.data, bytes.byteLength, width, height, level, internalFormat);
  return undefinedValue(ctx);
}

JSValueRef setFilterData(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                         JSValueRef*) {
  auto* object = boundObjectAs<NativeFilter>(ctx, self, nativeFilterClass());
  if (!object || !object->filter) return undefinedValue(ctx);
  ScriptArgs args(ctx, argc, argv);
  // Scripts supply only the three texts; the leading 0 and the closing false are fixed here.
  object->filter->setData(0, args.toString(0), args.toString(1), args.toString(2), false);
  return undefinedValue(ctx);
}

// The display-list host of the call's context; null for an engine without
// one, whose constructors then make objects that hold nothing.
DisplayListHost* callHost(JSContextRef ctx) {
  // Looked up on every call because the script classes are shared by the whole process, while each
  // context has its own host.
  NativeContext* context = nativeContextOf(ctx);
  return context ? &displayListHostOf(*context) : nullptr;
}

JSObjectRef constructNrNode(JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
  ScriptArgs args(ctx, argc, argv);
  DisplayListHost* host = callHost(ctx);
  auto* made = new DisplayNode(host, args.toInt(0));
  // Done before wrapping, while the creator's reference still holds the object and so its node.
  if (host) keepStageForInit(*host, made->node);
  return wrapNew(ctx, displayNodeClass(), made);
}
JSObjectRef constructBitmapData(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return wrapNew(ctx, nativeBitmapDataClass(), new NativeBitmapData(callHost(ctx)));
}
JSObjectRef constructFilter(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return wrapNew(ctx, nativeFilterClass(), new NativeFilter(callHost(ctx)));
}
JSObjectRef constructRenderBuffer(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  DisplayListHost* host = callHost(ctx);
  // A missing host and a missing renderer end alike: the script still gets an object, with id -1,
  // and a warning is logged.
  DisplayListRenderer* renderer = host ? displayListRenderer(*host) : nullptr;
  return wrapNew(ctx, nativeRenderBufferClass(), new NativeRenderBuffer(renderer));
}

constexpr JSPropertyAttributes kReadOnly = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;

}  // namespace

// The static makes the class once, and that matters beyond cost: wrappers are created with this
// reference and later checked against it, so both must see the same one. The null row ends the
// table. The other three class functions work the same way.
JSClassRef displayNodeClass() {
  static const JSStaticValue values[] = {{"nativeId", displayNodeNativeId, nullptr, kReadOnly}, {nullptr, nullptr, nullptr, 0}};
  static JSClassRef cls = createScriptClass("NrNode", nullptr, values, nullptr);
  return cls;
}

JSClassRef nativeBitmapDataClass() {
  static const JSStaticValue values[] = {{"nativeId", bitmapDataNativeId, nullptr, kReadOnly},
                                         {nullptr, nullptr, nullptr, 0}};
  static const JSStaticFunction functions[] = {
      {"addCompressTextureData", addCompressTextureData, kJSPropertyAttributeDontDelete}, {nullptr, nullptr, 0}};
  static JSClassRef cls = createScriptClass("NativeBitmapData", nullptr, values, functions);
  return cls;
}

JSClassRef nativeFilterClass() {
  static const JSStaticValue values[] = {{"nativeId", filterNativeId, nullptr, kReadOnly}, {nullptr, nullptr, nullptr, 0}};
  static const JSStaticFunction functions[] = {{"setFilterData", setFilterData, kJSPropertyAttributeDontDelete},
                                               {nullptr, nullptr, 0}};
  static JSClassRef cls = createScriptClass("NativeFilter", nullptr, values, functions);
  return cls;
}

JSClassRef nativeRenderBufferClass() {
  static const JSStaticValue values[] = {{"nativeId", renderBufferNativeId, nullptr, kReadOnly},
                                         {nullptr, nullptr, nullptr, 0}};
  static JSClassRef cls = createScriptClass("NativeRenderBuffer", nullptr, values, nullptr);
  return cls;
}

void installDisplayListClasses(const ScriptInstallSite& site) {
  // Making each local is what installs its constructor; the variables are not used afterwards. The
  // script name NrNode stands for the C++ type DisplayNode.
  ClassConstructor node(site.ctx, site.vorelNative, displayNodeClass(), "NrNode", constructNrNode);
  ClassConstructor data(site.ctx, site.vorelNative, nativeBitmapDataClass(), "NativeBitmapData",
                        constructBitmapData);
  ClassConstructor filter(site.ctx, site.vorelNative, nativeFilterClass(), "NativeFilter", constructFilter);
  ClassConstructor buffer(site.ctx, site.vorelNative, nativeRenderBufferClass(), "NativeRenderBuffer",
                          constructRenderBuffer);
}

}  // namespace vorel
