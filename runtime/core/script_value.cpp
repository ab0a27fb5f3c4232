// The value layer: ScriptValue, the fast number paths, strings, ContextValue,
// class constructors, arrays and argument readers. Typed arrays live in
// script_typed_array.cpp, exception texts in script_exception.cpp.

#include "runtime/core/script_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/core/core_object.h"
#include "runtime/core/script_engine.h"
#include "runtime/core/script_owned_bytes.h"
#include "runtime/core/util/text_codec.h"

namespace vorel {

// bitsOf and valueOf below turn a value reference into a 64-bit integer and back, which would lose
// bits at another pointer size.
static_assert(sizeof(JSValueRef) == sizeof(uint64_t),
              "the fast paths read the engine's 64-bit value encoding");

// ---- ScriptValue ----------------------------------------------------------

uint32_t scriptKindElementSize(uint32_t kind) {
  // The low byte of a type is its kind and the bits above are flags, so callers may pass either a
  // bare kind or a flagged type.
  switch (kind & 0xff) {
    case kScriptInt8Array:
    case kScriptUint8Array:
    case kScriptArrayBuffer:
      return 1;
    case kScriptInt16Array:
    case kScriptUint16Array:
      return 2;
    case kScriptInt32Array:
    case kScriptUint32Array:
    case kScriptFloat32Array:
      return 4;
    case kScriptFloat64Array:
      return 8;
    default:
      return 0;
  }
}

// A range test, so the typed-array kinds must stay contiguous from kScriptInt8Array to
// kScriptArrayBuffer: a new kind placed between them would be freed by reset() as a byte block.
bool isTypedArrayKind(uint32_t kind) {
  kind &= 0xff;
  return kind >= kScriptInt8Array && kind <= kScriptArrayBuffer;
}

JSTypedArrayType engineTypedArrayKind(uint32_t scriptKind) {
  switch (scriptKind & 0xff) {
    case kScriptInt8Array: return kJSTypedArrayTypeInt8Array;
    case kScriptUint8Array: return kJSTypedArrayTypeUint8Array;
    case kScriptInt16Array: return kJSTypedArrayTypeInt16Array;
    case kScriptUint16Array: return kJSTypedArrayTypeUint16Array;
    case kScriptInt32Array: return kJSTypedArrayTypeInt32Array;
    case kScriptUint32Array: return kJSTypedArrayTypeUint32Array;
    case kScriptFloat32Array: return kJSTypedArrayTypeFloat32Array;
    case kScriptFloat64Array: return kJSTypedArrayTypeFloat64Array;
    case kScriptArrayBuffer: return kJSTypedArrayTypeArrayBuffer;
    default: return kJSTypedArrayTypeNone;
  }
}

// Clamped arrays fold into the plain byte kind. A clamped array sent through this and
// engineTypedArrayKind therefore comes back as a Uint8Array.
uint32_t scriptTypedArrayKind(JSTypedArrayType engineKind) {
  switch (engineKind) {
    case kJSTypedArrayTypeInt8Array: return kScriptInt8Array;
    case kJSTypedArrayTypeInt16Array: return kScriptInt16Array;
    case kJSTypedArrayTypeInt32Array: return kScriptInt32Array;
    case kJSTypedArrayTypeUint8Array:
    case kJSTypedArrayTypeUint8ClampedArray: return kScriptUint8Array;
    case kJSTypedArrayTypeUint16Array: return kScriptUint16Array;
    case kJSTypedArrayTypeUint32Array: return kScriptUint32Array;
    case kJSTypedArrayTypeFloat32Array: return kScriptFloat32Array;
    case kJSTypedArrayTypeFloat64Array: return kScriptFloat64Array;
    case kJSTypedArrayTypeArrayBuffer: return kScriptArrayBuffer;
    default: return kScriptNone;
  }
}

// The payload moves as plain bits without a retain or a copy. The source is set to none so that
// its destructor finds nothing to release.
ScriptValue::ScriptValue(ScriptValue&& other) noexcept
    : payload_(other.payload_), count_(other.count_), type_(other.type_) {
  other.payload_ = Payload{};
  other.count_ = 0;
  other.type_ = kScriptNone;
}

ScriptValue& ScriptValue::operator=(ScriptValue&& other) noexcept {
  // Moving a value onto itself must skip reset(), which would free the payload about to be taken.
  if (this != &other) {
    reset();
    payload_ = other.payload_;
    count_ = other.count_;
    type_ = other.type_;
    other.payload_ = Payload{};
    other.count_ = 0;
    other.type_ = kScriptNone;
  }
  return *this;
}

ScriptValue::~ScriptValue() { reset(); }

// Undoes what the factories took: one reference for an object, the block for strings and typed
// arrays, and both the references and the block for object arrays. The other kinds own nothing. It
// ends at kScriptNone, so a second call does nothing.
void ScriptValue::reset() {
  const uint32_t k = kind();
  const bool borrowed = isBorrowed();
  if (k == kScriptObject) {
    if (payload_.object) payload_.object->release();
  } else if (k == kScriptString) {
    // A borrowed string points at the caller's bytes: freeing it here would
    // free them a second time.
    if (!borrowed) std::free(payload_.bytes);
  } else if (k == kScriptObjectArray) {
    if (payload_.objects && !borrowed) {
      for (uint32_t i = 0; i < count_; ++i) {
        if (payload_.objects[i]) payload_.objects[i]->release();
      }
      std::free(payload_.objects);
    }
  } else if (isTypedArrayKind(k)) {
    if (!borrowed) std::free(payload_.bytes);
  }
  payload_ = Payload{};
  count_ = 0;
  type_ = kScriptNone;
}

ScriptValue ScriptValue::number(double x) {
  ScriptValue v;
  v.type_ = kScriptNumber;
  v.payload_.number = x;
  return v;
}

ScriptValue ScriptValue::boolean(bool b) {
  ScriptValue v;
  v.type_ = kScriptBool;
  v.payload_.boolean = b;
  return v;
}

// A null pointer becomes the script's null, not an empty string. Other text must be
// NUL-terminated, as strlen measures it.
ScriptValue ScriptValue::fromCString(const char* text, bool borrowed) {
  if (!text) return fromObject(nullptr);
  return fromString(text, std::strlen(text), borrowed);
}

// Copies the bytes, or with borrowed keeps the caller's pointer, which must then outlive the
// value. A failed allocation gives the script's null.
ScriptValue ScriptValue::fromString(const char* bytes, uint64_t length, bool borrowed) {
  if (!bytes) return fromObject(nullptr);
  // count_ is 32 bits wide, so a longer text is cut at 4294967295 bytes instead of wrapping to a
  // small length.
  if (length > std::numeric_limits<uint32_t>::max()) length = std::numeric_limits<uint32_t>::max();
  ScriptValue v;
  v.type_ = kScriptString;
  v.count_ = static_cast<uint32_t>(length);
  if (borrowed) {
    v.type_ |= kScriptFlagBorrowed;
    v.payload_.bytes = const_cast<char*>(bytes);
  } else {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return fromObject(nullptr);
    std::memcpy(copy, bytes, length);
    // The terminator is not part of count_; toNumber needs it, since strtod reads until it meets a
    // character that ends the number.
    copy[length] = '\0';
    v.payload_.bytes = copy;
  }
  return v;
}

// The value ends up with exactly one reference to a non-null object: adopt takes over the
// caller's, otherwise a new one is retained. reset() releases that one.
ScriptValue ScriptValue::fromObject(CoreObject* object, bool adopt) {
  ScriptValue v;
  v.type_ = kScriptObject;
  v.payload_.object = object;
  if (object && !adopt) object->retain();
  return v;
}

// Holds just the index; the name is looked up when scriptValueToJSValue runs, and an index out of
// range becomes undefined there.
ScriptValue ScriptValue::interned(uint32_t index) {
  ScriptValue v;
  v.type_ = kScriptInterned;
  v.payload_.interned = index;
  return v;
}

// The script value is stored without being protected from the collector, so the caller has to keep
// it reachable for as long as this value is used.
ScriptValue ScriptValue::raw(JSValueRef value) {
  ScriptValue v;
  v.type_ = kScriptRaw;
  v.payload_.raw = value;
  return v;
}

// Rounds down to whole elements: 10 bytes of a 4-byte kind count as 2. The result is capped at the
// 32-bit maximum.
static uint32_t elementCountOf(uint32_t kind, uint64_t byteSize) {
  const uint32_t size = scriptKindElementSize(kind);
  if (size == 0) return 0;
  uint64_t n = byteSize / size;
  if (n > std::numeric_limits<uint32_t>::max()) n = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(n);
}

// With adopt the block must come from malloc and belongs to this function from the start, so the
// paths that cannot use it free it. Without adopt the bytes are copied and the caller keeps its
// own.
ScriptValue ScriptValue::fromTypedArray(uint32_t kind, const void* data, uint64_t byteSize,
                                        bool adopt) {
  ScriptValue v;
  if (!isTypedArrayKind(kind)) {
    if (adopt) std::free(const_cast<void*>(data));
    return v;
  }
  // Masking drops flags that came in with the kind; a stray borrowed flag would stop reset() from
  // freeing the block.
  v.type_ = (kind & 0xff) | kScriptFlagArrayMade;
  // An empty input still yields a value of the requested kind, so script receives an empty typed
  // array and not undefined. A failed copy below ends the same way.
  if (byteSize == 0 || !data) {
    if (adopt) std::free(const_cast<void*>(data));
    return v;
  }
  if (adopt) {
    v.payload_.bytes = static_cast<char*>(const_cast<void*>(data));
  } else {
    void* copy = std::malloc(byteSize);
    if (!copy) return v;
    std::memcpy(copy, data, byteSize);
    v.payload_.bytes = static_cast<char*>(copy);
  }
  v.count_ = elementCountOf(kind, byteSize);
  return v;
}

// Nothing is copied or freed here. The flag also travels on: scriptValueToJSValue makes a script
// array over these same bytes, so they must outlive that array as well as this value.
ScriptValue ScriptValue::borrowedTypedArray(uint32_t kind, void* data, uint64_t byteSize) {
  ScriptValue v;
  if (!isTypedArrayKind(kind)) return v;
  v.type_ = (kind & 0xff) | kScriptFlagBorrowed;
  if (data && byteSize) {
    v.payload_.bytes = static_cast<char*>(data);
    v.count_ = elementCountOf(kind, byteSize);
  }
  return v;
}

// With adopt the value takes the malloc'd block and one reference for each non-null entry.
// Otherwise it copies the pointers and retains each object itself. Null entries are allowed and
// stay null.
ScriptValue ScriptValue::fromObjectArray(CoreObject* const* objects, uint32_t count, bool adopt) {
  ScriptValue v;
  v.type_ = kScriptObjectArray | kScriptFlagArrayMade;
  if (count == 0 || !objects) {
    if (adopt) std::free(const_cast<CoreObject**>(objects));
    return v;
  }
  if (adopt) {
    v.payload_.objects = const_cast<CoreObject**>(objects);
  } else {
    auto** copy = static_cast<CoreObject**>(std::malloc(sizeof(CoreObject*) * count));
    if (!copy) return v;
    for (uint32_t i = 0; i < count; ++i) {
      copy[i] = objects[i];
      if (copy[i]) copy[i]->retain();
    }
    v.payload_.objects = copy;
  }
  v.count_ = count;
  return v;
}

// Text is read by strtod, so "12px" gives 12 and "abc" gives 0. Kinds other than number and string
// give 0, a boolean included.
double ScriptValue::toNumber() const {
  switch (kind()) {
    case kScriptNumber: return payload_.number;
    case kScriptString: return std::strtod(stringData(), nullptr);
    default: return 0;
  }
}

bool ScriptValue::toBool() const {
  const uint32_t k = kind();
  if (k == kScriptBool) return payload_.boolean;
  if (k == kScriptNumber) return payload_.number != 0;
  if (k == kScriptObject) return payload_.object != nullptr;
  // Arrays go by their count: an empty one is false here, though an empty array is true in script.
  if (k == kScriptObjectArray || isTypedArrayKind(k)) return count_ != 0;
  return false;
}

std::string ScriptValue::toString() const {
  switch (kind()) {
    case kScriptNone: return "undefined";
    case kScriptNumber: {
      char text[64];
      // The format prints six decimals, so 3 becomes "3.000000". Use the script conversions where
      // script's own number text is needed.
      std::snprintf(text, sizeof text, "%lf", payload_.number);
      return text;
    }
    case kScriptBool: return payload_.boolean ? "true" : "false";
    case kScriptString: return std::string(stringView());
    case kScriptObject: return payload_.object ? "[Object]" : "null";
    default: return "";
  }
}

// Computed from whole elements, so leftover bytes dropped by elementCountOf are not counted. The
// count is widened first because a product such as 2^30 elements of 8 bytes does not fit in 32
// bits.
uint64_t ScriptValue::byteLength() const {
  if (!isTypedArrayKind(kind())) return 0;
  return static_cast<uint64_t>(count_) * scriptKindElementSize(kind());
}

// ---- Interned names -------------------------------------------------------

static const char* const kInternedTexts[kInternedNameCount] = {
    "", "name", "prototype", "length", "type", "size", "index", "x", "y", "width", "height",
    "left", "right", "top", "bottom", "rangeMin", "rangeMax", "precision", "onOpen",
    "onSuccess", "onError", "onMsg", "onClose"};
// Entry i is made from kInternedTexts[i]. The strings are kept for the life of the process and
// never released here.
static JSStringRef gInterned[kInternedNameCount];

void makeInternedNames() {
  // Entry 0 marks the whole table as filled, which makes repeated calls cheap and keeps the
  // strings from being made twice.
  if (gInterned[0]) return;
  for (uint32_t i = 0; i < kInternedNameCount; ++i) {
    gInterned[i] = JSStringCreateWithUTF8CString(kInternedTexts[i]);
  }
}

// The table keeps its reference, so callers must not release the result. An index out of range
// gives null, which getProperty and setProperty treat as nothing to do.
JSStringRef internedName(uint32_t index) {
  if (index >= kInternedNameCount) return nullptr;
  if (!gInterned[0]) makeInternedNames();
  return gInterned[index];
}

const char* internedNameText(uint32_t index) {
  return index < kInternedNameCount ? kInternedTexts[index] : "";
}

// ---- Value encoding -------------------------------------------------------

// The engine's 64-bit encoding: integers tagged in the top 15 bits, doubles
// offset by 2^49. Learned again at every engine start; the default only
// serves values made before the first start.
static ValueEncoding gEncoding = {0xfffe0000u, uint64_t(1) << 49, true, true};
// False when the engine we run on does not encode as learned: every
// operation then asks the engine.
static bool gFastPath = true;

// Makes numbers when the fast path is off. A number belongs to no context,
// but the engine's call needs a live one; the context the encoding was
// learned from may be gone by then, so the value layer makes its own, once.
static JSContextRef numberContext() {
  // Created on the first slow-path number and never released, so the context stays live for later
  // calls.
  static const JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
  return ctx;
}

const ValueEncoding& valueEncoding() { return gEncoding; }

// Derives both constants from the encoded integer 0. With 0xfffe000000000000 the tag is the upper
// half, 0xfffe0000. Shifting left by one gives 0xfffc000000000000, and the exclusive or of the two
// leaves the lowest tag bit, 0x0002000000000000, which is 2^49.
ValueEncoding valueEncodingFromZero(uint64_t encodingOfZero) {
  ValueEncoding e;
  e.numberTagHigh = static_cast<uint32_t>(encodingOfZero >> 32);
  e.doubleOffset = encodingOfZero ^ (encodingOfZero << 1);
  // The typed-array and array interfaces belong to the engine we link, not
  // to whatever system version the device layer reports: keep them on.
  e.nativeTypedArrays = true;
  e.nativeIsArray = true;
  return e;
}

static inline uint64_t bitsOf(JSValueRef v) { return reinterpret_cast<uint64_t>(v); }
static inline JSValueRef valueOf(uint64_t bits) { return reinterpret_cast<JSValueRef>(bits); }

uint64_t encodeNumberWith(const ValueEncoding& e, double x) {
  // Other NaN bit patterns could, once the offset is added, run into the integer tag or wrap round
  // to look like a pointer.
  if (std::isnan(x)) x = std::numeric_limits<double>::quiet_NaN();  // a pure NaN
  // Checked before the cast because converting a double outside the int32 range is undefined in
  // C++. A fraction passes this test and is sorted out by the comparison below.
  if (x >= -2147483648.0 && x <= 2147483647.0) {
    const int32_t i = static_cast<int32_t>(x);
    // Negative zero equals 0 as an integer but would lose its sign, so it is kept as a double.
    if (static_cast<double>(i) == x && !(i == 0 && std::signbit(x))) {
      return (uint64_t(e.numberTagHigh) << 32) | uint32_t(i);
    }
  }
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits + e.doubleOffset;
}

// Reverses encodeNumberWith. It returns false and leaves *out untouched when the bits are not a
// number.
bool decodeNumberWith(const ValueEncoding& e, uint64_t bits, double* out) {
  const uint32_t high = static_cast<uint32_t>(bits >> 32);
  // Both number forms have at least one of the tag bits set, while pointers and the small
  // constants have none of them.
  if ((high & e.numberTagHigh) == 0) return false;
  // All tag bits set and the rest of the upper half zero means an integer, whose value is the low
  // 32 bits: 0xfffffff9 reads as -7.
  if (high == e.numberTagHigh) {
    *out = static_cast<int32_t>(static_cast<uint32_t>(bits));
  } else {
    // Takes away the offset that encoding added: 0x3fe2000000000000 becomes 0x3fe0000000000000,
    // which is 0.5.
    const uint64_t raw = bits - e.doubleOffset;
    std::memcpy(out, &raw, sizeof raw);
  }
  return true;
}

// Call it with a live context before relying on the fast paths. It learns the number constants,
// then compares samples and the four fixed constants with the engine's own; a single mismatch
// turns the fast paths off for all operations.
void learnValueEncoding(JSContextRef ctx) {
  // Stored first because the checks that follow encode their samples with it.
  gEncoding = valueEncodingFromZero(bitsOf(JSValueMakeNumber(ctx, 0)));
  // Check the arithmetic against the engine before trusting it.
  gFastPath = bitsOf(JSValueMakeNumber(ctx, 5)) == encodeNumberWith(gEncoding, 5) &&
              bitsOf(JSValueMakeNumber(ctx, 0.5)) == encodeNumberWith(gEncoding, 0.5) &&
              bitsOf(JSValueMakeNumber(ctx, -7)) == encodeNumberWith(gEncoding, -7) &&
              bitsOf(JSValueMakeBoolean(ctx, true)) == 7 &&
              bitsOf(JSValueMakeBoolean(ctx, false)) == 6 && bitsOf(JSValueMakeNull(ctx)) == 2 &&
              bitsOf(JSValueMakeUndefined(ctx)) == 10;
  if (!gFastPath) std::fputs("value layer: unknown engine encoding, fast paths off\n", stdout);
}

namespace {
// Immediate covers the small constants such as null, undefined and the booleans. Cell is the rest,
// a pointer to something on the engine's heap, which only the engine can tell apart further.
enum class Decoded { Int, Double, Immediate, Cell };
// number has a meaning only for Int and Double and is 0 otherwise; bits always holds the undecoded
// value.
struct Decode {
  Decoded what;
  double number;
  uint64_t bits;
};
inline Decode decode(JSValueRef v) {
  const uint64_t bits = bitsOf(v);
  double d;
  if (decodeNumberWith(gEncoding, bits, &d)) {
    // Keeps the two number forms apart so that jsValueToUInt can take an integer's low bits
    // without going through a double.
    const bool isInt = static_cast<uint32_t>(bits >> 32) == gEncoding.numberTagHigh;
    return {isInt ? Decoded::Int : Decoded::Double, d, bits};
  }
  if (bits <= 15) return {Decoded::Immediate, 0, bits};
  return {Decoded::Cell, 0, bits};
}
}  // namespace

// Answers from the bits where it can and asks the engine only about heap values, for instance to
// tell a string from an object. A null reference counts as null here, while toScriptValueAs reads
// it as undefined.
JSType jsValueGetType(JSContextRef ctx, JSValueRef value) {
  if (!value) return kJSTypeNull;
  if (!gFastPath) return JSValueGetType(ctx, value);
  const Decode d = decode(value);
  switch (d.what) {
    case Decoded::Int:
    case Decoded::Double: return kJSTypeNumber;
    case Decoded::Immediate:
      if (d.bits == 0 || d.bits == 2) return kJSTypeNull;
      if (d.bits == 6 || d.bits == 7) return kJSTypeBoolean;
      return kJSTypeUndefined;
    case Decoded::Cell: break;
  }
  return JSValueGetType(ctx, value);
}

bool jsValueIsObject(JSContextRef ctx, JSValueRef value) {
  if (!value) return false;
  // Numbers, booleans, null and undefined are never objects, so they are turned away without an
  // engine call.
  if (gFastPath && decode(value).what != Decoded::Cell) return false;
  return JSValueIsObject(ctx, value);
}

// Follows script's rules: 0, -0 and NaN are false, and of the constants only true (7) is true.
// Heap values go to the engine, since an empty string is false and an object is true.
bool jsValueToBool(JSContextRef ctx, JSValueRef value) {
  if (!value) return false;
  if (!gFastPath) return JSValueToBoolean(ctx, value);
  const Decode d = decode(value);
  switch (d.what) {
    case Decoded::Int: return d.number != 0;
    case Decoded::Double: return !(d.number == 0 || std::isnan(d.number));
    case Decoded::Immediate: return d.bits == 7;
    case Decoded::Cell: break;
  }
  return JSValueToBoolean(ctx, value);
}

// Differs from script in one case: undefined gives 0, not NaN. Use jsValueToScriptNumber where
// that difference matters. The slow path tests undefined and null itself so that both paths agree.
double jsValueToNumber(JSContextRef ctx, JSValueRef value) {
  if (!value) return 0;
  if (gFastPath) {
    const Decode d = decode(value);
    if (d.what == Decoded::Int || d.what == Decoded::Double) return d.number;
    if (d.what == Decoded::Immediate) return d.bits == 7 ? 1.0 : 0.0;
  } else if (JSValueIsUndefined(ctx, value) || JSValueIsNull(ctx, value)) {
    return 0;
  }
  JSValueRef exception = nullptr;
  const double x = JSValueToNumber(ctx, value, &exception);
  // A conversion that throws, such as a valueOf that raises an error, gives NaN; the exception is
  // neither printed nor passed on.
  return exception ? std::numeric_limits<double>::quiet_NaN() : x;
}

// Restores script's result for a missing value: undefined and a null reference give NaN, while
// null, false and 0 remain 0.
double jsValueToScriptNumber(JSContextRef ctx, JSValueRef value) {
  const double x = jsValueToNumber(ctx, value);
  // Only a zero can stand for undefined: the common numbers pay no more.
  if (x == 0 && (!value || JSValueIsUndefined(ctx, value))) return std::numeric_limits<double>::quiet_NaN();
  return x;
}

// Truncates toward zero and keeps the low 32 bits: 4294967297 gives 1 and -1.5 gives 0xffffffff.
// NaN gives 0.
static uint32_t truncateToLow32(double x) {
  if (std::isnan(x)) return 0;
  int64_t i;
  // This literal rounds to 2^63 as a double, so whatever gets past both tests fits in an int64 and
  // the cast is defined. Larger values, infinity included, stop at the maximum, whose low 32 bits
  // are 0xffffffff.
  if (x >= 9223372036854775807.0) {
    i = std::numeric_limits<int64_t>::max();
  } else if (x <= -9223372036854775808.0) {
    i = std::numeric_limits<int64_t>::min();
  } else {
    i = static_cast<int64_t>(x);  // toward zero
  }
  return static_cast<uint32_t>(static_cast<uint64_t>(i));
}

// Same bits as jsValueToUInt read as signed, so 4294967295 gives -1.
int32_t jsValueToInt(JSContextRef ctx, JSValueRef value) {
  return static_cast<int32_t>(jsValueToUInt(ctx, value));
}

uint32_t jsValueToUInt(JSContextRef ctx, JSValueRef value) {
  if (!value) return 0;
  if (gFastPath) {
    const Decode d = decode(value);
    // The low half of an encoded integer is already the answer: -1 gives 0xffffffff with no
    // conversion.
    if (d.what == Decoded::Int) return static_cast<uint32_t>(d.bits);
    if (d.what == Decoded::Double) return truncateToLow32(d.number);
    if (d.what == Decoded::Immediate) return d.bits == 7 ? 1 : 0;
  }
  return truncateToLow32(jsValueToNumber(ctx, value));
}

// Replaces NaN only; an infinity comes through unchanged, so callers that need a bounded number
// must check for it themselves.
double jsValueToFiniteNumber(JSContextRef ctx, JSValueRef value) {
  const double x = jsValueToNumber(ctx, value);
  return std::isnan(x) ? 0 : x;
}

// Needs no context from the caller, because on the fast path a number is just its bits. It
// occupies no engine memory and needs no protection from the collector.
JSValueRef makeJSNumber(double x) {
  if (!gFastPath) return JSValueMakeNumber(numberContext(), x);
  return valueOf(encodeNumberWith(gEncoding, x));
}

bool jsValueIsArray(JSContextRef ctx, JSValueRef value) {
  if (!jsValueIsObject(ctx, value)) return false;
  return JSValueIsArray(ctx, value);
}

// ---- Strings --------------------------------------------------------------

namespace {

// Bytes the engine refused as UTF-8 (it gives an empty text), and bytes
// with NULs inside: decoded here, each ill-formed sequence one U+FFFD, as
// a browser decodes them.
JSStringRef createJSStringReplacing(const char* bytes, uint64_t length) {
  // Takes an explicit length, so a NUL is decoded like any other character instead of ending the
  // text.
  const std::u16string units = utf8ToUtf16Replacing(std::string_view(bytes, length));
  return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

// The engine's own conversion of terminated bytes, unless it refused them.
JSStringRef createJSStringFromValidUtf8(const char* terminated, const char* bytes, uint64_t length) {
  // Both pointers hold the same text; terminated feeds the engine's call and bytes with length
  // feeds the fallback. Callers pass at least one byte, so an empty result can only mean the
  // engine refused it.
  JSStringRef string = JSStringCreateWithUTF8CString(terminated);
  if (JSStringGetLength(string) > 0) return string;
  // The refused attempt still made a string object, which has to be released before the
  // replacement is returned.
  JSStringRelease(string);
  return createJSStringReplacing(bytes, length);
}

}  // namespace

// Valid text goes through the engine's conversion, which needs a terminator and therefore a copy.
// The caller owns the returned string and must release it.
JSStringRef createJSStringFromUtf8(const char* bytes, uint64_t length) {
  if (!bytes || length == 0) return JSStringCreateWithUTF8CString("");
  if (std::memchr(bytes, '\0', length) == nullptr) {
    char stackCopy[256];
    // Up to 255 bytes fit on the stack with their terminator, which spares short names and keys a
    // heap allocation.
    if (length < sizeof stackCopy) {
      std::memcpy(stackCopy, bytes, length);
      stackCopy[length] = '\0';
      return createJSStringFromValidUtf8(stackCopy, bytes, length);
    }
    std::string copy(bytes, length);
    return createJSStringFromValidUtf8(copy.c_str(), bytes, length);
  }
  // Embedded NULs: so the text is not cut at the first.
  return createJSStringReplacing(bytes, length);
}

JSStringRef createJSStringFromTerminatedUtf8(const char* bytes, uint64_t length) {
  // The scan rules out a NUL inside the text, at which the engine's conversion would stop. Such
  // text, and empty or null input, goes to the general function.
  if (bytes && length > 0 && std::memchr(bytes, '\0', length) == nullptr) {
    return createJSStringFromValidUtf8(bytes, bytes, length);
  }
  return createJSStringFromUtf8(bytes, length);
}

// Every script text reaches native code through here. The engine's own
// conversion stops at a lone surrogate (an emoji cut in two), so the text
// is converted here: the lone half becomes U+FFFD and the rest is kept.
std::string jsStringToUtf8(JSStringRef string) {
  if (!string) return "";
  // Counts UTF-16 units, not bytes or characters: an emoji outside the basic plane counts as 2.
  const size_t length = JSStringGetLength(string);
  if (length == 0) return "";
  // These units belong to the string, so the conversion must finish before the caller releases it.
  const auto* units = reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string));
  return utf16ToUtf8Replacing(std::u16string_view(units, length));
}

