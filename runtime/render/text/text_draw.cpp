#include "runtime/render/text/text_draw.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/text/font_face.h"
#include "runtime/render/text/text_layout.h"
#include "runtime/render/text/text_metrics.h"
#include "runtime/render/text/text_raster.h"

namespace vorel {

namespace {

// A corner of a text quad: position, texture coordinate and the text's
// premultiplied colour.
struct TextVertex {
  float x, y, u, v;
  float colour[4];
};

const uint16_t kTextQuadIndices[6] = {2, 1, 0, 1, 2, 3};

// Rasterised texts kept in atlas textures. Games draw the same labels
// frame after frame; rasterising and uploading each one again costs far
// more than the draw, and rewriting a texture that a queued draw still reads
// makes a software GL finish everything queued before it. A text's raster
// is its coverage alone, cut to its ink, so one entry serves it in every
// colour and all texts fit a page or two: a run of texts with the same
// paint draws in one call per page. An entry is keyed by what its pixels
// depend on (the font, which fixes size, style and stroke width, by its
// face's serial number, which a later font never reuses as it may reuse an
// address; the text; and fill or stroke). Each text sits in a shelf of its height class with
// a transparent gutter of two pixels: its quad takes one of them, as far as
// filtering carries the ink on the canvas, and filtering at the quad's edge
// reaches into the other, never a neighbour. When no
// page has room, or the count bound is reached, the page drawn from least
// recently is emptied. Texts with colour glyphs (emoji) live in a page of
// their own that holds colour: their plain glyphs' coverage and their
// colour glyphs side by side, drawn as two quads.
constexpr int kAtlasWidth = 1024;
constexpr int kAtlasHeight = static_cast<int>(kTextCacheMaxBytes / kTextAtlasPages / kAtlasWidth);
constexpr int kColourPage = kTextAtlasPages;
constexpr int kColourPageHeight = 512;

int pageHeight(int page) {
  return page == kColourPage ? kColourPageHeight : kAtlasHeight;
}
constexpr int kGutter = 2;
constexpr int kQuadMargin = 1;
constexpr int kShelfStep = 4;
constexpr int kMaxQuadsPerDraw = 16383;  // 16-bit indices

struct TextTextureKey {
  uint64_t font = 0;  // the face's serial number
  bool stroke = false;
  uint8_t phase = 0;  // the pen's quarter pixel (0-3) rendered into the pixels
  std::string text;
  bool operator==(const TextTextureKey& other) const {
    return font == other.font && stroke == other.stroke && phase == other.phase && text == other.text;
  }
};

struct TextTextureKeyHash {
  size_t operator()(const TextTextureKey& key) const {
    size_t h = std::hash<std::string_view>()(key.text);
    h ^= std::hash<uint64_t>()(key.font) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (key.stroke ? 0x51ed27u : 0u) ^ (static_cast<size_t>(key.phase) << 24);
  }
};

// Where a text's ink lies: in the whole raster (whose size and baseline
// place the quad) and in the atlas.
struct AtlasEntry {
  int page = 0;
  int x = 0;  // the ink's first pixel in the page, inside the gutter
  int y = 0;
  int inkLeft = 0;  // the ink box within the whole raster
  int inkTop = 0;
  int inkWidth = 0;  // 0: the text has no ink and draws nothing
  int inkHeight = 0;
  int width = 0;  // the whole raster
  int height = 0;
  float baseline = 0;
  float originX = 0;
  float advance = 0;
  // The colour glyphs' pixels (colour texts only): where they lie in the
  // page and in the whole raster; colourWidth 0 when there are none.
  int colourX = 0;
  int colourY = 0;
  int colourLeft = 0;
  int colourTop = 0;
  int colourWidth = 0;
  int colourHeight = 0;
};

struct Shelf {
  int y = 0;
  int height = 0;
  int used = 0;
};

struct AtlasPage {
  GLuint texture = 0;
  GLint filter = GL_LINEAR;  // the texture's sampling filter as last set
  std::vector<Shelf> shelves;
  int top = 0;  // the first row no shelf holds
  uint64_t lastUse = 0;
  std::vector<const TextTextureKey*> keys;  // the entries placed here
};

// Quads gathered for one draw call from one texture.
struct PendingQuads {
  // The calls of the context the quads draw on.
  GLCalls gl;
  int page = -1;
  // Whether the quads' pixels fall on the canvas's one for one (then sampled
  // nearest: the same pixels as filtering, at a quarter of the fetches).
  bool onPixels = false;
  // The programs by page (both 0: the one in force) and the one in use.
  TextPrograms programs;
  GLuint inUse = 0;
  std::vector<TextVertex> vertices;
  std::vector<uint16_t> indices;
};

}  // namespace

struct TextAtlas::State {
  std::unordered_map<TextTextureKey, AtlasEntry, TextTextureKeyHash> entries;
  AtlasPage pages[kTextAtlasPages + 1];  // the last one holds colour
  uint64_t clock = 0;
  std::vector<uint8_t> staging;  // one text's ink with its gutter
  TextCoverage coverage;         // the last text rasterised
  // The quads of a run, kept from frame to frame: a run of a few thousand
  // texts would otherwise allocate (and fault in) its arrays every frame.
  PendingQuads pending;
  // The texture of texts too large for an atlas page (0 = none).
  GLuint largeTextTexture = 0;
  // The widths of aligned texts, for the pen's fraction of a pixel: the
  // fonts' store's, else `ownWidths`.
  KeptTextWidths* widths = nullptr;
  std::unique_ptr<KeptTextWidths> ownWidths;
};

namespace {

using AtlasState = TextAtlas::State;

void setTextTextureParameters(GLCalls gl) {
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void ensureTextTexture(GLCalls gl, AtlasState& atlas) {
  if (atlas.largeTextTexture == 0) {
    atlas.largeTextTexture = gl.genTexture();
    gl.bindTexture(GL_TEXTURE_2D, atlas.largeTextTexture);
    setTextTextureParameters(gl);
  }
  gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.bindTexture(GL_TEXTURE_2D, atlas.largeTextTexture);
}

void emptyPage(AtlasState& atlas, AtlasPage& page) {
  for (const TextTextureKey* key : page.keys) {
    auto found = atlas.entries.find(*key);
    if (found != atlas.entries.end()) atlas.entries.erase(found);
  }
  page.keys.clear();
  page.shelves.clear();
  page.top = 0;
}

bool placeOnPage(AtlasPage& page, int pageRows, int w, int h, int* x, int* y) {
  int height = (h + kShelfStep - 1) / kShelfStep * kShelfStep;
  for (Shelf& shelf : page.shelves) {
    if (shelf.height == height && shelf.used + w <= kAtlasWidth) {
      *x = shelf.used;
      *y = shelf.y;
      shelf.used += w;
      return true;
    }
  }
  if (page.top + height > pageRows) return false;
  page.shelves.push_back(Shelf{page.top, height, w});
  *x = 0;
  *y = page.top;
  page.top += height;
  return true;
}

int leastRecentPage(const AtlasState& atlas) {
  int oldest = 0;
  for (int i = 1; i < kTextAtlasPages; ++i) {
    if (atlas.pages[i].lastUse < atlas.pages[oldest].lastUse) oldest = i;
  }
  return oldest;
}

// The box of a raster's pixels that are not empty (`stride` bytes a
// pixel, the last one its alpha); false when none is.
bool inkBox(const uint8_t* pixels, int width, int height, int stride, int* left, int* top, int* boxWidth,
            int* boxHeight) {
  int x0 = width, x1 = -1, y0 = height, y1 = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * width * stride + (stride - 1);
    int first = 0;
    while (first < width && row[first * stride] == 0) ++first;
    if (first == width) continue;
    int last = width - 1;
    while (row[last * stride] == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0) return false;
  *left = x0;
  *top = y0;
  *boxWidth = x1 - x0 + 1;
  *boxHeight = y1 - y0 + 1;
  return true;
}

// A raster's quad in canvas pixels as its top-left corner and one raster
// pixel's steps along x and y (the transform may turn or shear it).
struct QuadFrame {
  float originX, originY;
  float stepXx, stepXy;
  float stepYx, stepYy;

  QuadFrame(const TextCommand& command, int width, int height, float baseline, float lineStart, float advance) {
    TextBitmap size;  // the quad needs only the size, the baseline and the line's start and advance
    size.width = width;
    size.height = height;
    size.baseline = baseline;
    size.originX = lineStart;
    size.advance = advance;
    float corners[8];
    computeTextQuad(command, size, corners);
    originX = corners[2];
    originY = corners[3];
    stepXx = (corners[6] - corners[2]) / static_cast<float>(width);
    stepXy = (corners[7] - corners[3]) / static_cast<float>(width);
    stepYx = (corners[0] - corners[2]) / static_cast<float>(height);
    stepYy = (corners[1] - corners[3]) / static_cast<float>(height);
  }
  void at(int x, int y, float* out) const {
    out[0] = originX + stepXx * static_cast<float>(x) + stepYx * static_cast<float>(y);
    out[1] = originY + stepXy * static_cast<float>(x) + stepYy * static_cast<float>(y);
  }
};

// The pen's fraction of a pixel is rendered into the raster in quarters.
constexpr int kSubpixelPhases = 4;

bool near(float value, float wanted) {
  return std::fabs(value - wanted) <= 1e-4f * std::max(1.0f, std::fabs(wanted));
}

// Whether the transform at the raster's scale maps raster pixels onto
// canvas pixels one for one: a move, quarter turns and mirrors only.
bool rasterMatchesPixels(const TextCommand& command) {
  const float* m = command.transform;
  const float s = command.scale;
  if (!(s > 0)) return false;
  auto unit = [s](float v) { return near(std::fabs(v), s); };
  auto zero = [s](float v) { return std::fabs(v) <= 1e-4f * s; };
  return (unit(m[0]) && zero(m[1]) && zero(m[2]) && unit(m[3])) ||
         (zero(m[0]) && unit(m[1]) && unit(m[2]) && zero(m[3]));
}

// The quarter pixel (0 to 3) of where the line starts on the canvas, for a
// text drawn upright at its raster's scale (a move only, at that scale):
// rendered into the raster, whose quad then sits on whole pixels, so the
// glyphs keep their places to a quarter pixel and stay sharp. 0 otherwise.
int subpixelPhase(AtlasState& atlas, const TextCommand& command) {
  const float* m = command.transform;
  const float s = command.scale;
  if (!(s > 0) || !near(m[0], s) || !near(m[3], s) || std::fabs(m[1]) > 1e-4f * s || std::fabs(m[2]) > 1e-4f * s) {
    return 0;
  }
  FontFace& face = command.font->face;
  float penX = command.x;
  if (command.textAlign != TEXT_ALIGN_LEFT) {
    const float advance = atlas.widths->width(face, command.text) / s;
    penX -= command.textAlign == TEXT_ALIGN_RIGHT ? advance : advance / 2;
  }
  const double start = static_cast<double>(m[0]) * penX + m[2] * command.y + m[4] - std::max(0.0f, face.strokeWidth) / 2;
  if (!std::isfinite(start)) return 0;
  const double fraction = start - std::floor(start);
  return static_cast<int>(std::lround(fraction * kSubpixelPhases)) % kSubpixelPhases;
}

// The command's colour premultiplied by the paint's alpha.
void premultipliedColour(const TextCommand& command, float alpha, float out[4]) {
  out[0] = static_cast<float>((command.colour >> 16) & 0xFF) / 255.0f * alpha;
  out[1] = static_cast<float>((command.colour >> 8) & 0xFF) / 255.0f * alpha;
  out[2] = static_cast<float>(command.colour & 0xFF) / 255.0f * alpha;
  out[3] = alpha;
}

// Appends the quad of raster pixels [x0, x1) x [y0, y1) with the texture
// rectangle (u0, v0) - (u1, v1). Corners go left bottom, left top, right
// bottom, right top; texture rows run top first.
void appendQuad(PendingQuads& pending, const QuadFrame& frame, const int box[4], const float uv[4],
                const float colour[4]) {
  const int corners[4][2] = {{box[0], box[3]}, {box[0], box[1]}, {box[2], box[3]}, {box[2], box[1]}};
  const float texture[4][2] = {{uv[0], uv[3]}, {uv[0], uv[1]}, {uv[2], uv[3]}, {uv[2], uv[1]}};
  auto base = static_cast<uint16_t>(pending.vertices.size());
  for (int i = 0; i < 4; ++i) {
    TextVertex vertex;
    float point[2];
    frame.at(corners[i][0], corners[i][1], point);
    vertex.x = point[0];
    vertex.y = point[1];
    vertex.u = texture[i][0];
    vertex.v = texture[i][1];
    std::copy(colour, colour + 4, vertex.colour);
    pending.vertices.push_back(vertex);
  }
  for (uint16_t i : kTextQuadIndices) pending.indices.push_back(static_cast<uint16_t>(base + i));
}

void drawQuads(PendingQuads& pending, GLuint texture) {
  if (!pending.indices.empty()) {
    GLCalls gl = pending.gl;
    const TextVertex* v = pending.vertices.data();
    gl.vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex), &v->x);
    gl.vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex), &v->u);
    gl.vertexAttribPointer(kTextColourAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(TextVertex), v->colour);
    gl.bindTexture(GL_TEXTURE_2D, texture);
    gl.drawElements(GL_TRIANGLES, static_cast<GLsizei>(pending.indices.size()), GL_UNSIGNED_SHORT,
                     pending.indices.data());
  }
  pending.vertices.clear();
  pending.indices.clear();
}

