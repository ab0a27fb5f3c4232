#pragma once
// Bitmap data: a display-list resource naming the source of a texture (an
// image, a render buffer, compressed texture data or another bitmap data's
// texture). Nodes and the script handle reach it through a shared reference
// block, so a disposed bitmap data leaves its holders with a block whose data
// is null instead of a dangling pointer.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/core/util/byte_buffer.h"
#include "runtime/render/displaylist/display_object.h"

namespace vorel {

class DisplayBitmapData;

// {data, count}: freed when the count falls to 0.
struct DisplayBitmapDataBlock {
  DisplayBitmapData* data = nullptr;
  int32_t count = 0;
};

// One counted hold on a block.
class DisplayBitmapDataRef {
 public:
  DisplayBitmapDataRef() = default;
  // Takes one more count on the block (when not null).
  explicit DisplayBitmapDataRef(DisplayBitmapDataBlock* block);
  DisplayBitmapDataRef(const DisplayBitmapDataRef& other);
  DisplayBitmapDataRef(DisplayBitmapDataRef&& other) noexcept;
  DisplayBitmapDataRef& operator=(const DisplayBitmapDataRef& other);
  DisplayBitmapDataRef& operator=(DisplayBitmapDataRef&& other) noexcept;
  ~DisplayBitmapDataRef();

  void reset();
  DisplayBitmapDataBlock* block() const { return block_; }
  // The bitmap data, or null when there is no block or it was disposed.
  DisplayBitmapData* data() const { return block_ ? block_->data : nullptr; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  DisplayBitmapDataBlock* block_ = nullptr;
};

// Where a node's region sits in its texture.
struct DisplayTextureFrame {
  float bitmapX = 0, bitmapY = 0, bitmapWidth = 0, bitmapHeight = 0;
  float offsetX = 0, offsetY = 0;
  float textureWidth = 0, textureHeight = 0;
  float sourceWidth = 0, sourceHeight = 0;
  int32_t rotated = 0;
};

struct DisplayCompressedTexture {
  ByteBuffer bytes;
  int32_t width = 0, height = 0, level = 0, internalFormat = 0;
};

enum DisplayBitmapSourceKind : int32_t {
  kDisplaySourceNone = -1,
  kDisplaySourceImage = 0,
  kDisplaySourceRenderBuffer = 1,
  kDisplaySourceCompressed = 2,
  kDisplaySourceLinked = 3,  // only as a command argument
};

class DisplayBitmapData {
 public:
  DisplayBitmapData(const DisplayBitmapData&) = delete;
  DisplayBitmapData& operator=(const DisplayBitmapData&) = delete;

  int32_t id() const { return id_; }
  DisplayBitmapDataBlock* sharedBlock() const { return block_; }

  // Kind -1 clears the source; kind 3 only links another bitmap data; any
  // other kind sets the kind and id. An existing texture is kept.
  void setSource(int32_t kind, int32_t value);
  void setCompressedData(const void* bytes, uint64_t size, int32_t width, int32_t height,
                         int32_t level, int32_t internalFormat);
  const DisplayCompressedTexture* getCompressedData() const { return compressed.get(); }
  // The renderer frees the copy once it made the texture.
  void freeCompressedData() { compressed.reset(); }

  int32_t sourceKind = kDisplaySourceNone;
  int32_t sourceId = -1;
  std::shared_ptr<RenderResource> texture;
  DisplayResourceOwner* handle = nullptr;
  int32_t linkedBitmapDataId = -1;
  std::unique_ptr<DisplayCompressedTexture> compressed;
  // Ids of bitmaps on stage that show this data (an id may repeat).
  std::vector<int32_t> users;

 private:
  friend class DisplayList;
  DisplayBitmapData() = default;
  ~DisplayBitmapData() = default;

  DisplayBitmapDataBlock* block_ = nullptr;
  int32_t id_ = 0;
};

}  // namespace vorel
