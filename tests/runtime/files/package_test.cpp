// Zip packages: reading entries from files and from memory, the package
// list's order, whole-file RC4 encipherment and refused entry names.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

#include "platform/foundation/paths.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "tests/support/zip_writer.h"
#include "runtime/files/game_files.h"
#include "runtime/files/package_cipher.h"
#include "runtime/files/package_list.h"
#include "runtime/files/zip_reader.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::fixture;

// Exercises zip packages at three levels: the RC4 function, a single ZipReader, and the package
// list behind GameFiles. The reader tests open archives from a file and from memory and expect the
// same answers, then try damaged, oversized and badly named entries. A read that fails gives an
// empty buffer, and the list takes that as a reason to ask the next package. The PackageTest cases
// cover load order, this fall-through and enciphered archives, whose key must be set before they
// are loaded.
constexpr const char* kPackageKey = "vorel-test-key";

// Takes the length from the buffer, so NULs inside an entry take part in the comparison.
std::string entryText(const ByteBuffer& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Loads a whole archive into a buffer of its own, the form openMemory() takes.
ByteBuffer fileBytes(const std::string& path) {
  std::string content = test::readFile(path);
  ByteBuffer bytes;
  bytes.assign(content.data(), content.size());
  return bytes;
}

// With an empty bundle folder, a relative name that no package holds reads as empty unless the
// test itself put a file there.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override { files_.setBundleFolder(bundle_.path()); }
  test::TempDir bundle_;
  GameFiles files_;
};

