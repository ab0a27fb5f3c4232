/*
 * Calls from native code to the script object go through CoreObject::callMethod, with a leading
 * number that tells the script what the second argument means. Nothing is returned to the caller.
 */
#include "runtime/core/text_input.h"

namespace vorel {

ScriptClassSlot textInputScriptClass;

void TextInput::createJSObject(JSContextRef ctx) {
  textInputScriptClass.wrap(ctx, this);
}

// The id and the configuration are dropped here; only the type outlives the call, until the next
// show overwrites it.
void TextInput::show(int32_t type, int32_t, const std::string&) { inputType = type; }

void TextInput::notifyText(const std::string& text) {
  ScriptValue args[2] = {ScriptValue::number(1), ScriptValue::fromString(text)};
  CoreObject::callMethod(this, kScriptNone, "notify", 2, args);
}

void TextInput::notifyEnded(int32_t inputId) {
  ScriptValue args[2] = {ScriptValue::number(2), ScriptValue::number(inputId)};
  CoreObject::callMethod(this, kScriptNone, "notify", 2, args);
}

void TextInput::wxnotify(int32_t code, int32_t value) {
  ScriptValue args[2] = {ScriptValue::number(code), ScriptValue::number(value)};
  CoreObject::callMethod(this, kScriptNone, "wxnotify", 2, args);
}

// Same code slot as the numeric overload, but the second argument arrives as a string.
void TextInput::wxnotify(int32_t code, const std::string& text) {
  ScriptValue args[2] = {ScriptValue::number(code), ScriptValue::fromString(text)};
  CoreObject::callMethod(this, kScriptNone, "wxnotify", 2, args);
}

}  // namespace vorel
