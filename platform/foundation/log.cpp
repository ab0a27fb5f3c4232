#include "platform/foundation/log.h"

#include <pthread.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorel {

namespace {

const char* const kLevelNames[] = {"DEBUG",    "INFO",    "WARNING",    "ERROR",   "ALWAYS",
                                   "JS:DEBUG", "JS:INFO", "JS:WARNING", "JS:ERROR"};

std::atomic<int32_t> gMinimumLevel{LOG_WARNING};
std::atomic<bool> gSystemLog{true};
std::atomic<int32_t> gThreadCounter{0};

// The file state is written at launch and stop on the main thread but read
// by every logging thread, so it sits behind a lock.
std::mutex gFileMutex;
bool gFileEnabled = false;
std::string gFilePath;

// One of the two kinds: of lines by level, or of lines as written.
struct Observer {
  int token;
  std::shared_ptr<LogObserver> levels;
  std::shared_ptr<WrittenLineObserver> written;
};
std::mutex gObserverMutex;
std::vector<Observer> gObservers;
int gNextObserverToken = 1;
std::atomic<bool> gHaveObservers{false};

void writeSystemLog(int32_t threadId, const char* levelName, std::string_view text) {
  if (!gSystemLog.load(std::memory_order_relaxed)) return;
  // One fprintf per line keeps lines of different threads whole.
  fprintf(stderr, ":%d:%s:%.*s\n", threadId, levelName, static_cast<int>(text.size()), text.data());
}

struct ThreadNumber {
  int32_t id = 0;
  ~ThreadNumber() {
    if (id) writeSystemLog(id, "VorelNative", "thread_destroyed");
  }
};
thread_local ThreadNumber tThreadNumber;

void writeFile(const char* levelName, std::string_view text) {
  std::lock_guard<std::mutex> lock(gFileMutex);
  if (!gFileEnabled) return;
  FILE* f = fopen(gFilePath.c_str(), "ab");
  if (!f) return;  // loses this line only
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm t;
  localtime_r(&tv.tv_sec, &t);
  fprintf(f, "[%04d-%02d-%02d %02d:%02d:%02d.%03d]%s:%.*s\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
          t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(tv.tv_usec / 1000), levelName,
          static_cast<int>(text.size()), text.data());
  fclose(f);
}

// Calls the observers of one kind (the Observer member given) outside the
// lock, so that an observer may log or remove itself.
template <typename Function, typename... Args>
void notify(std::shared_ptr<Function> Observer::*kind, Args... args) {
  if (!gHaveObservers.load(std::memory_order_acquire)) return;
  std::vector<std::shared_ptr<Function>> snapshot;
  {
    std::lock_guard<std::mutex> lock(gObserverMutex);
    for (auto& o : gObservers)
      if (o.*kind) snapshot.push_back(o.*kind);
  }
  for (auto& fn : snapshot) (*fn)(args...);
}

void notifyObservers(int32_t level, std::string_view text) { notify(&Observer::levels, level, text); }

void notifyWrittenLineObservers(std::string_view tag, std::string_view text) { notify(&Observer::written, tag, text); }

void emit(int32_t level, std::string_view text) {
  writeLogLine(logLevelName(level), text);
  notifyObservers(level, text);
}

// A line carries what pages and servers send (names, URLs, replies), of
// any length: past this many bytes the rest is left out, so that a page
// cannot fill the disk or the terminal through the log.
constexpr size_t kMaxLineBytes = 16 * 1024;

// What the note of a cut takes at most: " ... (<20 digits> more bytes not logged)".
constexpr size_t kCutNoteBytes = 48;

// `text` (of more than kMaxLineBytes - kCutNoteBytes bytes) cut to at most
// kMaxLineBytes with the note of how much of `total` was left out; the
// last character kept is whole.
void cutLine(std::string& text, size_t total) {
  size_t keep = kMaxLineBytes - kCutNoteBytes;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  text.resize(keep);
  text += " ... (" + std::to_string(total - keep) + " more bytes not logged)";
}

// printf into a string: on the stack when short, at most kMaxLineBytes.
std::string formatText(const char* format, va_list args) {
  char stackBuffer[512];
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof stackBuffer) {
    text.assign(stackBuffer, static_cast<size_t>(n));
  } else if (n >= 0) {
    const size_t total = static_cast<size_t>(n);
    text.resize(std::min(total, kMaxLineBytes + 1));
    vsnprintf(text.data(), text.size() + 1, format, copy);
    if (total > kMaxLineBytes) cutLine(text, total);
  }
  va_end(copy);
  return text;
}

}  // namespace