void drawPending(AtlasState& atlas, PendingQuads& pending) {
  if (pending.page >= 0 && !pending.indices.empty()) {
    AtlasPage& page = atlas.pages[pending.page];
    const GLint filter = pending.onPixels ? GL_NEAREST : GL_LINEAR;
    if (page.filter != filter) {
      pending.gl.bindTexture(GL_TEXTURE_2D, page.texture);
      pending.gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      pending.gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      page.filter = filter;
    }
    const GLuint program = pending.page == kColourPage ? pending.programs.colour : pending.programs.coverage;
    if (program != 0 && program != pending.inUse) {
      pending.gl.useProgram(program);
      pending.inUse = program;
    }
    drawQuads(pending, page.texture);
  }
  pending.vertices.clear();
  pending.indices.clear();
}

// Copies a box of a raster (`stride` bytes a pixel) with a transparent
// gutter into the staging block, as `pageStride` bytes a pixel (a
// coverage byte going into a colour page becomes black of that alpha).
void stageBox(AtlasState& atlas, const uint8_t* pixels, int rasterWidth, int stride, int left, int top, int width,
              int height, int pageStride) {
  const int w = width + 2 * kGutter, h = height + 2 * kGutter;
  atlas.staging.assign(static_cast<size_t>(w) * h * pageStride, 0);
  for (int r = 0; r < height; ++r) {
    const uint8_t* from = pixels + (static_cast<size_t>(top + r) * rasterWidth + left) * stride;
    uint8_t* to = atlas.staging.data() + ((static_cast<size_t>(r) + kGutter) * w + kGutter) * pageStride;
    if (stride == pageStride) {
      std::memcpy(to, from, static_cast<size_t>(width) * stride);
    } else {
      for (int c = 0; c < width; ++c) to[c * pageStride + pageStride - 1] = from[c];
    }
  }
}

