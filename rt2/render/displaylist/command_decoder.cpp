// DisplayList::applyCommands: one pass over a command buffer that a script
// filled. Every command's length is worked out from its own words first and
// checked against the words in use, so a broken or hostile buffer can stop
// the pass but never make it read outside the bytes it was given.

#include <cstring>
#include <string>
#include <vector>

#include "rt2/core/log.h"
#include "rt2/render/displaylist/display_list.h"
#include "rt2/render/displaylist/display_list_commands.h"
#include "rt2/render/displaylist/nr_bitmap.h"
#include "rt2/render/displaylist/nr_container.h"
#include "rt2/render/displaylist/nr_filter.h"
#include "rt2/render/displaylist/nr_graphics.h"
#include "rt2/render/displaylist/nr_particle_system.h"
#include "rt2/render/displaylist/nr_text_field.h"

namespace vorel {

namespace {

// Word access by index; memcpy keeps unaligned buffers well defined.
class Words {
 public:
  // Keeps the pointer alone, with no size, so every bounds test belongs to the caller and the
  // bytes must outlive this object.
  explicit Words(const uint8_t* bytes) : bytes_(bytes) {}
  // The index counts words from the start of the buffer, not from the current command: index 3
  // reads bytes 12 to 15.
  int32_t i(size_t index) const {
    int32_t v;
    std::memcpy(&v, bytes_ + index * 4, 4);
    return v;
  }
  uint32_t u(size_t index) const { return static_cast<uint32_t>(i(index)); }
  // Reinterprets the bits of the word and converts nothing, so 0x3F800000 comes back as 1.0.
  float f(size_t index) const {
    float v;
    std::memcpy(&v, bytes_ + index * 4, 4);
    return v;
  }
  // Points into the script's buffer without copying. The pointer is only as aligned as the buffer
  // itself.
  const uint8_t* at(size_t index) const { return bytes_ + index * 4; }

