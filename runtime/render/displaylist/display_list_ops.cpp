/*
 * Carries out the display-list operations of one context's host: they find the list, the renderer
 * or a node by id, and answer a fallback where it is absent. initDisplayList builds the list and
 * its renderer, updateDisplayList feeds it commands, and the render functions meet in renderFrame,
 * which also gets the release queue emptied. Nodes live in the host's table and not in the list,
 * so ids resolve before the first init and across a second one.
 */
#include "runtime/render/displaylist/display_list_ops.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/node_factory.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_object.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_render_buffer.h"

namespace vorel {

namespace {

// Draws one node (or the stage) with a full begin/clear/render/end. Without
// a renderer nothing is drawn, but the frame's end still comes: releases
// that scripts queued must not pile up.
void renderFrame(DisplayListHost& host, DisplayObject* root, const DisplayMatrix& matrix) {
  DisplayListRenderer* renderer = displayListRenderer(host);
  if (!renderer) {
    if (!host.toldNoRenderer) {
      host.toldNoRenderer = true;
      logMessage(LOG_WARNING, "display list: no renderer in this build; nothing is drawn");
    }
    if (host.list) host.list->flushReleaseQueue();
    return;
  }
  renderer->begin();
  renderer->clear();
  // A null root still gets its begin, clear and end, so a missing stage yields a cleared frame and
  // the renderer's end still empties the release queue.
  if (root) renderer->render(root, matrix);
  renderer->end();
}

// The largest float prints as 39 digits, a point and 6 more; two of them with signs, the comma and
// the NUL need 96 bytes, so 128 is enough.
std::string formatPoint(const DisplayPoint& p) {
  char text[128];
  std::snprintf(text, sizeof text, "%f,%f", static_cast<double>(p.x), static_cast<double>(p.y));
  return text;
}

// Answers null without a list, even where the host's table could still resolve the id.
// DisplayTextMetrics does not derive from DisplayObject, so getting from one to the other takes a
// dynamic_cast; the kind test turns other nodes away first.
DisplayTextMetrics* textFieldOf(const DisplayListHost& host, int32_t id, const char* function) {
  if (!host.list) {
    logMessage(LOG_WARNING, "%s no displaylist!", function);
    return nullptr;
  }
  DisplayObject* node = displayObjectById(host, id);
  if (!node || node->kind() != kDisplayKindTextField) return nullptr;
  return dynamic_cast<DisplayTextMetrics*>(node);
}

}  // namespace

DisplayListRenderer* displayListRenderer(const DisplayListHost& host) {
  return host.list ? host.list->renderer() : nullptr;
}

DisplayListHost& displayListHostOf(NativeContext& context) {
  if (!context.displayListHost) context.displayListHost = ownLayer(new DisplayListHost());
  return *context.displayListHost;
}

namespace {

// The display list goes first (its queued releases run, its bitmap data is
// freed) while its renderer, and the renderer's GL context, still exist to
// free GL objects; the renderer is handed back for the caller to free last.
std::unique_ptr<DisplayListRenderer> destroyListKeepingRenderer(DisplayListHost& host) {
  std::unique_ptr<DisplayListRenderer> renderer = host.list ? host.list->takeRenderer() : nullptr;
  // reset stores null before it deletes, so code inside the list's destructor that asks
  // displayListRenderer(host) gets null, although the local variable keeps the renderer alive.
  host.list.reset();
  return renderer;
}

// The newest stage made before nrInit, if it still lives; asking forgets it.
DisplayStage* takeStageMadeBeforeInit(DisplayListHost& host) {
  // Looked up by id and not through a kept pointer, so a stage deleted in the meantime comes back
  // as null, as does the id 0 left by an earlier take.
  DisplayObject* node = displayObjectById(host, static_cast<int32_t>(host.stageMadeBeforeInit));
  host.stageMadeBeforeInit = 0;
  return dynamic_cast<DisplayStage*>(node);
}

}  // namespace

// Done in the destructor's body, while the members still exist: nodes being deleted take
// themselves out of host.objects.
DisplayListHost::~DisplayListHost() { destroyDisplayList(*this); }

void keepStageForInit(DisplayListHost& host, DisplayObject* node) {
  if (!host.list && dynamic_cast<DisplayStage*>(node)) host.stageMadeBeforeInit = node->id();
}

void addUpdateCallback(DisplayListHost& host, std::unique_ptr<DisplayUpdateCallback> callback) {
  if (callback) host.updateCallbacks.push_back(std::move(callback));
}

bool removeUpdateCallback(DisplayListHost& host, DisplayUpdateCallback* callback) {
  auto& list = host.updateCallbacks;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == callback) {
      // Taken out first: the callback may be running right now.
      std::unique_ptr<DisplayUpdateCallback> gone = std::move(*it);
      // The moved-from slot is empty, so erase deletes nothing. The callback dies when gone leaves
      // scope, after the vector is whole again.
      list.erase(it);
      return true;
    }
  }
  return false;
}

