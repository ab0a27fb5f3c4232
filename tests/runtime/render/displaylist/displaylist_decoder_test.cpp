// The command-buffer decoder: header and truncation rules, word counts of
// strings, pads and arrays, unknown ids and wrong node kinds, and what each
// command group does to the nodes.

#include <cmath>
#include <random>

#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"

namespace vorel {
namespace {

using test::DisplayListTest;
using test::LogCapture;
using test::DisplayBufferBuilder;

// Fixture for the decoder tests. Most of them write commands with a buffer builder, apply them to
// the fixture's list and then read the nodes, filters or log. A later command in the same buffer
// often acts as a probe: it takes effect only if every command before it used up exactly its own
// words.
class DisplayDecoderTest : public DisplayListTest {
 protected:
  // A plain container, which serves both as an ordinary target and as the wrong kind for commands
  // meant for bitmaps, meshes, text or particles.
  DisplayObject* node() { return make(kDisplayTypeContainer); }
};

// ---- header, unknown commands, truncation ----

TEST_F(DisplayDecoderTest, HeaderWordCountRules) {
  // The header is two words, the second being the word count with the header included. A count
  // that is too small or negative applies nothing without a line, one larger than the buffer
  // refuses it all, and one that ends inside a command stops there.
  struct Case {
    const char* name;
    int32_t wordCount;  // -1: the real count
    bool applied;
    const char* logged;  // "" for no line
  };
  const Case cases[] = {
      {"exact", -1, true, ""},
      {"header only", 2, false, ""},
      {"below the header", 1, false, ""},
      {"negative", -7, false, ""},
      {"beyond the buffer", 999, false, "claims 999 words"},
      {"cuts the command", 4, false, "runs past"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayObject* n = node();
    DisplayBufferBuilder b;
    // Five words in total: two of header, then the command, the id and the value. That is why a
    // count of 4 cuts the command.
    b.cmd(kDisplayCmdSetX).i(idOf(n)).f(42);
    LogCapture log;
    std::vector<uint8_t> bytes = b.bytes();
    // Overwrites the header's second word, at byte 4, and leaves the rest of the buffer intact.
    if (c.wordCount != -1) std::memcpy(bytes.data() + 4, &c.wordCount, 4);
    list->applyCommands(bytes.data(), bytes.size());
    EXPECT_EQ(n->x == 42, c.applied);
    if (*c.logged) {
      EXPECT_EQ(log.count(c.logged), 1u);
    } else {
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

// Five bytes are less than the eight of the header, and a null buffer of length zero is refused in
// the same way, each with one line.
TEST_F(DisplayDecoderTest, TinyOrMissingBuffersAreRefused) {
  LogCapture log;
  uint8_t few[5] = {0, 0, 0, 0, 3};
  list->applyCommands(few, sizeof few);
  list->applyCommands(nullptr, 0);
  EXPECT_EQ(log.count("has no header"), 2u);
}

// A command carries no length, so after an unknown id the decoder can't tell where the next one
// starts and must give up on the rest. What was applied before stays.
TEST_F(DisplayDecoderTest, AnUnknownIdStopsTheRest) {
  DisplayObject* n = node();
  LogCapture log;
  DisplayBufferBuilder b;
  b.cmd(kDisplayCmdSetX).i(idOf(n)).f(1);
  b.cmd(7).i(idOf(n)).f(2);
  b.cmd(kDisplayCmdSetY).i(idOf(n)).f(3);
  b.applyTo(*list);
  EXPECT_FLOAT_EQ(n->x, 1);
  EXPECT_FLOAT_EQ(n->y, 0);
  EXPECT_EQ(log.count("undefined cmd id: 7"), 1u);
  // Ids next to or between the known ones, and a negative one. Each needs its own buffer, since
  // the first unknown id ends the decoding.
  for (int32_t unknown : {1, 6, 100, 109, 143, 181, 902, 905, -3}) {
    LogCapture again;
    DisplayBufferBuilder other;
    other.cmd(unknown);
    other.applyTo(*list);
    EXPECT_EQ(again.count("undefined cmd id: " + std::to_string(unknown)), 1u);
  }
}

// Each case starts with a valid command and ends with one whose count or string reaches beyond the
// buffer. The decoder must notice before it reads the data, keep the earlier effect and log once.
TEST_F(DisplayDecoderTest, CountsThatRunPastTheEndStopTheRest) {
  DisplayObject* n = node();
  struct Case {
    const char* name;
    // Writes the broken command after the valid one.
    std::function<void(DisplayBufferBuilder&)> write;
  };
  // The counts are chosen to upset size arithmetic. 0x7FFFFFFF is the largest 32-bit count, and 1
  // << 30 gradient stops at two words each make 2^31 words, which no longer fits a signed 32-bit
  // integer. The string case is eight non-zero bytes with no NUL before the end.
  const Case cases[] = {
      {"huge filter count", [&](DisplayBufferBuilder& b) { b.cmd(kDisplayCmdSetFilters).i(idOf(n)).i(0x7FFFFFFF); }},
      {"negative mesh count", [&](DisplayBufferBuilder& b) { b.cmd(kDisplayCmdSetMeshVertices).i(idOf(n)).i(-2).f(1).f(2); }},
      {"quads beyond the end", [&](DisplayBufferBuilder& b) { b.cmd(kDisplayCmdSetDataToBitmapNode).i(idOf(n)).i(0).i(3); }},
      {"count word missing", [&](DisplayBufferBuilder& b) { b.cmd(kDisplayCmdSetFilterUniformValues).i(1); }},
      {"unterminated string",
       [&](DisplayBufferBuilder& b) { b.cmd(kDisplayCmdSetFilterData).i(1).i(4).i(0x41414141).i(0x41414141); }},
      {"gradient stops", [&](DisplayBufferBuilder& b) { b.cmd(kDisplayCmdBeginGradientFill).i(idOf(n)).i(0).i(1 << 30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The node is shared by all cases, so the value left by the previous one is cleared to make
    // the check below mean something.
    n->x = 0;
    DisplayBufferBuilder b;
    b.cmd(kDisplayCmdSetX).i(idOf(n)).f(5);
    c.write(b);
    LogCapture log;
    b.applyTo(*list);
    EXPECT_FLOAT_EQ(n->x, 5) << "commands before it stay applied";
    EXPECT_EQ(log.count("runs past"), 1u);
  }
}

// ---- word counts ----

TEST_F(DisplayDecoderTest, StringsTakeWholeWordsWithTheirNul) {
  // A string takes its bytes plus a NUL, rounded up to whole words, which is length / 4 + 1. "abc"
  // fits in one word with its NUL, "abcd" needs a second one for the NUL alone.
  struct Case {
    std::string text;
    size_t words;
  };
  // Lengths are counted in UTF-8 bytes and not in characters: the last text has two characters but
  // six bytes, so 7 with the NUL and two words.
  const Case cases[] = {{"", 1}, {"abc", 1}, {"abcd", 2}, {"abcdefg", 2}, {"abcdefgh", 3}, {"日本", 2}};
  for (const Case& c : cases) {
    DisplayBufferBuilder probe;
    size_t before = probe.wordCount();
    probe.str(c.text);
    EXPECT_EQ(probe.wordCount() - before, c.words) << c.text;

    // The filter enters itself in the tables it is given, and commands reach it by the id it gets
    // there.
    auto* filter = new DisplayFilter(lists);
    DisplayObject* n = node();
    DisplayBufferBuilder b;
    // Three strings in a row: vertex source, fragment source and uniform names, each name followed
    // by a space. A wrong length for the first would shift the other two, so all three are
    // checked.
    b.cmd(kDisplayCmdSetFilterData).i(static_cast<int32_t>(filter->id())).i(kDisplayFilterCustom)
        .str(c.text).str("main() {}").str("amount ");
    b.cmd(kDisplayCmdSetX).i(idOf(n)).f(9);  // reached only with the right word count
    b.applyTo(*list);
    EXPECT_EQ(filter->vertexSource, c.text);
    EXPECT_EQ(filter->fragmentSource, "main() {}");
    EXPECT_EQ(filter->uniforms.size(), 1u);
    EXPECT_FLOAT_EQ(n->x, 9) << c.text;
  }
}

// Doubles are aligned to eight bytes, so one pad word is written when they would start at an odd
// word. Writer and decoder must agree on this by position, as nothing in the command says whether
// the pad is there.
TEST_F(DisplayDecoderTest, DoublesStartAtAnEvenWord) {
  // A leading command of 3 or 2 words shifts the doubles' parity.
  for (bool leadOdd : {false, true}) {
    SCOPED_TRACE(leadOdd);
    auto* filter = new DisplayFilter(lists);
    auto fid = static_cast<int32_t>(filter->id());
    // Two uniforms, so that the second can be updated alone further down.
    filter->setData(kDisplayFilterCustom, "", "", "u v ");
    DisplayObject* n = node();
    DisplayBufferBuilder b;
    if (leadOdd) {
      b.cmd(kDisplayCmdSetX).i(idOf(n)).f(0);  // 3 words
    } else {
      b.cmd(kDisplayCmdSortChildren).i(idOf(n));  // 2 words
    }
    size_t valuesAt = b.wordCount();
    // The values are a run of length-prefixed groups: 1 then 0.25 for the first uniform, 2 then 3
    // and 4 for the second.
    b.cmd(kDisplayCmdSetFilterUniformValues).i(fid).i(5).doubles({1, 0.25, 2, 3, 4});
    // Three words come before the doubles. After the three-word lead they start at an even word
    // and take 3 + 10 words; after the two-word lead they start at an odd one and take 3 + 1 + 10.
    EXPECT_EQ(b.wordCount() - valuesAt, (valuesAt + 3) % 2 ? 3u + 1 + 10 : 3u + 10);
    size_t uniformAt = b.wordCount();
    // Uniform index 1 with two values. They replace 3 and 4, which start at offset 3, behind the
    // second group's own count.
    b.cmd(kDisplayCmdSetFilterUniform).i(fid).i(1).i(2).doubles({7.5, -8});
    EXPECT_EQ(b.wordCount() - uniformAt, (uniformAt + 4) % 2 ? 4u + 1 + 4 : 4u + 4);
    // Takes effect only if both pads were skipped correctly.
    b.cmd(kDisplayCmdSetY).i(idOf(n)).f(6);
    b.applyTo(*list);
    EXPECT_EQ(filter->values, (std::vector<double>{1, 0.25, 2, 7.5, -8}));
    EXPECT_FLOAT_EQ(n->y, 6);
  }
}

// A command whose target is missing or of the wrong kind must still consume all its words, arrays
// and strings included, or the following commands would be read from the wrong place. The final
// SetX shows that none of them lost the position.
TEST_F(DisplayDecoderTest, InvalidTargetsKeepTheWordCount) {
  DisplayObject* n = node();
  auto* bitmap = make<DisplayBitmap>(kDisplayTypeBitmap);
  LogCapture log;
  DisplayBufferBuilder b;
  b.cmd(kDisplayCmdSetFilters).i(0).i(3).i(1).i(2).i(3);
  b.cmd(kDisplayCmdSetFilters).i(idOf(n)).i(0);
  b.cmd(kDisplayCmdSetMeshVertices).i(idOf(bitmap)).i(2).f(1).f(2);  // not a mesh
  // One quad is ten words, and they must be skipped even though the node does not exist.
  b.cmd(kDisplayCmdSetDataToBitmapNode).i(-1).i(0).i(1).fs({0, 0, 1, 1, 0, 0, 1, 1, 1, 1});
  // After the type and the stop count come six matrix words, then a ratio and a colour for each
  // stop.
  b.cmd(kDisplayCmdBeginGradientFill).i(idOf(n)).i(0).i(1).fs({1, 0, 0, 1, 0, 0}).f(0.5f).i(0xFF);
  b.cmd(kDisplayCmdSetTexture).i(idOf(n)).i(1);  // not a bitmap
  // Kind -1 has no source id word after it, while other kinds, as on the next line, have one. The
  // length depends on the kind even when the data id is unknown.
  b.cmd(kDisplayCmdSetBitmapDataSource).i(77).i(-1);
  b.cmd(kDisplayCmdSetBitmapDataSource).i(77).i(0).i(5);
  b.cmd(kDisplayCmdSetFilterUniform).i(99).i(0).i(1).doubles({1});
  b.cmd(kDisplayCmdTextProperty).i(idOf(n)).i(1).i(10).str("hi");
  b.cmd(kDisplayCmdSetIsTyping).i(idOf(n)).i(1);
  b.cmd(kDisplayCmdDisposeTextData).i(idOf(n));
  b.cmd(kDisplayCmdStopParticle).i(idOf(n)).i(1);
  b.cmd(kDisplayCmdSetBitmapDataToParticle).i(idOf(n)).i(0);
  b.cmd(kDisplayCmdSetParticleConfig).i(9999).i(2).f(1).f(1);  // unknown id: no line
  b.cmd(kDisplayCmdRemoveChild).i(idOf(bitmap)).i(idOf(n));      // not a container
  b.cmd(kDisplayCmdSetX).i(idOf(n)).f(3);
  b.applyTo(*list);
  EXPECT_FLOAT_EQ(n->x, 3);
  // GoogleTest evaluates the streamed message only when the check fails, so front() is not called
  // on an empty list.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

// Here the node exists but is no particle system, which gives a line for each of these two
// commands, unlike the unknown id in the test above. Decoding goes on afterwards, as the alpha
// shows.
TEST_F(DisplayDecoderTest, ParticleCommandsOnOtherNodesLogAndGoOn) {
  auto* quads = make(kDisplayTypeBitmapNode);
  LogCapture log;
  DisplayBufferBuilder b;
  b.cmd(kDisplayCmdSetParticleConfig).i(idOf(quads)).i(3).fs({1, 2, 3});
  b.cmd(kDisplayCmdStartParticle).i(idOf(quads)).i(0);
  b.cmd(kDisplayCmdSetAlpha).i(idOf(quads)).f(0.5f);
  b.applyTo(*list);
  EXPECT_EQ(log.count("error: cmdbuffer mdIndex = 901 error"), 1u);
  EXPECT_EQ(log.count("error: cmdbuffer mdIndex = 904 error"), 1u);
  EXPECT_FLOAT_EQ(quads->alpha, 0.5f);
}

// ---- what commands do ----

TEST_F(DisplayDecoderTest, TreeCommands) {
  // A stage as the root, so that adding a child through a command also puts it on stage.
  auto* stage = make<DisplayContainer>(kDisplayTypeStage);
  auto* a = node();
  auto* b2 = node();
  auto* leaf = make(kDisplayTypeBitmap);
  DisplayBufferBuilder b;
  b.cmd(kDisplayCmdAddChildAt).i(idOf(stage)).i(idOf(a)).i(0);
  b.cmd(kDisplayCmdAddChildAt).i(idOf(stage)).i(idOf(b2)).i(1);
  b.cmd(kDisplayCmdAddChildAt).i(idOf(leaf)).i(idOf(a)).i(0);  // a bitmap holds no children
  // Turns the order from a, b2 into b2, a.
  b.cmd(kDisplayCmdSwapChild).i(idOf(stage)).i(0).i(1);
  b.cmd(kDisplayCmdSwapChild).i(idOf(stage)).i(0).i(7);          // outside: nothing
  b.applyTo(*list);
  EXPECT_EQ(stage->children(), (std::vector<DisplayObject*>{b2, a}));
  EXPECT_TRUE(a->onStage());

  DisplayBufferBuilder sort;
  // Under descending y the order b2 (2), a (1) is already right. A swap that was not refused would
  // turn it round and fail the check below.
  a->y = 1;
  b2->y = 2;
  sort.cmd(kDisplayCmdSetChildrenSortMode).i(idOf(stage)).i(kDisplaySortDescendingY);
  sort.cmd(kDisplayCmdSwapChild).i(idOf(stage)).i(0).i(1);  // sorted: no swap
  sort.cmd(kDisplayCmdSetZIndex).i(idOf(a)).f(-1);
  sort.cmd(kDisplayCmdSetSortableChildren).i(idOf(stage)).i(2);  // only 1 is true
  sort.applyTo(*list);
  EXPECT_EQ(stage->children(), (std::vector<DisplayObject*>{b2, a}));
  EXPECT_FALSE(stage->sortableChildren);
  EXPECT_FLOAT_EQ(a->zIndex, -1);

  DisplayBufferBuilder more;
  more.cmd(kDisplayCmdSortChildren).i(idOf(stage));
  more.cmd(kDisplayCmdRemoveChild).i(idOf(stage)).i(idOf(b2));
  more.cmd(kDisplayCmdReleaseNode).i(idOf(leaf));
  more.applyTo(*list);
  EXPECT_EQ(stage->children(), (std::vector<DisplayObject*>{a}));
  EXPECT_FALSE(b2->onStage());
  // Stage, a and b2 remain. Releasing a node takes it out of the table, while removing a child
  // only detaches it, so b2 still counts.
  EXPECT_EQ(lists.objects.live(), 3u);
}

// Sends one command for each property, then a second buffer that clears or replaces some of them.
TEST_F(DisplayDecoderTest, TransformAndStateCommands) {
  auto* parent = make<DisplayContainer>(kDisplayTypeContainer);
  auto* n = make<DisplayBitmap>(kDisplayTypeBitmap);
  auto* mask = node();
  // The parent is there to show that changes to a child mark its parent's cache dirty.
  parent->addChildAt(n, 0);
  auto* f1 = new DisplayFilter(lists);
  DisplayBufferBuilder b;
  b.cmd(kDisplayCmdSetX).i(idOf(n)).f(1).cmd(kDisplayCmdSetY).i(idOf(n)).f(2);
  b.cmd(kDisplayCmdSetRotation).i(idOf(n)).f(90);
  b.cmd(kDisplayCmdSetScaleX).i(idOf(n)).f(2).cmd(kDisplayCmdSetScaleY).i(idOf(n)).f(3);
  b.cmd(kDisplayCmdSetAlpha).i(idOf(n)).f(0.25f);
  b.cmd(kDisplayCmdSetWidth).i(idOf(n)).f(40).cmd(kDisplayCmdSetHeight).i(idOf(n)).f(30);
  b.cmd(kDisplayCmdSetAnchorOffsetX).i(idOf(n)).f(4).cmd(kDisplayCmdSetAnchorOffsetY).i(idOf(n)).f(5);
  b.cmd(kDisplayCmdSetVisible).i(idOf(n)).i(0);
  b.cmd(kDisplayCmdSetBlendMode).i(idOf(n)).i(2);
  // Rectangles are sent as x, y, width and height, so the fourth value is the height.
  b.cmd(kDisplayCmdSetMaskRect).i(idOf(n)).fs({1, 2, 3, 4});
  b.cmd(kDisplayCmdSetScrollRect).i(idOf(n)).fs({5, 6, 7, 8});
  b.cmd(kDisplayCmdSetMask).i(idOf(n)).i(idOf(mask));
  b.cmd(kDisplayCmdSetMask).i(idOf(n)).i(0);  // invalid id: the mask stays
  // 555 names no filter. It is stored as 0 and keeps its place in the list, so the ids that follow
  // would not shift.
  b.cmd(kDisplayCmdSetFilters).i(idOf(n)).i(2).i(static_cast<int32_t>(f1->id())).i(555);
  b.cmd(kDisplayCmdSetCacheAsBitmap).i(idOf(n)).i(1);
  // The first and third colour bytes change places on the way in: 0x112233 is stored as 0x332211.
  b.cmd(kDisplayCmdSetTint).i(idOf(n)).i(0x112233);
  b.cmd(kDisplayCmdSetSmoothing).i(idOf(n)).i(0);
  b.cmd(kDisplayCmdSetSkewX).i(idOf(n)).f(10).cmd(kDisplayCmdSetSkewY).i(idOf(n)).f(20);
  b.applyTo(*list);
  EXPECT_FLOAT_EQ(n->x, 1);
  EXPECT_FLOAT_EQ(n->y, 2);
  EXPECT_FLOAT_EQ(n->rotation, 90);
  EXPECT_FLOAT_EQ(n->scaleX, 2);
  EXPECT_FLOAT_EQ(n->scaleY, 3);
  EXPECT_FLOAT_EQ(n->alpha, 0.25f);
  EXPECT_FLOAT_EQ(n->getWidth(), 40);
  EXPECT_FLOAT_EQ(n->getHeight(), 30);
  EXPECT_FLOAT_EQ(n->anchorOffsetX, 4);
  EXPECT_FLOAT_EQ(n->anchorOffsetY, 5);
  EXPECT_FALSE(n->visible);
  EXPECT_EQ(n->blendMode, 2);
  EXPECT_FLOAT_EQ(n->maskRect.height, 4);
  EXPECT_FLOAT_EQ(n->scrollRect.x, 5);
  EXPECT_EQ(n->mask(), mask);
  EXPECT_EQ(n->filterIds(), (std::vector<uint32_t>{f1->id(), 0}));
  EXPECT_TRUE(n->cacheAsBitmap);
  EXPECT_EQ(n->tint, 0x332211);
  EXPECT_FALSE(n->smoothing);
  EXPECT_FLOAT_EQ(n->skewXDegrees, 10);
  EXPECT_TRUE(n->hasTransform);
  EXPECT_TRUE(parent->cacheDirty);

  DisplayBufferBuilder more;
  // Removes the mask, unlike id 0 above, which leaves it as it is.
  more.cmd(kDisplayCmdSetMask).i(idOf(n)).i(-1);
  more.cmd(kDisplayCmdSetFilters).i(idOf(n)).i(0);
  // An identity matrix with translation (7, 8). It replaces the rotation, scale and skew set
  // before, so the node has a plain position again and hasTransform goes back to false.
  more.cmd(kDisplayCmdSetMatrix).i(idOf(n)).fs({1, 0, 0, 1, 7, 8});
  more.cmd(kDisplayCmdSetVisible).i(idOf(n)).i(1);
  more.applyTo(*list);
  EXPECT_EQ(n->mask(), nullptr);
  EXPECT_TRUE(n->filterIds().empty());
  EXPECT_FLOAT_EQ(n->x, 7);
  EXPECT_FALSE(n->hasTransform);
  EXPECT_TRUE(n->visible);
}

// Sends every texture-related command in one buffer, so a wrong length in one would spoil those
// after it, and then disposes the data to see all holders lose it.
TEST_F(DisplayDecoderTest, BitmapAndBitmapDataCommands) {
  DisplayBitmapDataRef data = list->createBitmapData();
  DisplayBitmapDataRef other = list->createBitmapData();
  int32_t did = data.data()->id();
  auto* stage = make<DisplayContainer>(kDisplayTypeStage);
  auto* bitmap = make<DisplayBitmap>(kDisplayTypeBitmap);
  stage->addChildAt(bitmap, 0);
  auto* quads = make<DisplayBitmapNode>(kDisplayTypeBitmapNode);
  auto* mesh = make<DisplayMesh>(kDisplayTypeMesh);
  // The node type passed to make decides what object is created, which is why the cast to the
  // armature class further down works.
  auto* armature = make<DisplayContainer>(kDisplayTypeArmatureDisplay);
  armature->addChildAt(mesh, 0);
  // Lowered by hand so that the check below shows the mesh commands marking the parent armature's
  // bounds stale.
  static_cast<DisplayArmatureDisplay*>(armature)->boundsStale = false;

  DisplayBufferBuilder b;
  // Ten floats and then the rotated flag as an integer. The third float, 30, is the region's
  // width.
  b.cmd(kDisplayCmdSetTextureFrame).i(idOf(bitmap)).fs({1, 2, 30, 40, 0, 0, 30, 40, 64, 64}).i(1);
  b.cmd(kDisplayCmdSetTexture).i(idOf(bitmap)).i(did);
  b.cmd(kDisplayCmdSetScale9Grid).i(idOf(bitmap)).fs({5, 5, 10, 10});
  b.cmd(kDisplayCmdSetBitmapFillMode).i(idOf(bitmap)).i(kDisplayFillRepeat);
  b.cmd(kDisplayCmdSetTextureFrame).i(idOf(quads)).fs({9, 9, 9, 9, 9, 9, 9, 9, 9, 9}).i(0);  // no frame: skipped
  b.cmd(kDisplayCmdSetDataToBitmapNode).i(idOf(quads)).i(did).i(2)
      .fs({0, 0, 1, 1, 0, 0, 1, 1, 8, 8, 1, 1, 1, 1, 3, 4, 1, 1, 8, 8});
  // 7 is not taken as true, so smoothing ends up off.
  b.cmd(kDisplayCmdSetSmoothing).i(idOf(quads)).i(7);
  b.cmd(kDisplayCmdSetBitmapDataToMesh).i(idOf(mesh)).i(did);
  b.cmd(kDisplayCmdSetMeshVertices).i(idOf(mesh)).i(6).fs({0, 0, 10, 0, 0, 10});
  // Indices are sent before the uvs. This is allowed, because the check against the other arrays
  // is made when the drawable count is asked for.
  b.cmd(kDisplayCmdSetMeshIndices).i(idOf(mesh)).i(3).fs({0, 1, 2});
  b.cmd(kDisplayCmdSetMeshUvs).i(idOf(mesh)).i(6).fs({0, 0, 1, 0, 0, 1});
  b.cmd(kDisplayCmdSetBitmapDataSource).i(did).i(kDisplaySourceRenderBuffer).i(3);
  // This form is one word shorter; the next command is decoded properly only if the missing source
  // id is allowed for.
  b.cmd(kDisplayCmdSetBitmapDataSource).i(other.data()->id()).i(-1);
  b.cmd(kDisplayCmdSetBitmapDataSource).i(other.data()->id()).i(kDisplaySourceLinked).i(did);
  b.applyTo(*list);

  EXPECT_FLOAT_EQ(bitmap->frame.bitmapWidth, 30);
  EXPECT_EQ(bitmap->frame.rotated, 1);
  EXPECT_TRUE(bitmap->hasTextureData());
  // Only the bitmap is on a stage and listed. The quad node and the mesh hold the same data
  // without being users.
  EXPECT_EQ(data.data()->users, std::vector<int32_t>{idOf(bitmap)});
  EXPECT_TRUE(bitmap->scale9Enabled);
  EXPECT_EQ(bitmap->fillMode, kDisplayFillRepeat);
  ASSERT_EQ(quads->quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads->quads[1].values[5], 4);
  EXPECT_FALSE(quads->smoothing);
  EXPECT_EQ(mesh->vertices.size(), 6u);
  EXPECT_EQ(mesh->drawableIndexCount(), 3u);
  EXPECT_TRUE(static_cast<DisplayArmatureDisplay*>(armature)->boundsStale);
  EXPECT_EQ(data.data()->sourceKind, kDisplaySourceRenderBuffer);
  EXPECT_EQ(data.data()->sourceId, 3);
  EXPECT_EQ(other.data()->linkedBitmapDataId, did);

  DisplayBufferBuilder dispose;
  dispose.cmd(kDisplayCmdDisposeBitmapData).i(did);
  dispose.applyTo(*list);
  EXPECT_EQ(data.data(), nullptr);
  EXPECT_FALSE(bitmap->hasTextureData());
  EXPECT_FALSE(mesh->hasTextureData());
}

// Sends the same stream to a shape and to a graphics node. graphicsOfNode gives the drawing behind
// either kind, so one set of checks serves both.
TEST_F(DisplayDecoderTest, GraphicsCommandsReachShapesAndGraphics) {
  auto* shape = make<DisplayShape>(kDisplayTypeShape);
  auto* graphics = make<DisplayGraphics>(kDisplayTypeGraphics);
  for (int32_t target : {idOf(shape), idOf(graphics)}) {
    DisplayBufferBuilder b;
    // Line style and fill are both active from here, so each shape below goes into one shared fill
    // path and one shared stroke path instead of getting its own.
    b.cmd(kDisplayCmdLineStyle).i(target).i(2).i(0xFF0000).f(1);
    b.cmd(kDisplayCmdBeginFill).i(target).i(0x00FF00).f(0.5f);
    b.cmd(kDisplayCmdDrawRect).i(target).fs({0, 0, 10, 10});
    b.cmd(kDisplayCmdDrawRoundRect).i(target).fs({0, 0, 10, 10, 2, 2});
    b.cmd(kDisplayCmdDrawCircle).i(target).fs({5, 5, 3});
    b.cmd(kDisplayCmdDrawEllipse).i(target).fs({0, 0, 4, 2});
    b.cmd(kDisplayCmdMoveTo).i(target).fs({1, 1});
    b.cmd(kDisplayCmdLineTo).i(target).fs({2, 2});
    b.cmd(kDisplayCmdCurveTo).i(target).fs({3, 3, 4, 4});
    b.cmd(kDisplayCmdCubicCurveTo).i(target).fs({5, 5, 6, 6, 7, 7});
    // Five floats followed by an integer flag.
    b.cmd(kDisplayCmdDrawArc).i(target).fs({0, 0, 5, 0, 1}).i(0);
    b.cmd(kDisplayCmdEndFill).i(target);
    b.cmd(kDisplayCmdBeginGradientFill).i(target).i(1).i(2).fs({819.2f, 0, 0, 819.2f, 0, 0}).f(0).i(0xFF0000FF).f(1).i(
        0x0000FFFF);
    b.cmd(kDisplayCmdDisposeGraphicData).i(target);
    b.applyTo(*list);
    DisplayGraphics* g = graphicsOfNode(displayObjectById(lists, target));
    // Fill, stroke and gradient fill, in that order: the fill comes before the stroke although the
    // line style was sent first. The dispose command at the end of the buffer has left the paths
    // in place.
    ASSERT_EQ(g->paths().size(), 3u);
    // The colour is packed as RGBA with the alpha cut to a byte: 0.5 * 255 = 127.5 becomes 0x7F.
    EXPECT_EQ(static_cast<FillPath*>(g->paths()[0].get())->colour, 0x00FF007Fu);
    EXPECT_EQ(static_cast<StrokePath*>(g->paths()[1].get())->thickness, 2);
    auto* gradient = static_cast<GradientFillPath*>(g->paths()[2].get());
    EXPECT_EQ(gradient->gradientType, 1);
    EXPECT_EQ(gradient->stopCount(), 2);
    EXPECT_EQ(gradient->stopColour(1), 0x0000FFFFu);
    EXPECT_EQ(g->changed, 1);
    EXPECT_GT(g->contentBounds.width, 0);

    DisplayBufferBuilder clear;
    clear.cmd(kDisplayCmdGraphicsClear).i(target);
    clear.applyTo(*list);
    EXPECT_TRUE(g->paths().empty());
  }
}

TEST_F(DisplayDecoderTest, FilterCommands) {
  auto* filter = new DisplayFilter(lists);
  auto fid = static_cast<int32_t>(filter->id());
  // Exists only to be released by command, so that the live count below can show it gone.
  auto* gone = new DisplayFilter(lists);
  DisplayBufferBuilder b;
  b.cmd(kDisplayCmdSetFilterPadding).i(fid).fs({1, 2, 3, 4});
  b.cmd(kDisplayCmdSetFilterData).i(fid).i(kDisplayFilterGlow).str("").str("").str("color alpha ");
  // Again length-prefixed groups: 4 and four colour values, then 1 and the alpha. The alpha value
  // is therefore at offset 6.
  b.cmd(kDisplayCmdSetFilterUniformValues).i(fid).i(7).doubles({4, 1, 0, 0, 1, 1, 0.5});
  b.cmd(kDisplayCmdReleaseFilter).i(static_cast<int32_t>(gone->id()));
  b.applyTo(*list);
  EXPECT_TRUE(filter->hasMargin);
  EXPECT_FLOAT_EQ(filter->marginRight, 4);
  EXPECT_EQ(filter->type, kDisplayFilterGlow);
  ASSERT_EQ(filter->uniforms.size(), 2u);
  EXPECT_EQ(filter->uniforms[1].offset, 6);
  EXPECT_EQ(filter->uniforms[1].count, 1);
  EXPECT_EQ(lists.filters.live(), 1u);
}

// A stream of random but well-formed commands, and then the same with every
// word corrupted now and then: nothing may read or write out of bounds (the
// sanitizers watch) and the tables must stay consistent.
TEST_F(DisplayDecoderTest, RandomBuffersNeverBreakMemory) {
  // A fixed seed, so a failing run can be repeated exactly.
  std::mt19937 rng(1234);
  std::vector<int32_t> commands = {2, 3, 4, 5, 101, 102, 103, 108, 114, 118, 124, 125, 127, 128, 131, 134, 135,
                                   136, 140, 142, 144, 145, 146, 148, 150, 152, 153, 155, 156, 158, 160, 161, 164,
                                   165, 166, 167, 168, 169, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180};
  auto* stage = make<DisplayContainer>(kDisplayTypeStage);
  for (int k = 0; k < 12; ++k) {
    // Node types by number, cycled so that the same random commands meet matching and non-matching
    // kinds.
    int32_t types[] = {0, 1, 8, 9, 11, 12, 14};
    stage->addChildAt(make(types[k % 7]), k);
  }
  std::vector<DisplayBitmapDataRef> data;
  for (int k = 0; k < 3; ++k) data.push_back(list->createBitmapData());
  for (int k = 0; k < 3; ++k) new DisplayFilter(lists);
  // Log lines are expected in this test and nothing is asserted about them.
  LogCapture quiet;
  // The nodes are kept from round to round, so later buffers also meet ids released and trees
  // rearranged by earlier ones.
  for (int round = 0; round < 300; ++round) {
    DisplayBufferBuilder b;
    // Gives -2 to 17, a mix of live ids, ids that name nothing, zero and negatives.
    auto id = [&] { return static_cast<int32_t>(rng() % 20) - 2; };
    for (int c = 0; c < 40; ++c) {
      int32_t cmd = commands[rng() % commands.size()];
      b.cmd(cmd).i(id());
      int32_t n = static_cast<int32_t>(rng() % 5);
      // Writes the payload that belongs to each command after its first id. The lengths must match
      // the decoder's, or an even round would no longer be well-formed and would stop at the first
      // mismatch.
      switch (cmd) {
        case 134: case 144: case 145: case 146: b.i(n); for (int k = 0; k < n; ++k) b.f(float(rng() % 8)); break;
        case 153: b.i(0).i(n).fs({1, 0, 0, 1, 0, 0}); for (int k = 0; k < n; ++k) b.f(0.5f).i(-1); break;
        case 171: b.i(id()).i(n); for (int k = 0; k < 10 * n; ++k) b.f(float(rng() % 50)); break;
        // The source id is written only for kinds other than -1.
        case 166: if (rng() % 2) { b.i(-1); } else { b.i(static_cast<int32_t>(rng() % 4)).i(id()); } break;
        // The empty call writes the pad even when n is 0. The single doubles after it already
        // start at an even word and need none.
        case 173: b.i(static_cast<int32_t>(rng() % 3)).i(n); b.doubles({}); for (int k = 0; k < n; ++k) b.doubles({1}); break;
        case 175: b.i(n); b.doubles({}); for (int k = 0; k < n; ++k) b.doubles({double(rng() % 4)}); break;
        case 174: b.i(4).str("v").str("").str("a b c "); break;
        default: {
          // The number of payload words that follow the first id for commands of fixed length.
          size_t fixed = 0;
          switch (cmd) {
            case 140: case 142: case 148: case 165: case 172: case 177: fixed = 0; break;
            case 3: case 4: case 160: case 161: case 152: fixed = 2; break;
            case 155: case 158: fixed = 3; break;
            case 124: case 127: case 128: case 156: case 136: fixed = 4; break;
            case 125: case 164: fixed = 6; break;
            case 167: fixed = 11; break;
            default: fixed = 1; break;
          }
          // Small integers go in whatever the decoder expects. Read as floats, -1 and -2 are NaN
          // bit patterns and small positive numbers are denormals.
          for (size_t k = 0; k < fixed; ++k) b.i(id());
        }
      }
    }
    std::vector<uint8_t> bytes = b.bytes();
    // Even rounds stay well-formed and odd ones are corrupted, so both ordinary decoding and its
    // error paths get exercised.
    if (round % 2) {
      // Starts at byte 8, behind the header. With the word count intact the buffer is not refused
      // at once, and the damage reaches the command loop.
      for (size_t k = 8; k + 4 <= bytes.size(); k += 4) {
        if (rng() % 17 == 0) {
          int32_t junk = static_cast<int32_t>(rng());
          std::memcpy(bytes.data() + k, &junk, 4);
        }
      }
    }
    list->applyCommands(bytes.data(), bytes.size());
  }
  // The node table and the tree still agree.
  lists.objects.forEach([](uint32_t, void* p) {
    auto* n = static_cast<DisplayObject*>(p);
    // A node that has a parent must be in that parent's child list exactly once: zero would mean a
    // stale parent link, two a duplicate insertion. Nodes without a parent have nothing to
    // compare.
    if (DisplayContainer* parent = n->parent()) {
      EXPECT_EQ(std::count(parent->children().begin(), parent->children().end(), n), 1);
    }
  });
}

}  // namespace
}  // namespace vorel
