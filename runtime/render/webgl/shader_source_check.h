#pragma once
// What a page's shader text may ask of the GL driver's compiler, checked
// before the driver sees it. The driver's compiler and linker recurse once
// per level of an expression tree (a chain of 16,000 `||` overflows the
// thread's stack inside the driver), inline every function call (a chain
// of nested calls makes the link take time that grows with the cube of
// its depth: 64 levels cost a tenth of a second, 1,000 levels 40 s) and
// expand macros without a bound. So the text is bounded here in:
// - its length;
// - how deep blocks, parentheses, brackets and operator chains nest (an
//   upper bound of the expression tree's depth: every operator of a
//   sub-expression counts as one level);
// - how deep user functions call each other (the call graph's depth) and
//   how large the code grows once every call is inlined and every macro
//   expanded;
// - the vectors its uniforms and its varyings take, packed as GLSL ES
//   packs them (conservatively: a mat2 takes two half rows, samplers none),
//   against the context's MAX_*_UNIFORM_VECTORS and MAX_VARYING_VECTORS;
// - what its constant expressions fold to: int arithmetic that leaves the
//   int range is refused (the driver folds it in C, where the smallest
//   int divided by -1 traps the process), and so are arrays of more
//   elements than a bound (the driver reserves them whole);
// - how it indexes sampler arrays, and in a fragment shader uniform
//   arrays: WebGL 1 allows only constant-index-expressions.
// It is a scanner of GLSL ES 1.00 (comments, preprocessor lines, tokens,
// declarations at file scope), not a compiler: text it lets through may
// still fail in the driver, which reports the error itself. It uses no
// recursion and is linear in the text, so hostile text costs what its
// bytes cost. Any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

struct ShaderSourceLimits {
  size_t maxLength = 512 * 1024;
  int maxNesting = 256;
  int maxCallDepth = 64;
  // Tokens once calls are inlined and macros expanded, summed over the
  // functions (the driver optimises each one after inlining; a doubling
  // chain of calls this large takes it seconds).
  uint64_t maxExpandedTokens = 1u << 17;
  // Elements of one array (or the largest constant index).
  uint64_t maxArrayElements = 1u << 16;
  // The context's limits; 0 leaves the count unchecked.
  int maxUniformVectors = 0;
  int maxVaryingVectors = 0;
  // A fragment shader indexes its uniform arrays, as any shader its
  // sampler arrays, only by constant-index-expressions (constants and
  // for-loop indices).
  bool fragmentShader = false;
  // Names used in the log ("MAX_VERTEX_UNIFORM_VECTORS").
  const char* uniformLimitName = "MAX_UNIFORM_VECTORS";
};

struct ShaderSourceCheck {
  bool ok = true;
  // One "ERROR: ..." line per bound passed, each naming the bound; empty
  // when ok.
  std::string log;
  // What was measured (for the log and for tests).
  int nesting = 0;
  int callDepth = 0;
  uint64_t expandedTokens = 0;
  int uniformVectors = 0;
  int varyingVectors = 0;
  // The first constant expression the driver could not fold safely ("" when
  // none), and the largest array size or constant index.
  std::string constantFault;
  uint64_t largestArray = 0;
};

ShaderSourceCheck checkShaderSource(std::string_view source, const ShaderSourceLimits& limits);

}  // namespace vorel
