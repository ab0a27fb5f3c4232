#pragma once
// The system font of the runtime's own native views (edit boxes, the
// keyboard bar, the overlays over the game): the installed sans-serif
// family through the canvas text engine's font cache, measured in points
// and drawn in pixels into overlay images. The fonts are those of the
// object that owns the views (the player's view fonts), handed to each
// function: installed ones only, never a game's, so no run sees another's
// through them. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

struct FontStore;
struct OverlayImage;

// Ascent plus descent of the font at a size (0 when no font is installed).
float systemFontLineHeight(FontStore& fonts, float size);
float systemFontTextWidth(FontStore& fonts, std::string_view text, float size);
// Lines of the text: split at newlines, wrapped at spaces to maxWidth (0:
// no wrapping); a word longer than a line is cut between characters.
std::vector<std::string> wrapSystemFontText(FontStore& fonts, std::string_view text, float size, float maxWidth);
// Draws a line with the top of its line box at pixel (x, y), the size in
// pixels, in the colour 0xRRGGBB at full alpha, over what the image holds;
// clipped to the image.
void drawSystemFontLine(FontStore& fonts, OverlayImage& image, float x, float y, std::string_view text, float size,
                        uint32_t rgb);
// Fills a rectangle with a straight colour 0xRRGGBBAA over what the image
// holds.
void fillOverlayRect(OverlayImage& image, float x, float y, float width, float height, uint32_t rgba);

}  // namespace vorel
