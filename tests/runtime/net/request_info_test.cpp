// Request records, result texts and the URL encoding used on the wire.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/net/network.h"
#include "runtime/net/url_encode.h"

namespace vorel {
namespace {

TEST(RequestInfo, HeadersFromJson) {
  struct Case {
    const char* json;
    std::vector<std::string> headers;
  };
  // A name that differs only in case stays a separate header, and the spaces of a value are kept,
  // so "B" with " x " becomes "B:  x " with two spaces after the colon. Numbers and booleans turn
  // into text, while an object, an array or a null drops its entry. A root that is not an object,
  // or text that does not parse, gives an empty list.
  const Case cases[] = {
      {"{\"A\":\"1\",\"a\":\"2\",\"B\":\" x \"}", {"A: 1", "a: 2", "B:  x "}},
      {"{\"N\":5,\"T\":true,\"O\":{},\"L\":[1],\"Z\":null}", {"N: 5", "T: true"}},
      {"[\"A\",\"1\"]", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    RequestInfo request;
    request.setHeadersFromJson(c.json);
    EXPECT_EQ(request.headers, c.headers) << c.json;
  }
}

TEST(RequestInfo, ResultJsonIsValidForAnyText) {
  RequestInfo request;
  request.url = "http://h/a\"b";
  // The quote inside the url has to come out escaped, or the string would end early; the code is
  // written as a bare number.
  EXPECT_EQ(makeRequestResultJson(request, "/p/q", 404), "{\"url\":\"http://h/a\\\"b\",\"path\":\"/p/q\",\"code\":404}");
}

TEST(PercentEncodeUrl, EncodesOnceAndKeepsTheAuthority) {
  // A '%' is kept only when two hex digits follow it, so "%zz%4" becomes "%25zz%254".
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/a%20b", "http://h/a%20b"},                       // already encoded: unchanged
      {"http://h/100%", "http://h/100%25"},                       // a lone '%' is encoded
      {"http://h/%zz%4", "http://h/%25zz%254"},
      {"http://h/p?q=\xE4\xBD\xA0&x=[1]", "http://h/p?q=%E4%BD%A0&x=%5B1%5D"},
      {"http://[::1]:8080/a|b", "http://[::1]:8080/a%7Cb"},       // brackets of the host stay
      {"http://h/keep!$&'()*+,;=:@-._~/?", "http://h/keep!$&'()*+,;=:@-._~/?"},
      {"http://h/frag#x", "http://h/frag%23x"},
      {"http://h", "http://h"},
      {"relative path", "relative%20path"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(percentEncodeUrl(input), expected) << input;
  // Encoding twice changes nothing more.
  std::string once = percentEncodeUrl("http://h/a b/\xC3\xA9?x=1 2");
  // The first pass leaves only valid escapes such as %20 and %C3%A9, which the second pass
  // recognises and keeps.
  EXPECT_EQ(percentEncodeUrl(once), once);
}

}  // namespace
}  // namespace vorel
