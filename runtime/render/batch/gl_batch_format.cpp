#include "runtime/render/batch/gl_batch_format.h"

#include <array>
#include <cstring>
#include <string_view>

namespace vorel {

namespace {

// An entry with defined == false marks an id the format leaves undefined.
struct ShapeEntry {
  bool defined = false;
  BatchCommandShape shape;
};

// A command's shape from its argument words in the table: a count word
// ("cmf*") makes the length the count plus two; text ("s", always last)
// follows the words before it; otherwise one word per letter.
constexpr ShapeEntry shapeOf(std::string_view args) {
  if (args.find('*') != std::string_view::npos) return {true, {1, kLayoutDrawImage}};
  if (!args.empty() && args.back() == 's') return {true, {uint8_t(args.size() - 1), kLayoutString}};
  return {true, {uint8_t(args.size()), kLayoutFixed}};
}

// The dense table of the ids First..Last: an id the table leaves out stays
// undefined.
template <uint32_t First, uint32_t Last>
constexpr std::array<ShapeEntry, Last - First + 1> shapesOf() {
  std::array<ShapeEntry, Last - First + 1> shapes{};
  for (const BatchCommandInfo& command : kBatchCommandTable) {
    if (command.id >= First && command.id <= Last) shapes[command.id - First] = shapeOf(command.args);
  }
  return shapes;
}

constexpr auto kWebGLShapes = shapesOf<kBatchWebGLFirst, kBatchWebGLLast>();
constexpr auto k2DShapes = shapesOf<kBatch2DFirst, kBatch2DLast>();
constexpr auto kControlShapes = shapesOf<kBatchControlFirst, kBatchControlLast>();

const ShapeEntry* entryOf(uint32_t id) {
  if (id >= kBatchWebGLFirst && id <= kBatchWebGLLast) return &kWebGLShapes[id - kBatchWebGLFirst];
  if (id >= kBatch2DFirst && id <= kBatch2DLast) return &k2DShapes[id - kBatch2DFirst];
  if (id >= kBatchControlFirst && id <= kBatchControlLast) {
    return &kControlShapes[id - kBatchControlFirst];
  }
  return nullptr;
}

}  // namespace

const BatchCommandShape* batchCommandShape(uint32_t id) {
  const ShapeEntry* entry = entryOf(id);
  return entry && entry->defined ? &entry->shape : nullptr;
}

BatchCommandFamily batchCommandFamily(uint32_t id) {
  if (id >= kBatch2DFirst && id <= kBatch2DLast) return kBatchCanvas2D;
  if (id >= kBatchControlFirst && id <= kBatchControlLast) return kBatchControl;
  return kBatchWebGL;
}

BatchMeasure measureBatchCommand(const uint32_t* words, uint32_t count, uint32_t index,
                                 BatchCommandSpan* span) {
  const uint32_t id = words[index];
  const BatchCommandShape* shape = batchCommandShape(id);
  if (!shape) return kMeasureUnknown;
  span->id = id;
  span->stringWord = 0;
  span->stringBytes = 0;
  // Counted in 64 bits: a hostile image count must not wrap around.
  const uint64_t left = uint64_t(count) - index;
  uint64_t length = 1 + uint64_t(shape->fixedArgs);
  if (length > left) return kMeasureOverrun;
  switch (shape->layout) {
    case kLayoutFixed:
      break;
    case kLayoutDrawImage:
      length = uint64_t(words[index + 1]) + 2;
      if (length > left) return kMeasureOverrun;
      break;
    case kLayoutString: {
      // The text ends at its first NUL, which must lie inside the count.
      const uint64_t first = length;
      const char* start = reinterpret_cast<const char*>(words + index + first);
      const size_t available = size_t(left - first) * 4;
      const void* nul = available ? std::memchr(start, 0, available) : nullptr;
      if (!nul) return kMeasureOverrun;
      const size_t bytes = static_cast<const char*>(nul) - start;
      span->stringWord = uint32_t(first);
      span->stringBytes = uint32_t(bytes);
      length = first + batchStringWords(uint32_t(bytes));
      break;
    }
  }
  span->length = uint32_t(length);
  return kMeasureOk;
}

}  // namespace vorel
