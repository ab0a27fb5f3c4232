// WebGLRenderingContext: getParameter and the other queries, and the
// extensions.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/webgl/webgl_extensions.h"
#include "runtime/render/webgl/webgl_objects.h"
#include "runtime/render/webgl/webgl_rendering_context.h"

namespace vorel {

namespace {

// The most fragment texture units a script is told of.
constexpr GLint kMaxReportedTextureUnits = 16;

// Reads a float parameter of GL and hands the first n values to the script as a Float32Array. The
// buffer holds four values, so both n and the count GL writes for pname must stay within four.
// What GL doesn't write stays 0. The GL context must be current, which getParameter sees to before
// the call.
ScriptValue floats(GLenum pname, int n) {
  GLfloat values[4] = {0, 0, 0, 0};
  glGetFloatv(pname, values);
  return ScriptValue::fromTypedArray(kScriptFloat32Array, values, sizeof(GLfloat) * n);
}

// The integer twin of floats, with the same ceiling of four values; n = 2 sends 8 bytes to the
// script.
ScriptValue ints(GLenum pname, int n) {
  GLint values[4] = {0, 0, 0, 0};
  glGetIntegerv(pname, values);
  return ScriptValue::fromTypedArray(kScriptInt32Array, values, sizeof(GLint) * n);
}

// The text belongs to GL and is not freed here. glGetString needs a current context, so callers
// attach it first.
ScriptValue glString(GLenum pname) {
  const GLubyte* text = glGetString(pname);
  return ScriptValue::fromCString(reinterpret_cast<const char*>(text));
}

}  // namespace

// Answers are grouped by the type the script must receive: boolean, number, typed array, string or
// object. Some come from GL and others from what this context keeps itself, because GL's state can
// differ from what the script set. A case that asks GL calls makeCurrentToAsk first. A name
// without a case gets ScriptValue::none(), and no GL error is raised here.
ScriptValue WebGLRenderingContext::getParameter(uint32_t pname) {
  switch (pname) {
    case GL_BLEND:
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DEPTH_WRITEMASK:
    case GL_DITHER:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SAMPLE_ALPHA_TO_COVERAGE:
    case GL_SAMPLE_COVERAGE:
    case GL_SAMPLE_COVERAGE_INVERT:
    case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST: {
      makeCurrentToAsk();
      // The context's own flags answer for these two tests, not GL, so code that switches either
      // test must keep its flag in step.
      if (pname == GL_DEPTH_TEST) return ScriptValue::boolean(depthTestOn);
      if (pname == GL_STENCIL_TEST) return ScriptValue::boolean(stencilTestOn);
      // Starts as false, so a query GL refuses reads as switched off.
      GLboolean value = GL_FALSE;
      glGetBooleanv(pname, &value);
      return ScriptValue::boolean(value == GL_TRUE);
    }
    case GL_STENCIL_VALUE_MASK:
    case GL_STENCIL_WRITEMASK:
    case GL_STENCIL_BACK_VALUE_MASK:
    case GL_STENCIL_BACK_WRITEMASK: {
      // GL answers a mask as a signed integer, clamped; the shadow keeps
      // its 32 bits.
      makeCurrentToAsk();
      GLStateShadow* shadow = gl_.shadow();
      // All 32 bits set (4294967295) is the value a stencil mask starts with in GL.
      if (!shadow) return ScriptValue::number(0xFFFFFFFFu);
      switch (pname) {
        case GL_STENCIL_VALUE_MASK: return ScriptValue::number(shadow->stencilValueMaskFront);
        case GL_STENCIL_WRITEMASK: return ScriptValue::number(shadow->stencilWriteMaskFront);
        case GL_STENCIL_BACK_VALUE_MASK: return ScriptValue::number(shadow->stencilValueMaskBack);
        // Only GL_STENCIL_BACK_WRITEMASK can arrive here, since the outer case admits just these
        // four names. A name added to the outer case needs its own line here, or it would be
        // answered with the back write mask.
        default: return ScriptValue::number(shadow->stencilWriteMaskBack);
      }
    }
    case GL_LINE_WIDTH:
    case GL_DEPTH_CLEAR_VALUE:
    case GL_POLYGON_OFFSET_UNITS:
    case GL_POLYGON_OFFSET_FACTOR:
    case GL_SAMPLE_COVERAGE_VALUE: {
      makeCurrentToAsk();
      GLfloat value = 0;
      // Asked for as a float because the integer query would round a fraction such as a depth
      // clear value of 0.5.
      glGetFloatv(pname, &value);
      return ScriptValue::number(value);
    }
    case GL_STENCIL_CLEAR_VALUE:
    case GL_STENCIL_REF:
    case GL_STENCIL_BACK_REF:
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
    case GL_SUBPIXEL_BITS:
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS:
    case GL_DEPTH_BITS:
    case GL_STENCIL_BITS:
    case GL_SAMPLE_BUFFERS:
    case GL_SAMPLES:
    case GL_MAX_RENDERBUFFER_SIZE:
    case GL_MAX_CUBE_MAP_TEXTURE_SIZE:
    case GL_MAX_TEXTURE_IMAGE_UNITS: {
      // At most 16, as WebGL reports on desktops and phones: engines size
      // their batch shaders by it, and a software GL's 32 makes their
      // texture-select shaders several times slower for nothing.
      makeCurrentToAsk();
      // The screen's samples are those the canvas asked for.
      if ((pname == GL_SAMPLES || pname == GL_SAMPLE_BUFFERS) && screenSamplesOwed) takeOwedScreenSamples();
      // The bound framebuffer's bits are those of its storage.
      if (pname >= GL_RED_BITS && pname <= GL_STENCIL_BITS) makeOwedStorage();
      // An opaque canvas must tell the script it has no alpha, whatever the surface beneath it
      // holds. This goes for the screen only: with a framebuffer of the script's bound, the
      // question goes on to GL.
      if (pname == GL_ALPHA_BITS && opaque() && !framebuffer) return ScriptValue::number(0);
      // Depth and stencil bits read as 0 when the context reports no such buffer, without asking
      // GL.
      if (pname == GL_DEPTH_BITS && !hasDepthBuffer()) return ScriptValue::number(0);
      if (pname == GL_STENCIL_BITS && !hasStencilBuffer()) return ScriptValue::number(0);
      GLint value = 0;
      glGetIntegerv(pname, &value);
      return ScriptValue::number(int32_t(std::min<GLint>(value, kMaxReportedTextureUnits)));
    }
    // These limits reach the script as GL gives them, with no cap.
    case GL_MAX_VERTEX_ATTRIBS:
    case GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS:
    case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS:
    case GL_MAX_VERTEX_UNIFORM_VECTORS:
    case GL_MAX_VARYING_VECTORS:
    case GL_MAX_FRAGMENT_UNIFORM_VECTORS: {
      makeCurrentToAsk();
      GLint value = 0;
      glGetIntegerv(pname, &value);
      return ScriptValue::number(int32_t(value));
    }
    case GL_CULL_FACE_MODE:
    case GL_FRONT_FACE:
    case GL_DEPTH_FUNC:
    case GL_STENCIL_FUNC:
    case GL_STENCIL_FAIL:
    case GL_STENCIL_PASS_DEPTH_FAIL:
    case GL_STENCIL_PASS_DEPTH_PASS:
    case GL_STENCIL_BACK_FUNC:
    case GL_STENCIL_BACK_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_FAIL:
    case GL_STENCIL_BACK_PASS_DEPTH_PASS:
    case GL_BLEND_EQUATION_RGB:
    case GL_BLEND_EQUATION_ALPHA:
    case GL_BLEND_SRC_RGB:
    case GL_BLEND_DST_RGB:
    case GL_BLEND_SRC_ALPHA:
    case GL_BLEND_DST_ALPHA:
    case GL_GENERATE_MIPMAP_HINT:
    case GL_ACTIVE_TEXTURE:
    case GL_IMPLEMENTATION_COLOR_READ_TYPE:
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT:
    case kUnpackColorspaceConversionWebGL: {
      makeCurrentToAsk();
      GLint value = 0;
      glGetIntegerv(pname, &value);
      // GL enums are unsigned, and the script compares the answer with its own constants, hence
      // the cast. GL_ACTIVE_TEXTURE, for one, gives 33984 (GL_TEXTURE0) for unit 0 and 33987 for
      // unit 3.
      return ScriptValue::number(uint32_t(value));
    }
    case GL_MAX_TEXTURE_SIZE:
      // Read from the GL context when it is attached: asked first, it is not yet.
      makeCurrentToAsk();
      return ScriptValue::number(maxTextureSize);
    case GL_DEPTH_RANGE:
    case GL_ALIASED_POINT_SIZE_RANGE:
    case GL_ALIASED_LINE_WIDTH_RANGE:
      makeCurrentToAsk();
      // Each of these is a pair: near and far for the depth range, smallest and largest for the
      // sizes.
      return floats(pname, 2);
    case GL_COLOR_CLEAR_VALUE:
    case GL_BLEND_COLOR:
      makeCurrentToAsk();
      // Four components, red to alpha. clear() may change GL's clear colour for a moment, but it
      // puts the script's colour back before it returns, so this reads what the script set.
      return floats(pname, 4);
    case GL_MAX_VIEWPORT_DIMS:
      makeCurrentToAsk();
      return ints(pname, 2);
    case GL_VIEWPORT:
    case GL_SCISSOR_BOX: {
      // The boxes as the script set them (or as they started): GL holds
      // them mapped onto the view when the context draws to the screen,
      // and a game that reads one back and sets it again must get what it
      // set.
      // Before its first operation a canvas's context has no GL context and
      // its boxes are not set yet: they start as its drawing buffer's box.
      const ContextBox starting{0, 0, drawingBufferWidth(), drawingBufferHeight()};
      const ContextBox& set = pname == GL_VIEWPORT ? CanvasRenderingContext::viewport : scissorBox;
      // The starting box is used only while a context with a canvas has no GL context: asked first
      // on an 800 by 600 drawing buffer, both names give 0, 0, 800, 600. A context without a
      // canvas answers from its stored box. Nothing here attaches the GL context, so asking does
      // not change which case applies.
      const ContextBox& b = !glContext && getCanvas() ? starting : set;
      int32_t box[4] = {b.x, b.y, b.width, b.height};
      return ScriptValue::fromTypedArray(kScriptInt32Array, box, sizeof box);
    }
    // Taken from writeMask and not from GL, whose mask can differ: alpha is never written on an
    // opaque canvas, and clear() opens the whole mask for a moment.
    case GL_COLOR_WRITEMASK: {
      uint8_t bytes[4] = {writeMask[0], writeMask[1], writeMask[2], writeMask[3]};
      return ScriptValue::fromTypedArray(kScriptUint8Array, bytes, sizeof bytes);
    }
    case GL_COMPRESSED_TEXTURE_FORMATS: {
      makeCurrentToAsk();
      GLint count = 0;
      glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
      // GL writes as many values as it counted, so the vector is sized from the count first. A
      // count of zero or less gives an empty vector, the second query is skipped, and the script
      // gets a length of zero.
      std::vector<GLint> formats(size_t(count > 0 ? count : 0));
      if (!formats.empty()) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
      return ScriptValue::fromTypedArray(kScriptUint32Array, formats.data(),
                                         formats.size() * sizeof(GLint));
    }
    case GL_VENDOR:
    case GL_RENDERER:
    case GL_SHADING_LANGUAGE_VERSION:
      makeCurrentToAsk();
      return glString(pname);
    // WebGL wants its own version first, with the driver's text in brackets after it. If GL has no
    // text to give, the answer is "WebGL 1.0 ()".
    case GL_VERSION: {
      makeCurrentToAsk();
      const GLubyte* version = glGetString(GL_VERSION);
      std::string text = "WebGL 1.0 (";
      text += version ? reinterpret_cast<const char*>(version) : "";
      text += ")";
      return ScriptValue::fromString(text);
    }
    // GL knows bindings as numbers, while the script must get back the very object it bound. The
    // context holds those objects, so these five answer without touching GL.
    case GL_ARRAY_BUFFER_BINDING:
      return ScriptValue::fromObject(arrayBuffer.get());
    case GL_ELEMENT_ARRAY_BUFFER_BINDING:
      return ScriptValue::fromObject(elementArrayBuffer.get());
    case GL_CURRENT_PROGRAM:
      return ScriptValue::fromObject(currentProgram.get());
    case GL_FRAMEBUFFER_BINDING:
      return ScriptValue::fromObject(framebuffer.get());
    case GL_RENDERBUFFER_BINDING:
      return ScriptValue::fromObject(renderbuffer.get());
    case GL_TEXTURE_BINDING_2D:
    case GL_TEXTURE_BINDING_CUBE_MAP: {
      makeCurrentToAsk();
      GLStateShadow* shadow = gl_.shadow();
      GLenum target = pname == GL_TEXTURE_BINDING_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
      // Texture bindings belong to a texture unit, so the answer is for the active unit and the
      // one target asked about. Without a shadow the script gets a null object.
      WebGLTexture* texture =
          shadow ? shadow->getBoundTextureObject(shadow->activeTextureUnit, target) : nullptr;
      return ScriptValue::fromObject(texture);
    }
    case kUnpackFlipYWebGL:
      return ScriptValue::boolean(unpackFlipY);
    case kUnpackPremultiplyAlphaWebGL:
      return ScriptValue::boolean(unpackPremultiplyAlpha);
    default:
      return ScriptValue::none();
  }
}

// Returns -1 when textureBoundFor turns the target down and for names other than these four. No
// error is raised for such a name here.
int32_t WebGLRenderingContext::getTexParameter(uint32_t target, uint32_t pname) {
  makeCurrent();
  if (!textureBoundFor("getTexParameter", target, false)) return -1;
  switch (pname) {
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T: {
      makeCurrent();
      GLint value = 0;
      glGetTexParameteriv(target, pname, &value);
      return value;
    }
    default:
      return -1;
  }
}

// Target and name are left for GL to judge; if it refuses them, value stays 0.
int32_t WebGLRenderingContext::getBufferParameter(uint32_t target, uint32_t pname) {
  makeCurrent();
  GLint value = 0;
  glGetBufferParameteriv(target, pname, &value);
  return value;
}

// Checks go in order: target, bound framebuffer, attachment point, then the parameter against what
// is attached. Each failure raises its error and returns a null object, so the script sees only
// the first thing wrong.
ScriptValue WebGLRenderingContext::getFramebufferAttachmentParameter(uint32_t target, uint32_t attachment,
                                                                     uint32_t pname) {
  const char* operation = "getFramebufferAttachmentParameter";
  ScriptValue none = ScriptValue::fromObject(nullptr);
  makeCurrent();
  if (target != GL_FRAMEBUFFER) {
    synthesizeError(GL_INVALID_ENUM, operation, "invalid target");
    return none;
  }
  if (!framebuffer) {
    synthesizeError(GL_INVALID_OPERATION, operation, "no framebuffer bound");
    return none;
  }
  switch (attachment) {
    case GL_COLOR_ATTACHMENT0:
    case GL_DEPTH_ATTACHMENT:
    case GL_STENCIL_ATTACHMENT:
    case kDepthStencilAttachment:
      break;
    default:
      synthesizeError(GL_INVALID_ENUM, operation, "invalid attachment");
      return none;
  }
  // The attachment's type is asked first, because it decides which other names are valid. An empty
  // attachment point gives GL_NONE, and then the type itself is the only question answered.
  GLint type = GL_NONE;
  glGetFramebufferAttachmentParameteriv(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) return ScriptValue::number(type);
  bool answered = false;
  switch (pname) {
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME:
      answered = type == GL_RENDERBUFFER || type == GL_TEXTURE;
      break;
    // Level and cube face exist only for textures: asking the level of a renderbuffer leaves
    // answered false and ends in GL_INVALID_ENUM.
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL:
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE:
      answered = type == GL_TEXTURE;
      break;
  }
  if (!answered) {
    synthesizeError(GL_INVALID_ENUM, operation, "invalid parameter name");
    return none;
  }
  GLint value = 0;
  glGetFramebufferAttachmentParameteriv(target, attachment, pname, &value);
  if (pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) return ScriptValue::number(value);
  // The type goes along with the name because GL numbers textures and renderbuffers separately:
  // texture 5 and renderbuffer 5 can both exist.
  return ScriptValue::fromObject(attachedObject(uint32_t(type), uint32_t(value)));
}

// Returns -1 for an unlisted name, and also when GL refuses the query, as value starts at -1.
int32_t WebGLRenderingContext::getRenderbufferParameter(uint32_t target, uint32_t pname) {
  switch (pname) {
    case GL_RENDERBUFFER_WIDTH:
    case GL_RENDERBUFFER_HEIGHT:
    case GL_RENDERBUFFER_INTERNAL_FORMAT:
    case GL_RENDERBUFFER_RED_SIZE:
    case GL_RENDERBUFFER_GREEN_SIZE:
    case GL_RENDERBUFFER_BLUE_SIZE:
    case GL_RENDERBUFFER_ALPHA_SIZE:
    case GL_RENDERBUFFER_DEPTH_SIZE:
    case GL_RENDERBUFFER_STENCIL_SIZE: {
      makeCurrent();
      // Storage still owed must be made before the query, or GL would describe the renderbuffer as
      // it was without it.
      makeOwedStorage(renderbuffer.get());
      GLint value = -1;
      glGetRenderbufferParameteriv(target, pname, &value);
      return value;
    }
    default:
      return -1;
  }
}

// Builds the registry once, from the extension string of the context current at that moment; later
// calls return at once. Callers must attach the GL context first, as glGetString needs one.
void WebGLRenderingContext::ensureExtensions() {
  if (extensionRegistry) return;
  extensionRegistry = std::make_unique<WebGLExtensionRegistry>();
  extensionRegistry->build(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
}

// An id of 0 counts as an unknown name. That, or a null from make, logs a warning and gives the
// script null.
WebGLExtension* WebGLRenderingContext::getExtension(const std::string& name) {
  makeCurrentToAsk();
  ensureExtensions();
  int32_t id = extensionRegistry->lookup(name);
  WebGLExtension* extension = id ? WebGLExtensionRegistry::make(id, this) : nullptr;
  if (!extension) logMessage(LOG_WARNING, "gl.getExtension(%s) not implemented!", name.c_str());
  // An extension's calls act on the GL context this one holds now.
  if (extension) acted = true;
  return extension;
}

// Prepares the registry as getExtension does, so either may be called first.
std::vector<std::string> WebGLRenderingContext::getSupportedExtensions() {
  makeCurrentToAsk();
  ensureExtensions();
  return extensionRegistry->supportedList();
}

}  // namespace vorel