// Runs script when the value is an object with its own toString. If that throws, the exception is
// printed and the result is "", which callers cannot tell from an empty string.
std::string jsValueToString(JSContextRef ctx, JSValueRef value) {
  if (!value) return "undefined";
  JSValueRef exception = nullptr;
  JSStringRef s = JSValueToStringCopy(ctx, value, &exception);
  if (exception || !s) {
    if (s) JSStringRelease(s);
    std::fputs("Failed toString\n", stdout);
    if (exception) printJSException(ctx, exception);
    return "";
  }
  std::string out = jsStringToUtf8(s);
  JSStringRelease(s);
  return out;
}

// For NUL-terminated text known to be valid UTF-8. There is no replacement of ill-formed bytes
// here; text from outside belongs in stdStringToJSValue, which also keeps embedded NULs.
JSValueRef makeJSString(JSContextRef ctx, const char* text) {
  JSStringRef s = JSStringCreateWithUTF8CString(text ? text : "");
  JSValueRef v = JSValueMakeString(ctx, s);
  JSStringRelease(s);
  return v;
}

JSValueRef stdStringToJSValue(JSContextRef ctx, std::string_view text) {
  JSStringRef s = createJSStringFromUtf8(text.data(), text.size());
  // The script value holds the text on its own, so the local string reference can be released
  // right after.
  JSValueRef v = JSValueMakeString(ctx, s);
  JSStringRelease(s);
  return v;
}

