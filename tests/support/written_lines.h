#pragma once
// The lines the log writes under one tag (the shell's debug lines under
// "SHELL"), recorded from whichever thread writes them while the recorder
// listens: from its making until stop() or its end.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/log.h"

namespace vorel::test {

class WrittenLineRecorder {
 public:
  explicit WrittenLineRecorder(std::string tag) : tag_(std::move(tag)) {
    token_ = addWrittenLineObserver([this](std::string_view tag, std::string_view text) {
      if (tag != tag_) return;
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  ~WrittenLineRecorder() { stop(); }
  WrittenLineRecorder(const WrittenLineRecorder&) = delete;
  WrittenLineRecorder& operator=(const WrittenLineRecorder&) = delete;

  // Stops listening; the lines recorded stay.
  void stop() {
    if (token_ != 0) removeLogObserver(token_);
    token_ = 0;
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // The lines that hold `text`.
  size_t count(std::string_view text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) ++n;
    }
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  const std::string tag_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int token_ = 0;
};

}  // namespace vorel::test
