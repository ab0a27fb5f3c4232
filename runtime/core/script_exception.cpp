// Texts of script exceptions and of the current script stack.

#include <cstdio>
#include <cstring>

#include "runtime/core/script_value.h"
#include "runtime/core/util/string_buffer.h"

namespace vorel {

namespace {
// Converting an exception to text can run script (toString, getters) that
// raises again; the writer must not recurse without end. The script runs on
// the writing thread, so the depth is that thread's: a worker writing its
// own exception is no recursion.
thread_local int tExceptionDepth = 0;

// Reads a property as text without letting an error out: a throwing getter, a failed conversion,
// undefined and null all give "", so callers cannot tell a missing property from an empty one.
std::string propertyText(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSStringRef s = JSStringCreateWithUTF8CString(name);
  JSValueRef exception = nullptr;
  JSValueRef v = JSObjectGetProperty(ctx, object, s, &exception);
  JSStringRelease(s);
  if (exception || !v || JSValueIsUndefined(ctx, v) || JSValueIsNull(ctx, v)) return "";
  JSStringRef text = JSValueToStringCopy(ctx, v, &exception);
  if (exception || !text) {
    if (text) JSStringRelease(text);
    return "";
  }
  std::string out = jsStringToUtf8(text);
  JSStringRelease(text);
  return out;
}

int32_t propertyInt(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSStringRef s = JSStringCreateWithUTF8CString(name);
  JSValueRef exception = nullptr;
  JSValueRef v = JSObjectGetProperty(ctx, object, s, &exception);
  JSStringRelease(s);
  if (exception) return 0;
  return jsValueToInt(ctx, v);
}

// Empty lines are not written but still count toward skip: for "a\n\nb", a skip of 2 leaves only
// b.
void appendStackLines(StringBuffer& buffer, const std::string& stack, int skip) {
  size_t start = 0;
  int index = 0;
  while (start < stack.size()) {
    size_t end = stack.find('\n', start);
    if (end == std::string::npos) end = stack.size();
    if (index >= skip && end > start) {
      appendStackLine(buffer, std::string_view(stack).substr(start, end - start));
    }
    ++index;
    start = end + 1;
  }
}
}  // namespace

void appendStackLine(StringBuffer& buffer, std::string_view line) {
  const size_t at = line.find('@');
  buffer.append("    at ");
  if (at == std::string_view::npos) {
    buffer.append(line);
  } else {
    buffer.append(line.substr(0, at));
    buffer.append(" (");
    buffer.append(line.substr(at + 1));
    buffer.append(")");
  }
  buffer.append("\n");
}

// Replaces what the buffer held, except in a nested call on the same thread, which only appends
// the marker. The first line is the exception's own text, "undefined" for a null reference, or
// blank when the conversion itself throws.
void writeExceptionText(JSContextRef ctx, JSValueRef exception, StringBuffer& buffer) {
  if (tExceptionDepth > 0) {
    buffer.append("[!!recursive exception!!]\n");
    return;
  }
  ++tExceptionDepth;
  buffer.clear();
  if (exception) {
    JSValueRef caught = nullptr;
    JSStringRef text = JSValueToStringCopy(ctx, exception, &caught);
    if (text) {
      buffer.append(jsStringToUtf8(text));
      JSStringRelease(text);
    }
  } else {
    buffer.append("undefined");
  }
  buffer.append("\n");
  // Only objects carry a name and a stack; a thrown string or number ends after its first line.
  if (exception && JSValueIsObject(ctx, exception)) {
    JSObjectRef object = const_cast<JSObjectRef>(exception);
    // The position gets its own line, such as "game.js:12:7", and is left out when the URL is
    // empty and both numbers are 0.
    if (propertyText(ctx, object, "name") == "SyntaxError") {
      const std::string url = propertyText(ctx, object, "sourceURL");
      const int32_t line = propertyInt(ctx, object, "line");
      const int32_t column = propertyInt(ctx, object, "column");
      if (line != 0 || column != 0 || !url.empty()) {
        buffer.appendFormat("%s:%d:%d\n", url.c_str(), line, column);
      }
    }
    appendStackLines(buffer, propertyText(ctx, object, "stack"), 0);
  }
  // Only the outermost call gets here, since nested ones return early, so 0 undoes the increment.
  // A return added above without this reset would turn every later report on this thread into the
  // marker.
  tExceptionDepth = 0;
}

std::string exceptionText(JSContextRef ctx, JSValueRef exception) {
  StringBuffer buffer;
  writeExceptionText(ctx, exception, buffer);
  return buffer.str();
}

void printJSException(JSContextRef ctx, JSValueRef exception) {
  StringBuffer buffer;
  writeExceptionText(ctx, exception, buffer);
  std::fwrite(buffer.data(), 1, buffer.length(), stdout);
  std::fflush(stdout);
}

// Makes an error object without throwing it, just to read its stack. Appends to the buffer without
// clearing it, and adds nothing when the object cannot be made.
void writeStackText(JSContextRef ctx, StringBuffer& buffer, int skip) {
  JSValueRef exception = nullptr;
  JSObjectRef error = JSObjectMakeError(ctx, 0, nullptr, &exception);
  if (exception || !error) return;
  appendStackLines(buffer, propertyText(ctx, error, "stack"), skip);
}

}  // namespace vorel
