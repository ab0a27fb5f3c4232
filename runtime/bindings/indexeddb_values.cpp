/*
 * Turns script values into the stored form an indexedDB row keeps. The entry points at the end
 * settle the simple cases themselves and hand the rest to one recursive encoder, which passes a
 * single JSON writer and a depth count down through objects, arrays, maps and sets. A false result
 * travels straight up through that recursion and leaves partly written text in the writer, so the
 * entry points drop the buffer and report no value.
 */
#include "runtime/bindings/indexeddb_values.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <string>
#include <utility>

#include "runtime/core/script_value.h"
#include "runtime/core/util/text_codec.h"

namespace vorel {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Deeper than any game's save; a cycle reaches it quickly.
constexpr int kMaxDepth = 100;

bool isFunction(JSContextRef ctx, JSValueRef value) {
  return JSValueIsObject(ctx, value) && JSObjectIsFunction(ctx, JSValueToObject(ctx, value, nullptr));
}

// The length is passed along, so text containing a zero character is written whole instead of
// ending there.
void writeString(JsonWriter& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Leaves the array open: the caller adds the items after the tag and must call EndArray itself, or
// the JSON is unbalanced.
void writeTagged(JsonWriter& writer, const char* tag) {
  writer.StartArray();
  writer.String(tag);
}

// Both zeros compare equal to 0, so only the sign bit tells -0 apart.
bool isNegativeZero(double x) { return x == 0 && std::signbit(x); }

void writeNumber(JsonWriter& writer, double x) {
  if (std::isfinite(x) && !isNegativeZero(x)) {
    // The digits come from StoredValue instead of the writer's own number formatting. RawValue
    // copies them in unchecked, so they must already be valid JSON, which is why NaN and the
    // infinities are kept out of this branch.
    const std::string text = StoredValue::fromNumber(x).json();
    writer.RawValue(text.data(), text.size(), rapidjson::kNumberType);
    return;
  }
  writeTagged(writer, "n");
  writer.String(std::isnan(x) ? "NaN" : isNegativeZero(x) ? "-0" : (x > 0 ? "Infinity" : "-Infinity"));
  writer.EndArray();
}

// NAN stands for a property that is missing or not numeric; callers reading a length test for it
// with isfinite.
double numberProperty(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef value = JSObjectGetProperty(ctx, object, key, nullptr);
  JSStringRelease(key);
  return value ? JSValueToNumber(ctx, value, nullptr) : NAN;
}

// Calls date.getTime().
double dateTime(JSContextRef ctx, JSObjectRef date) {
  JSStringRef name = JSStringCreateWithUTF8CString("getTime");
  JSValueRef method = JSObjectGetProperty(ctx, date, name, nullptr);
  JSStringRelease(name);
  if (!method || !JSValueIsObject(ctx, method)) return NAN;
  JSValueRef exception = nullptr;
  JSValueRef time = JSObjectCallAsFunction(ctx, JSValueToObject(ctx, method, nullptr), date, 0, nullptr, &exception);
  // A call that throws gives NAN, so such a date is stored just as an invalid one is: ["d", ["n",
  // "NaN"]].
  return exception || !time ? NAN : JSValueToNumber(ctx, time, nullptr);
}

// Declared early because the container encoders below call it for their members, while it calls
// them for the containers.
bool encode(JSContextRef ctx, JSValueRef value, JsonWriter& writer, int depth);

JSValueRef propertyOf(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef value = JSObjectGetProperty(ctx, object, key, nullptr);
  JSStringRelease(key);
  return value;
}

// The built-in classes kept by kind (the global object's, by name).
bool isInstanceOf(JSContextRef ctx, JSValueRef value, const char* className) {
  JSValueRef constructor = propertyOf(ctx, JSContextGetGlobalObject(ctx), className);
  if (!constructor || !JSValueIsObject(ctx, constructor)) return false;
  JSObjectRef object = JSValueToObject(ctx, constructor, nullptr);
  // A script can replace the global with something that is not a constructor, so this is checked
  // before the instance test.
  return object && JSObjectIsConstructor(ctx, object) && JSValueIsInstanceOfConstructor(ctx, value, object, nullptr);
}

const char* typedArrayName(JSTypedArrayType kind) {
  switch (kind) {
    case kJSTypedArrayTypeInt8Array: return "Int8Array";
    case kJSTypedArrayTypeInt16Array: return "Int16Array";
    case kJSTypedArrayTypeInt32Array: return "Int32Array";
    case kJSTypedArrayTypeUint8Array: return "Uint8Array";
    case kJSTypedArrayTypeUint8ClampedArray: return "Uint8ClampedArray";
    case kJSTypedArrayTypeUint16Array: return "Uint16Array";
    case kJSTypedArrayTypeUint32Array: return "Uint32Array";
    case kJSTypedArrayTypeFloat32Array: return "Float32Array";
    case kJSTypedArrayTypeFloat64Array: return "Float64Array";
    default: return nullptr;
  }
}

// Kinds of objects kept as what they are (the structured clone's), beyond
// dates and arrays.
enum class ObjectKind { kPlain, kBytes, kMap, kSet, kRegExp };

// Arrays, dates and functions come out as kPlain, so a caller that cares must test for those
// itself, as encode and isRecordObject do.
ObjectKind objectKindOf(JSContextRef ctx, JSValueRef value) {
  if (typedArrayTypeOf(ctx, value) != kJSTypedArrayTypeNone) return ObjectKind::kBytes;
  if (isInstanceOf(ctx, value, "Map")) return ObjectKind::kMap;
  if (isInstanceOf(ctx, value, "Set")) return ObjectKind::kSet;
  if (isInstanceOf(ctx, value, "RegExp")) return ObjectKind::kRegExp;
  return ObjectKind::kPlain;
}

// An ArrayBuffer as ["b", base64 of its bytes]; a typed array as
// ["t", its class, base64 of the bytes it views].
void encodeBytes(JSContextRef ctx, JSValueRef value, JsonWriter& writer) {
  const JSTypedArrayType kind = typedArrayTypeOf(ctx, value);
  const TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, kind);
  if (kind == kJSTypedArrayTypeArrayBuffer) {
    writeTagged(writer, "b");
  } else {
    writeTagged(writer, "t");
    writer.String(typedArrayName(kind));
  }
  // For a view, only the bytes it covers are written: a Uint8Array of 1, 2, 3 becomes ["t",
  // "Uint8Array", "AQID"].
  writeString(writer, base64Encode(bytes.data, static_cast<size_t>(bytes.byteLength)));
  writer.EndArray();
}

// A map as ["m", key, value, key, value, ...], a set as ["s", value, ...]
// (their entries in order, read through Array.from).
bool encodeEntries(JSContextRef ctx, JSObjectRef object, bool isMap, JsonWriter& writer, int depth) {
  // Array.from turns a set into a list of its values and a map into a list of [key, value] pairs,
  // which can then be read by index.
  JSValueRef arrayClass = propertyOf(ctx, JSContextGetGlobalObject(ctx), "Array");
  JSObjectRef arrayObject = arrayClass ? JSValueToObject(ctx, arrayClass, nullptr) : nullptr;
  JSValueRef from = arrayObject ? propertyOf(ctx, arrayObject, "from") : nullptr;
  JSObjectRef fromFunction = from && JSValueIsObject(ctx, from) ? JSValueToObject(ctx, from, nullptr) : nullptr;
  JSValueRef exception = nullptr;
  JSValueRef argument = object;
  JSValueRef entries = fromFunction ? JSObjectCallAsFunction(ctx, fromFunction, arrayObject, 1, &argument, &exception)
                                    : nullptr;
  // Without a real array there is nothing to walk, and the whole value is refused instead of being
  // stored as an empty map or set.
  if (exception || !entries || !JSValueIsArray(ctx, entries)) return false;
  JSObjectRef list = JSValueToObject(ctx, entries, nullptr);
  const double length = numberProperty(ctx, list, "length");
  const unsigned count = std::isfinite(length) && length > 0 ? static_cast<unsigned>(length) : 0;
  writeTagged(writer, isMap ? "m" : "s");
  bool ok = true;
  for (unsigned i = 0; i < count && ok; ++i) {
    JSValueRef entry = JSObjectGetPropertyAtIndex(ctx, list, i, nullptr);
    if (!isMap) {
      ok = encode(ctx, entry, writer, depth + 1);
      continue;
    }
    JSObjectRef pair = entry && JSValueIsObject(ctx, entry) ? JSValueToObject(ctx, entry, nullptr) : nullptr;
    // The pair is flattened, key first: a map from "hp" to "low" becomes ["m", "hp", "low"]. A key
    // may be an object, as it goes through encode too.
    ok = pair && encode(ctx, JSObjectGetPropertyAtIndex(ctx, pair, 0, nullptr), writer, depth + 1) &&
         encode(ctx, JSObjectGetPropertyAtIndex(ctx, pair, 1, nullptr), writer, depth + 1);
  }
  writer.EndArray();
  return ok;
}

// A regular expression as ["r", source, flags].
void encodeRegExp(JSContextRef ctx, JSObjectRef object, JsonWriter& writer) {
  // For example, /a+/gi becomes ["r", "a+", "gi"].
  writeTagged(writer, "r");
  JSValueRef source = propertyOf(ctx, object, "source");
  JSValueRef flags = propertyOf(ctx, object, "flags");
  writeString(writer, source ? jsValueToString(ctx, source) : std::string());
  writeString(writer, flags ? jsValueToString(ctx, flags) : std::string());
  writer.EndArray();
}

bool encodeObjectMembers(JSContextRef ctx, JSObjectRef object, JsonWriter& writer, int depth) {
  writer.StartObject();
  JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
  const size_t count = JSPropertyNameArrayGetCount(names);
  bool ok = true;
  // A failure ends the loop through ok instead of returning, because the copied name list still
  // has to be released below.
  for (size_t i = 0; i < count && ok; ++i) {
    JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
    JSValueRef member = JSObjectGetProperty(ctx, object, name, nullptr);
    // This must come before the name is written: a key with no value after it would break the JSON
    // object.
    if (!member || isFunction(ctx, member)) continue;
    writeString(writer, jsStringToUtf8(name));
    ok = encode(ctx, member, writer, depth + 1);
  }
  JSPropertyNameArrayRelease(names);
  writer.EndObject();
  return ok;
}

// Writes exactly one JSON value for each call that succeeds, which keeps keys and values paired in
// the callers. False means too deep a nesting or a map or set whose entries could not be read.
// Other values that cannot be kept, such as symbols, become null and do not fail the rest.
bool encode(JSContextRef ctx, JSValueRef value, JsonWriter& writer, int depth) {
  // Depth counts nesting, not members, so a long flat array is fine. An object that holds itself
  // is refused once the depth reaches 101.
  if (depth > kMaxDepth) return false;
  switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined:
      writeTagged(writer, "u");
      writer.EndArray();
      return true;
    case kJSTypeNull:
      writer.Null();
      return true;
    case kJSTypeBoolean:
      writer.Bool(JSValueToBoolean(ctx, value));
      return true;
    case kJSTypeNumber:
      writeNumber(writer, JSValueToNumber(ctx, value, nullptr));
      return true;
    case kJSTypeString:
      writeString(writer, jsValueToString(ctx, value));
      return true;
    case kJSTypeObject:
      break;
    default:  // symbols and anything newer: not storable
      writer.Null();
      return true;
  }
  JSObjectRef object = JSValueToObject(ctx, value, nullptr);
  if (!object) {
    writer.Null();
    return true;
  }
  // Dates are picked out before the general object cases; objectKindOf would call one plain and
  // its time would be lost.
  if (JSValueIsDate(ctx, value)) {
    writeTagged(writer, "d");
    writeNumber(writer, dateTime(ctx, object));
    writer.EndArray();
    return true;
  }
  switch (objectKindOf(ctx, value)) {
    case ObjectKind::kBytes:
      encodeBytes(ctx, value, writer);
      return true;
    case ObjectKind::kMap:
      return encodeEntries(ctx, object, true, writer, depth);
    case ObjectKind::kSet:
      return encodeEntries(ctx, object, false, writer, depth);
    case ObjectKind::kRegExp:
      encodeRegExp(ctx, object, writer);
      return true;
    case ObjectKind::kPlain:
      break;
  }
  if (JSValueIsArray(ctx, value)) {
    // The tag keeps a script's own array from being read as a special form: [1, , "x"] becomes
    // ["a", 1, ["u"], "x"], and a script's ["u"] becomes ["a", "u"].
    writeTagged(writer, "a");
    const double length = numberProperty(ctx, object, "length");
    const unsigned count = std::isfinite(length) && length > 0 ? static_cast<unsigned>(length) : 0;
    bool ok = true;
    for (unsigned i = 0; i < count && ok; ++i) {
      JSValueRef element = JSObjectGetPropertyAtIndex(ctx, object, i, nullptr);
      // A function is replaced, not skipped, so that the later elements keep their indexes.
      if (!element || isFunction(ctx, element)) element = JSValueMakeUndefined(ctx);
      ok = encode(ctx, element, writer, depth + 1);
    }
    writer.EndArray();
    return ok;
  }
  return encodeObjectMembers(ctx, object, writer, depth);
}

}  // namespace

