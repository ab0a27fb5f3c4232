// The WebSocket class: its methods come from websocket_methods.txt; here
// are the class, its constructor and send, which takes a text or bytes.

#include "runtime/bindings/websocket_binding.h"

#include <string>
#include <vector>

#include "runtime/bindings/native_function_support.h"
#include "runtime/bindings/script_families.h"
#include "runtime/bindings/websocket_methods_table.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_value.h"
#include "runtime/websocket/websocket.h"

namespace vorel {

namespace websocket_methods {

// Text goes out as a text message and bytes as a binary one. A missing argument, a number, null or
// a plain object sends nothing and throws nothing.
JSValueRef send(JSContextRef ctx, WebSocket& socket, const ScriptArgs& args) {
  if (args.count() < 1) return JSValueMakeUndefined(ctx);
  if (JSValueIsString(ctx, args[0])) {
    socket.sendText(jsValueToString(ctx, args[0]));
    return JSValueMakeUndefined(ctx);
  }
  if (!JSValueIsObject(ctx, args[0])) return JSValueMakeUndefined(ctx);
  TypedArrayArg data(ctx, args[0]);
  // An empty array may have a null data pointer, so the type is asked as well: new Uint8Array(0)
  // still sends an empty binary message, while {} is ignored.
  if (data.data || JSValueGetTypedArrayType(ctx, args[0], nullptr) != kJSTypedArrayTypeNone) {
    const auto* bytes = static_cast<const uint8_t*>(data.data);
    // The bytes are copied into a vector, so the message does not depend on the script's buffer
    // afterwards.
    socket.sendBinary(bytes ? std::vector<uint8_t>(bytes, bytes + data.byteLength) : std::vector<uint8_t>());
  }
  return JSValueMakeUndefined(ctx);
}

}  // namespace websocket_methods

namespace {

// Script arguments are ignored, since the address arrives later through open. The wrapper must be
// made before the release, or the socket's first reference would be dropped with nothing else
// holding it.
JSObjectRef constructWebSocket(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  auto* socket = new WebSocket(nativeContextOf(ctx));
  CoreObject::createWrapper(ctx, webSocketScriptClass(), socket);
  JSObjectRef wrapper = socket->jsObject();
  socket->release();  // the wrapper holds its own reference
  return wrapper;
}

}  // namespace

JSClassRef webSocketScriptClass() {
  static JSClassRef cls = createScriptClass("WebSocket", nullptr, nullptr, kWebSocketMethods);
  return cls;
}

void installWebSocketClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, webSocketScriptClass(), "WebSocket", constructWebSocket);
}

}  // namespace vorel
