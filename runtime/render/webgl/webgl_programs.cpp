// WebGLRenderingContext: shaders, programs, uniforms, constant attributes
// and drawing.

#include <GLES2/gl2.h>

#include <algorithm>
#include <string>

#include "platform/foundation/log.h"
#include "runtime/core/util/large_stack.h"
#include "runtime/render/gl/gl_context.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/webgl/shader_attribute_names.h"
#include "runtime/render/webgl/shader_extension_directives.h"
#include "runtime/render/webgl/shader_source_check.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {
namespace {

// What the driver compiles in place of refused text: it fails at once, so
// GL's own state (compile status, a link with the shader) says failed too.
const char kRefusedSource[] = "#error refused by the shader text check\n";

// Gathers the limits of the current GL context that compileShader's text check works with, so the
// context must be current. A type other than GL_VERTEX_SHADER is treated as a fragment shader.
ShaderSourceLimits limitsFor(uint32_t shaderType) {
  ShaderSourceLimits limits;
  bool vertex = shaderType == GL_VERTEX_SHADER;
  // Zero is what the check gets if GL refuses a query.
  GLint uniforms = 0, varyings = 0;
  glGetIntegerv(vertex ? GL_MAX_VERTEX_UNIFORM_VECTORS : GL_MAX_FRAGMENT_UNIFORM_VECTORS,
                &uniforms);
  // Varyings link the two stages, so both share one limit, unlike uniforms.
  glGetIntegerv(GL_MAX_VARYING_VECTORS, &varyings);
  limits.maxUniformVectors = uniforms;
  limits.maxVaryingVectors = varyings;
  // This must name the same limit that was queried above. It is spelt as the script knows it,
  // without the GL_ prefix.
  limits.uniformLimitName =
      vertex ? "MAX_VERTEX_UNIFORM_VECTORS" : "MAX_FRAGMENT_UNIFORM_VECTORS";
  limits.fragmentShader = !vertex;
  return limits;
}

}  // namespace

// The GL name is made in whichever context is current, so makeCurrent has to come first.
WebGLShader* WebGLRenderingContext::createShader(uint32_t type) {
  makeCurrent();
  return madeHere(new WebGLShader(nativeContext, gl_.createShader(type), type));
}

WebGLProgram* WebGLRenderingContext::createProgram() {
  makeCurrent();
  return madeHere(new WebGLProgram(nativeContext, gl_.createProgram()));
}

// Only stores the text; GL gets it in compileShader. Text set after a compile therefore shows in
// getShaderSource at once, but has no effect on links until the shader is compiled again.
void WebGLRenderingContext::shaderSource(WebGLShader* shader, const std::string& source) {
  makeCurrent();
  if (!ownsObject(shader, "shaderSource")) return;
  if (shader) shader->source = source;
}

// The driver's compiler and linker recurse as deep as the text nests, so
// both run on a large stack, and only on text the check let through.
void WebGLRenderingContext::compileShader(WebGLShader* shader) {
  makeCurrent();
  if (!ownsObject(shader, "compileShader")) return;
  if (!shader) return;
  // The limits are read from GL, so this relies on makeCurrent above.
  ShaderSourceCheck check = checkShaderSource(shader->source, limitsFor(shader->shaderType));
  // The refusal is kept twice: on the shader for getShaderInfoLog, and in refusedShaders_ under
  // the GL name for linkProgram, which may need it after the script has dropped the shader object.
  shader->refusal = check.log;
  // A shader refused once and then compiled with accepted text must lose its old entry, or later
  // links would still report it as refused.
  if (check.ok) refusedShaders_.erase(shader->name);
  else refusedShaders_[shader->name] = check.log;
  const std::string text = check.ok ? hoistExtensionDirectives(shader->source) : std::string(kRefusedSource);
  // Holds the text GL really compiled, which is what programBinaryKey reads. It is emptied for a
  // refused shader, which makes the key empty and keeps the binary cache out of that program's
  // link.
  shader->compiledSource = check.ok ? text : std::string();
  // chars points into text, so text must stay unchanged until glShaderSource has taken its copy.
  const GLchar* chars = text.c_str();
  GLint length = GLint(text.size());
  glShaderSource(shader->name, 1, &chars, &length);
  callOnLargeStack([&] { gl_.compileShader(shader->name); });
  // Just the first line of the check's log goes to the message log. When there is no newline, find
  // gives npos and substr takes the whole text. The script can read the rest through
  // getShaderInfoLog.
  if (!check.ok) {
    logMessage(LOG_ERROR, "WebGL.compileShader: %s",
               check.log.substr(0, check.log.find('\n')).c_str());
  }
}