// Strings and ordinary numbers bypass the JSON encoder. NaN, the infinities and -0 fall through
// the number test and are stored as tagged JSON, so NaN becomes ["n", "NaN"].
std::optional<StoredValue> storedValueOfScript(JSContextRef ctx, JSValueRef value) {
  if (!value || isFunction(ctx, value)) return std::nullopt;
  if (JSValueIsString(ctx, value)) return StoredValue::fromString(jsValueToString(ctx, value));
  if (JSValueIsNumber(ctx, value)) {
    const double x = JSValueToNumber(ctx, value, nullptr);
    if (std::isfinite(x) && !isNegativeZero(x)) return StoredValue::fromNumber(x);
  }
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  if (!encode(ctx, value, writer, 0)) return std::nullopt;
  return StoredValue::fromEncoded(std::string(buffer.GetString(), buffer.GetSize()));
}

std::optional<StoredValue> wholeValueOfScript(JSContextRef ctx, JSValueRef value) {
  if (!value || isFunction(ctx, value)) return std::nullopt;
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writeTagged(writer, "v");
  // The depth starts at 1 because the enclosing "v" array is already one level. The string "ab"
  // becomes ["v", "ab"] here, where storedValueOfScript would keep it as a bare string.
  if (!encode(ctx, value, writer, 1)) return std::nullopt;
  writer.EndArray();
  return StoredValue::fromEncoded(std::string(buffer.GetString(), buffer.GetSize()));
}

