// DisplayList::applyCommands: one pass over a command buffer that a script
// filled, through one table with a row per command: its id, the layout of
// its argument words and its handler. Every command's length is worked out
// from its layout and its own words first and checked against the words in
// use, so a broken or hostile buffer can stop the pass but never make it
// read outside the bytes it was given.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_commands.h"
#include "runtime/render/displaylist/display_bitmap.h"
#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_filter.h"
#include "runtime/render/displaylist/display_graphics.h"
#include "runtime/render/displaylist/display_particle_system.h"
#include "runtime/render/displaylist/display_text_field.h"

namespace vorel {

namespace {

// Word access by index; memcpy keeps unaligned buffers well defined.
class Words {
 public:
  // Keeps only the pointer and knows no size, so whoever passes an index has to have checked it
  // against the words in use.
  explicit Words(const uint8_t* bytes) : bytes_(bytes) {}
  // Word k starts at byte k × 4, so index 3 reads bytes 12 to 15, in the machine's own byte order.
  int32_t i(size_t index) const {
    int32_t v;
    std::memcpy(&v, bytes_ + index * 4, 4);
    return v;
  }
  float f(size_t index) const {
    float v;
    std::memcpy(&v, bytes_ + index * 4, 4);
    return v;
  }
  // The address is only as aligned as the buffer itself, so whoever takes it must copy with memcpy
  // or read single bytes.
  const uint8_t* at(size_t index) const { return bytes_ + index * 4; }

 private:
  const uint8_t* bytes_;
};

// What follows a command's fixed argument words.
enum class Tail : uint8_t {
  kNone,
  kWords,       // count × perItem words; the count is argument countArg
  kDoubles,     // count doubles from the next even word; the count is argument countArg
  kUnlessNone,  // one more word unless argument 1 is -1
  kStrings,     // perItem NUL-terminated strings
};

// Describes a command's length, not the types of its arguments; the handler decides whether a word
// is read as an integer or a float. For example, counted(3, 2, 10) with a count of 2 spans 1 + 3 +
// 2 × 10 = 24 words, id included.
struct Layout {
  uint8_t fixed;  // argument words after the id
  Tail tail = Tail::kNone;
  // Argument index, 0 being the first word after the id. It names one of the fixed words, so the
  // count is always found before the tail it describes.
  uint8_t countArg = 0;
  // Words per item for kWords, but the number of strings for kStrings.
  uint8_t perItem = 0;
};

constexpr Layout fixed(uint8_t words) { return {words}; }
constexpr Layout counted(uint8_t words, uint8_t countArg, uint8_t perItem) {
  return {words, Tail::kWords, countArg, perItem};
}
// The 2 records that a double takes two words; measure() has that factor built in for this tail
// and does not read perItem.
constexpr Layout doubles(uint8_t words, uint8_t countArg) { return {words, Tail::kDoubles, countArg, 2}; }
constexpr Layout strings(uint8_t words, uint8_t count) { return {words, Tail::kStrings, 0, count}; }
// Argument 1, the one tested against -1, has to be among the fixed words.
constexpr Layout unlessNone(uint8_t words) { return {words, Tail::kUnlessNone}; }

// Rounds an odd word index up, so 9 becomes 10 and 8 stays 8. Evenness counts from the start of
// the buffer, not of the command, so the same command can be one word longer at another position.
size_t alignForDoubles(size_t wordIndex) { return (wordIndex & 1) ? wordIndex + 1 : wordIndex; }

// Words of a string starting at word `start`, or 0 when its NUL is not
// within the words in use.
size_t stringWords(const Words& w, size_t start, size_t end, size_t* byteLength) {
  // Also keeps the subtraction below from wrapping when an earlier string or the fixed words
  // already ended past `end`.
  if (start >= end) return 0;
  const auto* first = reinterpret_cast<const char*>(w.at(start));
  // The search is limited to the bytes in use, so a missing NUL is found out without reading on.
  const void* nul = std::memchr(first, 0, (end - start) * 4);
  if (!nul) return 0;
  size_t n = static_cast<size_t>(static_cast<const char*>(nul) - first);
  if (byteLength) *byteLength = n;
  // The NUL is part of the string and the rest of its last word is padding: "abc" takes 3 / 4 + 1
  // = 1 word, "abcd" takes 2 and an empty string 1. A found string therefore never gives 0, which
  // leaves 0 free to mean failure.
  return n / 4 + 1;
}

// One measured command, for its handler.
struct Command {
  // This and `doubles` refer to locals of applyCommands(), so a Command must not be kept after its
  // handler returns.
  const Words& w;
  int32_t id;
  size_t pos;     // the id word
  size_t end;     // words in use
  size_t tailAt;  // the first word after the fixed arguments (the first double, aligned)
  int32_t count;  // the count argument of counted layouts
  // One scratch vector for the whole pass, so commands with doubles reuse its storage instead of
  // allocating each time.
  std::vector<double>& doubles;

