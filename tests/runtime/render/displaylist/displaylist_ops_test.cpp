// The operations behind the nr functions: initialisation, rendering through
// the renderer interface, coordinate texts, text metrics, update callbacks,
// custom fonts and the release timing.

#include <cmath>

#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/view_metrics.h"
#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_text_field.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"

namespace vorel {
namespace {

using test::LogCapture;

// Records every call; its end empties the release queue as a renderer must.
class RecordingRenderer : public DisplayListRenderer {
 public:
  // The body runs after the member initializers, so measurer has already read made when the count
  // goes up here. The first renderer in the process gets a pitch of 0, the next one 1, and so on;
  // tests can tell by a width which renderer measured it.
  explicit RecordingRenderer(DisplayList& list) : list_(list) { ++made; }
  ~RecordingRenderer() override { ++destroyed; }
  void begin() override { calls.push_back("begin"); }
  void clear() override { calls.push_back("clear"); }
  void render(DisplayObject* root, const DisplayMatrix& matrix) override {
    calls.push_back("render");
    lastRoot = root;
    lastMatrix = matrix;
  }
  void end() override {
    calls.push_back("end");
    list_.flushReleaseQueue();
  }
  void resize(float w, float h) override {
    width = w;
    height = h;
  }
  void getPixels(int32_t, int32_t, int32_t w, int32_t h, uint8_t* out, size_t size) override {
    // Two limits hold at once: the caller's buffer size and the four bytes per pixel of the
    // requested area. The width is widened to size_t first, so the product is not computed in
    // 32-bit integers.
    for (size_t k = 0; k < size && k < static_cast<size_t>(w) * h * 4; ++k) out[k] = 0xAB;
  }
  void activeBuffer(int32_t id, int32_t, int32_t) override { activeId = id; }
  DisplayRenderBuffer* createRenderBuffer() override { return new DisplayRenderBuffer(list_.host()); }
  DisplayTextMeasurer* textMeasurer() override { return &measurer; }

  // Each byte is as wide as the number of renderers made before this one.
  class CountingMeasurer : public DisplayTextMeasurer {
   public:
    explicit CountingMeasurer(int pitch) : pitch_(pitch) {}
    float measure(std::string_view text, const std::string&, bool, bool, float) override {
      return static_cast<float>(pitch_ * static_cast<int>(text.size()));
    }
    // The answer ignores the text and the width limit. It is the renderer's pitch again, which
    // identifies the measurer that was asked.
    int32_t cut(std::string_view, const std::string&, bool, bool, float, float) override { return pitch_; }

   private:
    int pitch_;
  };
  CountingMeasurer measurer{made};

  // These counters run on through the whole test process and are not reset by the fixture, so a
  // test has to compare against a value taken earlier, not against a fixed number.
  static inline int made = 0, destroyed = 0;
  // A borrowed pointer to the newest recorder. It is not cleared when that renderer is destroyed,
  // so it holds good only while the list that owns the renderer does.
  static inline RecordingRenderer* last = nullptr;
  std::vector<std::string> calls;
  DisplayObject* lastRoot = nullptr;
  DisplayMatrix lastMatrix;
  float width = 0, height = 0;
  int32_t activeId = -1;

