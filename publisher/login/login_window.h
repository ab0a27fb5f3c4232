#pragma once
// The publisher's login window. The SDK facade opens it (through the
// application's screen opener) with a success and a failure callback; the
// player signs in on one of three pages (phone code, password, quick
// register), or the window signs in by itself with the saved account, or
// through the companion app. After a sign-in the window walks through the
// steps that follow, each beginning when the one before has ended:
//
//   1 s later: the real-name panel, when the reply asks for it
//   -> the notice, when one is due (once per notice id, or at every login
//      when its status is 1)
//   -> the sub-account chooser, until a pick whose login report is accepted
//   -> the success callback, the floating button and its online-time
//      report, and the window closes.
//
// A failed sign-in calls the failure callback (message, code) and leaves the
// window open for another try: the server's own code, "501" when no reply
// came, "-8" for a failed registration. Closing the window before a sign-in
// is a cancel: the failure callback with "-11".
//
// The password of a sign-in is kept only in the secure store (the shared
// state's password); nothing here writes it to settings or logs.
//
// One window at a time: whoever opens windows hands the one it opened
// before to the next open, which closes it. A window keeps itself alive
// while it shows. Every request and page callback holds it weakly. Main thread only; delays and
// count-downs run on the timer source it was opened with.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/gl_view.h"
#include "platform/ui/ui_motion.h"
#include "platform/ui/ui_screen.h"
#include "platform/ui/ui_timer.h"
#include "publisher/core/reply_models.h"
#include "publisher/login/sign_in_pages.h"
#include "publisher/login/login_web_page.h"
#include "publisher/login/login_notice.h"
#include "publisher/login/sub_account_chooser.h"
#include "publisher/ui/floating_button.h"
#include "publisher/ui/real_name_panel.h"

namespace vorel::publisher {

class LoginWindow : public std::enable_shared_from_this<LoginWindow> {
 public:
  using SuccessHandler = std::function<void(const std::string& loginTime, const std::string& userName,
                                          const std::string& sign, const std::string& realNameStatus)>;
  using FailureHandler = std::function<void(const std::string& message, const std::string& code)>;

  static constexpr std::chrono::milliseconds kChainDelay{1000};
  // The panel springs in from 600 points above while the game dims; after
  // the pick it drops 600 points, then the dimming goes.
  static constexpr double kSlideDistance = 600;
  static constexpr std::chrono::milliseconds kSlideIn{500};
  static constexpr std::chrono::milliseconds kFadeIn{500};
  static constexpr std::chrono::milliseconds kSlideOut{300};
  static constexpr std::chrono::milliseconds kFadeOut{300};
  static constexpr std::chrono::milliseconds kAfterScreenshot{1000};
  static constexpr int kPhoneTag = 10, kPasswordTag = 11, kRegisterTag = 12;
  static constexpr const char* kRegisterFailedCode = "-8";
  // The player closed the window before signing in.
  static constexpr const char* kCancelledCode = "-11";
  static constexpr const char* kScreenName = "LoginWindow";
  static constexpr const char* kAlertOwner = "LoginWindow";

  // Builds and shows the window (a new one each time); the floating button
  // goes while it shows and comes up over the game after a login. The
  // window's requests, and its pages', go through parts. Both outlive
  // the window. The window the caller opened before (null for none) closes
  // if it still shows.
  static std::shared_ptr<LoginWindow> open(FloatingButton& floatingButton, PublisherParts& parts,
                                           const std::shared_ptr<LoginWindow>& earlier, SuccessHandler success,
                                           FailureHandler failed, UiTimerSource& timers = mainLoopTimerSource());
  // From open until its screen closes (or a later window replaces it).
  bool shown() const { return self_ != nullptr; }

  ~LoginWindow();

  UiScreen& screen() { return *screen_; }
  UiNode* loginView() const { return loginView_; }
  int currentTag() const { return currentTag_; }
  bool hudShowing() const { return hud_ && !hud_->hidden; }
  // The panel is springing in or dropping out.
  bool moving() const { return motions_.busy(); }
  const LoginResult& loginData() const { return loginData_; }