// Links from the binary cache or through the driver, then brings everything derived from the link
// up to date: cached locations and samplers, the slots of dropped attributes, and the refusal text
// that getProgramInfoLog prefers to the driver's log.
void WebGLRenderingContext::linkProgram(WebGLProgram* program) {
  makeCurrent();
  if (!ownsObject(program, "linkProgram")) return;
  if (!program) return;
  // A program linked before on this machine loads from the cache.
  const std::string key = programBinaryKey(*program);
  // An empty key means the program can't be cached, so the cache isn't even asked for. It may also
  // be null with a good key, when the driver lacks the binary calls or there is no folder for it.
  ProgramBinaryCache* cache = key.empty() ? nullptr : programBinaryCache();
  // Three ways through: a cached binary loads and the driver's linker is skipped; the cache has
  // nothing usable, so the driver links and a good result is stored under the same key; or there
  // is no cache and the driver just links.
  if (!cache || !linkFromCache(*cache, *program, key)) {
    callOnLargeStack([&] { gl_.linkProgram(program->name); });
    if (cache) keepLinked(*cache, *program, key);
  }
  // A link may move attributes and samplers, so what was known of the previous one no longer
  // holds. This is needed after a cached load as well.
  program->attribLocationsKnown = false;
  program->samplersKnown = false;
  // Must follow the link, as it reads the link status and the new attribute locations.
  noteDroppedAttributes(program);
  // GL fails the link of a refused shader (it did not compile); the
  // program's log says why it was refused. Attached shaders are found by
  // name: the script may have dropped their objects.
  program->refusal.clear();
  // Two places are enough: an ES 2 program holds at most one vertex and one fragment shader.
  GLuint attached[2] = {0, 0};
  GLsizei count = 0;
  glGetAttachedShaders(program->name, 2, &count, attached);
  for (GLsizei i = 0; i < count; ++i) {
    auto refused = refusedShaders_.find(attached[i]);
    if (refused == refusedShaders_.end()) continue;
    GLint type = 0;
    glGetShaderiv(attached[i], GL_SHADER_TYPE, &type);
    // The texts are added up, so when both shaders were refused the log carries both reasons, each
    // under its own heading.
    program->refusal += type == GL_VERTEX_SHADER ? "ERROR: the vertex shader was refused:\n"
                                                 : "ERROR: the fragment shader was refused:\n";
    program->refusal += refused->second;
  }
}

// Gives a location to attributes the vertex shader's text uses but the linker dropped, so that
// getAttribLocation can answer with a slot instead of -1. Each gets the lowest slot that no active
// attribute takes, so arrays the script sets there don't disturb one that is drawn with. With 8
// slots and one active mat4 at 0, slots 0 to 3 are taken and two dropped names get 4 and 5.
void WebGLRenderingContext::noteDroppedAttributes(WebGLProgram* program) {
  program->droppedAttributes.clear();
  GLint linked = 0;
  gl_.getProgramiv(program->name, GL_LINK_STATUS, &linked);
  WebGLShader* vertexShader = program->vertexShader.get();
  // The list is already cleared here, so after a failed link no slot of an earlier link is handed
  // out.
  if (!linked || !vertexShader) return;
  GLint maxAttribs = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttribs);
  // A negative count would turn into a huge size_t, hence the floor of 0.
  std::vector<bool> taken(size_t(std::max<GLint>(maxAttribs, 0)), false);
  // The slots the active attributes take (a matrix one per column).
  GLint active = 0;
  gl_.getProgramiv(program->name, GL_ACTIVE_ATTRIBUTES, &active);
  for (GLint i = 0; i < active; ++i) {
    GLCalls::ActiveInfo info;
    if (!gl_.getActiveAttrib(program->name, GLuint(i), &info)) continue;
    const GLint at = glGetAttribLocation(program->name, info.name.c_str());
    const int columns = info.type == GL_FLOAT_MAT4 ? 4 : info.type == GL_FLOAT_MAT3 ? 3 : info.type == GL_FLOAT_MAT2 ? 2 : 1;
    for (int c = 0; c < columns * std::max<GLint>(info.size, 1); ++c) {
      // Built-in inputs have no location and give -1, so they take no slot. The second test keeps
      // the index inside the vector.
      if (at >= 0 && size_t(at) + c < taken.size()) taken[size_t(at) + c] = true;
    }
  }
  size_t next = 0;
  for (std::string& name : usedAttributeNames(vertexShader->source)) {
    if (glGetAttribLocation(program->name, name.c_str()) != -1) continue;
    while (next < taken.size() && taken[next]) ++next;
    // With every slot taken, the remaining names stay out of the list and getAttribLocation goes
    // on answering -1 for them.
    if (next >= taken.size()) break;
    // Marked at once, so that two dropped attributes never share a slot.
    taken[next] = true;
    program->droppedAttributes.emplace_back(std::move(name), int32_t(next));
  }
}

void WebGLRenderingContext::validateProgram(WebGLProgram* program) {
  makeCurrent();
  if (!ownsObject(program, "validateProgram")) return;
  if (program) glValidateProgram(program->name);
}

void WebGLRenderingContext::attachShader(WebGLProgram* program, WebGLShader* shader) {
  makeCurrent();
  if (!ownsObject(program, "attachShader") || !ownsObject(shader, "attachShader")) return;
  if (!program || !shader) return;
  // A failure here is only logged. The GL call is still made, so GL judges the attachment itself
  // and raises its own error.
  if (!program->attachShader(shader)) logMessage(LOG_ERROR, "%s attachShader error", "attachShader");
  gl_.attachShader(program->name, shader->name);
}

