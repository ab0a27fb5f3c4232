#include "rt2/render/text/text_draw.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>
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

// Rasterised texts kept in atlas textures. Games draw the same labels
// frame after frame; rasterising and uploading each one again costs far
// more than the draw, and rewriting a texture that a queued draw still reads
// makes a software GL finish everything queued before it. Texts share a few
// atlas pages so that a run of texts with the same paint draws in one call.
// An entry is keyed by what its pixels depend on (the font, which fixes
// size, style and stroke width, the text, the colour and fill or stroke).
// Each text sits in a shelf of its height class with a transparent gutter,
// so filtering never reaches a neighbour. When no page has room, or the
// count bound is reached, the page drawn from least recently is emptied.
constexpr int kAtlasWidth = 1024;
constexpr int kAtlasHeight = static_cast<int>(kTextCacheMaxBytes / kTextAtlasPages / 4 / kAtlasWidth);
constexpr int kGutter = 1;
constexpr int kShelfStep = 4;
constexpr int kMaxQuadsPerDraw = 16383;  // 16-bit indices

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

struct AtlasEntry {
  int page = 0;
  int x = 0;  // the text's first pixel, inside the gutter
  int y = 0;
  int width = 0;
  int height = 0;
  float baseline = 0;
};

struct Shelf {
  int y = 0;
  int height = 0;
  int used = 0;
};

struct AtlasPage {
  GLuint texture = 0;
  std::vector<Shelf> shelves;
  int top = 0;  // the first row no shelf holds
  uint64_t lastUse = 0;
  std::vector<const TextTextureKey*> keys;  // the entries placed here
};

struct TextAtlas {
  std::unordered_map<TextTextureKey, AtlasEntry, TextTextureKeyHash> entries;
  AtlasPage pages[kTextAtlasPages];
  uint64_t clock = 0;
  std::vector<uint8_t> staging;  // one text with its gutter
};

TextAtlas& textAtlas() {
  static TextAtlas atlas;
  return atlas;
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

void emptyPage(TextAtlas& atlas, AtlasPage& page) {
  for (const TextTextureKey* key : page.keys) {
    auto found = atlas.entries.find(*key);
    if (found != atlas.entries.end()) atlas.entries.erase(found);
  }
  page.keys.clear();
  page.shelves.clear();
  page.top = 0;
}

bool placeOnPage(AtlasPage& page, int w, int h, int* x, int* y) {
  int height = (h + kShelfStep - 1) / kShelfStep * kShelfStep;
  for (Shelf& shelf : page.shelves) {
    if (shelf.height == height && shelf.used + w <= kAtlasWidth) {
      *x = shelf.used;
      *y = shelf.y;
      shelf.used += w;
      return true;
    }
  }
  if (page.top + height > kAtlasHeight) return false;
  page.shelves.push_back(Shelf{page.top, height, w});
  *x = 0;
  *y = page.top;
  page.top += height;
  return true;
}

int leastRecentPage(const TextAtlas& atlas) {
  int oldest = 0;
  for (int i = 1; i < kTextAtlasPages; ++i) {
    if (atlas.pages[i].lastUse < atlas.pages[oldest].lastUse) oldest = i;
  }
  return oldest;
}

// Quads gathered for one draw call from one page.
struct PendingQuads {
  int page = -1;
  std::vector<float> vertices;  // x, y, u, v per corner
  std::vector<uint16_t> indices;
};

void drawPending(PendingQuads& pending) {
  if (pending.page >= 0 && !pending.indices.empty()) {
    gl::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), pending.vertices.data());
    gl::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), pending.vertices.data() + 2);
    gl::bindTexture(GL_TEXTURE_2D, textAtlas().pages[pending.page].texture);
    gl::drawElements(GL_TRIANGLES, static_cast<GLsizei>(pending.indices.size()), GL_UNSIGNED_SHORT,
                     pending.indices.data());
  }
  pending.vertices.clear();
  pending.indices.clear();
}

