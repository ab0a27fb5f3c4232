// Workers read game packages while the main thread loads more of them: a
// zip handle keeps a current-entry state, so reads must never interleave.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/files/game_files.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::fixture;

TEST(PackageReads, ParallelReadersAlwaysGetWholeEntries) {
  GameFiles files;
  ASSERT_TRUE(files.loadPackage(fixture("zip/plain.zip")));
  std::atomic<int> wrong{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 150; ++i) {
        ByteBuffer png = files.readFile("img/a.png");
        if (png.size() != 1024 || png.data()[255] != 255 || png.data()[1023] != 255) ++wrong;
        ByteBuffer page = files.readFile((i + r) % 2 ? "index.html" : "both.txt");
        if (page.empty()) ++wrong;
        if (!files.exists("img/a.png")) ++wrong;
      }
    });
  }
  go = true;
  // Meanwhile the list grows (enciphered packages are read from memory).
  files.setPackageKey("vorel-test-key");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(files.loadPackage(fixture("zip/enciphered.zip")));
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(files.packageCount(), 6u);
}

}  // namespace
}  // namespace vorel
