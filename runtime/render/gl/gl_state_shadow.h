#pragma once
// The record of the GL bindings and fixed-function state that the runtime
// itself set on one GL context. Nothing in the runtime asks GL what is
// bound: every state-changing call goes through the context's GLCalls
// (gl_calls.h), which always issue the GL call and then write the new
// value into that context's shadow. Code that must leave GL as it found it
// (texture uploads, copies, the frame loop's rebind) reads the shadow.
// Switching between two contexts that share one GL state re-applies the
// incoming shadow, issuing only the calls whose state differs.
// Main thread only.

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/render/gl/draw_call_count.h"
#include "runtime/render/gl/gl_calls.h"

namespace vorel {

class GLContext;
class WebGLTexture;

// The four texture targets a unit records, in re-apply order.
enum ShadowTextureTarget : int { kShadowTexture2D = 0, kShadowTextureCubeMap = 1, kShadowTexture3D = 2,
                                 kShadowTexture2DArray = 3, kShadowTextureTargetCount = 4 };

// The nine capabilities the shadow records, in re-apply order.
enum ShadowCapability : int {
  kShadowBlend = 0,
  kShadowCullFace,
  kShadowDepthTest,
  kShadowDither,
  kShadowPolygonOffsetFill,
  kShadowSampleAlphaToCoverage,
  kShadowSampleCoverage,
  kShadowScissorTest,
  kShadowStencilTest,
  kShadowCapabilityCount
};

struct VertexAttribRecord {
  bool enabled = false;
  int32_t size = 4;
  GLenum type = GL_FLOAT;
  bool normalized = false;
  int32_t stride = 0;
  const void* offset = nullptr;
  // The ARRAY_BUFFER bound when the pointer was set: the attribute reads
  // from it whatever is bound later.
  GLuint buffer = 0;
  // The generic value a program reads while the array is off.
  GLfloat value[4] = {0, 0, 0, 1};
};

struct TextureUnitRecord {
  GLuint names[kShadowTextureTargetCount] = {0, 0, 0, 0};
  WebGLTexture* objects[kShadowTextureTargetCount] = {nullptr, nullptr, nullptr, nullptr};
};

struct ShadowBox {
  int32_t x = 0, y = 0, width = -1, height = -1;
  bool operator==(const ShadowBox&) const = default;
};

// How the shadow holds counted references to texture objects. The WebGL
// layer, which owns the texture class, hands them over with the objects it
// records.
struct TextureObjectOps {
  void (*retain)(WebGLTexture*) = nullptr;
  void (*release)(WebGLTexture*) = nullptr;
  GLuint (*name)(const WebGLTexture*) = nullptr;
};

class GLStateShadow {
 public:
  // Reads GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS from the current GL context.
  GLStateShadow();
  // A record with `unitCount` texture units and no attributes, made
  // without asking GL (tests, and the neutral side of a re-apply).
  explicit GLStateShadow(int32_t unitCount);
  ~GLStateShadow();
  GLStateShadow(const GLStateShadow&) = delete;
  GLStateShadow& operator=(const GLStateShadow&) = delete;

  // Reads GL_MAX_VERTEX_ATTRIBS and makes that many attribute records; the
  // owning context calls it once its default framebuffer exists.
  void initVertexAttribs();

  // Issues the GL calls that turn GL state `outgoing` (may be null: then
  // everything differing from the initial state) into this shadow.
  void reapply(const GLStateShadow* outgoing) const;

  // Recording helpers (no GL call).
  void setBoundTexture(GLenum target, GLuint name);
  // Holds `texture` through `ops`, which the shadow keeps for releasing
  // what it holds.
  void setBoundTextureObject(GLenum target, WebGLTexture* texture, const TextureObjectOps& ops);
  // unit: an index, or a GL_TEXTUREi enum (values above 0x84BF).
  GLuint getBoundTexture(uint32_t unit, GLenum target) const;
  WebGLTexture* getBoundTextureObject(uint32_t unit, GLenum target) const;
  static GLenum normalizeTextureTarget(GLenum target);
  void forgetTexture(WebGLTexture* texture);
  void setCapability(GLenum capability, bool enabled);
  // False for capabilities the shadow does not record.
  bool isEnabled(GLenum capability) const;
  void setStencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask);
  void setStencilOp(GLenum face, GLenum fail, GLenum depthFail, GLenum pass);
  void setStencilWriteMask(GLenum face, GLuint mask);
  // Records GL_TEXTUREi as the active unit (nothing for i out of range).
  void setActiveTexture(GLenum texture);
  VertexAttribRecord* attrib(GLuint index);
  const VertexAttribRecord* attrib(GLuint index) const;

