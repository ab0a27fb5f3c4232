// WebGLRenderingContext: the ranges draws read, checked before GL is called.
// A draw reads every enabled attribute the program uses from the buffer its
// pointer was set with; reading past a buffer's end is undefined in GL and
// reaches other memory on some drivers, so a script must not get there.

#include <GLES2/gl2.h>

#include <cstdint>

#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

uint64_t attributeTypeSize(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    default: return 4;  // GL_FLOAT, GL_FIXED
  }
}

}  // namespace

// The locations of the attributes the program reads, asked of GL once per
// link.
const std::vector<int32_t>& WebGLRenderingContext::attribLocationsOf(WebGLProgram* program) {
  if (!program->attribLocationsKnown) {
    program->attribLocationsKnown = true;
    program->attribLocations.clear();
    GLint linked = 0, count = 0;
    gl_.getProgramiv(program->name, GL_LINK_STATUS, &linked);
    if (linked) gl_.getProgramiv(program->name, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
      GLCalls::ActiveInfo info;
      if (!gl_.getActiveAttrib(program->name, GLuint(i), &info)) continue;
      GLint location = glGetAttribLocation(program->name, info.name.c_str());
      if (location >= 0) program->attribLocations.push_back(location);
    }
  }
  return program->attribLocations;
}

bool WebGLRenderingContext::attributesHold(uint64_t vertexCount, const char* operation) {
  WebGLProgram* program = currentProgram.get();
  GLStateShadow* shadow = gl_.shadow();
  // Without a program GL refuses the draw itself and reads nothing. A
  // program deleted while in use still draws: it keeps its name until it
  // is replaced.
  if (!program || !shadow || vertexCount == 0) return true;
  if (program->name == 0 && !program->attribLocationsKnown) return true;
  for (int32_t location : attribLocationsOf(program)) {
    const VertexAttribRecord* attrib = shadow->attrib(GLuint(location));
    if (!attrib || !attrib->enabled) continue;  // a constant value, nothing read
    if (attrib->buffer == 0) {
      // GL would take the pointer for an address in our memory.
      synthesizeError(GL_INVALID_OPERATION, operation, "an enabled attribute has no buffer");
      return false;
    }
    const WebGLBuffer* buffer = bufferNamed(attrib->buffer);
    if (!buffer) continue;  // a buffer of the runtime's own renderers
    const uint64_t element = uint64_t(attrib->size > 0 ? attrib->size : 0) * attributeTypeSize(attrib->type);
    const uint64_t stride = attrib->stride > 0 ? uint64_t(attrib->stride) : element;
    const uint64_t offset = uint64_t(reinterpret_cast<uintptr_t>(attrib->offset));
    // vertexCount < 2^32 and stride < 2^31: no overflow.
    const uint64_t end = offset + (vertexCount - 1) * stride + element;
    if (end > uint64_t(buffer->byteSize > 0 ? buffer->byteSize : 0)) {
      synthesizeError(GL_INVALID_OPERATION, operation, "attribute data past the end of its buffer");
      return false;
    }
  }
  return true;
}

bool WebGLRenderingContext::drawArraysFits(int32_t first, int32_t count) {
  if (first < 0 || count < 0) {
    synthesizeError(GL_INVALID_VALUE, "drawArrays", "negative first or count");
    return false;
  }
  if (count == 0) return true;
  return attributesHold(uint64_t(first) + uint64_t(count), "drawArrays");
}

bool WebGLRenderingContext::drawElementsFits(int32_t count, uint32_t type, int64_t offset) {
  if (count < 0) {
    synthesizeError(GL_INVALID_VALUE, "drawElements", "negative count");
    return false;
  }
  // UNSIGNED_INT indices need OES_element_index_uint, which is not offered.
  const uint64_t width = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 0;
  if (width == 0) {
    synthesizeError(GL_INVALID_ENUM, "drawElements", "type is no index type");
    return false;
  }
  if (uint64_t(offset) % width != 0) {
    synthesizeError(GL_INVALID_OPERATION, "drawElements", "offset is not a multiple of the index size");
    return false;
  }
  if (count == 0) return true;
  GLStateShadow* shadow = gl_.shadow();
  WebGLBuffer* indices = shadow ? bufferNamed(shadow->elementArrayBuffer) : nullptr;
  if (!indices) return true;  // a buffer of the runtime's own renderers
  const int64_t largest = indices->maxIndex(type, offset, count);
  if (largest < 0) {
    synthesizeError(GL_INVALID_OPERATION, "drawElements", "indices past the end of the index buffer");
    return false;
  }
  return attributesHold(uint64_t(largest) + 1, "drawElements");
}

}  // namespace vorel
