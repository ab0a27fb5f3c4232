/*
 * Checks how an XML property list is turned into a tree of PlistValue. The plist helper wraps a
 * fragment in the header and root element, so the cases show just the value under test. A text is
 * either read completely or gives no value at all; good input is then walked with find and through
 * the array and typed fields.
 */
#include "platform/foundation/property_list.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorel;

namespace {

std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

}  // namespace

TEST(PropertyList, ReadsEveryKind) {
  std::optional<PlistValue> root = parsePropertyList(plist(
      "<dict>"
      "  <key>name</key><string>游戏 &amp; more</string>"
      "  <key>count</key><integer>-42</integer>"
      "  <key>hex</key><integer>0x10</integer>"
      "  <key>ratio</key><real>2.5</real>"
      "  <key>on</key><true/>"
      "  <key>off</key><false/>"
      "  <key>when</key><date>2020-01-02T03:04:05Z</date>"
      "  <key>blob</key><data>\n  AAEC\n  /w==\n</data>"
      "  <key>list</key><array><string>a</string><integer>1</integer><dict/></array>"
      "  <key>nested</key><dict><key>k</key><string><![CDATA[<raw>]]></string></dict>"
      "</dict>"));
  // The root is checked here, before it is dereferenced, and its type before members are looked
  // up.
  ASSERT_TRUE(root.has_value());
  ASSERT_EQ(root->type, PlistValue::Type::Dict);
  EXPECT_EQ(root->find("name")->text, "游戏 & more");
  EXPECT_EQ(root->find("count")->integer, -42);
  // Integers may be written in hexadecimal: 0x10 is 16.
  EXPECT_EQ(root->find("hex")->integer, 16);
  EXPECT_EQ(root->find("ratio")->real, 2.5);
  EXPECT_TRUE(root->find("on")->boolean);
  EXPECT_FALSE(root->find("off")->boolean);
  EXPECT_EQ(root->find("when")->type, PlistValue::Type::Date);
  // Line breaks and spaces inside the data are skipped: AAEC gives the bytes 0, 1, 2 and /w==
  // gives 255. The length is needed because the first byte is zero.
  EXPECT_EQ(root->find("blob")->text, std::string("\x00\x01\x02\xFF", 4));
  const PlistValue* list = root->find("list");
  ASSERT_EQ(list->array.size(), 3u);
  EXPECT_EQ(list->array[1].integer, 1);
  EXPECT_EQ(list->array[2].type, PlistValue::Type::Dict);
  // CDATA is taken as it stands, so the angle brackets are text and not an element.
  EXPECT_EQ(root->find("nested")->find("k")->text, "<raw>");
  EXPECT_EQ(root->find("missing"), nullptr);
  // Calling find on a value that is not a dict gives nullptr instead of failing, so a lookup can
  // be chained as long as the pointer is checked.
  EXPECT_EQ(root->find("name")->find("x"), nullptr);  // not a dict
}

TEST(PropertyList, NumbersAsBooleans) {
  struct Case {
    const char* body;
    bool isNumber;
    bool truth;
  };
  // Booleans count as numbers, and any number other than zero is true, so 0.5 is not cut to 0
  // first. Text is not a number, not even "1", and reads as false.
  for (Case c : {Case{"<true/>", true, true}, Case{"<false/>", true, false}, Case{"<integer>0</integer>", true, false},
                 Case{"<integer>2</integer>", true, true}, Case{"<real>0.5</real>", true, true},
                 Case{"<string>1</string>", false, false}}) {
    SCOPED_TRACE(c.body);
    std::optional<PlistValue> v = parsePropertyList(plist(c.body));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->isNumber(), c.isNumber);
    EXPECT_EQ(v->numberAsBool(), c.truth);
  }
}

TEST(PropertyList, MalformedInputGivesNothing) {
  std::string deep;
  // 500 arrays, each closed correctly, so the depth alone is the reason to refuse it.
  for (int i = 0; i < 500; ++i) deep += "<array>";
  for (int i = 0; i < 500; ++i) deep += "</array>";
  // A number must fill its element, so "12abc" is refused rather than read as 12, and one beyond
  // 64 bits is refused rather than limited. A plist element without a value and a wrong root
  // element give nothing either.
  const std::string cases[] = {
      "",
      "not xml at all",
      plist("<dict><key>a</key></dict>"),                   // key without value
      plist("<dict><string>x</string></dict>"),             // value without key
      plist("<integer>12abc</integer>"),
      plist("<integer>99999999999999999999999</integer>"),
      plist("<real>x</real>"),
      plist("<data>###</data>"),
      plist("<unknown/>"),
      plist(""),
      "<notplist><dict/></notplist>",
      plist("<dict><key>a</key><string>unclosed</dict>"),
      plist(deep),
      // Entity declarations are refused outright.
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
      "<plist><string>&b;</string></plist>",
  };
  for (const std::string& text : cases) {
    // The trace is shortened because the deep case is thousands of characters long.
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_FALSE(parsePropertyList(text).has_value());
  }
}
