#pragma once
// The shader programs of the display-list renderer: seven built-in ones
// (textured, colour transform, blur, glow, ETC alpha, colour transform
// with ETC alpha, plain colour) sharing one vertex program, and the custom
// programs of filters, all kept in one cache per renderer. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/core_object.h"

namespace vorel {

class WebGLProgram;
class WebGLRenderingContext;
class WebGLShader;

enum BuiltinRenderProgram : int32_t {
  kProgramTexture = 0,
  kProgramColorTransform = 1,
  kProgramBlur = 2,
  kProgramGlow = 3,
  kProgramEtcAlpha = 4,
  kProgramColorTransformEtcAlpha = 5,
  kProgramPrimitive = 6,
  kBuiltinProgramCount = 7,
};

struct RenderProgramAttribute {
  std::string name;
  int32_t location = -1;
};

struct RenderProgramUniform {
  std::string name;  // without a trailing "[0]"
  uint32_t type = 0;
  int32_t location = -1;
  int32_t size = 1;
  // The last value set by the renderer's fixed uniforms, to skip repeats.
  float last[2] = {0, 0};
  bool hasLast = false;
};

class RenderProgram {
 public:
  RenderProgram() = default;
  ~RenderProgram();
  RenderProgram(const RenderProgram&) = delete;
  RenderProgram& operator=(const RenderProgram&) = delete;

  WebGLProgram* program() const { return program_.get(); }
  bool linked() const { return linked_; }

  std::string name;
  std::vector<RenderProgramAttribute> attributes;
  std::vector<RenderProgramUniform> uniforms;
  std::string vertexSource, fragmentSource;
  uint32_t vertexHash = 0, fragmentHash = 0;

 private:
  friend class ProgramCache;
  ObjectRef<WebGLShader> vertexShader_;
  ObjectRef<WebGLShader> fragmentShader_;
  ObjectRef<WebGLProgram> program_;
  bool linked_ = false;
};

// h = h × 131 + byte over the text, in 32 bits.
uint32_t renderProgramHash(const std::string& text);
const char* builtinProgramName(int32_t index);
// The sources of a built-in program (the vertex one is shared).
const char* builtinVertexSource();
const char* builtinFragmentSource(int32_t index);

class ProgramCache {
 public:
  explicit ProgramCache(WebGLRenderingContext* webgl);
  // Makes the context current and deletes every program.
  ~ProgramCache();
  ProgramCache(const ProgramCache&) = delete;
  ProgramCache& operator=(const ProgramCache&) = delete;

  // A built-in program, made on first use; null for an index out of range.
  RenderProgram* get(int32_t index);
  // The program of these sources, made when new. Compile and link failures
  // are logged; the program is kept (and used) all the same.
  RenderProgram* getOrCreate(const std::string& name, const std::string& vertex, const std::string& fragment);
  bool owns(const void* program) const;
  size_t size() const { return programs_.size(); }

 private:
  WebGLRenderingContext* webgl_;
  std::vector<std::unique_ptr<RenderProgram>> programs_;
  RenderProgram* slots_[kBuiltinProgramCount] = {};
};

}  // namespace vorel
