#pragma once
// The OpenGL ES 2 back end of the vector renderer. Recording copies the
// shapes' vertices into one growing array and keeps one block of fragment
// uniforms per draw; flush turns them into 16-bit index lists and draws
// everything with one vertex and one index upload. Indices count from the
// first vertex of their run, so a shape beyond what 16-bit indices reach
// is laid out in pieces that each fit a run and draws as several runs of
// one call (see vector_gl_runs.cpp). Consecutive fills (or
// strokes) with equal paint, composite and scissor merge into one draw, and
// runs of image draws from one texture become one draw whose per-sprite
// alpha travels in a vertex attribute. Clips draw into an off-screen clip
// target that is composited back through the stencil buffer, marked with
// the intersection of every clip in force. A draw whose blend is not plain
// source-over (an erase, "lighter", "copy"...) needs the target's own
// pixels, so inside a clip it is drawn straight onto the target through
// that same stencil mark. A composite that keeps nothing of the target
// where the source is transparent ("copy", "destination-in"...) then
// clears the target outside the draw's shape; such draws never merge.
//
// All GL calls go through the calls of the context it draws with. Main
// thread only; flush runs with the shared 2D GL context current.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/render/gl/gl_calls.h"
#include "runtime/render/vector/vector_backend.h"
#include "runtime/render/vector/vector_gl_programs.h"

namespace vorel {

struct ImageCommand;
struct TextCommand;

enum VectorCallType : int32_t {
  VECTOR_CALL_FILL = 1,
  VECTOR_CALL_CONVEX_FILL = 2,
  VECTOR_CALL_STROKE = 3,
  VECTOR_CALL_CLIP = 5,
  VECTOR_CALL_CLIP_POP = 6,
  VECTOR_CALL_TEXT = 7,
  VECTOR_CALL_IMAGE = 8,
};

// One block of fragment uniforms: 11 vec4, uploaded as "frag".
struct FragUniforms {
  float scissorMat[12];  // three columns, .xyz used
  float paintMat[12];
  float innerCol[4];
  float outerCol[4];
  float scissorExt[2];
  float scissorScale[2];
  float extent[2];
  float radius;
  float feather;
  float strokeMult;
  float strokeThr;
  float texType;
  float type;
};
static_assert(sizeof(FragUniforms) == 44 * sizeof(float), "uploaded as 11 vec4");

// Shader types of the fragment stage.
enum VectorShaderType : int32_t {
  VECTOR_SHADER_GRADIENT = 0,
  VECTOR_SHADER_IMAGE = 1,
  VECTOR_SHADER_STENCIL = 2,
  VECTOR_SHADER_TRIANGLES = 3,
  VECTOR_SHADER_RAMP = 4,
  VECTOR_SHADER_TEXT = 5,
  VECTOR_SHADER_TEXTURED_QUAD = 6,
  VECTOR_SHADER_TEXT_LINEAR = 8,
  VECTOR_SHADER_TEXT_RADIAL = 9,
};

// The flags the 2D system creates its back end with: edge anti-aliasing,
// stencil strokes and GL error checks.
constexpr int32_t kVectorFlagAntialias = 1;
constexpr int32_t kVectorFlagStencilStrokes = 2;
constexpr int32_t kVectorFlagDebug = 4;

// Vertices of a frame beyond which the frame drawn so far is flushed first,
// which keeps its arrays bounded.
constexpr size_t kVectorMaxFrameVertices = 65536;
// The vertices one run of 16-bit indices reaches from its first vertex.
constexpr int32_t kVectorRunVertices = 65536;

class VectorGLBackend : public VectorBackend {
 public:
  // Draws through `gl`, the calls of the GL context it draws with. With a
  // program cache the back end draws with its shared programs (the cache
  // must outlive it); without one it builds its own.
  VectorGLBackend(GLCalls gl, int32_t flags, int32_t flipBase, uint32_t framebuffer, uint32_t stencilRenderbuffer,
                  VectorGLProgramCache* programCache = nullptr);
  ~VectorGLBackend() override;

