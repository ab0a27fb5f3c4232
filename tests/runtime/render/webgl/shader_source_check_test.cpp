// The shader text check: what each bound measures, on hostile texts and on
// the kinds of shaders games send (which must pass).

#include "runtime/render/webgl/shader_source_check.h"

#include <gtest/gtest.h>

#include <string>

namespace vorel {
namespace {

// Builds shader texts, some generated to be thousands of functions or hundreds of brackets deep,
// and compares what checkShaderSource reports with written expectations. Two tests hand tables to
// checkCases, which matches the verdict and a piece of the log. The index test has its own table
// and loop because it varies the shader stage, and the last test reads the measured numbers
// straight from the result. Each table case is checked with its own limits object, so the cases
// can be reordered or extended freely.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A chain of `n` functions, each calling the one before.
std::string callChain(int n) {
  // f0 calls nothing and main calls the last function, so the longest path has n calls: for n = 10
  // it runs main, f9, f8 and on to f0, a depth of 10. Needs n of at least 1, since main names f(n
  // - 1).
  std::string s = "precision mediump float;\nfloat f0(float x) { return x + 1.0; }\n";
  for (int i = 1; i < n; ++i) {
    s += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1) +
         "(x) + 1.0; }\n";
  }
  return s + "void main() { gl_FragColor = vec4(f" + std::to_string(n - 1) + "(0.0)); }\n";
}

// Each function calls the one before twice: the inlined code doubles.
std::string doublingCalls(int n) {
  // The text grows by one short line per function while the inlined size doubles: with n = 20, f19
  // stands for 2^19 = 524288 copies of f0. The call depth is then just 20, well under 64, so the
  // token bound has to catch it.
  std::string s = "precision mediump float;\nfloat f0(float x) { return x * 0.5; }\n";
  for (int i = 1; i < n; ++i) {
    std::string prev = "f" + std::to_string(i - 1);
    s += "float f" + std::to_string(i) + "(float x) { return " + prev + "(x) + " + prev +
         "(x * 2.0); }\n";
  }
  return s + "void main() { gl_FragColor = vec4(f" + std::to_string(n - 1) + "(1.0)); }\n";
}

// The vertex shader of `n` bool uniforms or'ed together in one expression.
std::string boolUniforms(int n) {
  // Needs n of at least 1, because u0 is written before the loop that appends the rest. Four bools
  // share a vector, so 16385 of them need 4097.
  std::string s;
  for (int i = 0; i < n; ++i) s += "uniform bool u" + std::to_string(i) + ";\n";
  s += "void main() { gl_Position = vec4((u0";
  for (int i = 1; i < n; ++i) s += " || u" + std::to_string(i);
  return s + ") ? 1.0 : 0.0); }\n";
}

// Must pass the check and also has its sizes measured in the last test, so an edit here changes
// the numbers expected there. The size of uBones needs the macro's value, 32 * 2 + 1 = 65, and
// uLights is an array of structs whose members must be packed into rows.
const char* kSprite =
    "// sprite batch\n"
    "#define MAX_BONES 32\n"
    "attribute vec2 aPosition; attribute vec2 aUv; attribute vec4 aColor;\n"
    "uniform mat4 uProjection; uniform vec4 uBones[MAX_BONES * 2 + 1];\n"
    "struct Light { vec3 position; float radius; vec4 color; };\n"
    "uniform Light uLights[4];\n"
    "varying vec2 vUv; varying lowp vec4 vColor;\n"
    "vec2 bone(int i, vec2 p) { return p + uBones[i].xy; }\n"
    "void main() {\n"
    "  vUv = aUv; vColor = aColor;\n"
    "  for (int i = 0; i < 4; i++) { if (uLights[i].radius > 0.0) { vColor *= uLights[i].color; } }\n"
    "  gl_Position = uProjection * vec4(bone(0, aPosition), 0.0, 1.0);\n"
    "}\n";

// Shared by both tables that go through checkCases. The source is a std::string because many texts
// are generated, while logNames points at a literal.
struct Case {
  const char* name;
  std::string source;
  // Zero leaves uniforms unbounded: several passing cases declare a uniform and give 0 here. A
  // case about uniform packing therefore needs a real number.
  int uniformLimit;
  const char* logNames;  // what the log says ("" when the text passes)
};

// Takes the table by reference to an array, so N is deduced and a new row needs no count kept in
// step. The EXPECT checks don't stop the loop; one failing case still lets the later ones run, and
// the trace names which one failed.
template <size_t N>
void checkCases(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderSourceLimits limits;
    limits.maxUniformVectors = c.uniformLimit;
    // The same for the whole table, so the varying cases are written around 32: an array of 33
    // vec4 must fail, one of 16 with a few small varyings must pass.
    limits.maxVaryingVectors = 32;
    // Comes back in the log text, as the case with 16385 bools expects, so changing it here means
    // changing that expectation too.
    limits.uniformLimitName = "MAX_VERTEX_UNIFORM_VECTORS";
    ShaderSourceCheck check = checkShaderSource(c.source, limits);
    // An empty logNames means the text must pass, and then the log has to be empty as well.
    if (*c.logNames == 0) {
      EXPECT_TRUE(check.ok) << check.log;
      EXPECT_EQ(check.log, "");
    } else {
      EXPECT_FALSE(check.ok);
      // A substring is enough, which lets a case quote just the part with its numbers.
      EXPECT_NE(check.log.find(c.logNames), std::string::npos) << check.log;
      // Searching backwards from position 0 can match at the very start only, so this is a prefix
      // test.
      EXPECT_EQ(check.log.rfind("ERROR: ", 0), 0u) << check.log;
    }
  }
}