void ensurePageTexture(GLCalls gl, AtlasPage& page, bool colour, int rows) {
  if (page.texture != 0) return;
  const GLenum format = colour ? GL_RGBA : GL_ALPHA;
  page.texture = gl.genTexture();
  gl.bindTexture(GL_TEXTURE_2D, page.texture);
  setTextTextureParameters(gl);
  gl.texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), kAtlasWidth, rows, 0, format, GL_UNSIGNED_BYTE, nullptr);
}

void uploadStaged(GLCalls gl, AtlasState& atlas, const AtlasPage& page, bool colour, int x, int y, int w, int h) {
  gl.bindTexture(GL_TEXTURE_2D, page.texture);
  gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.texSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, colour ? GL_RGBA : GL_ALPHA, GL_UNSIGNED_BYTE,
                    atlas.staging.data());
}

// The atlas entry of the command's text, rasterised and uploaded on its
// first draw; null when the text is too large for a page (the atlas's
// coverage then holds its raster) or draws nothing at all. Quads still
// pending from a page that must be emptied are drawn first.
const AtlasEntry* atlasEntry(AtlasState& atlas, const TextCommand& command, PendingQuads& pending) {
  const int phase = subpixelPhase(atlas, command);
  TextTextureKey key{command.font->face.serial, command.stroke, static_cast<uint8_t>(phase), command.text};
  auto found = atlas.entries.find(key);
  if (found != atlas.entries.end()) {
    atlas.pages[found->second.page].lastUse = ++atlas.clock;
    return &found->second;
  }
  TextCoverage& coverage = atlas.coverage;
  rasterizeTextCoverage(command.font->face, command.text, command.stroke, coverage,
                        static_cast<float>(phase) / kSubpixelPhases);
  if (coverage.width <= 0 || coverage.height <= 0) return nullptr;
  AtlasEntry entry;
  entry.width = coverage.width;
  entry.height = coverage.height;
  entry.baseline = coverage.baseline;
  entry.originX = coverage.originX;
  entry.advance = coverage.advance;
  // A text without ink (spaces) is kept too, so it is not rasterised again;
  // it takes no room in the page.
  inkBox(coverage.mask.data(), coverage.width, coverage.height, 1, &entry.inkLeft, &entry.inkTop, &entry.inkWidth,
         &entry.inkHeight);
  const bool colour = !coverage.colour.empty() &&
                      inkBox(coverage.colour.data(), coverage.width, coverage.height, 4, &entry.colourLeft,
                             &entry.colourTop, &entry.colourWidth, &entry.colourHeight);
  int w = entry.inkWidth + 2 * kGutter;
  int h = entry.inkHeight + 2 * kGutter;
  const int cw = entry.colourWidth + 2 * kGutter;
  const int ch = entry.colourHeight + 2 * kGutter;
  int page = -1, x = 0, y = 0, cx = 0, cy = 0;
  if (colour) {
    if (w > kAtlasWidth || h > kColourPageHeight / 2 || cw > kAtlasWidth || ch > kColourPageHeight / 2) return nullptr;
    page = kColourPage;
    AtlasPage& target = atlas.pages[page];
    auto place = [&] {
      return (entry.inkWidth == 0 || placeOnPage(target, kColourPageHeight, w, h, &x, &y)) &&
             placeOnPage(target, kColourPageHeight, cw, ch, &cx, &cy);
    };
    if (target.keys.size() >= kTextCacheMaxEntries / kTextAtlasPages || !place()) {
      if (pending.page == page) drawPending(atlas, pending);
      emptyPage(atlas, target);
      if (!place()) return nullptr;
    }
  } else {
    if (w > kAtlasWidth || h > kAtlasHeight / 4) return nullptr;
    // Each page keeps its share of the entries, so that emptying one keeps
    // the texts of the others.
    constexpr size_t kEntriesPerPage = kTextCacheMaxEntries / kTextAtlasPages;
    for (int i = 0; i < kTextAtlasPages && page < 0; ++i) {
      AtlasPage& candidate = atlas.pages[i];
      if (candidate.keys.size() < kEntriesPerPage &&
          (entry.inkWidth == 0 || placeOnPage(candidate, kAtlasHeight, w, h, &x, &y))) {
        page = i;
      }
    }
    if (page < 0) {
      page = leastRecentPage(atlas);
      if (pending.page == page) drawPending(atlas, pending);
      emptyPage(atlas, atlas.pages[page]);
      if (entry.inkWidth > 0 && !placeOnPage(atlas.pages[page], kAtlasHeight, w, h, &x, &y)) return nullptr;
    }
  }
  AtlasPage& target = atlas.pages[page];
  const int pageStride = colour ? 4 : 1;
  ensurePageTexture(pending.gl, target, colour, pageHeight(page));
  if (entry.inkWidth > 0) {
    // The ink with its transparent gutter, in one upload.
    stageBox(atlas, coverage.mask.data(), coverage.width, 1, entry.inkLeft, entry.inkTop, entry.inkWidth,
             entry.inkHeight, pageStride);
    uploadStaged(pending.gl, atlas, target, colour, x, y, w, h);
  }
  if (colour) {
    stageBox(atlas, coverage.colour.data(), coverage.width, 4, entry.colourLeft, entry.colourTop, entry.colourWidth,
             entry.colourHeight, 4);
    uploadStaged(pending.gl, atlas, target, true, cx, cy, cw, ch);
    entry.colourX = cx + kGutter;
    entry.colourY = cy + kGutter;
  }
  target.lastUse = ++atlas.clock;
  entry.page = page;
  entry.x = x + kGutter;
  entry.y = y + kGutter;
  auto placed = atlas.entries.emplace(std::move(key), entry).first;
  target.keys.push_back(&placed->first);
  return &placed->second;
}