  bool renderCreate() override;
  int32_t createTexture(int32_t type, int32_t width, int32_t height, int32_t flags, const uint8_t* pixels) override;
  bool deleteTexture(int32_t id) override;
  void viewport(float width, float height) override;
  void flush(int32_t flipY) override;
  void renderFill(const VectorPaint& paint, const CompositeState& composite, const VectorScissor& scissor,
                  float fringe, const float bounds[4], const VectorPath* paths, int32_t count) override;
  void renderStroke(const VectorPaint& paint, const CompositeState& composite, const VectorScissor& scissor,
                    float fringe, float strokeWidth, const VectorPath* paths, int32_t count) override;
  void renderClip(const CompositeState& composite, const VectorPath* paths, int32_t count) override;
  void renderClipPop() override;
  void renderText(std::unique_ptr<TextCommand> command, const CompositeState& composite, const VectorPaint& paint,
                  const VectorScissor& scissor) override;
  void renderImage(std::unique_ptr<ImageCommand> command, const CompositeState& composite,
                   const VectorPaint& paint, const VectorScissor& scissor) override;

  void setFlushPreparer(std::function<void()> prepare) { prepareEarlyFlush_ = std::move(prepare); }

  // Inspection (tests, benchmarks).
  size_t callCount() const { return calls_.size(); }
  int32_t callType(size_t index) const { return calls_[index].type; }
  int32_t callPathCount(size_t index) const { return calls_[index].pathCount; }
  int32_t callSpriteCount(size_t index) const { return calls_[index].spriteCount; }
  size_t vertexCount() const { return verts_.size(); }
  size_t earlyFlushCount() const { return earlyFlushes_; }
  uint32_t textureName(int32_t id) const;

 private:
  struct VectorTexture {
    int32_t id = 0;
    uint32_t name = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t type = 0;
    int32_t flags = 0;
  };
  // Indices [offset, offset + count) of the index array, counted from
  // vertex `base`.
  struct IndexRun {
    uint32_t base = 0;
    int32_t offset = 0;
    int32_t count = 0;
  };
  // Runs [first, first + count) of the run array.
  struct RunRange {
    int32_t first = 0;
    int32_t count = 0;
  };
  struct VectorCall {
    int32_t type = 0;
    int32_t image = 0;  // texture id; for text the command index
    int32_t pathOffset = 0;
    int32_t pathCount = 0;
    int32_t triangleOffset = 0;
    int32_t triangleCount = 0;
    int32_t uniformOffset = 0;
    uint32_t blend[4] = {0, 0, 0, 0};
    RunRange fringeRuns;
    RunRange fillRuns;
    bool closed = false;
    // A stroke drawn by the non-zero rule: a path of it folds over itself
    // (VectorPath::foldsOver). Never merged with another stroke, whose
    // strip would count in its winding.
    bool nonZero = false;
    // Image draws: the commands and their sprites.
    int32_t commandOffset = 0;
    int32_t spriteOffset = 0;
    int32_t spriteCount = 0;
    uintptr_t textureKey = 0;
    bool nearest = false;  // sampled at the nearest texel
    // A composite that clears the target outside the shape: the quad over
    // the whole target and the uniform block that clear it; -1 otherwise.
    int32_t outsideOffset = -1;
    int32_t outsideUniform = -1;
    // Text painted with a gradient: the GL name of its ramp; 0 otherwise.
    uint32_t ramp = 0;
    // Text in a plain colour with no scissor: its coverage times its
    // colour, which the text program draws (it runs far fewer
    // instructions per pixel on a software GL than the main program).
    bool plainText = false;
  };
  // A path's vertices as laid out in the frame's array (in pieces when
  // the path is beyond one run).
  struct VectorGLPath {
    int32_t fillCount = 0;
    int32_t strokeCount = 0;
    size_t fillOffset = 0;
    size_t strokeOffset = 0;
  };
  struct SpriteVertex {
    float x, y, u, v, alpha;
  };
  struct ClipTarget {
    uint32_t framebuffer = 0;
    uint32_t texture = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool active = false;
    bool dirty = false;
    int32_t quadOffset = -1;
  };
  struct MergeRecord {
    bool valid = false;
    VectorPaint paint;
    CompositeState composite;
    VectorScissor scissor;
    float fringe = 0;
    float strokeWidth = 0;  // strokes only
    float bounds[4] = {0, 0, 0, 0};
  };
  // A clip recorded in this frame and not popped yet, kept so that an
  // early flush can record it again for what follows.
  struct OpenClip {
    CompositeState composite;
    std::vector<std::vector<VectorVertex>> outlines;
  };