TEST(Rc4, MatchesPublishedVectors) {
  struct Case {
    const char* key;
    std::string plain;
    std::string cipherHex;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::string bytes = c.plain;
    // The bytes are overwritten in place, so the second call below works on the cipher text left
    // by this one.
    ASSERT_TRUE(rc4Apply(c.key, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    std::string hex;
    for (unsigned char b : bytes) {
      // Two hex digits and the terminating NUL.
      char pair[3];
      snprintf(pair, sizeof pair, "%02X", b);
      hex += pair;
    }
    EXPECT_EQ(hex, c.cipherHex);
    // The same operation deciphers.
    ASSERT_TRUE(rc4Apply(c.key, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(bytes, c.plain);
  }
  std::string data = "x";
  // RC4's key setup cycles through the key's bytes, so a key without bytes cannot work and is
  // refused.
  EXPECT_FALSE(rc4Apply("", reinterpret_cast<uint8_t*>(data.data()), data.size()));
}

// Runs the same checks on both ways of opening, since a caller must not be able to tell them
// apart.
TEST(ZipReader, ReadsEntriesFromFileAndMemoryAlike) {
  ZipReader fromFile;
  ASSERT_TRUE(fromFile.openFile(fixture("zip/plain.zip")));
  ZipReader fromMemory;
  ASSERT_TRUE(fromMemory.openMemory(fileBytes(fixture("zip/plain.zip"))));
  for (ZipReader* reader : {&fromFile, &fromMemory}) {
    EXPECT_EQ(entryText(reader->readFile("index.html")), "<html>package one</html>");
    ByteBuffer png = reader->readFile("img/a.png");
    ASSERT_EQ(png.size(), 1024u);
    // The entry counts upwards and wraps at 256, so byte 1023 is 255; a shifted or repeated block
    // would show at once.
    for (size_t i = 0; i < png.size(); ++i) ASSERT_EQ(png.data()[i], i % 256) << i;
    EXPECT_EQ(png.data()[png.size()], 0) << "a NUL follows the data";
    // Folders are not indexed, only their files.
    EXPECT_FALSE(reader->contains("img/"));
    EXPECT_TRUE(reader->contains("img/a.png"));
    EXPECT_FALSE(reader->contains("IMG/A.PNG")) << "names are case-sensitive";
    // A name longer than the first 2,048-byte name buffer.
    std::string longName = "long/" + std::string(2100, 'n') + ".txt";
    // The name has 5 + 2100 + 4 = 2109 bytes, so it is found only if indexing copes with names
    // beyond the first buffer.
    EXPECT_EQ(entryText(reader->readFile(longName)), "long name");
    EXPECT_TRUE(reader->readFile("missing.txt").empty());
    // The date fills the upper 16 bits and the time the lower. Here 44 years after 1980, month 5
    // and day 17 give 0x58B1, and 12:30 gives 0x63C0, so the whole value is 0x58B163C0.
    PackageFileInfo info = reader->getFileInfo("img/a.png");
    EXPECT_EQ(info.size, 1024u);
    // 2024-05-17 12:30:00 as a DOS date-time.
    EXPECT_EQ(info.dosDate, ((2024u - 1980u) << 25) | (5u << 21) | (17u << 16) | (12u << 11) | (30u << 5));
    // A missing name gives size 0, the same as an empty entry; contains() tells the two apart.
    EXPECT_EQ(reader->getFileInfo("missing").size, 0u);
  }
}

// One reader takes all the refusals in turn, so a failed open must leave it ready for another try
// and, at the end, still closed.
TEST(ZipReader, RefusesWhatIsNoZip) {
  test::TempDir dir;
  test::writeFile(dir.file("not.zip"), "this is plain text, not an archive");
  ZipReader reader;
  EXPECT_FALSE(reader.openFile(dir.file("not.zip")));
  EXPECT_FALSE(reader.openFile(dir.file("missing.zip")));
  EXPECT_FALSE(reader.openMemory(fileBytes(dir.file("not.zip"))));
  EXPECT_FALSE(reader.openMemory(ByteBuffer()));
  // A truncated archive (its central directory cut off).
  std::string zip = test::readFile(fixture("zip/plain.zip"));
  ByteBuffer cut;
  // A zip keeps its central directory at the end, so the first half holds entry data but no list
  // of entries.
  cut.assign(zip.data(), zip.size() / 2);
  EXPECT_FALSE(reader.openMemory(std::move(cut)));
  EXPECT_FALSE(reader.isOpen());
}

TEST(ZipReader, FirstOfDuplicateNamesWins) {
  ZipReader reader;
  ASSERT_TRUE(reader.openFile(fixture("zip/duplicates.zip")));
  // The later copy is dropped from the index, so it is not counted either.
  EXPECT_EQ(reader.entryCount(), 1u);
  EXPECT_EQ(entryText(reader.readFile("dup.txt")), "first copy");
}

// Opening indexes names without checking the data, so contains() says yes; the CRC is compared
// only when the entry is read.
TEST(ZipReader, CrcMismatchReadsAsMissing) {
  ZipReader reader;
  ASSERT_TRUE(reader.openFile(fixture("zip/crc_error.zip")));
  EXPECT_TRUE(reader.contains("bad.txt"));
  EXPECT_TRUE(reader.readFile("bad.txt").empty());
  // The handle stays usable after the failed entry.
  EXPECT_EQ(entryText(reader.readFile("good.txt")), "intact");
}

TEST(ZipReader, EntriesPastTheSizeBoundOrInflatingTooFarAreNotInflated) {
  test::TempDir dir;
  // A fixed seed gives the same noise on every run. Random bytes hardly shrink when deflated, so
  // noise.bin stays clear of the inflation check that refuses zeros.bin.
  std::mt19937 random(7);
  std::string noise(3 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string zeros(8 << 20, '\0');  // a few kilobytes once deflated
  const std::string path = dir.file("p.zip");
  ASSERT_TRUE(test::writeZip(path, {{"noise.bin", noise}, {"zeros.bin", zeros}, {"small.txt", "small"}}));
  ZipReader reader;
  ASSERT_TRUE(reader.openFile(path));
  // A stream of repeats that inflates a thousand times over is refused.
  EXPECT_TRUE(reader.readFile("zeros.bin").empty());
  // Its 3 MiB are within the default bound; the same read fails once the bound is lowered below.
  EXPECT_EQ(reader.readFile("noise.bin").size(), noise.size());
  RuntimeOptions options;
  // The bound travels as decimal text through the options, here 2097152, and noise.bin has 3145728
  // bytes.
  options.set(kMaxPackageEntrySizeOption, std::to_string(2 << 20));
  // The new bound applies to a reader that is already open, from its next read on.
  reader.setEntryLimit(GameFileRules::of(options).maxPackageEntrySize);
  EXPECT_TRUE(reader.readFile("noise.bin").empty());
  EXPECT_EQ(entryText(reader.readFile("small.txt")), "small");
}

// Stored entries are read in one piece from where they lie in the archive
// (file or memory); their CRC is still checked, and an entry whose bytes
// were changed, or whose data runs past the archive's end, reads as missing
// while the others read well.
TEST(ZipReader, StoredEntriesReadWholeAndChecked) {
  test::TempDir dir;
  std::mt19937 random(11);
  std::string noise(3 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::map<std::string, std::string> files = {
      {"noise.bin", noise}, {"a.txt", "first"}, {"empty.txt", ""}, {"z.txt", "last entry"}};
  const std::string path = dir.file("stored.zip");
  ASSERT_TRUE(test::writeZip(path, files, /*stored=*/true));
  const std::string archive = test::readFile(path);
  // Makes sure the premise holds: had the writer deflated the data, the raw noise would not appear
  // in the archive and the later edits would miss their target.
  ASSERT_NE(archive.find(noise.substr(0, 4096)), std::string::npos) << "the entries are stored as they are";

  ZipReader fromFile;
  ASSERT_TRUE(fromFile.openFile(path));
  ZipReader fromMemory;
  ASSERT_TRUE(fromMemory.openMemory(fileBytes(path)));
  for (ZipReader* reader : {&fromFile, &fromMemory}) {
    for (int pass = 0; pass < 2; ++pass) {  // a second read answers the same
      ByteBuffer bytes = reader->readFile("noise.bin");
      ASSERT_EQ(bytes.size(), noise.size());
      EXPECT_EQ(memcmp(noise.data(), bytes.data(), noise.size()), 0);
      EXPECT_EQ(bytes.data()[bytes.size()], 0) << "a NUL follows the data";
      EXPECT_EQ(entryText(reader->readFile("a.txt")), "first");
      EXPECT_EQ(entryText(reader->readFile("z.txt")), "last entry");
      EXPECT_TRUE(reader->readFile("empty.txt").empty());
    }
  }

  // One byte of the stored data changed: the CRC check refuses the entry.
  std::string changed = archive;
  // XOR with a non-zero value is sure to change the byte. The length stays the same, so headers
  // and offsets still fit and only the CRC can reveal the change.
  changed[changed.find(noise.substr(0, 4096)) + 1000] ^= 0x5A;
  test::writeFile(dir.file("changed.zip"), changed);
  ZipReader damaged;
  ASSERT_TRUE(damaged.openFile(dir.file("changed.zip")));
  EXPECT_TRUE(damaged.readFile("noise.bin").empty());
  EXPECT_EQ(entryText(damaged.readFile("a.txt")), "first");
  ZipReader damagedInMemory;
  ASSERT_TRUE(damagedInMemory.openMemory(fileBytes(dir.file("changed.zip"))));
  EXPECT_TRUE(damagedInMemory.readFile("noise.bin").empty());
  EXPECT_EQ(entryText(damagedInMemory.readFile("z.txt")), "last entry");

  // The directory's CRC changed instead.
  ASSERT_TRUE(test::damageZipEntry(path, "a.txt"));
  ZipReader wrongCrc;
  ASSERT_TRUE(wrongCrc.openFile(path));
  EXPECT_TRUE(wrongCrc.readFile("a.txt").empty());
  EXPECT_EQ(wrongCrc.readFile("noise.bin").size(), noise.size());

  // A local header whose signature is broken: that entry reads as missing
  // (not as whatever the buffer held), the others still read.
  std::string badHeader = archive;
  // A local header has 30 fixed bytes before the entry's name, so stepping back 30 from the first
  // place the name occurs gives its start. The next line confirms the signature before it is
  // broken.
  const size_t local = badHeader.find("a.txt") - 30;
  ASSERT_EQ(badHeader.compare(local, 4, "PK\x03\x04"), 0);
  badHeader[local + 2] = 'X';
  test::writeFile(dir.file("bad-header.zip"), badHeader);
  ZipReader badHeaderFile;
  // Opening still succeeds because the central directory is untouched; the broken header is
  // noticed only when its entry is read.
  ASSERT_TRUE(badHeaderFile.openFile(dir.file("bad-header.zip")));
  ZipReader badHeaderMemory;
  ASSERT_TRUE(badHeaderMemory.openMemory(fileBytes(dir.file("bad-header.zip"))));
  for (ZipReader* reader : {&badHeaderFile, &badHeaderMemory}) {
    EXPECT_TRUE(reader->readFile("a.txt").empty());
    EXPECT_EQ(entryText(reader->readFile("z.txt")), "last entry");
  }

  // The file changed in place after a first good read: checked again.
  const std::string again = dir.file("again.zip");
  test::writeFile(again, archive);
  ZipReader reread;
  ASSERT_TRUE(reread.openFile(again));
  EXPECT_EQ(reread.readFile("noise.bin").size(), noise.size());
  // The changed archive has the same length, so the reader's index still points at the right
  // places and the CRC has to catch the difference. A result remembered from the first read would
  // go wrong here.
  test::writeFile(again, changed);
  EXPECT_TRUE(reread.readFile("noise.bin").empty());

  // The file shrinks under an open reader: the entry reads as missing.
  ZipReader shrunk;
  ASSERT_TRUE(shrunk.openFile(dir.file("changed.zip")));
  ASSERT_EQ(truncate(dir.file("changed.zip").c_str(), 4096), 0);
  EXPECT_TRUE(shrunk.readFile("noise.bin").empty());
}

// Names that could leave the target folder are kept out of the index, but they do not make the
// whole archive unusable.
TEST(ZipReader, EscapingNamesAreRefused) {
  ZipReader reader;
  ASSERT_TRUE(reader.openFile(fixture("zip/evil.zip")));
  for (const char* name : {"../evil.txt", "/abs.txt", "a/../../b.txt", "..\\win.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(reader.contains(name));
    EXPECT_TRUE(reader.readFile(name).empty());
  }
  EXPECT_EQ(entryText(reader.readFile("ok.txt")), "fine");
  EXPECT_EQ(entryText(reader.readFile("dots..name.txt")), "dots are fine inside a name");
}

// A name is unsafe if it starts with a slash or backslash, or if one of its parts between either
// separator is exactly "..". So a\..\b splits into a, .. and b and is refused, while ..a/b and
// a/.../b have no such part.
TEST(ZipReader, UnsafeNameRules) {
  const std::pair<const char*, bool> cases[] = {
      {"a/b.txt", false}, {"..", true},         {"../x", true},    {"a/..", true},  {"a/../b", true},
      {"/a", true},       {"\\a", true},        {"a\\..\\b", true}, {"..a/b", false}, {"a../b", false},
      {"a/.../b", false}, {"", false},
  };
  for (const auto& [name, unsafe] : cases) {
    EXPECT_EQ(ZipReader::isUnsafeEntryName(name), unsafe) << name;
  }
}

TEST(ZipReader, DamagedArchivesNeverCrash) {
  const std::string original = test::readFile(fixture("zip/plain.zip"));
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(1234);
  int opened = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = original;
    int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    // Every fifth round, 60 of the 300, also cuts the archive to a random shorter length, which
    // may be zero.
    if (round % 5 == 0) bytes.resize(random() % bytes.size());
    ByteBuffer buffer;
    buffer.assign(bytes.data(), bytes.size());
    ZipReader reader;
    // Refusing the archive is a fine outcome; only those that open are read further.
    if (!reader.openMemory(std::move(buffer))) continue;
    ++opened;
    for (const char* name : {"index.html", "img/a.png", "both.txt", "empty.txt"}) {
      ByteBuffer entry = reader.readFile(name);
      // Whatever comes back is whole: never more than the entry claims.
      EXPECT_LE(entry.size(), reader.getFileInfo(name).size) << name;
    }
  }
  // Without this the loop could pass by refusing every archive and never reading an entry.
  EXPECT_GT(opened, 0) << "some damage leaves the archive readable";
}

// Packages are asked in the order they were loaded, so a later one never hides a name that an
// earlier one can read.
TEST_F(PackageTest, FirstLoadedPackageAnswersAndLaterOnesFillIn) {
  ASSERT_TRUE(files_.loadPackage(fixture("zip/plain.zip")));
  ASSERT_TRUE(files_.loadPackage(fixture("zip/second.zip")));
  EXPECT_EQ(files_.packageCount(), 2u);
  EXPECT_EQ(entryText(files_.readFile("both.txt")), "from plain.zip");
  EXPECT_EQ(entryText(files_.readFile("only-second.txt")), "second only");
  EXPECT_TRUE(files_.isInPackage("only-second.txt"));
  EXPECT_FALSE(files_.isInPackage("nowhere.txt"));
  // "second only" has 11 bytes.
  EXPECT_EQ(files_.packageFileInfo("only-second.txt").size, 11u);
  files_.closePackages();
  EXPECT_EQ(files_.packageCount(), 0u);
  EXPECT_FALSE(files_.isInPackage("both.txt"));
}

TEST_F(PackageTest, CorruptEntryFallsThroughToTheNextPackage) {
  ASSERT_TRUE(files_.loadPackage(fixture("zip/crc_error.zip")));
  EXPECT_TRUE(files_.readFile("bad.txt").empty());
  ASSERT_TRUE(files_.loadPackage(fixture("zip/second.zip")));
  // The damaged copy in the first package reads as empty, so the list goes on to the second
  // instead of stopping at the first package that knows the name.
  EXPECT_EQ(entryText(files_.readFile("bad.txt")), "healthy copy in second.zip");
}

// Since an empty buffer also means failure, only isInPackage() shows that the file is there.
TEST_F(PackageTest, EmptyEntryCountsAsMissing) {
  ASSERT_TRUE(files_.loadPackage(fixture("zip/plain.zip")));
  EXPECT_TRUE(files_.isInPackage("empty.txt"));
  EXPECT_TRUE(files_.readFile("empty.txt").empty());
}

TEST_F(PackageTest, EncipheredPackageNeedsItsKey) {
  // Without a key the enciphered bytes are no zip.
  EXPECT_FALSE(files_.loadPackage(fixture("zip/enciphered.zip")));
  // A wrong key is not detected as such: the deciphered bytes simply do not open as a zip.
  files_.setPackageKey("wrong key");
  EXPECT_FALSE(files_.loadPackage(fixture("zip/enciphered.zip")));
  EXPECT_EQ(files_.packageCount(), 0u);

  // The key is applied to the whole file, so under it a plain zip turns into noise.
  files_.setPackageKey(kPackageKey);
  // A plain zip does not load under a key: the list stays unchanged.
  EXPECT_FALSE(files_.loadPackage(fixture("zip/plain.zip")));
  EXPECT_EQ(files_.packageCount(), 0u);
  ASSERT_TRUE(files_.loadPackage(fixture("zip/enciphered.zip")));
  EXPECT_EQ(entryText(files_.readFile("index.html")), "<html>enciphered</html>");
  EXPECT_EQ(entryText(files_.readFile("game.json")), "{\"deviceOrientation\":\"landscape\"}");
}

TEST_F(PackageTest, RelativePackagePathComesFromTheBundleOrALoadedPackage) {
  test::writeFile(bundle_.file("packs/plain.zip"), test::readFile(fixture("zip/plain.zip")));
  // No package is loaded yet, so the relative path is answered by the bundle folder.
  ASSERT_TRUE(files_.loadPackage("packs/plain.zip"));
  EXPECT_EQ(entryText(files_.readFile("index.html")), "<html>package one</html>");
  EXPECT_FALSE(files_.loadPackage("packs/missing.zip"));
  // The failed second load leaves the first package in the list.
  EXPECT_EQ(files_.packageCount(), 1u);
}

TEST_F(PackageTest, MissingPackageFileFails) {
  EXPECT_FALSE(files_.loadPackage("/nonexistent/folder/p.zip"));
  EXPECT_FALSE(files_.loadPackage(""));
  EXPECT_EQ(files_.packageCount(), 0u);
}

}  // namespace
}  // namespace vorel
