// Bitmap data and the nodes that draw it: sharing and reference counts,
// user lists, disposal, scale-9 quads, bitmap-node quads and meshes.

#include <array>
#include <cmath>
#include <limits>

#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"

namespace vorel {
namespace {

using test::DisplayListTest;
using test::LogCapture;

// Fixture for the bitmap data tests. It builds on the shared display list fixture, whose `list`
// owns the data by id and whose `make` creates the nodes that refer to it.
class DisplayBitmapDataTest : public DisplayListTest {
 protected:
  // Leaves the new bitmap holding one reference to the data's block. The bitmap joins the data's
  // user list only once it is on a stage, so callers that need a listed user must add it to one.
  DisplayBitmap* bitmapShowing(int32_t dataId) {
    auto* bitmap = make<DisplayBitmap>(kDisplayTypeBitmap);
    bitmap->setTexture(dataId);
    return bitmap;
  }
};

// Follows one block through its whole life. The count goes 2, 4 with two holders, 3 and back to 4
// as the bitmap lets go and retakes it, 3 on disposal, then 2, 1 and freed as the handle, bitmap
// and mesh go.
TEST_F(DisplayBitmapDataTest, ReferenceCountsFollowHoldersAndDisposal) {
  DisplayBitmapDataRef handleRef = list->createBitmapData();
  // A bare pointer that holds no reference. It may be read only while some holder is left, so the
  // test does not touch it after the mesh is released.
  DisplayBitmapDataBlock* block = handleRef.block();
  ASSERT_NE(handleRef.data(), nullptr);
  int32_t id = handleRef.data()->id();
  EXPECT_EQ(block->count, 2) << "the data's own reference and the caller's";

  auto* a = bitmapShowing(id);
  auto* mesh = make<DisplayMesh>(kDisplayTypeMesh);
  mesh->setBitmapData(id);
  EXPECT_EQ(block->count, 4);
  a->setTexture(0);
  EXPECT_EQ(block->count, 3);
  EXPECT_FALSE(a->hasTextureData());
  // Back to 4, so that the drop to 3 below can only be the data's own reference.
  a->setTexture(id);

  list->disposeBitmapData(id);
  EXPECT_EQ(block->data, nullptr);
  EXPECT_EQ(block->count, 3) << "the data gave back its own reference";
  EXPECT_EQ(list->bitmapDataById(id), nullptr);
  EXPECT_FALSE(a->hasTextureData());
  EXPECT_FALSE(mesh->hasTextureData());
  EXPECT_FLOAT_EQ(a->getWidth(), 0);

  handleRef.reset();
  releaseDisplayObject(lists, idOf(a));
  EXPECT_EQ(block->count, 1);
  releaseDisplayObject(lists, idOf(mesh));  // the last holder frees the block (ASan checks)
}

// Each bitmap first shows valid data, so an invalid id has to do more than find nothing: it must
// also give back the reference taken before.
TEST_F(DisplayBitmapDataTest, InvalidIdsGiveNoTexture) {
  DisplayBitmapDataRef data = list->createBitmapData();
  for (int32_t id : {0, -1, 999}) {
    auto* bitmap = bitmapShowing(data.data()->id());
    bitmap->setTexture(id);
    EXPECT_FALSE(bitmap->hasTextureData()) << id;
  }
  // Three bitmaps each took one reference and returned it, which leaves the data's own and the
  // caller's.
  EXPECT_EQ(data.block()->count, 2);
}

// The user list holds the ids of bitmaps that are on stage and show the data. It has to follow
// texture changes, adding, removing and releasing, since disposal uses it to find whom to
// invalidate.
TEST_F(DisplayBitmapDataTest, UsersTrackBitmapsOnStage) {
  std::vector<DisplayBitmapDataRef> data;
  for (int i = 0; i < 4; ++i) data.push_back(list->createBitmapData());
  // The test relies on four creations in a fresh list giving out ids 3 and 4; the assertion below
  // stops it early if the numbering ever changes.
  DisplayBitmapData* three = list->bitmapDataById(3);
  DisplayBitmapData* four = list->bitmapDataById(4);
  ASSERT_TRUE(three && four);
  auto* stage = make<DisplayContainer>(kDisplayTypeStage);
  auto* bitmap = bitmapShowing(3);
  EXPECT_TRUE(three->users.empty()) << "not on stage yet";
  stage->addChildAt(bitmap, 0);
  EXPECT_EQ(three->users, std::vector<int32_t>{idOf(bitmap)});

  bitmap->setTexture(4);
  EXPECT_TRUE(three->users.empty());
  EXPECT_EQ(four->users, std::vector<int32_t>{idOf(bitmap)});

  // Both flags are lowered by hand so that the repeated call can be seen to raise them.
  bitmap->cacheDirty = false;
  bitmap->quadsDirty = false;
  bitmap->setTexture(4);  // the same data: only invalidation
  EXPECT_EQ(four->users, std::vector<int32_t>{idOf(bitmap)});
  EXPECT_TRUE(bitmap->cacheDirty);
  EXPECT_TRUE(bitmap->quadsDirty);

  stage->removeChild(bitmap);
  EXPECT_TRUE(four->users.empty());
  // Back on stage, so that the release happens while the bitmap is a listed user.
  stage->addChildAt(bitmap, 0);
  releaseDisplayObject(lists, idOf(bitmap));
  EXPECT_TRUE(four->users.empty()) << "a released bitmap leaves the list";
  list->removeUser(12345, 4);  // absent: nothing
}

// All three nodes are on stage and hold the data, but only the bitmap is in its user list. So
// disposal raises the bitmap's dirty flag alone, while the other two simply find their block
// without data the next time they look.
TEST_F(DisplayBitmapDataTest, DisposalInvalidatesOnlyListedUsers) {
  DisplayBitmapDataRef data = list->createBitmapData();
  int32_t id = data.data()->id();
  auto* stage = make<DisplayContainer>(kDisplayTypeStage);
  auto* bitmap = bitmapShowing(id);
  stage->addChildAt(bitmap, 0);
  auto* quads = make<DisplayBitmapNode>(kDisplayTypeBitmapNode);
  // Ten floats make one quad: source x, y, width, height, then destination x, y, width, height,
  // then the texture's width and height.
  float quad[10] = {0, 0, 4, 4, 0, 0, 4, 4, 16, 16};
  quads->setQuads(id, 1, quad);
  ASSERT_EQ(quads->quads.size(), 1u);
  auto* mesh = make<DisplayMesh>(kDisplayTypeMesh);
  mesh->setBitmapData(id);
  stage->addChildAt(quads, 1);
  stage->addChildAt(mesh, 2);
  for (DisplayObject* n : {static_cast<DisplayObject*>(stage), static_cast<DisplayObject*>(bitmap),
                             static_cast<DisplayObject*>(quads), static_cast<DisplayObject*>(mesh)}) {
    // Lowered only after the tree is built, so that a raised flag below comes from the disposal
    // and not from the set-up.
    n->cacheDirty = false;
  }
  list->disposeBitmapData(id);
  EXPECT_TRUE(bitmap->cacheDirty);
  EXPECT_FALSE(quads->cacheDirty);
  EXPECT_FALSE(mesh->cacheDirty);
  EXPECT_FALSE(bitmap->hasTextureData() || quads->hasTextureData() || mesh->hasTextureData());
  // The id no longer resolves, so the call must also drop the quad stored earlier instead of
  // keeping it.
  quads->setQuads(id, 1, quad);
  EXPECT_TRUE(quads->quads.empty()) << "no data, no quads";
  list->disposeBitmapData(id);  // twice: nothing
}

TEST_F(DisplayBitmapDataTest, SourcesAndCompressedData) {
  DisplayBitmapDataRef ref = list->createBitmapData();
  DisplayBitmapData* data = ref.data();
  EXPECT_EQ(data->sourceKind, kDisplaySourceNone);
  data->setSource(kDisplaySourceImage, 17);
  EXPECT_EQ(data->sourceKind, kDisplaySourceImage);
  EXPECT_EQ(data->sourceId, 17);
  // A link is kept in its own field, beside the source, so the kind set before it survives.
  data->setSource(kDisplaySourceLinked, 5);
  EXPECT_EQ(data->linkedBitmapDataId, 5);
  EXPECT_EQ(data->sourceKind, kDisplaySourceImage) << "a link leaves the kind";
  // Kind -1 resets the source, and the source id goes to -1 with it.
  data->setSource(-1, 0);
  EXPECT_EQ(data->sourceKind, kDisplaySourceNone);
  EXPECT_EQ(data->sourceId, -1);

  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  // Compressed bytes count as a source of their own: the kind changes and the source id moves from
  // -1 to 0.
  data->setCompressedData(bytes, sizeof bytes, 8, 4, 0, 0x8D64);
  ASSERT_NE(data->getCompressedData(), nullptr);
  EXPECT_EQ(data->getCompressedData()->bytes.size(), 5u);
  EXPECT_EQ(data->getCompressedData()->bytes.data()[4], 5);
  EXPECT_EQ(data->getCompressedData()->internalFormat, 0x8D64);
  EXPECT_EQ(data->sourceKind, kDisplaySourceCompressed);
  EXPECT_EQ(data->sourceId, 0);
  // A null pointer with length zero is accepted. The record is still there afterwards, only its
  // bytes are empty.
  data->setCompressedData(nullptr, 0, 1, 1, 0, 0);  // replaced, empty bytes
  EXPECT_TRUE(data->getCompressedData()->bytes.empty());
}

// The queue holds a reference of its own. After the caller's reset the count of 2 is the data's
// own plus the queued one, and the flush drops the latter, which disposes the data.
TEST_F(DisplayBitmapDataTest, QueuedHandleReferencesDisposeAtTheFlush) {
  DisplayBitmapDataRef handleRef = list->createBitmapData();
  int32_t id = handleRef.data()->id();
  DisplayBitmapDataBlock* block = handleRef.block();
  list->queueBitmapDataRelease(handleRef);
  handleRef.reset();
  EXPECT_NE(list->bitmapDataById(id), nullptr) << "nothing goes before the flush";
  EXPECT_EQ(block->count, 2);
  // `block` is not read past this point, because the last reference to it may go with the flush.
  list->flushReleaseQueue();
  EXPECT_EQ(list->bitmapDataById(id), nullptr);
}

// Holders outlive the list here: the handle and the bitmap keep the block, but its data pointer is
// null once the first list is replaced. Nodes live in the node table, not in the list, so the
// stage node is still found by id, though the new list has no stage set.
TEST_F(DisplayBitmapDataTest, ASecondInitFreesTheFirstListsData) {
  DisplayBitmapDataRef ref = list->createBitmapData();
  auto* bitmap = bitmapShowing(ref.data()->id());
  auto* stage = make(kDisplayTypeStage);
  initDisplayList(lists, nullptr);
  DisplayList* second = lists.list.get();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ref.data(), nullptr) << "the first list's data was disposed";
  EXPECT_FALSE(bitmap->hasTextureData());
  EXPECT_EQ(second->stage(), nullptr);
  EXPECT_EQ(displayObjectById(lists, idOf(stage)), stage) << "nodes are the scripts' and stay";
  // The fixture's pointer still names the replaced list, so it has to be moved on before anything
  // else uses it.
  list = second;
}

// ---- bitmaps ----

struct Scale9Case {
  // Becomes the suffix of the test's name, so it must be unique in the suite and made of
  // characters GoogleTest accepts in names.
  const char* name;
  // In source pixels of the 40 by 40 frame. The outer strips follow from it: x 10 and width 20
  // leave 10 on the left and 40 - 10 - 20 = 10 on the right.
  DisplayRect grid;
  // The explicit size given to the node, which the destination columns and rows must fill.
  float width, height;
  // Expected quads as (source x, width, destination x, width) columns and
  // (source y, height, destination y, height) rows.
  std::vector<std::array<float, 4>> columns, rows;
};

class DisplayScale9Test : public DisplayListTest, public testing::WithParamInterface<Scale9Case> {};

// Calls the quad builder directly and compares every quad with the product of the case's columns
// and rows.
TEST_P(DisplayScale9Test, BuildsTheGrid) {
  const Scale9Case& c = GetParam();
  DisplayBitmapDataRef data = list->createBitmapData();
  auto* bitmap = make<DisplayBitmap>(kDisplayTypeBitmap);
  // A 40 by 40 region with no offset inside a 64 by 64 texture; the last value is the rotated
  // flag.
  bitmap->frame = {0, 0, 40, 40, 0, 0, 40, 40, 64, 64, 0};
  bitmap->setTexture(data.data()->id());
  bitmap->setScale9Grid(c.grid.x, c.grid.y, c.grid.width, c.grid.height);
  bitmap->setWidth(c.width);
  bitmap->setHeight(c.height);
  ASSERT_TRUE(bitmap->scale9Enabled);
  bitmap->buildScale9Quads();
  EXPECT_FALSE(bitmap->quadsDirty);
  ASSERT_EQ(bitmap->quads.size(), c.columns.size() * c.rows.size());
  EXPECT_EQ(bitmap->quadCount, static_cast<int32_t>(bitmap->quads.size()));
  size_t k = 0;
  // Quads come row by row with the column changing fastest. In the case "nine", quads[1] is the
  // top middle: source x 10 and width 20, drawn at x 10 with width 80.
  for (const auto& row : c.rows) {
    for (const auto& col : c.columns) {
      // The values alternate between x and y, so a column fills indices 0, 2, 4, 6 and a row fills
      // 1, 3, 5, 7.
      const float* q = bitmap->quads[k++].values;
      SCOPED_TRACE(testing::Message() << "quad " << k - 1);
      EXPECT_FLOAT_EQ(q[0], col[0]);
      EXPECT_FLOAT_EQ(q[2], col[1]);
      EXPECT_FLOAT_EQ(q[4], col[2]);
      EXPECT_FLOAT_EQ(q[6], col[3]);
      EXPECT_FLOAT_EQ(q[1], row[0]);
      EXPECT_FLOAT_EQ(q[3], row[1]);
      EXPECT_FLOAT_EQ(q[5], row[2]);
      EXPECT_FLOAT_EQ(q[7], row[3]);
      EXPECT_FLOAT_EQ(q[8], 64);
      EXPECT_FLOAT_EQ(q[9], 64);
    }
  }
}

// Outer strips keep their source size and the middle takes the rest: 100 - 10 - 10 = 80 wide and
// 60 - 10 - 10 = 40 high for "nine". In "edge" the right strip is 40 - 40 - 0 = 0 wide, so that
// column is left out. In "narrow" 15 is less than 10 + 10, and the rows collapse too, although 60
// would be high enough for them.
INSTANTIATE_TEST_SUITE_P(
    Grids, DisplayScale9Test,
    testing::Values(
        Scale9Case{"nine", {10, 10, 20, 20}, 100, 60,
                   {{0, 10, 0, 10}, {10, 20, 10, 80}, {30, 10, 90, 10}},
                   {{0, 10, 0, 10}, {10, 20, 10, 40}, {30, 10, 50, 10}}},
        // A zero-width grid at the right edge: the source is one pixel
        // narrower than the destination.
        Scale9Case{"edge", {40, 10, 0, 20}, 100, 40,
                   {{0, 39, 0, 40}, {39, 1, 40, 60}},
                   {{0, 10, 0, 10}, {10, 20, 10, 20}, {30, 10, 30, 10}}},
        // Narrower than left + right: one quad over the node.
        Scale9Case{"narrow", {10, 10, 20, 20}, 15, 60, {{0, 40, 0, 15}}, {{0, 40, 0, 60}}},
        // A NaN grid value takes the single-quad road too.
        Scale9Case{"nan", {std::numeric_limits<float>::quiet_NaN(), 10, 20, 20}, 100, 60, {{0, 40, 0, 100}},
                   {{0, 40, 0, 60}}}),
    [](const testing::TestParamInfo<Scale9Case>& info) { return info.param.name; });

TEST_F(DisplayBitmapDataTest, BitmapSizeAndGridSwitch) {
  DisplayBitmapDataRef data = list->createBitmapData();
  auto* bitmap = make<DisplayBitmap>(kDisplayTypeBitmap);
  EXPECT_FLOAT_EQ(bitmap->getWidth(), 0);
  bitmap->frame.textureWidth = 32;
  bitmap->frame.textureHeight = 16;
  bitmap->setTexture(data.data()->id());
  EXPECT_FLOAT_EQ(bitmap->getWidth(), 32);
  EXPECT_FLOAT_EQ(bitmap->getHeight(), 16);
  // An explicit size wins over the frame on its own axis only, so the height stays at the frame's
  // 16.
  bitmap->setWidth(50);
  EXPECT_FLOAT_EQ(bitmap->getWidth(), 50);
  DisplayRect own;
  bitmap->computeOwnBounds(own);
  EXPECT_FLOAT_EQ(own.width, 50);
  EXPECT_FLOAT_EQ(own.height, 16);
  bitmap->setScale9Grid(1, 1, 2, 2);
  EXPECT_TRUE(bitmap->scale9Enabled);
  // A negative grid width is the way to switch the grid off again.
  bitmap->setScale9Grid(1, 1, -1, 2);
  EXPECT_FALSE(bitmap->scale9Enabled);
}

// ---- bitmap nodes and meshes ----

TEST_F(DisplayBitmapDataTest, BitmapNodeQuadsAndBounds) {
  DisplayBitmapDataRef data = list->createBitmapData();
  int32_t id = data.data()->id();
  auto* node = make<DisplayBitmapNode>(kDisplayTypeBitmapNode);
  // The node's own size comes from these fields and not from the extent of its quads.
  node->explicitWidth = 30;
  node->explicitHeight = 20;
  float quads[20] = {0, 0, 8, 8, 1, 2, 8, 8, 64, 64, 8, 0, 8, 8, 5, 6, 8, 8, 64, 64};
  node->setQuads(id, 2, quads);
  ASSERT_EQ(node->quads.size(), 2u);
  EXPECT_EQ(node->quads[1].bitmapDataId, id);
  EXPECT_FLOAT_EQ(node->quads[1].values[4], 5);
  DisplayRect own;
  node->computeOwnBounds(own);
  // The position is the second quad's destination, (5, 6), and not the first one's (1, 2).
  EXPECT_FLOAT_EQ(own.x, 5);
  EXPECT_FLOAT_EQ(own.y, 6);
  EXPECT_FLOAT_EQ(own.width, 30);
  // Id 0 wins over a valid count and array: the quads go and the reference is given back, which
  // the count of 2 below confirms.
  node->setQuads(0, 2, quads);
  EXPECT_TRUE(node->quads.empty());
  EXPECT_FALSE(node->hasTextureData());
  EXPECT_EQ(data.block()->count, 2);
}

TEST_F(DisplayBitmapDataTest, MeshDrawRecord) {
  DisplayBitmapDataRef data = list->createBitmapData();
  auto* mesh = make<DisplayMesh>(kDisplayTypeMesh);
  // A region of 10 by 20 at (2, 3), placed at (1, 1) inside a full size of 20 by 40, in a texture
  // of 128 by 64.
  mesh->frame = {2, 3, 10, 20, 1, 1, 20, 40, 128, 64, 0};
  mesh->setBitmapData(data.data()->id());
  EXPECT_FLOAT_EQ(mesh->getWidth(), 10) << "the region's size without an explicit one";
  mesh->setWidth(40);
  mesh->buildDrawRecord();
  EXPECT_FALSE(mesh->meshDirty);
  ASSERT_EQ(mesh->drawRecords.size(), 1u);
  const float* v = mesh->drawRecords[0].values;
  // The scale is the node's size over the frame's full size: 40 / 20 = 2 across and, with the
  // region's height as the default, 20 / 40 = 0.5 down. It applies to both the offset and the size
  // of the destination, while the source stays as it is.
  const float want[10] = {2, 3, 10, 20, 2 * 1, 0.5f * 1, 2 * 10, 0.5f * 20, 128, 64};
  for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(v[k], want[k]) << k;
  // Losing the data marks the mesh dirty, and the rebuild must then remove the old record.
  mesh->setBitmapData(0);
  EXPECT_TRUE(mesh->meshDirty);
  mesh->buildDrawRecord();
  EXPECT_TRUE(mesh->drawRecords.empty());
}

// Indices arrive as floats, so they have to be checked as whole numbers in range before use. One
// bad index makes the whole mesh undrawable.
TEST_F(DisplayBitmapDataTest, MeshIndicesAreCheckedAgainstTheArrays) {
  struct Case {
    std::vector<float> vertices, uvs, indices;
    size_t drawable;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Two floats make a vertex, so six give three vertices and the valid indices are 0 to 2. The
  // drawable count is cut down to whole triangles: four indices give 3.
  const Case cases[] = {
      {{0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 1, 2}, 3},
      {{0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 1, 2, 2}, 3},  // a partial triangle is not drawn
      {{0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 1, 3}, 0},     // names no vertex
      {{0, 0, 1, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 2}, 0},           // fewer uvs than vertices
      {{0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 1.5f, 2}, 0},
      {{0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {-1, 1, 2}, 0},
      {{0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {nan, 1, 2}, 0},
      {{}, {}, {}, 0},
  };
  LogCapture log;
  for (const Case& c : cases) {
    auto* mesh = make<DisplayMesh>(kDisplayTypeMesh);
    mesh->setArray(DisplayMesh::Array::kVertices, c.vertices.data(), static_cast<int32_t>(c.vertices.size()));
    mesh->setArray(DisplayMesh::Array::kUvs, c.uvs.data(), static_cast<int32_t>(c.uvs.size()));
    mesh->setArray(DisplayMesh::Array::kIndices, c.indices.data(), static_cast<int32_t>(c.indices.size()));
    EXPECT_EQ(mesh->drawableIndexCount(), c.drawable);
  }
  // The capture spans the loop. The lines come from index 3, the short uvs, 1.5, -1 and NaN; a
  // partial triangle and an empty mesh log nothing.
  EXPECT_EQ(log.count("names no vertex"), 5u);
  // A later valid upload is checked again.
  auto* mesh = make<DisplayMesh>(kDisplayTypeMesh);
  float three[] = {0, 1, 2};
  float pairs[] = {0, 0, 1, 0, 0, 1};
  // Indices come first on purpose: with no vertices yet nothing is drawable, and that result must
  // not stick once the other arrays arrive.
  mesh->setArray(DisplayMesh::Array::kIndices, three, 3);
  EXPECT_EQ(mesh->drawableIndexCount(), 0u);
  mesh->setArray(DisplayMesh::Array::kVertices, pairs, 6);
  mesh->setArray(DisplayMesh::Array::kUvs, pairs, 6);
  EXPECT_EQ(mesh->drawableIndexCount(), 3u);
}

}  // namespace
}  // namespace vorel