  void checkError(const char* step);
  VectorTexture* findTexture(int32_t id);
  const VectorTexture* findTexture(int32_t id) const;
  void convertPaint(FragUniforms* block, const VectorPaint& paint, const VectorScissor& scissor, float width,
                    float fringe, float strokeThr);
  void blendFor(const CompositeState& composite, uint32_t out[4]) const;
  int32_t allocUniforms(int32_t count);
  // Makes room for `need` more vertices in this frame: flushes what is
  // recorded when the frame would outgrow 16-bit indices. False when a
  // single draw is too large to index.
  bool reserveFrameVertices(size_t need);
  void flushEarly();
  // Laying out (vector_gl_runs.cpp): appends a triangle fan's or a strip's
  // vertices in pieces that each fit one run and returns how many it wrote;
  // the Size functions tell that count beforehand.
  static size_t fanLayoutSize(int32_t count);
  static size_t stripLayoutSize(int32_t count);
  size_t appendFan(const VectorVertex* vertices, int32_t count);
  size_t appendStrip(const VectorVertex* vertices, int32_t count);
  // Index runs of a call: begun, then fed fans (as triangles) or strips
  // (joined by degenerate triangles within a run), then ended.
  void beginRuns();
  void addFanIndices(size_t first, int32_t count);
  void addStripIndices(size_t first, int32_t count);
  RunRange endRuns();
  IndexRun& runReaching(size_t first, int32_t count);
  void closeLastCall();
  // For a call whose composite clears outside its shape (see
  // clearsOutsideTheShape): the quad and uniform block of that clear.
  void recordOutsideClear(VectorCall& call);
  // Marks the call's shape in the stencil (the clips' mark bit kept) and
  // clears the target everywhere else, inside the clips in force.
  void clearOutside(const VectorCall& call);
  void recordClip(const CompositeState& composite, const std::vector<std::vector<VectorVertex>>& outlines);
  bool ensureClipTarget();
  void resetFrame();

  // Flush steps.
  void setupGL(int32_t flipY);
  void bindGeometryBuffers();
  // Makes the block's program current (the plain one when the block is a
  // plain colour) with the block's uniforms and binds its image.
  void setUniformBlock(int32_t offset, int32_t image);
  void useProgram(uint32_t program);
  // True when the block paints its colour times the edge cover and no
  // more: a solid paint without scissor or stroke threshold, a stencil
  // pass.
  static bool isPlainBlock(const FragUniforms& block);
  // Whether the block, drawn with `blend`, covers what is under it
  // wherever its edge cover is whole: blending can then be skipped there.
  static bool isOpaqueOver(const FragUniforms& block, const uint32_t blend[4]);
  // Points the geometry attributes at vertex `base` (where a run counts
  // from); drawArrays takes absolute vertex numbers at base 0.
  void bindVertexBase(uint32_t base);
  void drawRuns(uint32_t mode, const RunRange& range);
  void drawVertexArray(size_t first, int32_t count);
  void bindTextureName(uint32_t name);
  void setStencilFunc(uint32_t func, int32_t ref = 0, uint32_t mask = 0xFF);
  void setStencilMask(uint32_t mask);
  void drawFill(const VectorCall& call);
  void drawConvexFill(const VectorCall& call);
  // An opaque plain fill of one upright rectangle over every pixel of the
  // target, with no clip: as a clear of the target in its colour, which a
  // software GL does for a fraction of the cost of shading every pixel.
  // False (nothing done) for any other fill.
  bool clearForWholeFill(const VectorCall& call);
  void drawStroke(const VectorCall& call);
  void drawNonZeroStroke(const VectorCall& call);
  void clearStrokeStencil(const VectorCall& call);
  void drawClipPush(const VectorCall& call);
  void drawClipPop();
  size_t drawTexts(size_t first);
  void drawImages(const VectorCall& call);
  void compositeClip();
  void bindClipTarget();
  void markClipStencil();
  void clearClipStencil();
  void enableClipMarkTest();
  void drawClipQuad();

