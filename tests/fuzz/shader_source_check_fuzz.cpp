// Fuzz target of the shader text check. Each input is a shader's text,
// checked at the context's usual limits and at small ones (so short inputs
// reach every bound). The check must finish without crashing on any text,
// and its verdict must agree with what it measured (a constant expression it
// could not fold safely counts as measured); a macro using '#' or
// '##' (operators GLSL ES 1.00 does not have) is refused whatever it
// measures, and only in a text that has such a sign.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/render/webgl/shader_source_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ShaderSourceLimits usual;
  usual.maxUniformVectors = 4096;
  usual.maxVaryingVectors = 32;
  ShaderSourceLimits small;
  small.maxLength = 2048;
  small.maxNesting = 8;
  small.maxCallDepth = 2;
  small.maxExpandedTokens = 64;
  small.maxUniformVectors = 4;
  small.maxVaryingVectors = 2;
  for (const ShaderSourceLimits& limits : {usual, small}) {
    ShaderSourceCheck check = checkShaderSource(text, limits);
    bool within = size <= limits.maxLength && check.nesting <= limits.maxNesting &&
                  check.callDepth <= limits.maxCallDepth &&
                  check.expandedTokens <= limits.maxExpandedTokens &&
                  check.uniformVectors <= limits.maxUniformVectors &&
                  check.varyingVectors <= limits.maxVaryingVectors &&
                  check.largestArray <= limits.maxArrayElements && check.constantFault.empty();
    bool numberSignRefused = check.log.find("a macro uses '#' or '##'") != std::string::npos;
    if (numberSignRefused && text.find('#', text.find('#') + 1) == std::string_view::npos) std::abort();
    if (check.ok != (within && !numberSignRefused) || check.ok != check.log.empty()) std::abort();
  }
  return 0;
}
