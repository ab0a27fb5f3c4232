// The script class WebSocket on vorel_native: new WebSocket(), then
// open(url, protocol, callback), send(data) and close(code, reason). The
// callback object hears onOpen, onMsg, onError and onClose(code, reason,
// wasClean) on the main thread.

#include <string>
#include <vector>

#include "rt2/core/core_object.h"
#include "rt2/bindings/native_function_support.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/script_value.h"
#include "rt2/io/websocket.h"

namespace vorel {

namespace {

// Declared ahead because the methods need the class to check their object, while the class needs
// the methods for its table.
JSClassRef webSocketScriptClass();

// Null when the method was called on an object that is not a WebSocket; each method then returns
// undefined without acting.
WebSocket* socketOf(JSContextRef ctx, JSObjectRef self) {
  return boundObjectAs<WebSocket>(ctx, self, webSocketScriptClass());
}

JSValueRef openSocket(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                      JSValueRef*) {
  WebSocket* socket = socketOf(ctx, self);
  if (!socket) return JSValueMakeUndefined(ctx);
  ScriptArgs args(ctx, argc, argv);
  const std::string url = args.toString(0);
  (void)args.toString(1);  // the protocol is read and not used
  // Stays null when the third argument is no object, and the socket is then opened without a
  // callback. An adopted reference is dropped when this function returns.
  ObjectRef<CoreObject> callback;
  if (args.isObject(2)) callback = ObjectRef<CoreObject>::adopt(args.toCoreObject(2));
  socket->open(url, callback.get());
  return JSValueMakeUndefined(ctx);
}

// Strings go out as text and typed arrays or array buffers as binary. Nothing else is converted:
// send(5), send({}) and send() are ignored.
JSValueRef sendOnSocket(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                        JSValueRef*) {
  WebSocket* socket = socketOf(ctx, self);
  if (!socket || argc < 1) return JSValueMakeUndefined(ctx);
  if (JSValueIsString(ctx, argv[0])) {
    socket->sendText(jsValueToString(ctx, argv[0]));
    return JSValueMakeUndefined(ctx);
  }
  if (!JSValueIsObject(ctx, argv[0])) return JSValueMakeUndefined(ctx);
  TypedArrayArg data(ctx, argv[0]);
  // An empty view may have no data pointer, so its type is checked too; it then goes out as an
  // empty binary message, while a plain object is dropped.
  if (data.data || JSValueGetTypedArrayType(ctx, argv[0], nullptr) != kJSTypedArrayTypeNone) {
    const auto* bytes = static_cast<const uint8_t*>(data.data);
    // The bytes are copied into a vector, so the message does not depend on the script's array
    // after this call.
    socket->sendBinary(bytes ? std::vector<uint8_t>(bytes, bytes + data.byteLength) : std::vector<uint8_t>());
  }
  return JSValueMakeUndefined(ctx);
}

// close(code, reason): both may be left out.
JSValueRef closeSocket(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                       JSValueRef*) {
  WebSocket* socket = socketOf(ctx, self);
  if (!socket) return JSValueMakeUndefined(ctx);
  ScriptArgs args(ctx, argc, argv);
  // A missing, undefined or null code is passed as 0 and such a reason as empty text: close()
  // gives 0 and "", close(1000, "bye") gives both as written.
  const int code = args.isNullOrUndefined(0) ? 0 : args.toInt(0);
  socket->close(code, args.isNullOrUndefined(1) ? std::string() : args.toString(1));
  return JSValueMakeUndefined(ctx);
}

// Constructor arguments are ignored; the address is given to open. The new socket starts with one
// reference, which may be released only after the wrapper has taken its own, or the socket would
// be destroyed too early.
JSObjectRef constructWebSocket(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  auto* socket = new WebSocket(nativeContextOf(ctx));
  CoreObject::createWrapper(ctx, webSocketScriptClass(), socket);
  JSObjectRef wrapper = socket->jsObject();
  socket->release();  // the wrapper holds its own reference
  return wrapper;
}

JSClassRef webSocketScriptClass() {
  // The null entry ends the list. DontDelete keeps scripts from deleting a method, though they may
  // still assign over it.
  static const JSStaticFunction functions[] = {
      {"open", openSocket, kJSPropertyAttributeDontDelete},
      {"send", sendOnSocket, kJSPropertyAttributeDontDelete},
      {"close", closeSocket, kJSPropertyAttributeDontDelete},
      {nullptr, nullptr, 0},
  };
  static JSClassRef cls = createScriptClass("WebSocket", nullptr, nullptr, functions);
  return cls;
}

}  // namespace

void installWebSocketClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, webSocketScriptClass(), "WebSocket", constructWebSocket);
}

}  // namespace vorel
