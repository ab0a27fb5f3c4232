/*
 * Checks MD5 through its three ways of use: the one-shot functions for hex text, the one for raw
 * bytes, and the Md5 object fed in pieces. The same published vectors serve all three, so a
 * difference between them shows as well as a wrong digest.
 */
#include "runtime/core/util/md5.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorel;

namespace {

// The test suite of RFC 1321, appendix A.5.
struct Vector {
  const char* message;
  const char* digest;
};
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

TEST(Md5, Rfc1321Vectors) {
  for (const Vector& v : kRfc1321) {
    SCOPED_TRACE(v.message);
    // 32 hex digits and the terminating NUL. The fill with 'x' makes sure that the NUL found later
    // was written by md5Hex.
    char hex[33];
    memset(hex, 'x', sizeof hex);
    md5Hex(hex, v.message, strlen(v.message));
    EXPECT_STREQ(hex, v.digest);  // also checks the terminating NUL
    EXPECT_EQ(md5HexString(v.message), v.digest);

    uint8_t digest[16];
    md5Digest(digest, v.message, strlen(v.message));
    char fromBytes[33];
    // Each call writes two digits and a NUL; the next pair overwrites that NUL, and the last one
    // lands at index 32.
    for (int i = 0; i < 16; ++i) snprintf(fromBytes + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(fromBytes, v.digest);
  }
}

TEST(Md5, IncrementalUseMatchesOneShotAtEverySplit) {
  // This message has 80 bytes, more than one 64-byte MD5 block, so splits fall on both sides of
  // the block boundary: 63 leaves the first block one byte short, 70 ends inside the second.
  const std::string text = kRfc1321[6].message;
  // One object serves all rounds, so the loop also relies on finishHex resetting it.
  Md5 md5;
  for (size_t split = 0; split <= text.size(); split += 7) {
    md5.update(text.data(), split);
    md5.update(text.data() + split, text.size() - split);
    EXPECT_EQ(md5.finishHex(), kRfc1321[6].digest) << "split at " << split;
  }
  // finish starts over: the next digest covers only new data.
  md5.update("abc");
  EXPECT_EQ(md5.finishHex(), "900150983cd24fb0d6963f7d28e17f72");
  // With no update since the last finish, the digest is that of the empty message.
  EXPECT_EQ(md5.finishHex(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, NullBytesAndBinaryInput) {
  char hex[33];
  md5Hex(hex, nullptr, 0);
  EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
  // Embedded NULs take part.
  EXPECT_NE(md5HexString(std::string("a\0b", 3)), md5HexString("a"));
  // A million bytes fill exactly 15,625 blocks of 64, so the padding needs a block of its own.
  EXPECT_EQ(md5HexString(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}