 private:
  DisplayList& list_;
};

// The raw pointer is noted before ownership passes to the caller, since the list interface hands
// back the base type and the tests need the recorded fields.
std::unique_ptr<DisplayListRenderer> makeRecorder(DisplayList& list) {
  auto r = std::make_unique<RecordingRenderer>(list);
  RecordingRenderer::last = r.get();
  return r;
}

class DisplayOpsTest : public test::DisplayListTest {
 protected:
  void SetUp() override {
    // The factory has to be in place before the base SetUp, which creates the list and with it the
    // renderer. Set afterwards, it would leave renderer below without a recorder.
    lists.rendererFactory = &makeRecorder;
    DisplayListTest::SetUp();
    list->setView(context.viewMetrics);  // as nrInit gives it the context's
    // Belongs to the list made in SetUp. A test that destroys or initialises the list again must
    // not read through this pointer afterwards.
    renderer = RecordingRenderer::last;
  }
  void TearDown() override {
    DisplayListTest::TearDown();
    lists.rendererFactory = nullptr;
  }
  RecordingRenderer* renderer = nullptr;
  // A context with nothing assembled: the view the list is shown on.
  NativeContext context{RuntimeParts{}};
  // Bound to a member of context, so context must stay declared above it: members are initialised
  // in declaration order.
  ViewMetrics& view = context.viewMetrics;
};

TEST_F(DisplayOpsTest, InitMakesARendererAndASecondInitFreesTheFirstPair) {
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(displayListRenderer(lists), renderer);
  // Taken as a baseline because earlier tests have destroyed renderers too; the second init must
  // add exactly one.
  int destroyedBefore = RecordingRenderer::destroyed;
  LogCapture log;
  initDisplayList(lists, nullptr);
  EXPECT_EQ(RecordingRenderer::destroyed, destroyedBefore + 1);
  EXPECT_NE(displayListRenderer(lists), nullptr);
  EXPECT_EQ(log.count("initialised again"), 1u);
  // The fixture holds a raw pointer, which would still name the first list after it was replaced.
  // Tests that init again repeat this step before they go on using list.
  list = lists.list.get();
}

TEST_F(DisplayOpsTest, TextIsMeasuredByTheRendererOfTheCurrentList) {
  // One byte measures exactly one pitch, so this reads the recorder's private value. Three bytes
  // must then give three times as much, and a cut gives the pitch itself.
  const float pitch = renderer->textMeasurer()->measure("a", "Arial", false, false, 20);
  EXPECT_EQ(list->textMeasurer(), renderer->textMeasurer());
  EXPECT_FLOAT_EQ(sys_measureTextWidth(lists.list.get(), "abc", "Arial", false, false, 20), 3 * pitch);
  EXPECT_EQ(sys_cutTextWithWidth(lists.list.get(), "abc", "Arial", false, false, 5, 20), static_cast<int32_t>(pitch));
  // A second init: the new renderer measures, not the freed one.
  LogCapture log;
  initDisplayList(lists, nullptr);
  list = lists.list.get();
  // One more renderer was made since, so its pitch is one higher. With a pitch of 4 before, "abc"
  // measured 12 and now measures 15; the old value here would mean that the first measurer was
  // still in use.
  EXPECT_FLOAT_EQ(sys_measureTextWidth(lists.list.get(), "abc", "Arial", false, false, 20), 3 * (pitch + 1));
  // Without a display list nothing measures: the fallback width, with a log line.
  destroyDisplayList(lists);
  EXPECT_FLOAT_EQ(sys_measureTextWidth(lists.list.get(), "abc", "Arial", false, false, 20), 10);
  EXPECT_EQ(log.count("sys_measureTextWidth: renderer is null"), 1u);
  initDisplayList(lists, nullptr);
  list = lists.list.get();
}

TEST_F(DisplayOpsTest, AStageMadeBeforeInitBecomesTheRenderRoot) {
  destroyDisplayList(lists);
  auto* stage = make<DisplayContainer>(kDisplayTypeStage);
  keepStageForInit(lists, stage);  // as the script class does with its context's host
  initDisplayList(lists, nullptr);
  list = lists.list.get();
  // The stage was created while there was no list, so the new list can know it only through
  // keepStageForInit. The init uses the kept stage up, which is why the next one finds none.
  EXPECT_EQ(static_cast<DisplayObject*>(list->stage()), stage);
  initDisplayList(lists, nullptr);  // a later list starts without one
  list = lists.list.get();
  EXPECT_EQ(list->stage(), nullptr);
  // A stage made and released before init is not adopted.
  destroyDisplayList(lists);
  DisplayObject* gone = make(kDisplayTypeStage);
  keepStageForInit(lists, gone);
  // Releasing the object must also drop it as the kept stage. Otherwise the init below would take
  // over a pointer to an object that is gone.
  releaseDisplayObject(lists, idOf(gone));
  initDisplayList(lists, nullptr);
  list = lists.list.get();
  EXPECT_EQ(list->stage(), nullptr);
}

TEST_F(DisplayOpsTest, CustomRenderDrawsTheStageAtTheCanvasScale) {
  LogCapture log;
  customRender(lists);
  EXPECT_EQ(renderer->calls, (std::vector<std::string>{"begin", "clear", "end"}))
      << "without a stage the frame still clears";
  EXPECT_EQ(log.count("customRender render root is nullptr"), 1u);

  auto* stage = make(kDisplayTypeStage);
  // The second and third arguments are the x and y scale. They come back as a and d of the root
  // matrix, while the translation stays 0.
  view.setCanvasScaleFactor(1, 2, 3);
  // Empties the record of the first frame, so the comparison below sees the calls of one frame.
  renderer->calls.clear();
  customRender(lists);
  EXPECT_EQ(renderer->calls, (std::vector<std::string>{"begin", "clear", "render", "end"}));
  EXPECT_EQ(renderer->lastRoot, stage);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.a, 2);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.d, 3);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.tx, 0);
}

