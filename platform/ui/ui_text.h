#pragma once
// Measuring text for layouts that depend on it (a toast sized to its
// message). Each surface that lays text out holds the measurer of what
// draws it (the screens' host: GTK's Pango, or the runtime's system font
// headless; the overlays over the game: the runtime's system font) and
// hands it to the layouts here; an empty one is the estimate: half an em
// per ASCII character, a full em per other one, lines of 1.2 em.
// Main thread only.

#include <functional>
#include <string>

#include "platform/ui/ui_node.h"

namespace vorel {

// The bounding size of the text in the system font of that size, wrapped
// at maxWidth (0: one line per line break).
using UiTextMeasurer = std::function<UiSize(const std::string& text, double fontSize, bool bold, double maxWidth)>;

// With the measurer given; empty: the estimate.
UiSize measureUiText(const UiTextMeasurer& measurer, const std::string& text, double fontSize, bool bold = false,
                     double maxWidth = 0);
UiSize estimateUiText(const std::string& text, double fontSize, double maxWidth);

// Where a toast goes in a view of that size: the label (inside the box)
// one line as wide as the text, or wrapped at the view's width less 40;
// the box 10 points around it, centred across and at two thirds of the
// free height down.
struct UiToastLayout {
  UiRect box;
  UiRect label;  // inside the box
  UiRect icon;   // inside the box; empty for a toast without one
  static constexpr double kFontSize = 16;
  static constexpr double kDelay = 0.3;  // seconds shown fully
  static constexpr double kFade = 2.0;   // seconds of the fade out
  static constexpr double kIconSide = 40;
  static constexpr double kIconBoxSide = 120;
};
// The text of a toast cut to what a toast in a view of that size can show
// (a character is at least a fifth of an em wide, a line an em tall): a
// longer title only costs time to lay out and draw.
std::string toastText(const std::string& text, UiSize view);
// The text measured with the measurer given (empty: the estimate); the
// label at most as tall as the view allows.
UiToastLayout layoutToast(const UiTextMeasurer& measurer, const std::string& text, UiSize view);
// A toast with an icon: a square panel at least kIconBoxSide wide, centred
// in the view, the icon (kIconSide) in its upper part and the label, one
// line or wrapped within the panel's width, below it.
UiToastLayout layoutIconToast(const UiTextMeasurer& measurer, const std::string& text, UiSize view);
// The toast's alpha at t seconds after it appeared (0 once gone).
double toastAlpha(double seconds);

}  // namespace vorel