// The atlas entry of the command's text, rasterised and uploaded on its
// first draw; null when the text draws nothing or is too large for a page
// (the shared bitmap then holds its raster). Quads still pending from a
// page that must be emptied are drawn first.
const AtlasEntry* atlasEntry(const TextCommand& command, PendingQuads& pending) {
  TextAtlas& atlas = textAtlas();
  TextTextureKey key{command.font, command.colour, command.stroke, command.text};
  auto found = atlas.entries.find(key);
  if (found != atlas.entries.end()) {
    atlas.pages[found->second.page].lastUse = ++atlas.clock;
    return &found->second;
  }
  TextBitmap& bitmap = sharedTextBitmap();
  rasterizeText(command.font->face, command.text, command.colour, command.stroke, bitmap);
  if (bitmap.width <= 0 || bitmap.height <= 0) return nullptr;
  int w = bitmap.width + 2 * kGutter;
  int h = bitmap.height + 2 * kGutter;
  if (w > kAtlasWidth || h > kAtlasHeight / 4) return nullptr;

  int page = -1, x = 0, y = 0;
  if (atlas.entries.size() < kTextCacheMaxEntries) {
    for (int i = 0; i < kTextAtlasPages && page < 0; ++i) {
      if (placeOnPage(atlas.pages[i], w, h, &x, &y)) page = i;
    }
  }
  if (page < 0) {
    page = leastRecentPage(atlas);
    if (pending.page == page) drawPending(pending);
    emptyPage(atlas, atlas.pages[page]);
    if (!placeOnPage(atlas.pages[page], w, h, &x, &y)) return nullptr;
  }
  AtlasPage& target = atlas.pages[page];
  if (target.texture == 0) {
    target.texture = gl::genTexture();
    gl::bindTexture(GL_TEXTURE_2D, target.texture);
    setTextTextureParameters();
    gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kAtlasWidth, kAtlasHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  // The text with its transparent gutter, in one upload.
  size_t row = static_cast<size_t>(w) * 4;
  atlas.staging.assign(row * static_cast<size_t>(h), 0);
  for (int r = 0; r < bitmap.height; ++r) {
    std::memcpy(atlas.staging.data() + (static_cast<size_t>(r) + kGutter) * row + kGutter * 4,
                bitmap.pixels + static_cast<size_t>(r) * bitmap.width * 4, static_cast<size_t>(bitmap.width) * 4);
  }
  gl::bindTexture(GL_TEXTURE_2D, target.texture);
  gl::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::texSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, atlas.staging.data());
  target.lastUse = ++atlas.clock;

  AtlasEntry entry;
  entry.page = page;
  entry.x = x + kGutter;
  entry.y = y + kGutter;
  entry.width = bitmap.width;
  entry.height = bitmap.height;
  entry.baseline = bitmap.baseline;
  auto placed = atlas.entries.emplace(std::move(key), entry).first;
  target.keys.push_back(&placed->first);
  return &placed->second;
}

// Corners in the order of computeTextQuad: left bottom, left top, right
// bottom, right top; texture rows run top first.
void appendQuad(PendingQuads& pending, const TextCommand& command, const AtlasEntry& entry) {
  TextBitmap size;  // the quad needs only the size and the baseline
  size.width = entry.width;
  size.height = entry.height;
  size.baseline = entry.baseline;
  float corners[8];
  computeTextQuad(command, size, corners);
  float u0 = static_cast<float>(entry.x) / kAtlasWidth;
  float u1 = static_cast<float>(entry.x + entry.width) / kAtlasWidth;
  float v0 = static_cast<float>(entry.y) / kAtlasHeight;
  float v1 = static_cast<float>(entry.y + entry.height) / kAtlasHeight;
  const float uv[8] = {u0, v1, u0, v0, u1, v1, u1, v0};
  auto base = static_cast<uint16_t>(pending.vertices.size() / 4);
  for (int i = 0; i < 4; ++i) {
    pending.vertices.push_back(corners[i * 2]);
    pending.vertices.push_back(corners[i * 2 + 1]);
    pending.vertices.push_back(uv[i * 2]);
    pending.vertices.push_back(uv[i * 2 + 1]);
  }
  for (uint16_t i : kTextQuadIndices) pending.indices.push_back(static_cast<uint16_t>(base + i));
}

// Corners in the order of computeTextQuad; the texture's whole area.
void drawTextQuad(const float corners[8], GLuint texture) {
  for (int i = 0; i < 4; ++i) {
    gTextQuad[i * 4] = corners[i * 2];
    gTextQuad[i * 4 + 1] = corners[i * 2 + 1];
  }
  gl::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), gTextQuad);
  gl::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), gTextQuad + 2);
  gl::bindTexture(GL_TEXTURE_2D, texture);
  gl::drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTextQuadIndices);
}

