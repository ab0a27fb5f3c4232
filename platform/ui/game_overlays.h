#pragma once
// What the application lays over the game's own picture, as plain values:
// toasts, the HUD panel, the floating button, the install progress, the
// stop cover, and the dimming while a modal screen shows. The application
// (shell, publisher SDK) sets them; the runtime draws them into the GL view
// after each game frame, in a window and headless alike, so a headless
// screenshot shows them.
//
// Each program makes one where it is assembled and hands it to what draws
// it (the game player's view and GL context), what sets it (the install
// progress, the floating button, the game's own toasts) and the screens'
// host (screens_over_game.h).
//
// Rules:
// - Main thread only.
// - Positions are in points of the game view (top-left origin); the
//   runtime tells the view's size through setViewSize.
// - Each change bumps revision(), so a painter redraws only what changed;
//   a toast's fade is a function of time (toastAlpha), read each frame;
//   the floating button's moves and the dimming's fades go on with the
//   frames drawn (floatingButtonFrame, dimLevel).
// - Touches over the game are offered here first: while the stop cover or
//   a modal screen shows they are dropped; otherwise the touch handler (the
//   floating button's owner) may take a touch sequence that begins on it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/overlay_presenter.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_text.h"

namespace vorel {

struct GameToast {
  // What a mini-game's toast shows above its text.
  enum class Icon { None, Success, Error, Loading };
  std::string text;
  Icon icon = Icon::None;
  UiToastLayout layout;
  double shownAt = 0;  // seconds on the overlays' clock
  double seconds = UiToastLayout::kDelay + UiToastLayout::kFade;
  // 1 until the fade, then down to 0; the fade keeps its proportions for
  // another length.
  double alphaAt(double now) const;
};

struct GameFloatingButton {
  enum class Look { DockedRight, DockedLeft, Dragged };
  bool visible = false;
  UiRect frame;  // 60 x 90, half beyond an edge when docked; where it ends up
  Look look = Look::DockedRight;
  double alpha = 0.5;
  // The move under way: from `from`, asked at `movedAt` (seconds on the
  // overlays' clock), for `seconds`, at an even pace or eased in and out.
  UiRect from;
  double movedAt = 0;
  double seconds = 0;
  bool eased = false;

  // Where the button stands `elapsed` seconds into its move.
  UiRect frameAfter(double elapsed) const;
  bool movingAfter(double elapsed) const { return seconds > 0 && elapsed < seconds; }
  // The same move (a change of look or alpha keeps it going).
  bool sameMove(const GameFloatingButton& other) const {
    return from == other.from && frame == other.frame && movedAt == other.movedAt && seconds == other.seconds &&
           eased == other.eased;
  }
  // Where its picture is drawn when the button stands at `at`: a square
  // fitted into the frame less the look's image insets (the half beyond the
  // edge for a docked look), kept whole inside a view of that size.
  UiRect pictureFrame(UiRect at, UiSize view) const;
};

struct GameProgress {
  bool visible = false;
  double fraction = 0;  // 0..1
  std::string text;
};

struct GameStopCover {
  bool visible = false;
  std::string title;
  std::string text;
};

enum class GameTouchPhase { Began, Moved, Ended, Cancelled };

class GameOverlays {
 public:
  // Nothing shown, on a 375 x 667 view, on the steady clock.
  GameOverlays() = default;
  GameOverlays(const GameOverlays&) = delete;
  GameOverlays& operator=(const GameOverlays&) = delete;

  // Seconds; the steady clock unless a test sets another (empty: back).
  void setClock(std::function<double()> clock);
  double now() const;

  // How the text drawn over the game is laid out (the runtime's system
  // font, set by what draws it); empty: the estimate. Toasts shown from
  // now on are laid out with it.
  void setTextMeasurer(UiTextMeasurer measurer) { measurer_ = std::move(measurer); }
  const UiTextMeasurer& textMeasurer() const { return measurer_; }
  UiSize measureText(const std::string& text, double fontSize, bool bold = false, double maxWidth = 0) const {
    return measureUiText(measurer_, text, fontSize, bold, maxWidth);
  }

  void setViewSize(UiSize size);
  UiSize viewSize() const { return viewSize_; }
  // Told of each new view size (the floating button keeps to its edge).
  void setViewSizeHandler(std::function<void(UiSize)> handler) { viewSizeHandler_ = std::move(handler); }