// The macro cases stay short but expand hugely. M29 holds 2^29 copies of M0; in the A to E case
// the copies go 2, 4, 64, 2^18 and 2^54. Packing sets the uniform totals: struct S takes three
// rows, the floats of f filling the column that mat3 leaves free, so 100 of them take 300 vectors
// against a limit of 299.
TEST(ShaderSourceCheck, BoundsAndTheirLogLines) {
  // Nesting counts operators as well as brackets. The deep parentheses reach 303 as one for main's
  // block, one for the =, one for vec4( and 300 more; the || chain reaches 402 as block, = and 400
  // operators. Limits are exceeded only past the bound, so a new case needs these extra levels
  // counted in.
  const Case cases[] = {
      {"sprite shader", kSprite, 128, ""},
      {"empty", "", 16, ""},
      {"only comments", "// a\n/* b\n c */\n#version 100\n", 16, ""},
      {"long source", "void main(){}\n" + std::string(600 * 1024, ' '), 0,
       "shader source is 614414 bytes long, over the limit of 524288 bytes"},
      {"deep parentheses",
       "void main(){ gl_FragColor = vec4(" + repeat("(", 300) + "1.0" + repeat(")", 300) + "); }",
       0, "nest 303 deep, over the limit of 256"},
      {"parentheses within the bound",
       "void main(){ gl_FragColor = vec4(" + repeat("(", 200) + "1.0" + repeat(")", 200) + "); }",
       0, ""},
      {"long || chain", "uniform bool u; void main(){ bool b = u" + repeat(" || u", 400) + "; }",
       0, "nest 402 deep"},
      {"deep blocks", "void main(){" + repeat("{", 300) + repeat("}", 300) + "}", 0,
       "nest 301 deep"},
      {"unary chain", "void main(){ bool x = " + repeat("!", 300) + "true; }", 0, "nest 302 deep"},
      {"swizzle chain", "void main(){ vec4 v; v = v" + repeat(".xyzw", 300) + "; }", 0,
       "nest 302 deep"},
      {"unbalanced closers", "void main(){ } ) ] } ) }", 0, ""},
      {"unclosed text", "void main(){ float x = (((1.0", 0, ""},
      {"10,000 nested function calls", callChain(10000), 0,
       "function calls nest 10000 deep, over the limit of 64"},
      {"call chain within the bound", callChain(40), 0, ""},
      {"calls nested in one expression",
       "float f(float x){return x;} void main(){ float y = " + repeat("f(", 300) + "1.0" +
           repeat(")", 300) + "; }",
       0, "nest 302 deep"},
      {"doubling calls", doublingCalls(20), 0, "tokens once calls are inlined"},
      {"doubling macros",
       [] {
         std::string s = "#define M0 (gl_FragCoord.x * 0.5)\n";
         for (int i = 1; i < 30; ++i) {
           s += "#define M" + std::to_string(i) + " (M" + std::to_string(i - 1) + " + M" +
                std::to_string(i - 1) + ")\n";
         }
         return s + "void main(){ gl_FragColor = vec4(M29); }\n";
       }(),
       0, "tokens once calls are inlined and macros expanded"},
      {"a function-like macro nested in itself",
       "#define D(x) ((x) + (x))\nvoid main(){ float y = " + repeat("D(", 40) + "1.0" +
           repeat(")", 40) + "; }",
       0, "tokens once"},
      {"function-like macros copying their argument through one another",
       "#define A(x) x+x\n#define B(x) A(A(x))\n#define C(x) B(B(B(x)))\n#define D(x) C(C(C(x)))\n"
       "#define E(x) D(D(D(x)))\nvoid main(){ gl_Position = vec4(E(1.0)); }",
       0, "tokens once calls are inlined and macros expanded"},
      {"a macro call made by pasting names",
       "#define CAT(a,b) a##b\n#define A(x) x+x\n#define B(x) CAT(A,)(CAT(A,)(x))\n"
       "#define C(x) B(B(B(x)))\n#define D(x) C(C(C(x)))\n#define E(x) D(D(D(x)))\n"
       "void main(){ gl_Position = vec4(E(1.0)); }",
       0, "a macro uses '#' or '##', which GLSL ES 1.00 does not have"},
      {"a stringized argument", "#define S(x) #x\nvoid main(){}", 0, "uses '#' or '##'"},
      {"a number sign outside macros is left to the driver", "void main(){ } #", 0, ""},
      {"a macro whose parameter hides another macro",
       "#define x 1.0\n#define A(x) x+x\nvoid main(){ gl_Position = vec4(A(2.0)); }", 0, ""},
      {"a macro hiding deep parentheses",
       "#define P " + repeat("(", 300) + "1.0" + repeat(")", 300) +
           "\nvoid main(){ float y = P; }",
       0, "nest 302 deep"},
      {"16,385 bool uniforms in one || chain", boolUniforms(16385), 4096,
       "uniforms take 4097 vectors, over MAX_VERTEX_UNIFORM_VECTORS (4096)"},
      {"16,384 bool uniforms pack into 4096 vectors", repeat("uniform bool b;\n", 16384), 4096,
       ""},
      {"vec4 uniforms past the limit", "uniform vec4 u[4097]; void main(){}", 4096,
       "uniforms take 4097 vectors"},
      {"array sized by a macro expression",
       "#define N 100\nuniform vec4 u[N * 2 + 1]; void main(){}", 200, "take 201 vectors"},
      {"array sized by a constant", "const int N = 65; uniform mat4 m[N]; void main(){}", 256,
       "take 260 vectors"},
      {"struct uniforms",
       "struct S { mat3 m; float f[3]; }; uniform S s[100]; void main(){}", 299,
       "take 300 vectors"},
      {"an array size whose arithmetic leaves the int range",
       "uniform vec4 u[1073741824 * 1073741824 * 1073741824 * 1073741824 - 1073741824 * "
       "1073741824 * 1073741824 * 1073741824]; void main(){}",
       1, "1073741824 * 1073741824 overflows the int range"},
      {"samplers take no vectors", repeat("uniform sampler2D t;\n", 40), 1, ""},
      {"vec3 rows take scalars", "uniform vec3 a[10]; uniform float b[10]; void main(){}", 10, ""},
      {"varyings past the limit", "varying vec4 v[33]; void main(){}", 0,
       "varyings take 33 vectors, over MAX_VARYING_VECTORS (32)"},
      {"varyings within the limit", "varying vec4 v[16]; varying vec2 a, b; varying float c;", 0,
       ""},
  };
  checkCases(cases);
}

