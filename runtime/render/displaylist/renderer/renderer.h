#pragma once
// The display-list renderer, GL-free part: the traversal that walks the
// node tree once per render and records vertices, indices and render
// commands (RenderCommandBuffer), with transforms, alpha, tint, blend
// modes, masks, scroll rectangles, filters and cached bitmaps. The GL
// renderer (OpenGLRenderer) derives from it, executes the commands and
// paints text fields and vector graphics into textures.
//
// Used alone (tests, tools) it records without drawing: its end only
// closes the last batch, and the recorded words stay readable until the
// next begin. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/display_geometry.h"
#include "runtime/render/displaylist/renderer/render_command_buffer.h"
#include "runtime/render/displaylist/renderer/render_target.h"

namespace vorel {

class CanvasRenderingContext2D;
class DisplayList;
class DisplayBitmap;
class DisplayBitmapData;
class DisplayBitmapNode;
class DisplayObject;
class DisplayGraphics;
class DisplayMesh;
class DisplayParticleSystem;
class DisplayTextField;

class Renderer : public DisplayListRenderer, private DisplayTextMeasurer {
 public:
  explicit Renderer(DisplayList& displayList);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // ---- DisplayListRenderer ----
  void begin() override;
  void clear() override { commands.clear(); }
  void render(DisplayObject* root, const DisplayMatrix& matrix) override;
  void end() override;
  void resize(float width, float height) override;
  void getPixels(int32_t, int32_t, int32_t, int32_t, uint8_t*, size_t) override {}
  void activeBuffer(int32_t, int32_t, int32_t) override {}
  // A plain render buffer (no GL objects): ids for the recorded commands.
  DisplayRenderBuffer* createRenderBuffer() override;
  // Measures with the text canvas (without one: the fallback widths).
  DisplayTextMeasurer* textMeasurer() override { return this; }

  // A fresh screen target, made current.
  virtual void init();
  // The text canvas; none without GL.
  virtual CanvasRenderingContext2D* getContext() { return nullptr; }

  // ---- traversal ----
  // Each returns the drawing passes it added (0: nothing drawn).
  int32_t drawDisplayObject(DisplayObject* node, RenderTarget* target, float ox, float oy);
  int32_t drawWithFilter(DisplayObject* node, RenderTarget* target, float ox, float oy);
  int32_t drawWithClip(DisplayObject* node, RenderTarget* target, float ox, float oy);
  int32_t drawWithScrollRect(DisplayObject* node, RenderTarget* target, float ox, float oy);

  // Vertices and indices of one textured quad in the current target:
  // source rectangle in texture pixels, destination in the current node's
  // space (plus the renderer offset).
  void emitQuad(bool rotated, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh,
                float textureWidth, float textureHeight);
  // A triangle list: uv and position pairs, indices into them. False (and
  // nothing written) when the mesh can never fit into one render.
  bool emitMesh(const float* uvs, const float* positions, size_t vertexCount, const float* indexValues,
                size_t indexCount, bool rotated, const float source[4], const float destination[4],
                float textureWidth, float textureHeight);

  std::unique_ptr<RenderTarget> createRenderTarget(float width, float height);
  void switchTarget(RenderTarget* target);
  void drawTargetTexture(RenderTarget* target);
  void pushMaskRect(float x, float y, float w, float h);
  void popMaskRect(float x, float y, float w, float h);

  int32_t drawBitmap(DisplayBitmap* bitmap);
  int32_t drawBitmapNode(DisplayBitmapNode* node);
  int32_t drawMesh(DisplayMesh* mesh);
  int32_t drawParticles(DisplayParticleSystem* system, float ox, float oy);
  // Paint a node's content into its own texture; the GL renderer does it,
  // the base paints nothing (0).
  virtual int32_t renderTextFieldTexture(DisplayTextField*) { return 0; }
  virtual int32_t renderGraphicsTexture(DisplayGraphics*) { return 0; }
  // Gives the bitmap data's texture the smoothing when it has a texture
  // whose smoothing differs; true when it changed (command 27 follows).
  virtual bool updateTextureSmoothing(DisplayBitmapData*, bool) { return false; }

  // ---- state ----
  RenderCommandBuffer commands;
  int32_t currentBlendMode = 0;
  RenderTarget* currentTarget = nullptr;
  std::unique_ptr<RenderTarget> screenTarget;
  int32_t maxQuadsPerBatch = 4096;
  float offsetX = 0, offsetY = 0;
  int32_t totalVertexFloats = 1, totalIndices = 1;
  DisplayList* displayList = nullptr;
  // The host of the list: the tables the frame's ids name (it outlives the
  // list, and the renderer, which goes last at teardown).
  DisplayListHost& host;

  // Counters of the last render (benchmarks, tests): nodes drawn directly
  // and renders executed because the arrays filled up.
  int32_t nodesDrawn = 0;
  int32_t midRenderFlushes = 0;

 protected:
  // Closes the open batch and finishes the words; the GL renderer executes.
  void closeCommands();
  // True between render's start and its end: executing then must not free
  // queued nodes, which the rest of the traversal may still reach.
  bool traversing() const { return traversalDepth_ > 0; }

 private:
  // DisplayTextMeasurer, on the text canvas.
  float measure(std::string_view text, const std::string& family, bool bold, bool italic, float size) override;
  int32_t cut(std::string_view text, const std::string& family, bool bold, bool italic, float width,
              float size) override;

  void drawChildren(DisplayObject* node, RenderTarget* target, float ox, float oy, int32_t* passes);
  int32_t drawCached(DisplayObject* node, RenderTarget* target, float ox, float oy);
  int32_t drawTextField(DisplayTextField* field, RenderTarget* target, float ox, float oy);
  int32_t drawGraphicsNode(DisplayGraphics* graphics, RenderTarget* target, float ox, float oy);
  void drawBitmapRegion(DisplayBitmap* bitmap, bool fromRenderBuffer, float sx, float sy, float sw, float sh, float dx,
                        float dy, float dw, float dh);
  void writeDraw(int32_t bitmapDataId, int32_t triangles, int32_t sourceKind);
  // Ends and executes the render so far and begins again, keeping the target.
  void flushArrays();
  uint32_t packColour() const;

  int32_t traversalDepth_ = 0;
  // How deep drawDisplayObject recursed: a tree deeper than its limit
  // (only a broken script builds one) is cut off, not the stack.
  int drawDepth_ = 0;
};

}  // namespace vorel
