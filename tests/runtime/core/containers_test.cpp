/*
 * Checks the limits at which the runtime's containers change their behaviour: when an IdTable
 * grows or reuses a freed id, when a StringBuffer leaves its inline storage and how far it then
 * grows, and who holds the block of a ByteBuffer after moves, partial consumption and swaps. Each
 * test builds its own containers, so none depends on another. The exact ids and capacities are
 * part of what is promised.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/util/byte_buffer.h"
#include "runtime/core/id_table.h"
#include "runtime/core/util/string_buffer.h"

using namespace vorel;

namespace {
// Distinct, 2-byte aligned fake pointers.
void* fake(uintptr_t n) { return reinterpret_cast<void*>(n * 16); }
}  // namespace

TEST(IdTable, FirstAddAllocates4096AndDoublesWhenFull) {
  IdTable t;
  EXPECT_EQ(t.capacity(), 0u);
  EXPECT_EQ(t.add(fake(1)), 1u);
  EXPECT_EQ(t.capacity(), 4096u);
  // Ids count up from 1, so id 4096 still fits the first allocation and only the next add doubles
  // it.
  for (uint32_t i = 2; i <= 4096; ++i) ASSERT_EQ(t.add(fake(i)), i);
  EXPECT_EQ(t.capacity(), 4096u);
  EXPECT_EQ(t.add(fake(4097)), 4097u);
  EXPECT_EQ(t.capacity(), 8192u);
  EXPECT_EQ(t.get(4097), fake(4097));
  EXPECT_EQ(t.get(1), fake(1));
}

TEST(IdTable, ReusesOldestFreedOnlyWhenFullAndMoreThan100Free) {
  struct Case {
    int freed;
    bool reuses;
  };
  // The two cases sit on either side of the limit. With 101 free, one add takes id 10 and leaves
  // 100, so the following add grows the table and returns 4097.
  for (Case c : {Case{100, false}, Case{101, true}}) {
    SCOPED_TRACE(c.freed);
    IdTable t;
    for (uint32_t i = 1; i <= 4096; ++i) t.add(fake(i));
    // Free ids 10, 20, 30, ... in that order.
    for (int k = 1; k <= c.freed; ++k) t.remove(k * 10);
    EXPECT_EQ(t.live(), 4096u - c.freed);
    uint32_t next = t.add(fake(9999));
    if (c.reuses) {
      EXPECT_EQ(next, 10u);
      EXPECT_EQ(t.capacity(), 4096u);
      // Now exactly 100 are free: the table grows instead.
      EXPECT_EQ(t.add(fake(9998)), 4097u);
    } else {
      EXPECT_EQ(next, 4097u);
      EXPECT_EQ(t.capacity(), 8192u);
    }
  }
}

TEST(IdTable, ReuseFollowsRemovalOrder) {
  IdTable t;
  for (uint32_t i = 1; i <= 4096; ++i) t.add(fake(i));
  // Neither ascending nor descending, so handing out the lowest id or the last freed one first
  // would fail. The 110 further removals keep the free count above 100 for all three adds: 113,
  // 112, 111.
  std::vector<uint32_t> order = {500, 7, 4000};
  for (uint32_t id : order) t.remove(id);
  for (uint32_t id = 1000; id < 1110; ++id) t.remove(id);  // 113 free in all
  EXPECT_EQ(t.add(fake(1)), 500u);
  EXPECT_EQ(t.add(fake(2)), 7u);
  EXPECT_EQ(t.add(fake(3)), 4000u);
}

TEST(IdTable, InvalidIdsAreIgnored) {
  IdTable t;
  t.remove(0);
  t.remove(5);
  EXPECT_EQ(t.get(0), nullptr);
  EXPECT_EQ(t.get(1), nullptr);
  uint32_t id = t.add(fake(3));
  // This id lies within the capacity but was never handed out, so the live count must not drop.
  t.remove(id + 1);
  EXPECT_EQ(t.live(), 1u);
  t.remove(id);
  t.remove(id);  // already free: no change
  EXPECT_EQ(t.live(), 0u);
  EXPECT_EQ(t.get(id), nullptr);
  EXPECT_EQ(t.get(0xFFFFFFFFu), nullptr);
}

TEST(StringBuffer, InlineUpTo511Bytes) {
  StringBuffer b;
  std::string text(511, 'x');
  // 511 characters and the closing NUL fill the 512 inline bytes exactly; one more character
  // forces the move to the heap.
  b.append(text.data(), text.size());
  EXPECT_TRUE(b.isInline());
  EXPECT_EQ(b.capacity(), 512u);
  EXPECT_EQ(b.length(), 511u);
  b.append("y");
  EXPECT_FALSE(b.isInline());
  EXPECT_EQ(std::string(b.data()), text + "y");
}

TEST(StringBuffer, GrowthRule) {
  StringBuffer b;
  std::string text(600, 'a');
  // 600 characters and a NUL need 601 bytes; 512 + 601 = 1113, rounded up to a multiple of 32, is
  // 1120.
  b.append(text.data(), text.size());
  EXPECT_EQ(b.capacity(), 1120u);  // max(1024, round32(512 + 601))
  EXPECT_EQ(b.view(), text);

  // From 2 MiB the buffer grows linearly by 1 MiB.
  StringBuffer big;
  std::string chunk(2 * 1048576 - 1, 'b');
  big.append(chunk.data(), chunk.size());
  uint64_t before = big.capacity();
  ASSERT_GE(before, 2u * 1048576);
  // Fills the buffer to its last byte, which leaves no room for the NUL and so forces exactly one
  // growth step.
  std::string more(before - big.length(), 'c');
  big.append(more.data(), more.size());
  EXPECT_EQ(big.capacity(), before + 1048576);
  EXPECT_EQ(big.length(), chunk.size() + more.size());
}

TEST(StringBuffer, FormatAppendsAndReplaces) {
  StringBuffer b;
  EXPECT_EQ(b.appendFormat("%d-%s", 42, "x"), 4);
  EXPECT_EQ(b.appendFormat("|%05.1f", 2.5), 6);
  EXPECT_EQ(b.view(), "42-x|002.5");
  b.format("%s", "new");
  EXPECT_EQ(b.view(), "new");
  std::string longArg(5000, 'q');
  // The result counts the characters added by this call, not the whole length: 5000 and two
  // brackets here, on top of the 3 already there.
  EXPECT_EQ(b.appendFormat("[%s]", longArg.c_str()), 5002);
  EXPECT_EQ(b.length(), 5005u);
  EXPECT_EQ(b.data()[b.length()], '\0');
}

TEST(StringBuffer, InvalidMultibyteKeepsEarlierText) {
  StringBuffer b;
  b.append("keep");
  // A wide character that has no multibyte form in the C locale.
  wchar_t bad[] = {0xD800, 0};
  b.appendFormat("%ls", bad);
  EXPECT_EQ(b.view(), "keep");
}

TEST(ByteBuffer, MoveAssignAdoptConsume) {
  ByteBuffer a;
  EXPECT_TRUE(a.empty());
  a.assign("hello world", 11);
  EXPECT_EQ(a.size(), 11u);
  ByteBuffer b(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data()), b.size()), "hello world");

  uint8_t* block = b.data();
  b.consume(0);
  EXPECT_EQ(b.size(), 11u);
  b.consume(6);
  EXPECT_EQ(b.data(), block);  // the block is kept
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data()), b.size()), "world");
  // Consuming more than the 5 bytes left empties the buffer instead of running past its end.
  b.consume(99);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.size(), 0u);

  b.assign("x", 0);
  EXPECT_TRUE(b.empty());

  // The test never frees this block itself; adopt hands it over to the buffer.
  void* raw = malloc(3);
  memcpy(raw, "abc", 3);
  a.adopt(raw, 3);
  ByteBuffer::swap(a, b);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(memcmp(b.data(), "abc", 3), 0);
}
