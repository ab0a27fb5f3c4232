// Typed arrays on the engine's native typed-array interface: zero-copy
// reads, arrays made from native bytes, and the argument holders of binding
// callbacks.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/foundation/log.h"
#include "runtime/core/script_owned_bytes.h"
#include "runtime/core/script_value.h"

namespace vorel {

namespace {
// Plain script arrays copied into native blocks are capped, so that a script
// that passes {length: 4e9} gets an empty result instead of a huge block.
constexpr uint64_t kMaxPlainArrayLength = uint64_t(1) << 28;

// Bytes of size 0 still need an address the engine accepts.
unsigned char gEmptyBlock[8];

// Has the shape of the engine's deallocator; the unused second argument is the context, which
// typedArrayOver passes as null. It pairs with std::malloc, so a block given to it must come from
// there.
void freeBytes(void* bytes, void*) { std::free(bytes); }
}  // namespace

// Plain arrays, non-objects and a failed query all come back as kJSTypedArrayTypeNone, so callers
// test that one value before they ask for bytes.
JSTypedArrayType typedArrayTypeOf(JSContextRef ctx, JSValueRef value) {
  if (!jsValueIsObject(ctx, value)) return kJSTypedArrayTypeNone;
  JSValueRef exception = nullptr;
  const JSTypedArrayType t = JSValueGetTypedArrayType(ctx, value, &exception);
  if (exception) {
    std::fputs("Failed typedArrayType\n", stdout);
    printJSException(ctx, exception);
    return kJSTypedArrayTypeNone;
  }
  // Big-integer arrays have no kind of ours.
  if (t > kJSTypedArrayTypeNone) return kJSTypedArrayTypeNone;
  return t;
}

// Gives a pointer into the engine's own memory, not a copy, so it holds only while the script
// object keeps that memory. The kind has to be the one typedArrayTypeOf gave for this value,
// because it picks which engine calls are made.
TypedArrayBytes getTypedArrayBytes(JSContextRef ctx, JSValueRef value, JSTypedArrayType kind) {
  TypedArrayBytes out;
  if (kind == kJSTypedArrayTypeNone || !jsValueIsObject(ctx, value)) return out;
  JSObjectRef object = const_cast<JSObjectRef>(value);
  JSValueRef exception = nullptr;
  if (kind == kJSTypedArrayTypeArrayBuffer) {
    out.byteLength = JSObjectGetArrayBufferByteLength(ctx, object, &exception);
    if (!exception && out.byteLength) out.data = JSObjectGetArrayBufferBytesPtr(ctx, object, &exception);
  } else {
    out.byteLength = JSObjectGetTypedArrayByteLength(ctx, object, &exception);
    if (!exception && out.byteLength) {
      // The engine answers the start of the whole buffer: a view (subarray)
      // begins at its byte offset.
      auto* base = static_cast<uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, object, &exception));
      // For new Float32Array(buffer, 4, 2) the byte length is 8 and the offset 4, so data becomes
      // base + 4.
      const size_t offset = exception ? 0 : JSObjectGetTypedArrayByteOffset(ctx, object, &exception);
      if (base && !exception) out.data = base + offset;
    }
  }
  // Pointer and length are cleared together: writeTypedArrayBytes decides by the length alone
  // whether to copy, so a length left beside a null pointer would make it write through null.
  if (exception || !out.data) {
    if (exception) printJSException(ctx, exception);
    out = TypedArrayBytes{};
  }
  return out;
}

