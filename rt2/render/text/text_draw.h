#pragma once
// Drawing a text command: rasterise into the shared bitmap, upload it into
// a texture and draw one transformed quad with the vector back end's
// program, paint uniforms and blend state in force. Rasterised texts stay
// in a few atlas textures (bounded; the page drawn from least recently is
// emptied first), so a text drawn again in the same font and colour is not
// rasterised again, and texts that follow each other draw in one call.

#include <cstddef>
#include <cstdint>

#include "rt2/render/text/text_command.h"

namespace vorel {

struct TextBitmap;

// The quad of a rasterised text in canvas pixels: four (x, y) pairs for the
// corners (left, bottom), (left, top), (right, bottom), (right, top), each
// mapped through the command's transform. The bitmap's size and baseline
// are in device pixels of the command's scale; the alignment puts the text
// relative to (x, y).
void computeTextQuad(const TextCommand& command, const TextBitmap& bitmap, float corners[8]);

// Rasterises and uploads unless the text is cached, then draws (one draw
// call). Expects no array or element buffer bound and the GL context of the
// 2D system current.
void drawTextCommand(const TextCommand& command);

// Draws the commands in order with the same paint, as few draw calls as the
// atlas pages allow. Null entries are skipped.
void drawTextCommands(const TextCommand* const* commands, size_t count);

// Bounds of the kept texts: a score that changes every second must not
// make the cache grow for long (texture memory of a software GL is RAM).
constexpr size_t kTextCacheMaxEntries = 512;
constexpr uint64_t kTextCacheMaxBytes = 4u << 20;
constexpr int kTextAtlasPages = 2;

// How many rasterised texts are kept.
size_t cachedTextTextureCount();

// Deletes the text textures (the atlas pages too) and frees the bitmap;
// true when a texture existed (the caller then also empties the font-file
// cache). Fonts must not be freed while texts drawn in them stay cached:
// clearFontCaches calls this.
bool releaseTextTexture();

}  // namespace vorel
