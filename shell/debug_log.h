#pragma once
// The shell's debug line: "[HH:mm:ss.SSS] <function> [第<line>行] <message>",
// written to the one log under the tag "SHELL", whatever the log's level.
// Every shell component writes its progress this way; use the SHELL_LOG macro
// so the function name and line are the writer's own. Any thread. Whoever
// wants the lines watches the log's written lines under "SHELL".

#include <string>
#include <string_view>

namespace vorel {

// The log's tag of the shell's lines.
inline constexpr char kShellLogTag[] = "SHELL";

// The line as written, without writing it.
std::string formatShellDebugLine(std::string_view time, std::string_view function, int line,
                                 std::string_view message);

// Formats the message (printf) and writes the line.
void shellDebugLog(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace vorel

#define SHELL_LOG(...) ::vorel::shellDebugLog(__func__, __LINE__, __VA_ARGS__)