namespace {

// The script object over bytes; the deallocator (when given) frees them with
// the object, or here when the engine refuses.
JSObjectRef typedArrayOver(JSContextRef ctx, JSTypedArrayType kind, void* bytes, uint64_t byteSize,
                           JSTypedArrayBytesDeallocator deallocate) {
  JSValueRef exception = nullptr;
  JSObjectRef array;
  // An ArrayBuffer has a maker of its own; the engine's typed-array maker does not accept that
  // kind.
  if (kind == kJSTypedArrayTypeArrayBuffer) {
    array = JSObjectMakeArrayBufferWithBytesNoCopy(ctx, bytes, byteSize, deallocate, nullptr,
                                                   &exception);
  } else {
    array = JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kind, bytes, byteSize, deallocate, nullptr,
                                                  &exception);
  }
  if (exception || !array) {
    if (exception) printJSException(ctx, exception);
    if (deallocate) std::free(bytes);
    return nullptr;
  }
  return array;
}

}  // namespace

// Three ways to get the bytes: borrowed ones are used in place, empty input gets a zero-length
// array, and the rest is copied into a new block that goes with the script object. Borrowed bytes
// have no deallocator, so the caller must keep them alive as long as script can reach the array.
JSObjectRef makeTypedArray(JSContextRef ctx, JSTypedArrayType kind, const void* data,
                           uint64_t byteSize, bool borrowed) {
  // The engine's enumeration puts the big-integer kinds after kJSTypedArrayTypeNone, so one
  // comparison turns away both those and "no kind".
  if (kind >= kJSTypedArrayTypeNone) return nullptr;
  if (borrowed && data && byteSize) return typedArrayOver(ctx, kind, const_cast<void*>(data), byteSize, nullptr);
  // Length 0 means the shared static block is never read or written through the array, and no
  // deallocator is given because it is not heap memory.
  if (byteSize == 0 || !data) return typedArrayOver(ctx, kind, gEmptyBlock, 0, nullptr);
  void* bytes = std::malloc(byteSize);
  if (!bytes) {
    logMessage(LOG_ERROR, "makeTypedArray: out of memory for %llu bytes",
               static_cast<unsigned long long>(byteSize));
    return nullptr;
  }
  std::memcpy(bytes, data, byteSize);
  return typedArrayOver(ctx, kind, bytes, byteSize, freeBytes);
}

JSObjectRef adoptTypedArray(JSContextRef ctx, JSTypedArrayType kind, void* block, uint64_t byteSize) {
  // The block was handed over with the call, so it is freed even when the kind is refused.
  if (kind >= kJSTypedArrayTypeNone) {
    std::free(block);
    return nullptr;
  }
  // A block can be non-null with size 0; it is freed here because the empty array uses the static
  // block instead. Freeing null does nothing.
  if (!block || byteSize == 0) {
    std::free(block);
    return typedArrayOver(ctx, kind, gEmptyBlock, 0, nullptr);
  }
  return typedArrayOver(ctx, kind, block, byteSize, freeBytes);
}

// Copies as much as fits and returns the bytes written: 12 bytes into a Uint8Array of 8 write 8
// and return 8. Anything that is not a typed array returns 0.
uint64_t writeTypedArrayBytes(JSContextRef ctx, JSValueRef array, const void* data,
                              uint64_t byteSize) {
  const JSTypedArrayType t = typedArrayTypeOf(ctx, array);
  if (t == kJSTypedArrayTypeNone || !data) return 0;
  const TypedArrayBytes target = getTypedArrayBytes(ctx, array, t);
  const uint64_t n = byteSize < target.byteLength ? byteSize : target.byteLength;
  if (n) std::memcpy(target.data, data, n);
  return n;
}

// Clamped and plain byte arrays share one element kind, since their stored bytes read the same.
uint8_t typedArrayElementOf(JSTypedArrayType kind) {
  switch (kind) {
    case kJSTypedArrayTypeUint8Array:
    case kJSTypedArrayTypeUint8ClampedArray: return kElementUint8;
    case kJSTypedArrayTypeInt8Array: return kElementInt8;
    case kJSTypedArrayTypeUint16Array: return kElementUint16;
    case kJSTypedArrayTypeInt16Array: return kElementInt16;
    case kJSTypedArrayTypeUint32Array: return kElementUint32;
    case kJSTypedArrayTypeInt32Array: return kElementInt32;
    case kJSTypedArrayTypeFloat32Array: return kElementFloat32;
    case kJSTypedArrayTypeFloat64Array: return kElementFloat64;
    case kJSTypedArrayTypeArrayBuffer: return kElementBytes;
    default: return kElementNone;
  }
}