  // Arguments count from 0 after the id word. The index is not checked against the row's layout,
  // so a handler may only read what its layout covers.
  int32_t i(size_t k) const { return w.i(pos + 1 + k); }
  float f(size_t k) const { return w.f(pos + 1 + k); }
  const uint8_t* at(size_t k) const { return w.at(pos + 1 + k); }
  // The next string of the tail; `at` moves past it.
  std::string string(size_t* at) const {
    size_t length = 0;
    // Kept because the next statement moves `at` on, while the text still has to be read from the
    // old position. measure() has already found the NUL of each string in the layout, so a handler
    // that reads no more strings than that gets a valid length.
    const size_t start = *at;
    *at += stringWords(w, start, end, &length);
    return std::string(reinterpret_cast<const char*>(w.at(start)), length);
  }
  const std::vector<double>& readDoubles() const {
    // The result is the shared scratch vector, so its contents last only until the next call.
    // Copying gives the receiver properly aligned doubles even when the buffer is not aligned, and
    // a count of 0 copies nothing.
    doubles.resize(static_cast<size_t>(count));
    if (count > 0) std::memcpy(doubles.data(), w.at(tailAt), doubles.size() * sizeof(double));
    return doubles;
  }
};

// The length of the command at `pos` in words, id included, from its layout
// and its own words; false when those words run past the words in use.
bool measure(const Layout& layout, const Words& w, size_t pos, size_t end, size_t* length, size_t* tailAt,
             int32_t* count) {
  // The first word after the id and the fixed arguments. Whether the fixed words themselves fit is
  // not tested here for every layout; the caller's comparison of the length with the remaining
  // words settles that.
  size_t tail = pos + 1 + layout.fixed;
  *count = 0;
  if (layout.tail == Tail::kWords || layout.tail == Tail::kDoubles) {
    size_t countAt = pos + 1 + layout.countArg;
    // The position is tested before the word is read. A negative count is refused because it would
    // turn into a huge size_t below.
    if (countAt >= end || w.i(countAt) < 0) return false;
    *count = w.i(countAt);
  }
  // Widened before the multiplications, so that count × perItem is not worked out in 32 bits.
  const auto n = static_cast<size_t>(*count);
  *tailAt = tail;
  switch (layout.tail) {
    case Tail::kNone:
      break;
    case Tail::kWords:
      // Nothing in the tail is read here, so a tail that is too long shows up only as a length the
      // caller rejects.
      tail += n * layout.perItem;
      break;
    case Tail::kDoubles:
      *tailAt = alignForDoubles(tail);
      // The padding word counts towards the length. With three fixed words and a count of 2, a
      // command at word 4 has its doubles at word 8 and is 8 words long; at word 5 the tail would
      // start at 9, moves to 10, and the command is 9 words long.
      tail = *tailAt + 2 * n;
      break;
    case Tail::kUnlessNone:
      // The id is at pos, so argument 1 is at pos + 2; it must be in use before it can decide
      // whether another word follows.
      if (pos + 2 >= end) return false;
      if (w.i(pos + 2) != -1) ++tail;
      break;
    case Tail::kStrings:
      // Each string starts at the word after the previous one's last. "abc", an empty string and
      // "abcd" take 1 + 1 + 2 words, so with two fixed arguments the command is 7 words long.
      for (uint8_t s = 0; s < layout.perItem; ++s) {
        size_t words = stringWords(w, tail, end, nullptr);
        if (!words) return false;
        tail += words;
      }
      break;
  }
  *length = tail - pos;
  // True means only that the length could be worked out; the caller still has to compare it with
  // the words that are left.
  return true;
}

// Ids in a buffer name the objects of the list's host.
DisplayObject* nodeById(const DisplayList& list, int32_t id) { return displayObjectById(list.host(), id); }
DisplayFilter* filterById(const DisplayList& list, int32_t id) { return displayFilterById(list.host(), id); }

// Null both for an unknown id and for a node that is no container, so handlers need a single test.
DisplayContainer* containerById(const DisplayList& list, int32_t id) {
  DisplayObject* node = nodeById(list, id);
  return node ? node->asContainer() : nullptr;
}

// The kind is compared before the static_cast, so `kind` must be the one that belongs to T; a
// mismatched pair would compile and cast to the wrong class.
template <typename T>
T* nodeOfKind(const DisplayList& list, int32_t id, int32_t kind) {
  DisplayObject* node = nodeById(list, id);
  return node && node->kind() == kind ? static_cast<T*>(node) : nullptr;
}

DisplayGraphics* graphicsOf(const DisplayList& list, const Command& c) {
  return graphicsOfNode(nodeById(list, c.i(0)));
}

// Swaps the lowest and the third byte and keeps the second: 0x112233 becomes 0x332211. The top
// byte is dropped. The work is done unsigned so that the right shift brings in no sign bits.
int32_t swapRedBlue(int32_t colour) {
  auto c = static_cast<uint32_t>(colour);
  return static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

using Handler = void (*)(DisplayList& list, const Command& c);

// Commands that set one field of a node (argument 0) from argument 1.
template <float DisplayObject::*Field>
void setFloatField(DisplayList& list, const Command& c) {
  // An id that names no node is skipped silently, as in the other handlers that look up a node;
  // the pass goes on with the next command.
  if (DisplayObject* node = nodeById(list, c.i(0))) {
    node->*Field = c.f(1);
    // The field is written directly, with no setter to do it, so the node has to be invalidated
    // here.
    node->invalidate(false);
  }
}

// For properties whose setter does more than store a value, or may do so in a derived class;
// invalidating is left to that setter.
template <void (DisplayObject::*Set)(float)>
void callFloatSetter(DisplayList& list, const Command& c) {
  if (DisplayObject* node = nodeById(list, c.i(0))) (node->*Set)(c.f(1));
}

// Shared by two commands with the same layout; the command id picks which rectangle is replaced.
void setClipRect(DisplayList& list, const Command& c) {
  if (DisplayObject* node = nodeById(list, c.i(0))) {
    DisplayRect r{c.f(1), c.f(2), c.f(3), c.f(4)};
    (c.id == kDisplayCmdSetMaskRect ? node->maskRect : node->scrollRect) = r;
    node->invalidate(true);
  }
}

void setMeshArray(DisplayList& list, const Command& c) {
  if (auto* mesh = nodeOfKind<DisplayMesh>(list, c.i(0), kDisplayKindMesh)) {
    // Any id other than the vertex and uv commands is taken as indices, so a further command
    // routed here needs its own case.
    DisplayMesh::Array which = c.id == kDisplayCmdSetMeshVertices ? DisplayMesh::Array::kVertices
                          : c.id == kDisplayCmdSetMeshUvs    ? DisplayMesh::Array::kUvs
                                                        : DisplayMesh::Array::kIndices;
    // Argument 2 is the first word of the tail, since the layout has two fixed arguments, and
    // argument 1 is the number of one-word elements.
    mesh->setArray(which, c.at(2), c.i(1));
  }
}

void configureParticles(DisplayList& list, const Command& c) {
  // Only an existing node of another kind is reported. An unknown id leaves node null,
  // dynamic_cast then gives null as well, and nothing happens.
  if (DisplayObject* node = nodeById(list, c.i(0)); node && node->kind() != kDisplayKindParticleSystem) {
    logMessage(LOG_ERROR, "error: cmdbuffer mdIndex = %d error \n", c.id);
  } else if (auto* system = dynamic_cast<DisplayGravityParticleSystem*>(node)) {
    int32_t n = c.i(1);
    // One element more than needed, set to zero, so the vector is not empty when n is 0.
    std::vector<float> pairs(static_cast<size_t>(n) + 1, 0.0f);
    if (n > 0) std::memcpy(pairs.data(), c.at(2), static_cast<size_t>(n) * 4);
    system->setConfig(n, pairs.data());
    // Both commands carry a configuration; the start command applies it first and then starts the
    // system with it.
    if (c.id == kDisplayCmdStartParticle) system->start();
  }
}

// Opens a lambda without captures, which converts to the plain function pointer Handler. A body
// therefore reaches the buffer only through `c` and the list only through `list`.
#define HANDLER []([[maybe_unused]] DisplayList & list, const Command& c)

// The layout and the handler have to agree: each argument the handler reads must be covered by the
// layout, because measure() checks the layout's words and the accessors of Command check nothing.
struct Row {
  int32_t id;
  Layout layout;
  Handler handler;
};

// The order of rows has no meaning, since rowFor() indexes them by id. In fixed(n), n includes the
// object id: setting a matrix is fixed(7), one id and six floats.
const Row kRows[] = {
    // ---- tree ----
    {kDisplayCmdRemoveChild, fixed(2),
     HANDLER {
       DisplayContainer* parent = containerById(list, c.i(0));
       DisplayObject* child = nodeById(list, c.i(1));
       if (parent && child) parent->removeChild(child);
     }},
    {kDisplayCmdAddChildAt, fixed(3),
     HANDLER {
       DisplayContainer* parent = containerById(list, c.i(0));
       DisplayObject* child = nodeById(list, c.i(1));
       if (parent && child) parent->addChildAt(child, c.i(2));
     }},
    {kDisplayCmdSwapChild, fixed(3),
     HANDLER {
       if (DisplayContainer* parent = containerById(list, c.i(0))) parent->swapChildren(c.i(1), c.i(2));
     }},
    {kDisplayCmdSetChildrenSortMode, fixed(2),
     HANDLER {
       if (DisplayContainer* parent = containerById(list, c.i(0))) parent->setChildSortMode(c.i(1));
     }},
    {kDisplayCmdReleaseNode, fixed(1), HANDLER { releaseDisplayObject(list.host(), c.i(0)); }},
    {kDisplayCmdSetZIndex, fixed(2),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) node->setZIndex(c.f(1));
     }},
    {kDisplayCmdSortChildren, fixed(1),
     HANDLER {
       if (DisplayContainer* parent = containerById(list, c.i(0))) parent->sortChildren();
     }},
    {kDisplayCmdSetSortableChildren, fixed(2),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) node->setSortableChildren(c.i(1) == 1);
     }},

    // ---- transform and state ----
    {kDisplayCmdSetX, fixed(2), setFloatField<&DisplayObject::x>},
    {kDisplayCmdSetY, fixed(2), callFloatSetter<&DisplayObject::setY>},
    {kDisplayCmdSetRotation, fixed(2), callFloatSetter<&DisplayObject::setRotation>},
    {kDisplayCmdSetScaleX, fixed(2), callFloatSetter<&DisplayObject::setScaleX>},
    {kDisplayCmdSetScaleY, fixed(2), callFloatSetter<&DisplayObject::setScaleY>},
    {kDisplayCmdSetSkewX, fixed(2), callFloatSetter<&DisplayObject::setSkewX>},
    {kDisplayCmdSetSkewY, fixed(2), callFloatSetter<&DisplayObject::setSkewY>},
    {kDisplayCmdSetAlpha, fixed(2), setFloatField<&DisplayObject::alpha>},
    {kDisplayCmdSetWidth, fixed(2), callFloatSetter<&DisplayObject::setWidth>},
    {kDisplayCmdSetHeight, fixed(2), callFloatSetter<&DisplayObject::setHeight>},
    {kDisplayCmdSetAnchorOffsetX, fixed(2), setFloatField<&DisplayObject::anchorOffsetX>},
    {kDisplayCmdSetAnchorOffsetY, fixed(2), setFloatField<&DisplayObject::anchorOffsetY>},
    {kDisplayCmdSetVisible, fixed(2),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) {
         // Flags arrive as words, and exactly 1 means true; any other value is false.
         node->visible = c.i(1) == 1;
         node->invalidate(false);
       }
     }},
    {kDisplayCmdSetMatrix, fixed(7),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) node->setMatrix(c.f(1), c.f(2), c.f(3), c.f(4), c.f(5), c.f(6));
     }},
    {kDisplayCmdSetBlendMode, fixed(2),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) {
         node->blendMode = c.i(1);
         node->invalidate(false);
       }
     }},
    {kDisplayCmdSetMaskRect, fixed(5), setClipRect},
    {kDisplayCmdSetScrollRect, fixed(5), setClipRect},
    {kDisplayCmdSetMask, fixed(2),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) {
         // -1 removes the mask, while another id that names no object leaves the present mask in
         // place.
         int32_t maskId = c.i(1);
         if (maskId == -1) {
           node->setMask(nullptr);
         } else if (DisplayObject* mask = nodeById(list, maskId)) {
           node->setMask(mask);
         }
       }
     }},
    {kDisplayCmdSetFilters, counted(2, 1, 1),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) {
         // Copied into aligned integers first; a count of 0 passes an empty list on.
         std::vector<int32_t> ids(static_cast<size_t>(c.count));
         for (size_t k = 0; k < ids.size(); ++k) ids[k] = c.i(2 + k);
         node->setFilters(ids.data(), c.count);
       }
     }},
    {kDisplayCmdSetCacheAsBitmap, fixed(2),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) node->setCacheAsBitmap(c.i(1) == 1);
     }},
    {kDisplayCmdSetTint, fixed(2),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) node->tint = swapRedBlue(c.i(1));
     }},
    {kDisplayCmdSetSmoothing, fixed(2),
     HANDLER {
       if (DisplayObject* node = nodeById(list, c.i(0))) {
         bool on = c.i(1) == 1;
         // The flag is a separate field in each of these two classes, so the kind decides the
         // cast. Nodes of other kinds store nothing but are still invalidated.
         if (node->kind() == kDisplayKindBitmapNode) static_cast<DisplayBitmapNode*>(node)->smoothing = on;
         if (node->kind() == kDisplayKindBitmap) static_cast<DisplayBitmap*>(node)->smoothing = on;
         node->invalidate(false);
       }
     }},

    // ---- bitmaps, bitmap nodes, meshes ----
    {kDisplayCmdSetScale9Grid, fixed(5),
     HANDLER {
       if (auto* bitmap = nodeOfKind<DisplayBitmap>(list, c.i(0), kDisplayKindBitmap)) {
         bitmap->setScale9Grid(c.f(1), c.f(2), c.f(3), c.f(4));
       }
     }},
    {kDisplayCmdSetMeshVertices, counted(2, 1, 1), setMeshArray},
    {kDisplayCmdSetMeshUvs, counted(2, 1, 1), setMeshArray},
    {kDisplayCmdSetMeshIndices, counted(2, 1, 1), setMeshArray},
    {kDisplayCmdSetBitmapFillMode, fixed(2),
     HANDLER {
       if (auto* bitmap = nodeOfKind<DisplayBitmap>(list, c.i(0), kDisplayKindBitmap)) {
         bitmap->fillMode = c.i(1);
         bitmap->invalidate(false);
       }
     }},
    {kDisplayCmdSetTextureFrame, fixed(12),
     HANDLER {
       DisplayObject* node = nodeById(list, c.i(0));
       DisplayTextureFrame* frame = nullptr;
       if (node && node->kind() == kDisplayKindBitmap) frame = &static_cast<DisplayBitmap*>(node)->frame;
       if (node && node->kind() == kDisplayKindMesh) frame = &static_cast<DisplayMesh*>(node)->frame;
       if (node && node->kind() == kDisplayKindParticleSystem) frame = &static_cast<DisplayParticleSystem*>(node)->frame;
       if (frame) {
         *frame = {c.f(1), c.f(2), c.f(3), c.f(4), c.f(5), c.f(6), c.f(7), c.f(8), c.f(9), c.f(10), c.i(11)};
       }
     }},
    {kDisplayCmdSetTexture, fixed(2),
     HANDLER {
       if (auto* bitmap = nodeOfKind<DisplayBitmap>(list, c.i(0), kDisplayKindBitmap)) bitmap->setTexture(c.i(1));
     }},
    {kDisplayCmdSetBitmapDataToMesh, fixed(2),
     HANDLER {
       if (auto* mesh = nodeOfKind<DisplayMesh>(list, c.i(0), kDisplayKindMesh)) mesh->setBitmapData(c.i(1));
     }},
    {kDisplayCmdSetBitmapDataToParticle, fixed(2),
     HANDLER {
       if (auto* system = nodeOfKind<DisplayParticleSystem>(list, c.i(0), kDisplayKindParticleSystem)) system->setTexture(c.i(1));
     }},
    {kDisplayCmdSetDataToBitmapNode, counted(3, 2, 10),
     HANDLER {
       if (auto* node = nodeOfKind<DisplayBitmapNode>(list, c.i(0), kDisplayKindBitmapNode)) node->setQuads(c.i(1), c.i(2), c.at(3));
     }},

    // ---- bitmap data ----
    {kDisplayCmdSetBitmapDataSource, unlessNone(2),
     HANDLER {
       if (DisplayBitmapData* data = list.bitmapDataById(c.i(0))) {
         int32_t kind = c.i(1);
         // The third argument exists only when the kind is not -1, matching the unlessNone layout.
         // Reading it regardless could pick up the next command's id or run past the words in use.
         data->setSource(kind, kind == -1 ? -1 : c.i(2));
       }
     }},
    {kDisplayCmdDisposeBitmapData, fixed(1), HANDLER { list.disposeBitmapData(c.i(0)); }},

    // ---- graphics ----
    {kDisplayCmdDisposeGraphicData, fixed(1),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->disposeData();
     }},
    {kDisplayCmdBeginFill, fixed(3),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->beginFill(c.i(1), c.f(2));
     }},
    {kDisplayCmdBeginGradientFill, counted(9, 2, 2),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->beginGradientFill(c.i(1), c.i(2), c.at(3));
     }},
    {kDisplayCmdEndFill, fixed(1),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->endFill();
     }},
    {kDisplayCmdLineStyle, fixed(4),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->lineStyle(c.i(1), c.i(2), c.f(3));
     }},
    {kDisplayCmdDrawRect, fixed(5),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->drawRect(c.f(1), c.f(2), c.f(3), c.f(4));
     }},
    {kDisplayCmdDrawRoundRect, fixed(7),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->drawRoundRect(c.f(1), c.f(2), c.f(3), c.f(4), c.f(5), c.f(6));
     }},
    {kDisplayCmdDrawCircle, fixed(4),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->drawCircle(c.f(1), c.f(2), c.f(3));
     }},
    {kDisplayCmdDrawEllipse, fixed(5),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->drawEllipse(c.f(1), c.f(2), c.f(3), c.f(4));
     }},
    {kDisplayCmdMoveTo, fixed(3),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->moveTo(c.f(1), c.f(2));
     }},
    {kDisplayCmdLineTo, fixed(3),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->lineTo(c.f(1), c.f(2));
     }},
    {kDisplayCmdCurveTo, fixed(5),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->curveTo(c.f(1), c.f(2), c.f(3), c.f(4));
     }},
    {kDisplayCmdCubicCurveTo, fixed(7),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->cubicCurveTo(c.f(1), c.f(2), c.f(3), c.f(4), c.f(5), c.f(6));
     }},
    {kDisplayCmdDrawArc, fixed(7),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->drawArc(c.f(1), c.f(2), c.f(3), c.f(4), c.f(5), c.i(6));
     }},
    {kDisplayCmdGraphicsClear, fixed(1),
     HANDLER {
       if (DisplayGraphics* g = graphicsOf(list, c)) g->clear();
     }},

    // ---- filters ----
    {kDisplayCmdSetFilterPadding, fixed(5),
     HANDLER {
       if (DisplayFilter* filter = filterById(list, c.i(0))) filter->setMargins(c.f(1), c.f(2), c.f(3), c.f(4));
     }},
    {kDisplayCmdReleaseFilter, fixed(1), HANDLER { releaseDisplayFilter(list.host(), c.i(0)); }},
    {kDisplayCmdSetFilterUniform, doubles(3, 2),
     HANDLER {
       if (DisplayFilter* filter = filterById(list, c.i(0))) filter->setUniform(c.i(1), c.readDoubles().data(), c.count);
     }},
    {kDisplayCmdSetFilterData, strings(2, 3),
     HANDLER {
       if (DisplayFilter* filter = filterById(list, c.i(0))) {
         // A local cursor that each string() call moves on, so the three calls must stay separate
         // statements in the order of the buffer; as arguments of one call their order would be
         // unspecified.
         size_t at = c.tailAt;
         std::string vertex = c.string(&at);
         std::string fragment = c.string(&at);
         std::string names = c.string(&at);
         filter->setData(c.i(1), vertex, fragment, names);
       }
     }},
    {kDisplayCmdSetFilterUniformValues, doubles(2, 1),
     HANDLER {
       if (DisplayFilter* filter = filterById(list, c.i(0))) filter->setAllValues(c.readDoubles().data(), c.count);
     }},

    // ---- text fields and particle systems ----
    // Only text fields take these; any other node skips them.
    {kDisplayCmdSetIsTyping, fixed(2),
     HANDLER {
       if (auto* field = nodeOfKind<DisplayTextField>(list, c.i(0), kDisplayKindTextField)) field->setTyping(c.i(1) == 1);
     }},
    {kDisplayCmdDisposeTextData, fixed(1),
     HANDLER {
       if (auto* field = nodeOfKind<DisplayTextField>(list, c.i(0), kDisplayKindTextField)) field->disposeTextData();
     }},
    {kDisplayCmdTextProperty, counted(3, 1, 1),
     HANDLER {
       if (auto* field = nodeOfKind<DisplayTextField>(list, c.i(0), kDisplayKindTextField)) {
         // Copied out: the values are read as words and as string bytes.
         std::vector<int32_t> values(static_cast<size_t>(c.count) + 1, 0);
         // The vector has one zero element beyond the count, so it is never empty, and string
         // bytes that fill their last word are still followed by a NUL.
         if (c.count > 0) std::memcpy(values.data(), c.at(3), static_cast<size_t>(c.count) * 4);
         field->setProperty(c.i(2), values.data(), c.count);
       }
     }},
    {kDisplayCmdStopParticle, fixed(2),
     HANDLER {
       if (auto* system = nodeOfKind<DisplayParticleSystem>(list, c.i(0), kDisplayKindParticleSystem)) system->stop(c.i(1) == 1);
     }},
    {kDisplayCmdSetParticleConfig, counted(2, 1, 1), configureParticles},
    {kDisplayCmdStartParticle, counted(2, 1, 1), configureParticles},
};