void WebGLRenderingContext::detachShader(WebGLProgram* program, WebGLShader* shader) {
  makeCurrent();
  if (!ownsObject(program, "detachShader") || !ownsObject(shader, "detachShader")) return;
  if (!program || !shader) return;
  if (!program->detachShader(shader)) logMessage(LOG_ERROR, "%s detachShader error", "detachShader");
  glDetachShader(program->name, shader->name);
  // Detaching may have been the last thing keeping a deleted shader alive, so its name is looked
  // at again now.
  forgetShaderGLDeleted(shader);
}

void WebGLRenderingContext::forgetShaderGLDeleted(WebGLShader* shader) {
  // Once no program holds a deleted shader, GL has deleted it and may give
  // its name to a new one.
  if (!shader || !shader->deleted || shader->name == 0) return;
  GLint status = GL_FALSE;
  // glGetShaderiv on a name GL has freed would raise an error the script could see, so glIsShader
  // is asked first. A freed name leaves status at GL_FALSE. GL_TRUE means the shader is flagged
  // for deletion but still held by a program, so its name stays valid.
  if (glIsShader(shader->name)) glGetShaderiv(shader->name, GL_DELETE_STATUS, &status);
  // A name GL has let go may already name a newer shader, not flagged.
  if (status == GL_TRUE) return;
  refusedShaders_.erase(shader->name);
  // With the name at 0, later calls through this object can't reach a newer shader that was given
  // the same number.
  shader->name = 0;
}

// A binding takes effect at the next link, and it changes the linked binary, so it is also
// recorded as part of the cache key.
void WebGLRenderingContext::bindAttribLocation(WebGLProgram* program, uint32_t index,
                                               const std::string& name) {
  makeCurrent();
  if (!ownsObject(program, "bindAttribLocation")) return;
  if (!program) return;
  // At the limit, a name already recorded can still change its index; only a new name is turned
  // away.
  if (program->attribBindings.size() < WebGLProgram::kMaxKeptBindings || program->attribBindings.count(name)) {
    program->attribBindings[name] = index;
  } else {
    // The record is now incomplete, and a key built from it could match a program with other
    // bindings. The flag makes programBinaryKey return an empty key. GL still gets the binding
    // below, so the program links properly, just without the cache.
    program->attribBindingsOverflowed = true;
  }
  gl_.bindAttribLocation(program->name, index, name.c_str());
}

void WebGLRenderingContext::useProgram(WebGLProgram* program) {
  makeCurrent();
  if (!ownsObject(program, "useProgram")) return;
  // A deleted program still in use reaches this test too: the script may go on drawing with it,
  // but can't select it again.
  if (program && program->deleted) {
    synthesizeError(GL_INVALID_OPERATION, "useProgram", "deleted program");
    return;
  }
  if (program != currentProgram.get()) {
    // The old program is released while currentProgram still points at it, so this must come
    // before the reset. Choosing the program already in use skips both steps.
    releaseCurrentProgram();
    currentProgram.reset(program);
  }
  gl_.useProgram(program ? program->name : 0);
}

void WebGLRenderingContext::deleteProgram(WebGLProgram* program) {
  makeCurrent();
  if (!ownsObject(program, "deleteProgram")) return;
  // Deleting twice does nothing: a program deleted while in use has its flag set, another has its
  // name at 0.
  if (!program || program->deleted || program->name == 0) return;
  gl_.deleteProgram(program->name);
  // A program in use stays in use, as in the browser, until another
  // replaces it: it answers its queries (CURRENT_PROGRAM among them) and
  // takes its uniforms, and GL deletes it only then.
  if (program == currentProgram.get()) {
    program->deleted = true;
  } else {
    // GL may give the freed number to a new program, so this object must stop using it. getUniform
    // and getAttachedShaders test for the 0.
    program->name = 0;
  }
}

void WebGLRenderingContext::deleteShader(WebGLShader* shader) {
  makeCurrent();
  if (!ownsObject(shader, "deleteShader")) return;
  if (!shader) return;
  if (shader->deleted || shader->name == 0) return;
  gl_.deleteShader(shader->name);
  // Attached to a program it lives on, a shader still (isShader, its
  // parameters, getAttachedShaders) until it is detached.
  shader->deleted = true;
  forgetShaderGLDeleted(shader);
}

// The driver's location wins. Only for a -1 is the name looked up among the slots set aside by
// noteDroppedAttributes, so an attribute the linker removed still gets a harmless slot, while an
// unknown name gets -1.
int32_t WebGLRenderingContext::getAttribLocation(WebGLProgram* program, const std::string& name) {
  makeCurrent();
  if (!ownsObject(program, "getAttribLocation")) return -1;
  if (!program) return -1;
  const GLint location = glGetAttribLocation(program->name, name.c_str());
  if (location == -1) {
    for (const auto& [dropped, at] : program->droppedAttributes) {
      if (dropped == name) return at;
    }
  }
  return location;
}

