#pragma once
// Drawing text commands: each text's coverage (one byte per pixel, cut to
// the box its ink covers) is rasterised once and kept in a few atlas
// textures (bounded; the page drawn from least recently is emptied first);
// its colour travels with the quad's vertices, so one raster serves a text
// in every colour and the texts of a run draw in one call per page. A text
// too large for a page draws from a texture of its own, in tiles. The
// program, paint uniforms and blend state in force are used as they are.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/render/gl/gl_calls.h"
#include "runtime/render/text/text_command.h"

namespace vorel {

class KeptTextWidths;
struct TextBitmap;

// The quad of a rasterised text in canvas pixels: four (x, y) pairs for the
// corners (left, bottom), (left, top), (right, bottom), (right, top), each
// mapped through the command's transform. The bitmap's size and baseline
// are in device pixels of the command's scale; the alignment puts the text
// relative to (x, y).
void computeTextQuad(const TextCommand& command, const TextBitmap& bitmap, float corners[8]);

// The vertex attribute that carries each text's colour: its RGB from the
// command, premultiplied by the paint's alpha (vec4). Programs that draw
// text in the command's colour bind it here; coverage textures hold it in
// their alpha channel. The quads of colour glyphs (emoji) come from a
// texture that holds colour and carry black at the paint's alpha: the
// program adds the texel's colour times the vertex colour's alpha.
constexpr unsigned kTextColourAttribute = 3;

// The programs of plain-coloured texts: `coverage` for the pages of plain
// glyphs (their coverage times the vertex colour), `colour` for the page
// that holds colour glyphs too. Both 0: every page draws with the program
// in force (a gradient's).
struct TextPrograms {
  GLuint coverage = 0;
  GLuint colour = 0;
};

// The kept rasters of texts and the textures that hold them: GL objects
// of one share group, so each share group's drawing has its own (the
// shared 2D context keeps the one its canvases draw with). Its texts are
// keyed by their faces' serial numbers: the fonts drawn with one atlas
// come from one font cache.
class TextAtlas {
 public:
  // Aligned texts are measured with `widths`, the kept widths of the fonts'
  // store (which must outlive the atlas); null: a table of its own.
  explicit TextAtlas(KeptTextWidths* widths = nullptr);
  ~TextAtlas();
  TextAtlas(const TextAtlas&) = delete;
  TextAtlas& operator=(const TextAtlas&) = delete;

  // How many rasterised texts are kept.
  size_t cachedTextCount() const;
  // Deletes the textures (the atlas pages too) on the current GL context,
  // which must be of the atlas's share group, and frees the rasters; true
  // when a texture existed.
  bool release();

  struct State;

 private:
  friend GLuint drawTextCommands(TextAtlas& atlas, GLCalls gl, const TextCommand* const* commands, size_t count,
                                 float alpha, TextPrograms programs);
  std::unique_ptr<State> state_;
};


// Draws the commands in order with the same paint (whose alpha is
// `alpha`), as few draw calls as the atlas pages allow, rasterising and
// uploading the texts not kept yet in `atlas`, through `gl`. Null entries
// are skipped. Expects no array or element buffer bound and the GL context
// of the 2D system (the one `gl` calls) current, with `programs.colour`
// in use when it is given. Returns the program left in use when it
// switched programs, else 0.
GLuint drawTextCommands(TextAtlas& atlas, GLCalls gl, const TextCommand* const* commands, size_t count, float alpha,
                        TextPrograms programs = {});

// Bounds of the kept texts: a score that changes every second must not
// make the cache grow for long (texture memory of a software GL is RAM).
constexpr size_t kTextCacheMaxEntries = 512;
constexpr uint64_t kTextCacheMaxBytes = 4u << 20;
constexpr int kTextAtlasPages = 2;

}  // namespace vorel
