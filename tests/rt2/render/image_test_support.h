#pragma once
// Helpers of the image and WebGL tests: log capture and the pixel pattern of
// the committed image fixtures (tests/fixtures/images/make_images.py).

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/util/log.h"

namespace vorel::test {

// Records every log line while it lives (any thread).
class ImageLogCapture {
 public:
  ImageLogCapture() {
    token_ = addLogObserver([this](int32_t level, std::string_view text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(level, std::string(text));
    });
  }
  ~ImageLogCapture() { removeLogObserver(token_); }
  ImageLogCapture(const ImageLogCapture&) = delete;
  ImageLogCapture& operator=(const ImageLogCapture&) = delete;

  // Whether a line at `level` contains `text`.
  bool has(int32_t level, std::string_view text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [l, line] : lines_)
      if (l == level && line.find(text) != std::string::npos) return true;
    return false;
  }
  bool contains(std::string_view text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : lines_)
      if (entry.second.find(text) != std::string::npos) return true;
    return false;
  }
  size_t count(std::string_view text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& entry : lines_)
      if (entry.second.find(text) != std::string::npos) ++n;
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }
  std::string all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const auto& entry : lines_) out += entry.second + "\n";
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int32_t, std::string>> lines_;
  int token_ = 0;
};

// The fixture pattern: pixel(x, y) = (40x + 10, 60y + 20, 25(x + y) + 5, 255 - 50x).
inline std::array<uint8_t, 4> fixturePixel(int x, int y) {
  return {uint8_t(40 * x + 10), uint8_t(60 * y + 20), uint8_t(25 * (x + y) + 5),
          uint8_t(255 - 50 * x)};
}

// RGBA bytes of the pattern, rows top to bottom.
inline std::vector<uint8_t> fixtureRGBA(int width, int height) {
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (uint8_t c : fixturePixel(x, y)) out.push_back(c);
  return out;
}

}  // namespace vorel::test
