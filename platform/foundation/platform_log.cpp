/*
 * Formats a printf-style message and hands it to the installed sink, or to standard error when
 * there is none; the sink pointer is copied under the mutex and called after its release, so a
 * sink may itself log or install another one.
 */
#include "platform/foundation/platform_log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace vorel {
namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

// Shared so a line in flight keeps its sink alive while another thread
// replaces it.
std::shared_ptr<PlatformLogSink>& sinkSlot() {
  static std::shared_ptr<PlatformLogSink> slot;
  return slot;
}

const char* levelName(int level) {
  switch (level) {
    case PLOG_DEBUG: return "DEBUG";
    case PLOG_INFO: return "INFO";
    case PLOG_WARNING: return "WARNING";
    default: return "ERROR";
  }
}

}  // namespace

void platformLog(int level, const char* format, ...) {
  char stackBuffer[512];
  std::string text;
  va_list args;
  va_start(args, format);
  // vsnprintf uses up args, so the second pass for a long message needs this copy, ended on both
  // ways out.
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return;
  }
  // n leaves out the terminator: 511 characters fit the buffer, 512 go to the second pass.
  if (static_cast<size_t>(n) < sizeof stackBuffer) {
    text.assign(stackBuffer, static_cast<size_t>(n));
  } else {
    text.resize(static_cast<size_t>(n));
    vsnprintf(text.data(), text.size() + 1, format, copy);
  }
  va_end(copy);

  std::shared_ptr<PlatformLogSink> sink;
  {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink = sinkSlot();
  }
  if (sink) {
    (*sink)(level, text);
  } else {
    fprintf(stderr, ":platform:%s:%s\n", levelName(level), text.c_str());
  }
}

void setPlatformLogSink(PlatformLogSink sink) {
  std::shared_ptr<PlatformLogSink> next;
  if (sink) next = std::make_shared<PlatformLogSink>(std::move(sink));
  std::lock_guard<std::mutex> lock(sinkMutex());
  sinkSlot() = std::move(next);
}

}  // namespace vorel
