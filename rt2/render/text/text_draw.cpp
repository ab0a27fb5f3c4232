#include "rt2/render/text/text_draw.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rt2/render/gl/gl_state_shadow.h"
#include "rt2/render/text/font_face.h"
#include "rt2/render/text/text_raster.h"

namespace vorel {

namespace {

// The one shared text texture (0 = none), for texts too large to keep, and
// the quad: x, y, u, v per corner (left bottom, left top, right bottom,
// right top).
GLuint gTextTexture = 0;
float gTextQuad[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
const uint16_t kTextQuadIndices[6] = {2, 1, 0, 1, 2, 3};

// Rasterised texts kept as textures. Games draw the same labels frame after
// frame; rasterising and uploading each one again costs far more than the
// draw, and rewriting one texture that a queued draw still reads makes a
// software GL finish everything queued before it. A texture is keyed by
// what its pixels depend on (the font, which fixes size, style and stroke
// width, the text, the colour and fill or stroke) and the least recently
// drawn go first when the count or the bytes pass their bounds.
constexpr uint64_t kTextCacheMaxEntryBytes = kTextCacheMaxBytes / 8;

struct TextTextureKey {
  const CachedFont* font = nullptr;
  uint32_t colour = 0;
  bool stroke = false;
  std::string text;
  bool operator==(const TextTextureKey& other) const {
    return font == other.font && colour == other.colour && stroke == other.stroke && text == other.text;
  }
};

struct TextTextureKeyHash {
  size_t operator()(const TextTextureKey& key) const {
    size_t h = std::hash<std::string_view>()(key.text);
    h ^= std::hash<const void*>()(key.font) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= (static_cast<size_t>(key.colour) << 1 | (key.stroke ? 1u : 0u)) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
  }
};

struct TextTexture {
  GLuint texture = 0;
  int width = 0;
  int height = 0;
  float baseline = 0;
  uint64_t bytes = 0;
  std::list<const TextTextureKey*>::iterator age;  // position in the use order
};

struct TextTextureCache {
  std::unordered_map<TextTextureKey, TextTexture, TextTextureKeyHash> entries;
  std::list<const TextTextureKey*> order;  // most recently drawn first
  uint64_t bytes = 0;
};

TextTextureCache& textCache() {
  static TextTextureCache cache;
  return cache;
}

void setTextTextureParameters() {
  gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void ensureTextTexture() {
  if (gTextTexture == 0) {
    gTextTexture = gl::genTexture();
    gl::bindTexture(GL_TEXTURE_2D, gTextTexture);
    setTextTextureParameters();
  }
  gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::bindTexture(GL_TEXTURE_2D, gTextTexture);
}

void evictOldest(TextTextureCache& cache) {
  const TextTextureKey* oldest = cache.order.back();
  auto found = cache.entries.find(*oldest);
  cache.order.pop_back();
  if (found == cache.entries.end()) return;
  // GL keeps the storage alive for draws already queued with it.
  gl::deleteTexture(found->second.texture);
  cache.bytes -= found->second.bytes;
  cache.entries.erase(found);
}

// The cached texture of the command's text, rasterised and uploaded on the
// first draw; null when the text draws nothing or is too large to keep.
const TextTexture* cachedTextTexture(const TextCommand& command) {
  TextTextureCache& cache = textCache();
  TextTextureKey key{command.font, command.colour, command.stroke, command.text};
  auto found = cache.entries.find(key);
  if (found != cache.entries.end()) {
    cache.order.splice(cache.order.begin(), cache.order, found->second.age);
    return &found->second;
  }
  TextBitmap& bitmap = sharedTextBitmap();
  rasterizeText(command.font->face, command.text, command.colour, command.stroke, bitmap);
  if (bitmap.width <= 0 || bitmap.height <= 0) return nullptr;
  uint64_t bytes = static_cast<uint64_t>(bitmap.width) * static_cast<uint64_t>(bitmap.height) * 4;
  if (bytes > kTextCacheMaxEntryBytes) return nullptr;
  while (!cache.order.empty() &&
         (cache.entries.size() >= kTextCacheMaxEntries || cache.bytes + bytes > kTextCacheMaxBytes)) {
    evictOldest(cache);
  }
  TextTexture entry;
  entry.texture = gl::genTexture();
  entry.width = bitmap.width;
  entry.height = bitmap.height;
  entry.baseline = bitmap.baseline;
  entry.bytes = bytes;
  gl::bindTexture(GL_TEXTURE_2D, entry.texture);
  setTextTextureParameters();
  gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.width, bitmap.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.pixels);
  auto placed = cache.entries.emplace(std::move(key), entry).first;
  cache.order.push_front(&placed->first);
  placed->second.age = cache.order.begin();
  cache.bytes += bytes;
  return &placed->second;
}

void drawTextQuad(const TextCommand& command, const TextBitmap& size, GLuint texture) {
  float corners[8];
  computeTextQuad(command, size, corners);
  for (int i = 0; i < 4; ++i) {
    gTextQuad[i * 4] = corners[i * 2];
    gTextQuad[i * 4 + 1] = corners[i * 2 + 1];
  }
  gl::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), gTextQuad);
  gl::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), gTextQuad + 2);
  gl::bindTexture(GL_TEXTURE_2D, texture);
  gl::drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTextQuadIndices);
}

}  // namespace

