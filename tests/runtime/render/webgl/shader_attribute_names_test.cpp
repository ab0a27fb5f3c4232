// The attributes a vertex shader declares and uses, as read from its text.

#include "runtime/render/webgl/shader_attribute_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorel {
namespace {

// Feeds small vertex shaders to usedAttributeNames and compares the returned names, order
// included, with a written list; a name must be both declared as an attribute and used in code
// outside comments to appear.
TEST(ShaderAttributeNames, DeclaredAndUsedInOrder) {
  struct Case {
    const char* what;
    const char* source;
    // Follows declaration order, not order of use: the first shader reads b last, yet b comes
    // first.
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"used ones, in declaration order, a list and a precision",
       "attribute vec2 b; attribute highp float a, c;\nvarying float v;\n"
       "void main() { v = a + c; gl_Position = vec4(b, 0.0, 1.0); }",
       {"b", "a", "c"}},
      {"declared and never used", "attribute vec2 unused; attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }",
       {"p"}},
      {"in comments only", "// attribute vec2 x;\n/* attribute vec2 y; */ attribute vec2 z;\nvoid main() { gl_Position = vec4(z, 0.0, 1.0); }",
       {"z"}},
      {"named only in a comment after", "attribute float q; void main() { /* q */ }", {}},
      {"a declaration cut short", "attribute vec2", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usedAttributeNames(c.source), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vorel
