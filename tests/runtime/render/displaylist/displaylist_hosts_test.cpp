// Two display-list hosts in one process, as two contexts keep them: the ids
// of nodes, filters and render buffers name only their own host's, releases
// and teardown reach only their own, and the other host's tree still draws.

#include <memory>

#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/renderer/renderer.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"

namespace vorel {
namespace {

// The traversal without GL: it walks (and so touches) every node it draws.
std::unique_ptr<DisplayListRenderer> makeTraversal(DisplayList& list) { return std::make_unique<Renderer>(list); }

// One context's display list with a stage, a bitmap and a container on it
// and a filter set on the container.
struct HostWithTree {
  HostWithTree() {
    lists.rendererFactory = &makeTraversal;
    initDisplayList(lists, nullptr);
    stage = static_cast<DisplayStage*>(makeDisplayObject(lists, kDisplayTypeStage));
    bitmap = makeDisplayObject(lists, kDisplayTypeBitmap);
    group = makeDisplayObject(lists, kDisplayTypeContainer)->asContainer();
    stage->addChildAt(bitmap, 0);
    stage->addChildAt(group, 1);
    filter = new DisplayFilter(lists);
    auto filterId = static_cast<int32_t>(filter->id());
    group->setFilters(&filterId, 1);
  }
  ~HostWithTree() { destroyDisplayList(lists); }
  int32_t drawn() {
    customRender(lists);
    return static_cast<Renderer*>(displayListRenderer(lists))->nodesDrawn;
  }

  DisplayListHost lists;
  DisplayStage* stage = nullptr;
  DisplayObject* bitmap = nullptr;
  DisplayContainer* group = nullptr;
  DisplayFilter* filter = nullptr;
};

int32_t idOf(const DisplayObject* node) { return static_cast<int32_t>(node->id()); }

// A per-tick callback that counts its calls.
class Ticks : public DisplayUpdateCallback {
 public:
  explicit Ticks(int* count) : count_(count) {}
  void invoke(float) override { ++*count_; }

 private:
  int* count_;
};

TEST(DisplayListHosts, IdsNameOnlyTheirOwnHostsObjects) {
  HostWithTree a;
  auto b = std::make_unique<HostWithTree>();
  // Each host counts its ids from the start, as one context alone did.
  EXPECT_EQ(idOf(a.bitmap), idOf(b->bitmap));
  EXPECT_EQ(a.filter->id(), b->filter->id());
  EXPECT_EQ(displayObjectById(a.lists, idOf(a.bitmap)), a.bitmap);
  EXPECT_EQ(displayObjectById(b->lists, idOf(b->bitmap)), b->bitmap);
  EXPECT_EQ(displayFilterById(a.lists, static_cast<int32_t>(a.filter->id())), a.filter);
  EXPECT_EQ(a.group->filterAt(0), a.filter) << "a node's filter ids name its own host's filters";
  EXPECT_EQ(b->group->filterAt(0), b->filter);

  // A node made in one host is not found in the other.
  DisplayObject* onlyInA = makeDisplayObject(a.lists, kDisplayTypeContainer);
  EXPECT_EQ(displayObjectById(b->lists, idOf(onlyInA)), nullptr);
  EXPECT_EQ(a.lists.objects.live(), 4u);
  EXPECT_EQ(b->lists.objects.live(), 3u);

  // Releasing by id in one host leaves the other's node of that id alone.
  releaseDisplayObject(b->lists, idOf(b->bitmap));
  EXPECT_EQ(displayObjectById(a.lists, idOf(a.bitmap)), a.bitmap);
  b->bitmap = nullptr;
  releaseDisplayObject(a.lists, idOf(onlyInA));
}

TEST(DisplayListHosts, OneHostsTeardownLeavesTheOthersTreeAliveAndDrawn) {
  HostWithTree a;
  auto b = std::make_unique<HostWithTree>();
  int ticksA = 0, ticksB = 0;
  addUpdateCallback(a.lists, std::make_unique<Ticks>(&ticksA));
  addUpdateCallback(b->lists, std::make_unique<Ticks>(&ticksB));
  updateCallbackList(b->lists, 16);
  EXPECT_EQ(ticksA, 0) << "b's tick runs b's callbacks only";
  EXPECT_EQ(ticksB, 1);
  const int32_t drawnBefore = a.drawn();
  EXPECT_GE(drawnBefore, 3) << "the stage, the bitmap and the group";

  destroyDisplayList(b->lists);  // b's context stops: its list, nodes, filters and callbacks go
  EXPECT_EQ(b->lists.objects.live(), 0u);
  EXPECT_EQ(b->lists.filters.live(), 0u);
  EXPECT_EQ(a.lists.objects.live(), 3u);
  EXPECT_EQ(a.lists.filters.live(), 1u);
  EXPECT_EQ(updateCallbackCount(a.lists), 1u);
  EXPECT_EQ(updateCallbackCount(b->lists), 0u);
  ASSERT_NE(a.lists.list, nullptr);
  EXPECT_EQ(a.lists.list->stage(), a.stage);
  EXPECT_EQ(a.group->filterAt(0), a.filter);
  updateCallbackList(a.lists, 16);
  EXPECT_EQ(ticksA, 1);
  EXPECT_EQ(a.drawn(), drawnBefore) << "a's whole tree still draws";
}

}  // namespace
}  // namespace vorel
