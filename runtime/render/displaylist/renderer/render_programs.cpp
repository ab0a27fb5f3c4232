/*
 * Holds the GLSL sources of the built-in render programs and a cache that compiles and links
 * programs on demand. The built-ins share one vertex shader and are chosen by their index in a
 * table; get turns an index into a program through getOrCreate, which first looks for a program
 * with equal sources. After a successful link the active attributes and uniforms are read back
 * from GL into the program's record. The cache owns the programs and hands out raw pointers that
 * are good until it is destroyed.
 */
#include "runtime/render/displaylist/renderer/render_programs.h"

#include <GLES2/gl2.h>

#include "platform/foundation/log.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

// Target pixels (y downwards) to clip space: projectionVector is
// (width / 2, -height / 2).
const char* const kVertex = R"(
attribute vec2 aVertexPosition;
attribute vec2 aTextureCoord;
attribute vec4 aColor;
uniform vec2 projectionVector;
varying vec2 vTextureCoord;
varying vec4 vColor;
void main() {
  gl_Position = vec4(aVertexPosition / projectionVector + vec2(-1.0, 1.0), 0.0, 1.0);
  vTextureCoord = aTextureCoord;
  vColor = aColor;
}
)";

const char* const kTexture = R"(
precision lowp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
void main() {
  gl_FragColor = texture2D(uSampler, vTextureCoord) * vColor;
}
)";

// The texel un-premultiplied, as a row vector times the matrix, plus the
// offset; premultiplied again.
const char* const kColorTransform = R"(
precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform mat4 matrix;
uniform vec4 colorAdd;
void main() {
  vec4 t = texture2D(uSampler, vTextureCoord);
  if (t.a > 0.0) {
    t.rgb /= t.a;
  }
  vec4 c = clamp(t * matrix + colorAdd, 0.0, 1.0);
  gl_FragColor = vColor * vec4(c.rgb * c.a, c.a);
}
)";

// Eleven samples along the blur vector, in steps of a fifth of it.
const char* const kBlur = R"(
precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform vec2 blur;
uniform vec2 uTextureSize;
void main() {
  vec2 step = blur / uTextureSize / 5.0;
  vec4 sum = vec4(0.0);
  for (int i = -5; i <= 5; i++) {
    sum += texture2D(uSampler, vTextureCoord + float(i) * step);
  }
  gl_FragColor = sum / 11.0;
}
)";

// Twelve directions from a random start angle, seven weighted samples each,
// displaced by the glow's distance and angle; inner and outer glow, knockout
// and hidden object as the filter asks.
const char* const kGlow = R"(
precision highp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform float dist;
uniform float angle;
uniform vec4 color;
uniform float alpha;
uniform float blurX;
uniform float blurY;
uniform float strength;
uniform float inner;
uniform float knockout;
uniform float hideObject;
uniform vec2 uTextureSize;
float random(vec3 scale, float seed) {
  return fract(sin(dot(gl_FragCoord.xyz + seed, scale)) * 43758.5453 + seed);
}
void main() {
  const float PI = 3.14159265358979;
  const float linearSamples = 7.0;
  const float circleSamples = 12.0;
  vec2 px = vec2(1.0 / uTextureSize.x, 1.0 / uTextureSize.y);
  vec4 own = texture2D(uSampler, vTextureCoord);
  float offsetX = dist * cos(angle) * px.x;
  float offsetY = dist * sin(angle) * px.y;
  float stepX = blurX * px.x / linearSamples;
  float stepY = blurY * px.y / linearSamples;
  float start = PI * 2.0 / circleSamples * random(vec3(12.9898, 78.233, 151.7182), 0.0);
  float total = 0.0;
  float maxTotal = 0.0;
  for (float a = 0.0; a <= PI * 2.0; a += PI * 2.0 / circleSamples) {
    float c = cos(a + start);
    float s = sin(a + start);
    for (float i = 1.0; i <= linearSamples; i++) {
      vec4 texel = texture2D(uSampler, vec2(vTextureCoord.x + i * stepX * c - offsetX,
                                             vTextureCoord.y + i * stepY * s + offsetY));
      total += (linearSamples - i) * texel.a;
      maxTotal += linearSamples - i;
    }
  }
  own.a = max(own.a, 0.0001);
  own.rgb = own.rgb / own.a;
  float outer = total / maxTotal * strength * alpha * (1.0 - inner) * max(min(hideObject, knockout), 1.0 - own.a);
  float innerGlow = (maxTotal - total) / maxTotal * strength * alpha * inner * own.a;
  own.a = max(own.a * knockout * (1.0 - hideObject), 0.0001);
  vec3 mix1 = mix(own.rgb, color.rgb, innerGlow / (innerGlow + own.a));
  vec3 mix2 = mix(mix1, color.rgb, outer / (innerGlow + own.a + outer));
  float result = min(own.a + outer + innerGlow, 1.0);
  gl_FragColor = vec4(mix2 * result, result);
}
)";

