#pragma once
// Bitmap data: a display-list resource naming the source of a texture (an
// image, a render buffer, compressed texture data or another bitmap data's
// texture). Nodes and the script handle reach it through a shared reference
// block, so a disposed bitmap data leaves its holders with a block whose data
// is null instead of a dangling pointer.

#include <cstdint>
#include <memory>
#include <vector>

#include "rt2/core/util/byte_buffer.h"
#include "rt2/render/displaylist/nr_display_object.h"

namespace vorel {

class NrBitmapData;

// {data, count}: freed when the count falls to 0.
struct NrBitmapDataBlock {
  NrBitmapData* data = nullptr;
  int32_t count = 0;
};

// One counted hold on a block.
class NrBitmapDataRef {
 public:
  NrBitmapDataRef() = default;
  // Takes one more count on the block (when not null).
  explicit NrBitmapDataRef(NrBitmapDataBlock* block);
  NrBitmapDataRef(const NrBitmapDataRef& other);
  NrBitmapDataRef(NrBitmapDataRef&& other) noexcept;
  NrBitmapDataRef& operator=(const NrBitmapDataRef& other);
  NrBitmapDataRef& operator=(NrBitmapDataRef&& other) noexcept;
  ~NrBitmapDataRef();

  void reset();
  NrBitmapDataBlock* block() const { return block_; }
  // The bitmap data, or null when there is no block or it was disposed.
  NrBitmapData* data() const { return block_ ? block_->data : nullptr; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  NrBitmapDataBlock* block_ = nullptr;
};

// Where a node's region sits in its texture.
struct NrTextureFrame {
  float bitmapX = 0, bitmapY = 0, bitmapWidth = 0, bitmapHeight = 0;
  float offsetX = 0, offsetY = 0;
  float textureWidth = 0, textureHeight = 0;
  float sourceWidth = 0, sourceHeight = 0;
  int32_t rotated = 0;
};

struct NrCompressedTexture {
  ByteBuffer bytes;
  int32_t width = 0, height = 0, level = 0, internalFormat = 0;
};

enum NrBitmapSourceKind : int32_t {
  kNrSourceNone = -1,
  kNrSourceImage = 0,
  kNrSourceRenderBuffer = 1,
  kNrSourceCompressed = 2,
  kNrSourceLinked = 3,  // only as a command argument
};

class NrBitmapData {
 public:
  NrBitmapData(const NrBitmapData&) = delete;
  NrBitmapData& operator=(const NrBitmapData&) = delete;

  int32_t id() const { return id_; }
  NrBitmapDataBlock* sharedBlock() const { return block_; }

  // Kind -1 clears the source; kind 3 only links another bitmap data; any
  // other kind sets the kind and id. An existing texture is kept.
  void setSource(int32_t kind, int32_t value);
  void setCompressedData(const void* bytes, uint64_t size, int32_t width, int32_t height,
                         int32_t level, int32_t internalFormat);
  const NrCompressedTexture* getCompressedData() const { return compressed.get(); }
  // The renderer frees the copy once it made the texture.
  void freeCompressedData() { compressed.reset(); }

  int32_t sourceKind = kNrSourceNone;
  int32_t sourceId = -1;
  std::shared_ptr<RenderResource> texture;
  NrResourceOwner* handle = nullptr;
  int32_t linkedBitmapDataId = -1;
  std::unique_ptr<NrCompressedTexture> compressed;
  // Ids of bitmaps on stage that show this data (an id may repeat).
  std::vector<int32_t> users;

 private:
  friend class DisplayList;
  NrBitmapData() = default;
  ~NrBitmapData() = default;

  NrBitmapDataBlock* block_ = nullptr;
  int32_t id_ = 0;
};

}  // namespace vorel