// Every successful call makes a new location object, so two lookups of one name give two objects
// with the same location. A missing uniform gives null.
WebGLUniformLocation* WebGLRenderingContext::getUniformLocation(WebGLProgram* program,
                                                               const std::string& name) {
  makeCurrent();
  if (!ownsObject(program, "getUniformLocation")) return nullptr;
  GLint location = program ? gl_.getUniformLocation(program->name, name.c_str()) : -1;
  return location == -1 ? nullptr : new WebGLUniformLocation(location);
}

// GL must be asked with the call that fits the uniform's type, but a location doesn't tell its
// type. So the active uniforms are searched for the one at this location, its type picks a row of
// kShapes, and the row decides the query and the script value.
ScriptValue WebGLRenderingContext::getUniform(WebGLProgram* program, int32_t location) {
  makeCurrent();
  if (!ownsObject(program, "getUniform")) return ScriptValue::fromObject(nullptr);
  ScriptValue none = ScriptValue::fromObject(nullptr);
  if (!program || program->name == 0 || location < 0) return none;
  // The uniform's type: the active uniform (or array element) at the
  // location.
  GLint count = 0;
  gl_.getProgramiv(program->name, GL_ACTIVE_UNIFORMS, &count);
  GLenum type = 0;
  for (GLint i = 0; i < count && !type; ++i) {
    GLCalls::ActiveInfo info;
    if (!gl_.getActiveUniform(program->name, GLuint(i), &info)) continue;
    std::string base = info.name;
    // GL reports an array by its first element. "lights[0]" with size 4 becomes the base "lights",
    // and lights[0] to lights[3] are tried in turn, since each element has a location of its own.
    bool array = base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0;
    if (array) base.resize(base.size() - 3);
    for (GLint e = 0; e < std::max<GLint>(info.size, 1); ++e) {
      std::string name = array || info.size > 1 ? base + "[" + std::to_string(e) + "]" : base;
      if (gl_.getUniformLocation(program->name, name.c_str()) == location) {
        type = info.type;
        break;
      }
    }
  }
  struct Shape {
    GLenum type;
    int components;
    char kind;  // f float, i int, b bool
  };
  static const Shape kShapes[] = {
      {GL_FLOAT, 1, 'f'},      {GL_FLOAT_VEC2, 2, 'f'},   {GL_FLOAT_VEC3, 3, 'f'},
      {GL_FLOAT_VEC4, 4, 'f'}, {GL_FLOAT_MAT2, 4, 'f'},   {GL_FLOAT_MAT3, 9, 'f'},
      {GL_FLOAT_MAT4, 16, 'f'}, {GL_INT, 1, 'i'},         {GL_INT_VEC2, 2, 'i'},
      {GL_INT_VEC3, 3, 'i'},   {GL_INT_VEC4, 4, 'i'},     {GL_SAMPLER_2D, 1, 'i'},
      {GL_SAMPLER_CUBE, 1, 'i'}, {GL_BOOL, 1, 'b'},       {GL_BOOL_VEC2, 2, 'b'},
      {GL_BOOL_VEC3, 3, 'b'},  {GL_BOOL_VEC4, 4, 'b'},
  };
  const Shape* shape = nullptr;
  for (const Shape& s : kShapes) {
    if (s.type == type) shape = &s;
  }
  // No active uniform matched, or its type isn't in the table: the script gets null.
  if (!shape) return none;
  if (shape->kind == 'f') {
    // Sixteen floats fit the largest shape, a mat4.
    float v[16] = {};
    glGetUniformfv(program->name, location, v);
    if (shape->components == 1) return ScriptValue::number(v[0]);
    return ScriptValue::fromTypedArray(kScriptFloat32Array, v, sizeof(float) * shape->components);
  }
  // Integer and boolean shapes have at most four components. Samplers are read here as well, their
  // value being a texture unit.
  GLint v[4] = {};
  glGetUniformiv(program->name, location, v);
  if (shape->kind == 'i') {
    if (shape->components == 1) return ScriptValue::number(v[0]);
    return ScriptValue::fromTypedArray(kScriptInt32Array, v, sizeof(GLint) * shape->components);
  }
  if (shape->components == 1) return ScriptValue::boolean(v[0] != 0);
  // GL gives booleans as integers, so each is brought down to a 0 or 1 byte for the script's
  // Uint8Array; bvec3 gives 3 bytes.
  uint8_t flags[4] = {};
  for (int i = 0; i < shape->components; ++i) flags[i] = v[i] != 0;
  return ScriptValue::fromTypedArray(kScriptUint8Array, flags, size_t(shape->components));
}

// kRefusedParameter marks a program ownsObject turned down, which parameterValue makes into null.
// A null program, or a query that writes nothing, gives -1.
int32_t WebGLRenderingContext::getProgramParameter(WebGLProgram* program, uint32_t pname) {
  makeCurrent();
  if (!ownsObject(program, "getProgramParameter")) return kRefusedParameter;
  GLint value = -1;
  if (program) gl_.getProgramiv(program->name, pname, &value);
  return value;
}

