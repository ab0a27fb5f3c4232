// Moving #extension lines that follow code up before it, as the driver's
// compiler needs them.

#include "runtime/render/webgl/shader_extension_directives.h"

#include <gtest/gtest.h>

#include <string>

namespace vorel {
namespace {

// Runs shader texts through hoistExtensionDirectives and compares the whole result byte for byte,
// so spacing, comments and untouched lines count as much as the moved ones. GLSL ES wants
// #extension lines ahead of any code, which is why a late one has to move.
TEST(ShaderExtensionDirectives, MisplacedDirectivesMoveBeforeTheCode) {
  struct Case {
    const char* what;
    const char* source;
    const char* expected;
  };
  // Moved lines land just before the first line of code, after #version and leading comments, and
  // keep their order and indentation; a last line without a newline gains one. Inside #ifdef the
  // two behaviours differ: a hoisted enable at worst warns where the extension is unsupported, but
  // a hoisted require would fail the compile even when BUMP is not defined.
  const Case cases[] = {
      {"in place already", "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\n",
       "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\n"},
      {"after code", "precision mediump float;\n#extension GL_OES_standard_derivatives : enable\nvoid main() {}\n",
       "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\nvoid main() {}\n"},
      {"after #version and comments, two of them, the last without a newline",
       "#version 100\n// a material\n/* block\n #extension X : enable */\nprecision highp float;\n"
       "#extension GL_EXT_frag_depth : enable\nuniform float u;\n  #extension GL_OES_standard_derivatives:warn",
       "#version 100\n// a material\n/* block\n #extension X : enable */\n#extension GL_EXT_frag_depth : enable\n"
       "  #extension GL_OES_standard_derivatives:warn\nprecision highp float;\nuniform float u;\n"},
      {"in a conditional: enable moves, require stays",
       "precision mediump float;\n#ifdef BUMP\n#extension GL_OES_standard_derivatives : enable\n"
       "#extension GL_EXT_shader_texture_lod : require\n#endif\nvoid main() {}\n",
       "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\n#ifdef BUMP\n"
       "#extension GL_EXT_shader_texture_lod : require\n#endif\nvoid main() {}\n"},
      {"required outside a conditional moves",
       "precision mediump float;\n#extension GL_EXT_frag_depth : require\n",
       "#extension GL_EXT_frag_depth : require\nprecision mediump float;\n"},
      {"in a comment after code, nothing moves",
       "precision mediump float; /*\n#extension GL_OES_standard_derivatives : enable\n*/\n// #extension A : enable\n",
       "precision mediump float; /*\n#extension GL_OES_standard_derivatives : enable\n*/\n// #extension A : enable\n"},
      {"a '#' within code is no directive", "float x; # extension\n", "float x; # extension\n"},
      {"no code", "#extension GL_OES_standard_derivatives : enable\n", "#extension GL_OES_standard_derivatives : enable\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hoistExtensionDirectives(c.source), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vorel
