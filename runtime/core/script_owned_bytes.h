#pragma once
// Script values made over native blocks without copying them: whole files a
// page reads (tens of megabytes) reach the script as they were read.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

namespace vorel {

// A script typed array of kind (ArrayBuffer for kJSTypedArrayTypeArrayBuffer)
// over a malloc'd block that the script object takes over: freed with the
// object, or at once when the engine refuses (null then).
JSObjectRef adoptTypedArray(JSContextRef ctx, JSTypedArrayType kind, void* block, uint64_t byteSize);

// A script string of UTF-8 bytes that hold a NUL at bytes[length] (as whole
// files read do): the engine reads them where they lie, without a terminated
// copy. Embedded NULs are kept.
JSStringRef createJSStringFromTerminatedUtf8(const char* bytes, uint64_t length);

}  // namespace vorel