TEST_F(DisplayOpsTest, RenderOneNodeWithOrWithoutOffset) {
  auto* container = make<DisplayContainer>(kDisplayTypeContainer);
  auto* bitmap = make<DisplayBitmap>(kDisplayTypeBitmap);
  bitmap->setWidth(10);
  bitmap->setHeight(10);
  bitmap->x = 4;
  container->addChildAt(bitmap, 0);

  // The offset is scaled and negated to bring that point to the origin: with scale 2, (5, 7)
  // becomes a translation of (-10, -14).
  renderDisplayObject(lists, idOf(container), 2, true, 5, 7);
  EXPECT_EQ(renderer->lastRoot, container);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.a, 2);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.tx, -10);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.ty, -14);
  EXPECT_FLOAT_EQ(container->bounds.width, 0) << "with an offset nothing is measured";

  // Without the offset flag the 5 and 7 are ignored and the bounds are measured. The container has
  // no size of its own, so they are those of the bitmap: x 4, width 10.
  renderDisplayObject(lists, idOf(container), 1, false, 5, 7);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.tx, 0);
  EXPECT_FLOAT_EQ(container->bounds.x, 4);
  EXPECT_FLOAT_EQ(container->bounds.width, 10);

  // This variant passes its two numbers straight on as the translation, neither negated nor
  // scaled.
  renderDisplayObject2(lists, idOf(bitmap), 3, 4);
  EXPECT_EQ(renderer->lastRoot, bitmap);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.tx, 3);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.ty, 4);

  renderer->calls.clear();
  // An id that resolves to no node returns before the renderer is touched, so not even begin or
  // clear is recorded.
  renderDisplayObject(lists, 0, 1, false, 0, 0);
  renderDisplayObject2(lists, 999, 0, 0);
  EXPECT_TRUE(renderer->calls.empty());
}

TEST_F(DisplayOpsTest, PointTexts) {
  auto* node = make(kDisplayTypeContainer);
  node->x = 10;
  node->y = 20;
  EXPECT_EQ(localToGlobal(lists, idOf(node), 1, 2), "11.000000,22.000000");
  EXPECT_EQ(globalToLocal(lists, idOf(node), 11, 22), "1.000000,2.000000");
  // The short "0,0" is the answer for an id without a node. A node that was found yields six
  // decimals, even when the result is zero as in the singular case below.
  EXPECT_EQ(localToGlobal(lists, 0, 1, 2), "0,0");
  EXPECT_EQ(globalToLocal(lists, -4, 1, 2), "0,0");
  node->setScaleX(0);
  EXPECT_EQ(globalToLocal(lists, idOf(node), 11, 22), "0.000000,0.000000") << "a singular matrix inverts to zeros";
}

