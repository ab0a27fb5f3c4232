#pragma once
// The canvas, image and font functions of vorel_native: view and canvas
// geometry over the view metrics, createCanvas and getContext over the
// canvas element, toDataUrl and saveToFile over the image encoder,
// gameLoadFont and getTextHeight over the font layer. Main thread only.

#include <cstdint>
#include <string>

namespace vorel {

class HTMLCanvasElement;
class NativeContext;

// A new 300 x 150 canvas with one reference for the caller. A main canvas
// takes the main flag from the context's previous main canvas, becomes the
// context's main canvas and counts as attached to the page.
HTMLCanvasElement* createCanvasElement(NativeContext* context, bool main);

// The PNG data URL of width x height RGBA pixels, not flipped; "" (logged)
// when the size is not positive or the bytes do not hold every pixel.
std::string pixelsToPngDataUrl(const void* pixels, uint64_t byteLength, int32_t width, int32_t height);

// saveToFile: the image of the data URL into the photo album of the
// context's folders (a bare engine has no run: the environment's folders).
void saveDataUrlToPhotoAlbum(NativeContext* context, const std::string& name, const std::string& dataURL);

// {"name": the font's PostScript name, "path": the disk file written for a
// game path inside a loaded package}; both "" when no package holds it.
std::string gameFontJson(NativeContext* context, const std::string& gamePath);

}  // namespace vorel
