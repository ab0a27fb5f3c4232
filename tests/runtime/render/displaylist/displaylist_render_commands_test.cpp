// The display-list traversal recorded without GL: golden render-command
// streams, vertices and colours for small node trees.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/renderer/renderer.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"

namespace vorel {
namespace {

// Builds small node trees, runs customRender over them and compares the recorded command words,
// vertices and indices with literal values. A RecordingRenderer, installed through the host's
// rendererFactory, copies the command words at each end(), and parse() cuts such a copy into
// commands. Vertices, colours and indices are read from the live buffer instead, so they must be
// checked before the next render overwrites them. Float arguments travel as raw bits in int32
// words, so expected floats get the same form by a bit copy.
int32_t F(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

struct Command {
  int32_t id;
  std::vector<int32_t> args;
};

std::vector<Command> parse(const std::vector<int32_t>& words) {
  std::vector<Command> out;
  size_t pos = 0;
  while (pos < words.size()) {
    int32_t length = renderCommandLength(words[pos]);
    // A length of 0 would keep pos in place for ever, and one that passes the end would copy
    // beyond the vector. Reading stops because the start of the next command is then unknown.
    // ADD_FAILURE is used since the ASSERT macros need a void function.
    if (length == 0 || pos + static_cast<size_t>(length) > words.size()) {
      ADD_FAILURE() << "bad command " << words[pos] << " at " << pos;
      break;
    }
    out.push_back({words[pos], std::vector<int32_t>(words.begin() + static_cast<long>(pos) + 1,
                                                    words.begin() + static_cast<long>(pos) + length)});
    pos += static_cast<size_t>(length);
  }
  return out;
}

std::vector<int32_t> idsOf(const std::vector<Command>& commands) {
  std::vector<int32_t> ids;
  for (const Command& c : commands) ids.push_back(c.id);
  return ids;
}

// A renderer that records every render it would execute.
class RecordingRenderer : public Renderer {
 public:
  explicit RecordingRenderer(DisplayList& list) : Renderer(list) {}
  // The base class runs first, so the copy holds the stream as it leaves it. One entry is added
  // per end() call, so a render that executes midway adds more than one.
  void end() override {
    Renderer::end();
    executed.push_back(commands.commandWords());
  }
  std::vector<std::vector<int32_t>> executed;
};

std::unique_ptr<DisplayListRenderer> makeRecording(DisplayList& list) {
  return std::make_unique<RecordingRenderer>(list);
}

class DisplayRenderCommands : public test::DisplayListTest {
 protected:
  // The factory must be set before the base SetUp creates the display list, or the static_cast
  // below could meet a renderer of another type.
  void SetUp() override {
    lists.rendererFactory = &makeRecording;
    test::DisplayListTest::SetUp();
    renderer = static_cast<RecordingRenderer*>(displayListRenderer(lists));
    ASSERT_NE(renderer, nullptr);
    stage = make<DisplayStage>(kDisplayTypeStage);
  }
  // The bitmap data refs are dropped while the list still exists, before the base class destroys
  // it and checks that the tables are empty.
  void TearDown() override {
    data.clear();
    test::DisplayListTest::TearDown();
    lists.rendererFactory = nullptr;
  }

  int32_t newData() {
    data.push_back(list->createBitmapData());
    data.back().data()->setSource(kDisplaySourceImage, 1);
    return data.back().data()->id();
  }
  DisplayBitmap* bitmap(float w, float h, int32_t dataId = 0) {
    auto* b = make<DisplayBitmap>(kDisplayTypeBitmap);
    b->frame = {0, 0, w, h, 0, 0, w, h, w, h, 0};
    b->setTexture(dataId ? dataId : newData());
    return b;
  }
  template <typename T>
  T* add(DisplayContainer* parent, T* child) {
    parent->addChildAt(child, static_cast<int32_t>(parent->children().size()));
    return child;
  }
  std::vector<Command> frame() {
    customRender(lists);
    return parse(renderer->executed.back());
  }
  // A vertex is five words: x, y, u, v and colour. Word 0 of the array is skipped, so vertex 2
  // begins at 1 + 2 * 5 = 11.
  const float* vertex(int32_t index) const { return renderer->commands.vertices() + 1 + index * 5; }
  // The fifth word is not a float but four bytes in the order red, green, blue, alpha, so it is
  // copied out bytewise.
  std::vector<uint8_t> colourOf(int32_t index) const {
    uint8_t bytes[4];
    std::memcpy(bytes, vertex(index) + 4, 4);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
  }

  RecordingRenderer* renderer = nullptr;
  DisplayStage* stage = nullptr;
  std::vector<DisplayBitmapDataRef> data;
};

TEST_F(DisplayRenderCommands, OneBitmapGivesTheGoldenStreamAndItsQuad) {
  DisplayBitmap* b = add(stage, bitmap(4, 4));
  b->x = 10;
  b->y = 20;
  customRender(lists);
  const int32_t id = b->texture.data()->id();
  // Split into commands: 25 0 sets the index mode, 14 1 21 uploads vertex words 1 to 20 (four
  // vertices of five words), 26 1 7 uploads six indices, 0 1 1 precedes the draw, and 1 id 2
  // source draws two triangles. Upload ends are exclusive.
  EXPECT_EQ(renderer->executed.back(),
            (std::vector<int32_t>{25, 0, 14, 1, 21, 26, 1, 7, 0, 1, 1, 1, id, 2, kDisplaySourceImage}));
  const float expected[4][4] = {{10, 20, 0, 0}, {14, 20, 1, 0}, {14, 24, 1, 1}, {10, 24, 0, 1}};
  for (int v = 0; v < 4; ++v) {
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(vertex(v)[k], expected[v][k]) << "vertex " << v << " word " << k;
    EXPECT_EQ(colourOf(v), (std::vector<uint8_t>{255, 255, 255, 255}));
  }
  const uint16_t* idx = renderer->commands.indices() + 1;
  EXPECT_EQ((std::vector<uint16_t>(idx, idx + 6)), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(renderer->commands.word(0), renderer->commands.length()) << "word 0 holds the length";
}

TEST_F(DisplayRenderCommands, DrawsOfOneBitmapDataMergeUnlessACommandComesBetween) {
  RenderCommandBuffer buffer;
  buffer.reset();
  buffer.drawQuads(7, 2, 0);
  buffer.drawQuads(7, 4, 0);
  buffer.drawQuads(8, 2, 0);
  buffer.blendMode(1);
  buffer.drawQuads(8, 2, 0);
  // The first two draws join into one of 2 + 4 = 6 triangles. The draws of 8 stay apart because
  // the blend command lies between them; joined, the second would be drawn with the wrong blend
  // mode.
  EXPECT_EQ(buffer.commandWords(), (std::vector<int32_t>{1, 7, 6, 0, 1, 8, 2, 0, 2, 1, 1, 8, 2, 0}));

  // Through the traversal: two bitmaps of one bitmap data, one command.
  int32_t shared = newData();
  add(stage, bitmap(2, 2, shared));
  add(stage, bitmap(2, 2, shared));
  auto commands = frame();
  ASSERT_EQ(commands.back().id, kRcDrawQuads);
  EXPECT_EQ(commands.back().args, (std::vector<int32_t>{shared, 4, kDisplaySourceImage}));
}

TEST_F(DisplayRenderCommands, CommandArrayGrowsByHalvesAndLogs) {
  const int32_t level = logLevel();
  setLogLevel(LOG_DEBUG);
  test::LogCapture log;
  RenderCommandBuffer buffer;
  buffer.reset();
  std::vector<int32_t> capacities;
  // Two different commands alternate in each pass. The capacity is noted only when it changes, so
  // the list shows each growth step once: 2000 + 1000 = 3000, then 3000 + 1500 = 4500.
  for (int i = 0; i < 1200; ++i) {
    buffer.scissorOff();
    buffer.blendMode(0);
    if (capacities.empty() || capacities.back() != buffer.capacity()) capacities.push_back(buffer.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{2000, 3000, 4500}));
  setLogLevel(level);
  EXPECT_EQ(log.count("resize cmd buffer: 2000 -> 3000"), 1u);
  EXPECT_GE(buffer.capacity() - buffer.length(), RenderCommandBuffer::kFreeWords);
}

TEST_F(DisplayRenderCommands, AlphaAndTintBecomePremultipliedColourBytes) {
  struct Case {
    float alpha;
    int32_t containerTint;
    int32_t childTint;
    std::vector<uint8_t> bytes;
  };
  // Tints hold red in the low byte, so 0x0000FF gives {255, 0, 0, 255}. Each channel is multiplied
  // by alpha and rounded: 0.5 * 255 = 127.5 becomes 128, and 0.25 * 255 = 63.75 becomes 64. A
  // child tint of 0xFFFFFF counts as none and lets the container's through.
  const Case cases[] = {
      {0.5f, 0xFFFFFF, 0xFFFFFF, {128, 128, 128, 128}},
      {1.0f, 0x0000FF, 0xFFFFFF, {255, 0, 0, 255}},    // the container's tint reaches the child
      {1.0f, 0x0000FF, 0xFF0000, {0, 0, 255, 255}},    // a child tint replaces it
      {0.25f, 0x00FF00, 0xFFFFFF, {0, 64, 0, 64}},
  };
  for (const Case& c : cases) {
    auto* group = add(stage, make<DisplayContainer>(kDisplayTypeContainer));
    group->tint = c.containerTint;
    DisplayBitmap* b = add(group, bitmap(2, 2));
    b->alpha = c.alpha;
    b->tint = c.childTint;
    customRender(lists);
    EXPECT_EQ(colourOf(0), c.bytes) << "alpha " << c.alpha;
    // Without this the next pass would draw the old group first and colourOf(0) would read its
    // quad.
    stage->removeChild(group);
  }
  // A negative alpha on the target gives alpha byte 0.
  renderer->begin();
  renderer->currentTarget->alpha = -0.5f;
  renderer->emitQuad(false, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1);
  renderer->currentTarget->alpha = 1;
  EXPECT_EQ(colourOf(0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(DisplayRenderCommands, HiddenTransparentAndMaskChildrenAddNothing) {
  DisplayBitmap* hidden = add(stage, bitmap(2, 2));
  hidden->visible = false;
  DisplayBitmap* clear = add(stage, bitmap(2, 2));
  clear->alpha = 0;
  DisplayBitmap* maskNode = add(stage, bitmap(2, 2));
  DisplayBitmap* owner = make<DisplayBitmap>(kDisplayTypeBitmap);  // not on stage: its mask stays hidden
  owner->setMask(maskNode);
  auto commands = frame();
  // These four commands are what a frame without draws writes; a visible bitmap would add a draw
  // with id 1 after them.
  EXPECT_EQ(idsOf(commands), (std::vector<int32_t>{25, 14, 26, 0}));
  EXPECT_EQ(renderer->drawDisplayObject(stage, renderer->screenTarget.get(), 0, 0), 0);
}

TEST_F(DisplayRenderCommands, ScrollRectanglesUseTheScissorThenTheStencil) {
  auto* outer = add(stage, make<DisplayContainer>(kDisplayTypeContainer));
  outer->x = 5;
  outer->y = 5;
  outer->scrollRect = {10, 10, 100, 50};
  auto* middle = add(outer, make<DisplayContainer>(kDisplayTypeContainer));
  middle->scrollRect = {0, 0, 40, 30};
  auto* inner = add(middle, make<DisplayContainer>(kDisplayTypeContainer));
  inner->scrollRect = {0, 0, 20, 10};
  add(inner, bitmap(4, 4));
  auto commands = frame();
  std::vector<int32_t> ids = idsOf(commands);
  // Only the outermost rectangle becomes a scissor (6). The two nested ones are drawn as stencil
  // masks (10) at levels 0 and 1, after 8 and a clear (12). Leaving the inner one writes 11, while
  // the middle one has no 11 of its own: a single 9 follows, then the closing 7.
  EXPECT_EQ(ids, (std::vector<int32_t>{25, 14, 26, 0, 6, 8, 12, 10, 10, 1, 11, 9, 7}));
  const Command& scissor = commands[4];
  // The scroll offset of 10 does not move the clip, which sits at the node's own position, 5. The
  // y word is minus the clip's lower edge, -(5 + 50) = -55.
  EXPECT_EQ(scissor.args, (std::vector<int32_t>{F(5), F(-55), F(100), F(50)}));
  EXPECT_EQ(commands[6].args, (std::vector<int32_t>{0, 0, 1})) << "stencil only";
  EXPECT_EQ(commands[7].args, (std::vector<int32_t>{0})) << "first mask at level 0";
  EXPECT_EQ(commands[8].args, (std::vector<int32_t>{1})) << "nested mask at level 1";
  EXPECT_EQ(commands[10].args, (std::vector<int32_t>{1})) << "its pop at level 1";
  EXPECT_EQ(renderer->screenTarget->stencilDepth, 0);
  EXPECT_FALSE(renderer->screenTarget->clipActive);
  // The middle mask quad: (0, 0, 40, 30) in the outer scrolled space at (5, 5) - (10, 10).
  EXPECT_FLOAT_EQ(vertex(0)[0], -5);
  EXPECT_FLOAT_EQ(vertex(0)[1], -5);
  EXPECT_FLOAT_EQ(vertex(2)[0], 35);
  EXPECT_FLOAT_EQ(vertex(2)[1], 25);
}

TEST_F(DisplayRenderCommands, OneColourTransformDrawsDirectlyABlurGoesThroughATarget) {
  DisplayFilter* colour = new DisplayFilter(lists);
  colour->type = kDisplayFilterColorTransform;
  DisplayFilter* blur = new DisplayFilter(lists);
  blur->type = kDisplayFilterBlur;
  DisplayBitmap* direct = add(stage, bitmap(4, 4));
  int32_t colourId = static_cast<int32_t>(colour->id());
  direct->setFilters(&colourId, 1);
  auto commands = frame();
  ASSERT_EQ(commands.back().id, kRcDrawQuadsFiltered);
  EXPECT_EQ(commands.back().args,
            (std::vector<int32_t>{direct->texture.data()->id(), 2, colourId, kDisplaySourceImage}));

  DisplayBitmap* blurred = add(stage, bitmap(8, 6));
  blurred->x = 3;
  int32_t blurId = static_cast<int32_t>(blur->id());
  blurred->setFilters(&blurId, 1);
  commands = frame();
  std::vector<int32_t> ids = idsOf(commands);
  // The first bitmap's commands come earlier in the stream, so only the last ten are compared. The
  // indices below count from the end: size() - 8 is the 5 that sizes the target, size() - 4 the
  // second 4, which binds the screen again.
  std::vector<int32_t> tail(ids.end() - 10, ids.end());
  EXPECT_EQ(tail, (std::vector<int32_t>{9, 7, 5, 4, 0, 1, 4, 9, 7, 20}));
  const Command& resize = commands[commands.size() - 8];
  const Command& composite = commands.back();
  EXPECT_EQ(resize.args[1], F(8));
  EXPECT_EQ(resize.args[2], F(6));
  EXPECT_EQ(composite.args, (std::vector<int32_t>{resize.args[0], 2, blurId}));
  EXPECT_EQ(commands[commands.size() - 4].args[0], 0) << "back to the screen";
  // The composite quad is flipped into place at (3, 0).
  const int32_t last = (renderer->commands.vertexPos - 1) / 5 - 4;
  // Three quads leave vertexPos at 61, so last is 60 / 5 - 4 = 8, the first vertex of the third
  // quad. Its y is the lower edge, 6, and the opposite corner has 0.
  EXPECT_FLOAT_EQ(vertex(last)[0], 3);
  EXPECT_FLOAT_EQ(vertex(last)[1], 6);
  EXPECT_FLOAT_EQ(vertex(last + 2)[1], 0);
}

TEST_F(DisplayRenderCommands, AMeshSwitchesTheFrameToUploadedIndices) {
  auto* mesh = add(stage, make<DisplayMesh>(kDisplayTypeMesh));
  mesh->frame = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
  mesh->setBitmapData(newData());
  const float vertices[] = {0, 0, 4, 0, 4, 4};
  const float uvs[] = {0, 0, 1, 0, 1, 1};
  const float indices[] = {0, 1, 2};
  mesh->setArray(DisplayMesh::Array::kVertices, vertices, 6);
  mesh->setArray(DisplayMesh::Array::kUvs, uvs, 6);
  mesh->setArray(DisplayMesh::Array::kIndices, indices, 3);
  auto commands = frame();
  ASSERT_EQ(commands[0].id, kRcIndexMode);
  // The index mode is the first command and holds for the whole frame: 1 draws from uploaded
  // indices, 0 from the quad list.
  EXPECT_EQ(commands[0].args[0], 1);
  EXPECT_EQ(commands.back().id, kRcDrawQuads);
  EXPECT_EQ(commands.back().args[1], 1) << "one triangle";
  // Without the mesh the frame draws from the quad list again.
  stage->removeChild(mesh);
  add(stage, bitmap(2, 2));
  commands = frame();
  EXPECT_EQ(commands[0].args[0], 0);
}

TEST_F(DisplayRenderCommands, TheQuadAfterAFullBatchOpensANewUploadPair) {
  auto* node = add(stage, make<DisplayBitmapNode>(kDisplayTypeBitmapNode));
  const int32_t quads = 4097;
  std::vector<float> values(static_cast<size_t>(quads) * 10);
  for (int32_t q = 0; q < quads; ++q) {
    float* v = values.data() + static_cast<size_t>(q) * 10;
    const float quad[10] = {0, 0, 1, 1, static_cast<float>(q % 64), static_cast<float>(q / 64), 1, 1, 1, 1};
    std::memcpy(v, quad, sizeof quad);
  }
  node->setQuads(newData(), quads, values.data());
  auto commands = frame();
  std::vector<const Command*> uploads;
  for (const Command& c : commands) {
    if (c.id == kRcUploadVertices) uploads.push_back(&c);
  }
  ASSERT_EQ(uploads.size(), 2u);
  // A quad takes 4 * 5 = 20 vertex words, so the first range ends at 1 + 81920 = 81921, where the
  // second begins.
  EXPECT_EQ(uploads[0]->args, (std::vector<int32_t>{1, 1 + 4096 * 20}));
  EXPECT_EQ(uploads[1]->args, (std::vector<int32_t>{1 + 4096 * 20, 1 + 4097 * 20}));
  // The new batch's first quad counts its vertices from 0 again.
  const uint16_t* idx = renderer->commands.indices() + 1 + 4096 * 6;
  EXPECT_EQ((std::vector<uint16_t>(idx, idx + 6)), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(DisplayRenderCommands, FullArraysExecuteMidRenderAndCarryOn) {
  auto* node = add(stage, make<DisplayBitmapNode>(kDisplayTypeBitmapNode));
  const int32_t quads = 16384;
  std::vector<float> values(static_cast<size_t>(quads) * 10, 1.0f);
  node->setQuads(newData(), quads, values.data());
  renderer->executed.clear();
  customRender(lists);
  ASSERT_EQ(renderer->executed.size(), 2u) << "one execute when full, one at the end";
  EXPECT_EQ(renderer->midRenderFlushes, 1);
  // 16382 quads fit (327641 words would pass 327630 only with the next);
  // the second render begins with its own index mode and upload pair.
  auto first = parse(renderer->executed[0]);
  auto second = parse(renderer->executed[1]);
  // A full batch starts new uploads, so the node's triangles are spread over several draw commands
  // and have to be added up.
  int32_t firstTriangles = 0, secondTriangles = 0;
  for (const Command& c : first) firstTriangles += c.id == kRcDrawQuads ? c.args[1] : 0;
  for (const Command& c : second) secondTriangles += c.id == kRcDrawQuads ? c.args[1] : 0;
  EXPECT_EQ(firstTriangles, 2 * 16382);
  EXPECT_EQ(secondTriangles, 2 * 2);
  EXPECT_EQ(idsOf(second).front(), kRcIndexMode);
}

TEST_F(DisplayRenderCommands, CachedBitmapsRedrawOnlyWhenDirty) {
  auto* group = add(stage, make<DisplayContainer>(kDisplayTypeContainer));
  add(group, bitmap(4, 4));
  group->setCacheAsBitmap(true);
  auto commands = frame();
  std::vector<int32_t> ids = idsOf(commands);
  // The first frame sizes the group's target (5), binds it (4), clears it (0), draws the child
  // (1), binds the screen (4) and then draws the cached texture (15).
  EXPECT_EQ(ids, (std::vector<int32_t>{25, 14, 26, 0, 9, 7, 5, 4, 0, 1, 4, 9, 7, 15}));
  const int32_t buffer = commands[6].args[0];
  EXPECT_GT(buffer, 0);
  EXPECT_FALSE(group->cacheDirty);
  // Clean: only the cached texture is drawn.
  commands = frame();
  EXPECT_EQ(idsOf(commands), (std::vector<int32_t>{25, 14, 26, 0, 15}));
  EXPECT_EQ(commands.back().args[0], buffer);
  // A change below marks it dirty: the same target is bound, cleared and redrawn.
  group->children()[0]->invalidate(true);
  commands = frame();
  // The child was invalidated, not the group, so the mark has to reach the caching parent. The
  // target keeps its size, so no 5 is written and the binding 4 is now at index 4.
  EXPECT_EQ(idsOf(commands), (std::vector<int32_t>{25, 14, 26, 0, 4, 9, 7, 0, 1, 4, 9, 7, 15}));
  EXPECT_EQ(commands[4].args[0], buffer);
}

}  // namespace
}  // namespace vorel
