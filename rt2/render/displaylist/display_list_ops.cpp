/*
 * Connects the runtime to its single display list: set-up and tear-down, command buffers, tick
 * callbacks, drawing, and queries by node id. Initialisation builds the list, makes it current,
 * hands it a stage made earlier and asks the installed factory for a renderer, so the factory has
 * to be set first for anything to be drawn. Command buffers then go to the current list, and
 * drawing passes the stage or a single node to that list's renderer. The callback list and the
 * font map live apart from the display list: they survive a second initialisation and are emptied
 * at tear-down.
 */
#include "rt2/render/displaylist/display_list_ops.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/foundation/log.h"
#include "rt2/core/native_context.h"
#include "rt2/core/view_metrics.h"
#include "rt2/render/displaylist/display_list.h"
#include "rt2/render/displaylist/node_factory.h"
#include "rt2/render/displaylist/display_container.h"
#include "rt2/render/displaylist/display_object.h"
#include "rt2/render/displaylist/display_filter.h"
#include "rt2/render/displaylist/display_render_buffer.h"

namespace vorel {

namespace {

DisplayListRendererFactory rendererFactory = nullptr;
// Owns the list. The rest of the code reaches it through currentDisplayList(), which is given the
// raw pointer, so the two have to be changed together.
std::unique_ptr<DisplayList> displayList;
std::vector<std::unique_ptr<DisplayUpdateCallback>>& callbacks() {
  static std::vector<std::unique_ptr<DisplayUpdateCallback>> list;
  return list;
}
std::map<std::string, std::string>& customFonts() {
  static std::map<std::string, std::string> fonts;
  return fonts;
}

// Draws one node (or the stage) with a full begin/clear/render/end. Without
// a renderer nothing is drawn, but the frame's end still comes: releases
// that scripts queued must not pile up.
void renderFrame(DisplayObject* root, const DisplayMatrix& matrix) {
  DisplayListRenderer* renderer = currentDisplayListRenderer();
  if (!renderer) {
    // Warns once per process, since this path is taken on every frame when there is no renderer.
    static bool told = false;
    if (!told) {
      told = true;
      logMessage(LOG_WARNING, "display list: no renderer in this build; nothing is drawn");
    }
    if (DisplayList* list = currentDisplayList()) list->flushReleaseQueue();
    return;
  }
  renderer->begin();
  renderer->clear();
  // A null root still gets begin, clear and end, which leaves an empty frame instead of the
  // previous picture.
  if (root) renderer->render(root, matrix);
  renderer->end();
}

// %f gives six decimals, so (1.5, 2) becomes "1.500000,2.000000". The largest float takes 47
// characters with its sign, so two of them and the comma fit in the 128 bytes.
std::string formatPoint(const DisplayPoint& p) {
  char text[128];
  std::snprintf(text, sizeof text, "%f,%f", static_cast<double>(p.x), static_cast<double>(p.y));
  return text;
}

// The node with this id as text metrics, or null when there is no list, no such node or a node of
// another kind. Only the missing list is logged, under the caller's name.
DisplayTextMetrics* textFieldOf(int32_t id, const char* function) {
  if (!currentDisplayList()) {
    logMessage(LOG_WARNING, "%s no displaylist!", function);
    return nullptr;
  }
  DisplayObject* node = displayObjectById(id);
  if (!node || node->kind() != kDisplayKindTextField) return nullptr;
  return dynamic_cast<DisplayTextMetrics*>(node);
}

}  // namespace

void setDisplayListRendererFactory(DisplayListRendererFactory factory) { rendererFactory = factory; }
DisplayListRendererFactory displayListRendererFactory() { return rendererFactory; }
DisplayListRenderer* currentDisplayListRenderer() {
  DisplayList* list = currentDisplayList();
  return list ? list->renderer() : nullptr;
}

namespace {

// The display list goes first (its queued releases run, its bitmap data is
// freed) while its renderer, and the renderer's GL context, still exist to
// free GL objects; the renderer is handed back for the caller to free last.
std::unique_ptr<DisplayListRenderer> destroyListKeepingRenderer() {
  // The renderer is detached before the reset, otherwise the list would still hold it while being
  // destroyed.
  std::unique_ptr<DisplayListRenderer> renderer = displayList ? displayList->takeRenderer() : nullptr;
  displayList.reset();
  return renderer;
}

}  // namespace

void addUpdateCallback(std::unique_ptr<DisplayUpdateCallback> callback) {
  if (callback) callbacks().push_back(std::move(callback));
}

bool removeUpdateCallback(DisplayUpdateCallback* callback) {
  auto& list = callbacks();
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Compares addresses only, so a pointer that is not in the list, even a stale one, is never
    // dereferenced and gives false.
    if (it->get() == callback) {
      // Taken out first: the callback may be running right now.
      std::unique_ptr<DisplayUpdateCallback> gone = std::move(*it);
      // The callback itself is destroyed on return, after the erase, so a destructor that looks at
      // the list finds it already consistent.
      list.erase(it);
      return true;
    }
  }
  return false;
}