// Arrays and dates need tests of their own, since objectKindOf reports both as plain.
bool isRecordObject(JSContextRef ctx, JSValueRef value) {
  return value && JSValueIsObject(ctx, value) && !JSValueIsArray(ctx, value) && !JSValueIsDate(ctx, value) &&
         !isFunction(ctx, value) && objectKindOf(ctx, value) == ObjectKind::kPlain;
}

// The list is cleared first, so it never mixes with earlier contents. On false it still holds the
// properties before the one that failed, and the caller must not store them.
bool storedPropertiesOfScript(JSContextRef ctx, JSValueRef value, StoredProperties* properties) {
  properties->clear();
  if (!value || !JSValueIsObject(ctx, value)) return true;
  JSObjectRef object = JSValueToObject(ctx, value, nullptr);
  JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
  const size_t count = JSPropertyNameArrayGetCount(names);
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
    JSValueRef member = JSObjectGetProperty(ctx, object, name, nullptr);
    // A function is left out without failing the row, whereas a member that storedValueOfScript
    // refuses fails all of it.
    if (!member || isFunction(ctx, member)) continue;
    std::optional<StoredValue> stored = storedValueOfScript(ctx, member);
    if (!stored) {
      ok = false;
      // Leaves the loop instead of the function, so the name list is still released.
      break;
    }
    properties->emplace_back(jsStringToUtf8(name), std::move(*stored));
  }
  JSPropertyNameArrayRelease(names);
  return ok;
}

}  // namespace vorel
