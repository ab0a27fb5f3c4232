/*
 * Builds text in an inline array and moves it to a heap block once it outgrows that. Appending and
 * formatting both write at the current length and share one growth routine, which keeps the old
 * text. The data pointer tells which storage is in use, so only a heap block is freed.
 */
#include "runtime/core/util/string_buffer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorel {

namespace {
constexpr uint64_t kOneMiB = 1048576;
}

StringBuffer::StringBuffer() : data_(inline_) { inline_[0] = '\0'; }

StringBuffer::~StringBuffer() {
  if (data_ != inline_) free(data_);
}

void StringBuffer::clear() {
  length_ = 0;
  data_[0] = '\0';
}

// Appending 600 bytes to an empty inline buffer asks for 512 + 601 = 1113, rounded up to 1120,
// which beats the doubled 1024.
void StringBuffer::grow(uint64_t needed) {
  // Doubling below 1 MiB, then linear steps of 1 MiB, never below the need
  // rounded up to 32 bytes.
  uint64_t step = capacity_ < kOneMiB ? capacity_ * 2 : capacity_ + kOneMiB;
  uint64_t rounded = (needed + 31) & ~uint64_t{31};
  uint64_t newCapacity = step > rounded ? step : rounded;
  char* block = static_cast<char*>(malloc(newCapacity));
  if (length_) {
    memcpy(block, data_, length_ + 1);
  } else {
    block[0] = '\0';
  }
  // The old block goes only after its text has been copied.
  if (data_ != inline_) free(data_);
  data_ = block;
  capacity_ = newCapacity;
}

void StringBuffer::append(const char* bytes, uint64_t n) {
  if (n == UINT64_MAX) n = strlen(bytes);
  if (n == 0) return;
  // The extra byte is for the closing NUL.
  if (capacity_ - length_ < n + 1) grow(capacity_ + n + 1);
  memcpy(data_ + length_, bytes, n);
  length_ += n;
  data_[length_] = '\0';
}

int StringBuffer::appendFormatV(const char* format, va_list args) {
  for (;;) {
    uint64_t available = capacity_ - length_;
    va_list copy;
    // vsnprintf uses up its argument list, and a second pass needs it again.
    va_copy(copy, args);
    errno = 0;
    int r = vsnprintf(data_ + length_, available, format, copy);
    va_end(copy);
    // A result equal to the room left means truncation, since the NUL needs a byte too.
    if (r >= 0 && static_cast<uint64_t>(r) < available) {
      length_ += r;
      return r;
    }
    if (r < 0 && errno == EILSEQ) {
      data_[length_] = '\0';  // the text stays as it was
      return 0;
    }
    if (r < 0) {
      // Any other formatting failure: give up rather than grow without end.
      data_[length_] = '\0';
      return 0;
    }
    grow(capacity_ + (static_cast<uint64_t>(r) - available + 1));
  }
}

int StringBuffer::appendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = appendFormatV(format, args);
  va_end(args);
  return r;
}

int StringBuffer::format(const char* format, ...) {
  length_ = 0;
  data_[0] = '\0';
  va_list args;
  va_start(args, format);
  int r = appendFormatV(format, args);
  va_end(args);
  return r;
}

}  // namespace vorel