// Compressed colour with its alpha in a second texture's red channel.
const char* const kEtcAlpha = R"(
precision lowp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform sampler2D uSamplerAlphaMask;
void main() {
  float a = texture2D(uSamplerAlphaMask, vTextureCoord).r;
  if (a < 0.0039) discard;
  gl_FragColor = vec4(texture2D(uSampler, vTextureCoord).rgb * a, a) * vColor;
}
)";

// The output alpha is the mask's value; the matrix and offset change the colour only, which is
// then premultiplied with that alpha. The threshold lies just under 1/255 (about 0.00392), so of
// the 8-bit mask values only 0 is discarded. A discarded fragment writes nothing to the stencil
// buffer either.
const char* const kColorTransformEtcAlpha = R"(
precision mediump float;
varying vec2 vTextureCoord;
varying vec4 vColor;
uniform sampler2D uSampler;
uniform sampler2D uSamplerAlphaMask;
uniform mat4 matrix;
uniform vec4 colorAdd;
void main() {
  float a = texture2D(uSamplerAlphaMask, vTextureCoord).r;
  if (a < 0.0039) discard;
  vec4 t = texture2D(uSampler, vTextureCoord);
  if (t.a > 0.0) {
    t.rgb /= t.a;
  }
  vec4 c = clamp(t * matrix + colorAdd, 0.0, 1.0);
  gl_FragColor = vec4(c.rgb * a, a) * vColor;
}
)";

// The vertex colour is premultiplied already and goes out as it is. No sampler is declared, so
// code that sets uniforms can't expect uSampler here.
const char* const kPrimitive = R"(
precision lowp float;
varying vec2 vTextureCoord;
varying vec4 vColor;
void main() {
  gl_FragColor = vColor;
}
)";

// The name serves as a label and the position in the table as the key.
struct BuiltinEntry {
  const char* name;
  const char* fragment;
};

// The order is the index that get takes, so moving an entry changes which program existing callers
// receive. The table and kBuiltinProgramCount have to change together: an entry too many doesn't
// compile, while one too few leaves null pointers in the last row.
const BuiltinEntry kBuiltins[kBuiltinProgramCount] = {
    {"texture", kTexture},
    {"colorTransform", kColorTransform},
    {"blur", kBlur},
    {"glow", kGlow},
    {"etc_alpha", kEtcAlpha},
    {"colorTransform_etc_alpha", kColorTransformEtcAlpha},
    {"primitive", kPrimitive},
};

}  // namespace

// A polynomial hash to base 131 that wraps at 32 bits: "ab" gives 97 * 131 + 98 = 12805. Reading
// the bytes as unsigned char keeps the result the same whether or not plain char is signed.
// Different texts can share a value, so a match is only a hint.
uint32_t renderProgramHash(const std::string& text) {
  uint32_t h = 0;
  for (unsigned char c : text) h = h * 131u + c;
  return h;
}

// An index out of range gives an empty string instead of null, so the result can be printed as it
// is.
const char* builtinProgramName(int32_t index) {
  return index >= 0 && index < kBuiltinProgramCount ? kBuiltins[index].name : "";
}
const char* builtinVertexSource() { return kVertex; }
// Empty for an index out of range, as with the names.
const char* builtinFragmentSource(int32_t index) {
  return index >= 0 && index < kBuiltinProgramCount ? kBuiltins[index].fragment : "";
}

RenderProgram::~RenderProgram() = default;

ProgramCache::ProgramCache(WebGLRenderingContext* webgl) : webgl_(webgl) {}

ProgramCache::~ProgramCache() {
  if (webgl_) {
    // GL deletes act on the current context, and object names belong to the context that made
    // them, so this one has to be current before the loop.
    webgl_->makeCurrent();
    for (auto& p : programs_) {
      // GL only marks a shader for deletion while it is attached to a program and frees it once
      // the program goes, so the shaders may be deleted first.
      webgl_->deleteShader(p->vertexShader_.get());
      webgl_->deleteShader(p->fragmentShader_.get());
      webgl_->deleteProgram(p->program_.get());
    }
  }
  programs_.clear();
}

// Compares addresses without reading through the pointer, so it can be asked about a pointer that
// isn't one of the cache's programs.
bool ProgramCache::owns(const void* program) const {
  for (const auto& p : programs_) {
    if (p.get() == program) return true;
  }
  return false;
}

// Returns null for an index out of range. Otherwise the program is built on first use and
// remembered in its slot, so later calls skip hashing and comparing the sources. The slot doesn't
// own the program, and its pointer survives growth of programs_ because the vector moves only the
// unique_ptrs, not the programs they hold.
RenderProgram* ProgramCache::get(int32_t index) {
  if (index < 0 || index >= kBuiltinProgramCount) return nullptr;
  if (!slots_[index]) slots_[index] = getOrCreate(kBuiltins[index].name, kVertex, kBuiltins[index].fragment);
  return slots_[index];
}

