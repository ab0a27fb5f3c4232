// NrTextField layout: lines from the runs (with word wrap at the break
// positions of one process-wide regular expression), placed runs with
// alignment and scrolling, the decoration paths and the drawing rectangle.

#include <algorithm>
#include <cmath>
#include <regex>

#include "rt2/core/util/log.h"
#include "rt2/render/displaylist/nr_text_field.h"

namespace vorel {

namespace {

// Where a line may break: before a word boundary or a space, unless
// closing punctuation follows (it stays with the word before it). The
// search runs over UTF-8 bytes, so the punctuation class is a set of bytes.
const std::regex* breakExpression() {
  // Built on the first call and kept for the life of the process; a null result is cached too, so
  // a refused expression is not compiled again.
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
    // The cast gives this return the same type as the one in the loop, which the deduced return
    // type of the lambda requires.
    return static_cast<std::regex*>(nullptr);
  }();
  return expression;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Fills breakPositions_ with rising byte offsets into the whole run, from 0 to its length. "ab cd"
// gives 0, 2, 3, 5: the boundary after "ab", the step past the space, then the end. Without an
// expression only 0 and the length remain, so an overlong run is cut by width instead.
void NrTextField::computeBreakPositions(const std::string& runText) {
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
      // A match at the search start would be found again for ever, so the position must move on
      // before the next search.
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

// Takes the line over and leaves a fresh one in its place. textHeight_ sums bare line heights;
// getTextHeight adds the spacing between them.
void NrTextField::closeLine(NrTextLine& line, float x) {
  line.width = x;
  textWidth_ = std::max(textWidth_, x);
  textHeight_ += line.height;
  lines_.push_back(std::move(line));
  line = NrTextLine();
}

// Rebuilds lines_ only while the layout flag is set, so repeated calls are cheap and a changed
// property has no effect here until the flag is raised. Lines run across runs: a run that ends
// without a line break leaves its line open for the next one.
void NrTextField::getLinesArr() {
  if (intProperty(kNrTextLayoutNeeded) == 0) return;
  setIntProperty(kNrTextLayoutNeeded, 0);
  lines_.clear();
  placedRuns_.clear();
  defaultStyle_.textColour = properties_[kNrTextColour];
  defaultStyle_.strokeColour = properties_[kNrTextStrokeColour];
  defaultStyle_.size = floatProperty(kNrTextSize);
  defaultStyle_.stroke = floatProperty(kNrTextStroke);
  defaultStyle_.bold = intProperty(kNrTextBold);
  defaultStyle_.italic = intProperty(kNrTextItalic);
  if (!fontFamily.empty()) defaultStyle_.fontFamily = fontFamily;
  textWidth_ = textHeight_ = 0;
  setIntProperty(kNrTextLineCount, 0);

  const float W = floatProperty(kNrTextWidth);
  // Width 0 yields no lines at all, whereas -1 means no limit and lines end only at line breaks.
  if (W == 0) return;
  const bool wordWrap = intProperty(kNrTextWordWrap) != 0;

  NrTextLine line;
  bool open = false;
  float x = 0;
  for (const NrTextRun& run : runs_) {
    if (run.text.empty()) continue;
    // Fragments keep this raw pointer, so the styles in runs_ must live until lines_ is rebuilt.
    const NrTextStyle* style = run.style ? run.style.get() : &defaultStyle_;
    const float size = style->size < 0 ? defaultStyle_.size : style->size;
    const std::string family = mapCustomFont(style->fontFamily);
    const bool bold = style->bold > 0, italic = style->italic > 0;
    if (wordWrap) {
      computeBreakPositions(run.text);
    } else {
      breakPositions_.clear();
    }
    const std::string& t = run.text;
    const size_t length = t.size();
    size_t pos = 0;
    while (pos < length) {
      // Each piece ends at a CR, an LF or the end of the run. Two breaks in a row give an empty
      // piece, which still opens a line of the run's size.
      size_t end = t.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = length;
      size_t pieceStart = pos;
      // The piece, split as often as the width demands.
      while (true) {
        if (!open) {
          line = NrTextLine();
          x = 0;
          open = true;
        }
        line.height = std::max(line.height, size);
        std::string_view piece(t.data() + pieceStart, end - pieceStart);
        float w = sys_measureTextWidth(piece, family, bold, italic, size);
        if (W == -1 || x + w <= W) {
          line.fragments.push_back({std::string(piece), w, style});
          line.byteCount += static_cast<int32_t>(piece.size());
          x += w;
          pieceStart = end;
          break;
        }
        size_t taken = 0;
        float takenWidth = 0;
        bool dropped = false;
        if (wordWrap) {
          // Offsets at or before the piece start are used up. Dropping them keeps the subtraction
          // below positive.
          while (!breakPositions_.empty() && breakPositions_.front() <= static_cast<int32_t>(pieceStart)) {
            breakPositions_.pop_front();
          }
          // Longest prefix ending at a break position that fits the room left.
          size_t lo = 0, hi = 0;
          while (hi < breakPositions_.size() && breakPositions_[hi] <= static_cast<int32_t>(end)) ++hi;
          // best is one more than the index of the longest fitting prefix, so 0 means none fits.
          // With offsets 2, 3, 5 and room for three bytes, the search tries 3 (fits, best 2), then
          // 5 (too wide), and takes 3 bytes.
          size_t best = 0;
          float bestWidth = 0;
          while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            size_t len = static_cast<size_t>(breakPositions_[mid]) - pieceStart;
            float mw = sys_measureTextWidth(piece.substr(0, len), family, bold, italic, size);
            if (x + mw <= W) {
              best = mid + 1;
              bestWidth = mw;
              lo = mid + 1;
            } else {
              hi = mid;
            }
          }
          if (best > 0) {
            taken = static_cast<size_t>(breakPositions_[best - 1]) - pieceStart;
            takenWidth = bestWidth;
            for (size_t k = 0; k < best; ++k) breakPositions_.pop_front();
          }
        }
        // Reached without word wrap, or when no break position fits the room left. The cut then
        // falls wherever the width ends, and n counts bytes.
        if (taken == 0) {
          int32_t n = sys_cutTextWithWidth(piece, fontFamily, bold, italic, W - x, size);
          if (n >= 1 && static_cast<size_t>(n) <= piece.size()) {
            taken = static_cast<size_t>(n);
            takenWidth = sys_measureTextWidth(piece.substr(0, taken), family, bold, italic, size);
          } else if (n == 0 && !line.fragments.empty()) {
            taken = 0;  // the whole piece goes to the next line
          } else {
            logMessage(LOG_WARNING, "%s measureText warning", "getLinesArr");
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
  setIntProperty(kNrTextLineCount, static_cast<int32_t>(lines_.size()));
}

// A single-line input is as high as its text size, whatever its lines hold. Otherwise three lines
// of 20 with spacing 4 give 60 + 2 * 4 = 68. The lower bound of 1 keeps the unsigned subtraction
// from wrapping when there are no lines.
float NrTextField::getTextHeight() {
  if (intProperty(kNrTextType) == 1 && intProperty(kNrTextMultiline) == 0) return floatProperty(kNrTextSize);
  getLinesArr();
  auto gaps = static_cast<float>(std::max<size_t>(lines_.size(), 1) - 1);
  return textHeight_ + gaps * static_cast<float>(intProperty(kNrTextLineSpacing));
}

// Turns lines into positioned fragments, collecting underlines on the way for buildDecoration. The
// lines must be current first, because an unlimited width (-1) aligns within the widest line,
// textWidth_.
void NrTextField::placeRuns() {
  getLinesArr();
  placedRuns_.clear();
  std::vector<NrUnderline> underlines;
  const float slotW = floatProperty(kNrTextWidth);
  const float W = slotW == -1 ? textWidth_ : slotW;
  const float H = getTextHeight();
  const float F = floatProperty(kNrTextHeight);
  const bool multiline = intProperty(kNrTextMultiline) != 0;
  const bool singleInput = intProperty(kNrTextType) == 1 && !multiline;
  const float spacing = static_cast<float>(intProperty(kNrTextLineSpacing));
  const float defaultSize = floatProperty(kNrTextSize);
  if (lines_.empty()) {
    buildDecoration(underlines);
    return;
  }
  size_t first = 0;
  if (F != -1 && (!multiline || H > F)) {
    // The scroll value counts lines from 1, and one past the end shows the last line.
    int32_t s = std::max(intProperty(kNrTextScrollV) - 1, 0);
    first = std::min(static_cast<size_t>(s), lines_.size() - 1);
  }
  float y = 0;
  if (F != -1 && H < F) {
    int32_t v = intProperty(kNrTextVerticalAlign);
    y = (F - H) * (v == kNrAlignMiddle ? 0.5f : v == kNrAlignBottom ? 1.0f : 0.0f);
  }
  int32_t align = intProperty(kNrTextAlign);
  float h = align == kNrAlignCenter ? 0.5f : align == kNrAlignRight ? 1.0f : 0.0f;
  if (singleInput && lines_.size() >= 2) h = 0;
  for (size_t i = first; i < lines_.size(); ++i) {
    const NrTextLine& line = lines_[i];
    // y moves to the middle of the line here and on to the next line's top at the end of the pass.
    // With height 50 and lines of 20 without spacing, the middles 10, 30 and 50 are placed and 70
    // ends the loop. The first visible line is placed however tall it is.
    y += line.height / 2;
    if (i > first && (singleInput || (F != -1 && y > F))) break;
    float x = std::round(h * (W - line.width));
    for (const NrTextFragment& fragment : line.fragments) {
      const NrTextStyle* style = fragment.style ? fragment.style : &defaultStyle_;
      float size = style->size > 0 ? style->size : defaultSize;
      // A run of size 20 in a line of 30 gets 5 below the line's middle. Taken as the run's own
      // middle, that puts its lower edge on the line's.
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

// Paths go in back to front: background, border, then underlines.
void NrTextField::buildDecoration(const std::vector<NrUnderline>& underlines) {
  decoration_.clear();
  const bool background = intProperty(kNrTextBackground) != 0;
  const bool border = intProperty(kNrTextBorder) != 0;
  if (underlines.empty() && !background && !border) return;
  hasDecoration_ = true;
  auto rectPath = [](GraphicsPath& path, float x, float y, float w, float h) {
    // Five points of three numbers each, a code and then x and y; the last point returns to the
    // first corner.
    path.data.insert(path.data.end(), {1, x, y, 2, x + w, y, 2, x + w, y + h, 2, x, y + h, 2, x, y});
  };
  const float w = getWidth(), hgt = getHeight();
  if (background) {
    auto fill = std::make_unique<FillPath>(nrStoredTextColour(intProperty(kNrTextBackgroundColour)));
    rectPath(*fill, 0, 0, w, hgt);
    decoration_.push_back(std::move(fill));
  }
  if (border) {
    auto stroke = std::make_unique<StrokePath>(1, nrStoredTextColour(intProperty(kNrTextBorderColour)));
    // One less each way keeps the right and bottom edges inside the field.
    rectPath(*stroke, 0, 0, w - 1, hgt - 1);
    decoration_.push_back(std::move(stroke));
  }
  StrokePath* current = nullptr;
  for (const NrUnderline& u : underlines) {
    // Neighbouring underlines of one colour share a path: red, red, blue, red makes three. The raw
    // pointer stays valid as decoration_ grows, since the vector moves only the owning pointers.
    if (!current || current->colour != u.colour) {
      decoration_.push_back(std::make_unique<StrokePath>(2, u.colour));
      current = static_cast<StrokePath*>(decoration_.back().get());
    }
    auto fx = static_cast<float>(u.x), fy = static_cast<float>(u.y);
    current->data.insert(current->data.end(), {1, fx, fy, 2, fx + static_cast<float>(u.width), fy});
  }
}

// Bounds at 0, 0 of 100 by 20 with a border and stroke 1 give s = 2, a left and top of -4, a right
// of 110 and a bottom of 30. Right and bottom come from the padded size alone, without the origin.
void NrTextField::updateDrawRect() {
  NrRect r;
  computeOwnBounds(r);
  float w = r.width, h = r.height;
  if (intProperty(kNrTextBorder) != 0) {
    w += 2;
    h += 2;
  }
  float s = floatProperty(kNrTextStroke) * 2;
  // Written this way round, the test also turns a NaN into 0.
  if (!(s > 0)) s = 0;
  w += 2 * s;
  h += 2 * s;
  drawLeft = r.x - (s + 2);
  drawTop = r.y - (s + 2);
  drawRight = std::ceil(w) + 4;
  drawBottom = std::ceil(h) + 4;
}

// While an input is being typed into, its text is not placed and only background and border are
// built. With width 0 the earlier placement and rectangle stay as they were.
void NrTextField::relayout() {
  if (intProperty(kNrTextType) == 1 && typing) {
    placedRuns_.clear();
    buildDecoration({});
    updateDrawRect();
    return;
  }
  if (floatProperty(kNrTextWidth) == 0) return;
  placeRuns();
  updateDrawRect();
}

}  // namespace vorel
