// WebGLRenderingContext: the textures a draw samples, those bound to the
// units the program's samplers name. Every draw tells the texture manager
// which textures it reads (the manager gives back the storage of textures
// not drawn when memory runs low, and reloads one drawn again), refuses to
// read the texture it draws into, and samples as WebGL 1 does a texture
// whose sides are not powers of two.

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>

#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/image/image_cache.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

// Asked of GL once per link: each sampler (each element of an array) with
// its location and the unit GL holds for it now.
const std::vector<WebGLProgram::Sampler>& WebGLRenderingContext::samplersOf(WebGLProgram* program) {
  if (program->samplersKnown) return program->samplers;
  program->samplersKnown = true;
  program->samplers.clear();
  GLint linked = 0, count = 0;
  gl_.getProgramiv(program->name, GL_LINK_STATUS, &linked);
  if (linked) gl_.getProgramiv(program->name, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    GLCalls::ActiveInfo info;
    if (!gl_.getActiveUniform(program->name, GLuint(i), &info)) continue;
    if (info.type != GL_SAMPLER_2D && info.type != GL_SAMPLER_CUBE) continue;
    std::string base = info.name;
    const bool array = base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0;
    if (array) base.resize(base.size() - 3);
    for (GLint e = 0; e < (info.size > 0 ? info.size : 1); ++e) {
      const std::string name = array ? base + "[" + std::to_string(e) + "]" : base;
      GLint location = gl_.getUniformLocation(program->name, name.c_str());
      if (location < 0) continue;
      GLint unit = 0;
      glGetUniformiv(program->name, location, &unit);
      WebGLProgram::Sampler sampler;
      sampler.location = location;
      sampler.unit = uint32_t(unit);
      sampler.cube = info.type == GL_SAMPLER_CUBE;
      sampler.array = uint32_t(i);
      sampler.element = uint32_t(e);
      program->samplers.push_back(sampler);
    }
  }
  return program->samplers;
}

// uniform1i and uniform1iv set `count` elements from the one at `location`
// of the program in use; GL refuses the whole call for a unit past the
// device's (and for anything but a sampler or int, which is no sampler's).
void WebGLRenderingContext::noteSamplerUnits(int32_t location, const int32_t* units, uint32_t count) {
  WebGLProgram* program = currentProgram.get();
  GLStateShadow* shadow = gl_.shadow();
  if (!program || !program->samplersKnown || !shadow || location < 0) return;
  for (uint32_t k = 0; k < count; ++k) {
    if (units[k] < 0 || units[k] >= shadow->textureUnitCount) return;
  }
  std::vector<WebGLProgram::Sampler>& samplers = program->samplers;
  for (const WebGLProgram::Sampler& first : samplers) {
    if (first.location != location) continue;
    for (WebGLProgram::Sampler& s : samplers) {
      if (s.array == first.array && s.element >= first.element && s.element - first.element < count) {
        s.unit = uint32_t(units[s.element - first.element]);
      }
    }
    return;
  }
}

bool WebGLRenderingContext::beginSampling(const char* operation) {
  WebGLProgram* program = currentProgram.get();
  GLStateShadow* shadow = gl_.shadow();
  if (!program || !shadow) return true;
  ImageCache* cache = imageCacheOf(nativeContext);
  // WebGL's own rules hold for a page's contexts; the runtime's renderers
  // know their textures.
  const bool webglRules = getCanvas() != nullptr;
  // The colour texture of the framebuffer drawn into, if any.
  uint32_t drawnInto = 0;
  if (webglRules && framebuffer && framebuffer->name == shadow->framebuffer) {
    if (auto found = attachments_.find(shadow->framebuffer); found != attachments_.end()) {
      for (const FramebufferAttachment& a : found->second) {
        if (a.attachment == GL_COLOR_ATTACHMENT0 && a.texture) drawnInto = a.texture->name;
      }
    }
  }
  const std::vector<WebGLProgram::Sampler>& samplers = samplersOf(program);
  // Textures sampled here get the storage they are owed.
  for (const WebGLProgram::Sampler& s : samplers) {
    if (!s.cube) makeOwedStorage(shadow->getBoundTextureObject(s.unit, GL_TEXTURE_2D));
  }
  for (size_t i = 0; drawnInto != 0 && i < samplers.size(); ++i) {
    const WebGLProgram::Sampler& s = samplers[i];
    if (shadow->getBoundTexture(s.unit, s.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D) == drawnInto) {
      // A feedback loop: the draw would read what it writes.
      synthesizeError(GL_INVALID_OPERATION, operation, "the program samples the texture the framebuffer draws into");
      return false;
    }
  }
  for (const WebGLProgram::Sampler& s : samplers) {
    const GLenum target = s.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    WebGLTexture* texture = shadow->getBoundTextureObject(s.unit, target);
    // The runtime's own drawing may have bound another name there since.
    if (!texture || texture->name != shadow->getBoundTexture(s.unit, target)) continue;
    if (cache) cache->markDrawn(gl_, texture);
    if (webglRules && texture->samplesIncomplete()) {
      // Sampled as WebGL 1 samples an incomplete texture: (0, 0, 0, 1).
      // GL here samples such textures in full, so a black one stands in
      // for this draw, bound behind the state shadow's back.
      if (!incompleteTexture_[s.cube]) makeIncompleteTexture(s.cube);
      glActiveTexture(GL_TEXTURE0 + s.unit);
      glBindTexture(target, incompleteTexture_[s.cube]);
      standIns_.push_back({s.unit, target});
    }
  }
  if (!standIns_.empty()) glActiveTexture(GL_TEXTURE0 + shadow->activeTextureUnit);
  return true;
}

void WebGLRenderingContext::endSampling() {
  if (standIns_.empty()) return;
  GLStateShadow* shadow = gl_.shadow();
  for (const StandIn& standIn : standIns_) {
    glActiveTexture(GL_TEXTURE0 + standIn.unit);
    glBindTexture(standIn.target, shadow ? shadow->getBoundTexture(standIn.unit, standIn.target) : 0);
  }
  standIns_.clear();
  if (shadow) glActiveTexture(GL_TEXTURE0 + shadow->activeTextureUnit);
}

void WebGLRenderingContext::makeIncompleteTexture(bool cube) {
  static const uint8_t kBlack[4] = {0, 0, 0, 255};
  GLStateShadow* shadow = gl_.shadow();
  const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  glGenTextures(1, &incompleteTexture_[cube]);
  glBindTexture(target, incompleteTexture_[cube]);
  if (shadow && shadow->unpackAlignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (GLenum face = 0; face < (cube ? 6u : 1u); ++face) {
    glTexImage2D(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, kBlack);
  }
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  if (shadow && shadow->unpackAlignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, shadow->unpackAlignment);
  glBindTexture(target, shadow ? shadow->getBoundTexture(shadow->activeTextureUnit, target) : 0);
}

}  // namespace vorel