// Constant int arithmetic is folded by the driver's compiler in C: the
// smallest int divided by -1 traps the process there, and other results
// past the int range are undefined. Arrays are reserved whole.
TEST(ShaderSourceCheck, ConstantsThatLeaveTheIntRangeAndHugeArrays) {
  // Put before most of the texts below. The uniform u supplies an int whose value can't be known
  // from the text, for the cases that must not be folded.
  const std::string main = "precision mediump float; uniform int u;\n";
  // The smallest int is written -2147483647 - 1 because the literal 2147483648 doesn't fit;
  // dividing it by -1 gives 2147483648, one past the largest int. The routes to that division
  // differ: macros, a global set once, vector constructors, a literal read as bits. The passing
  // rows guard against refusing too much: 46340 * 46340 is 2147395600 and still fits, m loses its
  // known value once u is assigned to it, and an array of exactly 65536 elements is allowed.
  const Case cases[] = {
      {"the smallest int divided by -1",
       main + "void main(){ const int m = -2147483647-1; const int n = m / -1;"
              " gl_FragColor = vec4(float(n)); }",
       0, "ERROR: constant folding: the smallest int / -1 overflows the int range"},
      {"its remainder", main + "void main(){ const int m = -2147483647-1; int n = m % -1; }", 0,
       "the smallest int % -1 overflows"},
      {"through an object-like macro",
       "#define LOWEST (-2147483647 - 1)\n" + main + "void main(){ int n = LOWEST / -1; }", 0,
       "the smallest int / -1"},
      {"through a function-like macro",
       "#define DIV(a, b) ((a) / (b))\n" + main + "void main(){ int n = DIV(-2147483647 - 1, -1); }",
       0, "the smallest int / -1"},
      {"through variables set once", main + "int k = -1; void main(){ int m = -2147483647 - 1; int n = m / k; }",
       0, "the smallest int / -1"},
      {"in ivec constructors and swizzles",
       main + "void main(){ ivec2 v = ivec2(-2147483647 - 1, 0) / ivec2(-1).xy; }", 0,
       "the smallest int / -1"},
      {"a literal past the largest int, read as its bits", main + "void main(){ int n = 2147483648 / -1; }",
       0, "the smallest int / -1"},
      {"a product", main + "const int big = 65536 * 65536; void main(){}", 0,
       "65536 * 65536 overflows the int range"},
      {"a sum", main + "void main(){ int n = 2147483647 + 1; }", 0, "2147483647 + 1 overflows"},
      {"a difference", main + "void main(){ int n = -2147483647 - 2; }", 0, "-2147483647 - 2 overflows"},
      {"a negation", main + "void main(){ int n = -(-2147483647 - 1); }", 0, "-(-2147483648) overflows"},
      {"a shift", main + "void main(){ int n = 1 << 32; }", 0, "shifts past the int's bits"},
      {"a float converted past the int range", main + "void main(){ int n = int(3.0e9) / -1; }", 0,
       "is outside the int range"},
      {"a variable that changes is not taken for its first value",
       main + "void main(){ int m = -2147483647 - 1; m = u; int n = m / -1; }", 0, ""},
      {"a uniform divided by -1 is the program's own", main + "void main(){ int n = u / -1; }", 0, ""},
      {"a division by zero is the driver's to answer", main + "void main(){ int n = 1 / 0; }", 0, ""},
      {"ints within their range",
       main + "const int n = 46340 * 46340; void main(){ int a = -2147483647 - 1; int b = a / 2 + n % 7;"
              " for (int i = 0; i < 4; i++) { b += i * 3; } }",
       0, ""},
      {"floats past the int range stay floats", main + "void main(){ float f = 3.0e9 * 1.0e9 / -1.0; }", 0,
       ""},
      {"an array of 2^31 elements", main + "void main(){ float a[2147483647]; a[0] = 1.0; }", 0,
       "an array of 2147483647 elements, over the limit of 65536"},
      {"a uniform array of 2^31 elements", "uniform vec4 big[2147483647]; void main(){}", 4096,
       "an array of 2147483647 elements"},
      {"an array sized by a macro", "#define N (1 << 30)\nvarying float v[N]; void main(){}", 0,
       "an array of 1073741824 elements"},
      {"an array within the bound", main + "void main(){ float a[65536]; a[65535] = 1.0; }", 0, ""},
  };
  checkCases(cases);
}

