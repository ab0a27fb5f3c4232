// The login window against the local stand-in of the publisher API,
// headless: the order of the steps after a sign-in, the real-name panel and
// the notice, the sub-account chooser's refusal, every failure's message
// and code, auto-login, and where the password is (and is not) kept.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/foundation/log.h"
#include "platform/foundation/secure_store.h"
#include "publisher/core/api_senders.h"
#include "tests/publisher/login/login_fixture.h"
#include "tests/support/http_test_server.h"

namespace vorel::publisher::test {
namespace {

// The publisher API's paths that the login road asked, in order, without
// the proposed-name request of the register page (it runs when the window
// opens, beside everything else).
std::vector<std::string> roadOf(const std::vector<vorel::test::StandInRequest>& requests) {
  std::vector<std::string> paths;
  for (const auto& request : requests) {
    if (request.service == "publisher" && request.path != "login/oneRegister") paths.push_back(request.path);
  }
  return paths;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file under the folder, read whole, joined.
std::string allFilesUnder(const std::string& folder) {
  std::string joined;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return joined;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    if (entry->d_type == DT_DIR) joined += allFilesUnder(path);
    else joined += readAll(path);
  }
  closedir(dir);
  return joined;
}

TEST_F(LoginWindowTest, APasswordSignInWalksTheStepsInOrderAndEndsWithTheSubAccount) {
  std::vector<std::string> logLines;
  std::mutex logMutex;
  int logToken = addLogObserver([&](int32_t, std::string_view text) {
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.emplace_back(text);
  });
  open();
  EXPECT_TRUE(screens.modalShowing());
  EXPECT_FALSE(floatingButton.visible());
  // The register page asked for a free name while the window opened.
  ASSERT_TRUE(waitFor([&] { return !window->quickRegisterPage()->nameField->text.empty(); }));
  EXPECT_EQ(window->quickRegisterPage()->nameField->text.substr(0, 2), "vo");

  // A name too short is refused on the page; nothing is sent.
  window->showSignInPage(LoginWindow::kPasswordTag);
  window->passwordPage()->nameField->userEditText("short");
  ASSERT_TRUE(window->passwordPage()->findAs<UiNode>("pwd.loginBtn")->userTap());
  EXPECT_TRUE(sawToast("用户名不少于6位"));

  signInWithPassword("player1", "demo123");
  EXPECT_TRUE(window->hudShowing());
  ASSERT_TRUE(waitForSignIn());
  // The next step waits one second after the reply.
  RunLoop::main().runFor(30ms);
  EXPECT_EQ(requestsTo("Sdkmsg/getmsg"), 0u);
  EXPECT_TRUE(window->hudShowing());
  clock.advance(999ms);
  EXPECT_EQ(requestsTo("Sdkmsg/getmsg"), 0u);
  clock.advance(1ms);
  pickFirstSubAccount();
  EXPECT_EQ(window->subAccountChooser()->tableView->rows.at(0).title, "小号1");
  EXPECT_EQ(window->subAccountChooser()->tableView->rows.at(0).detail, "上次登录");
  EXPECT_FALSE(window->hudShowing());
  EXPECT_EQ(parts.session.subAccountNickname, "小号1");

  // The report is accepted: the panel slides out, and then the login ends.
  ASSERT_TRUE(waitFor([&] { return !parts.session.subUserName().empty(); }));
  EXPECT_TRUE(calls.successes.empty());
  clock.advance(LoginWindow::kSlideOut);
  ASSERT_EQ(calls.successes.size(), 1u);
  EXPECT_EQ(calls.successes[0].userName, "player1_1");
  EXPECT_EQ(calls.successes[0].loginTime, "1700000000");
  EXPECT_EQ(calls.successes[0].realNameStatus, "1");
  EXPECT_EQ(calls.successes[0].sign.size(), 32u);
  EXPECT_TRUE(calls.failures.empty());
  EXPECT_TRUE(floatingButton.visible());
  EXPECT_TRUE(floatingButton.timerRunning());
  EXPECT_TRUE(window->screen().showing());
  clock.advance(LoginWindow::kFadeOut);
  EXPECT_FALSE(window->screen().showing());
  EXPECT_EQ(shownWindow(), nullptr);

  EXPECT_EQ(roadOf(standIns->requests()),
            (std::vector<std::string>{"login/dologin", "Sdkmsg/getmsg", "loginxiao/xiaohao", "Index/adddllog"}));
  auto report = standIns->requestsTo("Index/adddllog").at(0);
  EXPECT_EQ(report.field("username"), "player1");
  EXPECT_EQ(report.field("xh"), "player1_1");
  EXPECT_EQ(report.field("gid"), "7");
  EXPECT_EQ(report.field("cpsId"), "88");

  SessionStore& session = parts.session;
  EXPECT_EQ(session.userName(), "player1");
  EXPECT_EQ(session.subUserName(), "player1_1");
  EXPECT_EQ(session.subAccountId, std::optional<int64_t>(1));
  // The password is kept in the secure store only: never in the settings
  // files, never in a log line.
  EXPECT_EQ(session.password(), "demo123");
  EXPECT_EQ(allFilesUnder(parts.folders.preferences()).find("demo123"), std::string::npos);
  removeLogObserver(logToken);
  std::lock_guard<std::mutex> lock(logMutex);
  for (const auto& line : logLines) EXPECT_EQ(line.find("demo123"), std::string::npos) << line;
}

TEST_F(LoginWindowTest, EachFailureReportsItsMessageAndCodeAndTheWindowStaysOpen) {
  open();
  signInWithPassword("player1", "wrong-password");
  ASSERT_TRUE(waitFor([&] { return calls.failures.size() == 1; }));
  EXPECT_EQ(calls.failures[0], std::make_pair(std::string("账号或密码错误"), std::string("0")));
  EXPECT_TRUE(sawToast("账号或密码错误"));
  EXPECT_FALSE(window->hudShowing());

  // Phone page with a code the server does not accept.
  window->showSignInPage(LoginWindow::kPhoneTag);
  auto phone = window->phonePage();
  phone->phoneNumberField->userEditText("13800138000");
  phone->codeField->userEditText("000000");
  phone->agreementCheckBox->userTap();
  ASSERT_TRUE(phone->findAs<UiNode>("phone.loginBtn")->userTap());
  ASSERT_TRUE(waitFor([&] { return calls.failures.size() == 2; }));
  EXPECT_EQ(calls.failures[1], std::make_pair(std::string("验证码错误"), std::string("0")));

  // A registration the server refuses: "-8".
  window->showSignInPage(LoginWindow::kRegisterTag);
  auto reg = window->quickRegisterPage();
  ASSERT_TRUE(waitFor([&] { return !reg->nameField->text.empty(); }));
  reg->passwordField->userEditText("secret1");
  reg->agreementCheckBox->userTap();
  window->registerAccount("", "secret1");
  ASSERT_TRUE(waitFor([&] { return calls.failures.size() == 3; }));
  EXPECT_EQ(calls.failures[2], std::make_pair(std::string("注册失败"), std::string("-8")));

  // No server at all: "服务器错误" and "501". The player types again: a
  // press on the same button far past a double click.
  settings.set(kApiHostOption, "127.0.0.1:" + std::to_string(vorel::test::closedLoopbackPort()));
  clock.advance(std::chrono::seconds(2));
  signInWithPassword("player1", "demo123");
  ASSERT_TRUE(waitFor([&] { return calls.failures.size() == 4; }));
  EXPECT_EQ(calls.failures[3], std::make_pair(std::string("服务器错误"), std::string("501")));

  EXPECT_TRUE(calls.successes.empty());
  EXPECT_TRUE(window->screen().showing());
  EXPECT_EQ(shownWindow(), window);
}

// A double click on 登录 whose first press is refused quickly: the refusal
// makes the button live again before the second press comes, which is still
// the same click and sends nothing. A press past the double-click time sends.
TEST_F(LoginWindowTest, TheSecondPressOfADoubleClickSendsNothingEvenAfterAQuickRefusal) {
  open();
  signInWithPassword("player1", "wrong-password");
  ASSERT_TRUE(waitFor([&] { return calls.failures.size() == 1; }));
  ASSERT_FALSE(window->hudShowing());
  UiNode* button = window->passwordPage()->findAs<UiNode>("pwd.loginBtn");
  clock.advance(std::chrono::milliseconds(150));
  button->userTap();
  // A sign-in sent shows the HUD at once.
  EXPECT_FALSE(window->hudShowing());
  EXPECT_EQ(requestsTo("login/dologin"), 1u);

  clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(button->userTap());
  EXPECT_TRUE(window->hudShowing());
  ASSERT_TRUE(waitFor([&] { return calls.failures.size() == 2; }));
  EXPECT_EQ(requestsTo("login/dologin"), 2u);
}

TEST_F(LoginWindowTest, AutoLoginUsesTheSavedAccountOnlyWhenItMay) {
  struct Case {
    uint64_t loginStyle;
    bool notAutoLogin;
    const char* password;  // a phone-code sign-in keeps none
    bool signsIn;
  } cases[] = {{1, false, "demo123", true},
               {1, true, "demo123", false},
               {2, false, "demo123", false},
               {0, false, "demo123", false},
               {1, false, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.loginStyle << " notAuto " << c.notAutoLogin << " password '"
                                    << c.password << "'");
    SessionStore& session = parts.session;
    session.setUserName("player1");
    session.setPassword(c.password);
    session.setLoginStyle(c.loginStyle);
    session.setIsNotAutoLogin(c.notAutoLogin);
    size_t before = requestsTo("login/dologin");
    size_t proposals = requestsTo("login/oneRegister");
    open();
    EXPECT_EQ(window->hudShowing(), c.signsIn);
    // The window's own first request has arrived by the time it is recorded.
    ASSERT_TRUE(waitFor([&] { return requestsTo("login/oneRegister") > proposals; }));
    if (c.signsIn) {
      ASSERT_TRUE(waitFor([&] { return requestsTo("login/dologin") == before + 1; }));
      EXPECT_EQ(standIns->requestsTo("login/dologin").back().field("z"), "player1");
    } else {
      RunLoop::main().runFor(50ms);
      EXPECT_EQ(requestsTo("login/dologin"), before);
    }
    // The saved account is offered on the password page either way.
    EXPECT_EQ(window->passwordPage()->nameField->text, "player1");
    window->screen().close();
    window.reset();
  }
}

TEST_F(LoginWindowTest, ClosingTheWindowBeforeASignInIsACancel) {
  open();
  ASSERT_TRUE(window->screen().showing());
  // What the window manager's close button does.
  screens.close(window->screen());
  ASSERT_EQ(calls.failures.size(), 1u);
  EXPECT_EQ(calls.failures[0], std::make_pair(std::string("取消登录"), std::string(LoginWindow::kCancelledCode)));
  EXPECT_TRUE(calls.successes.empty());
  EXPECT_EQ(shownWindow(), nullptr);
}

class LoginWindowRealNameTest : public LoginWindowTest {
  std::vector<std::string> standInArguments() const override {
    return {"--login-rz", "1", "--login-must-rz", "--notice", "今日22点停服维护", "--notice-id", "5"};
  }
};

TEST_F(LoginWindowRealNameTest, TheRealNameCheckThenTheNoticeThenTheChooser) {
  open();
  signInWithPassword("player1", "demo123");
  ASSERT_TRUE(waitForSignIn());
  EXPECT_EQ(window->realNamePanel(), nullptr) << "the panel shows a second after the reply";
  clock.advance(LoginWindow::kChainDelay);
  auto rz = window->realNamePanel();
  ASSERT_NE(rz, nullptr);
  EXPECT_TRUE(rz->showing());
  // Mandatory: no way round the check.
  EXPECT_TRUE(rz->closeButton->hidden);
  EXPECT_EQ(rz->commitButtonX, 15);

  ASSERT_TRUE(rz->commitButton->userTap());
  EXPECT_TRUE(sawToast("请输入姓名"));
  EXPECT_EQ(requestsTo("login/idcheck"), 0u);

  // The detail link opens the web panel over the real-name panel.
  ASSERT_TRUE(rz->findAs<UiNode>("realName.detailBtn")->userTap());
  ASSERT_NE(window->webView(), nullptr);
  EXPECT_TRUE(window->webView()->showing());
  EXPECT_EQ(window->webView()->webView->currentUrl(), apiBaseUrl(settings) + "Agreement/Information2");
  EXPECT_TRUE(window->webView()->moreButton->hidden);
  ASSERT_TRUE(window->webView()->findAs<UiNode>("web.backBtn")->userTap());
  EXPECT_FALSE(window->webView()->showing());

  rz->nameField->userEditText("张三");
  rz->codeField->userEditText("110101199001011234");
  ASSERT_TRUE(rz->commitButton->userTap());
  ASSERT_TRUE(waitFor([&] { return window->notice() && window->notice()->showing(); }));
  EXPECT_FALSE(rz->showing());
  EXPECT_EQ(window->notice()->textView->text, "今日22点停服维护");
  EXPECT_EQ(requestsTo("loginxiao/xiaohao"), 0u) << "the chooser waits for the notice to close";
  auto stored = parts.session.noticeId();
  ASSERT_TRUE(stored && stored->string());
  EXPECT_EQ(*stored->string(), "5");

  ASSERT_TRUE(window->notice()->findAs<UiNode>("notice.closeBtn")->userTap());
  EXPECT_FALSE(window->notice()->showing());
  pickFirstSubAccount();
  ASSERT_TRUE(waitFor([&] { return !parts.session.subUserName().empty(); }));
  clock.advance(LoginWindow::kSlideOut);
  ASSERT_EQ(calls.successes.size(), 1u);
  // The check's own status, not the sign-in's.
  EXPECT_EQ(calls.successes[0].realNameStatus, "2");
  EXPECT_EQ(roadOf(standIns->requests()),
            (std::vector<std::string>{"login/dologin", "login/idcheck", "Sdkmsg/getmsg", "loginxiao/xiaohao",
                                      "Index/adddllog"}));
  clock.advance(LoginWindow::kFadeOut);

  // The same notice is not shown at the next login.
  calls = {};
  // The window signs in again by itself with the stored password (its
  // login button inert while that request is out).
  open();
  EXPECT_FALSE(window->passwordPage()->findAs<UiNode>("pwd.loginBtn")->userTap());
  ASSERT_TRUE(waitForSignIn());
  clock.advance(LoginWindow::kChainDelay);
  ASSERT_NE(window->realNamePanel(), nullptr);
  window->realNamePanel()->nameField->userEditText("张三");
  window->realNamePanel()->codeField->userEditText("110101199001011234");
  window->realNamePanel()->commitButton->userTap();
  ASSERT_TRUE(waitFor([&] { return window->subAccountChooser() && window->subAccountChooser()->showing(); }));
  EXPECT_TRUE(window->notice() == nullptr || !window->notice()->showing());
  EXPECT_EQ(requestsTo("login/dologin"), 2u) << "one sign-in for each window";
}

class LoginWindowRefusalsTest : public LoginWindowTest {
  std::vector<std::string> standInArguments() const override { return {"--sub-login-refused", "--sms-refused"}; }
};

TEST_F(LoginWindowRefusalsTest, ARefusedSubAccountLoginClosesTheChooserBackToThePages) {
  open();
  signInWithPassword("player1", "demo123");
  ASSERT_TRUE(waitForSignIn());
  clock.advance(LoginWindow::kChainDelay);
  pickFirstSubAccount();
  ASSERT_TRUE(waitFor([&] { return screens.currentAlert() != nullptr; }));
  const UiAlert* alert = screens.currentAlert();
  EXPECT_EQ(alert->title, "提示");
  EXPECT_EQ(alert->message, "该小号暂不能登录");
  ASSERT_EQ(alert->buttons.size(), 1u);
  EXPECT_EQ(alert->buttons[0].title, "确定");
  screens.pressAlertButton(0);
  EXPECT_FALSE(window->subAccountChooser()->showing());
  EXPECT_TRUE(window->subAccountChooser()->dataSource.empty());
  EXPECT_FALSE(window->loginView()->hidden);
  EXPECT_TRUE(window->screen().showing());
  clock.advance(5s);
  EXPECT_TRUE(calls.successes.empty());
  // The nickname picked stays, as the values of the sign-in do.
  EXPECT_EQ(parts.session.subAccountNickname, "小号1");
}

TEST_F(LoginWindowRefusalsTest, ARefusedCodeRequestFreesTheButtonAtOnce) {
  open();
  auto phone = window->phonePage();
  phone->phoneNumberField->userEditText("1380013800");
  ASSERT_TRUE(phone->codeButton->userTap());
  EXPECT_TRUE(sawToast("请检查手机号"));
  EXPECT_EQ(requestsTo("Sdkhome/yzm"), 0u);
  phone->phoneNumberField->userEditText("13800138000");
  ASSERT_TRUE(phone->codeButton->userTap());
  ASSERT_TRUE(waitFor([&] { return sawToast("发送过于频繁，请稍后再试"); }));
  EXPECT_FALSE(phone->codeButton->counting());
  EXPECT_TRUE(phone->codeButton->enabled);
  EXPECT_EQ(phone->codeButton->text, "获取验证码");
  EXPECT_TRUE(phone->codeButton->userTap());
}

TEST_F(LoginWindowTest, TheCodeButtonCountsThirtySecondsDown) {
  open();
  auto phone = window->phonePage();
  phone->phoneNumberField->userEditText("13800138000");
  ASSERT_TRUE(phone->codeButton->userTap());
  EXPECT_FALSE(phone->codeButton->userTap()) << "no second request while the first is out";
  ASSERT_TRUE(waitFor([&] { return phone->codeButton->counting(); }));
  EXPECT_TRUE(sawToast("验证码已发送"));
  auto request = standIns->requestsTo("Sdkhome/yzm").at(0);
  EXPECT_EQ(request.field("sj"), "13800138000");
  EXPECT_EQ(request.field("type"), "8");
  EXPECT_EQ(phone->codeButton->text, "剩余30秒");
  EXPECT_FALSE(phone->codeButton->userTap());
  // The count survives switching pages.
  window->showSignInPage(LoginWindow::kPasswordTag);
  clock.advance(29s);
  EXPECT_EQ(phone->codeButton->text, "剩余1秒");
  EXPECT_FALSE(phone->codeButton->userTap());
  clock.advance(1s);
  EXPECT_FALSE(phone->codeButton->counting());
  EXPECT_EQ(phone->codeButton->text, "重新获取");
  EXPECT_TRUE(phone->codeButton->userTap());
  ASSERT_TRUE(waitFor([&] { return requestsTo("Sdkhome/yzm") == 2; }));
}

TEST_F(LoginWindowTest, PageButtonsAndHandScrollingAgreeAndAgreementsOpenAsPages) {
  open();
  EXPECT_EQ(window->currentTag(), LoginWindow::kPhoneTag);
  struct Step {
    int tag;
    size_t page;
  } steps[] = {{11, 1}, {11, 1}, {12, 2}, {10, 0}, {9, 0}, {13, 0}};
  for (const Step& s : steps) {
    window->showSignInPage(s.tag);
    EXPECT_EQ(window->screen().findAs<UiPager>("scrollView")->current, s.page) << s.tag;
  }
  ASSERT_TRUE(window->screen().findAs<UiPager>("scrollView")->userShowPage(2));
  EXPECT_EQ(window->currentTag(), LoginWindow::kRegisterTag);
  UiNode* indicator = window->screen().find("indicator");
  EXPECT_DOUBLE_EQ(indicator->frame.centerX(), window->screen().find("pageBtn12")->frame.centerX());

  ASSERT_TRUE(window->quickRegisterPage()->findAs<UiNode>("random.privacyAgreement")->userTap());
  ASSERT_EQ(window->screen().pages().size(), 2u);
  EXPECT_EQ(window->screen().pages().back().title, "隐私协议");
  window->screen().back();
  ASSERT_TRUE(window->passwordPage()->findAs<UiNode>("pwd.userAgreement")->userTap());
  EXPECT_EQ(window->screen().pages().back().title, "用户协议");
  auto* web = window->screen().findAs<UiWebView>("webView");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->currentUrl(), apiUrl("Agreement/xieyi", settings));
  window->screen().back();
  // Back on the first page leaves the window where it is: the game waits
  // for a sign-in.
  window->screen().back();
  EXPECT_TRUE(window->screen().showing());
}

// What the player sees as the window comes and goes: the panel springs in
// from 600 points above while the game dims, and at the end drops 600
// points before the dimming goes and the window closes.
TEST_F(LoginWindowTest, ThePanelSpringsInWhileTheGameDimsAndDropsOutBeforeTheWindowGoes) {
  double now = 100;
  overlays.setClock([&] { return now; });
  // The dimming as the frames drawn every 50 ms show it.
  auto dimAfter = [&](double seconds) {
    double level = overlays.dimLevel();
    for (double t = 0.05; t <= seconds + 1e-9; t += 0.05) {
      now += 0.05;
      level = overlays.dimLevel();
    }
    return level;
  };
  open();
  EXPECT_EQ(window->loginView()->frame.y, 30 - LoginWindow::kSlideDistance) << "it starts above the window";
  EXPECT_DOUBLE_EQ(dimAfter(0), 0);
  EXPECT_NEAR(dimAfter(0.25), 0.5, 0.01);
  clock.advance(16ms);
  clock.advance(60ms);
  const double onTheWay = window->loginView()->frame.y;
  EXPECT_GT(onTheWay, -570 + 100);
  EXPECT_LT(onTheWay, 30);
  EXPECT_NEAR(dimAfter(0.25), 1, 1e-9);
  clock.advance(600ms);
  EXPECT_EQ(window->loginView()->frame.y, 30);

  SubAccountChoice picked;
  picked.username = "player1_1";
  picked.login_time = "1700000000";
  window->finishLoginAsSubAccount(picked);
  clock.advance(16ms);
  clock.advance(100ms);
  EXPECT_GT(window->loginView()->frame.y, 30 + 100) << "the panel drops out";
  EXPECT_TRUE(calls.successes.empty()) << "the login ends once the panel is out";
  clock.advance(LoginWindow::kSlideOut);
  ASSERT_EQ(calls.successes.size(), 1u);
  EXPECT_EQ(window->loginView()->frame.y, 30 + LoginWindow::kSlideDistance);
  // The game brightens while the window is still there, then it goes.
  EXPECT_NEAR(dimAfter(0.15), 0.5, 0.01);
  EXPECT_TRUE(window->screen().showing());
  EXPECT_NEAR(dimAfter(0.15), 0, 1e-9);
  clock.advance(LoginWindow::kFadeOut);
  EXPECT_FALSE(window->screen().showing());
}


class LoginWindowHeadImageTest : public LoginWindowTest {
  std::vector<std::string> standInArguments() const override { return {"--sub-head-image", "avatar-1.png"}; }
};

// The chooser's picture goes to the publisher's picture cache in the
// caches folder of the folders the parts were made with.
TEST_F(LoginWindowHeadImageTest, TheChoosersPictureIsKeptUnderTheDataRootOfItsParts) {
  open();
  signInWithPassword("player1", "demo123");
  ASSERT_TRUE(waitForSignIn());
  clock.advance(LoginWindow::kChainDelay);
  ASSERT_TRUE(waitFor([&] {
    auto chooser = window->subAccountChooser();
    if (!chooser || !chooser->iconView) return false;
    const UiImage::State state = chooser->iconView->state;
    return state == UiImage::State::Loaded || state == UiImage::State::Failed;
  }));
  const UiImage& icon = *window->subAccountChooser()->iconView;
  ASSERT_EQ(icon.state, UiImage::State::Loaded);
  EXPECT_EQ(icon.url, "http://" + standIns->publisherHost() + "/pictures/avatar-1.png");
  const std::string folder = home.path() + "/Library/Caches/publisher-images/";
  EXPECT_EQ(icon.path.substr(0, folder.size()), folder);
  EXPECT_EQ(access(icon.path.c_str(), R_OK), 0) << icon.path;
}

}  // namespace
}  // namespace vorel::publisher::test
