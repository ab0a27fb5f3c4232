#pragma once
// The presenter of headless runs: draws nothing, keeps every call as a
// line ("show login", "alert 提示: text [确定]", "toast text", "open
// https://...") and holds the clipboard in memory. Tests read the lines and
// act as the user through the models and Screens::pressAlertButton.
// Main thread only.

#include <string>
#include <vector>

#include "platform/ui/screen_host.h"

namespace vorel {

class RecordingScreenPresenter : public ScreenPresenter {
 public:
  bool hasWindows() const override { return false; }
  void showScreen(UiScreen& screen) override;
  void updateScreen(UiScreen& screen) override;
  void closeScreen(UiScreen& screen) override;
  void showAlert(const UiAlert& alert) override;
  void closeAlert() override;
  void showToast(UiScreen* screen, const std::string& text, double seconds) override;
  void setClipboardText(const std::string& text) override { clipboard = text; }
  std::string clipboardText() override { return clipboard; }
  bool launchUrl(const std::string& url) override;

  std::vector<std::string> lines;
  std::vector<std::string> toasts;
  std::vector<std::string> openedUrls;
  std::string clipboard;
  int updates = 0;
};

// The whole tree of the screen's top page as indented lines: kind, name,
// frame and what it shows (tests compare it; a headless run logs it).
std::string describeScreen(UiScreen& screen);

}  // namespace vorel
