#pragma once
// The value layer between native code and the JavaScript engine:
// ScriptValue (the tagged value native code passes to and receives from
// script functions), ContextValue (an engine context with one of its
// values), the fast number paths that read the engine's value encoding
// without calling into it, typed arrays, the argument readers and holders
// that binding callbacks use, and the texts of script exceptions.
//
// Nothing here throws into native code: when the engine raises during a
// read, write, conversion or call, a fixed line and the exception text go to
// standard output and the operation returns an empty result.
//
// Main thread only (the script thread).

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorel {

class CoreObject;
class StringBuffer;

// Kinds of a ScriptValue. The numbers are part of every interface that
// requests a result kind.
enum ScriptKind : uint32_t {
  kScriptAuto = 0,  // only requested: convert by the script value's own type
  kScriptNone = 1,
  kScriptNumber = 2,
  kScriptBool = 3,
  kScriptString = 4,
  kScriptObject = 5,
  kScriptInterned = 6,
  kScriptRaw = 9,
  kScriptObjectArray = 0x70,
  kScriptInt8Array = 0x80,
  kScriptUint8Array = 0x81,  // a Uint8ClampedArray converts to this kind too
  kScriptInt16Array = 0x82,
  kScriptUint16Array = 0x83,
  kScriptInt32Array = 0x84,
  kScriptUint32Array = 0x85,
  kScriptFloat32Array = 0x86,
  kScriptFloat64Array = 0x87,
  kScriptArrayBuffer = 0x88,
};

// Flags above the kind's low 8 bits.
constexpr uint32_t kScriptFlagArrayMade = 0x100;  // made by an array maker
constexpr uint32_t kScriptFlagBorrowed = 0x200;   // payload belongs to someone else

// Element size of a typed-array kind (1 for ArrayBuffer bytes), 0 otherwise.
uint32_t scriptKindElementSize(uint32_t kind);
bool isTypedArrayKind(uint32_t kind);
// Engine typed-array kind (JSTypedArrayType) of a ScriptValue typed-array
// kind, and back; kJSTypedArrayTypeNone / kScriptNone when there is none.
JSTypedArrayType engineTypedArrayKind(uint32_t scriptKind);
uint32_t scriptTypedArrayKind(JSTypedArrayType engineKind);

// The tagged value. Moved, never copied; the destructor releases what the
// value owns (string bytes, an object reference, an array block and the
// references of an object array). Borrowed payloads (flag 0x200) are never
// freed: a borrowed string or typed-array view serves one call only.
class ScriptValue {
 public:
  ScriptValue() = default;  // none
  ScriptValue(ScriptValue&& other) noexcept;
  ScriptValue& operator=(ScriptValue&& other) noexcept;
  ScriptValue(const ScriptValue&) = delete;
  ScriptValue& operator=(const ScriptValue&) = delete;
  ~ScriptValue();

  static ScriptValue none() { return ScriptValue(); }
  static ScriptValue number(double x);
  static ScriptValue boolean(bool b);
  // A string value; the bytes are copied with a NUL unless borrowed. A null
  // pointer gives an object value holding null (script null).
  static ScriptValue fromCString(const char* text, bool borrowed = false);
  static ScriptValue fromString(const char* bytes, uint64_t length, bool borrowed = false);
  static ScriptValue fromString(std::string_view text) { return fromString(text.data(), text.size()); }
  // An object value; adds a reference unless the caller hands its own over.
  static ScriptValue fromObject(CoreObject* object, bool adopt = false);
  static ScriptValue interned(uint32_t index);
  // The engine's value unchanged; valid while the engine keeps it alive.
  static ScriptValue raw(JSValueRef value);
  // A typed array of byteSize bytes; copied unless the malloc'd block is
  // handed over (adopt). count becomes the element count. Size 0 leaves a
  // null payload.
  static ScriptValue fromTypedArray(uint32_t kind, const void* data, uint64_t byteSize,
                                    bool adopt = false);
  // A zero-copy view over bytes that belong to someone else (flag 0x200).
  static ScriptValue borrowedTypedArray(uint32_t kind, void* data, uint64_t byteSize);
  // An object array; without adopt the pointers are copied and each object
  // gains a reference; with adopt the malloc'd pointer block and its
  // references are taken over. A count of 0 leaves a null payload.
  static ScriptValue fromObjectArray(CoreObject* const* objects, uint32_t count,
                                     bool adopt = false);

  uint32_t kind() const { return type_ & 0xff; }
  uint32_t flags() const { return type_ & ~0xffu; }
  uint32_t type() const { return type_; }
  uint32_t count() const { return count_; }
  bool isNone() const { return kind() == kScriptNone; }
  bool isBorrowed() const { return (type_ & kScriptFlagBorrowed) != 0; }

  // Payload readers; each is meaningful only for its kind.
  double numberValue() const { return payload_.number; }
  bool boolValue() const { return payload_.boolean; }
  const char* stringData() const { return payload_.bytes ? payload_.bytes : ""; }
  std::string_view stringView() const { return {stringData(), count_}; }
  CoreObject* object() const { return payload_.object; }
  uint32_t internedIndex() const { return payload_.interned; }
  JSValueRef rawValue() const { return payload_.raw; }
  void* arrayData() const { return payload_.bytes; }
  CoreObject* const* objects() const { return payload_.objects; }

  double toNumber() const;
  bool toBool() const;
  std::string toString() const;
  uint64_t byteLength() const;

 private:
  void reset();

  union Payload {
    double number;
    bool boolean;
    char* bytes;
    CoreObject* object;
    uint32_t interned;
    JSValueRef raw;
    CoreObject** objects;
  };
  Payload payload_{};
  uint32_t count_ = 0;
  uint32_t type_ = kScriptNone;
};

// ---- Interned names: 23 engine strings made once per process -------------

enum InternedName : uint32_t {
  kNameEmpty = 0, kNameName, kNamePrototype, kNameLength, kNameType, kNameSize,
  kNameIndex, kNameX, kNameY, kNameWidth, kNameHeight, kNameLeft, kNameRight,
  kNameTop, kNameBottom, kNameRangeMin, kNameRangeMax, kNamePrecision,
  kNameOnOpen, kNameOnSuccess, kNameOnError, kNameOnMsg, kNameOnClose,
  kInternedNameCount
};
void makeInternedNames();  // idempotent
JSStringRef internedName(uint32_t index);  // null for an index out of range
const char* internedNameText(uint32_t index);

// ---- Value encoding and the fast paths -----------------------------------

struct ValueEncoding {
  uint32_t numberTagHigh = 0;  // upper half of the engine's encoding of 0
  uint64_t doubleOffset = 0;   // added to a double's bits to encode it
  bool nativeTypedArrays = false;
  bool nativeIsArray = false;
};
const ValueEncoding& valueEncoding();
// Learns the encoding from the engine's encoding of 0 (once per engine
// start, before any fast path is used).
void learnValueEncoding(JSContextRef ctx);
// The arithmetic of learning, from a given encoding of 0 (tests use it to
// check other encodings; the engine start uses the real one).
ValueEncoding valueEncodingFromZero(uint64_t encodingOfZero);

JSType jsValueGetType(JSContextRef ctx, JSValueRef value);
bool jsValueIsObject(JSContextRef ctx, JSValueRef value);
bool jsValueToBool(JSContextRef ctx, JSValueRef value);
// Missing values, null, false and undefined read 0; NaN stays NaN here.
double jsValueToNumber(JSContextRef ctx, JSValueRef value);
// The number as the script's own Number() gives it: undefined, and an
// argument not given, are NaN (jsValueToNumber reads them as 0).
double jsValueToScriptNumber(JSContextRef ctx, JSValueRef value);
int32_t jsValueToInt(JSContextRef ctx, JSValueRef value);
uint32_t jsValueToUInt(JSContextRef ctx, JSValueRef value);
// The number read as binding functions take floats: NaN becomes 0.
double jsValueToFiniteNumber(JSContextRef ctx, JSValueRef value);
JSValueRef makeJSNumber(double x);
bool jsValueIsArray(JSContextRef ctx, JSValueRef value);

// Pure arithmetic of the fast paths on a given encoding (for tests).
uint64_t encodeNumberWith(const ValueEncoding& encoding, double x);
bool decodeNumberWith(const ValueEncoding& encoding, uint64_t bits, double* out);

// ---- Strings --------------------------------------------------------------

JSStringRef createJSStringFromUtf8(const char* bytes, uint64_t length);
std::string jsStringToUtf8(JSStringRef string);  // null gives ""
// UTF-8 text of the value's string conversion; "undefined" for a missing value.
std::string jsValueToString(JSContextRef ctx, JSValueRef value);
JSValueRef makeJSString(JSContextRef ctx, const char* text);
JSValueRef stdStringToJSValue(JSContextRef ctx, std::string_view text);

// A retained engine string for a name made once (property names used on
// every call); the handle keeps it for the life of the process.
class JSStringHandle {
 public:
  explicit JSStringHandle(const char* text);
  JSStringHandle(const JSStringHandle&) = delete;
  JSStringHandle& operator=(const JSStringHandle&) = delete;
  ~JSStringHandle();
  JSStringRef get() const { return string_; }
  operator JSStringRef() const { return string_; }

 private:
  JSStringRef string_;
};

// ---- Conversions ----------------------------------------------------------

JSValueRef scriptValueToJSValue(JSContextRef ctx, const ScriptValue& value);

// Call arguments and array entries: up to 8 on the stack, the heap beyond.
class JSValueArray {
 public:
  explicit JSValueArray(size_t count);
  JSValueArray(const JSValueArray&) = delete;
  JSValueArray& operator=(const JSValueArray&) = delete;
  ~JSValueArray();
  size_t count() const { return count_; }
  JSValueRef* data() { return values_; }
  JSValueRef& operator[](size_t i) { return values_[i]; }

 private:
  size_t count_;
  JSValueRef* values_;
  JSValueRef inline_[8];
};

// An engine context with a value of it.
class ContextValue {
 public:
  ContextValue() = default;
  ContextValue(JSContextRef ctx, JSValueRef value) : ctx_(ctx), value_(value) {}

  JSContextRef ctx() const { return ctx_; }
  JSValueRef value() const { return value_; }
  JSObjectRef object() const;  // the value as an object, or null
  bool isNull() const { return value_ == nullptr; }
  bool isObject() const;
  bool isFunction() const;

  ScriptValue toScriptValue() const;
  ScriptValue toScriptValueAs(uint32_t requestedKind) const;
  std::string toString() const;
  // Compact JSON; "" when the value cannot be stringified (the exception
  // goes to *exception when given, else it is printed).
  std::string toJSON(JSValueRef* exception = nullptr) const;

  ContextValue getProperty(JSStringRef name) const;
  ContextValue getProperty(const char* name) const;
  ContextValue getPropertyAtIndex(unsigned index) const;
  void setProperty(JSStringRef name, JSValueRef value) const;
  void setProperty(const char* name, JSValueRef value) const;
  void setHiddenProperty(const char* name, JSValueRef value) const;
  void setPropertyAtIndex(unsigned index, JSValueRef value) const;

  ContextValue asObject() const;
  ContextValue newObject() const;
  ContextValue makeArray(size_t count, const JSValueRef* values) const;

  // With an exception out-parameter the exception goes to the caller;
  // without one it is printed. A null value means the call did not happen
  // or raised.
  ContextValue callAsFunction(JSObjectRef thisObject, size_t argc, const JSValueRef* argv,
                              JSValueRef* exception = nullptr) const;
  ContextValue callMethod(const char* name, size_t argc, const JSValueRef* argv,
                          JSValueRef* exception = nullptr) const;
  ContextValue callAsConstructor(size_t argc, const JSValueRef* argv,
                                 JSValueRef* exception = nullptr) const;

  struct FunctionSpec {
    const char* name;
    JSObjectCallAsFunctionCallback callback;
  };
  void defineFunctions(const FunctionSpec* pairs, size_t count) const;

 private:
  JSContextRef ctx_ = nullptr;
  JSValueRef value_ = nullptr;
};

// The interface object of a registered script class, as the browser makes
// them: a function (typeof "function", named after the class) whose
// `prototype` is the class's prototype, so `instanceof` answers; `new` runs
// the constructor callback, or, for classes a script may not construct (a
// null callback or rejectConstructor), throws TypeError "Failed to
// construct '<class>': Illegal constructor"; a plain call throws. The
// property of the class name on the target object is set to it.
class ClassConstructor {
 public:
  ClassConstructor(JSContextRef ctx, JSObjectRef target, JSClassRef cls, const char* className,
                   JSObjectCallAsConstructorCallback constructor);
  ClassConstructor(const ClassConstructor&) = delete;
  ClassConstructor& operator=(const ClassConstructor&) = delete;
  ~ClassConstructor();

  JSObjectRef constructor() const { return constructor_; }
  // Static functions on the constructor object.
  void defineFunctions(const ContextValue::FunctionSpec* pairs, size_t count) const;

 private:
  JSContextRef ctx_;
  JSObjectRef constructor_;
  JSStringRef className_;
};

// Names, where a ClassConstructor is made, a class that scripts may not
// construct: the interface object then treats it as a null callback and
// throws the message above itself, so this is never run by a script's
// `new`. Called directly it throws TypeError "Illegal constructor".
JSObjectRef rejectConstructor(JSContextRef ctx, JSObjectRef constructor, size_t argc,
                              const JSValueRef argv[], JSValueRef* exception);

// The page's TypeError of that message (a plain Error named TypeError if the
// page replaced the constructor with something that makes none).
JSValueRef makeTypeError(JSContextRef ctx, const std::string& message);

// ---- Arrays and objects ---------------------------------------------------

JSValueRef makeStringArray(JSContextRef ctx, const std::vector<std::string>& strings);
// [object0, number0, object1, number1, ...]; each object is handed out and
// the reference the caller passed in is released.
JSValueRef makeObjectNumberArray(JSContextRef ctx, size_t count, CoreObject* const* objects,
                                 const double* numbers);
// The object's enumerable properties in the engine's order, each converted by
// its own type. A value that is no object leaves the list as it was.
void getObjectProperties(JSContextRef ctx, JSValueRef value,
                         std::vector<std::pair<std::string, ScriptValue>>& list);

// ---- Typed arrays ---------------------------------------------------------

// Engine typed-array kind (kJSTypedArrayTypeNone for anything else).
JSTypedArrayType typedArrayTypeOf(JSContextRef ctx, JSValueRef value);
struct TypedArrayBytes {
  void* data = nullptr;
  uint64_t byteLength = 0;
  bool copied = false;
};
// Zero-copy on the engine's native interface: valid while the script object
// lives and is not resized.
TypedArrayBytes getTypedArrayBytes(JSContextRef ctx, JSValueRef value, JSTypedArrayType kind);
// A script typed array of kind (ArrayBuffer for kJSTypedArrayTypeArrayBuffer)
// holding a copy of the bytes, or the bytes themselves when borrowed (they
// must outlive the script object). Null when the engine refuses.
JSObjectRef makeTypedArray(JSContextRef ctx, JSTypedArrayType kind, const void* data,
                           uint64_t byteSize, bool borrowed = false);
// Writes bytes into an existing script typed array or ArrayBuffer, at most
// its byte length; answers the bytes written.
uint64_t writeTypedArrayBytes(JSContextRef ctx, JSValueRef array, const void* data,
                              uint64_t byteSize);

// ---- Argument reading -----------------------------------------------------

// The arguments of a native callback, read by position. An argument beyond
// the count reads as the engine's missing value: numbers and integers 0,
// bools false, strings "undefined".
class ScriptArgs {
 public:
  ScriptArgs(JSContextRef ctx, size_t count, const JSValueRef* values)
      : ctx_(ctx), count_(count), values_(values) {}

  JSContextRef ctx() const { return ctx_; }
  size_t count() const { return count_; }
  JSValueRef operator[](size_t i) const { return i < count_ ? values_[i] : nullptr; }
  const JSValueRef* values() const { return values_; }

  int32_t toInt(size_t i) const { return jsValueToInt(ctx_, (*this)[i]); }
  uint32_t toUInt(size_t i) const { return jsValueToUInt(ctx_, (*this)[i]); }
  double toNumber(size_t i) const { return jsValueToFiniteNumber(ctx_, (*this)[i]); }
  float toFloat(size_t i) const { return static_cast<float>(toNumber(i)); }
  bool toBool(size_t i) const { return jsValueToBool(ctx_, (*this)[i]); }
  std::string toString(size_t i) const { return jsValueToString(ctx_, (*this)[i]); }
  bool isObject(size_t i) const { return jsValueIsObject(ctx_, (*this)[i]); }
  bool isNullOrUndefined(size_t i) const;
  // The native object of the argument with one reference for the caller
  // (see jsValueToCoreObject), or null.
  CoreObject* toCoreObject(size_t i) const;

 private:
  JSContextRef ctx_;
  size_t count_;
  const JSValueRef* values_;
};

// Element kinds of the argument holders.
enum TypedArrayElement : uint8_t {
  kElementNone = 0,
  kElementUint8 = 1,  // Uint8Array and Uint8ClampedArray
  kElementInt8 = 2,
  kElementUint16 = 3,
  kElementInt16 = 4,
  kElementUint32 = 5,
  kElementInt32 = 6,
  kElementFloat32 = 7,
  kElementFloat64 = 8,
  kElementBytes = 9,  // ArrayBuffer bytes
};
uint8_t typedArrayElementOf(JSTypedArrayType engineKind);

// Any typed array or ArrayBuffer argument, read zero-copy. A value that is
// no typed array leaves data null and size 0.
class TypedArrayArg {
 public:
  TypedArrayArg() = default;
  TypedArrayArg(JSContextRef ctx, JSValueRef value);
  TypedArrayArg(const TypedArrayArg&) = delete;
  TypedArrayArg& operator=(const TypedArrayArg&) = delete;
  TypedArrayArg(TypedArrayArg&& other) noexcept;
  ~TypedArrayArg();

  // An Int32Array (Float32Array) is used unchanged; a plain script array is
  // copied element by element (NaN becoming 0); anything else is empty.
  static TypedArrayArg fromInt32List(JSContextRef ctx, JSValueRef value);
  static TypedArrayArg fromFloat32List(JSContextRef ctx, JSValueRef value);

  void* data = nullptr;
  uint64_t byteLength = 0;
  uint8_t element = kElementNone;
  uint8_t ownsCopy = 0;

  bool empty() const { return data == nullptr || byteLength == 0; }
  uint64_t elementCount() const;
};

// A typed array that a binding writes into. On the engine's native
// interface it is a zero-copy view, so writes land in the script's bytes.
class TypedArrayOutput {
 public:
  TypedArrayOutput(JSContextRef ctx, JSValueRef value);
  TypedArrayOutput(const TypedArrayOutput&) = delete;
  TypedArrayOutput& operator=(const TypedArrayOutput&) = delete;
  ~TypedArrayOutput();

  void* data = nullptr;
  uint64_t byteLength = 0;
  uint8_t element = kElementNone;
  uint8_t ownsCopy = 0;
  JSContextRef ctx = nullptr;
  JSObjectRef array = nullptr;  // set only when a copy was made
};

// Bytes that a binding writes into: a Uint8Array or Uint8ClampedArray
// (zero-copy) or a plain script array (a zeroed block of "length" bytes,
// written back element by element when the holder goes).
class ByteArrayOutput {
 public:
  ByteArrayOutput(JSContextRef ctx, JSValueRef value);
  ByteArrayOutput(const ByteArrayOutput&) = delete;
  ByteArrayOutput& operator=(const ByteArrayOutput&) = delete;
  ~ByteArrayOutput();

  uint8_t* data = nullptr;
  uint64_t byteLength = 0;
  uint8_t element = kElementUint8;
  uint8_t ownsCopy = 0;
  JSContextRef ctx = nullptr;
  JSObjectRef array = nullptr;
  bool plainArray = false;
};

// ---- Exceptions -----------------------------------------------------------

// The exception's string conversion, then "URL:line:column" for a
// SyntaxError that has a location, then its stack lines as "    at ...".
void writeExceptionText(JSContextRef ctx, JSValueRef exception, StringBuffer& buffer);
std::string exceptionText(JSContextRef ctx, JSValueRef exception);
// Prints the exception text to standard output.
void printJSException(JSContextRef ctx, JSValueRef exception);
// Writes the current script stack without its first skip lines.
void writeStackText(JSContextRef ctx, StringBuffer& buffer, int skip);
// One stack line as the exception text writes it ("    at f (loc)\n").
void appendStackLine(StringBuffer& buffer, std::string_view line);

}  // namespace vorel
