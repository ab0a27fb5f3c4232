#include "platform/foundation/log.h"

#include <pthread.h>
#include <sys/time.h>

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

struct Observer {
  int token;
  std::shared_ptr<LogObserver> fn;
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

void notifyObservers(int32_t level, std::string_view text) {
  if (!gHaveObservers.load(std::memory_order_acquire)) return;
  std::vector<std::shared_ptr<LogObserver>> snapshot;
  {
    std::lock_guard<std::mutex> lock(gObserverMutex);
    for (auto& o : gObservers) snapshot.push_back(o.fn);
  }
  for (auto& fn : snapshot) (*fn)(level, text);
}

void emit(int32_t level, std::string_view text) {
  writeLogLine(logLevelName(level), text);
  notifyObservers(level, text);
}

// printf into a string: on the stack when short.
std::string formatText(const char* format, va_list args) {
  char stackBuffer[512];
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof stackBuffer) {
    text.assign(stackBuffer, static_cast<size_t>(n));
  } else if (n >= 0) {
    text.resize(static_cast<size_t>(n));
    vsnprintf(text.data(), text.size() + 1, format, copy);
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
  writeSystemLog(currentThreadLogId(), name.c_str(), text);
  writeFile(name.c_str(), text);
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
  gObservers.push_back({token, std::make_shared<LogObserver>(std::move(observer))});
  gHaveObservers.store(true, std::memory_order_release);
  return token;
}

void removeLogObserver(int token) {
  std::lock_guard<std::mutex> lock(gObserverMutex);
  std::erase_if(gObservers, [token](const Observer& o) { return o.token == token; });
  gHaveObservers.store(!gObservers.empty(), std::memory_order_release);
}

}  // namespace vorel
