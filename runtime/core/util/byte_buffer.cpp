/*
 * Owns one malloc'd block through a pointer and a size that change together: assign, adopt and
 * move assignment free the old block first, and a block that leaves by move or release is nulled
 * here so that it is freed once.
 */
#include "runtime/core/util/byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace vorel {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  // Without this test clear() would free the very block being moved.
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { free(data_); }

void ByteBuffer::clear() {
  free(data_);
  data_ = nullptr;
  size_ = 0;
}

void ByteBuffer::assign(const void* source, uint64_t n) {
  clear();
  if (n == 0) return;
  data_ = static_cast<uint8_t*>(malloc(n));
  if (!data_) return;  // out of memory: stays empty
  memcpy(data_, source, n);
  size_ = n;
}

void ByteBuffer::adopt(void* block, uint64_t n) {
  clear();
  data_ = static_cast<uint8_t*>(block);
  size_ = block ? n : 0;
}

void ByteBuffer::consume(uint64_t n) {
  if (n == 0) return;
  if (n >= size_) {
    clear();
    return;
  }
  // The ranges may overlap, which memcpy does not allow: consuming 3 of 10 bytes shifts 7 down.
  memmove(data_, data_ + n, size_ - n);
  size_ -= n;
}

uint8_t* ByteBuffer::release() {
  size_ = 0;
  return std::exchange(data_, nullptr);
}

void ByteBuffer::swap(ByteBuffer& a, ByteBuffer& b) noexcept {
  std::swap(a.data_, b.data_);
  std::swap(a.size_, b.size_);
}

}  // namespace vorel