// The side of the tiles a text too large for an atlas page is drawn in:
// what the GL takes, and no more than phones are sure to take.
int textTileSide() {
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  return most > 0 ? std::min<int>(most, 4096) : 2048;
}

// A text too large for an atlas page (a long line): the bitmap as
// rasterised just now, through the shared texture, tile by tile, each on
// its own part of the text's quad.
void drawLargeText(const TextCommand& command, const TextBitmap& bitmap) {
  float corners[8];
  computeTextQuad(command, bitmap, corners);
  // The quad as its top-left corner and one pixel's steps along x and y.
  const float originX = corners[2], originY = corners[3];
  const float stepXx = (corners[6] - corners[2]) / bitmap.width, stepXy = (corners[7] - corners[3]) / bitmap.width;
  const float stepYx = (corners[0] - corners[2]) / bitmap.height, stepYy = (corners[1] - corners[3]) / bitmap.height;
  auto at = [&](int x, int y, float* out) {
    out[0] = originX + stepXx * static_cast<float>(x) + stepYx * static_cast<float>(y);
    out[1] = originY + stepXy * static_cast<float>(x) + stepYy * static_cast<float>(y);
  };
  const int side = textTileSide();
  ensureTextTexture();
  std::vector<uint8_t> staging;  // a tile: not kept, texts this large are rare
  for (int top = 0; top < bitmap.height; top += side) {
    const int h = std::min(side, bitmap.height - top);
    for (int left = 0; left < bitmap.width; left += side) {
      const int w = std::min(side, bitmap.width - left);
      const uint8_t* pixels = bitmap.pixels;
      if (w != bitmap.width || h != bitmap.height) {
        staging.resize(static_cast<size_t>(w) * h * 4);
        for (int r = 0; r < h; ++r) {
          std::memcpy(staging.data() + static_cast<size_t>(r) * w * 4,
                      bitmap.pixels + (static_cast<size_t>(top + r) * bitmap.width + left) * 4,
                      static_cast<size_t>(w) * 4);
        }
        pixels = staging.data();
      }
      gl::bindTexture(GL_TEXTURE_2D, gTextTexture);
      gl::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
      float tile[8];
      at(left, top + h, tile);
      at(left, top, tile + 2);
      at(left + w, top + h, tile + 4);
      at(left + w, top, tile + 6);
      drawTextQuad(tile, gTextTexture);
    }
  }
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

void drawTextCommands(const TextCommand* const* commands, size_t count) {
  PendingQuads pending;
  for (size_t i = 0; i < count; ++i) {
    const TextCommand* command = commands[i];
    if (!command || !command->font) continue;
    if (const AtlasEntry* entry = atlasEntry(*command, pending)) {
      if (pending.page != entry->page || pending.indices.size() / 6 >= kMaxQuadsPerDraw) {
        drawPending(pending);
        pending.page = entry->page;
      }
      appendQuad(pending, *command, *entry);
      continue;
    }
    // Nothing to draw, or a text too large for a page: after what came
    // before it.
    const TextBitmap& bitmap = sharedTextBitmap();
    if (bitmap.width <= 0 || bitmap.height <= 0) continue;
    drawPending(pending);
    drawLargeText(*command, bitmap);
  }
  drawPending(pending);
}

void drawTextCommand(const TextCommand& command) {
  const TextCommand* one = &command;
  drawTextCommands(&one, 1);
}

size_t cachedTextTextureCount() {
  return textAtlas().entries.size();
}

bool releaseTextTexture() {
  TextAtlas& atlas = textAtlas();
  bool had = gTextTexture != 0;
  for (AtlasPage& page : atlas.pages) {
    // The key lists point into the map: empty them first.
    page.keys.clear();
    page.shelves.clear();
    page.top = 0;
    page.lastUse = 0;
    if (page.texture != 0) {
      gl::deleteTexture(page.texture);
      page.texture = 0;
      had = true;
    }
  }
  atlas.entries.clear();
  atlas.staging = std::vector<uint8_t>();
  if (gTextTexture != 0) {
    gl::deleteTexture(gTextTexture);
    gTextTexture = 0;
  }
  sharedTextBitmap().free();
  return had;
}

}  // namespace vorel