size_t updateCallbackCount(const DisplayListHost& host) { return host.updateCallbacks.size(); }

void initDisplayList(DisplayListHost& host, NativeContext* context) {
  if (host.list) {
    // A second nrInit: the earlier pair goes instead of leaking.
    logMessage(LOG_WARNING, "display list: initialised again; the earlier display list is freed");
    destroyListKeepingRenderer(host).reset();
  }
  host.list = std::make_unique<DisplayList>(host, context);
  DisplayList& list = *host.list;
  list.setCustomFonts(&host.customFonts);
  if (DisplayStage* stage = takeStageMadeBeforeInit(host)) list.setStage(stage);
  if (context) list.setView(context->viewMetrics);
  // The renderer comes last, so the factory receives a list that already has its fonts, any early
  // stage and, with a context, its view.
  if (host.rendererFactory) list.setRenderer(host.rendererFactory(list));
  if (context) context->displayListInitialised = true;
}

void setDisplayListRenderMode(int32_t) {}

// NaN becomes 0 first, because converting NaN to an integer is undefined. The view drops the
// fraction and the renderer keeps it: width 100.5 at canvas scale 1.5 gives 150.75, stored as 150
// in the view and passed on as 150.75.
void resizeDisplayList(DisplayListHost& host, NativeContext* context, float width, float height) {
  if (std::isnan(width)) width = 0;
  if (std::isnan(height)) height = 0;
  float w = width, h = height;
  if (context) {
    ViewMetrics& view = context->viewMetrics;
    w *= view.getCanvasScaleX();
    h *= view.getCanvasScaleY();
    view.setCanvasWidth(static_cast<int32_t>(w));
    view.setCanvasHeight(static_cast<int32_t>(h));
  }
  if (DisplayListRenderer* renderer = displayListRenderer(host)) renderer->resize(w, h);
}

void updateDisplayList(DisplayListHost& host, const uint8_t* bytes, size_t size) {
  DisplayList* list = host.list.get();
  if (!list) {
    logMessage(LOG_WARNING, "display list: nrUpdate before nrInit; buffer ignored");
    return;
  }
  list->applyCommands(bytes, size);
}

void updateCallbackList(DisplayListHost& host, float milliseconds) {
  // Indexed and not iterated, since a callback that adds another may make the vector reallocate;
  // the newcomer lands at the end and runs in this same pass.
  auto& list = host.updateCallbacks;
  // A callback may remove itself or others: the length is read again before
  // each step.
  for (size_t i = 0; i < list.size(); ++i) list[i]->invoke(milliseconds);
}

void customRender(DisplayListHost& host) {
  DisplayList* list = host.list.get();
  if (!list) return;
  DisplayMatrix matrix;
  matrix.a = list->stageScaleX();
  matrix.d = list->stageScaleY();
  DisplayStage* stage = list->stage();
  if (!stage) logMessage(LOG_ERROR, "%s render root is nullptr", "customRender");
  renderFrame(host, stage, matrix);
}

