#pragma once
// Breaking text into lines that fit a width, for any font: the caller
// measures. Each piece of the text is measured about once, so the work
// grows with the text's length (a long title laid out again for each break
// froze the game). A line's width is the sum of its pieces' (whole words,
// or characters of a word wider than a line), so kerning across pieces is
// not counted: callers that draw the lines leave a little slack.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// The width of a piece of text, in the caller's units.
using TextWidth = std::function<double(std::string_view piece)>;

// Lines of the text: split at newlines, wrapped at spaces to maxWidth (0 or
// less: no wrapping); a space that ends a line stays on it. A word wider
// than a line is cut between characters (UTF-8 sequences), at least one
// per line.
std::vector<std::string> wrapTextLines(std::string_view text, double maxWidth, const TextWidth& widthOf);

// The text cut after at most maxCharacters characters (UTF-8 sequences).
std::string firstCharacters(std::string_view text, size_t maxCharacters);

}  // namespace vorel
