/*
 * Checks parseUpdateList, which turns a server's JSON reply into update entries or returns false
 * with a reason. A table covers the field rules and the replies that are refused, a second test
 * looks for telling words in the errors, and a third tries both sides of the limit on entries. Odd
 * values inside an entry are tolerated and get defaults, while a reply without a usable list fails
 * as a whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/update_list.h"

namespace vorel {
namespace {

// What one entry of a list should read as, in the order of the entry's
// fields.
struct UpdateListExpectedEntry {
  std::string version;
  // Tells a version that was given from a null or missing one, which leaves the text empty and the
  // number 0.
  bool hasVersion;
  // The digits the version starts with: "12abc" gives 12.
  int64_t versionNumber;
  std::string describe;
  std::string hotUrl;
  // True for an address that is missing, null or only white space. The address itself is kept as
  // it came, "  \n" included.
  bool hotUrlBlank;
  // In lower case, whatever the reply used; empty when missing or not a string.
  std::string md5;
  // -1 when missing or not a number, so the text "10" counts as not given. A number too large for
  // the type becomes INT64_MAX.
  int64_t size;
};

struct UpdateListCase {
  const char* name;
  // A std::string because some replies are put together at run time, such as the one with 100,000
  // nested brackets.
  std::string reply;
  // When false, entries stays empty and the parsed list has to be empty too.
  bool ok;
  std::vector<UpdateListExpectedEntry> entries;
};

TEST(UpdateList, ReadsEveryEntryOrSaysWhyNot) {
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  // The expected values are positional, so they must follow the field order of
  // UpdateListExpectedEntry. The nesting case matters because a parser that calls itself for each
  // bracket could run out of stack instead of returning an error.
  const std::vector<UpdateListCase> cases = {
      {"full entry", R"({"code":1,"data":[{"version":7,"describe":"补丁","hotUrl":"https://a/p7.zip","md5":")" + md5 +
                         R"(","size":1024}]})",
       true, {{"7", true, 7, "补丁", "https://a/p7.zip", false, md5, 1024}}},
      {"md5 in capitals reads lower case",
       R"({"data":[{"version":"3","hotUrl":"https://a/p","md5":"0123456789ABCDEF0123456789ABCDEF"}]})", true,
       {{"3", true, 3, "", "https://a/p", false, md5, -1}}},
      {"version as text with a tail", R"({"data":[{"version":"12abc","hotUrl":"https://a"}]})", true,
       {{"12abc", true, 12, "", "https://a", false, "", -1}}},
      {"null version is no version", R"({"data":[{"version":null,"hotUrl":"https://a"}]})", true,
       {{"", false, 0, "", "https://a", false, "", -1}}},
      {"blank and missing addresses", R"({"data":[{"version":5,"hotUrl":"  \n"},{"version":6},{"hotUrl":null}]})",
       true,
       {{"5", true, 5, "", "  \n", true, "", -1},
        {"6", true, 6, "", "", true, "", -1},
        {"", false, 0, "", "", true, "", -1}}},
      {"address of another kind is not blank", R"({"data":[{"hotUrl":12}]})", true,
       {{"", false, 0, "", "12", false, "", -1}}},
      {"md5 and size of the wrong kind are not given", R"({"data":[{"hotUrl":"https://a","md5":5,"size":"10"}]})",
       true, {{"", false, 0, "", "https://a", false, "", -1}}},
      {"elements that are not objects are empty entries", R"({"data":[1,"x",null,[]]})", true,
       {{"", false, 0, "", "", true, "", -1},
        {"", false, 0, "", "", true, "", -1},
        {"", false, 0, "", "", true, "", -1},
        {"", false, 0, "", "", true, "", -1}}},
      {"huge size saturates", R"({"data":[{"hotUrl":"https://a","size":1e300}]})", true,
       {{"", false, 0, "", "https://a", false, "", INT64_MAX}}},
      {"empty list", R"({"code":1,"data":[]})", true, {}},
      {"no data", R"({"code":0,"msg":"none"})", false, {}},
      {"null data", R"({"data":null})", false, {}},
      {"data of another kind", R"({"data":{"version":1}})", false, {}},
      {"reply not an object", R"([{"data":[]}])", false, {}},
      {"not JSON", "<html>502 Bad Gateway</html>", false, {}},
      {"empty reply", "", false, {}},
      {"cut short", R"({"data":[{"version":1,"hotUrl":"https://a)", false, {}},
      {"nested past the bound", R"({"data":)" + std::string(100000, '[') + std::string(100000, ']') + "}", false, {}},
  };
  for (const UpdateListCase& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateList list;
    list.entries.resize(2);  // anything there before is replaced
    // New for each case: the check below wants it empty exactly when parsing succeeds, and text
    // left from an earlier case would spoil that.
    std::string error;
    ASSERT_EQ(parseUpdateList(c.reply, &list, &error), c.ok) << error;
    EXPECT_EQ(error.empty(), c.ok) << error;
    // An ASSERT, since the loop below indexes both lists by the same count.
    ASSERT_EQ(list.entries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const UpdateListEntry& got = list.entries[i];
      const UpdateListExpectedEntry& want = c.entries[i];
      EXPECT_EQ(got.version, want.version) << i;
      EXPECT_EQ(got.hasVersion, want.hasVersion) << i;
      EXPECT_EQ(got.versionNumber, want.versionNumber) << i;
      EXPECT_EQ(got.describe, want.describe) << i;
      EXPECT_EQ(got.hotUrl, want.hotUrl) << i;
      EXPECT_EQ(got.hotUrlBlank, want.hotUrlBlank) << i;
      EXPECT_EQ(got.md5, want.md5) << i;
      EXPECT_EQ(got.size, want.size) << i;
    }
  }
}

// Only a key phrase is looked for, so the rest of each message can change freely. The three
// replies are cut short, hold data of the wrong kind, and hold no data at all.
TEST(UpdateList, ErrorsNameWhatIsWrong) {
  UpdateList list;
  std::string error;
  EXPECT_FALSE(parseUpdateList("{\"data\":", &list, &error));
  EXPECT_NE(error.find("not JSON"), std::string::npos) << error;
  EXPECT_FALSE(parseUpdateList("{\"data\":7}", &list, &error));
  EXPECT_NE(error.find("not an array"), std::string::npos) << error;
  EXPECT_FALSE(parseUpdateList("{}", &list, &error));
  EXPECT_NE(error.find("no update list"), std::string::npos) << error;
}

// Packages are fetched one after another before the game starts: a list
// of 50,000 is refused whole, one at the bound is read.
TEST(UpdateList, AListPastTheBoundIsRefused) {
  // Builds a reply with n valid entries, so only their number can be the reason for a refusal.
  // Versions count from 2 and a comma goes before each entry but the first: n = 2 gives versions 2
  // and 3.
  auto listOf = [](size_t n) {
    std::string reply = R"({"data":[)";
    for (size_t i = 0; i < n; ++i) {
      reply += (i ? "," : "") + std::string(R"({"version":)") + std::to_string(i + 2) +
               R"(,"hotUrl":"https://a/p.zip","size":10})";
    }
    return reply + "]}";
  };
  UpdateList list;
  std::string error;
  EXPECT_FALSE(parseUpdateList(listOf(50000), &list, &error));
  // Spells out the limit, so changing kMaxUpdateListEntries means changing this text as well; the
  // checks below follow the constant.
  EXPECT_EQ(error, "the update list has 50000 entries, over the limit of 256");
  EXPECT_TRUE(list.entries.empty());
  EXPECT_FALSE(parseUpdateList(listOf(kMaxUpdateListEntries + 1), &list, &error));
  // Drops the text of the refusal above, which would otherwise be printed as the reason if the
  // next call failed without setting one.
  error.clear();
  ASSERT_TRUE(parseUpdateList(listOf(kMaxUpdateListEntries), &list, &error)) << error;
  EXPECT_EQ(list.entries.size(), kMaxUpdateListEntries);
}

}  // namespace
}  // namespace vorel
