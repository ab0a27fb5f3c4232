#include "platform/ui/text_wrap.h"

namespace vorel {

namespace {

// Where a character (UTF-8 sequence) that starts at i ends.
size_t characterEnd(std::string_view text, size_t i) {
  ++i;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Greedy: the longest run of whole words that fits, else of characters.
void wrapParagraph(std::string_view paragraph, double maxWidth, const TextWidth& widthOf,
                   std::vector<std::string>* lines) {
  size_t lineStart = 0;
  double lineWidth = 0;
  size_t i = 0;
  while (i < paragraph.size()) {
    size_t wordEnd = paragraph.find(' ', i);
    wordEnd = wordEnd == std::string_view::npos ? paragraph.size() : wordEnd + 1;
    const double wordWidth = widthOf(paragraph.substr(i, wordEnd - i));
    if (lineWidth + wordWidth <= maxWidth) {
      lineWidth += wordWidth;
      i = wordEnd;
      continue;
    }
    if (i > lineStart) {
      // The word starts the next line.
      lines->emplace_back(paragraph.substr(lineStart, i - lineStart));
      lineStart = i;
      lineWidth = 0;
      if (wordWidth <= maxWidth) continue;
    }
    // A word wider than a line: cut between characters, each measured once.
    double pieceWidth = 0;
    size_t cut = i;
    while (cut < wordEnd) {
      const size_t next = characterEnd(paragraph, cut);
      const double width = widthOf(paragraph.substr(cut, next - cut));
      if (cut > lineStart && pieceWidth + width > maxWidth) {
        lines->emplace_back(paragraph.substr(lineStart, cut - lineStart));
        lineStart = cut;
        pieceWidth = 0;
      }
      pieceWidth += width;
      cut = next;
    }
    // The word's last piece begins the line that follows.
    lineWidth = pieceWidth;
    i = wordEnd;
  }
  if (i > lineStart || paragraph.empty()) lines->emplace_back(paragraph.substr(lineStart));
}

}  // namespace

std::vector<std::string> wrapTextLines(std::string_view text, double maxWidth, const TextWidth& widthOf) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (maxWidth <= 0) {
      lines.emplace_back(paragraph);
    } else {
      wrapParagraph(paragraph, maxWidth, widthOf, &lines);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string firstCharacters(std::string_view text, size_t maxCharacters) {
  size_t end = 0;
  for (size_t count = 0; count < maxCharacters && end < text.size(); ++count) end = characterEnd(text, end);
  return std::string(text.substr(0, end));
}

}  // namespace vorel
