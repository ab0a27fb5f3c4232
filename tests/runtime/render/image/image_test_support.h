#pragma once
// Helpers of the image and WebGL tests: log capture and the pixel pattern of
// the committed image fixtures (tests/fixtures/images/make_images.py).

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "platform/foundation/log.h"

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

// A grey PNG whose header declares width x height but whose data holds only
// its first `rows` rows (all black): a few kilobytes that claim any size.
inline std::string pngDeclaring(uint32_t width, uint32_t height, uint32_t rows) {
  auto chunk = [](const char* type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += char((data.size() >> shift) & 0xff);
    std::string body = std::string(type, 4) + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    out += body;
    for (int shift = 24; shift >= 0; shift -= 8) out += char((crc >> shift) & 0xff);
    return out;
  };
  std::string header;
  for (uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header += char((value >> shift) & 0xff);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, deflate, no filter, no interlace
  std::string raw(size_t(width + 1) * rows, '\0');
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

}  // namespace vorel::test
