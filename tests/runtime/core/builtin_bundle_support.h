#pragma once
// Built-in script bundles made by the tests: scripts joined as the bundle
// holds them and compressed as the build compresses them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vorel {
namespace test {

inline std::vector<unsigned char> deflate(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<unsigned char> out(size);
  EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

inline std::string joined(std::initializer_list<std::string> scripts) {
  std::string text;
  for (const auto& s : scripts) {
    text += s;
    text += '\0';
  }
  return text;
}

}  // namespace test
}  // namespace vorel
