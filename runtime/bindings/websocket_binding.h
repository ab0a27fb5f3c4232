#pragma once
// The script class WebSocket on vorel_native (installWebSocketClass in
// script_families.h installs it): new WebSocket(), then open(url,
// protocol, callback), send(data) and close(code, reason). The callback
// object hears onOpen, onMsg, onError and onClose(code, reason, wasClean)
// on the main thread.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

// The class of the script's WebSocket objects, made once.
JSClassRef webSocketScriptClass();

}  // namespace vorel