// Owns the string for the handle's lifetime. Null text becomes an empty string, so the destructor
// has something to release in either case.
JSStringHandle::JSStringHandle(const char* text)
    : string_(JSStringCreateWithUTF8CString(text ? text : "")) {}
JSStringHandle::~JSStringHandle() { JSStringRelease(string_); }

// ---- Conversions ----------------------------------------------------------

JSValueRef scriptValueToJSValue(JSContextRef ctx, const ScriptValue& value) {
  const uint32_t k = value.kind();
  switch (k) {
    case kScriptNumber: return makeJSNumber(value.numberValue());
    case kScriptBool: return JSValueMakeBoolean(ctx, value.boolValue());
    case kScriptString: {
      JSStringRef s = createJSStringFromUtf8(value.stringData(), value.count());
      JSValueRef v = JSValueMakeString(ctx, s);
      JSStringRelease(s);
      return v;
    }
    case kScriptObject: {
      // A missing object and one for which no wrapper comes back both reach script as null.
      JSValueRef v = value.object() ? coreObjectToJSValue(ctx, value.object()) : nullptr;
      return v ? v : JSValueMakeNull(ctx);
    }
    case kScriptInterned: {
      JSStringRef name = internedName(value.internedIndex());
      return name ? JSValueMakeString(ctx, name) : JSValueMakeUndefined(ctx);
    }
    case kScriptRaw:
      // Passed through only when no flag is set and the reference is non-null.
      if (value.flags() == 0 && value.rawValue()) return value.rawValue();
      return JSValueMakeUndefined(ctx);
    case kScriptObjectArray: {
      const uint32_t n = value.count();
      JSValueArray entries(n);
      for (uint32_t i = 0; i < n; ++i) {
        CoreObject* o = value.objects()[i];
        JSValueRef v = o ? coreObjectToJSValue(ctx, o) : nullptr;
        // Null entries keep their place, so script sees the same indexes as native code.
        entries[i] = v ? v : JSValueMakeNull(ctx);
      }
      JSValueRef exception = nullptr;
      JSObjectRef array = JSObjectMakeArray(ctx, n, n ? entries.data() : nullptr, &exception);
      if (exception || !array) {
        std::fputs("Failed to make array.\n", stdout);
        if (exception) printJSException(ctx, exception);
        return JSValueMakeUndefined(ctx);
      }
      return array;
    }
    default:
      break;
  }
  if (isTypedArrayKind(k)) {
    const uint64_t bytes = value.byteLength();
    // The borrowed flag decides who owns the script array's bytes: a borrowed block is used in
    // place, while an owned one is copied, since this value will free its own.
    JSObjectRef array = makeTypedArray(ctx, engineTypedArrayKind(k), value.arrayData(), bytes,
                                       value.isBorrowed());
    return array ? array : JSValueMakeUndefined(ctx);
  }
  return JSValueMakeUndefined(ctx);
}