int32_t WebGLRenderingContext::getShaderParameter(WebGLShader* shader, uint32_t pname) {
  makeCurrent();
  if (!ownsObject(shader, "getShaderParameter")) return kRefusedParameter;
  GLint value = -1;
  if (shader) gl_.getShaderiv(shader->name, pname, &value);
  return value;
}

// Turns the plain integers of getProgramParameter and getShaderParameter into what the script
// expects: status names become booleans, the rest numbers. The refused value is tested first, so
// it gives null under any name.
ScriptValue WebGLRenderingContext::parameterValue(uint32_t pname, int32_t value) {
  if (value == kRefusedParameter) return ScriptValue::fromObject(nullptr);
  switch (pname) {
    case GL_COMPILE_STATUS:
    case GL_LINK_STATUS:
    case GL_VALIDATE_STATUS:
    case GL_DELETE_STATUS:
      return ScriptValue::boolean(value == GL_TRUE);
    default:
      return ScriptValue::number(value);
  }
}

std::string WebGLRenderingContext::getProgramInfoLog(WebGLProgram* program) {
  makeCurrent();
  if (!ownsObject(program, "getProgramInfoLog")) return std::string();
  if (!program) return std::string();
  if (!program->refusal.empty()) return program->refusal;
  return gl_.getProgramInfoLog(program->name);
}

std::string WebGLRenderingContext::getShaderInfoLog(WebGLShader* shader) {
  makeCurrent();
  if (!ownsObject(shader, "getShaderInfoLog")) return std::string();
  if (!shader) return std::string();
  if (!shader->refusal.empty()) return shader->refusal;
  return gl_.getShaderInfoLog(shader->name);
}

// Returns false, with out untouched, when there is no such attribute. out may be null if the
// caller only wants to know whether the index is valid.
bool WebGLRenderingContext::getActiveAttrib(WebGLProgram* program, uint32_t index,
                                            WebGLActiveInfo* out) {
  makeCurrent();
  if (!ownsObject(program, "getActiveAttrib")) return false;
  GLCalls::ActiveInfo info;
  if (!program || !gl_.getActiveAttrib(program->name, index, &info)) return false;
  if (out) *out = WebGLActiveInfo{info.name, info.type, info.size};
  return true;
}

bool WebGLRenderingContext::getActiveUniform(WebGLProgram* program, uint32_t index,
                                             WebGLActiveInfo* out) {
  makeCurrent();
  if (!ownsObject(program, "getActiveUniform")) return false;
  GLCalls::ActiveInfo info;
  if (!program || !gl_.getActiveUniform(program->name, index, &info)) return false;
  if (out) *out = WebGLActiveInfo{info.name, info.type, info.size};
  return true;
}

// Each output pointer may be null. The values read as 0 if GL refuses the types asked for.
void WebGLRenderingContext::getShaderPrecisionFormat(uint32_t shaderType, uint32_t precisionType,
                                                     int32_t* rangeMin, int32_t* rangeMax,
                                                     int32_t* precision) {
  makeCurrentToAsk();
  GLint range[2] = {0, 0};
  GLint bits = 0;
  glGetShaderPrecisionFormat(shaderType, precisionType, range, &bits);
  if (rangeMin) *rangeMin = range[0];
  if (rangeMax) *rangeMax = range[1];
  if (precision) *precision = bits;
}

ScriptValue WebGLRenderingContext::getAttachedShaders(WebGLProgram* program) {
  makeCurrent();
  if (!ownsObject(program, "getAttachedShaders")) return ScriptValue::fromObject(nullptr);
  if (!program) return ScriptValue::fromObject(nullptr);
  // A program deleted while in use keeps its name and so still answers here; only one that has
  // lost its name is an error.
  if (program->name == 0) {
    synthesizeError(GL_INVALID_VALUE, "getAttachedShaders", "deleted program");
    return ScriptValue::fromObject(nullptr);
  }
  CoreObject* attached[2] = {nullptr, nullptr};
  uint32_t count = 0;
  // Vertex shader first, whatever the order they were attached in. Null ones are skipped, so a
  // lone fragment shader gives an array of one.
  for (WebGLShader* shader : {program->vertexShader.get(), program->fragmentShader.get()}) {
    if (shader) attached[count++] = shader;
  }
  return ScriptValue::fromObjectArray(attached, count);
}

ScriptValue WebGLRenderingContext::getShaderSource(WebGLShader* shader) {
  makeCurrent();
  if (!ownsObject(shader, "getShaderSource")) return ScriptValue::fromObject(nullptr);
  if (!shader) return ScriptValue::fromObject(nullptr);
  return ScriptValue::fromString(shader->source);
}

// Valid indices run from 0 to the GL limit less one: with a limit of 16, index 15 passes and 16
// raises GL_INVALID_VALUE. GL is asked each time, so the context must be current.
bool WebGLRenderingContext::attribIndexFits(uint32_t index, const char* operation) {
  GLint count = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
  if (index < uint32_t(std::max<GLint>(count, 0))) return true;
  synthesizeError(GL_INVALID_VALUE, operation, "index out of range");
  return false;
}

