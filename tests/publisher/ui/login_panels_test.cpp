// The account panels against the local stand-in: the reset-password panel
// of the password page (on the login panel, no cover), and the bind and
// unbind panels on a cover as the user centre shows them.

#include <gtest/gtest.h>

#include "publisher/ui/account_panels.h"
#include "tests/publisher/login/login_fixture.h"

namespace vorel::publisher::test {
namespace {

// Drives the reset panel through a refused code and then an accepted one. Each commit is answered
// later, so the toast is waited for before the panel's state is checked.
TEST_F(LoginWindowTest, TheResetPanelOfThePasswordPageKeepsItsInputWhenRefusedAndClosesLaterWhenAccepted) {
  open();
  window->showSignInPage(LoginWindow::kPasswordTag);
  ASSERT_TRUE(window->passwordPage()->findAs<UiNode>("pwd.forgetBtn")->userTap());
  auto forget = window->passwordPage()->passwordResetPanel();
  ASSERT_TRUE(forget->showing());
  // With no cover set, the panel hangs directly on the login view, which is why that view must
  // still be visible after the close.
  EXPECT_EQ(forget->root()->parent(), window->loginView());

  forget->phoneNumberField->userEditText("13800138000");
  forget->passwordField->userEditText("newpass1");
  EXPECT_TRUE(forget->passwordField->secure);
  ASSERT_TRUE(forget->showPasswordButton->userTap());
  EXPECT_FALSE(forget->passwordField->secure);
  forget->codeField->userEditText("000000");
  ASSERT_TRUE(forget->findAs<UiNode>("forget.commitBtn")->userTap());
  ASSERT_TRUE(waitFor([&] { return sawToast("验证码错误"); }));
  EXPECT_TRUE(forget->showing());
  EXPECT_EQ(forget->phoneNumberField->text, "13800138000");

  // Only the code is typed again. The phone and password must come from the fields kept after the
  // refusal, and the request checked below shows that they did.
  forget->codeField->userEditText("123456");
  ASSERT_TRUE(forget->findAs<UiNode>("forget.commitBtn")->userTap());
  ASSERT_TRUE(waitFor([&] { return sawToast("密码修改成功"); }));
  EXPECT_TRUE(forget->showing()) << "the message shows before the panel goes";
  // The close runs on the test's clock, so the panel stays up until the clock is advanced by the
  // full delay.
  clock.advance(PasswordResetPanel::kCloseDelay);
  EXPECT_FALSE(forget->showing());
  EXPECT_FALSE(window->loginView()->hidden) << "without a cover the login panel stays";
  EXPECT_TRUE(forget->phoneNumberField->text.empty());
  EXPECT_TRUE(forget->passwordField->text.empty());
  // The last request is the accepted commit, with code 123456 rather than the refused 000000.
  auto request = standIns->requestsTo("Sdkhome/forgetpassword").back();
  EXPECT_EQ(request.field("phone"), "13800138000");
  EXPECT_EQ(request.field("yzm"), "123456");
  EXPECT_EQ(request.field("password"), "***") << "the stand-in keeps no password";
}

// Runs both panels in turn on one cover. Each success must call onFinished, close the panel and
// hide the cover.
TEST_F(LoginWindowTest, BindAndUnbindOnACover) {
  auto screen = std::make_shared<UiScreen>("centre");
  screen->push("", makeView("centreRoot", {0, 0, 375, 667}));
  screens.show(screen);
  UiNode* cover = screen->top()->root->add(makeView("cover", {0, 0, 375, 667}, UiColor::black(0.4)));
  parts.session.setUserName("player1");

  auto bind = BindPhonePanel::make(parts);
  // The panel gets a raw pointer, so the shared screen has to stay alive while the panel is in
  // use.
  bind->screen = screen.get();
  bind->timers = &clock;
  bind->cover = cover;
  std::vector<std::string> masked;
  bind->onFinished = [&](const std::string& phone) { masked.push_back(phone); };
  bind->addTo(*cover);
  // Ten digits, one short of a mobile number. The toast is checked straight after the tap, without
  // waiting.
  bind->phoneNumberField->userEditText("1380013800");
  ASSERT_TRUE(bind->findAs<UiNode>("bang.commitBtn")->userTap());
  EXPECT_TRUE(sawToast("请输入正确的手机号"));
  bind->phoneNumberField->userEditText("13812345678");
  bind->codeField->userEditText("123456");
  ASSERT_TRUE(bind->findAs<UiNode>("bang.commitBtn")->userTap());
  ASSERT_TRUE(waitFor([&] { return !masked.empty(); }));
  // The callback gets the masked number: the first three and last four digits stay, so 13812345678
  // becomes 138****5678.
  EXPECT_EQ(masked, std::vector<std::string>{"138****5678"});
  EXPECT_FALSE(bind->showing());
  EXPECT_TRUE(cover->hidden);
  // Index 0 is already the full number, which shows that the ten-digit attempt sent no request.
  auto bound = standIns->requestsTo("Sdkhome/bdtel").at(0);
  EXPECT_EQ(bound.field("username"), "player1");
  EXPECT_EQ(bound.field("tel"), "13812345678");
  EXPECT_EQ(bound.field("newcode"), "123456");

  // The finished bind hid the cover, so it is shown again for the next panel.
  cover->hidden = false;
  auto unbind = UnbindPhonePanel::make(parts);
  unbind->screen = screen.get();
  unbind->timers = &clock;
  unbind->cover = cover;
  int unbound = 0;
  unbind->onFinished = [&] { ++unbound; };
  unbind->addTo(*cover);
  ASSERT_TRUE(unbind->codeButton->userTap());
  ASSERT_TRUE(waitFor([&] { return unbind->codeButton->counting(); }));
  auto code = standIns->requestsTo("Sdkhome/yzm").at(0);
  // The phone field goes out empty; the request names the account by its user name.
  EXPECT_EQ(code.field("sj"), "");
  EXPECT_EQ(code.field("username"), "player1");
  EXPECT_EQ(code.field("type"), "7");
  unbind->codeField->userEditText("999999");
  ASSERT_TRUE(unbind->findAs<UiNode>("jie.commitBtn")->userTap());
  ASSERT_TRUE(waitFor([&] { return sawToast("验证码错误"); }));
  EXPECT_EQ(unbound, 0);
  EXPECT_TRUE(unbind->showing());
  unbind->codeField->userEditText("123456");
  ASSERT_TRUE(unbind->findAs<UiNode>("jie.commitBtn")->userTap());
  ASSERT_TRUE(waitFor([&] { return unbound == 1; }));
  EXPECT_FALSE(unbind->showing());
  EXPECT_TRUE(cover->hidden);
  screen->close();
}

}  // namespace
}  // namespace vorel::publisher::test