void computeTextQuad(const TextCommand& command, const TextBitmap& bitmap, float corners[8]) {
  float scale = command.scale > 0 ? command.scale : 1.0f;
  const FontFace& face = command.font->face;
  float w = bitmap.width / scale;
  float h = bitmap.height / scale;
  float b = bitmap.baseline / scale;
  float a = face.ascent / scale;
  float d = face.descent / scale;

  float left = command.x;
  if (command.textAlign == TEXT_ALIGN_RIGHT) {
    left = command.x - w;
  } else if (command.textAlign == TEXT_ALIGN_CENTER) {
    left = command.x - w / 2;
  }
  float top = command.y - b;
  switch (command.textBaseline) {
    case TEXT_BASELINE_TOP:
    case TEXT_BASELINE_HANGING:
      top = command.y - b + a;
      break;
    case TEXT_BASELINE_MIDDLE:
      top = command.y - b + (a - d) / 2;
      break;
    case TEXT_BASELINE_IDEOGRAPHIC:
    case TEXT_BASELINE_BOTTOM:
      top = command.y - b - d;
      break;
    default:
      break;
  }
  const float points[8] = {left, top + h, left, top, left + w, top + h, left + w, top};
  const float* m = command.transform;
  for (int i = 0; i < 4; ++i) {
    float x = points[i * 2];
    float y = points[i * 2 + 1];
    corners[i * 2] = m[0] * x + m[2] * y + m[4];
    corners[i * 2 + 1] = m[1] * x + m[3] * y + m[5];
  }
}

void drawTextCommand(const TextCommand& command) {
  if (!command.font) return;
  if (const TextTexture* cached = cachedTextTexture(command)) {
    TextBitmap size;  // the quad needs only the size and the baseline
    size.width = cached->width;
    size.height = cached->height;
    size.baseline = cached->baseline;
    drawTextQuad(command, size, cached->texture);
    return;
  }
  // Nothing to draw, or a text too large to keep: through the shared
  // texture, as rasterised just now.
  const TextBitmap& bitmap = sharedTextBitmap();
  if (bitmap.width <= 0 || bitmap.height <= 0) return;
  ensureTextTexture();
  gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.width, bitmap.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.pixels);
  drawTextQuad(command, bitmap, gTextTexture);
}

size_t cachedTextTextureCount() {
  return textCache().entries.size();
}

bool releaseTextTexture() {
  TextTextureCache& cache = textCache();
  bool had = gTextTexture != 0 || !cache.entries.empty();
  // The order list points into the map: empty it first.
  cache.order.clear();
  for (auto& [key, entry] : cache.entries) gl::deleteTexture(entry.texture);
  cache.entries.clear();
  cache.bytes = 0;
  if (gTextTexture != 0) {
    gl::deleteTexture(gTextTexture);
    gTextTexture = 0;
  }
  sharedTextBitmap().free();
  return had;
}

}  // namespace vorel
