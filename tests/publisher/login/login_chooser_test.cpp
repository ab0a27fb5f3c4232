// The sub-account chooser's add alert and the real-name panel that may be
// closed, against the local stand-in.

#include <gtest/gtest.h>

#include "tests/publisher/login/login_fixture.h"

namespace vorel::publisher::test {
namespace {

// The name is checked when the alert is confirmed, so a refused name brings a toast and no
// request. The eight-letter name is the longest that is sent.
TEST_F(LoginWindowTest, AddingASubAccountTakesOneToEightCharacters) {
  open();
  signInWithPassword("player1", "demo123");
  ASSERT_TRUE(waitForSignIn());
  // The step after sign-in waits on the fake clock, so nothing follows until it is advanced.
  clock.advance(LoginWindow::kChainDelay);
  ASSERT_TRUE(waitFor([&] { return window->subAccountChooser() && !window->subAccountChooser()->dataSource.empty(); }));
  auto chooser = window->subAccountChooser();
  EXPECT_EQ(chooser->nameLabel->text, "player1");
  struct Case {
    size_t button;
    const char* name;
    bool sent;
  } cases[] = {{0, "小号二", false}, {1, "", false}, {1, "abcdefghi", false}, {1, "abcdefgh", true}};
  // Running count of the requests expected so far; comparing it after each case also catches one
  // sent for a refused name.
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Toasts pile up in the recorder, so an earlier case's message would otherwise count for this
    // one.
    recording->toasts.clear();
    ASSERT_TRUE(chooser->findAs<UiNode>("sub.addBtn")->userTap());
    const UiAlert* alert = screens.currentAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "添加新小号");
    EXPECT_TRUE(alert->hasTextEntry);
    EXPECT_EQ(alert->placeholder, "名称不能超过8个字符");
    ASSERT_EQ(alert->buttons.size(), 2u);
    EXPECT_EQ(alert->buttons[0].style, UiAlertButton::Style::Destructive);
    screens.pressAlertButton(c.button, c.name);
    if (c.sent) {
      ++sent;
      // The list held one account, and the new one is appended as row 1.
      ASSERT_TRUE(waitFor([&] { return chooser->dataSource.size() == 2; }));
      EXPECT_EQ(chooser->tableView->rows.at(1).title, c.name);
      EXPECT_EQ(standIns->requestsTo("loginxiao/addxiaohao").back().field("x"), c.name);
    } else {
      // Button 0 cancels: even its valid name is dropped, and without a toast.
      EXPECT_EQ(sawToast("请输入有效字符"), c.button == 1);
    }
    EXPECT_EQ(requestsTo("loginxiao/addxiaohao"), sent);
  }
}

class LoginWindowOptionalRealNameTest : public LoginWindowTest {
  std::vector<std::string> standInArguments() const override { return {"--login-rz", "1"}; }
};

TEST_F(LoginWindowOptionalRealNameTest, ClosingTheRealNamePanelGoesOnWithoutTheCheck) {
  open();
  signInWithPassword("player1", "demo123");
  ASSERT_TRUE(waitForSignIn());
  clock.advance(LoginWindow::kChainDelay);
  auto rz = window->realNamePanel();
  ASSERT_NE(rz, nullptr);
  EXPECT_FALSE(rz->closeButton->hidden);
  EXPECT_EQ(rz->commitButtonX, 157.5);
  rz->nameField->userEditText("张三");
  ASSERT_TRUE(rz->closeButton->userTap());
  EXPECT_FALSE(rz->showing());
  // Closing discards the typed name as well as hiding the panel.
  EXPECT_TRUE(rz->nameField->text.empty());
  // The chooser still comes next, so closing the panel continues the chain instead of ending the
  // sign-in.
  pickFirstSubAccount();
  ASSERT_TRUE(waitFor([&] { return !parts.session.subUserName().empty(); }));
  clock.advance(LoginWindow::kSlideOut);
  ASSERT_EQ(calls.successes.size(), 1u);
  // No check was made: the sign-in's own status is reported.
  EXPECT_EQ(calls.successes[0].realNameStatus, "1");
  EXPECT_EQ(requestsTo("login/idcheck"), 0u);
  // No notice text: none shown, no notice id kept.
  EXPECT_TRUE(window->notice() == nullptr);
  EXPECT_FALSE(parts.session.noticeId().has_value());
  clock.advance(LoginWindow::kFadeOut);
}

}  // namespace
}  // namespace vorel::publisher::test