// Read from GL, which holds what the context set (its shadow is applied
// when the context is made current) and never what GL refused.
ScriptValue WebGLRenderingContext::getVertexAttrib(uint32_t index, uint32_t pname) {
  makeCurrent();
  if (!attribIndexFits(index, "getVertexAttrib")) return ScriptValue::fromObject(nullptr);
  GLint value = 0;
  switch (pname) {
    case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING:
      glGetVertexAttribiv(index, pname, &value);
      // GL answers with a buffer's number, and bufferNamed finds the object the script knows.
      return ScriptValue::fromObject(bufferNamed(GLuint(value)));
    case GL_VERTEX_ATTRIB_ARRAY_ENABLED:
    case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED:
      glGetVertexAttribiv(index, pname, &value);
      return ScriptValue::boolean(value != 0);
    case GL_VERTEX_ATTRIB_ARRAY_SIZE:
    case GL_VERTEX_ATTRIB_ARRAY_STRIDE:
    case GL_VERTEX_ATTRIB_ARRAY_TYPE:
      glGetVertexAttribiv(index, pname, &value);
      return ScriptValue::number(value);
    case GL_CURRENT_VERTEX_ATTRIB: {
      GLfloat current[4] = {0, 0, 0, 1};
      glGetVertexAttribfv(index, pname, current);
      return ScriptValue::fromTypedArray(kScriptFloat32Array, current, sizeof(current));
    }
    default:
      synthesizeError(GL_INVALID_ENUM, "getVertexAttrib", "invalid parameter name");
      return ScriptValue::fromObject(nullptr);
  }
}

int64_t WebGLRenderingContext::getVertexAttribOffset(uint32_t index, uint32_t pname) {
  makeCurrent();
  if (!attribIndexFits(index, "getVertexAttribOffset")) return 0;
  if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER) {
    synthesizeError(GL_INVALID_ENUM, "getVertexAttribOffset", "invalid parameter name");
    return 0;
  }
  void* pointer = nullptr;
  glGetVertexAttribPointerv(index, pname, &pointer);
  // With a buffer bound, GL's attribute pointer is really a byte offset into it. Going through
  // uintptr_t keeps a high 32-bit value from turning negative when widened. The errors above
  // return 0 too, so 0 alone doesn't tell them from a true offset of 0.
  return int64_t(reinterpret_cast<uintptr_t>(pointer));
}

bool WebGLRenderingContext::isBuffer(WebGLBuffer* o) {
  makeCurrent();
  if (!mayUse(o)) return false;
  return o && glIsBuffer(o->name);
}
bool WebGLRenderingContext::isFramebuffer(WebGLFramebuffer* o) {
  makeCurrent();
  if (!mayUse(o)) return false;
  // Framebuffers are not shared between GL contexts, and another context can have one of the same
  // number. madeIn rules out an object whose number means something else here.
  return o && o->madeIn(glContext) && glIsFramebuffer(o->name);
}
bool WebGLRenderingContext::isProgram(WebGLProgram* o) {
  makeCurrent();
  if (!mayUse(o)) return false;
  return o && glIsProgram(o->name);
}
bool WebGLRenderingContext::isRenderbuffer(WebGLRenderbuffer* o) {
  makeCurrent();
  if (!mayUse(o)) return false;
  return o && glIsRenderbuffer(o->name);
}
bool WebGLRenderingContext::isShader(WebGLShader* o) {
  makeCurrent();
  if (!mayUse(o)) return false;
  // A program that held a deleted shader may have gone with it.
  forgetShaderGLDeleted(o);
  return o && glIsShader(o->name);
}
bool WebGLRenderingContext::isTexture(WebGLTexture* o) {
  makeCurrent();
  if (!mayUse(o)) return false;
  return o && glIsTexture(o->name);
}

// ---- uniforms -------------------------------------------------------------------

void WebGLRenderingContext::uniform1f(int32_t l, float x) {
  makeCurrent();
  glUniform1f(l, x);
}
void WebGLRenderingContext::uniform2f(int32_t l, float x, float y) {
  makeCurrent();
  glUniform2f(l, x, y);
}
void WebGLRenderingContext::uniform3f(int32_t l, float x, float y, float z) {
  makeCurrent();
  glUniform3f(l, x, y, z);
}
void WebGLRenderingContext::uniform4f(int32_t l, float x, float y, float z, float w) {
  makeCurrent();
  glUniform4f(l, x, y, z, w);
}
void WebGLRenderingContext::uniform1i(int32_t l, int32_t x) {
  makeCurrent();
  glUniform1i(l, x);
  // Samplers are set in ES 2 through uniform1i and uniform1iv alone, so these two also pass their
  // values to noteSamplerUnits; a new way to set them must do the same.
  noteSamplerUnits(l, &x, 1);
}
void WebGLRenderingContext::uniform2i(int32_t l, int32_t x, int32_t y) {
  makeCurrent();
  glUniform2i(l, x, y);
}
void WebGLRenderingContext::uniform3i(int32_t l, int32_t x, int32_t y, int32_t z) {
  makeCurrent();
  glUniform3i(l, x, y, z);
}
void WebGLRenderingContext::uniform4i(int32_t l, int32_t x, int32_t y, int32_t z, int32_t w) {
  makeCurrent();
  glUniform4i(l, x, y, z, w);
}