  std::shared_ptr<PhoneSignInPage> phonePage() const { return phonePage_; }
  std::shared_ptr<PasswordSignInPage> passwordPage() const { return passwordPage_; }
  std::shared_ptr<QuickRegisterPage> quickRegisterPage() const { return quickRegisterPage_; }
  std::shared_ptr<CompanionLoginButton> companionLoginButton() const { return companionLoginButton_; }
  // Made on first use (null until then).
  std::shared_ptr<RealNamePanel> realNamePanel() const { return realNamePanel_; }
  std::shared_ptr<SubAccountChooser> subAccountChooser() const { return subAccountChooser_; }
  std::shared_ptr<LoginWebPage> webView() const { return webView_; }
  std::shared_ptr<LoginNotice> notice() const { return notice_; }

  // The page buttons (tags 10 phone, 11 password, 12 register) and a page
  // scrolled to by hand.
  void showSignInPage(int tag);
  void scrollViewDidEndDecelerating();

  void logInWithPhoneCode(const std::string& phone, const std::string& code);
  void logInWithPassword(const std::string& name, const std::string& password);
  void registerAccount(const std::string& name, const std::string& password);
  // A password sign-in with the saved account (the companion app's return).
  void quickLogin();

  void initGameView();
  void fetchNotice();
  void showSubAccountChooser();
  void finishLoginAsSubAccount(const SubAccountChoice& model);
  void loginSuccess(const std::string& loginTime, const std::string& userName, const std::string& sign);
  void goBackToPreviousWindow();
  void loginFailedMessage(const std::string& message, const std::string& code);

  void showAgreement(const std::string& title, const std::string& url);
  void showAntiAddictionDetail();
  void showRealNameReward(const std::string& url);

 private:
  LoginWindow(FloatingButton& floatingButton, PublisherParts& parts, SuccessHandler success, FailureHandler failed,
              UiTimerSource& timers);
  void initUI();
  void viewDidAppear();
  void windowClosed();
  void initPages();
  void autoLogin();
  void showHud();
  void hideHud();
  void setSubmitButtonsEnabled(bool enabled);
  void signedIn(const LoginResult& result);
  void signInFailed(const std::string& message, const std::string& code);
  void askToSaveScreenshot();
  void saveScreenshotThenSignIn();
  void update();
  void showWebPanel(const std::string& name, const std::string& url, bool showMore);
  template <typename Panel>
  std::shared_ptr<Panel> prepared(std::shared_ptr<Panel> panel);

  // The window itself while it shows.
  std::shared_ptr<LoginWindow> self_;
  SuccessHandler onSuccess_;
  FailureHandler onFailure_;
  FloatingButton& floatingButton_;
  PublisherParts& parts_;
  UiTimerSource* timers_;
  UiMotions motions_;
  std::shared_ptr<UiScreen> screen_;
  UiNode* rootView_ = nullptr;  // the window's first page
  UiNode* loginView_ = nullptr;
  UiNode* pageButtons_ = nullptr;
  UiNode* indicator_ = nullptr;
  UiPager* scrollView_ = nullptr;
  UiLoadingView* hud_ = nullptr;
  int currentTag_ = kPhoneTag;
  LoginResult loginData_;
  bool finished_ = false;
  int quickLoginObserver_ = 0;
  // The account just registered, until the sign-in that follows.
  std::string name_, password_;
  // The window with the new account on it, taken before the question to
  // keep it covers it; held only until the player answers.
  std::optional<RgbaImage> accountPicture_;

  std::shared_ptr<PhoneSignInPage> phonePage_;
  std::shared_ptr<PasswordSignInPage> passwordPage_;
  std::shared_ptr<QuickRegisterPage> quickRegisterPage_;
  std::shared_ptr<CompanionLoginButton> companionLoginButton_;
  std::shared_ptr<RealNamePanel> realNamePanel_;
  std::shared_ptr<SubAccountChooser> subAccountChooser_;
  std::shared_ptr<LoginWebPage> webView_;
  std::shared_ptr<LoginNotice> notice_;
};

}  // namespace vorel::publisher