// Looks a program up by its sources and builds it when there is none. The name plays no part in
// the lookup: equal sources asked for under a second name return the first program, which keeps
// its first name.
RenderProgram* ProgramCache::getOrCreate(const std::string& name, const std::string& vertex,
                                         const std::string& fragment) {
  const uint32_t vh = renderProgramHash(vertex), fh = renderProgramHash(fragment);
  for (const auto& p : programs_) {
    // The hashes turn down different sources cheaply; the full texts then decide, because two
    // texts may collide.
    if (p->vertexHash == vh && p->fragmentHash == fh && p->vertexSource == vertex && p->fragmentSource == fragment) {
      return p.get();
    }
  }
  auto program = std::make_unique<RenderProgram>();
  program->name = name;
  program->vertexSource = vertex;
  program->fragmentSource = fragment;
  program->vertexHash = vh;
  program->fragmentHash = fh;
  WebGLRenderingContext* ctx = webgl_;
  program->vertexShader_ = ObjectRef<WebGLShader>::adopt(ctx->createShader(GL_VERTEX_SHADER));
  program->fragmentShader_ = ObjectRef<WebGLShader>::adopt(ctx->createShader(GL_FRAGMENT_SHADER));
  bool compiled = true;
  // A failed compile doesn't end the loop, so the errors of both shaders reach the log in one go.
  for (WebGLShader* shader : {program->vertexShader_.get(), program->fragmentShader_.get()}) {
    ctx->shaderSource(shader, shader == program->vertexShader_.get() ? vertex : fragment);
    ctx->compileShader(shader);
    if (ctx->getShaderParameter(shader, GL_COMPILE_STATUS) != 1) {
      compiled = false;
      logMessage(LOG_ERROR, "ERROR::SHADER::VERTEX::COMPILATION_FAILED: msg: %s", ctx->getShaderInfoLog(shader).c_str());
    }
  }
  program->program_ = ObjectRef<WebGLProgram>::adopt(ctx->createProgram());
  ctx->attachShader(program->program_.get(), program->vertexShader_.get());
  ctx->attachShader(program->program_.get(), program->fragmentShader_.get());
  ctx->linkProgram(program->program_.get());
  // Linking is tried even after a failed compile, and the program then counts as unlinked whatever
  // the link reports. Its attribute and uniform lists stay empty in that case.
  program->linked_ = compiled && ctx->getProgramParameter(program->program_.get(), GL_LINK_STATUS) == 1;
  if (!program->linked_) {
    logMessage(LOG_ERROR, "ERROR::SHADER(%s)::PROGRAM::LINKING_FAILED::%s", name.c_str(),
               ctx->getProgramInfoLog(program->program_.get()).c_str());
  } else {
    // The gl calls below that bypass ctx go to the current context, so ours must still be current
    // at this point.
    GLuint programName = program->program_->name;
    GLint count = 0;
    glGetProgramiv(programName, GL_ACTIVE_ATTRIBUTES, &count);
    // Active means that the linker kept the input. One that doesn't affect the result, such as
    // aTextureCoord in the primitive program, may be absent, so users of this list can't count on
    // finding every declared attribute.
    for (GLint i = 0; i < count; ++i) {
      WebGLActiveInfo info;
      if (!ctx->getActiveAttrib(program->program_.get(), static_cast<uint32_t>(i), &info)) continue;
      program->attributes.push_back({info.name, ctx->getAttribLocation(program->program_.get(), info.name)});
    }
    // Back to 0, because a GL query that fails leaves its output untouched and the attribute count
    // would otherwise drive the uniform loop.
    count = 0;
    glGetProgramiv(programName, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
      WebGLActiveInfo info;
      if (!ctx->getActiveUniform(program->program_.get(), static_cast<uint32_t>(i), &info)) continue;
      RenderProgramUniform uniform;
      // Uses the name just as GL reports it, before the array suffix is cut off below.
      uniform.location = glGetUniformLocation(programName, info.name.c_str());
      uniform.name = info.name;
      // GL names an array uniform after its first element, so "weights[0]" is stored as "weights"
      // and can be found by its declared name; size holds the number of elements. The length test
      // keeps a bare suffix from becoming an empty name.
      if (uniform.name.size() > 3 && uniform.name.compare(uniform.name.size() - 3, 3, "[0]") == 0) {
        uniform.name.resize(uniform.name.size() - 3);
      }
      uniform.type = info.type;
      uniform.size = info.size;
      program->uniforms.push_back(std::move(uniform));
    }
  }
  // Programs that failed are stored too, so the next request for the same sources gets this one
  // back instead of compiling and logging the errors again. The result is therefore never null,
  // and linked_ tells whether the program can be used.
  programs_.push_back(std::move(program));
  return programs_.back().get();
}

}  // namespace vorel
