#pragma once
// The resource, request and file functions of vorel_native: loadArchive,
// require, requireSource, loadResource, loadResourceSync, httpRequest,
// abortNetworkTask, readResource, getCookie and setCookie, over the network system, the disk
// cache (resource locator), the file manager and the async task workers.
// Main thread, except the file read of an asynchronous readResource.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string_view>

#include "runtime/core/util/byte_buffer.h"

namespace vorel {

// The request record's method code of a method name, ignoring case: "get"
// 0 (GET through the disk cache into a file), "head" 3, "post" 4, "put" 6,
// anything else 7.
int32_t requestMethodCode(std::string_view method);

// The body of a request argument: a string gives its bytes up to its first
// NUL, a typed array or ArrayBuffer the bytes of its view, anything else no
// body (an empty buffer).
ByteBuffer requestBodyFromValue(JSContextRef ctx, JSValueRef value);

}  // namespace vorel