// The quad of a box of the raster (at `atX`, `atY` in the page) and the
// margin around it that filtering still colours: the pixels a quad of the
// whole raster gives, on fewer fragments.
void appendBoxQuad(PendingQuads& pending, const QuadFrame& frame, int page, int left, int top, int width, int height,
                   int atX, int atY, const float colour[4]) {
  // A quad on whole pixels samples texel centres: the margin would only
  // read the transparent gutter.
  const int m = pending.onPixels ? 0 : kQuadMargin;
  const float rows = static_cast<float>(pageHeight(page));
  const int box[4] = {left - m, top - m, left + width + m, top + height + m};
  const float uv[4] = {static_cast<float>(atX - m) / kAtlasWidth, static_cast<float>(atY - m) / rows,
                       static_cast<float>(atX + width + m) / kAtlasWidth, static_cast<float>(atY + height + m) / rows};
  appendQuad(pending, frame, box, uv, colour);
}

// Colour glyphs keep their own colours: only the paint's alpha reaches
// them (the text program adds the texture's colour times the vertex
// colour's alpha, and the coverage times the vertex colour).
void colourGlyphVertexColour(float alpha, float out[4]) {
  out[0] = out[1] = out[2] = 0;
  out[3] = alpha;
}

void appendEntryQuads(PendingQuads& pending, const TextCommand& command, const AtlasEntry& entry,
                      const float colour[4]) {
  QuadFrame frame(command, entry.width, entry.height, entry.baseline, entry.originX, entry.advance);
  if (entry.inkWidth > 0) {
    appendBoxQuad(pending, frame, entry.page, entry.inkLeft, entry.inkTop, entry.inkWidth, entry.inkHeight, entry.x,
                  entry.y, colour);
  }
  if (entry.colourWidth > 0) {
    float own[4];
    colourGlyphVertexColour(colour[3], own);
    appendBoxQuad(pending, frame, entry.page, entry.colourLeft, entry.colourTop, entry.colourWidth,
                  entry.colourHeight, entry.colourX, entry.colourY, own);
  }
}

