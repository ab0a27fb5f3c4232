// DisplayTextField layout: lines from the runs (with word wrap at the break
// positions of one process-wide regular expression), placed runs with
// alignment and scrolling, the decoration paths and the drawing rectangle.
// The cost of a layout grows with the length of the text, not its square:
// each distinct segment between two break positions is measured once, and
// text cut by characters is measured on a window that grows from the cut's
// start rather than on all the text that remains.

#include <algorithm>
#include <cmath>
#include <regex>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_text_field.h"

namespace vorel {

namespace {

// Where a line may break: before a word boundary or a space, unless
// closing punctuation follows (it stays with the word before it). The
// search runs over UTF-8 bytes, so the punctuation class is a set of bytes.
const std::regex* breakExpression() {
  static const std::regex* expression = [] {
    const char* patterns[] = {
        "(?=\\b|\\s)(?![。，！、》…）)}”】\\.\\,\\!\\?\\]\\:])",
        // Without identity escapes, for a library that refuses them.
        "(?=\\b|\\s)(?![。，！、》…）)}”】.,!?\\]:])",
    };
    for (const char* pattern : patterns) {
      try {
        return new std::regex(pattern, std::regex::ECMAScript | std::regex::optimize);
      } catch (const std::regex_error& e) {
        logMessage(LOG_WARNING, "text field: break expression refused (%s); trying a plainer one", e.what());
      }
    }
    return static_cast<std::regex*>(nullptr);
  }();
  return expression;
}

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The bytes at the front of `text` that fit `room` (0 when not even one
// character does), or -1 when all of it fits. The measure runs on a window
// of the text that starts at twice the last cut (`hint`, updated) and
// doubles until the cut falls inside it, so cutting a long text line after
// line costs in proportion to the lines, not to what remains each time.
int32_t cutFitting(const DisplayList* list, std::string_view text, const std::string& family, bool bold,
                   bool italic, float room, float size, size_t* hint) {
  size_t window = std::max<size_t>(16, *hint * 2);
  while (true) {
    if (window >= text.size()) {
      int32_t n = sys_cutTextWithWidth(list, text, family, bold, italic, room, size);
      if (n > 0) *hint = static_cast<size_t>(n);
      return n;
    }
    size_t edge = window;
    while (edge < text.size() && isContinuationByte(static_cast<unsigned char>(text[edge]))) ++edge;
    int32_t n = sys_cutTextWithWidth(list, text.substr(0, edge), family, bold, italic, room, size);
    if (n != -1) {
      if (n > 0) *hint = static_cast<size_t>(n);
      return n;
    }
    window = edge * 2;
  }
}

}  // namespace

void DisplayTextField::computeBreakPositions(const std::string& runText) {
  breakPositions_.clear();
  breakPositions_.push_back(0);
  const std::regex* expression = breakExpression();
  const auto length = static_cast<int32_t>(runText.size());
  int32_t pos = 0;
  if (expression) {
    while (pos < length) {
      std::cmatch match;
      // The search start counts as no word start (so a word boundary there
      // does not match), and a later boundary is found as usual.
      auto flags = std::regex_constants::match_not_bow;
      if (!std::regex_search(runText.data() + pos, runText.data() + length, match, *expression, flags)) break;
      auto at = static_cast<int32_t>(match.position(0));
      if (at == 0) {
        // One step on, to the next character (never into the middle of one).
        ++pos;
        while (pos < length && isContinuationByte(static_cast<unsigned char>(runText[static_cast<size_t>(pos)]))) ++pos;
      } else {
        pos += at;
      }
      breakPositions_.push_back(pos);
    }
  }
  if (breakPositions_.back() < length) breakPositions_.push_back(length);
}

void DisplayTextField::closeLine(DisplayTextLine& line, float x) {
  line.width = x;
  textWidth_ = std::max(textWidth_, x);
  textHeight_ += line.height;
  lines_.push_back(std::move(line));
  line = DisplayTextLine();
}

void DisplayTextField::layoutLines() {
  if (intProperty(kDisplayTextLayoutNeeded) == 0) return;
  setIntProperty(kDisplayTextLayoutNeeded, 0);
  const DisplayList* list = host().list.get();  // measures with its renderer and fonts
  lines_.clear();
  placedRuns_.clear();
  defaultStyle_.textColour = properties_[kDisplayTextColour];
  defaultStyle_.strokeColour = properties_[kDisplayTextStrokeColour];
  defaultStyle_.size = floatProperty(kDisplayTextSize);
  defaultStyle_.stroke = floatProperty(kDisplayTextStroke);
  defaultStyle_.bold = intProperty(kDisplayTextBold);
  defaultStyle_.italic = intProperty(kDisplayTextItalic);
  if (!fontFamily.empty()) defaultStyle_.fontFamily = fontFamily;
  textWidth_ = textHeight_ = 0;
  setIntProperty(kDisplayTextLineCount, 0);

  const float W = floatProperty(kDisplayTextWidth);
  if (W == 0) return;
  const bool wordWrap = intProperty(kDisplayTextWordWrap) != 0;

  DisplayTextLine line;
  bool open = false;
  float x = 0;
  for (const DisplayTextRun& run : runs_) {
    if (run.text.empty()) continue;
    const DisplayTextStyle* style = run.style ? run.style.get() : &defaultStyle_;
    const float size = style->size < 0 ? defaultStyle_.size : style->size;
    const std::string family = mapCustomFont(list, style->fontFamily);
    const bool bold = style->bold > 0, italic = style->italic > 0;
    if (wordWrap) {
      computeBreakPositions(run.text);
    } else {
      breakPositions_.clear();
    }
    segmentWidths_.assign(breakPositions_.size(), -1);
    // Words repeat in a text: one measure per distinct segment of the run.
    std::unordered_map<std::string_view, float> measuredSegments;
    // The width of the segment from break position i to the next.
    auto segmentWidth = [&](size_t i) {
      if (segmentWidths_[i] < 0) {
        const auto from = static_cast<size_t>(breakPositions_[i]);
        const auto to = static_cast<size_t>(breakPositions_[i + 1]);
        std::string_view segment = std::string_view(run.text).substr(from, to - from);
        auto found = measuredSegments.find(segment);
        if (found == measuredSegments.end()) {
          found = measuredSegments.emplace(segment, sys_measureTextWidth(list, segment, family, bold, italic, size)).first;
        }
        segmentWidths_[i] = found->second;
      }
      return segmentWidths_[i];
    };
    size_t nextBreak = 0;  // the first break position after the line's start
    size_t cutHint = 0;    // the bytes of the last cut by characters
    const std::string& t = run.text;
    const size_t length = t.size();
    size_t pos = 0;
    while (pos < length) {
      size_t end = t.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = length;
      size_t pieceStart = pos;
      // The piece, split as often as the width demands.
      while (true) {
        if (!open) {
          line = DisplayTextLine();
          x = 0;
          open = true;
        }
        line.height = std::max(line.height, size);
        std::string_view piece(t.data() + pieceStart, end - pieceStart);
        size_t taken = 0;
        float takenWidth = 0;
        bool whole = false;
        if (W == -1) {
          whole = true;
          takenWidth = sys_measureTextWidth(list, piece, family, bold, italic, size);
        } else if (wordWrap) {
          while (nextBreak < breakPositions_.size() &&
                 breakPositions_[nextBreak] <= static_cast<int32_t>(pieceStart)) {
            ++nextBreak;
          }
          // Segments from the line's start while they fit the room left, up
          // to the piece's end. A stretch that starts or ends off a break
          // position (after a cut by characters, or before a line break) is
          // measured on its own.
          float sum = 0;
          size_t from = pieceStart;
          size_t i = nextBreak;
          while (from < end) {
            const bool atBreak = i > 0 && static_cast<size_t>(breakPositions_[i - 1]) == from;
            size_t at = end;
            if (i < breakPositions_.size() && static_cast<size_t>(breakPositions_[i]) <= end) {
              at = static_cast<size_t>(breakPositions_[i]);
            }
            float w = 0;
            if (atBreak && i < breakPositions_.size() && static_cast<size_t>(breakPositions_[i]) == at) {
              w = segmentWidth(i - 1);
            } else {
              // Measured whole only when it fits: the rest of a long word
              // after a cut must not be measured again for every line.
              std::string_view stretch = std::string_view(t).substr(from, at - from);
              if (cutFitting(list, stretch, family, bold, italic, W - x - sum, size, &cutHint) != -1) break;
              w = sys_measureTextWidth(list, stretch, family, bold, italic, size);
            }
            if (x + sum + w > W) break;
            sum += w;
            taken = at - pieceStart;
            takenWidth = sum;
            from = at;
            ++i;
          }
          whole = taken == piece.size();
        } else {
          int32_t n = cutFitting(list, piece, family, bold, italic, W - x, size, &cutHint);
          if (n == -1) {
            whole = true;
            takenWidth = sys_measureTextWidth(list, piece, family, bold, italic, size);
          }
        }
        if (whole) {
          line.fragments.push_back({std::string(piece), takenWidth, style});
          line.byteCount += static_cast<int32_t>(piece.size());
          x += takenWidth;
          pieceStart = end;
          break;
        }
        bool dropped = false;
        if (taken == 0) {
          int32_t n = cutFitting(list, piece, fontFamily, bold, italic, W - x, size, &cutHint);
          if (n >= 1 && static_cast<size_t>(n) <= piece.size()) {
            taken = static_cast<size_t>(n);
            takenWidth = sys_measureTextWidth(list, piece.substr(0, taken), family, bold, italic, size);
          } else if (n == 0 && !line.fragments.empty()) {
            taken = 0;  // the whole piece goes to the next line
          } else {
            logMessage(LOG_WARNING, "%s measureText warning", "layoutLines");
            dropped = true;
          }
        }
        if (dropped) {
          pieceStart = end;
          break;
        }
        if (taken > 0) {
          line.fragments.push_back({std::string(piece.substr(0, taken)), takenWidth, style});
          line.byteCount += static_cast<int32_t>(taken);
          x += takenWidth;
          pieceStart += taken;
        }
        if (pieceStart >= end) break;
        // Text of the run remains: the line closes.
        closeLine(line, x);
        open = false;
      }
      pos = end;
      if (pos < length) {
        // The line break that ended the piece closes the line.
        if (open) {
          closeLine(line, x);
          open = false;
        }
        // CR LF and LF CR are one break; CR CR and LF LF are two.
        char first = t[pos];
        ++pos;
        if (pos < length && (t[pos] == '\r' || t[pos] == '\n') && t[pos] != first) ++pos;
        if (pos >= length) break;
      }
    }
  }
  if (open) closeLine(line, x);
  setIntProperty(kDisplayTextLineCount, static_cast<int32_t>(lines_.size()));
}

float DisplayTextField::getTextHeight() {
  if (intProperty(kDisplayTextType) == 1 && intProperty(kDisplayTextMultiline) == 0) return floatProperty(kDisplayTextSize);
  layoutLines();
  auto gaps = static_cast<float>(std::max<size_t>(lines_.size(), 1) - 1);
  return textHeight_ + gaps * static_cast<float>(intProperty(kDisplayTextLineSpacing));
}

void DisplayTextField::placeRuns() {
  layoutLines();
  placedRuns_.clear();
  std::vector<DisplayUnderline> underlines;
  const float slotW = floatProperty(kDisplayTextWidth);
  const float W = slotW == -1 ? textWidth_ : slotW;
  const float H = getTextHeight();
  const float F = floatProperty(kDisplayTextHeight);
  const bool multiline = intProperty(kDisplayTextMultiline) != 0;
  const bool singleInput = intProperty(kDisplayTextType) == 1 && !multiline;
  const float spacing = static_cast<float>(intProperty(kDisplayTextLineSpacing));
  const float defaultSize = floatProperty(kDisplayTextSize);
  if (lines_.empty()) {
    buildDecoration(underlines);
    return;
  }
  size_t first = 0;
  if (F != -1 && (!multiline || H > F)) {
    int32_t s = std::max(intProperty(kDisplayTextScrollV) - 1, 0);
    first = std::min(static_cast<size_t>(s), lines_.size() - 1);
  }
  float y = 0;
  if (F != -1 && H < F) {
    int32_t v = intProperty(kDisplayTextVerticalAlign);
    y = (F - H) * (v == kDisplayAlignMiddle ? 0.5f : v == kDisplayAlignBottom ? 1.0f : 0.0f);
  }
  int32_t align = intProperty(kDisplayTextAlign);
  float h = align == kDisplayAlignCenter ? 0.5f : align == kDisplayAlignRight ? 1.0f : 0.0f;
  if (singleInput && lines_.size() >= 2) h = 0;
  for (size_t i = first; i < lines_.size(); ++i) {
    const DisplayTextLine& line = lines_[i];
    y += line.height / 2;
    if (i > first && (singleInput || (F != -1 && y > F))) break;
    float x = std::round(h * (W - line.width));
    for (const DisplayTextFragment& fragment : line.fragments) {
      const DisplayTextStyle* style = fragment.style ? fragment.style : &defaultStyle_;
      float size = style->size > 0 ? style->size : defaultSize;
      placedRuns_.push_back({x, y + (line.height - size) / 2, fragment});
      if (style->underline) {
        uint32_t colour = style->textColour ? style->textColour : defaultStyle_.textColour;
        underlines.push_back({static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y + line.height / 2)),
                              static_cast<int32_t>(std::lround(fragment.width)), colour});
      }
      x += fragment.width;
    }
    y += line.height / 2 + spacing;
  }
  buildDecoration(underlines);
}