// Size 0 stands for "no element kind"; elementCount tests for it before dividing.
static uint32_t elementSize(uint8_t element) {
  switch (element) {
    case kElementUint8:
    case kElementInt8:
    case kElementBytes: return 1;
    case kElementUint16:
    case kElementInt16: return 2;
    case kElementUint32:
    case kElementInt32:
    case kElementFloat32: return 4;
    case kElementFloat64: return 8;
    default: return 0;
  }
}

// ---- TypedArrayArg --------------------------------------------------------

TypedArrayArg::TypedArrayArg(JSContextRef ctx, JSValueRef value) {
  const JSTypedArrayType t = typedArrayTypeOf(ctx, value);
  if (t == kJSTypedArrayTypeNone) return;
  const TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, t);
  data = bytes.data;
  byteLength = bytes.byteLength;
  element = typedArrayElementOf(t);
  // Without a copy the pointer stays the engine's, and the destructor must leave it alone.
  ownsCopy = bytes.copied ? 1 : 0;
}

TypedArrayArg::TypedArrayArg(TypedArrayArg&& other) noexcept
    : data(other.data), byteLength(other.byteLength), element(other.element),
      ownsCopy(other.ownsCopy) {
  // The source gives up its pointer and its ownsCopy mark, or both destructors would free the same
  // block.
  other.data = nullptr;
  other.byteLength = 0;
  other.ownsCopy = 0;
  other.element = kElementNone;
}

TypedArrayArg::~TypedArrayArg() {
  if (ownsCopy) std::free(data);
}

// A Float32Array of 12 bytes gives 12 / 4 = 3. An empty holder has element size 0 and gives 0.
uint64_t TypedArrayArg::elementCount() const {
  const uint32_t size = elementSize(element);
  return size ? byteLength / size : 0;
}

// Copies a plain script array into a new block of 32-bit elements.
template <class T>
static TypedArrayArg fromPlainList(JSContextRef ctx, JSValueRef value, uint8_t element) {
  TypedArrayArg arg;
  ContextValue list(ctx, value);
  const uint64_t n = jsValueToUInt(ctx, list.getProperty(internedName(kNameLength)).value());
  // An empty list is ordinary and stays silent, while one over the cap is logged. Below the cap n
  // * sizeof(T) is at most 2^28 * 4 bytes, so the size cannot overflow.
  if (n == 0 || n > kMaxPlainArrayLength) {
    if (n) logMessage(LOG_ERROR, "array of %llu elements is too long", static_cast<unsigned long long>(n));
    return arg;
  }
  T* block = static_cast<T*>(std::malloc(n * sizeof(T)));
  if (!block) return arg;
  for (uint64_t i = 0; i < n; ++i) {
    // A hole or a getter that throws does not end the copy: it reads as undefined or as a null
    // value, and both convert to 0.
    JSValueRef v = list.getPropertyAtIndex(static_cast<unsigned>(i)).value();
    if constexpr (std::is_floating_point_v<T>) {
      block[i] = static_cast<T>(jsValueToFiniteNumber(ctx, v));
    } else {
      // Integers keep the low 32 bits of the truncated number: 3.9 becomes 3 and 4294967295
      // becomes -1. The float branch above turns NaN into 0 instead.
      block[i] = static_cast<T>(jsValueToInt(ctx, v));
    }
  }
  arg.data = block;
  arg.byteLength = n * sizeof(T);
  arg.element = element;
  // From here the holder owns the block and its destructor frees it.
  arg.ownsCopy = 1;
  return arg;
}