// The side of the tiles a text too large for an atlas page is drawn in:
// what the GL takes, and no more than phones are sure to take.
int textTileSide() {
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  return most > 0 ? std::min<int>(most, 4096) : 2048;
}

// A text too large for an atlas page (a long line): the coverage as
// rasterised just now, through a texture of its own, tile by tile, each on
// its own part of the text's quad.
void drawLargeText(GLCalls gl, AtlasState& atlas, const TextCommand& command, const TextCoverage& coverage,
                   const float colour[4]) {
  QuadFrame frame(command, coverage.width, coverage.height, coverage.baseline, coverage.originX,
                  coverage.advance);
  const int side = textTileSide();
  ensureTextTexture(gl, atlas);
  std::vector<uint8_t> staging;  // a tile: not kept, texts this large are rare
  PendingQuads tile;
  tile.gl = gl;
  float own[4];
  colourGlyphVertexColour(colour[3], own);
  // The plain glyphs' coverage, then the colour glyphs.
  for (int layer = 0; layer < (coverage.colour.empty() ? 1 : 2); ++layer) {
    const int stride = layer == 0 ? 1 : 4;
    const uint8_t* raster = layer == 0 ? coverage.mask.data() : coverage.colour.data();
    const GLenum format = layer == 0 ? GL_ALPHA : GL_RGBA;
    for (int top = 0; top < coverage.height; top += side) {
      const int h = std::min(side, coverage.height - top);
      for (int left = 0; left < coverage.width; left += side) {
        const int w = std::min(side, coverage.width - left);
        const uint8_t* pixels = raster;
        if (w != coverage.width || h != coverage.height) {
          staging.resize(static_cast<size_t>(w) * h * stride);
          for (int r = 0; r < h; ++r) {
            std::memcpy(staging.data() + static_cast<size_t>(r) * w * stride,
                        raster + (static_cast<size_t>(top + r) * coverage.width + left) * stride,
                        static_cast<size_t>(w) * stride);
          }
          pixels = staging.data();
        }
        gl.bindTexture(GL_TEXTURE_2D, atlas.largeTextTexture);
        gl.texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
        const int box[4] = {left, top, left + w, top + h};
        const float uv[4] = {0, 0, 1, 1};
        appendQuad(tile, frame, box, uv, layer == 0 ? colour : own);
        drawQuads(tile, atlas.largeTextTexture);
      }
    }
  }
}

}  // namespace

