#pragma once
// Builds GL command batch word buffers for tests, as the script writer
// lays them out: ints and floats one word each, strings as UTF-8 with a NUL,
// padded to a whole word.

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vorel::test {

class BatchWords {
 public:
  BatchWords& id(uint32_t command) { return u(command); }
  BatchWords& u(uint32_t v) {
    words.push_back(v);
    return *this;
  }
  BatchWords& i(int32_t v) { return u(static_cast<uint32_t>(v)); }
  BatchWords& f(float v) { return u(std::bit_cast<uint32_t>(v)); }
  BatchWords& fs(std::initializer_list<float> list) {
    for (float v : list) f(v);
    return *this;
  }
  BatchWords& us(std::initializer_list<uint32_t> list) {
    for (uint32_t v : list) u(v);
    return *this;
  }
  // The bytes, a NUL, and zero padding up to the word boundary.
  BatchWords& str(std::string_view text) {
    const size_t count = text.size() / 4 + 1;
    const size_t at = words.size();
    words.resize(at + count, 0);
    std::memcpy(words.data() + at, text.data(), text.size());
    return *this;
  }
  BatchWords& select(uint32_t context) { return u(4001).u(context); }

  uint32_t size() const { return static_cast<uint32_t>(words.size()); }
  const uint32_t* data() const { return words.data(); }

  std::vector<uint32_t> words;
};

}  // namespace vorel::test