// An Int32Array is read in place and a plain array is copied. Other typed arrays, a Uint32Array
// for one, give an empty holder rather than having their bytes reinterpreted.
TypedArrayArg TypedArrayArg::fromInt32List(JSContextRef ctx, JSValueRef value) {
  const JSTypedArrayType t = typedArrayTypeOf(ctx, value);
  if (t == kJSTypedArrayTypeInt32Array) return TypedArrayArg(ctx, value);
  if (t == kJSTypedArrayTypeNone && jsValueIsArray(ctx, value)) {
    return fromPlainList<int32_t>(ctx, value, kElementInt32);
  }
  return TypedArrayArg();
}

// Same rule as fromInt32List with floats: a Float64Array is not narrowed, it gives an empty
// holder, while a plain array of numbers is converted one by one.
TypedArrayArg TypedArrayArg::fromFloat32List(JSContextRef ctx, JSValueRef value) {
  const JSTypedArrayType t = typedArrayTypeOf(ctx, value);
  if (t == kJSTypedArrayTypeFloat32Array) return TypedArrayArg(ctx, value);
  if (t == kJSTypedArrayTypeNone && jsValueIsArray(ctx, value)) {
    return fromPlainList<float>(ctx, value, kElementFloat32);
  }
  return TypedArrayArg();
}

// ---- TypedArrayOutput -----------------------------------------------------

TypedArrayOutput::TypedArrayOutput(JSContextRef context, JSValueRef value) : ctx(context) {
  const JSTypedArrayType t = typedArrayTypeOf(context, value);
  if (t == kJSTypedArrayTypeNone) return;
  // data points at the script array's own memory, so native writes show up in script without a
  // write-back.
  const TypedArrayBytes bytes = getTypedArrayBytes(context, value, t);
  data = bytes.data;
  byteLength = bytes.byteLength;
  element = typedArrayElementOf(t);
}

TypedArrayOutput::~TypedArrayOutput() {
  if (ownsCopy) std::free(data);
}

// ---- ByteArrayOutput ------------------------------------------------------

ByteArrayOutput::ByteArrayOutput(JSContextRef context, JSValueRef value) : ctx(context) {
  const JSTypedArrayType t = typedArrayTypeOf(context, value);
  // Byte arrays are written in place. A plain array goes through a temporary block that the
  // destructor stores back, and other typed arrays leave the holder empty.
  if (t == kJSTypedArrayTypeUint8Array || t == kJSTypedArrayTypeUint8ClampedArray) {
    const TypedArrayBytes bytes = getTypedArrayBytes(context, value, t);
    data = static_cast<uint8_t*>(bytes.data);
    byteLength = bytes.byteLength;
    return;
  }
  if (t != kJSTypedArrayTypeNone || !jsValueIsArray(context, value)) return;
  ContextValue list(context, value);
  const uint64_t n = jsValueToUInt(context, list.getProperty(internedName(kNameLength)).value());
  if (n == 0) return;
  if (n > kMaxPlainArrayLength) {
    logMessage(LOG_ERROR, "array of %llu elements is too long", static_cast<unsigned long long>(n));
    return;
  }
  // Zeroed because the destructor stores all n bytes back, including those the native code never
  // wrote.
  data = static_cast<uint8_t*>(std::calloc(n, 1));
  if (!data) return;
  byteLength = n;
  ownsCopy = 1;
  plainArray = true;
  // Remembered for the write-back, so the context and the script array must still be alive when
  // the destructor runs.
  array = list.object();
}

ByteArrayOutput::~ByteArrayOutput() {
  if (!ownsCopy) return;
  // With [9, 9, 9] passed in and only 1 and 2 written by native code, the script array ends up as
  // [1, 2, 0].
  if (plainArray && array) {
    ContextValue list(ctx, array);
    for (uint64_t i = 0; i < byteLength; ++i) {
      list.setPropertyAtIndex(static_cast<unsigned>(i), makeJSNumber(data[i]));
    }
  }
  std::free(data);
}

}  // namespace vorel
