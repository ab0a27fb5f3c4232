/*
 * Reads data: URLs into a media type and decoded bytes, then checks inputs that must be refused.
 * The scheme matches in either case, an absent type becomes text/plain;charset=US-ASCII, and a '#'
 * ends the data.
 */
#include "runtime/net/data_url.h"

#include <gtest/gtest.h>

#include <string>

namespace vorel {
namespace {

TEST(DataUrl, MediaTypesAndBytesAsABrowserReadsThem) {
  struct Case {
    const char* url;
    const char* mediaType;
    // A std::string built with its length keeps the leading zero byte of the base64 case, where a
    // C string would end.
    std::string bytes;
  };
  // Percent escapes are undone before base64: SGk%3D becomes SGk=, then Hi. Incomplete escapes
  // stay as written.
  const Case cases[] = {
      {"data:,Hello%20World", "text/plain;charset=US-ASCII", "Hello World"},
      {"DATA:text/html,<b>x</b>", "text/html", "<b>x</b>"},
      {"data:;charset=utf-8,%C3%A9", "text/plain;charset=utf-8", "\xC3\xA9"},
      {"data:text/plain;base64,SGVsbG8=", "text/plain", "Hello"},
      {"data:application/octet-stream ; base64 ,AAEC/w==", "application/octet-stream", std::string("\0\1\2\xFF", 4)},
      {"data:;base64,SGk%3D", "text/plain;charset=US-ASCII", "Hi"},
      {"data:,50%!%zz%4", "text/plain;charset=US-ASCII", "50%!%zz%4"},
      {"data:,a#fragment", "text/plain;charset=US-ASCII", "a"},
      {"data:,", "text/plain;charset=US-ASCII", ""},
  };
  for (const Case& c : cases) {
    std::optional<DataUrl> data = readDataUrl(c.url);
    ASSERT_TRUE(data) << c.url;
    EXPECT_EQ(data->mediaType, c.mediaType) << c.url;
    EXPECT_EQ(data->bytes, c.bytes) << c.url;
  }
  EXPECT_FALSE(readDataUrl("data:text/plain"));  // no ','
  EXPECT_FALSE(readDataUrl("http://h/data:,x"));
  EXPECT_TRUE(isDataUrl("Data:,x"));
  EXPECT_FALSE(isDataUrl("dat:,x"));
}

}  // namespace
}  // namespace vorel
