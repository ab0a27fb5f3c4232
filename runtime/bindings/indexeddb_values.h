#pragma once
// How a script's objects become the properties of an indexedDB row.
//
// Strings and finite numbers are stored as they are. Every other value is
// stored as JSON in which a JSON array is always a tagged form, so nothing
// is mistaken for another kind on the way back:
//   true, false, null        as themselves
//   an object                {"name": value, ...} of its own enumerable
//                            properties, each encoded the same way
//   an array                 ["a", element, ...] (holes as undefined)
//   a date                   ["d", milliseconds since 1970] (NaN: invalid)
//   NaN, Infinity, -Infinity ["n", "NaN"], ["n", "Infinity"], ["n", "-Infinity"]
//   -0                       ["n", "-0"]
//   undefined                ["u"]
//   an ArrayBuffer           ["b", base64 of its bytes]
//   a typed array            ["t", its class ("Int16Array"), base64 of the bytes it views]
//   a Map                    ["m", key, value, key, value, ...]
//   a Set                    ["s", value, ...]
//   a RegExp                 ["r", source, flags]
// A value kept whole (see IndexedDB::kValueColumn) is ["v", value] with
// the value encoded the same way, strings and numbers included.
// Functions are not stored (a property holding one is left out, an array
// element becomes undefined), as a browser would refuse them. The web
// adapter (indexeddb.js) decodes the same forms.

#include <JavaScriptCore/JavaScript.h>

#include <optional>

#include "runtime/storage/indexeddb.h"

namespace vorel {

// The stored form of a value; none for a function or a value nested more
// deeply than any save needs (a cycle).
std::optional<StoredValue> storedValueOfScript(JSContextRef ctx, JSValueRef value);

// The whole-value form of any value; none where storedValueOfScript has none.
std::optional<StoredValue> wholeValueOfScript(JSContextRef ctx, JSValueRef value);

// An object whose own properties make its row: not an array, a date, a
// function, binary data, a map, a set or a regular expression, and not
// null.
bool isRecordObject(JSContextRef ctx, JSValueRef value);

// Every own enumerable property of an object that can be stored, in the
// object's order; empty for anything that is not an object. False when a
// property could not be encoded (a cycle): nothing should be stored then.
bool storedPropertiesOfScript(JSContextRef ctx, JSValueRef object, StoredProperties* properties);

}  // namespace vorel