// Up to 8 values sit in the object itself and larger counts use the heap. Slots start out null, so
// one left unfilled is never a wild pointer.
JSValueArray::JSValueArray(size_t count) : count_(count), values_(inline_) {
  if (count > 8) values_ = new JSValueRef[count];
  for (size_t i = 0; i < count; ++i) values_[i] = nullptr;
}

JSValueArray::~JSValueArray() {
  // Comparing with the inline storage tells whether the constructor allocated.
  if (values_ != inline_) delete[] values_;
}

// ---- ContextValue ---------------------------------------------------------

JSObjectRef ContextValue::object() const {
  return isObject() ? const_cast<JSObjectRef>(value_) : nullptr;
}

bool ContextValue::isObject() const { return value_ && jsValueIsObject(ctx_, value_); }

bool ContextValue::isFunction() const {
  return isObject() && JSObjectIsFunction(ctx_, object());
}

static ScriptValue typedArrayScriptValue(JSContextRef ctx, JSValueRef value,
                                         JSTypedArrayType engineKind) {
  const uint32_t kind = scriptTypedArrayKind(engineKind);
  const TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, engineKind);
  if (bytes.copied) {
    // An owned copy: the value frees it.
    ScriptValue v = ScriptValue::fromTypedArray(kind, bytes.data, bytes.byteLength, true);
    return v;
  }
  // Without a copy the value points into the script array's memory, so it must not be used after
  // that array is gone.
  return ScriptValue::borrowedTypedArray(kind, bytes.data, bytes.byteLength);
}

