/*
 * Passes toasts and text measuring on to the given screens, dropping empty toasts.
 */
#include "publisher/ui/toast.h"

#include "platform/ui/screen_host.h"

namespace vorel::publisher {

void Toast::showMessage(Screens& screens, const std::string& text, UiScreen* superView) {
  if (text.empty()) return;
  screens.toast(text, superView);
}

double Toast::widthOfText(const Screens& screens, const std::string& text, double height, double fontSize) {
  if (fontSize <= 0) fontSize = 13;
  // "无" gives an empty text the width of one character.
  return screens.measureText(text.empty() ? "无" : text, fontSize, false, 0).width;
}

}  // namespace vorel::publisher
