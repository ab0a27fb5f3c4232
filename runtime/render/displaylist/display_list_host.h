#pragma once
// What one native context keeps for its display list between script calls:
// the display list (which owns its renderer), the custom-font map, a stage made before nrInit and the renderer factory.
// The context owns it (NativeContext::displayListHost, made at the first
// display-list call), so two contexts in one process keep two. The
// operations of display_list_ops.h read and set it. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_ops.h"

namespace vorel {

class NativeContext;

struct DisplayListHost {
  DisplayListHost() = default;
  // Frees the display list (its queued releases run, the renderer goes
  // last); what stays in the node, filter and
  // render-buffer tables is destroyDisplayList's.
  ~DisplayListHost();
  DisplayListHost(const DisplayListHost&) = delete;
  DisplayListHost& operator=(const DisplayListHost&) = delete;

  // Null before nrInit and after teardown.
  std::unique_ptr<DisplayList> list;
  std::map<std::string, std::string> customFonts;
  // The id of the newest stage made while no display list existed.
  uint32_t stageMadeBeforeInit = 0;
  // Makes nrInit's renderer (null: the list draws nothing).
  DisplayListRendererFactory rendererFactory = nullptr;
  // "no renderer in this build" was logged for this context.
  bool toldNoRenderer = false;
};

// The context's host, made on first use.
DisplayListHost& displayListHostOf(NativeContext& context);

}  // namespace vorel