ScriptValue ContextValue::toScriptValue() const { return toScriptValueAs(kScriptAuto); }

// kScriptAuto picks the kind from the script value's own type. Any other request converts to that
// kind, and where this is impossible for arrays gives an empty value of the requested kind.
ScriptValue ContextValue::toScriptValueAs(uint32_t requested) const {
  requested &= 0xff;
  switch (requested) {
    case kScriptAuto: {
      const JSType type = value_ ? jsValueGetType(ctx_, value_) : kJSTypeUndefined;
      // A null reference means "no value" here and reads as undefined. It is tested first because
      // jsValueGetType would call it null.
      if (!value_ || type == kJSTypeUndefined) return ScriptValue::none();
      if (bitsOf(value_) == 0 || type == kJSTypeNull) return ScriptValue::fromObject(nullptr);
      if (type == kJSTypeBoolean) return ScriptValue::boolean(jsValueToBool(ctx_, value_));
      // NaN from script arrives as 0, so native code that reads numbers this way never sees it.
      if (type == kJSTypeNumber) return ScriptValue::number(jsValueToFiniteNumber(ctx_, value_));
      if (type == kJSTypeString) return ScriptValue::fromString(jsValueToString(ctx_, value_));
      if (type == kJSTypeObject) {
        // Typed arrays are objects too, so they are looked for before the value is treated as a
        // native object.
        const JSTypedArrayType t = typedArrayTypeOf(ctx_, value_);
        if (t != kJSTypedArrayTypeNone) return typedArrayScriptValue(ctx_, value_, t);
        // Adopted, not retained: the reference that jsValueToCoreObject hands out becomes this
        // value's, and reset() releases it. Retaining again would leak the object.
        return ScriptValue::fromObject(jsValueToCoreObject(ctx_, value_), true);
      }
      return ScriptValue::none();  // symbols, big integers
    }
    case kScriptNone: return ScriptValue::none();
    case kScriptNumber: return ScriptValue::number(jsValueToFiniteNumber(ctx_, value_));
    case kScriptBool: return ScriptValue::boolean(jsValueToBool(ctx_, value_));
    case kScriptString: return ScriptValue::fromString(jsValueToString(ctx_, value_));
    case kScriptObject: return ScriptValue::fromObject(jsValueToCoreObject(ctx_, value_), true);
    case kScriptRaw: return ScriptValue::raw(value_);
    case kScriptObjectArray: {
      // Anything but a real array, an array-like object included, gives an empty object array.
      if (!jsValueIsArray(ctx_, value_)) return ScriptValue::fromObjectArray(nullptr, 0);
      const uint32_t n = jsValueToUInt(ctx_, getProperty(internedName(kNameLength)).value());
      if (n == 0) return ScriptValue::fromObjectArray(nullptr, 0);
      auto** objects = static_cast<CoreObject**>(std::malloc(sizeof(CoreObject*) * n));
      if (!objects) return ScriptValue::fromObjectArray(nullptr, 0);
      for (uint32_t i = 0; i < n; ++i) {
        // An element that yields no native object is kept as null, which reset() skips.
        objects[i] = jsValueToCoreObject(ctx_, getPropertyAtIndex(i).value());
      }
      // Hands over both the block and the references gathered in the loop, so neither is released
      // here.
      return ScriptValue::fromObjectArray(objects, n, true);
    }
    default:
      break;
  }
  if (isTypedArrayKind(requested)) {
    const JSTypedArrayType t = value_ ? typedArrayTypeOf(ctx_, value_) : kJSTypedArrayTypeNone;
    const JSTypedArrayType want = engineTypedArrayKind(requested);
    // The kinds must match exactly, except that a clamped byte array is accepted for a plain one.
    // A Float32Array requested as kScriptInt32Array does not match.
    const bool matches = t == want || (requested == kScriptUint8Array &&
                                       t == kJSTypedArrayTypeUint8ClampedArray);
    if (matches) return typedArrayScriptValue(ctx_, value_, t);
    // Never a value of another kind: an empty one of the requested kind.
    return ScriptValue::borrowedTypedArray(requested, nullptr, 0);
  }
  return ScriptValue::none();
}

