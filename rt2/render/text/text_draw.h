#pragma once
// Drawing a text command: rasterise into the shared bitmap, upload it into
// the one shared text texture and draw one transformed quad with the vector
// back end's program, paint uniforms and blend state in force.

#include "rt2/render/text/text_command.h"

namespace vorel {

struct TextBitmap;

// The quad of a rasterised text in canvas pixels: four (x, y) pairs for the
// corners (left, bottom), (left, top), (right, bottom), (right, top), each
// mapped through the command's transform. The bitmap's size and baseline
// are in device pixels of the command's scale; the alignment puts the text
// relative to (x, y).
void computeTextQuad(const TextCommand& command, const TextBitmap& bitmap, float corners[8]);

// Rasterises, uploads and draws (one draw call). Expects no array or
// element buffer bound and the GL context of the 2D system current.
void drawTextCommand(const TextCommand& command);

// Deletes the text texture and frees the bitmap; true when a texture
// existed (the caller then also empties the font-file cache).
bool releaseTextTexture();

}  // namespace vorel
