#pragma once
// The program's one log: every layer, the platform's included, writes its
// lines here. Lines go to the system log (standard error here) as
// ":<thread>:<LEVEL>:<text>" and, when a log file is enabled, to the end of
// that file with a local time stamp. A line is cut at 16 KiB of text:
// what pages and servers send (names, URLs, replies) has no length of its
// own. Observers see script console text whole.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorel {

enum LogLevel : int32_t {
  LOG_DEBUG = 0,
  LOG_INFO = 1,
  LOG_WARNING = 2,
  LOG_ERROR = 3,
  LOG_ALWAYS = 4,
  LOG_JS_DEBUG = 5,
  LOG_JS_INFO = 6,
  LOG_JS_WARNING = 7,
  LOG_JS_ERROR = 8,
};

const char* logLevelName(int32_t level);

void logMessage(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes one whole line under a tag of its own in the level's place
// (":<thread>:<tag>:<text>", and to the log file), past the level filter and
// the level observers (the written-line observers see it): for a layer
// whose lines have a form of their own (the shell's debug lines).
void writeLogLine(std::string_view tag, std::string_view text);
// Console output of scripts: kind 0..3 is JS:DEBUG..JS:ERROR; no level filter.
void logScriptConsole(int32_t kind, std::string_view text);

void setLogLevel(int32_t level);
int32_t logLevel();

// What decides the log file at a launch.
struct LogFileChoice {
  bool debugMode = false;        // the "vorel_internal" switch
  std::string documentsDir;      // debug files go to <documents>/games/log
  std::string logToFileOption;   // the option "logToFile"; only "true" enables
  std::string workDir;           // the file manager's work folder, ending in "/"
};
void openLogFile(const LogFileChoice& choice);
void closeLogFile();
bool logFileEnabled();
std::string logFilePath();

// The calling thread's small number, taken on its first log line.
int32_t currentThreadLogId();

// Observers see every line that passes the filter (and every console
// line), on the thread that logged it: the FPS board's log panel, the
// player's --console echo and tests use this.
using LogObserver = std::function<void(int32_t level, std::string_view text)>;
int addLogObserver(LogObserver observer);
// Observers of the lines as written (past the filter, cut, without the
// end of line), with the tag in the level's place: the shell's debug lines
// under "SHELL", the others under their level's name. Tests watch a layer's
// own lines so.
using WrittenLineObserver = std::function<void(std::string_view tag, std::string_view text)>;
int addWrittenLineObserver(WrittenLineObserver observer);
// Ends the observer of either kind with that token.
void removeLogObserver(int token);

// Whether lines also go to standard error (on by default).
void setSystemLogEnabled(bool enabled);

}  // namespace vorel