 private:
  const uint8_t* bytes_;
};

// kUnknown means the id has no known length; kBroken means a count word is missing or negative, or
// a string has no NUL. A length that merely overshoots the words in use still comes back as kOk,
// and applyCommands tests for that.
enum class Measure { kOk, kUnknown, kBroken };

// Words of a string starting at word `start`, or 0 when its NUL is not
// within the words in use.
size_t stringWords(const Words& w, size_t start, size_t end, size_t* byteLength) {
  // Must come before the search: with start past end, the unsigned end - start would wrap to a
  // huge length.
  if (start >= end) return 0;
  const auto* first = reinterpret_cast<const char*>(w.at(start));
  const void* nul = std::memchr(first, 0, (end - start) * 4);
  if (!nul) return 0;
  size_t n = static_cast<size_t>(static_cast<const char*>(nul) - first);
  if (byteLength) *byteLength = n;
  // Counts the NUL and its padding: 3 bytes take 1 word, 4 bytes take 2, and an empty string takes
  // 1. A found string therefore never yields 0, which leaves 0 free to signal failure.
  return n / 4 + 1;
}

// Rounds up to an even word, which is a multiple of 8 bytes from the start of the buffer. Because
// this depends on the absolute position, the same command can be one word longer at one place than
// at another.
size_t alignForDoubles(size_t wordIndex) { return (wordIndex & 1) ? wordIndex + 1 : wordIndex; }

// Lengths include the id word. 0 means the length is not fixed and measure must look further, so a
// new fixed command needs an entry here as well as a case in applyCommands.
size_t fixedLength(int32_t cmd) {
  switch (cmd) {
    case kNrCmdReleaseNode:
    case kNrCmdSortChildren:
    case kNrCmdDisposeBitmapData:
    case kNrCmdDisposeGraphicData:
    case kNrCmdEndFill:
    case kNrCmdGraphicsClear:
    case kNrCmdReleaseFilter:
    case kNrCmdDisposeTextData:
      return 2;
    case kNrCmdRemoveChild:
    case kNrCmdSetChildrenSortMode:
    case kNrCmdSetZIndex:
    case kNrCmdSetSortableChildren:
    case kNrCmdSetX:
    case kNrCmdSetY:
    case kNrCmdSetRotation:
    case kNrCmdSetScaleX:
    case kNrCmdSetScaleY:
    case kNrCmdSetSkewX:
    case kNrCmdSetSkewY:
    case kNrCmdSetAlpha:
    case kNrCmdSetWidth:
    case kNrCmdSetHeight:
    case kNrCmdSetAnchorOffsetX:
    case kNrCmdSetAnchorOffsetY:
    case kNrCmdSetVisible:
    case kNrCmdSetBlendMode:
    case kNrCmdSetMask:
    case kNrCmdSetCacheAsBitmap:
    case kNrCmdSetTint:
    case kNrCmdSetSmoothing:
    case kNrCmdSetBitmapFillMode:
    case kNrCmdSetTexture:
    case kNrCmdSetBitmapDataToMesh:
    case kNrCmdSetBitmapDataToParticle:
    case kNrCmdSetIsTyping:
    case kNrCmdStopParticle:
      return 3;
    case kNrCmdAddChildAt:
    case kNrCmdSwapChild:
    case kNrCmdBeginFill:
    case kNrCmdMoveTo:
    case kNrCmdLineTo:
      return 4;
    case kNrCmdLineStyle:
    case kNrCmdDrawCircle:
      return 5;
    case kNrCmdSetMaskRect:
    case kNrCmdSetScrollRect:
    case kNrCmdSetScale9Grid:
    case kNrCmdDrawRect:
    case kNrCmdDrawEllipse:
    case kNrCmdCurveTo:
    case kNrCmdSetFilterPadding:
      return 6;
    case kNrCmdSetMatrix:
    case kNrCmdDrawRoundRect:
    case kNrCmdCubicCurveTo:
    case kNrCmdDrawArc:
      return 8;
    case kNrCmdSetTextureFrame:
      // The id, the node id, ten floats and one integer.
      return 13;
    default:
      return 0;
  }
}

// Length of the command at `pos`, from its own words only.
Measure measure(const Words& w, size_t pos, size_t end, int32_t cmd, size_t* length) {
  // Returned without comparing it to end; the caller does that before it reads any argument.
  if (size_t fixed = fixedLength(cmd)) {
    *length = fixed;
    return Measure::kOk;
  }
  // A count word at pos + k, which must lie within the words in use.
  int32_t n = 0;
  // Leaves the count in n for the length formulas below. Negative counts are refused because the
  // cast to size_t would turn them into enormous lengths; the handlers in applyCommands rely on
  // this and use their counts untested.
  auto count = [&](size_t k) {
    if (pos + k >= end) return false;
    n = w.i(pos + k);
    return n >= 0;
  };
  switch (cmd) {
    case kNrCmdSetFilters:
    case kNrCmdSetMeshVertices:
    case kNrCmdSetMeshUvs:
    case kNrCmdSetMeshIndices:
    case kNrCmdSetParticleConfig:
    case kNrCmdStartParticle:
      // Id, target id and count, then n payload words: a count of 2 gives 5 words.
      if (!count(2)) return Measure::kBroken;
      *length = 3 + static_cast<size_t>(n);
      return Measure::kOk;
    case kNrCmdTextProperty:
      // One word more than the group above, because the property selector sits between the count
      // and the values.
      if (!count(2)) return Measure::kBroken;
      *length = 4 + static_cast<size_t>(n);
      return Measure::kOk;
    case kNrCmdBeginGradientFill:
      // Four leading words, then a payload of 2n + 6 words that applyCommands passes on as one
      // pointer. A count of 2 gives 14 words.
      if (!count(3)) return Measure::kBroken;
      *length = 10 + 2 * static_cast<size_t>(n);
      return Measure::kOk;
    case kNrCmdSetDataToBitmapNode:
      // Four leading words and ten words for each counted entry, so a count of 3 gives 34.
      if (!count(3)) return Measure::kBroken;
      *length = 4 + 10 * static_cast<size_t>(n);
      return Measure::kOk;
    case kNrCmdSetBitmapDataSource:
      // The command has no trailing argument when this word is -1, so its length depends on a
      // value rather than on a count.
      if (pos + 2 >= end) return Measure::kBroken;
      *length = w.i(pos + 2) == -1 ? 3 : 4;
      return Measure::kOk;
    case kNrCmdSetFilterUniform:
      // The doubles start at the first even word from pos + 4, and the gap belongs to the command.
      // At pos 4 they start at word 8 and the length is 4 + 2n; at pos 3 they also start at word
      // 8, after one padding word, and the length is 5 + 2n.
      if (!count(3)) return Measure::kBroken;
      *length = alignForDoubles(pos + 4) - pos + 2 * static_cast<size_t>(n);
      return Measure::kOk;
    case kNrCmdSetFilterUniformValues:
      // Same padding rule, one word earlier because there is no index argument: at pos 3 the
      // doubles start at word 6, at pos 4 at word 8.
      if (!count(2)) return Measure::kBroken;
      *length = alignForDoubles(pos + 3) - pos + 2 * static_cast<size_t>(n);
      return Measure::kOk;
    case kNrCmdSetFilterData: {
      size_t at = pos + 3;
      // The three strings lie back to back, each starting on the word after the previous one's
      // padding. If one ends exactly at end, the next lookup returns 0 and the command counts as
      // broken.
      for (int s = 0; s < 3; ++s) {
        size_t words = stringWords(w, at, end, nullptr);
        if (!words) return Measure::kBroken;
        at += words;
      }
      *length = at - pos;
      return Measure::kOk;
    }
    default:
      return Measure::kUnknown;
  }
}

std::string readString(const Words& w, size_t start, size_t end, size_t* words) {
  // Expects measure to have found the NUL already. The text is copied, and the word count goes
  // back to the caller so that it can step to the next string.
  size_t length = 0;
  *words = stringWords(w, start, end, &length);
  return std::string(reinterpret_cast<const char*>(w.at(start)), length);
}

// Gives null both for an id with no node and for a node that is not a container, so callers need a
// single test.
NrContainer* containerById(int32_t id) {
  NrDisplayObject* node = nrNodeById(id);
  return node ? node->asContainer() : nullptr;
}

// The cast is unchecked beyond the kind comparison, so each caller has to pair T with the kind
// constant that belongs to it.
template <typename T>
T* nodeOfKind(int32_t id, int32_t kind) {
  NrDisplayObject* node = nrNodeById(id);
  return node && node->kind() == kind ? static_cast<T*>(node) : nullptr;
}

// Exchanges the lowest and third bytes and keeps the middle one: 0xFF8000 becomes 0x0080FF. The
// top byte is dropped, and working unsigned keeps the right shift from dragging in a sign.
int32_t swapRedBlue(int32_t colour) {
  auto c = static_cast<uint32_t>(colour);
  return static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// The start must be the same aligned index that measure used, or the values shift by a word. The
// vector is resized and overwritten on each call, and the copy is skipped for a zero count, when
// its data pointer may be null.
void readDoubles(const Words& w, size_t start, int32_t n, std::vector<double>& out) {
  out.resize(static_cast<size_t>(n));
  if (n > 0) std::memcpy(out.data(), w.at(start), out.size() * sizeof(double));
}

}  // namespace

// Measures a command, applies it, then steps over it, until the words in use run out. Effects land
// immediately, so a pass that stops early leaves the earlier commands applied. A command whose
// target id finds nothing is skipped and the pass goes on.
void DisplayList::applyCommands(const uint8_t* bytes, size_t size) {
  // Leftover bytes that do not fill a word are ignored: 10 bytes count as 2 words.
  const size_t bufferWords = size / 4;
  if (!bytes || bufferWords < kNrHeaderWords) {
    logMessage(LOG_ERROR, "display list: a command buffer of %zu bytes has no header; not applied", size);
    return;
  }
  const Words w(bytes);
  // Word 1 of the header holds the number of words in use, the header included. A count that
  // covers only the header is an empty buffer and returns without a log line.
  const int32_t wordCount = w.i(1);
  if (wordCount <= kNrHeaderWords) return;
  if (static_cast<size_t>(wordCount) > bufferWords) {
    logMessage(LOG_ERROR, "display list: command buffer claims %d words but holds %zu; not applied", wordCount,
               bufferWords);
    return;
  }
  // From here on the declared count is the limit, so words beyond it are ignored even when the
  // buffer holds them.
  const size_t end = static_cast<size_t>(wordCount);
  // Scratch space shared by the two uniform commands to avoid an allocation for each; its contents
  // last until the next readDoubles.
  std::vector<double> doubles;

  size_t pos = kNrHeaderWords;
  while (pos < end) {
    const int32_t cmd = w.i(pos);
    size_t length = 0;
    Measure m = measure(w, pos, end, cmd, &length);
    // Without a length there is no way to find where the next command starts, so the pass has to
    // end here.
    if (m == Measure::kUnknown) {
      logMessage(LOG_ERROR, "undefined cmd id: %d \n", cmd);
      return;
    }
    // Written as a subtraction because pos < end makes it exact, while pos + length could
    // overflow. With end 10 and pos 8, a length of 3 is refused since only 2 words remain.
    if (m == Measure::kBroken || length > end - pos) {
      logMessage(LOG_ERROR,
                 "display list: command %d at word %zu runs past the %zu words in use; the rest of the buffer "
                 "is dropped",
                 cmd, pos, end);
      return;
    }
    // Handlers count from here while measure counts from pos, so the count at pos + 2 there is a +
    // 1 below.
    const size_t a = pos + 1;  // first argument word
    switch (cmd) {
      // ---- tree ----
      case kNrCmdRemoveChild: {
        NrContainer* parent = containerById(w.i(a));
        NrDisplayObject* child = nrNodeById(w.i(a + 1));
        // Both ids must resolve; if either is stale, the tree stays as it was.
        if (parent && child) parent->removeChild(child);
        break;
      }
      case kNrCmdAddChildAt: {
        NrContainer* parent = containerById(w.i(a));
        NrDisplayObject* child = nrNodeById(w.i(a + 1));
        if (parent && child) parent->addChildAt(child, w.i(a + 2));
        break;
      }
      case kNrCmdSwapChild:
        if (NrContainer* parent = containerById(w.i(a))) parent->swapChildren(w.i(a + 1), w.i(a + 2));
        break;
      case kNrCmdSetChildrenSortMode:
        if (NrContainer* parent = containerById(w.i(a))) parent->setChildSortMode(w.i(a + 1));
        break;
      case kNrCmdReleaseNode:
        // Hands over the bare id with no lookup here, together with this display list.
        nrReleaseNode(w.i(a), this);
        break;
      case kNrCmdSetZIndex:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setZIndex(w.f(a + 1));
        break;
      case kNrCmdSortChildren:
        if (NrContainer* parent = containerById(w.i(a))) parent->sortChildren();
        break;
      case kNrCmdSetSortableChildren:
        // Flags in this format are on only for exactly 1; any other value, 2 or -1 included, reads
        // as off.
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setSortableChildren(w.i(a + 1) == 1);
        break;

      // ---- transform and state ----
      case kNrCmdSetX:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          node->x = w.f(a + 1);
          // x is written as a plain field, so the node has to be told of the change by hand. The
          // same pattern follows for alpha, the anchor offsets, visibility and blend mode.
          node->invalidate(false);
        }
        break;
      case kNrCmdSetY:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setY(w.f(a + 1));
        break;
      case kNrCmdSetRotation:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setRotation(w.f(a + 1));
        break;
      case kNrCmdSetScaleX:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setScaleX(w.f(a + 1));
        break;
      case kNrCmdSetScaleY:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setScaleY(w.f(a + 1));
        break;
      case kNrCmdSetSkewX:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setSkewX(w.f(a + 1));
        break;
      case kNrCmdSetSkewY:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setSkewY(w.f(a + 1));
        break;
      case kNrCmdSetAlpha:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          node->alpha = w.f(a + 1);
          node->invalidate(false);
        }
        break;
      case kNrCmdSetWidth:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setWidth(w.f(a + 1));
        break;
      case kNrCmdSetHeight:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setHeight(w.f(a + 1));
        break;
      case kNrCmdSetAnchorOffsetX:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          node->anchorOffsetX = w.f(a + 1);
          node->invalidate(false);
        }
        break;
      case kNrCmdSetAnchorOffsetY:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          node->anchorOffsetY = w.f(a + 1);
          node->invalidate(false);
        }
        break;
      case kNrCmdSetVisible:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          node->visible = w.i(a + 1) == 1;
          node->invalidate(false);
        }
        break;
      case kNrCmdSetMatrix:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          node->setMatrix(w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4), w.f(a + 5), w.f(a + 6));
        }
        break;
      case kNrCmdSetBlendMode:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          node->blendMode = w.i(a + 1);
          node->invalidate(false);
        }
        break;
      case kNrCmdSetMaskRect:
      case kNrCmdSetScrollRect:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          NrRect r{w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4)};
          (cmd == kNrCmdSetMaskRect ? node->maskRect : node->scrollRect) = r;
          node->invalidate(true);
        }
        break;
      case kNrCmdSetMask:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          int32_t maskId = w.i(a + 1);
          // -1 removes the mask. Any other id that finds no node leaves the current mask in place
          // rather than clearing it.
          if (maskId == -1) {
            node->setMask(nullptr);
          } else if (NrDisplayObject* mask = nrNodeById(maskId)) {
            node->setMask(mask);
          }
        }
        break;
      case kNrCmdSetFilters:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          int32_t n = w.i(a + 1);
          // Copied into an aligned array because the buffer may not be aligned. A count of zero
          // passes an empty list on to setFilters.
          std::vector<int32_t> ids(static_cast<size_t>(n));
          for (int32_t k = 0; k < n; ++k) ids[static_cast<size_t>(k)] = w.i(a + 2 + static_cast<size_t>(k));
          node->setFilters(ids.data(), n);
        }
        break;
      case kNrCmdSetCacheAsBitmap:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->setCacheAsBitmap(w.i(a + 1) == 1);
        break;
      case kNrCmdSetTint:
        // The script's colour has red and blue the other way round from the order stored in tint.
        if (NrDisplayObject* node = nrNodeById(w.i(a))) node->tint = swapRedBlue(w.i(a + 1));
        break;
      case kNrCmdSetSmoothing:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          bool on = w.i(a + 1) == 1;
          // Only these two kinds store the flag, but a node of any kind is invalidated below.
          if (node->kind() == kNrKindBitmapNode) static_cast<NrBitmapNode*>(node)->smoothing = on;
          if (node->kind() == kNrKindBitmap) static_cast<NrBitmap*>(node)->smoothing = on;
          node->invalidate(false);
        }
        break;

      // ---- bitmaps, bitmap nodes, meshes ----
      case kNrCmdSetScale9Grid:
        if (auto* bitmap = nodeOfKind<NrBitmap>(w.i(a), kNrKindBitmap)) {
          bitmap->setScale9Grid(w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4));
        }
        break;
      case kNrCmdSetMeshVertices:
      case kNrCmdSetMeshUvs:
      case kNrCmdSetMeshIndices:
        if (auto* mesh = nodeOfKind<NrMesh>(w.i(a), kNrKindMesh)) {
          NrMesh::Array which = cmd == kNrCmdSetMeshVertices ? NrMesh::Array::kVertices
                                : cmd == kNrCmdSetMeshUvs    ? NrMesh::Array::kUvs
                                                             : NrMesh::Array::kIndices;
          // Passes a pointer straight into the command buffer; measure has already made sure that
          // all the counted words are there.
          mesh->setArray(which, w.at(a + 2), w.i(a + 1));
        }
        break;
      case kNrCmdSetBitmapFillMode:
        if (auto* bitmap = nodeOfKind<NrBitmap>(w.i(a), kNrKindBitmap)) {
          bitmap->fillMode = w.i(a + 1);
          bitmap->invalidate(false);
        }
        break;
      case kNrCmdSetTextureFrame:
        if (NrDisplayObject* node = nrNodeById(w.i(a))) {
          // Stays null for kinds without a texture frame, and the command then does nothing.
          NrTextureFrame* frame = nullptr;
          if (node->kind() == kNrKindBitmap) frame = &static_cast<NrBitmap*>(node)->frame;
          if (node->kind() == kNrKindMesh) frame = &static_cast<NrMesh*>(node)->frame;
          if (node->kind() == kNrKindParticleSystem) frame = &static_cast<NrParticleSystem*>(node)->frame;
          if (frame) {
            *frame = {w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4), w.f(a + 5), w.f(a + 6),
                      w.f(a + 7), w.f(a + 8), w.f(a + 9), w.f(a + 10), w.i(a + 11)};
          }
        }
        break;
      case kNrCmdSetTexture:
        if (auto* bitmap = nodeOfKind<NrBitmap>(w.i(a), kNrKindBitmap)) bitmap->setTexture(w.i(a + 1));
        break;
      case kNrCmdSetBitmapDataToMesh:
        if (auto* mesh = nodeOfKind<NrMesh>(w.i(a), kNrKindMesh)) mesh->setBitmapData(w.i(a + 1));
        break;
      case kNrCmdSetBitmapDataToParticle:
        if (auto* system = nodeOfKind<NrParticleSystem>(w.i(a), kNrKindParticleSystem)) system->setTexture(w.i(a + 1));
        break;
      case kNrCmdSetDataToBitmapNode:
        if (auto* node = nodeOfKind<NrBitmapNode>(w.i(a), kNrKindBitmapNode)) {
          // The second number is the count that measure used, so the pointer covers ten words for
          // each entry.
          node->setQuads(w.i(a + 1), w.i(a + 2), w.at(a + 3));
        }
        break;

      // ---- bitmap data ----
      case kNrCmdSetBitmapDataSource:
        if (NrBitmapData* data = bitmapDataById(w.i(a))) {
          int32_t kind = w.i(a + 1);
          // With kind -1 there is no source word: reading a + 2 would pick up the next command's
          // id or run past the end.
          data->setSource(kind, kind == -1 ? -1 : w.i(a + 2));
        }
        break;
      case kNrCmdDisposeBitmapData:
        disposeBitmapData(w.i(a));
        break;

      // ---- graphics ----
      case kNrCmdDisposeGraphicData:
        // Graphics commands pass the lookup result straight to nrGraphicsOf and test only what it
        // returns, so a node without graphics is skipped.
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->disposeData();
        break;
      case kNrCmdBeginFill:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->beginFill(w.i(a + 1), w.f(a + 2));
        break;
      case kNrCmdBeginGradientFill:
        // The first number is passed through, the second is the count, and the pointer covers the
        // 2n + 6 payload words.
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->beginGradientFill(w.i(a + 1), w.i(a + 2), w.at(a + 3));
        break;
      case kNrCmdEndFill:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->endFill();
        break;
      case kNrCmdLineStyle:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->lineStyle(w.i(a + 1), w.i(a + 2), w.f(a + 3));
        break;
      case kNrCmdDrawRect:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->drawRect(w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4));
        break;
      case kNrCmdDrawRoundRect:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) {
          g->drawRoundRect(w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4), w.f(a + 5), w.f(a + 6));
        }
        break;
      case kNrCmdDrawCircle:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->drawCircle(w.f(a + 1), w.f(a + 2), w.f(a + 3));
        break;
      case kNrCmdDrawEllipse:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) {
          g->drawEllipse(w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4));
        }
        break;
      case kNrCmdMoveTo:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->moveTo(w.f(a + 1), w.f(a + 2));
        break;
      case kNrCmdLineTo:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->lineTo(w.f(a + 1), w.f(a + 2));
        break;
      case kNrCmdCurveTo:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->curveTo(w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4));
        break;
      case kNrCmdCubicCurveTo:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) {
          g->cubicCurveTo(w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4), w.f(a + 5), w.f(a + 6));
        }
        break;
      case kNrCmdDrawArc:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) {
          // The last argument is an integer word, unlike the five floats before it.
          g->drawArc(w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4), w.f(a + 5), w.i(a + 6));
        }
        break;
      case kNrCmdGraphicsClear:
        if (NrGraphics* g = nrGraphicsOf(nrNodeById(w.i(a)))) g->clear();
        break;

      // ---- filters ----
      case kNrCmdSetFilterPadding:
        if (NrFilter* filter = nrFilterById(w.i(a))) filter->setMargins(w.f(a + 1), w.f(a + 2), w.f(a + 3), w.f(a + 4));
        break;
      case kNrCmdReleaseFilter:
        nrReleaseFilter(w.i(a));
        break;
      case kNrCmdSetFilterUniform:
        if (NrFilter* filter = nrFilterById(w.i(a))) {
          int32_t n = w.i(a + 2);
          // Must repeat the start expression from measure exactly. It uses pos rather than a,
          // because the alignment was worked out from the command's first word.
          readDoubles(w, alignForDoubles(pos + 4), n, doubles);
          filter->setUniform(w.i(a + 1), doubles.data(), n);
        }
        break;
      case kNrCmdSetFilterData:
        if (NrFilter* filter = nrFilterById(w.i(a))) {
          // Walks the strings as measure did, adding each word count to reach the next. All three
          // are known to end inside the command by now.
          size_t at = pos + 3, words = 0;
          std::string vertex = readString(w, at, end, &words);
          at += words;
          std::string fragment = readString(w, at, end, &words);
          at += words;
          std::string names = readString(w, at, end, &words);
          filter->setData(w.i(a + 1), vertex, fragment, names);
        }
        break;
      case kNrCmdSetFilterUniformValues:
        if (NrFilter* filter = nrFilterById(w.i(a))) {
          int32_t n = w.i(a + 1);
          // Starts from pos + 3 rather than pos + 4, since this command carries no uniform index.
          readDoubles(w, alignForDoubles(pos + 3), n, doubles);
          filter->setAllValues(doubles.data(), n);
        }
        break;

      // ---- text fields and particle systems ----
      // Only text fields take these; any other node skips them.
      case kNrCmdSetIsTyping:
        if (auto* field = nodeOfKind<NrTextField>(w.i(a), kNrKindTextField)) field->setTyping(w.i(a + 1) == 1);
        break;
      case kNrCmdDisposeTextData:
        if (auto* field = nodeOfKind<NrTextField>(w.i(a), kNrKindTextField)) field->disposeTextData();
        break;
      case kNrCmdTextProperty:
        if (auto* field = nodeOfKind<NrTextField>(w.i(a), kNrKindTextField)) {
          int32_t n = w.i(a + 1);
          // Copied out: the values are read as words and as string bytes.
          std::vector<int32_t> values(static_cast<size_t>(n) + 1, 0);
          // The vector holds one zero word more than was sent, so text without its own NUL still
          // ends inside it, and the data pointer is valid even for a count of zero.
          if (n > 0) std::memcpy(values.data(), w.at(a + 3), static_cast<size_t>(n) * 4);
          // The selector is the word after the count, which is why the values begin at a + 3.
          field->setProperty(w.i(a + 2), values.data(), n);
        }
        break;
      case kNrCmdStopParticle:
        if (auto* system = nodeOfKind<NrParticleSystem>(w.i(a), kNrKindParticleSystem)) system->stop(w.i(a + 1) == 1);
        break;
      case kNrCmdSetParticleConfig:
      case kNrCmdStartParticle:
        // Three outcomes: a node of another kind is logged, a missing node falls through to the
        // cast and is skipped silently, and so is a particle system that is not a gravity one.
        if (NrDisplayObject* node = nrNodeById(w.i(a)); node && node->kind() != kNrKindParticleSystem) {
          // The number logged is the command id, not the id of the node.
          logMessage(LOG_ERROR, "error: cmdbuffer mdIndex = %d error \n", cmd);
        } else if (auto* system = dynamic_cast<NrGravityParticleSystem*>(node)) {
          int32_t n = w.i(a + 1);
          // The extra element keeps the data pointer valid when the count is zero.
          std::vector<float> pairs(static_cast<size_t>(n) + 1, 0.0f);
          if (n > 0) std::memcpy(pairs.data(), w.at(a + 2), static_cast<size_t>(n) * 4);
          system->setConfig(n, pairs.data());
          // Runs after setConfig, so the system starts with the values that came in the same
          // command.
          if (cmd == kNrCmdStartParticle) system->start();
        }
        break;
      // An id that measures but has no case here is simply stepped over by its length.
      default:
        break;
    }
    // Advances by the measured length, not by what the handler read, which keeps the pass in step
    // when a command was skipped. The length is at least 2, so the loop always moves forward.
    pos += length;
  }
}

}  // namespace vorel
