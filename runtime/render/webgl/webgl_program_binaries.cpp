// WebGL programs linked from the program binary cache
// (runtime/render/gl/program_binary_cache.h): a program whose shaders'
// texts and attribute bindings were linked before by the same driver loads
// that binary in place of compiling and linking again.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/paths.h"
#include "runtime/core/native_context.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/program_binary_cache.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

std::string glText(GLenum name) {
  const char* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "";
}

// What tells one driver's binaries from another's.
std::string driverDescription() {
  return glText(GL_VENDOR) + "\n" + glText(GL_RENDERER) + "\n" + glText(GL_VERSION) + "\n" +
         glText(GL_SHADING_LANGUAGE_VERSION);
}

}  // namespace

std::string WebGLRenderingContext::programBinaryKey(const WebGLProgram& program) const {
  const WebGLShader* vertex = program.vertexShader.get();
  const WebGLShader* fragment = program.fragmentShader.get();
  // GL links the texts compiled last; a refused shader fails the link.
  if (!vertex || !fragment || vertex->compiledSource.empty() || fragment->compiledSource.empty() ||
      program.attribBindingsOverflowed) {
    return std::string();
  }
  std::string key = "webgl " + std::to_string(getVersion());
  for (const std::string* text : {&vertex->compiledSource, &fragment->compiledSource}) {
    key += '\0';
    key += std::to_string(text->size());
    key += ':';
    key += *text;
  }
  for (const auto& [name, index] : program.attribBindings) {
    key += '\0';
    key += name;
    key += '=';
    key += std::to_string(index);
  }
  return key;
}

ProgramBinaryCache* WebGLRenderingContext::programBinaryCache() {
  if (!glContext) return nullptr;
  GLContext* root = glContext->shareRoot();
  if (!root->programBinaryCacheAsked) {
    root->programBinaryCacheAsked = true;
    const Gl3EntryPoints& calls = glContext->gl3();
    if (calls.getProgramBinary && calls.programBinary && nativeContext && nativeContext->folders) {
      root->programBinaryCache =
          std::make_unique<ProgramBinaryCache>(nativeContext->folders->caches() + "/gl-programs", driverDescription());
    }
  }
  return root->programBinaryCache.get();
}

bool WebGLRenderingContext::linkFromCache(ProgramBinaryCache& cache, WebGLProgram& program, const std::string& key) {
  std::optional<ProgramBinary> binary = cache.load(key);
  if (!binary) return false;
  glContext->gl3().programBinary(program.name, binary->format, binary->bytes.data(), GLint(binary->bytes.size()));
  GLint linked = GL_FALSE;
  gl_.getProgramiv(program.name, GL_LINK_STATUS, &linked);
  if (linked) return true;
  // The driver would not take it (updated since, say): link and keep anew.
  cache.remove(key);
  return false;
}

void WebGLRenderingContext::keepLinked(ProgramBinaryCache& cache, WebGLProgram& program, const std::string& key) {
  GLint linked = GL_FALSE;
  gl_.getProgramiv(program.name, GL_LINK_STATUS, &linked);
  if (!linked) return;
  GLint length = 0;
  gl_.getProgramiv(program.name, GL_PROGRAM_BINARY_LENGTH_OES, &length);
  if (length <= 0 || uint64_t(length) > cache.maxBytes() / 4) return;
  ProgramBinary binary;
  binary.bytes.resize(size_t(length));
  GLsizei written = 0;
  GLenum format = 0;
  glContext->gl3().getProgramBinary(program.name, length, &written, &format, binary.bytes.data());
  if (written <= 0) return;
  binary.bytes.resize(size_t(written));
  binary.format = format;
  cache.store(key, binary);
}

}  // namespace vorel
