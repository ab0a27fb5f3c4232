#pragma once
// The native operations behind the display-list functions of vorel_native
// (nrInit, nrResize, nrUpdate, nrRender ...), on the display list of one
// context and what it keeps (DisplayListHost, display_list_host.h). Main
// thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/render/displaylist/display_geometry.h"

namespace vorel {

class DisplayList;
class NativeContext;
class DisplayObject;
class DisplayRenderBuffer;
struct DisplayListHost;

// How text fields measure text: the renderer's text canvas, or a measurer
// a test gives the display list.
class DisplayTextMeasurer {
 public:
  virtual ~DisplayTextMeasurer() = default;
  virtual float measure(std::string_view text, const std::string& family, bool bold, bool italic, float size) = 0;
  // Bytes of the longest prefix within width; -1 when all of it fits.
  virtual int32_t cut(std::string_view text, const std::string& family, bool bold, bool italic, float width,
                      float size) = 0;
};

// What the display list needs of its GL renderer. The renderer draws the
// node tree into its render target between begin and end; end executes the
// frame's commands and then empties the display list's release queue.
class DisplayListRenderer {
 public:
  virtual ~DisplayListRenderer() = default;
  virtual void begin() = 0;
  virtual void clear() = 0;
  virtual void render(DisplayObject* root, const DisplayMatrix& matrix) = 0;
  virtual void end() = 0;
  // A size given before the renderer has its GL context is kept and applied
  // when it gets one.
  virtual void resize(float width, float height) = 0;
  // RGBA pixels of the active target into out (at most `size` bytes).
  virtual void getPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, size_t size) = 0;
  // Render-buffer id 0 selects the screen.
  virtual void activeBuffer(int32_t renderBufferId, int32_t width, int32_t height) = 0;
  // A new render buffer on the renderer's GL context (in the render-buffer
  // table), or null.
  virtual DisplayRenderBuffer* createRenderBuffer() = 0;
  // What measures the text of the fields it draws (nrInit hands it to the
  // display list), or null.
  virtual DisplayTextMeasurer* textMeasurer() { return nullptr; }
};

// Made by nrInit for the new display list (the host's factory). Without a
// factory (a build with no display-list renderer) the display list works
// without drawing: render calls only empty the release queue.
using DisplayListRendererFactory = std::unique_ptr<DisplayListRenderer> (*)(DisplayList& displayList);
// The host's display list's renderer, or null.
DisplayListRenderer* displayListRenderer(const DisplayListHost& host);

// A per-tick callback (a running particle system's update).
class DisplayUpdateCallback {
 public:
  virtual ~DisplayUpdateCallback() = default;
  virtual void invoke(float milliseconds) = 0;
};
// The host owns its callbacks (a running particle system registers with the
// host of its node).
void addUpdateCallback(DisplayListHost& host, std::unique_ptr<DisplayUpdateCallback> callback);
// Removes (and deletes) the callback; false when it is not in the host's list.
bool removeUpdateCallback(DisplayListHost& host, DisplayUpdateCallback* callback);
size_t updateCallbackCount(const DisplayListHost& host);

// Text metrics that text-field nodes answer.
class DisplayTextMetrics {
 public:
  virtual float layoutTextWidth() = 0;
  virtual float textHeight() = 0;

 protected:
  ~DisplayTextMetrics() = default;
};

// nrInit: a new display list and renderer become the host's (the renderer
// measures the list's text) and the context's display-list
// flag is set. The host's earlier display list is destroyed first (its
// queued releases run and its bitmap data is freed); nodes and filters,
// which scripts still hold, stay. A stage made before (keepStageForInit)
// becomes the render root.
void initDisplayList(DisplayListHost& host, NativeContext* context);
// A stage node made while the host has no display list is kept for nrInit;
// other nodes are left alone.
void keepStageForInit(DisplayListHost& host, DisplayObject* node);
void setDisplayListRenderMode(int32_t mode);
// nrResize: the size times the context's canvas scale becomes its view's
// canvas size and the renderer's size (without a context: the size as it
// is, to the renderer only).
void resizeDisplayList(DisplayListHost& host, NativeContext* context, float width, float height);
// nrUpdate: decodes a command buffer into the host's display list.
void updateDisplayList(DisplayListHost& host, const uint8_t* bytes, size_t size);
void updateCallbackList(DisplayListHost& host, float milliseconds);
// nrRender: the stage at the display list's stage scale.
void customRender(DisplayListHost& host);
void renderDisplayObject(DisplayListHost& host, int32_t id, float scale, bool useOffset, float offsetX, float offsetY);
void renderDisplayObject2(DisplayListHost& host, int32_t id, float x, float y);
void sendTextFieldData();
// "X,Y" with six fractional digits; "0,0" for an unknown id.
std::string localToGlobal(DisplayListHost& host, int32_t id, float x, float y);
std::string globalToLocal(DisplayListHost& host, int32_t id, float x, float y);
void getRenderPixels(DisplayListHost& host, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, size_t size);
void activeRenderBuffer(DisplayListHost& host, int32_t renderBufferId, int32_t width, int32_t height);
void setCustomFont(DisplayListHost& host, const std::string& family, const std::string& path);
// The file of a custom font family, or "" when none was set.
std::string customFontPath(DisplayListHost& host, const std::string& family);
float getTextFieldWidth(DisplayListHost& host, int32_t id);
float getTextFieldHeight(DisplayListHost& host, int32_t id);
float getTextWidth(DisplayListHost& host, int32_t id);
float getTextHeight(DisplayListHost& host, int32_t id);

// Runtime stop: the host's display list, every node, filter and render
// buffer still in their tables, the update callbacks, the host's custom
// fonts and the renderer.
void destroyDisplayList(DisplayListHost& host);

}  // namespace vorel
