#pragma once
// Small builders that bindings use to hand native results to scripts and
// to call a script callback object with a text: arrays of native objects
// and of attribute records, rectangle objects, named properties, and the
// one-text calls of an interned method name. The text conversions
// (jsValueToString, makeJSString, stdStringToJSValue) are in
// script_value.h.
//
// Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorel {

class CoreObject;

// A script array of the objects' script objects in order, each made on
// first hand-out; a null object or one without a script class becomes
// undefined. When the engine throws, "Failed to make array." and the
// exception are printed and the engine's result (null) is returned.
JSValueRef makeObjectArray(JSContextRef ctx, size_t count, CoreObject* const* objects);

// A script array of plain objects {nodeName, nodeValue}, one per (name,
// value) pair in order; undefined when there is no list.
JSValueRef makeAttributeArray(JSContextRef ctx,
                              const std::vector<std::pair<std::string, std::string>>* attributes);

// {x, y, width, height, left, top, right, bottom} of a rectangle given by
// its edges (x = left, y = top, width = right - left, height = bottom - top).
JSValueRef makeRectObject(JSContextRef ctx, int32_t left, int32_t top, int32_t right,
                          int32_t bottom);

// Sets a named property (no attributes) on an object; an exception is
// printed as "Failed to set property".
void setObjectProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value);

// Calls the object's method of an interned name with one string argument
// (the text with its explicit length); the result is dropped.
void callInternedMethodWithString(CoreObject* callback, uint32_t nameIndex, std::string_view text);
// The same with a NUL-terminated text; null passes script null.
void callInternedMethodWithCString(CoreObject* callback, uint32_t nameIndex, const char* text);

}  // namespace vorel