std::string ContextValue::toString() const { return jsValueToString(ctx_, value_); }

// Returns "" when there is nothing to write: for a null reference, for values JSON leaves out,
// such as undefined or a function, and when an exception was thrown, as on a cyclic object. The
// caller's exception slot is written only in that last case; without a slot the exception is
// printed.
std::string ContextValue::toJSON(JSValueRef* exception) const {
  if (!value_) return "";
  JSValueRef local = nullptr;
  JSStringRef s = JSValueCreateJSONString(ctx_, value_, 0, &local);
  if (local || !s) {
    if (s) JSStringRelease(s);
    if (local) {
      if (exception) {
        *exception = local;
      } else {
        printJSException(ctx_, local);
      }
    }
    return "";
  }
  std::string out = jsStringToUtf8(s);
  JSStringRelease(s);
  return out;
}

// Returns an empty ContextValue when the value is not an object or a getter throws. Reads can be
// chained without checks, since each further read on an empty one is empty again. A property that
// does not exist gives a non-null undefined instead.
ContextValue ContextValue::getProperty(JSStringRef name) const {
  JSObjectRef o = object();
  if (!o || !name) return ContextValue(ctx_, nullptr);
  JSValueRef exception = nullptr;
  JSValueRef v = JSObjectGetProperty(ctx_, o, name, &exception);
  if (exception) {
    std::fputs("Failed to get property\n", stdout);
    printJSException(ctx_, exception);
    return ContextValue(ctx_, nullptr);
  }
  return ContextValue(ctx_, v);
}