void computeTextQuad(const TextCommand& command, const TextBitmap& bitmap, float corners[8]) {
  float scale = command.scale > 0 ? command.scale : 1.0f;
  float w = bitmap.width / scale;
  float h = bitmap.height / scale;
  float b = bitmap.baseline / scale;

  // The alignment places the line's advance; the raster's padding (a
  // stroke's half width, the pen's fraction of a pixel) lies around it.
  float penX = command.x;
  float advance = bitmap.advance / scale;
  if (command.textAlign == TEXT_ALIGN_RIGHT) {
    penX = command.x - advance;
  } else if (command.textAlign == TEXT_ALIGN_CENTER) {
    penX = command.x - advance / 2;
  }
  float left = penX - bitmap.originX / scale;
  float top = command.y - b + textBaselineShift(command.font->face, command.textBaseline) / scale;
  const float points[8] = {left, top + h, left, top, left + w, top + h, left + w, top};
  const float* m = command.transform;
  for (int i = 0; i < 4; ++i) {
    float x = points[i * 2];
    float y = points[i * 2 + 1];
    corners[i * 2] = m[0] * x + m[2] * y + m[4];
    corners[i * 2 + 1] = m[1] * x + m[3] * y + m[5];
  }
  // A raster whose pixels fall on the canvas's one for one (the transform
  // at the raster's scale only moves, turns by quarter turns or mirrors)
  // is put on whole pixels, so that filtering does not blur it.
  if (rasterMatchesPixels(command)) {
    const float dx = std::round(corners[2]) - corners[2];
    const float dy = std::round(corners[3]) - corners[3];
    for (int i = 0; i < 4; ++i) {
      corners[i * 2] += dx;
      corners[i * 2 + 1] += dy;
    }
  }
}