// With useOffset the node's point (offsetX, offsetY) lands on the origin: scale 2 and offset (10,
// 5) give a translation of (-20, -10), and 2 * 10 - 20 = 0. An unknown id returns before any frame
// is begun.
void renderDisplayObject(DisplayListHost& host, int32_t id, float scale, bool useOffset, float offsetX, float offsetY) {
  DisplayObject* node = displayObjectById(host, id);
  if (!node) return;
  float ox = 0, oy = 0;
  if (useOffset) {
    ox = -offsetX;
    oy = -offsetY;
  } else {
    // Called for its side effect of refreshing the bounds stored on the node; the returned
    // rectangle is dropped and the translation stays 0.
    node->measureBounds(false);
  }
  DisplayMatrix matrix{scale, 0, 0, scale, ox * scale, oy * scale};
  renderFrame(host, node, matrix);
}

void renderDisplayObject2(DisplayListHost& host, int32_t id, float x, float y) {
  DisplayObject* node = displayObjectById(host, id);
  if (!node) return;
  renderFrame(host, node, DisplayMatrix{1, 0, 0, 1, x, y});
}

void sendTextFieldData() { logMessage(LOG_ERROR, "%s DEPRECATE TEXTFIELD INTERFACE !! ", "sendTextFieldData"); }

std::string localToGlobal(DisplayListHost& host, int32_t id, float x, float y) {
  DisplayObject* node = displayObjectById(host, id);
  return node ? formatPoint(node->localToGlobal(x, y)) : "0,0";
}

std::string globalToLocal(DisplayListHost& host, int32_t id, float x, float y) {
  DisplayObject* node = displayObjectById(host, id);
  return node ? formatPoint(node->globalToLocal(x, y)) : "0,0";
}

void getRenderPixels(DisplayListHost& host, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out,
                     size_t size) {
  // Without a renderer, out is left as it was, so a caller that reads it regardless must fill it
  // beforehand.
  DisplayListRenderer* renderer = displayListRenderer(host);
  if (renderer && out) renderer->getPixels(x, y, width, height, out, size);
}

void activeRenderBuffer(DisplayListHost& host, int32_t renderBufferId, int32_t width, int32_t height) {
  if (DisplayListRenderer* renderer = displayListRenderer(host)) renderer->activeBuffer(renderBufferId, width, height);
}

void setCustomFont(DisplayListHost& host, const std::string& family, const std::string& path) {
  host.customFonts[family] = path;
}

std::string customFontPath(DisplayListHost& host, const std::string& family) {
  return customFontPathIn(host.customFonts, family);
}

// The size of the field itself, where getTextWidth answers for the text laid out in it. -1 stands
// alike for no list, an unknown id and a node that is no text field.
float getTextFieldWidth(DisplayListHost& host, int32_t id) {
  if (!host.list) {
    logMessage(LOG_WARNING, "%s no displaylist!", "getTextFieldWidth");
    return -1;
  }
  DisplayObject* node = displayObjectById(host, id);
  return node && node->kind() == kDisplayKindTextField ? node->getWidth() : -1;
}

float getTextFieldHeight(DisplayListHost& host, int32_t id) {
  if (!host.list) {
    logMessage(LOG_WARNING, "%s no displaylist!", "getTextFieldHeight");
    return -1;
  }
  DisplayObject* node = displayObjectById(host, id);
  return node && node->kind() == kDisplayKindTextField ? node->getHeight() : -1;
}

float getTextWidth(DisplayListHost& host, int32_t id) {
  DisplayTextMetrics* field = textFieldOf(host, id, "getTextWidth");
  return field ? field->layoutTextWidth() : -1;
}

float getTextHeight(DisplayListHost& host, int32_t id) {
  DisplayTextMetrics* field = textFieldOf(host, id, "getTextHeight");
  return field ? field->textHeight() : -1;
}

// Also run by the host's destructor; after an earlier call it finds a null list and no callbacks
// or nodes left.
void destroyDisplayList(DisplayListHost& host) {
  host.customFonts.clear();
  // Callbacks hold nodes that are about to go.
  host.updateCallbacks.clear();
  // The display list first, then what scripts left in the host's tables,
  // while the renderer still exists; the renderer last.
  std::unique_ptr<DisplayListRenderer> renderer = destroyListKeepingRenderer(host);
  host.stageMadeBeforeInit = 0;  // its id is about to name nothing
  releaseAllDisplayObjects(host);
  releaseAllDisplayFilters(host);
  releaseAllDisplayRenderBuffers(host);
  renderer.reset();
}

}  // namespace vorel
