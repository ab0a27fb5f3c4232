/*
 * Formats a printf-style message into a buffer, wraps it in the time, function and line number,
 * and hands the result to the log without its line end.
 */
#include "shell/debug_log.h"

#include <cstdarg>

#include "platform/foundation/log.h"
#include "runtime/core/util/string_buffer.h"
#include "shell/shell_toolbox.h"

namespace vorel {

std::string formatShellDebugLine(std::string_view time, std::string_view function, int line,
                                 std::string_view message) {
  std::string text;
  // The 32 spare bytes cover the fixed text, 14 bytes in UTF-8, and a 32-bit line number of at
  // most 11 characters, so appending needs no second allocation.
  text.reserve(time.size() + function.size() + message.size() + 32);
  text += "[";
  text += time;
  text += "] ";
  text += function;
  text += " [第";
  text += std::to_string(line);
  text += "行] ";
  text += message;
  text += "\n";
  return text;
}

void shellDebugLog(const char* function, int line, const char* format, ...) {
  StringBuffer message;
  va_list args;
  va_start(args, format);
  message.appendFormatV(format, args);
  va_end(args);
  std::string text = formatShellDebugLine(ShellToolbox::clockTimeWithMilliseconds(), function ? function : "",
                                          line, message.view());
  // The log ends each line itself.
  writeLogLine(kShellLogTag, std::string_view(text).substr(0, text.size() - 1));
}

}  // namespace vorel