// The vector counts are whole vectors of the list: GL reads exactly
// count x components values, never past the list's end. A list without
// one whole vector (empty, or its buffer detached) is refused, as the
// browser refuses it, unless the location is null (a call that does
// nothing).
bool WebGLRenderingContext::uniformListFits(const char* operation, int32_t location, const void* values,
                                            uint32_t count, uint32_t perVector) {
  // Comes first, so a null location stays silent even with an empty list.
  if (location == -1) return false;
  // Whole-number division: 7 floats for a vec3 count as 2 vectors and pass, 2 floats count as 0
  // and are refused.
  if (values && count / perVector > 0) return true;
  synthesizeError(GL_INVALID_VALUE, operation, "no whole value in the list");
  return false;
}
void WebGLRenderingContext::uniform1fv(int32_t l, const float* v, uint32_t n) {
  makeCurrent();
  if (uniformListFits("uniform1fv", l, v, n, 1)) glUniform1fv(l, GLsizei(n), v);
}
void WebGLRenderingContext::uniform2fv(int32_t l, const float* v, uint32_t n) {
  makeCurrent();
  if (uniformListFits("uniform2fv", l, v, n, 2)) glUniform2fv(l, GLsizei(n / 2), v);
}
void WebGLRenderingContext::uniform3fv(int32_t l, const float* v, uint32_t n) {
  makeCurrent();
  if (uniformListFits("uniform3fv", l, v, n, 3)) glUniform3fv(l, GLsizei(n / 3), v);
}
void WebGLRenderingContext::uniform4fv(int32_t l, const float* v, uint32_t n) {
  makeCurrent();
  if (uniformListFits("uniform4fv", l, v, n, 4)) glUniform4fv(l, GLsizei(n / 4), v);
}
void WebGLRenderingContext::uniform1iv(int32_t l, const int32_t* v, uint32_t n) {
  makeCurrent();
  // Returning early keeps a refused list from reaching noteSamplerUnits, so units are noted only
  // after the values were handed to GL.
  if (!uniformListFits("uniform1iv", l, v, n, 1)) return;
  glUniform1iv(l, GLsizei(n), v);
  noteSamplerUnits(l, v, n);
}
void WebGLRenderingContext::uniform2iv(int32_t l, const int32_t* v, uint32_t n) {
  makeCurrent();
  if (uniformListFits("uniform2iv", l, v, n, 2)) glUniform2iv(l, GLsizei(n / 2), v);
}
void WebGLRenderingContext::uniform3iv(int32_t l, const int32_t* v, uint32_t n) {
  makeCurrent();
  if (uniformListFits("uniform3iv", l, v, n, 3)) glUniform3iv(l, GLsizei(n / 3), v);
}
void WebGLRenderingContext::uniform4iv(int32_t l, const int32_t* v, uint32_t n) {
  makeCurrent();
  if (uniformListFits("uniform4iv", l, v, n, 4)) glUniform4iv(l, GLsizei(n / 4), v);
}
void WebGLRenderingContext::uniformMatrix2fv(int32_t l, bool t, const float* v, uint32_t n) {
  makeCurrent();
  // The divisor is the matrix's component count (4, 9 or 16), the same number given to the check.
  // A list of 20 floats for a mat4 sends one matrix, and the last 4 are left out.
  if (uniformListFits("uniformMatrix2fv", l, v, n, 4)) glUniformMatrix2fv(l, GLsizei(n / 4), t, v);
}
void WebGLRenderingContext::uniformMatrix3fv(int32_t l, bool t, const float* v, uint32_t n) {
  makeCurrent();
  if (uniformListFits("uniformMatrix3fv", l, v, n, 9)) glUniformMatrix3fv(l, GLsizei(n / 9), t, v);
}
void WebGLRenderingContext::uniformMatrix4fv(int32_t l, bool t, const float* v, uint32_t n) {
  makeCurrent();
  if (uniformListFits("uniformMatrix4fv", l, v, n, 16)) glUniformMatrix4fv(l, GLsizei(n / 16), t, v);
}

