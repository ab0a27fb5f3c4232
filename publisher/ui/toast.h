#pragma once
// The SDK's toast and its text measure. A toast shows over the screen it is
// given, or over the top window: the SDK's screen that shows, else the game
// (drawn by the runtime over the game's picture). Main thread only.

#include <string>

namespace vorel {
class Screens;
class UiScreen;
}

namespace vorel::publisher {

class Toast {
 public:
  // On the host given, over the screen given (null: the top window).
  // Nothing is shown for an empty text.
  static void showMessage(Screens& screens, const std::string& text, UiScreen* superView = nullptr);
  // The width of the text on one line in the system font of that size (13
  // when 0 or less), as the screens given measure it; an empty text is
  // measured as "无".
  static double widthOfText(const Screens& screens, const std::string& text, double height, double fontSize);
};

}  // namespace vorel::publisher