TEST_F(DisplayOpsTest, TextMetricsOfOtherNodesAndWithoutAList) {
  auto* quads = make(kDisplayTypeBitmapNode);
  // The four functions share a signature, so one loop covers them. A result of -1 stands for no
  // text metrics, whether the node is of another kind or the id is 0.
  for (auto fn : {&getTextFieldWidth, &getTextFieldHeight, &getTextWidth, &getTextHeight}) {
    EXPECT_FLOAT_EQ(fn(lists, idOf(quads)), -1);
    EXPECT_FLOAT_EQ(fn(lists, 0), -1);
  }
  destroyDisplayList(lists);
  LogCapture log;
  EXPECT_FLOAT_EQ(getTextWidth(lists, 1), -1);
  EXPECT_FLOAT_EQ(getTextFieldHeight(lists, 1), -1);
  EXPECT_EQ(log.count("getTextWidth no displaylist!"), 1u);
  EXPECT_EQ(log.count("getTextFieldHeight no displaylist!"), 1u);
  initDisplayList(lists, nullptr);
  list = lists.list.get();
}

TEST_F(DisplayOpsTest, HandleReleasesWaitForTheNextRenderedFrame) {
  auto* node = make(kDisplayTypeContainer);
  // Kept as a number because the frame below frees the node. Afterwards the lookup may go by id
  // but not through the pointer.
  int32_t id = idOf(node);
  list->queueNodeRelease(node->id());
  // An empty command buffer is a legal update. It must leave the queue alone, so a node queued
  // during the frame can still be looked up until rendering.
  updateDisplayList(lists, nullptr, 0);  // other work in the frame does not release
  EXPECT_EQ(displayObjectById(lists, id), node);
  customRender(lists);
  EXPECT_EQ(displayObjectById(lists, id), nullptr);
}

TEST_F(DisplayOpsTest, WithoutARendererFramesStillRelease) {
  destroyDisplayList(lists);
  lists.rendererFactory = nullptr;
  initDisplayList(lists, nullptr);
  list = lists.list.get();
  EXPECT_EQ(displayListRenderer(lists), nullptr);
  auto* node = make(kDisplayTypeContainer);
  list->queueNodeRelease(node->id());
  // With no renderer there is no end() to empty the release queue, so customRender has to do it
  // itself. Otherwise queued nodes would pile up.
  customRender(lists);
  EXPECT_EQ(lists.objects.live(), 0u);
  uint8_t pixels[4] = {1, 2, 3, 4};
  getRenderPixels(lists, 0, 0, 1, 1, pixels, sizeof pixels);
  // Without a renderer the caller's buffer is left as it was, not zeroed.
  EXPECT_EQ(pixels[0], 1);
}

TEST_F(DisplayOpsTest, ResizeScalesIntoTheCanvasSize) {
  view.setCanvasScaleFactor(1, 2, 0.5f);
  resizeDisplayList(lists, &context, 100.7f, 50);
  // The renderer receives the scaled size as a float, 100.7 * 2 = 201.4, while the view keeps
  // whole numbers and cuts this to 201.
  EXPECT_FLOAT_EQ(renderer->width, 201.4f);
  EXPECT_FLOAT_EQ(renderer->height, 25);
  EXPECT_EQ(view.getCanvasWidth(), 201);
  EXPECT_EQ(view.getCanvasHeight(), 25);
  // A width that is not a number counts as 0. The height of the same call is still used: 10 * 0.5
  // = 5, which the last check of this test finds in the view.
  resizeDisplayList(lists, &context, std::nanf(""), 10);
  EXPECT_FLOAT_EQ(renderer->width, 0);
  // Without a context the renderer takes the size as it is.
  resizeDisplayList(lists, nullptr, 30, 40);
  EXPECT_FLOAT_EQ(renderer->width, 30);
  EXPECT_FLOAT_EQ(renderer->height, 40);
  EXPECT_EQ(view.getCanvasHeight(), 5);  // from the call before
}

TEST_F(DisplayOpsTest, AListOutlivingItsViewDrawsTheStageUnscaled) {
  auto* stage = make(kDisplayTypeStage);
  {
    ViewMetrics gone;
    gone.setCanvasScaleFactor(1, 2, 3);
    // Replaces the view given in SetUp with one that ends at the closing brace. The list must
    // notice the end of the view and fall back to a scale of 1, not read the dead object.
    list->setView(gone);
    EXPECT_FLOAT_EQ(list->stageScaleX(), 2);
    EXPECT_FLOAT_EQ(list->stageScaleY(), 3);
  }
  renderer->calls.clear();
  customRender(lists);
  EXPECT_EQ(renderer->lastRoot, stage);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.a, 1);
  EXPECT_FLOAT_EQ(renderer->lastMatrix.d, 1);
}

