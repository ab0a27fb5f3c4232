// Fuzz target of the display-list command decoder. Each input is applied
// twice to a small scene (a stage with nodes of every kind, bitmap data and
// filters): once as a whole buffer with its own header, so the header checks
// are exercised, and once as the command words after a header that claims
// exactly the input, so the fuzzer spends its time inside the commands.
// Afterwards the tree is checked for consistency and everything is freed.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/node_factory.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_render_buffer.h"

namespace {

using namespace vorel;

void buildScene(DisplayListHost& host, DisplayList& list, std::vector<DisplayBitmapDataRef>& data) {
  auto* stage = static_cast<DisplayContainer*>(makeDisplayObject(host, kDisplayTypeStage));
  const int32_t types[] = {kDisplayTypeContainer, kDisplayTypeBitmap,     kDisplayTypeGraphics,
                           kDisplayTypeShape,     kDisplayTypeBitmapNode, kDisplayTypeMesh,
                           kDisplayTypeArmatureDisplay};
  int32_t index = 0;
  for (int32_t type : types) {
    DisplayObject* node = makeDisplayObject(host, type);
    stage->addChildAt(node, index++);
    if (DisplayContainer* container = node->asContainer()) container->addChildAt(makeDisplayObject(host, kDisplayTypeBitmap), 0);
  }
  for (int k = 0; k < 3; ++k) data.push_back(list.createBitmapData());
  for (int k = 0; k < 3; ++k) new DisplayFilter(host);
}

void checkTree(const DisplayListHost& host) {
  host.objects.forEach([](uint32_t, void* p) {
    auto* node = static_cast<DisplayObject*>(p);
    if (DisplayContainer* parent = node->parent()) {
      size_t seen = 0;
      for (DisplayObject* child : parent->children()) seen += child == node;
      if (seen != 1) abort();  // a node in two lists, or lost by its parent
    }
    int depth = 0;
    for (DisplayObject* up = node->parent(); up; up = up->parent()) {
      if (++depth > 100000) abort();  // a cycle
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static bool quiet = [] {
    setSystemLogEnabled(false);
    return true;
  }();
  (void)quiet;

  for (int pass = 0; pass < 2; ++pass) {
    DisplayListHost host;
    initDisplayList(host, nullptr);
    DisplayList* list = host.list.get();
    std::vector<DisplayBitmapDataRef> data;
    buildScene(host, *list, data);
    if (pass == 0) {
      list->applyCommands(bytes, size);
    } else {
      size_t words = size / 4;
      std::vector<uint8_t> buffer((words + 2) * 4);
      int32_t header[2] = {0, static_cast<int32_t>(words + 2)};
      std::memcpy(buffer.data(), header, sizeof header);
      if (words) std::memcpy(buffer.data() + 8, bytes, words * 4);
      list->applyCommands(buffer.data(), buffer.size());
    }
    checkTree(host);
    data.clear();
    destroyDisplayList(host);  // the list, then every node and filter
  }
  return 0;
}