  GLCalls gl_;
  VectorGLProgramCache* programCache_;
  // The text atlas of the cache's share group, else one of this back end's.
  std::unique_ptr<TextAtlas> ownTextAtlas_;
  TextAtlas* textAtlas_;
  std::shared_ptr<const VectorGLPrograms> programs_;
  int32_t flags_;
  int32_t flipBase_;
  uint32_t frontFace_;
  uint32_t framebuffer_;
  uint32_t stencilRenderbuffer_;

  uint32_t program_ = 0;
  int32_t locViewSize_ = -1;
  int32_t locTex_ = -1;
  int32_t locRamp_ = -1;
  int32_t locFrag_ = -1;
  int32_t locFlipY_ = -1;
  uint32_t vertexBuffer_ = 0;
  uint32_t indexBuffer_ = 0;
  uint32_t spriteBuffer_ = 0;
  // A small program for runs of image draws: texture times the sprite's
  // alpha. A software rasteriser pays for every branch of the main shader
  // on every fragment; sprites cover most of a game's pixels.
  uint32_t spriteProgram_ = 0;
  int32_t spriteLocViewSize_ = -1;
  int32_t spriteLocTex_ = -1;
  int32_t spriteLocFlipY_ = -1;
  // Plain colours, stencil passes and clears (see isPlainBlock).
  uint32_t plainProgram_ = 0;
  int32_t plainLocViewSize_ = -1;
  int32_t plainLocFlipY_ = -1;
  int32_t plainLocColor_ = -1;
  int32_t plainLocStrokeMult_ = -1;
  // Texts in a plain colour (see VectorCall::plainText).
  uint32_t textProgram_ = 0;
  int32_t textLocViewSize_ = -1;
  int32_t textLocTex_ = -1;
  int32_t textLocFlipY_ = -1;

  std::vector<VectorTexture> textures_;
  int32_t lastTextureId_ = 0;
  float viewWidth_ = 0;
  float viewHeight_ = 0;

  std::vector<VectorCall> calls_;
  std::vector<VectorGLPath> paths_;
  std::vector<VectorVertex> verts_;
  std::vector<uint16_t> indices_;
  std::vector<IndexRun> runs_;
  int32_t runsBegun_ = 0;       // the first run of the range being built
  bool stripJoinable_ = false;  // the open run ends in a strip
  std::vector<FragUniforms> uniforms_;
  std::vector<SpriteVertex> sprites_;
  std::vector<std::unique_ptr<TextCommand>> textCommands_;
  std::vector<const TextCommand*> textBatch_;  // the run of texts drawn together
  std::vector<std::unique_ptr<ImageCommand>> imageCommands_;

  // Flush-time records that skip redundant GL calls.
  uint32_t boundTexture_ = 0;
  uint32_t stencilMask_ = 0;
  uint32_t stencilFunc_ = 0;
  int32_t stencilFuncRef_ = 0;
  uint32_t stencilFuncMask_ = 0;
  // While a call is drawn straight onto the target through the clip
  // stack's stencil mark: that bit (the lower bits stay the fills' winding
  // counts); 0 otherwise.
  uint32_t clipRef_ = 0;
  uint32_t blendRecord_[4] = {0, 0, 0, 0};
  int32_t lastUniformBlock_ = -1;  // the main program's
  uint32_t currentProgram_ = 0;
  float plainColor_[4] = {-1, -1, -1, -1};  // the plain program's uniforms
  float plainStrokeMult_ = -1;
  bool geometryBound_ = false;
  uint32_t boundBase_ = 0;

  std::unique_ptr<ClipTarget> clipTarget_;
  std::vector<VectorCall> clipStack_;
  std::vector<OpenClip> openClips_;

  MergeRecord merge_;
  int32_t lastFlipY_ = 0;
  size_t earlyFlushes_ = 0;
  std::function<void()> prepareEarlyFlush_;
};

}  // namespace vorel
