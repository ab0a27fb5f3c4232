// Quick register and the companion app's quick login, against the local
// stand-in: the new account's picture is kept only when the player agrees,
// only in the player's own pictures folder and readable by the player
// alone; the companion app's return signs in only when this window asked
// for it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "publisher/sdk/sdk_facade.h"
#include "tests/publisher/login/login_fixture.h"

namespace vorel::publisher::test {
namespace {

// HOME and XDG_CONFIG_HOME of the test, put back afterwards.
class LoginRegisterTest : public LoginWindowTest {
 protected:
  void SetUp() override {
    LoginWindowTest::SetUp();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = getenv(name);
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", home.file("player").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(home.file("player"));
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    LoginWindowTest::TearDown();
  }
  // Registers on the third page; the proposed name stays.
  void registerWithPassword(const std::string& password) {
    window->showSignInPage(LoginWindow::kRegisterTag);
    auto page = window->quickRegisterPage();
    ASSERT_TRUE(waitFor([&] { return !page->nameField->text.empty(); }));
    ASSERT_TRUE(page->passwordField->userEditText(password));
    ASSERT_TRUE(page->agreementCheckBox->userTap());
    ASSERT_TRUE(page->findAs<UiNode>("random.loginBtn")->userTap());
    ASSERT_TRUE(waitFor([&] { return screens.currentAlert() != nullptr; }));
    EXPECT_EQ(screens.currentAlert()->title, "保存账号截图");
  }
  std::vector<std::string> picturesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path());
    return files;
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

void installFakeCapture(PublisherParts& parts) {
  parts.captureScreen = [](UiScreen&, RgbaImage* out) {
    out->width = 4;
    out->height = 2;
    out->pixels.assign(4 * 2 * 4, 0x80);
    return true;
  };
}

TEST_F(LoginRegisterTest, AcceptedPictureGoesPrivatelyToThePicturesFolderThenTheNewAccountSignsIn) {
  installFakeCapture(parts);
  open();
  registerWithPassword("secret1");
  std::string account = window->quickRegisterPage()->nameField->text;
  screens.pressAlertButton(1);
  std::vector<std::string> files = picturesIn(home.file("player/Pictures"));
  ASSERT_EQ(files.size(), 1u);
  struct stat info {};
  ASSERT_EQ(stat(files[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(files[0], std::ios::binary);
  char signature[8] = {};
  in.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  EXPECT_TRUE(sawToast("注册成功，已截图"));

  // The sign-in follows a second later, with the new account.
  RunLoop::main().runFor(30ms);
  EXPECT_EQ(requestsTo("login/dologin"), 0u);
  clock.advance(LoginWindow::kAfterScreenshot);
  ASSERT_TRUE(waitForSignIn());
  EXPECT_EQ(standIns->requestsTo("login/dologin").at(0).field("z"), account);
  EXPECT_EQ(parts.session.userName(), account);
  EXPECT_EQ(parts.session.password(), "secret1");
}

TEST_F(LoginRegisterTest, TheConfiguredPicturesFolderIsUsedAndAnExistingPictureIsNeverOverwritten) {
  std::filesystem::create_directories(home.file("player/.config"));
  std::ofstream(home.file("player/.config/user-dirs.dirs")) << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                               "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(AccountPicture::picturesDir(), home.file("player/Bilder"));
  RgbaImage image;
  image.width = 1;
  image.height = 1;
  image.pixels = {1, 2, 3, 255};
  std::string error;
  std::string first = AccountPicture::savePicture(image, "account", &error);
  ASSERT_FALSE(first.empty()) << error;
  std::string second = AccountPicture::savePicture(image, "account", &error);
  ASSERT_FALSE(second.empty()) << error;
  EXPECT_NE(first, second);
  EXPECT_EQ(picturesIn(home.file("player/Bilder")).size(), 2u);
  struct stat info {};
  ASSERT_EQ(stat(home.file("player/Bilder").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "a folder made for the picture is the player's alone";
  // No picture, nothing written.
  EXPECT_TRUE(AccountPicture::savePicture(RgbaImage{}, "account", &error).empty());
  EXPECT_FALSE(error.empty());
}

TEST_F(LoginRegisterTest, DecliningOrNoPictureSignsInAtOnceAndKeepsNothing) {
  struct Case {
    bool capture;
    size_t button;
  } cases[] = {{true, 0}, {false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "capture " << c.capture << " button " << c.button);
    if (c.capture) installFakeCapture(parts);
    else parts.captureScreen = nullptr;
    // The account of the case before would sign in by itself.
    parts.session.setIsNotAutoLogin(true);
    size_t before = requestsTo("login/dologin");
    recording->toasts.clear();
    open();
    registerWithPassword("secret1");
    std::string account = window->quickRegisterPage()->nameField->text;
    screens.pressAlertButton(c.button);
    ASSERT_TRUE(waitFor([&] { return requestsTo("login/dologin") == before + 1; }));
    EXPECT_EQ(standIns->requestsTo("login/dologin").back().field("z"), account);
    EXPECT_FALSE(sawToast("注册成功，已截图"));
    EXPECT_TRUE(picturesIn(home.file("player/Pictures")).empty());
    window->screen().close();
    window.reset();
  }
}

TEST_F(LoginRegisterTest, TheCompanionAppsReturnSignsInOnlyForTheQuickLoginAsked) {
  SdkFacade sdk{floatingButton, parts};
  open();
  // A return nobody asked for changes nothing and signs nobody in.
  EXPECT_EQ(sdk.handleOpenURL("MelbixAliPayScheme7://MELBIX_QUICK&intruder&demo123"),
            SdkFacade::ReturnKind::Ignored);
  RunLoop::main().runFor(50ms);
  EXPECT_EQ(requestsTo("login/dologin"), 0u);
  EXPECT_EQ(parts.session.userName(), "");

  // Without the companion app its web page opens, with the channel.
  ASSERT_TRUE(window->companionLoginButton()->findAs<UiNode>("quick.boxBtn")->userTap());
  ASSERT_FALSE(recording->openedUrls.empty());
  EXPECT_EQ(recording->openedUrls.back(), companionAppPageUrl(settings) + "?ag=88");
  EXPECT_TRUE(parts.quickLogin.pending());

  EXPECT_EQ(sdk.handleOpenURL("MelbixAliPayScheme7://MELBIX_QUICK&player2&demo123"),
            SdkFacade::ReturnKind::QuickLogin);
  ASSERT_TRUE(waitForSignIn());
  EXPECT_EQ(standIns->requestsTo("login/dologin").at(0).field("z"), "player2");
  EXPECT_EQ(window->loginData().userName.str(), "player2");
}

// The picture the player keeps to sign in with again shows the password as
// typed: the field is unmasked while the picture is taken, masked again
// after it.
TEST_F(LoginRegisterTest, TheAccountPictureIsTakenWithThePasswordShown) {
  std::vector<bool> maskedAtCapture;
  parts.captureScreen = [&](UiScreen&, RgbaImage* out) {
    maskedAtCapture.push_back(window->quickRegisterPage()->passwordField->secure);
    out->width = 1;
    out->height = 1;
    out->pixels.assign(4, 0x80);
    return true;
  };
  open();
  registerWithPassword("secret1");
  EXPECT_EQ(maskedAtCapture, std::vector<bool>{false});
  EXPECT_TRUE(window->quickRegisterPage()->passwordField->secure) << "the field stays unmasked";
  screens.pressAlertButton(0);
}

// A quick double press on a page's button sends its request once: the
// button is inert while the request is out, and answers again after it.
TEST_F(LoginRegisterTest, ADoublePressSendsOneRequestPerPage) {
  struct Case {
    int tag;
    const char* path;
  } cases[] = {{LoginWindow::kPasswordTag, "login/dologin"},
               {LoginWindow::kPhoneTag, "Login/telregister"},
               {LoginWindow::kRegisterTag, "login/register"}};
  parts.session.setIsNotAutoLogin(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    open();
    window->showSignInPage(c.tag);
    SignInPage* page = nullptr;
    if (c.tag == LoginWindow::kPasswordTag) {
      auto password = window->passwordPage();
      ASSERT_TRUE(password->nameField->userEditText("player1"));
      ASSERT_TRUE(password->passwordField->userEditText("wrong-one"));
      page = password.get();
    } else if (c.tag == LoginWindow::kPhoneTag) {
      auto phone = window->phonePage();
      ASSERT_TRUE(phone->phoneNumberField->userEditText("13800138000"));
      ASSERT_TRUE(phone->codeField->userEditText("000000"));
      page = phone.get();
    } else {
      auto reg = window->quickRegisterPage();
      ASSERT_TRUE(waitFor([&] { return !reg->nameField->text.empty(); }));
      ASSERT_TRUE(reg->passwordField->userEditText("secret1"));
      page = reg.get();
    }
    ASSERT_TRUE(page->agreementCheckBox->userTap());
    const size_t before = requestsTo(c.path);
    EXPECT_TRUE(page->submitButton->userTap());
    EXPECT_FALSE(page->submitButton->userTap()) << "the second press was taken";
    // The answer (a refusal, or the save question) makes it answer again.
    ASSERT_TRUE(waitFor([&] { return !window->hudShowing(); }));
    EXPECT_EQ(requestsTo(c.path), before + 1);
    EXPECT_TRUE(page->submitButton->enabled);
    if (screens.currentAlert()) screens.pressAlertButton(0);
    window->screen().close();
    window.reset();
    RunLoop::main().runFor(20ms);
  }
}

}  // namespace
}  // namespace vorel::publisher::test
