#pragma once
// An owned block of bytes (from malloc) with its size. It travels between
// layers by move, swap and adopt; nothing here copies except assign.

#include <cstddef>
#include <cstdint>

namespace vorel {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }
  bool empty() const { return data_ == nullptr || size_ == 0; }

  void clear();
  // Frees the old block, then copies n bytes of source (which must not lie
  // inside this buffer's block).
  void assign(const void* source, uint64_t n);
  // Takes ownership of a malloc'd block of n bytes.
  void adopt(void* block, uint64_t n);
  // Drops the first n bytes, keeping the block while bytes remain.
  void consume(uint64_t n);
  // Hands the block to the caller (who frees it with free) and empties the buffer.
  uint8_t* release();

  static void swap(ByteBuffer& a, ByteBuffer& b) noexcept;

 private:
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace vorel
