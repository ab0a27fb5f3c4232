#pragma once
// A growable, always NUL-terminated text buffer that keeps texts shorter
// than 512 bytes inline, for formatting messages and JSON without the heap.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

class StringBuffer {
 public:
  static constexpr uint64_t kInlineSize = 512;

  StringBuffer();
  StringBuffer(const StringBuffer&) = delete;
  StringBuffer& operator=(const StringBuffer&) = delete;
  ~StringBuffer();

  // n of -1 (all bits set) appends up to the first NUL of bytes.
  void append(const char* bytes, uint64_t n = UINT64_MAX);
  void append(std::string_view text) { append(text.data(), text.size()); }
  int appendFormatV(const char* format, va_list args);
  int appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Replaces the text.
  int format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void clear();

  const char* data() const { return data_; }
  uint64_t length() const { return length_; }
  uint64_t capacity() const { return capacity_; }
  bool isInline() const { return data_ == inline_; }
  std::string_view view() const { return {data_, static_cast<size_t>(length_)}; }
  std::string str() const { return std::string(view()); }

 private:
  void grow(uint64_t needed);

  char* data_;
  uint64_t capacity_ = kInlineSize;
  uint64_t length_ = 0;
  char inline_[kInlineSize];
};

}  // namespace vorel
