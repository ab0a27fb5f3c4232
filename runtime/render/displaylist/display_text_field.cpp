// DisplayTextField: properties, runs, measuring and the custom-font map. The
// layout itself (lines, placing, decoration) is in display_text_layout.cpp.

#include "runtime/render/displaylist/display_text_field.h"

#include <cmath>
#include <cstring>

#include "platform/foundation/log.h"
#include "runtime/render/canvas2d/canvas_rendering_context_2d.h"
#include "runtime/render/displaylist/display_list.h"
#include "runtime/render/displaylist/display_list_host.h"

namespace vorel {

namespace {

// Copies the bit pattern without converting the number: 1.0f becomes 0x3F800000. This lets one
// word table hold both floats and integers.
uint32_t wordBits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

float wordFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// A string of at most `count` words: its bytes up to the first NUL, and the
// words it takes (bytes / 4 + 1), capped at count.
std::string readWordString(const int32_t* words, int32_t count, int32_t* used) {
  const auto* bytes = reinterpret_cast<const char*>(words);
  size_t limit = static_cast<size_t>(count > 0 ? count : 0) * 4;
  // The search stops at the end of the words given, so a missing NUL cannot run past them. "abc"
  // takes 1 word; "abcd" takes 2, because its NUL falls into the next one.
  size_t length = strnlen(bytes, limit);
  *used = static_cast<int32_t>(std::min<size_t>(length / 4 + 1, static_cast<size_t>(count > 0 ? count : 0)));
  return std::string(bytes, length);
}

DisplayTextMeasurer* listMeasurer(const DisplayList* list) { return list ? list->textMeasurer() : nullptr; }

}  // namespace

// Moves the colour up one byte and fills the low byte with full alpha: 0xFF8000 becomes
// 0xFF8000FF. The input's top byte is shifted out, and -1 becomes a zero word.
uint32_t storedTextColour(int32_t c) { return c == -1 ? 0 : (static_cast<uint32_t>(c) << 8) | 0xFF; }

// Without a list or a measurer, the null canvas passed on makes measureTextOnCanvas log an error
// and return 10.
float sys_measureTextWidth(const DisplayList* list, std::string_view text, const std::string& family, bool bold,
                           bool italic, float size) {
  if (DisplayTextMeasurer* measurer = listMeasurer(list)) return measurer->measure(text, family, bold, italic, size);
  return measureTextOnCanvas(nullptr, text, family, bold, italic, size);
}

// Chooses its source as sys_measureTextWidth does; the fallback logs an error and returns 1.
int32_t sys_cutTextWithWidth(const DisplayList* list, std::string_view text, const std::string& family, bool bold,
                             bool italic, float width, float size) {
  if (DisplayTextMeasurer* measurer = listMeasurer(list)) return measurer->cut(text, family, bold, italic, width, size);
  return cutTextOnCanvas(nullptr, text, family, bold, italic, width, size);
}

float measureTextOnCanvas(CanvasRenderingContext2D* canvas, std::string_view text, const std::string& family,
                          bool bold, bool italic, float size) {
  if (!canvas) {
    logMessage(LOG_ERROR, "sys_measureTextWidth: renderer is null");
    return 10;
  }
  // The width call takes only the text, so family, size and style must be set on the canvas
  // beforehand.
  canvas->nativeSetFontPath(family);
  canvas->nativeSetFontInfo(size, bold, italic);
  return canvas->nativeGetTextWidth(text);
}

int32_t cutTextOnCanvas(CanvasRenderingContext2D* canvas, std::string_view text, const std::string& family, bool bold,
                        bool italic, float width, float size) {
  if (!canvas) {
    logMessage(LOG_ERROR, "sys_cutTextWithWidth: renderer is null");
    return 1;
  }
  canvas->nativeSetFontPath(family);
  canvas->nativeSetFontInfo(size, bold, italic);
  return canvas->cutTextWithWidth(text, width);
}

// A family with no registered path, or a null list, gives the name back unchanged, so the result
// is a path or a plain family name.
std::string mapCustomFont(const DisplayList* list, const std::string& family) {
  std::string path = list ? list->customFontPath(family) : std::string();
  return path.empty() ? family : path;
}

// ---- DisplayTextField ----

DisplayTextField::DisplayTextField(DisplayListHost& host) : DisplayObject(host, kDisplayKindTextField) {
  properties_[kDisplayTextSize] = wordBits(30);
  properties_[kDisplayTextColour] = 0xFFFFFFFFu;  // never set: opaque white
  // A width or height of -1 means not set; the getters and computeOwnBounds then use the measured
  // text instead.
  properties_[kDisplayTextWidth] = wordBits(-1);
  properties_[kDisplayTextHeight] = wordBits(-1);
  properties_[kDisplayTextBackgroundColour] = 0xFFFFFF;
  defaultStyle_.textColour = 0xFFFFFFFFu;
  defaultStyle_.size = 30;
  defaultStyle_.fontFamily = "Arial";
  runs_.emplace_back();
}

DisplayTextField::~DisplayTextField() = default;

// The table does not record which slots hold floats, so the caller has to pick the accessor that
// matches the slot and pass a valid index.
int32_t DisplayTextField::intProperty(int32_t slot) const {
  return static_cast<int32_t>(properties_[static_cast<size_t>(slot)]);
}
float DisplayTextField::floatProperty(int32_t slot) const { return wordFloat(properties_[static_cast<size_t>(slot)]); }
void DisplayTextField::setIntProperty(int32_t slot, int32_t value) {
  properties_[static_cast<size_t>(slot)] = static_cast<uint32_t>(value);
}
void DisplayTextField::setFloatProperty(int32_t slot, float value) { properties_[static_cast<size_t>(slot)] = wordBits(value); }

// setProperty, setTyping and disposeTextData end here. A new setter that affects the text should
// too, or the layout flag stays down and cached ancestors keep the old picture.
void DisplayTextField::propertyChanged() {
  dirty = 1;
  setIntProperty(kDisplayTextLayoutNeeded, 1);
  // A container cached as a bitmap must draw the new text.
  invalidate(true);
}

// Returns the number of words consumed, so a caller can step to what follows in its buffer. With
// no words, only the two strings and the run list go on, and they become empty; the other
// properties need words[0] and return 0.
int32_t DisplayTextField::setProperty(int32_t property, const int32_t* words, int32_t count) {
  int32_t used = count > 0 ? 1 : 0;
  if (count <= 0 && property != kDisplayTextText && property != kDisplayTextFontFamily && property != kDisplayTextFlow) {
    return 0;
  }
  switch (property) {
    case kDisplayTextSize:
    case kDisplayTextWidth:
    case kDisplayTextHeight:
    case kDisplayTextStroke:
      // These are floats whose bits already arrive in the word, so they are stored without
      // conversion.
      properties_[static_cast<size_t>(property)] = static_cast<uint32_t>(words[0]);
      break;
    case kDisplayTextColour:
    case kDisplayTextStrokeColour:
      properties_[static_cast<size_t>(property)] = storedTextColour(words[0]);
      break;
    case kDisplayTextLineSpacing:
    case kDisplayTextAlign:
    case kDisplayTextVerticalAlign:
    case kDisplayTextBold:
    case kDisplayTextItalic:
    case kDisplayTextWordWrap:
    case kDisplayTextMaxChars:
    case kDisplayTextType:
    case kDisplayTextScrollV:
    case kDisplayTextMultiline:
    case kDisplayTextBorder:
    case kDisplayTextBorderColour:
    case kDisplayTextBackground:
    case kDisplayTextBackgroundColour:
    case kDisplayTextInputType:
      setIntProperty(property, words[0]);
      break;
    case kDisplayTextFontFamily: {
      std::string name = readWordString(words, count, &used);
      // The custom-font lookup happens when the family arrives, and fontFamily keeps its result.
      fontFamily = mapCustomFont(host().list.get(), name);
      break;
    }
    case kDisplayTextText: {
      text = readWordString(words, count, &used);
      // Plain text replaces a run list sent earlier with a single run that has no style of its
      // own.
      runs_.clear();
      runs_.push_back(DisplayTextRun{text, nullptr});
      break;
    }
    case kDisplayTextFlow:
      used = setTextFlow(words, count);
      break;
    // Returning here skips propertyChanged, so an ignored property uses up its word without
    // causing a new layout.
    default:
      // Slots the layout writes, and numbers that are no property.
      return used;
  }
  propertyChanged();
  return used;
}

// Reads a run count, then for each run a flag, seven style words and a font name if the flag is 1,
// and the text. One unstyled "Hi" is 1, 0 and one text word, so 3 is returned. If the data ends
// early, the runs already read stay and the whole buffer counts as consumed.
int32_t DisplayTextField::setTextFlow(const int32_t* words, int32_t count) {
  runs_.clear();
  int32_t pos = 0;
  auto fail = [&](int32_t at) {
    logMessage(LOG_WARNING, "display list: text field %u run list ends early at word %d of %d; later runs dropped",
               id(), at, count);
    return count;
  };
  if (count < 1) return 0;
  int32_t n = words[pos++];
  for (int32_t r = 0; r < n; ++r) {
    if (pos >= count) return fail(pos);
    int32_t styled = words[pos++];
    DisplayTextRun run;
    if (styled == 1) {
      // Asks for one word beyond the seven style words, because even an empty font name takes a
      // word.
      if (pos + 7 >= count) return fail(pos);
      auto style = std::make_unique<DisplayTextStyle>();
      style->textColour = storedTextColour(words[pos]);
      style->strokeColour = storedTextColour(words[pos + 1]);
      style->size = wordFloat(static_cast<uint32_t>(words[pos + 2]));
      float stroke = wordFloat(static_cast<uint32_t>(words[pos + 3]));
      // A -1 takes the field's value as it is now. Setting the field's stroke, bold or italic
      // afterwards does not reach this run, so those properties have to be sent before the run
      // list.
      style->stroke = stroke == -1 ? floatProperty(kDisplayTextStroke) : stroke;
      style->bold = words[pos + 4] == -1 ? intProperty(kDisplayTextBold) : words[pos + 4];
      style->italic = words[pos + 5] == -1 ? intProperty(kDisplayTextItalic) : words[pos + 5];
      style->underline = words[pos + 6];
      pos += 7;
      int32_t used = 0;
      style->fontFamily = readWordString(words + pos, count - pos, &used);
      pos += used;
      // An empty name falls back to the field's current family, which has already been through
      // mapCustomFont.
      if (style->fontFamily.empty()) style->fontFamily = fontFamily;
      run.style = std::move(style);
    }
    // Also catches a font name that used up the rest of the buffer, leaving no word for the text.
    if (pos >= count) return fail(pos);
    int32_t used = 0;
    run.text = readWordString(words + pos, count - pos, &used);
    pos += used;
    runs_.push_back(std::move(run));
  }
  return pos;
}

void DisplayTextField::setTyping(bool on) {
  typing = on;
  propertyChanged();
}

// Marks the field as changed along with dropping the texture, so that it is not taken for up to
// date while it has none.
void DisplayTextField::disposeTextData() {
  texture.reset();
  propertyChanged();
}

void DisplayTextField::setWidth(float width) {
  explicitWidth = width;
  invalidate(true);
  // Cached renderings are invalidated on each call, but dirty is raised only for a new value.
  // Passing -1 goes back to the measured width.
  if (floatProperty(kDisplayTextWidth) != width) {
    setFloatProperty(kDisplayTextWidth, width);
    dirty = 1;
  }
}

void DisplayTextField::setHeight(float height) {
  explicitHeight = height;
  invalidate(true);
  if (floatProperty(kDisplayTextHeight) != height) {
    setFloatProperty(kDisplayTextHeight, height);
    dirty = 1;
  }
}

// With no width set this is more than a read: computeOwnBounds runs the layout to find the
// measured one.
float DisplayTextField::getWidth() {
  float w = floatProperty(kDisplayTextWidth);
  if (w != -1) return w;
  DisplayRect r;
  computeOwnBounds(r);
  return r.width;
}

float DisplayTextField::getHeight() {
  float h = floatProperty(kDisplayTextHeight);
  if (h != -1) return h;
  DisplayRect r;
  computeOwnBounds(r);
  return r.height;
}

void DisplayTextField::computeOwnBounds(DisplayRect& rect) {
  // Has to come first, because textWidth_ is read below as the layout's result. Each axis is
  // chosen separately: width 200 with height -1 gives 200 by the text's own height.
  layoutLines();
  float w = floatProperty(kDisplayTextWidth);
  float h = floatProperty(kDisplayTextHeight);
  rect = {0, 0, w == -1 ? textWidth_ : w, h == -1 ? getTextHeight() : h};
}

// Gives the measured width even when an explicit width is set, unlike getWidth.
float DisplayTextField::layoutTextWidth() {
  layoutLines();
  return textWidth_;
}

}  // namespace vorel
