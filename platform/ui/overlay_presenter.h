#pragma once
// What the application shell shows above the game besides the GL view: a
// toast / loading panel in a window of its own (or inside a host view) and
// simple alerts with buttons. The shell decides layout, timing and text; a
// presenter only draws what it is told and reports when an animation ends.
//
// Whoever makes a presenter hands it to the shell's parts that show
// something: the application the game overlay presenter
// (game_overlay_presenter.h), tests the recording presenter, which keeps
// every call. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorel {

struct OverlayRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const OverlayRect& other) const = default;
};

struct OverlaySize {
  double width = 0, height = 0;
  bool operator==(const OverlaySize& other) const = default;
};

// One full description of the panel; the presenter replaces what it shows
// with it.
struct OverlayPanel {
  bool inHostView = false;      // false: in the overlay's own window
  OverlaySize hostSize;         // the window's or host view's size
  std::string message;          // shown in the label when not hidden
  bool labelHidden = true;
  OverlayRect labelFrame;       // inside the back panel
  OverlayRect backFrame;        // the rounded dark panel
  double backAlpha = 0;
  bool imageHidden = true;
  OverlayRect imageFrame;
  std::vector<std::string> animationImages;  // image names, in order
  double animationDuration = 0;               // seconds per cycle
  bool animating = false;
};

struct OverlayAlertButton {
  enum class Style { Default, Cancel, Destructive };
  std::string title;
  Style style = Style::Default;
  std::function<void()> handler;  // may be empty
};

struct OverlayAlert {
  std::string title;    // empty: none
  std::string message;  // empty: none
  bool actionSheet = false;
  std::vector<OverlayAlertButton> buttons;
};

class OverlayPresenter {
 public:
  virtual ~OverlayPresenter() = default;

  // Shows (or updates) the panel.
  virtual void showPanel(const OverlayPanel& panel) = 0;
  // Takes the panel away and releases its window.
  virtual void removePanel() = 0;
  // Fades the back panel to the alpha over the duration; calls done on the
  // main thread when the fade has ended.
  virtual void fadeBackPanel(double toAlpha, double seconds, std::function<void()> done) = 0;
  // The bounding size of the text laid out in a bold system font of that
  // size, wrapped within maxSize.
  virtual OverlaySize measureText(const std::string& text, double fontSize, OverlaySize maxSize) = 0;
  // The size of the screen (the own window's frame).
  virtual OverlaySize screenSize() = 0;
  // Presents an alert; the presenter calls the handler of the pressed
  // button.
  virtual void presentAlert(const OverlayAlert& alert) = 0;
};

// A size estimate without a font engine: half an em per ASCII character and
// a full em per other character, lines of 1.2 em, wrapped at the width.
OverlaySize estimateTextSize(const std::string& text, double fontSize, OverlaySize maxSize);

// Keeps every call for tests. Fades are kept pending until the test ends
// them with finishFades(); alerts stay until pressButton().
class RecordingOverlayPresenter : public OverlayPresenter {
 public:
  struct Fade {
    double toAlpha;
    double seconds;
    std::function<void()> done;
  };

  void showPanel(const OverlayPanel& panel) override;
  void removePanel() override;
  void fadeBackPanel(double toAlpha, double seconds, std::function<void()> done) override;
  OverlaySize measureText(const std::string& text, double fontSize, OverlaySize maxSize) override;
  OverlaySize screenSize() override { return screen; }
  void presentAlert(const OverlayAlert& alert) override;

  // Ends the oldest pending fade; false when none is pending.
  bool finishFade();
  // Presses the button with that title on the latest alert; false when there
  // is no such button.
  bool pressButton(const std::string& title);

  OverlaySize screen{320, 480};
  std::vector<OverlayPanel> panels;  // every showPanel, in order
  std::vector<Fade> fades;           // every fade asked for, in order
  size_t fadesFinished = 0;
  int removals = 0;
  bool showing = false;
  std::vector<OverlayAlert> alerts;
};

}  // namespace vorel