ContextValue ContextValue::getProperty(const char* name) const {
  // Tested up front so that no name string is made for a value that has no properties.
  if (!isObject()) return ContextValue(ctx_, nullptr);
  JSStringRef s = JSStringCreateWithUTF8CString(name ? name : "");
  ContextValue v = getProperty(s);
  JSStringRelease(s);
  return v;
}

// Same failure rules as getProperty: an exception is printed and not passed on, and the result is
// empty.
ContextValue ContextValue::getPropertyAtIndex(unsigned index) const {
  JSObjectRef o = object();
  if (!o) return ContextValue(ctx_, nullptr);
  JSValueRef exception = nullptr;
  JSValueRef v = JSObjectGetPropertyAtIndex(ctx_, o, index, &exception);
  if (exception) {
    std::fputs("Failed to get property\n", stdout);
    printJSException(ctx_, exception);
    return ContextValue(ctx_, nullptr);
  }
  return ContextValue(ctx_, v);
}

// Shared by the named setters. A null value is stored as undefined because the engine's call
// expects a real value, and a setter that throws is printed and does not stop the caller.
static void setPropertyWith(JSContextRef ctx, JSObjectRef o, JSStringRef name, JSValueRef value,
                            JSPropertyAttributes attributes) {
  JSValueRef exception = nullptr;
  JSObjectSetProperty(ctx, o, name, value ? value : JSValueMakeUndefined(ctx), attributes,
                      &exception);
  if (exception) {
    std::fputs("Failed to set property\n", stdout);
    printJSException(ctx, exception);
  }
}

void ContextValue::setProperty(JSStringRef name, JSValueRef value) const {
  JSObjectRef o = object();
  if (o && name) setPropertyWith(ctx_, o, name, value, kJSPropertyAttributeNone);
}

void ContextValue::setProperty(const char* name, JSValueRef value) const {
  JSObjectRef o = object();
  if (!o) return;
  JSStringRef s = JSStringCreateWithUTF8CString(name ? name : "");
  setPropertyWith(ctx_, o, s, value, kJSPropertyAttributeNone);
  JSStringRelease(s);
}

// The property can be read by name as usual but does not appear in for-in or Object.keys, which
// suits native bookkeeping on script objects.
void ContextValue::setHiddenProperty(const char* name, JSValueRef value) const {
  JSObjectRef o = object();
  if (!o) return;
  JSStringRef s = JSStringCreateWithUTF8CString(name ? name : "");
  setPropertyWith(ctx_, o, s, value, kJSPropertyAttributeDontEnum);
  JSStringRelease(s);
}

// Null is stored as undefined here as well, and an exception is printed.
void ContextValue::setPropertyAtIndex(unsigned index, JSValueRef value) const {
  JSObjectRef o = object();
  if (!o) return;
  JSValueRef exception = nullptr;
  JSObjectSetPropertyAtIndex(ctx_, o, index, value ? value : JSValueMakeUndefined(ctx_),
                             &exception);
  if (exception) {
    std::fputs("Failed to set property\n", stdout);
    printJSException(ctx_, exception);
  }
}

// Lets a caller go on with an object or an empty value, without testing the type itself.
ContextValue ContextValue::asObject() const {
  return isObject() ? *this : ContextValue(ctx_, nullptr);
}

ContextValue ContextValue::newObject() const { return ContextValue(ctx_, JSObjectMake(ctx_, nullptr, nullptr)); }

// Uses only this value's context, not the value. Entries are read during the call, so the caller's
// buffer may go afterwards.
ContextValue ContextValue::makeArray(size_t count, const JSValueRef* values) const {
  JSValueRef exception = nullptr;
  JSObjectRef array = JSObjectMakeArray(ctx_, count, count ? values : nullptr, &exception);
  if (exception) {
    std::fputs("Failed to make array.\n", stdout);
    printJSException(ctx_, exception);
    return ContextValue(ctx_, nullptr);
  }
  return ContextValue(ctx_, array);
}

// Sorts out one call's outcome: an exception goes to the caller's slot or, without one, to the
// log, and the result is then empty. A function that returns undefined gives a non-null value, so
// the two can be told apart.
static ContextValue finishCall(JSContextRef ctx, JSValueRef result, JSValueRef caught,
                               JSValueRef* exception) {
  if (caught) {
    if (exception) {
      *exception = caught;
    } else {
      printJSException(ctx, caught);
    }
    return ContextValue(ctx, nullptr);
  }
  return ContextValue(ctx, result);
}