#undef HANDLER

// Bounds the lookup table. The id of each row must lie between 0 and this value, because rowFor()
// fills the table without checking; a command with a higher id means changing this constant too.
constexpr int32_t kLargestId = kDisplayCmdStartParticle;

// The row of a command id, or null for an id the format does not define.
const Row* rowFor(int32_t id) {
  // Built once, on the first call. Ids without a row stay null, and if two rows had the same id
  // the later one would win.
  static const auto byId = [] {
    std::array<const Row*, kLargestId + 1> table{};
    for (const Row& row : kRows) table[static_cast<size_t>(row.id)] = &row;
    return table;
  }();
  return id >= 0 && id <= kLargestId ? byId[static_cast<size_t>(id)] : nullptr;
}

}  // namespace

void DisplayList::applyCommands(const uint8_t* bytes, size_t size) {
  // Bytes beyond the last whole word are ignored: 10 bytes count as 2 words.
  const size_t bufferWords = size / 4;
  if (!bytes || bufferWords < kDisplayHeaderWords) {
    logMessage(LOG_ERROR, "display list: a command buffer of %zu bytes has no header; not applied", size);
    return;
  }
  const Words w(bytes);
  // The header's second word gives the words in use, header included, which may be fewer than the
  // buffer holds.
  const int32_t wordCount = w.i(1);
  // A buffer with only a header is an ordinary empty one and ends quietly. Negative counts leave
  // here too, before the conversion to size_t could make them huge.
  if (wordCount <= kDisplayHeaderWords) return;
  if (static_cast<size_t>(wordCount) > bufferWords) {
    logMessage(LOG_ERROR, "display list: command buffer claims %d words but holds %zu; not applied", wordCount,
               bufferWords);
    return;
  }
  const size_t end = static_cast<size_t>(wordCount);
  std::vector<double> doubles;

  size_t pos = kDisplayHeaderWords;
  while (pos < end) {
    const int32_t id = w.i(pos);
    const Row* row = rowFor(id);
    // Without a layout the length is unknown, so there is no way to step over the command and find
    // the next one. The commands before it stay applied.
    if (!row) {
      logMessage(LOG_ERROR, "undefined cmd id: %d \n", id);
      return;
    }
    size_t length = 0, tailAt = 0;
    int32_t count = 0;
    // Compared with end - pos, which cannot wrap because the loop keeps pos below end. On failure
    // the handler is not run, so no command is applied in part.
    if (!measure(row->layout, w, pos, end, &length, &tailAt, &count) || length > end - pos) {
      logMessage(LOG_ERROR,
                 "display list: command %d at word %zu runs past the %zu words in use; the rest of the buffer "
                 "is dropped",
                 id, pos, end);
      return;
    }
    row->handler(*this, Command{w, id, pos, end, tailAt, count, doubles});
    // The length includes the id word, so it is at least 1 and the loop moves forward even for a
    // command without arguments.
    pos += length;
  }
}

}  // namespace vorel