const char* logLevelName(int32_t level) {
  if (level < 0 || level > LOG_JS_ERROR) return "UNKNOWN";
  return kLevelNames[level];
}

int32_t currentThreadLogId() {
  if (tThreadNumber.id == 0) {
    int32_t id = gThreadCounter.fetch_add(1) + 1;
    writeSystemLog(id, "VorelNative", "thread_attached");
    tThreadNumber.id = id;
  }
  return tThreadNumber.id;
}

void writeLogLine(std::string_view tag, std::string_view text) {
  const std::string name(tag);
  std::string cut;
  if (text.size() > kMaxLineBytes) {
    cut.assign(text.substr(0, kMaxLineBytes + 1));
    cutLine(cut, text.size());
    text = cut;
  }
  writeSystemLog(currentThreadLogId(), name.c_str(), text);
  writeFile(name.c_str(), text);
  notifyWrittenLineObservers(tag, text);
}

void logMessage(int32_t level, const char* format, ...) {
  if (level < gMinimumLevel.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  std::string text = formatText(format, args);
  va_end(args);
  emit(level, text);
}

void logScriptConsole(int32_t kind, std::string_view text) {
  if (kind < 0 || kind > 3) return;
  emit(LOG_JS_DEBUG + kind, text);
}

void setLogLevel(int32_t level) { gMinimumLevel.store(level, std::memory_order_relaxed); }
int32_t logLevel() { return gMinimumLevel.load(std::memory_order_relaxed); }
void setSystemLogEnabled(bool enabled) { gSystemLog.store(enabled, std::memory_order_relaxed); }

void openLogFile(const LogFileChoice& choice) {
  std::string folder, path;
  if (choice.debugMode) {
    folder = choice.documentsDir + "/games/log";
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char name[64];
    strftime(name, sizeof name, "%Y%m%d_%H-%M-%S", &t);
    path = folder + "/" + name + "-log.txt";
  } else if (choice.logToFileOption == "true") {
    folder = choice.workDir + "log";
    path = folder + "/log.txt";
  } else {
    return;
  }
  std::lock_guard<std::mutex> lock(gFileMutex);
  if (gFileEnabled) return;
  // Create the folder so that lines are not silently dropped when the work
  // folder has no log folder yet.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  gFilePath = path;
  gFileEnabled = true;
}

void closeLogFile() {
  std::lock_guard<std::mutex> lock(gFileMutex);
  gFileEnabled = false;
  gFilePath.clear();
}

bool logFileEnabled() {
  std::lock_guard<std::mutex> lock(gFileMutex);
  return gFileEnabled;
}

std::string logFilePath() {
  std::lock_guard<std::mutex> lock(gFileMutex);
  return gFilePath;
}

int addLogObserver(LogObserver observer) {
  std::lock_guard<std::mutex> lock(gObserverMutex);
  int token = gNextObserverToken++;
  gObservers.push_back({token, std::make_shared<LogObserver>(std::move(observer)), nullptr});
  gHaveObservers.store(true, std::memory_order_release);
  return token;
}

int addWrittenLineObserver(WrittenLineObserver observer) {
  std::lock_guard<std::mutex> lock(gObserverMutex);
  int token = gNextObserverToken++;
  gObservers.push_back({token, nullptr, std::make_shared<WrittenLineObserver>(std::move(observer))});
  gHaveObservers.store(true, std::memory_order_release);
  return token;
}

void removeLogObserver(int token) {
  std::lock_guard<std::mutex> lock(gObserverMutex);
  std::erase_if(gObservers, [token](const Observer& o) { return o.token == token; });
  gHaveObservers.store(!gObservers.empty(), std::memory_order_release);
}

}  // namespace vorel
