/*
 * Carries a sign-in from the three entry pages to the game's success callback. A good reply is
 * stored by signedIn; timers and callbacks then lead through the real-name panel, the notice and
 * the sub-account chooser to loginSuccess, which reports once and closes the window. The window
 * holds itself through self_ while it is open, and reply and timer callbacks hold weak pointers,
 * so a late one does nothing once the window is gone. finished_ tells a completed login from a
 * window the player closed.
 */
#include "publisher/login/login_window.h"

#include <ctime>

#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/login_api.h"
#include "publisher/core/session_store.h"
#include "publisher/login/account_picture.h"
#include "publisher/ui/floating_button.h"
#include "publisher/ui/toast.h"
#include "publisher/ui/web_page_screen.h"

namespace vorel::publisher {

namespace {

constexpr UiSize kWindowSize{340, 400};

// The delays are milliseconds for runAfter, while the overlays and motions take seconds: 250 ms
// becomes 0.25.
double loginSeconds(std::chrono::milliseconds time) { return std::chrono::duration<double>(time).count(); }
constexpr UiRect kLoginViewFrame{20, 30, 300, 340};
constexpr double kBarHeight = 40;
constexpr double kPageHeight = 270;
// The companion app's return posts this (the facade's URL handling).
constexpr const char* kSendQuickLogin = "SendQuickLogin";

UiColor orange() { return UiColor::rgb(0xff, 0x88, 0x00); }

}  // namespace

std::shared_ptr<LoginWindow> LoginWindow::open(FloatingButton& floatingButton, PublisherParts& parts,
                                               const std::shared_ptr<LoginWindow>& earlier, SuccessHandler success,
                                               FailureHandler failed, UiTimerSource& timers) {
  floatingButton.hide();
  std::shared_ptr<LoginWindow> window(
      new LoginWindow(floatingButton, parts, std::move(success), std::move(failed), timers));
  // The caller's reference keeps the earlier window alive while it is closed here. Its onClose
  // handler may have dropped self_ already; the reset is then harmless.
  if (earlier && earlier->self_) {
    if (earlier->screen_->showing()) earlier->screen_->close();
    earlier->self_.reset();
  }
  // Keeps the window alive even if the caller drops the result, until closing resets it. initUI is
  // not part of the constructor because weak_from_this gives an empty pointer until a shared_ptr
  // owns the object.
  window->self_ = window;
  window->initUI();
  window->parts_.screens.show(window->screen_);
  window->viewDidAppear();
  window->autoLogin();
  return window;
}

LoginWindow::LoginWindow(FloatingButton& floatingButton, PublisherParts& parts, SuccessHandler success,
                         FailureHandler failed, UiTimerSource& timers)
    : onSuccess_(std::move(success)), onFailure_(std::move(failed)), floatingButton_(floatingButton),
      parts_(parts), timers_(&timers), motions_(timers) {
  motions_.redraw = [this] { update(); };
}

void LoginWindow::viewDidAppear() {
  // The game under the window darkens while the panel springs in.
  floatingButton_.overlays().fadeDimming(1, loginSeconds(kFadeIn), 0);
  motions_.move(*loginView_, kLoginViewFrame, loginSeconds(kSlideIn), UiCurve::spring(0.6, 0.8));
}

LoginWindow::~LoginWindow() {
  // Covers a window destroyed without windowClosed, which zeroes the id after removal so that the
  // observer is not removed twice.
  if (quickLoginObserver_) parts_.bus.removeObserver(quickLoginObserver_);
}

void LoginWindow::windowClosed() {
  // goBackToPreviousWindow also closes the screen, but finished_ is true by then, so no cancel
  // follows a success. The flag is set before the callback, so closing again from inside it
  // reports nothing more.
  if (!finished_) {
    // Closing the window is the player's cancel: the SDK may open it again.
    logMessage(LOG_WARNING, "the login window was closed before a sign-in");
    finished_ = true;
    loginFailedMessage("取消登录", kCancelledCode);
  }
  // Its questions go with it, and a late companion-app return finds no
  // window to sign in.
  parts_.screens.withdrawAlerts(kAlertOwner);
  parts_.screens.withdrawAlerts(SubAccountChooser::kAlertOwner);
  if (quickLoginObserver_) parts_.bus.removeObserver(quickLoginObserver_);
  quickLoginObserver_ = 0;
}

template <typename Panel>
std::shared_ptr<Panel> LoginWindow::prepared(std::shared_ptr<Panel> panel) {
  // Gives a panel its screen, toast host and timers. The screen goes out as a bare pointer, so
  // screen_ must exist before the first panel is prepared.
  panel->screen = screen_.get();
  panel->toastHost = &parts_.screens;
  panel->timers = timers_;
  return panel;
}

// The order matters: screen_ comes first because prepared hands it out, the pager comes before
// initPages fills it, and showSignInPage comes last because it uses the buttons, the indicator and
// the pager.
void LoginWindow::initUI() {
  screen_ = std::make_shared<UiScreen>(kScreenName, kWindowSize);
  screen_->title = "登录";
  screen_->background = UiColor::rgb(0x80, 0x80, 0x80);
  auto root = makeView("loginRoot", {0, 0, kWindowSize.width, kWindowSize.height}, UiColor::clear());
  // The raw node pointers kept here and below stay good after the move: only the ownership passes
  // to the tree, the node stays where it is.
  rootView_ = root.get();
  // It starts above the window and springs in when the window shows.
  UiRect above = kLoginViewFrame;
  above.y -= kSlideDistance;
  auto panel = makeView("loginView", above, UiColor::white());
  panel->cornerRadius = 8;
  loginView_ = root->add(std::move(panel));

  pageButtons_ = loginView_->add(makeView("btnsView", {0, 0, 300, kBarHeight}, UiColor::white()));
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  const char* titles[] = {"手机登录", "账号登录", "快速注册"};
  // The tags must be consecutive: tag - kPhoneTag is the title's index, puts the buttons at x 0,
  // 100 and 200, and is the pager's index in showSignInPage.
  for (int tag = kPhoneTag; tag <= kRegisterTag; ++tag) {
    UiNode* button =
        pageButtons_->add(makeButton("pageBtn" + std::to_string(tag), {(tag - kPhoneTag) * 100.0, 0, 100, 38},
                                     titles[tag - kPhoneTag], [weak, tag](UiNode&) {
                                       if (auto self = weak.lock()) self->showSignInPage(tag);
                                     }));
    button->textAlign = UiNode::Align::Center;
  }
  indicator_ = pageButtons_->add(makeView("indicator", {30, 38, 40, 2}, orange()));

  auto pager = std::make_unique<UiPager>("scrollView");
  pager->frame = {0, kBarHeight, 300, kPageHeight};
  pager->onPageChange = [weak](UiPager&) {
    if (auto self = weak.lock()) self->scrollViewDidEndDecelerating();
  };
  scrollView_ = loginView_->add(std::move(pager));
  screen_->push("", std::move(root));
  // The window has no way back out: the game waits for a sign-in.
  screen_->top()->onBack = [] { return true; };
  screen_->onClose = [weak](UiScreen&) {
    // This locked pointer keeps the window alive to the end of the handler, although the last line
    // drops the window's hold on itself.
    auto self = weak.lock();
    if (!self) return;
    self->windowClosed();
    self->self_.reset();
  };
  initPages();

  auto hud = std::make_unique<UiLoadingView>("hud");
  hud->frame = {110, 120, 80, 80};
  hud->background = UiColor::black(0.6);
  hud->cornerRadius = 8;
  hud->hidden = true;
  hud_ = loginView_->add(std::move(hud));

  quickLoginObserver_ = parts_.bus.addObserver(kSendQuickLogin, [weak](const Notification&) {
    if (auto self = weak.lock()) self->quickLogin();
  });
  // Must differ from kPhoneTag, or the next call would return early and leave the buttons
  // uncoloured.
  currentTag_ = 0;
  showSignInPage(kPhoneTag);
}

void LoginWindow::initPages() {
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  // The pages pass the address first and showAgreement takes the title first; the two are swapped
  // here.
  auto protocol = [weak](const std::string& url, const std::string& title) {
    if (auto self = weak.lock()) self->showAgreement(title, url);
  };
  phonePage_ = prepared(PhoneSignInPage::make(parts_));
  phonePage_->onSignIn = [weak](const std::string& phone, const std::string& code) {
    if (auto self = weak.lock()) self->logInWithPhoneCode(phone, code);
  };
  phonePage_->onOpenAgreement = protocol;
  passwordPage_ = prepared(PasswordSignInPage::make(parts_));
  passwordPage_->loginView = loginView_;
  passwordPage_->onSignIn = [weak](const std::string& name, const std::string& password) {
    if (auto self = weak.lock()) self->logInWithPassword(name, password);
  };
  passwordPage_->onOpenAgreement = protocol;
  quickRegisterPage_ = prepared(QuickRegisterPage::make(parts_));
  quickRegisterPage_->onSignIn = [weak](const std::string& name, const std::string& password) {
    if (auto self = weak.lock()) self->registerAccount(name, password);
  };
  quickRegisterPage_->onOpenAgreement = protocol;
  // Added in the order of the tags, because the pager's index is turned into a tag and back by
  // arithmetic alone.
  phonePage_->addTo(*scrollView_);
  passwordPage_->addTo(*scrollView_);
  quickRegisterPage_->addTo(*scrollView_);
  quickRegisterPage_->requestProposedName();

  companionLoginButton_ = prepared(CompanionLoginButton::make(parts_));
  // Starts at 40 + 270 = 310, which leaves the button the lowest 30 of the 340 high panel.
  companionLoginButton_->root()->frame.y = kBarHeight + kPageHeight;
  companionLoginButton_->addTo(*loginView_);
}

void LoginWindow::autoLogin() {
  SessionStore& session = parts_.session;
  // Only a password sign-in leaves a credential to sign in with again; a
  // phone-code sign-in keeps none, and then the player chooses in the window.
  if (session.loginStyle() != 1 || session.isNotAutoLogin()) return;
  std::string password = session.password();
  // With either one missing nothing is sent and no message appears; the player stays on the first
  // page.
  if (session.userName().empty() || password.empty()) return;
  logInWithPassword(session.userName(), password);
}

void LoginWindow::update() {
  if (screen_) screen_->update();
}

// ---- pages

void LoginWindow::showSignInPage(int tag) {
  if (tag < kPhoneTag || tag > kRegisterTag) return;
  if (tag == currentTag_) return;
  UiNode* button = pageButtons_->find("pageBtn" + std::to_string(tag));
  for (int other = kPhoneTag; other <= kRegisterTag; ++other) {
    pageButtons_->find("pageBtn" + std::to_string(other))->textColor = other == tag ? orange() : UiColor::black();
  }
  // Centres the mark under its button: the second button spans 100 to 200, so a mark 40 wide
  // starts at 130.
  indicator_->frame.x = button->frame.centerX() - indicator_->frame.width / 2;
  // Set before the pager moves: if that move reports a page change, showSignInPage is called again
  // with this same tag and returns early.
  currentTag_ = tag;
  scrollView_->current = static_cast<size_t>(tag - kPhoneTag);
  update();
}

void LoginWindow::scrollViewDidEndDecelerating() {
  showSignInPage(kPhoneTag + static_cast<int>(scrollView_->current));
}

// ---- signing in

void LoginWindow::showHud() {
  // The HUD is also the lock on requests: the sign-in and register methods return at once while it
  // shows. A new path that ends without hideHud would block further tries.
  hud_->hidden = false;
  hud_->start(*timers_);
  setSubmitButtonsEnabled(false);
  update();
}

void LoginWindow::hideHud() {
  hud_->stop();
  hud_->hidden = true;
  setSubmitButtonsEnabled(true);
  update();
}

void LoginWindow::setSubmitButtonsEnabled(bool enabled) {
  // The HUD shows while a sign-in is out: a second press (a quick double
  // click) would send it again.
  for (SignInPage* page : {static_cast<SignInPage*>(phonePage_.get()), static_cast<SignInPage*>(passwordPage_.get()),
                           static_cast<SignInPage*>(quickRegisterPage_.get())}) {
    if (page && page->submitButton) page->submitButton->enabled = enabled;
  }
}

void LoginWindow::logInWithPhoneCode(const std::string& phone, const std::string& code) {
  if (hudShowing()) return;  // one request at a time
  showHud();
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  LoginApi::loginWithPhoneCode(
      parts_, phone, code,
      [weak](const LoginResult& result) {
        if (auto self = weak.lock()) self->signedIn(result);
      },
      [weak](const ReplyValue& message, const ReplyValue& code) {
        if (auto self = weak.lock()) self->signInFailed(message.str(), code.str());
      });
}

void LoginWindow::logInWithPassword(const std::string& name, const std::string& password) {
  if (hudShowing()) return;  // one request at a time
  showHud();
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  LoginApi::loginWithPassword(
      parts_, name, password,
      [weak](const LoginResult& result) {
        if (auto self = weak.lock()) self->signedIn(result);
      },
      [weak](const ReplyValue& message, const ReplyValue& code) {
        if (auto self = weak.lock()) self->signInFailed(message.str(), code.str());
      });
}

void LoginWindow::quickLogin() {
  SessionStore& session = parts_.session;
  // Takes the name and password the session holds when the notification arrives. While another
  // request is out, logInWithPassword drops this one.
  logInWithPassword(session.userName(), session.password());
}

void LoginWindow::signedIn(const LoginResult& result) {
  SessionStore& session = parts_.session;
  // Phone and password sign-ins both end here, and the session takes its values from the reply,
  // not from what was typed.
  session.setUserName(result.userName.str());
  session.setPassword(result.password.str());
  session.setSessionId(result.sessionId.str());
  session.setRealNameStatus(storedValue(result.realNameChecked));
  session.setLoginStyle(1);
  // Kept for the later steps: realNameAsked decides whether the real-name panel comes up, and
  // realNameStatus goes to the game in loginSuccess.
  loginData_ = result;
  // The HUD stays up until the next step shows.
  initGameView();
}

void LoginWindow::signInFailed(const std::string& message, const std::string& code) {
  // The window stays open and finished_ stays false, so the failure callback can run once for each
  // failed try and a success can still follow.
  hideHud();
  Toast::showMessage(parts_.screens, message, screen_.get());
  loginFailedMessage(message, code);
}

void LoginWindow::loginFailedMessage(const std::string& message, const std::string& code) {
  if (onFailure_) onFailure_(message, code);
}

void LoginWindow::registerAccount(const std::string& name, const std::string& password) {
  if (hudShowing()) return;  // one request at a time
  showHud();
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  LoginApi::registerAccount(
      parts_, name, password,
      [weak, name, password](const RegisterResult&) {
        auto self = weak.lock();
        if (!self) return;
        // The HUD goes first: it would be in the picture, and logInWithPassword does not start
        // while it shows.
        self->hideHud();
        // Registering does not sign in. The pair is kept for the sign-in that follows the question
        // about the picture, whatever the answer.
        self->name_ = name;
        self->password_ = password;
        self->askToSaveScreenshot();
      },
      [weak](const ReplyValue& message) {
        auto self = weak.lock();
        if (!self) return;
        self->hideHud();
        Toast::showMessage(self->parts_.screens, message.str(), self->screen_.get());
        self->loginFailedMessage(message.str(), kRegisterFailedCode);
      });
}

void LoginWindow::askToSaveScreenshot() {
  // The picture shows the new password: it is kept only when the player
  // says so. It is taken now, as the window shows the new account, before
  // the question comes over it.
  accountPicture_.reset();
  // The player keeps the picture to sign in with again: the password shows
  // in it as typed, its field unmasked for the picture only.
  UiTextField* password = quickRegisterPage_ ? quickRegisterPage_->passwordField : nullptr;
  // A field that already shows its text is left alone, so the player's own choice is not undone
  // afterwards.
  const bool masked = password && password->secure;
  if (masked) {
    password->secure = false;
    update();
  }
  // Without an installed capture, or when it fails, accountPicture_ stays empty. The question is
  // still asked, and saveScreenshotThenSignIn deals with the missing picture.
  if (RgbaImage picture; parts_.captureScreen && parts_.captureScreen(*screen_, &picture)) {
    accountPicture_ = std::move(picture);
  }
  // Masks the field again whether or not the capture worked, and before the question shows.
  if (masked) {
    password->secure = true;
    update();
  }
  UiAlert alert;
  alert.title = "保存账号截图";
  alert.message = "将新账号和密码的截图保存到您的图片文件夹？";
  alert.buttons = {{"不保存", UiAlertButton::Style::Cancel}, {"保存", UiAlertButton::Style::Default}};
  alert.owner = kAlertOwner;
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  alert.onPress = [weak](size_t button, const std::string&) {
    auto self = weak.lock();
    if (!self) return;
    // The index follows the order of alert.buttons: 1 is the save button, and any other index
    // counts as a refusal. A refusal drops the picture at once, since it holds the password.
    if (button == 1) {
      self->saveScreenshotThenSignIn();
    } else {
      self->accountPicture_.reset();
      self->logInWithPassword(self->name_, self->password_);
    }
  };
  parts_.screens.alert(std::move(alert));
}

void LoginWindow::saveScreenshotThenSignIn() {
  std::optional<RgbaImage> picture = std::move(accountPicture_);
  // Moving from an optional leaves it engaged, so the reset is what really empties the member.
  accountPicture_.reset();
  // The reason logged when there is no picture at all; savePicture replaces it when it fails
  // itself.
  std::string error = "no window to take a picture of";
  std::string saved;
  if (picture) {
    char stamp[32];
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    saved = AccountPicture::savePicture(*picture, std::string("account-") + stamp, &error);
  }
  if (saved.empty()) {
    // Without the picture the sign-in still follows at once.
    logMessage(LOG_WARNING, "the new account's picture was not saved: %s", error.c_str());
    logInWithPassword(name_, password_);
    return;
  }
  logMessage(LOG_INFO, "the new account's picture is in %s", saved.c_str());
  Toast::showMessage(parts_.screens, "注册成功，已截图", screen_.get());
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  // Leaves the toast some time before the sign-in brings up the HUD. If the window is gone by
  // then, nothing is sent.
  runAfter(*timers_, kAfterScreenshot, [weak] {
    if (auto self = weak.lock()) self->logInWithPassword(self->name_, self->password_);
  });
}

// ---- after a sign-in

void LoginWindow::initGameView() {
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  runAfter(*timers_, kChainDelay, [weak] {
    auto self = weak.lock();
    if (!self) return;
    // Only the value 1 brings up the real-name panel; any other goes straight on to the notice.
    if (self->loginData_.realNameAsked.intValue() != 1) {
      self->fetchNotice();
      return;
    }
    // The panel and its callbacks are made once and reused if a later sign-in comes this way;
    // setLoginData below gives it the current reply each time.
    if (!self->realNamePanel_) {
      self->realNamePanel_ = self->prepared(RealNamePanel::make(self->parts_));
      std::weak_ptr<LoginWindow> again = weak;
      self->realNamePanel_->onDone = [again] {
        auto window = again.lock();
        if (!window) return;
        // A successful check changed the panel's copy of the login data.
        window->loginData_ = window->realNamePanel_->loginData();
        // The real-name panel is a child of loginView_, so this hides both. showSubAccountChooser
        // brings loginView_ back.
        window->loginView_->hidden = true;
        window->update();
        window->fetchNotice();
      };
      self->realNamePanel_->goToDetail = [again] {
        if (auto window = again.lock()) window->showAntiAddictionDetail();
      };
      self->realNamePanel_->goToReceive = [again](const std::string& url) {
        if (auto window = again.lock()) window->showRealNameReward(url);
      };
    }
    self->hideHud();
    self->realNamePanel_->setLoginData(self->loginData_);
    self->realNamePanel_->root()->frame = {0, 0, kLoginViewFrame.width, kLoginViewFrame.height};
    self->realNamePanel_->addTo(*self->loginView_);
  });
}

void LoginWindow::fetchNotice() {
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  LoginApi::fetchLoginNotice(
      parts_,
      [weak](const GetNotice& reply) {
        auto self = weak.lock();
        if (!self) return;
        self->loginView_->hidden = true;
        self->hideHud();
        SessionStore& session = self->parts_.session;
        std::optional<PrefValue> stored = session.noticeId();
        // With no stored id, or one that is not a text, the notice counts as new.
        bool sameId = stored && stored->string() && *stored->string() == reply.noticeId.str();
        // A notice without text (absent or null) is never shown.
        bool hasText = reply.content.kind() != ReplyValue::Kind::Absent && reply.content.kind() != ReplyValue::Kind::Null;
        // With status 1 the notice comes at every sign-in, otherwise only when its id is new: with
        // "7" stored and status 0, a reply with id "7" is skipped and one with "8" is shown.
        bool due = ReplyValue::text(reply.status).intValue() == 1 || !sameId;
        if (!(due && hasText)) {
          self->showSubAccountChooser();
          return;
        }
        // Stored only when the notice is really shown, so one skipped for lack of text does not
        // count as seen.
        session.setNoticeId(storedValue(reply.noticeId));
        if (!self->notice_) {
          self->notice_ = self->prepared(LoginNotice::make({0, 0, kWindowSize.width, kWindowSize.height}));
          std::weak_ptr<LoginWindow> again = weak;
          self->notice_->onNoticeHidden = [again](LoginNotice& notice) {
            notice.removeFromSuperview();
            if (auto window = again.lock()) window->showSubAccountChooser();
          };
        }
        self->notice_->setText(reply.content.str());
        // Placed on rootView_ because loginView_ is hidden by now and would hide the notice with
        // it.
        self->notice_->addTo(*self->rootView_);
      },
      [weak](const ReplyValue&, const ReplyValue&) {
        auto self = weak.lock();
        if (!self) return;
        // A notice that cannot be fetched does not stop the login: the chooser follows, just as
        // when no notice is due.
        self->hideHud();
        self->showSubAccountChooser();
      });
}

void LoginWindow::showSubAccountChooser() {
  if (!subAccountChooser_) {
    subAccountChooser_ = prepared(SubAccountChooser::make(parts_));
    subAccountChooser_->root()->frame = {0, 0, kLoginViewFrame.width, kLoginViewFrame.height};
    std::weak_ptr<LoginWindow> weak = weak_from_this();
    subAccountChooser_->onSignIn = [weak](const SubAccountChoice& model) {
      if (auto self = weak.lock()) self->finishLoginAsSubAccount(model);
    };
  }
  // The chooser is made once, but its data is loaded again each time it is shown.
  subAccountChooser_->loadData();
  subAccountChooser_->addTo(*loginView_);
  // Undoes the hiding done before the notice; without it the chooser would sit in an invisible
  // panel.
  loginView_->hidden = false;
  update();
}

void LoginWindow::finishLoginAsSubAccount(const SubAccountChoice& model) {
  SessionStore& session = parts_.session;
  session.setSubUserName(model.username);
  session.subAccountId = model.id;
  // The panel drops out of the window, then the login ends.
  UiRect below = kLoginViewFrame;
  below.y += kSlideDistance;
  motions_.move(*loginView_, below, loginSeconds(kSlideOut), UiCurve::spring(0.75, 0));
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  // Waits exactly as long as the slide takes. The choice is captured by value, because model is a
  // reference that need not last until the timer fires.
  runAfter(*timers_, kSlideOut, [weak, model] {
    if (auto self = weak.lock()) self->loginSuccess(model.login_time, model.username, model.sign);
  });
}

void LoginWindow::loginSuccess(const std::string& loginTime, const std::string& userName, const std::string& sign) {
  // If the window was closed during the slide while someone still held it, the cancel has been
  // reported already and no success may follow.
  if (finished_) return;
  finished_ = true;
  SessionStore& session = parts_.session;
  session.setRealNameStatus(storedValue(loginData_.realNameStatus));
  if (onSuccess_) onSuccess_(loginTime, userName, sign, loginData_.realNameStatus.str());
  // Read after the success callback, so a value the game sets there takes effect.
  if (!session.floatingButtonHidden) floatingButton_.show();
  // Hands the game's failure handler on to the floating button, which stays after this window is
  // gone.
  floatingButton_.onLoginFailure = onFailure_;
  floatingButton_.startTimer(*timers_);
  goBackToPreviousWindow();
}

void LoginWindow::goBackToPreviousWindow() {
  // The game brightens again, then the window goes.
  floatingButton_.overlays().fadeDimming(0, loginSeconds(kFadeOut));
  std::weak_ptr<LoginWindow> weak = weak_from_this();
  runAfter(*timers_, kFadeOut, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->finished_ = true;
    std::shared_ptr<LoginWindow> keep = self;
    // The screen may have been closed while the game brightened; then only the window's hold on
    // itself is left to drop.
    if (self->screen_->showing()) self->screen_->close();
    self->self_.reset();
  });
}

// ---- links

void LoginWindow::showAgreement(const std::string& title, const std::string& url) {
  auto page = std::make_shared<WebPageScreen>(parts_);
  page->name = title;
  page->url = url;
  page->pushOnto(*screen_);
}

void LoginWindow::showWebPanel(const std::string& name, const std::string& url, bool showMore) {
  // The web panel lies on the real-name panel it was opened from.
  if (!realNamePanel_) return;
  // One web panel serves both pages, so name, address and the browser button are set at each
  // opening and nothing stays from the page before.
  if (!webView_) webView_ = prepared(LoginWebPage::make(parts_.screens));
  webView_->setName(name);
  webView_->setUrl(url);
  webView_->setIsShowMore(showMore);
  webView_->addTo(*realNamePanel_->root());
}

void LoginWindow::showAntiAddictionDetail() {
  // The path is joined on without a slash of its own, so the base address has to end in one.
  showWebPanel("防沉迷系统详情", apiBaseUrl(parts_.settings) + "Agreement/Information2", false);
}

void LoginWindow::showRealNameReward(const std::string& url) { showWebPanel("实名奖励领取", url, true); }

}  // namespace vorel::publisher
