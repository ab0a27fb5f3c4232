/*
 * Pins down how JSON text is parsed and how loosely typed values are then read. Parsing either
 * fills the document or leaves it null with a message, and the first two tests cover the depth
 * limit, the other faults and the way back to text. The last test takes parsed members through the
 * text, integer, number and boolean readers, which must also accept a null pointer, since that is
 * what looking up a missing member returns.
 */
#include "platform/foundation/json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

using namespace vorel;

using test::nestedJson;

// The limit itself is accepted and one level more is refused, for arrays and objects alike. The
// depths of 100000 and more are there because a parser that called itself once per level could run
// out of stack on them.
TEST(JsonReader, DeepTextsAreRefusedWithoutRecursion) {
  struct Case {
    size_t depth;
    bool objects;
    bool closed;
    bool accepted;
  };
  const Case cases[] = {
      {1, false, true, true},          {1, true, true, true},          {kJsonMaxDepth, false, true, true},
      {kJsonMaxDepth, true, true, true}, {kJsonMaxDepth + 1, false, true, false},
      {kJsonMaxDepth + 1, true, true, false}, {1000, false, true, false}, {1000, true, true, false},
      {100000, false, true, false},    {100000, true, true, false},    {300000, false, true, false},
      {300000, true, true, false},     {300000, false, false, false},  {300000, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + (c.objects ? " objects" : " arrays") + (c.closed ? "" : " unclosed"));
    rapidjson::Document doc;
    std::string error;
    // Unclosed texts must get the depth message too, so the depth has to be noticed before the
    // missing ends are.
    bool ok = parseJson(nestedJson(c.depth, c.objects, c.closed), &doc, &error);
    EXPECT_EQ(ok, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(doc.IsObject(), c.objects);
      // Writing the document out again must give the same text, which shows that no level was
      // lost.
      EXPECT_EQ(jsonToString(doc), nestedJson(c.depth, c.objects));
    } else {
      EXPECT_TRUE(doc.IsNull());
      EXPECT_NE(error.find("nested deeper than 512 levels"), std::string::npos) << error;
    }
  }
}

TEST(JsonReader, OtherFaultsSayWhatAndWhere) {
  struct Case {
    std::string text;
    const char* says;
  };
  // Offsets count bytes from 0: in {"a":1,} the closing brace after the comma is byte 7, and in
  // "[1] x" the stray x is byte 4. 21e308 lies above the largest double, about 1.8e308.
  const Case cases[] = {
      {"", "empty"},
      {"{\"a\":1,}", "at offset 7"},
      {"[1] x", "at offset 4"},
      {"[21e308]", "a number out of range"},
      {"\"\\ude00\"", "no UTF-8"},
      {"{\"\\ud800x\":1}", "surrogate pair"},
      {"{\"a\":-1e400}", "Number too big"},
      {std::string("\"\xff\""), "encoding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rapidjson::Document doc;
    // The document starts as an object so that the null check shows a failed parse clears what was
    // there.
    doc.SetObject();
    std::string error;
    EXPECT_FALSE(parseJson(c.text, &doc, &error));
    EXPECT_TRUE(doc.IsNull());
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  rapidjson::Document doc;
  // The error argument may be left out.
  ASSERT_TRUE(parseJson(R"({"a":[1,2.5,"x",null,true]})", &doc));
  EXPECT_EQ(jsonToString(doc), R"({"a":[1,2.5,"x",null,true]})");
  // A bare string is accepted as a whole text, without an object or array around it.
  ASSERT_TRUE(parseJson("\"fragment\"", &doc));
  EXPECT_EQ(jsonText(&doc), "fragment");
}

// Every reader of loose replies (the shell's operator replies and game
// values, the publisher's reply fields) reads through these: one answer for
// missing, null and each kind.
TEST(JsonReader, LooseValuesReadOneWay) {
  struct Case {
    const char* member;  // JSON text of the member "v", or nullptr for none
    const char* text;
    int64_t integer;
    double number;
    bool truth;
  };
  // Strings give the number they start with, so "12abc" is 12, and too large values stop at
  // INT64_MAX. 9007199254740993 is 2^53 + 1: exact as an integer, rounded to the even neighbour as
  // a double. The string "0.5" is false while the number 0.1 is true. Arrays and objects give
  // their JSON as text, but zero and false otherwise.
  const Case cases[] = {
      {nullptr, "", 0, 0, false},
      {"null", "", 0, 0, false},
      {"\"\"", "", 0, 0, false},
      {"\"12abc\"", "12abc", 12, 12, true},
      {"\" -7\"", " -7", -7, -7, true},
      {"\"99999999999999999999\"", "99999999999999999999", INT64_MAX, 1e20, true},
      {"\"yes\"", "yes", 0, 0, true},
      {"\"True\"", "True", 0, 0, true},
      {"\"no\"", "no", 0, 0, false},
      {"\"0.5\"", "0.5", 0, 0.5, false},
      {"\"007\"", "007", 7, 7, true},
      {"3", "3", 3, 3, true},
      {"-2.75", "-2.75", -2, -2.75, true},
      {"0.1", "0.1", 0, 0.1, true},
      {"1e300", "1e+300", INT64_MAX, 1e300, true},
      {"9007199254740993", "9007199254740993", 9007199254740993LL, 9007199254740992.0, true},
      {"18446744073709551615", "18446744073709551615", INT64_MAX, 18446744073709551615.0, true},
      {"true", "1", 1, 1, true},
      {"false", "0", 0, 0, false},
      {"[1,\"a\"]", "[1,\"a\"]", 0, 0, false},
      {"{\"b\":null}", "{\"b\":null}", 0, 0, false},
  };
  for (const Case& c : cases) {
    std::string json = c.member ? std::string("{\"v\":") + c.member + "}" : "{}";
    SCOPED_TRACE(json);
    rapidjson::Document doc;
    ASSERT_TRUE(parseJson(json, &doc));
    const rapidjson::Value* v = jsonMember(&doc, "v");
    EXPECT_EQ(v != nullptr, c.member != nullptr);
    // jsonMember returns a member that is null, jsonPresentMember treats it as missing.
    EXPECT_EQ(jsonPresentMember(&doc, "v") != nullptr, c.member && std::string(c.member) != "null");
    // For a missing member v is nullptr here, and the four readers must answer as they do for a
    // JSON null.
    EXPECT_EQ(jsonText(v), c.text);
    EXPECT_EQ(jsonInteger(v), c.integer);
    EXPECT_DOUBLE_EQ(jsonNumber(v), c.number);
    EXPECT_EQ(jsonBool(v), c.truth);
  }
  rapidjson::Document array;
  ASSERT_TRUE(parseJson("[1]", &array));
  // Asking an array, or no value at all, for a member gives nullptr.
  EXPECT_EQ(jsonMember(&array, "v"), nullptr);
  EXPECT_EQ(jsonMember(nullptr, "v"), nullptr);
}