// WebGL 1 indexes samplers, and in a fragment shader uniforms, only by
// constants and loop indices (as the browser's compiler refuses them).
TEST(ShaderSourceCheck, UniformAndSamplerArraysTakeOnlyConstantIndices) {
  // The line breaks around #define matter: a directive must start its own line, and without the
  // last newline the text of main would become part of the macro. kLast is 3, the last valid index
  // of colours.
  const char* head =
      "precision mediump float; uniform vec4 colours[4]; uniform sampler2D samplers[2];"
      "uniform int which; varying float v; const int kLast = 3;\n#define TWO 2\n";
  struct IndexCase {
    const char* name;
    // Chooses the rule under test: colours[which] is refused in a fragment shader and accepted in
    // a vertex shader, while a sampler indexed by a uniform is refused in the vertex shader too.
    bool fragment;
    const char* body;
    bool passes;
  };
  // What counts is how the index is formed, not whether its value could be worked out. The local k
  // holds 1 and never changes, yet it is refused because it isn't declared const, while int(2.0),
  // kLast and TWO - 1 are constant expressions. Loop indices pass also inside arithmetic, as in i
  // * 1, and with a precision qualifier in the declaration.
  const IndexCase cases[] = {
      {"literal", true, "gl_FragColor = colours[1];", true},
      {"const name and macro", true, "gl_FragColor = colours[kLast] + colours[TWO - 1];", true},
      {"loop index", true, "for (int i = 0; i < 4; i++) gl_FragColor += colours[i * 1];", true},
      {"loop index with precision", true, "for (mediump int k = 0; k < 2; ++k) gl_FragColor += texture2D(samplers[k], vec2(0.5));", true},
      {"constructor of a constant", true, "gl_FragColor = colours[int(2.0)];", true},
      {"uniform index", true, "gl_FragColor = colours[which];", false},
      {"varying index", true, "gl_FragColor = colours[int(v)];", false},
      {"local variable", true, "int k = 1; gl_FragColor = colours[k];", false},
      {"vertex uniform by uniform", false, "gl_Position = colours[which];", true},
      {"vertex sampler by uniform", false, "gl_Position = texture2D(samplers[which], vec2(0.5));", false},
      {"swizzle of a constant array index", true, "gl_FragColor = colours[kLast].xxxx;", true},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderSourceLimits limits;
    // The stage is the one limit set here; the others keep their defaults, so a refusal should
    // come from the index rule, which the log check below confirms.
    limits.fragmentShader = c.fragment;
    ShaderSourceCheck check = checkShaderSource(std::string(head) + "void main() { " + c.body + " }", limits);
    EXPECT_EQ(check.ok, c.passes) << check.log;
    if (!c.passes) {
      EXPECT_NE(check.log.find("Index expression must be constant"), std::string::npos) << check.log;
    }
  }
}