ContextValue ContextValue::callAsFunction(JSObjectRef thisObject, size_t argc,
                                          const JSValueRef* argv, JSValueRef* exception) const {
  // Not being callable is no exception: the result is empty and the caller's slot stays untouched.
  if (!isFunction()) return ContextValue(ctx_, nullptr);
  JSValueRef caught = nullptr;
  JSValueRef r = nullptr;
  {
    // The braces matter: the run ends at the closing one. If it was the outermost run, its queued
    // promise reactions are run there and the engine's lock is released, before the result is
    // handled. Inner calls only change the depth, and without a watch nothing happens.
    ScriptRun run(ScriptEngine::runWatchOf(ctx_));
    r = JSObjectCallAsFunction(ctx_, object(), thisObject, argc, argc ? argv : nullptr, &caught);
  }
  return finishCall(ctx_, r, caught, exception);
}

ContextValue ContextValue::callMethod(const char* name, size_t argc, const JSValueRef* argv,
                                      JSValueRef* exception) const {
  JSObjectRef self = object();
  if (!self) return ContextValue(ctx_, nullptr);
  // Looked up on each call, so a method that script has replaced is the one that runs. A missing
  // method gives an empty result with no message.
  ContextValue fn = getProperty(name);
  if (!fn.isFunction()) return ContextValue(ctx_, nullptr);
  return fn.callAsFunction(self, argc, argv, exception);
}

ContextValue ContextValue::callAsConstructor(size_t argc, const JSValueRef* argv,
                                             JSValueRef* exception) const {
  JSObjectRef o = object();
  // Functions that cannot be used with new, arrow functions among them, are turned away here with
  // an empty result.
  if (!o || !JSObjectIsConstructor(ctx_, o)) return ContextValue(ctx_, nullptr);
  JSValueRef caught = nullptr;
  JSObjectRef r = nullptr;
  {
    // Scoped like the run in callAsFunction: reactions queued by the constructor run at the
    // closing brace when this is the outermost call.
    ScriptRun run(ScriptEngine::runWatchOf(ctx_));
    r = JSObjectCallAsConstructor(ctx_, o, argc, argc ? argv : nullptr, &caught);
  }
  return finishCall(ctx_, r, caught, exception);
}

void ContextValue::defineFunctions(const FunctionSpec* pairs, size_t count) const {
  JSObjectRef o = object();
  if (!o) return;
  for (size_t i = 0; i < count; ++i) {
    JSStringRef name = JSStringCreateWithUTF8CString(pairs[i].name);
    JSObjectRef fn = JSObjectMakeFunctionWithCallback(ctx_, name, pairs[i].callback);
    // The same string names the function and the property, so it is released only after both uses.
    // Functions set this way are enumerable.
    setPropertyWith(ctx_, o, name, fn, kJSPropertyAttributeNone);
    JSStringRelease(name);
  }
}

// ---- Arrays and objects ---------------------------------------------------

JSValueRef makeStringArray(JSContextRef ctx, const std::vector<std::string>& strings) {
  JSValueArray values(strings.size());
  for (size_t i = 0; i < strings.size(); ++i) values[i] = stdStringToJSValue(ctx, strings[i]);
  JSValueRef exception = nullptr;
  JSObjectRef array =
      JSObjectMakeArray(ctx, strings.size(), strings.empty() ? nullptr : values.data(), &exception);
  if (exception || !array) {
    std::fputs("Failed to make array.\n", stdout);
    if (exception) printJSException(ctx, exception);
    return JSValueMakeNull(ctx);
  }
  return array;
}

// Makes one flat array of pairs and uses up one reference to each non-null object, which the
// caller must own on entry.
JSValueRef makeObjectNumberArray(JSContextRef ctx, size_t count, CoreObject* const* objects,
                                 const double* numbers) {
  JSValueArray values(count * 2);
  for (size_t i = 0; i < count; ++i) {
    CoreObject* o = objects[i];
    JSValueRef v = o ? coreObjectToJSValue(ctx, o) : nullptr;
    // Pair i fills slots 2i and 2i + 1, so two pairs give [object 0, number 0, object 1, number
    // 1].
    values[2 * i] = v ? v : JSValueMakeNull(ctx);
    values[2 * i + 1] = makeJSNumber(numbers[i]);
  }
  JSValueRef exception = nullptr;
  JSObjectRef array =
      JSObjectMakeArray(ctx, count * 2, count ? values.data() : nullptr, &exception);
  // The wrappers are reachable from the array (or were protected by their
  // hand-out) before the caller's references go.
  for (size_t i = 0; i < count; ++i) {
    // Done before the failure check, so the references are given up even when no array could be
    // made.
    if (objects[i]) objects[i]->release();
  }
  if (exception || !array) {
    std::fputs("Failed to make array.\n", stdout);
    if (exception) printJSException(ctx, exception);
    return JSValueMakeNull(ctx);
  }
  return array;
}

// Fills the list with the enumerable properties, converted as toScriptValue does. A value that is
// not an object leaves the list as it was, while an object without properties empties it.
void getObjectProperties(JSContextRef ctx, JSValueRef value,
                         std::vector<std::pair<std::string, ScriptValue>>& list) {
  ContextValue object(ctx, value);
  if (!object.isObject()) return;
  list.clear();
  JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object.object());
  const size_t n = JSPropertyNameArrayGetCount(names);
  list.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // The name belongs to the name array, so it is not released by itself and is valid only until
    // the array is.
    JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
    // Typed arrays end up here as borrowed views, so the object must stay alive while the list is
    // in use. A property whose getter throws still gets an entry, with the value none.
    list.emplace_back(jsStringToUtf8(name), object.getProperty(name).toScriptValue());
  }
  JSPropertyNameArrayRelease(names);
}

// ---- Argument reading -----------------------------------------------------

bool ScriptArgs::isNullOrUndefined(size_t i) const {
  // A null reference passes as well, since jsValueGetType reports it as null.
  const JSType t = jsValueGetType(ctx_, (*this)[i]);
  return t == kJSTypeNull || t == kJSTypeUndefined;
}

// toScriptValueAs adopts the result of this same conversion, so here too the reference goes to the
// caller, who has to release it.
CoreObject* ScriptArgs::toCoreObject(size_t i) const { return jsValueToCoreObject(ctx_, (*this)[i]); }

}  // namespace vorel
