// The upload form: fields from the script's JSON, names quoted safely, the
// file part last, and a boundary that never stands in the content.

#include "runtime/net/multipart_form.h"

#include <gtest/gtest.h>

#include <string>

namespace vorel {
namespace {

// Scalars become text fields: the string "1" stays 1, the number 2 becomes "2" and true becomes
// "true". The null, the object and the array leave no field. Empty text, broken JSON and a root
// that is an array all give an empty list.
TEST(MultipartForm, FieldsComeFromTheJsonObjectInOrder) {
  struct Case {
    const char* json;
    FormFields fields;
  };
  const Case cases[] = {
      {R"({"a":"1","b":2,"c":true,"d":null,"e":{"x":1},"f":[1]})", {{"a", "1"}, {"b", "2"}, {"c", "true"}}},
      {"", {}},
      {"not json", {}},
      {"[\"a\"]", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(formFieldsFromJson(c.json), c.fields) << c.json;
}

TEST(MultipartForm, FieldsThenTheFileBetweenBoundaries) {
  // The explicit length 6 keeps the leading NUL byte; a view made from the bare literal would end
  // before it and test an empty file.
  MultipartForm form = buildMultipartForm({{"level", "3"}}, "file", "save.bin", std::string_view("\0\1data", 6));
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(form.contentType.compare(0, prefix.size(), prefix), 0);
  const std::string boundary = form.contentType.substr(prefix.size());
  EXPECT_EQ(form.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"level\"\r\n\r\n3\r\n" +
                           "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"save.bin\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n" +
                           std::string("\0\1data", 6) + "\r\n--" + boundary + "--\r\n");
}

TEST(MultipartForm, NamesCannotBreakOutOfTheirQuotesOrHeaders) {
  MultipartForm form = buildMultipartForm({{"a\"b\r\nX-Evil: 1", "v"}}, "f\"", "n\"\r\n.txt", "x");
  // The quote, CR and LF turn into %22, %0D and %0A. X-Evil still appears in the body, but as text
  // inside the quoted name and not at the start of a line.
  EXPECT_NE(form.body.find("name=\"a%22b%0D%0AX-Evil: 1\""), std::string::npos) << form.body;
  EXPECT_NE(form.body.find("name=\"f%22\"; filename=\"n%22%0D%0A.txt\""), std::string::npos) << form.body;
  EXPECT_EQ(form.body.find("\r\nX-Evil"), std::string::npos);
}

TEST(MultipartForm, TheBoundaryNeverStandsInTheContent) {
  // Each form draws its own boundary; content holding an earlier one does
  // not hold the new one.
  for (int i = 0; i < 20; ++i) {
    MultipartForm first = buildMultipartForm({}, "f", "a", "x");
    const std::string used = first.contentType.substr(first.contentType.find('=') + 1);
    // The earlier boundary goes in twice, as a field value and as the file's content, so both
    // places would collide if it were drawn again.
    MultipartForm second = buildMultipartForm({{"k", used}}, "f", "a", used);
    const std::string boundary = second.contentType.substr(second.contentType.find('=') + 1);
    EXPECT_NE(boundary, used);
    EXPECT_GE(boundary.size(), 30u);
  }
}

}  // namespace
}  // namespace vorel