  // Where the draw calls issued through this shadow's calls count: the
  // owning context points it at its share tree's count; a shadow of its
  // own (tests) counts in ownDrawCalls.
  DrawCallCount* drawCalls = &ownDrawCalls;
  DrawCallCount ownDrawCalls;
  // How the texture objects recorded here are held: set with the first
  // one; until then no object is held.
  const TextureObjectOps* textureOps = nullptr;

  // The recorded state, public like the record it is.
  uint32_t textureUnitsInUse = 1;
  uint32_t activeTextureUnit = 0;
  GLuint arrayBuffer = 0;
  GLuint elementArrayBuffer = 0;
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  GLuint program = 0;
  bool capabilities[kShadowCapabilityCount] = {false, false, false, true, false, false, false, false, false};
  GLenum blendSrcRGB = GL_ONE, blendSrcAlpha = GL_ONE, blendDstRGB = GL_ZERO, blendDstAlpha = GL_ZERO;
  GLenum stencilFuncFront = GL_ALWAYS, stencilFuncBack = GL_ALWAYS;
  GLint stencilRefFront = 0, stencilRefBack = 0;
  GLuint stencilValueMaskFront = 0xFFFFFFFFu, stencilValueMaskBack = 0xFFFFFFFFu;
  GLuint stencilWriteMaskFront = 0xFFFFFFFFu, stencilWriteMaskBack = 0xFFFFFFFFu;
  GLenum stencilFailFront = GL_KEEP, stencilFailBack = GL_KEEP;
  GLenum stencilDepthFailFront = GL_KEEP, stencilDepthFailBack = GL_KEEP;
  GLenum stencilPassFront = GL_KEEP, stencilPassBack = GL_KEEP;
  GLenum blendEquationRGB = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
  GLfloat blendColor[4] = {0, 0, 0, 0};
  GLfloat clearColor[4] = {0, 0, 0, 0};
  GLfloat clearDepth = 1;
  GLint clearStencil = 0;
  bool colorMask[4] = {true, true, true, true};
  GLenum depthFunc = GL_LESS;
  bool depthMask = true;
  GLfloat depthRange[2] = {0, 1};
  GLfloat lineWidth = 1;
  GLfloat polygonOffset[2] = {0, 0};  // factor, units
  GLfloat sampleCoverageValue = 1;
  bool sampleCoverageInvert = false;
  ShadowBox scissorBox;
  ShadowBox viewport;
  int32_t vertexAttribCount = 0;
  std::vector<VertexAttribRecord> vertexAttribs;
  GLenum cullFaceMode = GL_BACK;
  GLenum frontFace = GL_CCW;
  GLint packAlignment = 4;
  GLint unpackAlignment = 4;
  int32_t textureUnitCount = 1;
  std::vector<TextureUnitRecord> textureUnits;
};

// Index of a recorded capability, or -1.
int shadowCapabilityIndex(GLenum capability);
// Index of a recorded texture target (cube-map faces count as the cube
// map), or -1.
int shadowTextureTargetIndex(GLenum target);

// At scope end: rebinds the framebuffer recorded in the context's shadow
// and re-applies the attached rendering context's viewport and scissor
// with force (the frame loop's start of a running frame).
class ViewportRestoreGuard {
 public:
  explicit ViewportRestoreGuard(GLContext* context) : context_(context) {}
  ~ViewportRestoreGuard();
  ViewportRestoreGuard(const ViewportRestoreGuard&) = delete;
  ViewportRestoreGuard& operator=(const ViewportRestoreGuard&) = delete;

 private:
  GLContext* context_;
};

}  // namespace vorel
