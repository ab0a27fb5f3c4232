/*
 * Builds script values from native data through the JavaScriptCore C API and forwards single-text
 * calls to callback objects. The two array builders fill a JSValueArray and share makeArrayOf(),
 * which creates the script array and reports an exception. Attribute records get their properties
 * through setObjectProperty(), while rectangles use interned names on one ContextValue.
 */
#include "runtime/core/value_helpers.h"

#include <cstdio>

#include "runtime/core/core_object.h"
#include "runtime/core/script_value.h"

namespace vorel {

namespace {

// An exception is printed and not passed on, so callers of the array builders must be ready for a
// null result.
JSValueRef makeArrayOf(JSContextRef ctx, JSValueArray& values) {
  JSValueRef exception = nullptr;
  JSObjectRef array = JSObjectMakeArray(ctx, values.count(), values.count() ? values.data() : nullptr,
                                        &exception);
  if (exception) {
    std::fputs("Failed to make array.\n", stdout);
    printJSException(ctx, exception);
  }
  return array;
}

}  // namespace

JSValueRef makeObjectArray(JSContextRef ctx, size_t count, CoreObject* const* objects) {
  JSValueArray values(count);
  for (size_t i = 0; i < count; ++i) {
    // A null objects pointer is accepted and gives count undefined entries. The null C pointer is
    // replaced because it is not a script value.
    JSValueRef v = objects ? coreObjectToJSValue(ctx, objects[i]) : nullptr;
    values[i] = v ? v : JSValueMakeUndefined(ctx);
  }
  return makeArrayOf(ctx, values);
}

JSValueRef makeAttributeArray(JSContextRef ctx,
                              const std::vector<std::pair<std::string, std::string>>* attributes) {
  if (!attributes) return JSValueMakeUndefined(ctx);
  JSValueArray values(attributes->size());
  for (size_t i = 0; i < attributes->size(); ++i) {
    JSObjectRef entry = JSObjectMake(ctx, nullptr, nullptr);
    setObjectProperty(ctx, entry, "nodeName", stdStringToJSValue(ctx, (*attributes)[i].first));
    setObjectProperty(ctx, entry, "nodeValue", stdStringToJSValue(ctx, (*attributes)[i].second));
    values[i] = entry;
  }
  return makeArrayOf(ctx, values);
}

JSValueRef makeRectObject(JSContextRef ctx, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) {
  makeInternedNames();
  ContextValue rect(ctx, JSObjectMake(ctx, nullptr, nullptr));
  // Subtracting as double avoids int32 overflow: left -1 and right 2147483647 give 2147483648.
  const double width = static_cast<double>(right) - left;
  const double height = static_cast<double>(bottom) - top;
  rect.setProperty(internedName(kNameX), makeJSNumber(left));
  rect.setProperty(internedName(kNameY), makeJSNumber(top));
  rect.setProperty(internedName(kNameWidth), makeJSNumber(width));
  rect.setProperty(internedName(kNameHeight), makeJSNumber(height));
  rect.setProperty(internedName(kNameLeft), makeJSNumber(left));
  rect.setProperty(internedName(kNameTop), makeJSNumber(top));
  rect.setProperty(internedName(kNameRight), makeJSNumber(right));
  rect.setProperty(internedName(kNameBottom), makeJSNumber(bottom));
  return rect.value();
}

// A null object is ignored silently.
void setObjectProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value) {
  if (!object) return;
  ContextValue(ctx, object).setProperty(name, value);
}

// The view's size travels with its pointer, so text needs no terminating NUL. The one argument is
// a local passed by address as an array of length 1.
void callInternedMethodWithString(CoreObject* callback, uint32_t nameIndex, std::string_view text) {
  ScriptValue arg = ScriptValue::fromString(text.data(), text.size());
  CoreObject::callInternedMethod(callback, kScriptNone, nameIndex, 1, &arg);
}

void callInternedMethodWithCString(CoreObject* callback, uint32_t nameIndex, const char* text) {
  ScriptValue arg = ScriptValue::fromCString(text);
  CoreObject::callInternedMethod(callback, kScriptNone, nameIndex, 1, &arg);
}

}  // namespace vorel