TEST_F(DisplayOpsTest, PixelsAndActiveBufferGoToTheRenderer) {
  uint8_t pixels[8] = {};
  // The buffer has room for two pixels but one is asked for, so bytes 0 to 3 are filled and byte 4
  // must stay 0.
  getRenderPixels(lists, 0, 0, 1, 1, pixels, sizeof pixels);
  EXPECT_EQ(pixels[3], 0xAB);
  EXPECT_EQ(pixels[4], 0) << "one pixel only";
  activeRenderBuffer(lists, 5, 10, 10);
  EXPECT_EQ(renderer->activeId, 5);
}

class CountingCallback : public DisplayUpdateCallback {
 public:
  // The vector is borrowed and must outlive the callback. In the test below it is a local, and
  // destroying the list there drops the callbacks still registered before it goes.
  CountingCallback(DisplayListHost& host, std::vector<float>* seen, bool removeSelf)
      : host_(host), seen_(seen), removeSelf_(removeSelf) {}
  void invoke(float ms) override {
    seen_->push_back(ms);
    if (removeSelf_) removeUpdateCallback(host_, this);  // deletes this; nothing after
  }

 private:
  DisplayListHost& host_;
  std::vector<float>* seen_;
  bool removeSelf_;
};

TEST_F(DisplayOpsTest, UpdateCallbacksRunInOrderAndMayRemoveThemselves) {
  std::vector<float> seen;
  addUpdateCallback(lists, std::make_unique<CountingCallback>(lists, &seen, false));
  addUpdateCallback(lists, std::make_unique<CountingCallback>(lists, &seen, true));
  addUpdateCallback(lists, std::make_unique<CountingCallback>(lists, &seen, false));
  updateCallbackList(lists, 16);
  // The second entry removes itself, the third slides into index 1, and the loop goes on at index
  // 2, which is now the end. The third is skipped for this pass and runs again in the next one,
  // giving 16, 16, 8, 8.
  EXPECT_EQ(seen.size(), 2u) << "the entry after a removed one moves into its place";
  EXPECT_EQ(updateCallbackCount(lists), 2u);
  updateCallbackList(lists, 8);
  EXPECT_EQ(seen, (std::vector<float>{16, 16, 8, 8}));
  EXPECT_FALSE(removeUpdateCallback(lists, nullptr));
  destroyDisplayList(lists);
  EXPECT_EQ(updateCallbackCount(lists), 0u);
  initDisplayList(lists, nullptr);
  list = lists.list.get();
}

TEST_F(DisplayOpsTest, CustomFontsUntilTeardown) {
  setCustomFont(lists, "Title", "/fonts/title.ttf");
  // Registering a name again replaces its path. A name that was not registered yields an empty
  // text, and so does a registered one once the list is destroyed.
  setCustomFont(lists, "Title", "/fonts/title2.ttf");
  EXPECT_EQ(customFontPath(lists, "Title"), "/fonts/title2.ttf");
  EXPECT_EQ(customFontPath(lists, "Body"), "");
  destroyDisplayList(lists);
  EXPECT_EQ(customFontPath(lists, "Title"), "");
  initDisplayList(lists, nullptr);
  list = lists.list.get();
}

TEST_F(DisplayOpsTest, UpdateBeforeInitIsIgnored) {
  destroyDisplayList(lists);
  LogCapture log;
  test::DisplayBufferBuilder b;
  // The command is well formed, so nothing in the bytes themselves would cause it to be refused;
  // the absent list is the reason.
  b.cmd(kDisplayCmdSetX).i(1).f(1);
  std::vector<uint8_t> bytes = b.bytes();
  updateDisplayList(lists, bytes.data(), bytes.size());
  customRender(lists);
  // One log line is expected for the update and the render together, not one for each call.
  EXPECT_EQ(log.count("before nrInit"), 1u);
  initDisplayList(lists, nullptr);
  list = lists.list.get();
}

}  // namespace
}  // namespace vorel
