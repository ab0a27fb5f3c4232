// The program binary cache's files: what it gives back, what it ignores,
// the driver in its key and the bound of its folder.

#include "runtime/render/gl/program_binary_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vorel {
namespace {

namespace fs = std::filesystem;

ProgramBinary binaryOf(size_t size, uint8_t seed, uint32_t format = 0x8740) {
  ProgramBinary binary;
  binary.format = format;
  for (size_t i = 0; i < size; ++i) binary.bytes.push_back(uint8_t(seed + i * 7));
  return binary;
}

size_t filesIn(const std::string& folder) {
  size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

uint64_t bytesIn(const std::string& folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) total += it->file_size();
  return total;
}

TEST(ProgramBinaryCache, GivesBackWhatItKeptForTheKeyAndDriver) {
  test::TempDir dir;
  const std::string folder = dir.file("programs");
  ProgramBinaryCache cache(folder, "vendor\nrenderer A\nES 3.2");
  EXPECT_FALSE(cache.load("vertex+fragment").has_value());
  EXPECT_FALSE(fs::exists(folder));  // a miss makes nothing

  const ProgramBinary kept = binaryOf(300, 1, 0x1234);
  ASSERT_TRUE(cache.store("vertex+fragment", kept));
  std::optional<ProgramBinary> loaded = cache.load("vertex+fragment");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->format, 0x1234u);
  EXPECT_EQ(loaded->bytes, kept.bytes);
  EXPECT_EQ(cache.hits(), 1u);

  // Another key, and the same key of another driver, miss; a new object on
  // the same folder (the next run) hits.
  EXPECT_FALSE(cache.load("vertex+other fragment").has_value());
  ProgramBinaryCache otherDriver(folder, "vendor\nrenderer B\nES 3.2");
  EXPECT_NE(otherDriver.pathFor("vertex+fragment"), cache.pathFor("vertex+fragment"));
  EXPECT_FALSE(otherDriver.load("vertex+fragment").has_value());
  ProgramBinaryCache nextRun(folder, "vendor\nrenderer A\nES 3.2");
  ASSERT_TRUE(nextRun.load("vertex+fragment").has_value());
  EXPECT_EQ(nextRun.load("vertex+fragment")->bytes, kept.bytes);
}

// A file cut short, changed, or written for another driver or key is
// ignored and removed; the key can be kept again after.
TEST(ProgramBinaryCache, IgnoresAndRemovesAFileThatDoesNotMatch) {
  test::TempDir dir;
  const std::string folder = dir.file("programs");
  const std::string driver = "vendor\nrenderer A\nES 3.2";
  const std::string key = "the program";
  struct Case {
    const char* name;
    std::function<std::string(const std::string& file)> spoil;
  };
  const Case cases[] = {
      {"empty", [](const std::string&) { return std::string(); }},
      {"cut short", [](const std::string& file) { return file.substr(0, file.size() - 10); }},
      {"header only", [](const std::string& file) { return file.substr(0, 100); }},
      {"one more byte", [](const std::string& file) { return file + "x"; }},
      {"binary byte changed", [](const std::string& file) {
         std::string changed = file;
         changed[changed.size() - 5] ^= 0x40;
         return changed;
       }},
      {"magic changed", [](const std::string& file) {
         std::string changed = file;
         changed[0] = 'X';
         return changed;
       }},
      {"not ours", [](const std::string&) { return std::string(4096, 'z'); }},
      {"another driver's", [&](const std::string&) {
         test::TempDir other;
         ProgramBinaryCache foreign(other.path(), "vendor\nrenderer B\nES 3.2");
         EXPECT_TRUE(foreign.store(key, binaryOf(200, 9)));
         return test::readFile(foreign.pathFor(key));
       }},
      {"another key's", [&](const std::string&) {
         ProgramBinaryCache same(folder, driver);
         EXPECT_TRUE(same.store("another program", binaryOf(200, 9)));
         return test::readFile(same.pathFor("another program"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramBinaryCache cache(folder, driver);
    ASSERT_TRUE(cache.store(key, binaryOf(200, 3)));
    const std::string path = cache.pathFor(key);
    test::writeFile(path, c.spoil(test::readFile(path)));
    EXPECT_FALSE(cache.load(key).has_value());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(cache.hits(), 0u);
    ASSERT_TRUE(cache.store(key, binaryOf(200, 3)));
    EXPECT_TRUE(cache.load(key).has_value());
  }
}

// Past its bound the folder loses the files used longest ago; one loaded
// lately stays. A binary larger than a quarter of the bound, or empty, is
// not kept.
TEST(ProgramBinaryCache, HoldsItsFolderWithinTheBound) {
  test::TempDir dir;
  const std::string folder = dir.file("programs");
  const uint64_t bound = 8192;
  ProgramBinaryCache cache(folder, "driver", bound);
  const size_t size = 1500;  // about 1.6 KB a file with its header
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(cache.store("program " + std::to_string(i), binaryOf(size, uint8_t(i))));
    // Used i + 1 hours ago: program 0 longest ago.
    fs::last_write_time(cache.pathFor("program " + std::to_string(i)), now - std::chrono::hours(4 - i));
  }
  ASSERT_TRUE(cache.load("program 0").has_value());  // used now
  for (int i = 4; i < 12; ++i) {
    ASSERT_TRUE(cache.store("program " + std::to_string(i), binaryOf(size, uint8_t(i))));
    EXPECT_LE(bytesIn(folder), bound) << i;
    if (i == 6) {
      // Five files fit: the two used longest ago went, the one loaded stayed.
      EXPECT_EQ(filesIn(folder), 5u);
      EXPECT_FALSE(fs::exists(cache.pathFor("program 1")));
      EXPECT_FALSE(fs::exists(cache.pathFor("program 2")));
      EXPECT_TRUE(fs::exists(cache.pathFor("program 0")));
      EXPECT_TRUE(fs::exists(cache.pathFor("program 3")));
    }
  }
  EXPECT_TRUE(cache.load("program 11").has_value());
  EXPECT_EQ(filesIn(folder), 5u);

  EXPECT_FALSE(cache.store("large", binaryOf(size_t(bound / 4) + 1, 1)));
  EXPECT_FALSE(cache.store("empty", ProgramBinary{}));
  EXPECT_FALSE(fs::exists(cache.pathFor("large")));
  EXPECT_FALSE(fs::exists(cache.pathFor("empty")));
}

}  // namespace
}  // namespace vorel