void WebGLRenderingContext::vertexAttrib1f(uint32_t i, float x) {
  makeCurrent();
  // Components the script leaves out are filled in as GL defines them, 0 for y and z and 1 for w,
  // so every variant can go through the one four-component call.
  gl_.vertexAttrib4f(i, x, 0, 0, 1);
}
void WebGLRenderingContext::vertexAttrib2f(uint32_t i, float x, float y) {
  makeCurrent();
  gl_.vertexAttrib4f(i, x, y, 0, 1);
}
void WebGLRenderingContext::vertexAttrib3f(uint32_t i, float x, float y, float z) {
  makeCurrent();
  gl_.vertexAttrib4f(i, x, y, z, 1);
}
void WebGLRenderingContext::vertexAttrib4f(uint32_t i, float x, float y, float z, float w) {
  makeCurrent();
  gl_.vertexAttrib4f(i, x, y, z, w);
}
void WebGLRenderingContext::vertexAttrib1fv(uint32_t i, const float* v, uint32_t n) {
  makeCurrent();
  // A null or too short list is dropped without an error, and the attribute keeps its value.
  // Longer lists are fine: only the leading components are read.
  if (v && n >= 1) gl_.vertexAttrib4f(i, v[0], 0, 0, 1);
}
void WebGLRenderingContext::vertexAttrib2fv(uint32_t i, const float* v, uint32_t n) {
  makeCurrent();
  if (v && n >= 2) gl_.vertexAttrib4f(i, v[0], v[1], 0, 1);
}
void WebGLRenderingContext::vertexAttrib3fv(uint32_t i, const float* v, uint32_t n) {
  makeCurrent();
  if (v && n >= 3) gl_.vertexAttrib4f(i, v[0], v[1], v[2], 1);
}
void WebGLRenderingContext::vertexAttrib4fv(uint32_t i, const float* v, uint32_t n) {
  makeCurrent();
  if (v && n >= 4) gl_.vertexAttrib4f(i, v[0], v[1], v[2], v[3]);
}

// ---- drawing ----------------------------------------------------------------------

void WebGLRenderingContext::clear(uint32_t mask) {
  makeCurrent();
  makeOwedStorage();
  markFrameContent();
  CanvasBoxClip clip = clipToCanvasBox(true);
  // An opaque canvas's picture keeps alpha 1 by never writing alpha, but a
  // clear under that mask takes the GL's slow road (a software rasteriser
  // draws it as a quad over every pixel, and every sample of a
  // multisampled screen). Clearing all three colours with alpha 1 and the
  // whole mask gives the same pixels on its fast road.
  GLStateShadow* shadow = gl_.shadow();
  // The fast road is taken only when it gives the same pixels: colour is being cleared, the canvas
  // is opaque, the screen and not a script's framebuffer is bound, and the script writes all three
  // colours. With red masked off, say, the clear runs under the mask as it stands.
  bool wholePixels = (mask & GL_COLOR_BUFFER_BIT) && opaque() && shadow &&
                     shadow->framebuffer == defaultFramebuffer && writeMask[0] && writeMask[1] && writeMask[2];
  GLfloat colour[4] = {0, 0, 0, 0};
  if (wholePixels) {
    // The script's clear colour is copied out before it is overridden, as it is needed again to
    // undo the change below.
    std::copy(shadow->clearColor, shadow->clearColor + 4, colour);
    gl_.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.clearColor(colour[0], colour[1], colour[2], 1);
  }
  gl_.clear(mask);
  // Colour and mask are put back at once, so later clears and getParameter find the script's own
  // clear colour, and drawing again leaves alpha unwritten.
  if (wholePixels) {
    gl_.clearColor(colour[0], colour[1], colour[2], colour[3]);
    applyColorMask();
  }
  endCanvasBoxClip(clip);
}

void WebGLRenderingContext::drawArrays(uint32_t mode, int32_t first, int32_t count) {
  makeCurrent();
  makeOwedStorage();
  // A draw that drawArraysFits or beginSampling turns down returns before anything is drawn or
  // clipped, and the frame isn't marked as having content.
  if (!drawArraysFits(first, count)) return;
  if (!beginSampling("drawArrays")) return;
  CanvasBoxClip clip = clipToCanvasBox(false);
  gl_.drawArrays(mode, first, count);
  // Undone in reverse order: the clip was opened after sampling began, so it closes first. Every
  // path past clipToCanvasBox must reach both calls.
  endCanvasBoxClip(clip);
  endSampling();
  markFrameContent();
}

void WebGLRenderingContext::drawElements(uint32_t mode, int32_t count, uint32_t type,
                                         int64_t offset) {
  makeCurrent();
  makeOwedStorage();
  GLStateShadow* shadow = gl_.shadow();
  // Without an element buffer, ES 2 would take offset for an address in the program's own memory
  // and read indices from there. WebGL has no such arrays, so the draw is refused.
  if (!shadow || shadow->elementArrayBuffer == 0) {
    synthesizeError(GL_INVALID_OPERATION, "drawElements",
                     "no buffer bound to ELEMENT_ARRAY_BUFFER");
    return;
  }
  // Tested while offset is still signed; after the cast below, a negative one would be a huge
  // address.
  if (offset < 0) {
    synthesizeError(GL_INVALID_VALUE, "drawElements", "negative offset");
    return;
  }
  if (!drawElementsFits(count, type, offset)) return;
  const void* indices = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
  if (!beginSampling("drawElements")) return;
  CanvasBoxClip clip = clipToCanvasBox(false);
  gl_.drawElements(mode, count, type, indices);
  endCanvasBoxClip(clip);
  endSampling();
  markFrameContent();
}

}  // namespace vorel