size_t updateCallbackCount() { return callbacks().size(); }

void initDisplayList(NativeContext* context) {
  if (displayList) {
    // A second nrInit: the earlier pair goes instead of leaking.
    logMessage(LOG_WARNING, "display list: initialised again; the earlier display list is freed");
    // Dropping the returned renderer here frees it after its list, and both are gone before the
    // new pair is built.
    destroyListKeepingRenderer().reset();
  }
  displayList = std::make_unique<DisplayList>(context);
  setCurrentDisplayList(displayList.get());
  if (DisplayStage* stage = takeStageMadeBeforeInit()) displayList->setStage(stage);
  if (context) displayList->setView(context->viewMetrics);
  // Runs after the stage and the view are in place, so the factory receives a list that already
  // has them. Without a factory the list works but draws nothing.
  if (rendererFactory) displayList->setRenderer(rendererFactory(*displayList));
  if (context) context->displayListInitialised = true;
}

// The mode is accepted and ignored.
void setDisplayListRenderMode(int32_t) {}

void resizeDisplayList(NativeContext* context, float width, float height) {
  // NaN becomes 0 because converting NaN to an integer below would be undefined behaviour.
  if (std::isnan(width)) width = 0;
  if (std::isnan(height)) height = 0;
  float w = width, h = height;
  if (context) {
    ViewMetrics& view = context->viewMetrics;
    w *= view.getCanvasScaleX();
    h *= view.getCanvasScaleY();
    // The view keeps whole pixels, cut towards zero, while the renderer is passed the unrounded
    // product: width 100.5 at scale 1.5 stores 150 and passes 150.75. Without a context the size
    // is passed on unscaled.
    view.setCanvasWidth(static_cast<int32_t>(w));
    view.setCanvasHeight(static_cast<int32_t>(h));
  }
  if (DisplayListRenderer* renderer = currentDisplayListRenderer()) renderer->resize(w, h);
}

void updateDisplayList(const uint8_t* bytes, size_t size) {
  DisplayList* list = currentDisplayList();
  if (!list) {
    logMessage(LOG_WARNING, "display list: nrUpdate before nrInit; buffer ignored");
    return;
  }
  list->applyCommands(bytes, size);
}

void updateCallbackList(float milliseconds) {
  auto& list = callbacks();
  // A callback may remove itself or others: the length is read again before
  // each step.
  for (size_t i = 0; i < list.size(); ++i) list[i]->invoke(milliseconds);
}

void customRender() {
  DisplayList* list = currentDisplayList();
  if (!list) return;
  DisplayMatrix matrix;
  matrix.a = list->stageScaleX();
  matrix.d = list->stageScaleY();
  DisplayStage* stage = list->stage();
  // Logged but not fatal: the frame below is still begun, cleared and ended.
  if (!stage) logMessage(LOG_ERROR, "%s render root is nullptr", "customRender");
  renderFrame(stage, matrix);
}

