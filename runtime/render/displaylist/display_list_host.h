#pragma once
// What one native context keeps for its display list between script calls:
// the display list (which owns its renderer), the tables of the nodes,
// filters and render buffers its scripts name by id, the running particle
// systems' update callbacks, the custom-font map, a stage made before nrInit
// and the renderer factory. The context owns it (NativeContext::
// displayListHost, made at the first display-list call), so two contexts in
// one process keep two, and one's ids never name the other's objects. The
// operations of display_list_ops.h read and set it. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/id_table.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_ops.h"

namespace vorel {

class NativeContext;

struct DisplayListHost {
  DisplayListHost() = default;
  // Everything still here goes as destroyDisplayList frees it.
  ~DisplayListHost();
  DisplayListHost(const DisplayListHost&) = delete;
  DisplayListHost& operator=(const DisplayListHost&) = delete;

  // Null before nrInit and after teardown. The nodes and filters below
  // outlive it: scripts hold them across nrInit.
  std::unique_ptr<DisplayList> list;
  // Nodes, filters and render buffers by id; each one adds itself to its
  // host's table and leaves it as it goes.
  IdTable objects;
  IdTable filters;
  IdTable renderBuffers;
  // Per-tick callbacks of the running particle systems (nrUpdateCallbackList).
  std::vector<std::unique_ptr<DisplayUpdateCallback>> updateCallbacks;
  // The numbers in [-1, 1] that particles are born with; empty: rand().
  // Tests install a seeded one.
  std::function<float()> particleRandom;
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