void DisplayTextField::buildDecoration(const std::vector<DisplayUnderline>& underlines) {
  decoration_.clear();
  const bool background = intProperty(kDisplayTextBackground) != 0;
  const bool border = intProperty(kDisplayTextBorder) != 0;
  if (underlines.empty() && !background && !border) return;
  hasDecoration_ = true;
  auto rectPath = [](GraphicsPath& path, float x, float y, float w, float h) {
    path.data.insert(path.data.end(), {1, x, y, 2, x + w, y, 2, x + w, y + h, 2, x, y + h, 2, x, y});
  };
  const float w = getWidth(), hgt = getHeight();
  if (background) {
    auto fill = std::make_unique<FillPath>(storedTextColour(intProperty(kDisplayTextBackgroundColour)));
    rectPath(*fill, 0, 0, w, hgt);
    decoration_.push_back(std::move(fill));
  }
  if (border) {
    auto stroke = std::make_unique<StrokePath>(1, storedTextColour(intProperty(kDisplayTextBorderColour)));
    rectPath(*stroke, 0, 0, w - 1, hgt - 1);
    decoration_.push_back(std::move(stroke));
  }
  StrokePath* current = nullptr;
  for (const DisplayUnderline& u : underlines) {
    if (!current || current->colour != u.colour) {
      decoration_.push_back(std::make_unique<StrokePath>(2, u.colour));
      current = static_cast<StrokePath*>(decoration_.back().get());
    }
    auto fx = static_cast<float>(u.x), fy = static_cast<float>(u.y);
    current->data.insert(current->data.end(), {1, fx, fy, 2, fx + static_cast<float>(u.width), fy});
  }
}

void DisplayTextField::updateDrawRect() {
  DisplayRect r;
  computeOwnBounds(r);
  float w = r.width, h = r.height;
  if (intProperty(kDisplayTextBorder) != 0) {
    w += 2;
    h += 2;
  }
  float s = floatProperty(kDisplayTextStroke) * 2;
  if (!(s > 0)) s = 0;
  w += 2 * s;
  h += 2 * s;
  drawLeft = r.x - (s + 2);
  drawTop = r.y - (s + 2);
  drawRight = std::ceil(w) + 4;
  drawBottom = std::ceil(h) + 4;
}

void DisplayTextField::relayout() {
  if (intProperty(kDisplayTextType) == 1 && typing) {
    placedRuns_.clear();
    buildDecoration({});
    updateDrawRect();
    return;
  }
  if (floatProperty(kDisplayTextWidth) == 0) return;
  placeRuns();
  updateDrawRect();
}

}  // namespace vorel