void renderDisplayObject(int32_t id, float scale, bool useOffset, float offsetX, float offsetY) {
  DisplayObject* node = displayObjectById(id);
  if (!node) return;
  float ox = 0, oy = 0;
  if (useOffset) {
    ox = -offsetX;
    oy = -offsetY;
  } else {
    // Without an explicit offset the node's bounds are measured before drawing, and the
    // translation stays 0.
    node->measureBounds(false);
  }
  // The offset is scaled too, so the given point lands on the origin: scale 2 with offset (10, 5)
  // gives the translation (-20, -10), and 2 * 10 - 20 = 0.
  DisplayMatrix matrix{scale, 0, 0, scale, ox * scale, oy * scale};
  renderFrame(node, matrix);
}

// Here x and y are the translation itself, neither negated nor scaled as the offset of
// renderDisplayObject is.
void renderDisplayObject2(int32_t id, float x, float y) {
  DisplayObject* node = displayObjectById(id);
  if (!node) return;
  renderFrame(node, DisplayMatrix{1, 0, 0, 1, x, y});
}

void sendTextFieldData() { logMessage(LOG_ERROR, "%s DEPRECATE TEXTFIELD INTERFACE !! ", "sendTextFieldData"); }

// An unknown id gives the short form "0,0", not the six-decimal text of a real point.
std::string localToGlobal(int32_t id, float x, float y) {
  DisplayObject* node = displayObjectById(id);
  return node ? formatPoint(node->localToGlobal(x, y)) : "0,0";
}

std::string globalToLocal(int32_t id, float x, float y) {
  DisplayObject* node = displayObjectById(id);
  return node ? formatPoint(node->globalToLocal(x, y)) : "0,0";
}

// Without a renderer the caller's buffer is left untouched, so it should be filled beforehand if
// its content matters.
void getRenderPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, size_t size) {
  DisplayListRenderer* renderer = currentDisplayListRenderer();
  if (renderer && out) renderer->getPixels(x, y, width, height, out, size);
}

void activeRenderBuffer(int32_t renderBufferId, int32_t width, int32_t height) {
  if (DisplayListRenderer* renderer = currentDisplayListRenderer()) renderer->activeBuffer(renderBufferId, width, height);
}

// A later path for the same family replaces the earlier one.
void setCustomFont(const std::string& family, const std::string& path) { customFonts()[family] = path; }

std::string customFontPath(const std::string& family) {
  // Looked up with find, since operator[] would add an empty entry for each unknown family.
  auto it = customFonts().find(family);
  return it == customFonts().end() ? std::string() : it->second;
}

// The width of the field as a node, whereas getTextWidth gives that of the laid-out text. In these
// four queries -1 means that there is no such text field.
float getTextFieldWidth(int32_t id) {
  if (!currentDisplayList()) {
    logMessage(LOG_WARNING, "%s no displaylist!", "getTextFieldWidth");
    return -1;
  }
  DisplayObject* node = displayObjectById(id);
  return node && node->kind() == kDisplayKindTextField ? node->getWidth() : -1;
}

float getTextFieldHeight(int32_t id) {
  if (!currentDisplayList()) {
    logMessage(LOG_WARNING, "%s no displaylist!", "getTextFieldHeight");
    return -1;
  }
  DisplayObject* node = displayObjectById(id);
  return node && node->kind() == kDisplayKindTextField ? node->getHeight() : -1;
}

float getTextWidth(int32_t id) {
  DisplayTextMetrics* field = textFieldOf(id, "getTextWidth");
  return field ? field->layoutTextWidth() : -1;
}

float getTextHeight(int32_t id) {
  DisplayTextMetrics* field = textFieldOf(id, "getTextHeight");
  return field ? field->textHeight() : -1;
}

void destroyDisplayList() {
  customFonts().clear();
  // Callbacks hold nodes that are about to go.
  callbacks().clear();
  // The display list first, then what scripts left in the process-wide
  // tables, while the renderer still exists; the renderer last.
  std::unique_ptr<DisplayListRenderer> renderer = destroyListKeepingRenderer();
  // The list is already freed, so the raw pointer must not stay current while the releases below
  // run.
  setCurrentDisplayList(nullptr);
  takeStageMadeBeforeInit();  // its id is about to name nothing
  releaseAllDisplayObjects();
  releaseAllDisplayFilters();
  releaseAllDisplayRenderBuffers();
  renderer.reset();
}

}  // namespace vorel