GLuint drawTextCommands(TextAtlas& textAtlas, GLCalls gl, const TextCommand* const* commands, size_t count,
                        float alpha, TextPrograms programs) {
  AtlasState& atlas = *textAtlas.state_;
  PendingQuads& pending = atlas.pending;
  pending.gl = gl;
  if (programs.coverage == 0 || programs.colour == 0) programs = TextPrograms{};
  pending.programs = programs;
  pending.inUse = programs.colour;
  pending.page = -1;
  pending.vertices.clear();
  pending.indices.clear();
  gl.enableVertexAttribArray(kTextColourAttribute);
  for (size_t i = 0; i < count; ++i) {
    const TextCommand* command = commands[i];
    if (!command || !command->font) continue;
    float colour[4];
    premultipliedColour(*command, alpha, colour);
    if (const AtlasEntry* entry = atlasEntry(atlas, *command, pending)) {
      if (entry->inkWidth == 0 && entry->colourWidth == 0) continue;
      const bool onPixels = rasterMatchesPixels(*command);
      if (pending.page != entry->page || pending.onPixels != onPixels ||
          pending.indices.size() / 6 + 2 > kMaxQuadsPerDraw) {
        drawPending(atlas, pending);
        pending.page = entry->page;
        pending.onPixels = onPixels;
      }
      appendEntryQuads(pending, *command, *entry, colour);
      continue;
    }
    // Nothing to draw, or a text too large for a page: after what came
    // before it.
    const TextCoverage& coverage = atlas.coverage;
    if (coverage.width <= 0 || coverage.height <= 0) continue;
    drawPending(atlas, pending);
    // Its tiles may hold colour glyphs.
    if (pending.programs.colour != 0 && pending.inUse != pending.programs.colour) {
      gl.useProgram(pending.programs.colour);
      pending.inUse = pending.programs.colour;
    }
    drawLargeText(pending.gl, atlas, *command, coverage, colour);
  }
  drawPending(atlas, pending);
  gl.disableVertexAttribArray(kTextColourAttribute);
  return pending.inUse != programs.colour ? pending.inUse : 0;
}

TextAtlas::TextAtlas(KeptTextWidths* widths) : state_(std::make_unique<State>()) {
  if (!widths) {
    state_->ownWidths = std::make_unique<KeptTextWidths>();
    widths = state_->ownWidths.get();
  }
  state_->widths = widths;
}

TextAtlas::~TextAtlas() = default;

size_t TextAtlas::cachedTextCount() const {
  return state_->entries.size();
}

bool TextAtlas::release() {
  State& atlas = *state_;
  bool had = atlas.largeTextTexture != 0;
  for (AtlasPage& page : atlas.pages) {
    // The key lists point into the map: empty them first.
    page.keys.clear();
    page.shelves.clear();
    page.top = 0;
    page.lastUse = 0;
    page.filter = GL_LINEAR;
    if (page.texture != 0) {
      glDeleteTextures(1, &page.texture);
      page.texture = 0;
      had = true;
    }
  }
  atlas.entries.clear();
  atlas.staging = std::vector<uint8_t>();
  atlas.coverage = TextCoverage();
  atlas.pending = PendingQuads();
  if (atlas.largeTextTexture != 0) {
    glDeleteTextures(1, &atlas.largeTextTexture);
    atlas.largeTextTexture = 0;
  }
  return had;
}

}  // namespace vorel
