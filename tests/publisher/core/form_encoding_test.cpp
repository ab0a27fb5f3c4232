/*
 * Checks how request fields become a query string, from the escaping of single bytes to the order
 * and text form of typed values.
 */
#include "publisher/core/form_encoding.h"

#include <gtest/gtest.h>

namespace vorel::publisher {
namespace {

TEST(FormEncoding, PercentEscapingTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Escaping works byte by byte on UTF-8, so 张 becomes three escapes, and a lone 0xFF is escaped
  // rather than rejected.
  const Case cases[] = {
      {"", ""},
      {"abcXYZ019", "abcXYZ019"},
      {"-._~/?", "-._~/?"},
      {" ", "%20"},
      {"+", "%2B"},
      {"a&b=c", "a%26b%3Dc"},
      {":#[]@", "%3A%23%5B%5D%40"},
      {"!$'()*,;", "%21%24%27%28%29%2A%2C%3B"},
      {"%", "%25"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"\n\t", "%0A%09"},
      {"张", "%E5%BC%A0"},
      {"\xff", "%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(formPercentEscape(c.in), c.out) << c.in;
}

TEST(FormEncoding, FieldsInKeyOrderWithValuesWritten) {
  EXPECT_EQ(formQueryString({}), "");
  RequestParameters params{{"z", std::string("last")}, {"a b", std::string("1+1")}, {"n", int64_t{-3}},
                      {"d", 0.25},                {"t", true},                 {"f", false}};
  // Keys are escaped as well as values, and booleans are written as 1 or 0.
  EXPECT_EQ(formQueryString(params), "a%20b=1%2B1&d=0.25&f=0&n=-3&t=1&z=last");
  // A whole double is written without a fraction.
  EXPECT_EQ(paramText(ParamValue(2.0)), "2");
  EXPECT_EQ(paramText(ParamValue(0.1)), "0.1");
}

}  // namespace
}  // namespace vorel::publisher