// Reads the measurements themselves, which the tables see only through a verdict and a log line,
// so a miscount that stays under a limit still shows up.
TEST(ShaderSourceCheck, MeasuresWhatItBounds) {
  ShaderSourceLimits limits;
  ShaderSourceCheck sprite = checkShaderSource(kSprite, limits);
  EXPECT_EQ(sprite.callDepth, 1);                   // main -> bone
  // mat4, vec4[65], Light[4] (its float shares the vec3's row)
  EXPECT_EQ(sprite.uniformVectors, 4 + 65 + 4 * 2);
  // Six components would fit in two rows either way, but the vec4 fills one alone and the vec2
  // starts another.
  EXPECT_EQ(sprite.varyingVectors, 2);               // vec2 and vec4
  EXPECT_EQ(sprite.largestArray, 65u);               // MAX_BONES * 2 + 1
  // Ten functions give ten calls from main down to f0; main itself adds no level.
  EXPECT_EQ(checkShaderSource(callChain(10), limits).callDepth, 10);
  // Overloads of one name and a recursive call do not loop the walk.
  ShaderSourceCheck recursive = checkShaderSource(
      "float f(float x){ return f(x); } float f(vec2 v){ return f(v.x); } "
      "void main(){ f(1.0); }",
      limits);
  // The one level is main calling f; the calls from f to its own name add nothing.
  EXPECT_EQ(recursive.callDepth, 1);
  // One level each for main's block, the =, the + and the * under it. The names are undeclared,
  // which doesn't matter to the measurement.
  EXPECT_EQ(checkShaderSource("void main(){ a = b + c * d; }", limits).nesting, 4);
}

}  // namespace
}  // namespace vorel