  // A toast laid out for the view (empty text without an icon: nothing).
  void showToast(const std::string& text, double seconds = UiToastLayout::kDelay + UiToastLayout::kFade,
                 GameToast::Icon icon = GameToast::Icon::None);
  // Every toast goes at once.
  void clearToasts();
  // The toasts still showing (gone ones are dropped).
  const std::vector<GameToast>& toasts();

  // Each setter replaces the item and bumps the revision.
  void setFloatingButton(const GameFloatingButton& button);
  const GameFloatingButton& floatingButton() const { return button_; }
  // Where the floating button stands in the frame being drawn (once a
  // frame): its move runs on the clock from when it was asked, but a frame
  // moves it on by 50 ms at most, so a stalled frame loop slows it, never
  // makes it jump.
  UiRect floatingButtonFrame();
  // Where it stands now, as the next frame would show it, and whether its
  // move is still under way there (a new move starts from there).
  UiRect floatingButtonShown() const { return button_.frameAfter(buttonElapsed(buttonShownAt())); }
  bool floatingButtonMoving() const { return button_.movingAfter(buttonElapsed(buttonShownAt())); }
  // The shell's HUD panel (nothing when removed).
  void setHud(const OverlayPanel* panel);
  const OverlayPanel* hud() const { return hudShown_ ? &hud_ : nullptr; }
  void setProgress(const GameProgress& progress);
  const GameProgress& progress() const { return progress_; }
  void setStopCover(const GameStopCover& cover);
  const GameStopCover& stopCover() const { return stop_; }
  // Whether a modal screen or an alert shows, asked of the screens' host
  // (screens_over_game.h); none: never.
  void setModalShowing(std::function<bool()> modalShowing) { modalShowing_ = std::move(modalShowing); }
  // The game is dimmed while a modal screen or an alert shows.
  bool dimmed() const { return modalShowing_ && modalShowing_(); }
  // How strongly, 0..1 (0 when not dimmed): fully, unless the screen shown
  // fades the dimming in or out (fadeDimming).
  double dimLevel();
  // The dimming goes from `from` (below 0: where it stands) to `level` over
  // `seconds` from the next frame drawn (a frame moves it by 50 ms at most),
  // for as long as modal screens show; once none shows, the next dims fully
  // again.
  void fadeDimming(double level, double seconds, double from = -1);
  // Nothing reaches the game while the stop cover or a modal screen shows.
  bool coversGame() const { return stop_.visible || dimmed(); }

  uint64_t revision() const { return revision_; }
  // Whether anything at all is to be drawn (toasts, items, dimming).
  bool anythingShown();

  // Touches over the game, in points. True: the game does not get it.
  using TouchHandler = std::function<bool(GameTouchPhase phase, double x, double y)>;
  void setTouchHandler(TouchHandler handler) { touchHandler_ = std::move(handler); }
  bool offerTouch(GameTouchPhase phase, double x, double y);

  // Everything off, the steady clock back (tests, the end of a run); the
  // view's size, the text measurer and the question of a modal screen
  // stay.
  void reset();

 private:
  void bump() { ++revision_; }
  // The toast laid out in the view: with its icon's panel when it has one.
  UiToastLayout layoutOf(const GameToast& toast) const;

  std::function<double()> clock_;
  UiTextMeasurer measurer_;
  UiSize viewSize_{375, 667};
  std::vector<GameToast> toasts_;
  GameFloatingButton button_;
  OverlayPanel hud_;
  bool hudShown_ = false;
  GameProgress progress_;
  GameStopCover stop_;
  uint64_t revision_ = 1;
  double buttonShownAt() const;
  double buttonElapsed(double at) const { return at - button_.movedAt - buttonLag_; }

  // The floating button's move: the last frame's time (when it was asked
  // until a frame shows it), and how long it lagged behind the clock
  // (frames further apart than 50 ms).
  double buttonLastFrame_ = 0, buttonLag_ = 0;
  // The dimming's fade: from, to, the last frame's time, the time it has
  // run and its length.
  double dimFrom_ = 1, dimTo_ = 1, dimAt_ = -1, dimElapsed_ = 0, dimSeconds_ = 0;
  TouchHandler touchHandler_;
  std::function<void(UiSize)> viewSizeHandler_;
  bool handlerHasTouch_ = false;
  std::function<bool()> modalShowing_;
};

}  // namespace vorel
