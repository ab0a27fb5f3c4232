#pragma once
// The floating button over the game after a login, and the online-time
// report it runs.
//
// The button is 60 x 90 points and starts half beyond the right edge. A tap
// opens the user centre; a drag moves it (after the finger has gone 30
// points from its centre), and on release it snaps to the nearest edge by
// fixed rules, half hidden, or stays free in the middle of the screen. It
// is drawn over the game by the runtime (platform/ui/game_overlays.h) and
// takes the touches that begin on it. Its fields hold where a move ends at
// once; the player sees it travel there: at 600 points a second behind the
// finger and when pulled in from an edge, in 0.1 s when it snaps. Docked,
// its picture fills the half inside the view.
//
// The online-time report: from a login on, every 120 seconds the account
// API's online-time call goes out (the first tick, at once, sends
// nothing); when the server answers that the day's play time is used up
// the timer stops and the stop cover stays over the game.
//
// The application makes the one button where it assembles the SDK, on the
// program's overlays over the game, and hands it to those that show, hide
// or report through it (the SDK facade, the login window, the pay centre,
// the user centre, and pages presented as screens of their own); it
// outlives them. Main thread only. Time comes from a timer source that
// tests replace.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/game_overlays.h"
#include "platform/ui/ui_timer.h"
#include "publisher/core/api_values.h"

namespace vorel::publisher {

struct UiPoint {
  double x = 0, y = 0;
};

class FloatingButton {
 public:
  enum Edge { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3, kNone = 4 };
  static constexpr double kReportSeconds = 120;
  static constexpr double kPointsPerSecond = 600;
  static constexpr const char* kStopTitle = "防沉迷提示";
  static constexpr const char* kStopText = "根据国家规定，未成年玩家每日在线时间受限。您今天的游戏时间已经到达上限。";

  // It takes the game view's size when first shown or hidden.
  void show();
  void hide();

  // Fields as the rest of the SDK reads them.
  double angle = 0;
  double keyWindowWidth = 0, keyWindowHeight = 0;
  bool isMoving = false;
  int status = 0;         // 0 docked at an edge, 1 free
  int buttonAnimation = kNone;
  int screenFlag = 0;     // 1: portrait
  int touchCount = 0;
  // The login window's failure callback, told of a logout in the user centre.
  std::function<void(const std::string& message, const std::string& code)> onLoginFailure;
  // A screen with a bottom safe-area inset keeps the button from hiding at
  // the left edge in landscape (none on a desktop).
  double bottomSafeAreaInset = 0;

  // The user centre, opened by a tap; the centre sits above this layer and
  // is given to the button where the SDK is assembled.
  std::function<void()> openUserCentre;
  // The online-time call (the account API's, given where the SDK is
  // assembled; none: no report); its callback runs only when the day's time
  // is used up.
  std::function<void(std::function<void(const ReplyValue& message)>)> reportOnlineTime;

  UiPoint center() const { return {frame_.centerX(), frame_.centerY()}; }
  const UiRect& frame() const { return frame_; }
  double alpha() const { return alpha_; }
  GameFloatingButton::Look look() const { return look_; }
  bool visible() const { return visible_; }
  // Seconds the last move takes at 600 points per second (0.1 for a snap).
  double lastMoveSeconds() const { return lastMoveSeconds_; }
  static constexpr double kSnapSeconds = 0.1;

  void setStatus(int value);
  void touchesMoved(UiPoint location);
  // Touch-up inside: a tap opens the user centre, a drag snaps.
  void endTouch();
  int checkingDirection() const;
  void startAnimation(int edge);
  void recordScreenStatus();
  void moveWhenTouchToChangesStatus();
  void startMoveToCenter(UiPoint point);
  void showUserCentre();
  // The user centre's logout: the login window hears ("注销", "-9") and the
  // timer stops.
  void userCentreLoggedOut();

  void startTimer(UiTimerSource& timers = mainLoopTimerSource());
  void stopTimer();
  bool timerRunning() const { return timer_ != 0; }

  // Drawn on the overlays given (which outlive it) and sized for the game
  // view when first shown or hidden: the view has its size only once the
  // game's view is made.
  explicit FloatingButton(GameOverlays& overlays);
  FloatingButton(GameOverlays& overlays, UiSize window);
  ~FloatingButton();
  // What it is drawn on; the login window dims the game there too.
  GameOverlays& overlays() const { return overlays_; }

 private:
  void layOutOnce();
  void layOut(UiSize window);
  // The game view took another size.
  void viewResized(UiSize size);
  void setCenter(UiPoint point);
  // Sets the centre and lets the player see the button travel there from
  // where it shows now.
  void moveTo(UiPoint point, double seconds, bool eased);
  void publish();
  bool touchOverlay(GameTouchPhase phase, double x, double y);

  GameOverlays& overlays_;
  bool laidOut_ = false;
  UiRect frame_;
  double alpha_ = 0.5;
  GameFloatingButton::Look look_ = GameFloatingButton::Look::DockedRight;
  bool visible_ = false;
  double lastMoveSeconds_ = 0;
  // The move the player sees (GameFloatingButton's fields).
  UiRect movedFrom_;
  double movedAt_ = 0;
  bool eased_ = false;
  UiTimerSource* timers_ = nullptr;
  UiTimerId timer_ = 0;
  int ticks_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace vorel::publisher
