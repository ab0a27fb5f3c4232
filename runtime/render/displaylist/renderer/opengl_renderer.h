#pragma once
// The display-list renderer on GL: a WebGL context of its own (no canvas
// element) that replays the recorded render commands, its shader programs,
// the textures of bitmap data, the render buffers, and a Canvas 2D
// context without canvas element (the text canvas) that paints text
// fields and vector graphics into their textures. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/core/core_object.h"
#include "runtime/render/displaylist/renderer/renderer.h"

namespace vorel {

class GLRenderBuffer;
class GraphicsPath;
class NativeContext;
class DisplayFilter;
class ProgramCache;
class RenderProgram;
class WebGLBuffer;
class WebGLRenderingContext;
class WebGLTexture;

class OpenGLRenderer : public Renderer {
 public:
  // Runs init: the WebGL context, programs and buffers.
  explicit OpenGLRenderer(DisplayList& displayList);
  ~OpenGLRenderer() override;

  void begin() override;
  void end() override;
  void resize(float width, float height) override;
  void getPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, size_t size) override;
  void activeBuffer(int32_t renderBufferId, int32_t width, int32_t height) override;
  DisplayRenderBuffer* createRenderBuffer() override;
  void init() override;
  CanvasRenderingContext2D* getContext() override;
  int32_t renderTextFieldTexture(DisplayTextField* field) override;
  int32_t renderGraphicsTexture(DisplayGraphics* graphics) override;
  bool updateTextureSmoothing(DisplayBitmapData* data, bool smooth) override;

  // Replays the recorded commands; at the end of a render (not in the
  // middle of a traversal) it then empties the release queue.
  void execute();
  void setViewport(float width, float height);
  // Draws into the render buffer from now on (null: the screen).
  void bindRenderBuffer(GLRenderBuffer* buffer);
  // The texture of a bitmap data, made on first use; null when there is
  // none to be had.
  WebGLTexture* getTexture(int32_t bitmapDataId);
  // Builds and paints graphics paths on the text canvas.
  void drawGraphicsCommands(const std::vector<std::unique_ptr<GraphicsPath>>& paths);

  WebGLRenderingContext* webgl() const { return webgl_.get(); }
  ProgramCache* programs() const { return programs_.get(); }
  float viewportWidth() const { return viewportWidth_; }
  float viewportHeight() const { return viewportHeight_; }
  // Draw calls issued by the last execute.
  uint32_t drawCalls() const { return drawCalls_; }
  // Tests: render buffers made from now on keep the stencil alone even where
  // packed depth-stencil storage exists.
  void forceSeparateDepthStencil(bool on) { separateDepthStencil_ = on; }

 private:
  GLRenderBuffer* renderBufferById(int32_t id) const;
  void prepareFrameState();
  void bindTarget(int32_t id, float width, float height);
  void useRenderProgram(RenderProgram* program);
  void setUniforms(RenderProgram* program, DisplayFilter* filter, float textureWidth, float textureHeight);
  void drawTextured(WebGLTexture* texture, int32_t triangles, int32_t offset);
  void drawFiltered(WebGLTexture* texture, int32_t triangles, DisplayFilter* filter, float textureWidth,
                    float textureHeight, int32_t offset);
  void drawElements(int32_t count, int32_t offset);
  void stencilMask(bool push, int32_t level, int32_t offset);
  void uploadQuadIndices();
  void setBlendMode(int32_t mode);
  // Bitmap data asked for while its image was loading: once it has loaded,
  // the nodes showing it draw again (a cached container too).
  void invalidateLoadedImages();

  ObjectRef<WebGLRenderingContext> webgl_;
  std::unique_ptr<ProgramCache> programs_;
  ObjectRef<WebGLBuffer> vertexBuffer_;
  ObjectRef<WebGLBuffer> indexBuffer_;
  ObjectRef<CanvasRenderingContext2D> textCanvas_;
  NativeContext* context_ = nullptr;
  int32_t activeRenderBufferId_ = 0;
  int32_t boundRenderBufferId_ = 0;
  RenderProgram* currentProgram_ = nullptr;
  bool quadIndicesBound_ = true;
  bool useOwnIndices_ = false;
  float viewportWidth_ = 2, viewportHeight_ = 2;
  float pendingWidth_ = 0, pendingHeight_ = 0;
  bool pendingResize_ = false;
  uint32_t drawCalls_ = 0;
  bool separateDepthStencil_ = false;
  std::vector<float> scratch_;
  std::vector<int32_t> scratchInts_;
  std::vector<int32_t> loadingImages_;  // bitmap data ids
};

// The factory nrInit uses (a display-list host's rendererFactory).
std::unique_ptr<DisplayListRenderer> makeOpenGLRenderer(DisplayList& displayList);

}  // namespace vorel
