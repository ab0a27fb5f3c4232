// The user centre's screens as models, headless, against the local
// stand-in of the publisher API (tests/standins/publisher_centre.py): the
// tab bar and its closing rules, the signed task page, the Mine tab's card,
// badge, switches and copy, and the lists it pushes with their paging.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/ui_web_view.h"
#include "publisher/center/bills_screen.h"
#include "publisher/center/coupon_centre.h"
#include "publisher/center/bookings_screen.h"
#include "publisher/center/sub_accounts_screen.h"
#include "publisher/center/user_centre.h"
#include "publisher/center/mine_tab.h"
#include "publisher/center/message_centre.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/session_store.h"
#include "publisher/core/login_signature.h"
#include "publisher/core/sdk_bundle.h"
#include "publisher/ui/floating_button.h"
#include "runtime/core/util/options.h"
#include "tests/support/main_loop.h"
#include "tests/support/stand_ins_process.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

using namespace std::chrono_literals;
using vorel::test::runMainLoopUntil;

class UserCentreTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  // Starts (or restarts) the stand-ins with these switches.
  void start(const std::vector<std::string>& switches) {
    standIns = std::make_unique<vorel::test::StandInsProcess>(switches);
    ASSERT_TRUE(standIns->running());
    SessionStore& session = parts.session;
    session.setUserName("alice");
    session.setGameID("7");
    session.setAppID("70");
    session.setChannelId("c9");
    session.subAccountId = 11;
    session.subAccountNickname = "小号一";
    settings.set(kApiHostOption, standIns->publisherHost());
    screens.reset();
    recording = std::make_shared<RecordingScreenPresenter>();
    screens.setPresenter(recording);
  }
  void TearDown() override {
    screens.reset();
    // Replies still on their way land before the stores go.
    RunLoop::main().runFor(20ms);
    settings.remove(kApiHostOption);
    settings.remove(kTaskAppKeyOption);
  }

  std::shared_ptr<UserCentre> openCentre() {
    auto centre = std::make_shared<UserCentre>(floatingButton, parts);
    centre->onLogout = [this] { ++logouts; };
    centre->present();
    return centre;
  }
  MineTab& mine(UserCentre& centre) { return static_cast<MineTab&>(*centre.tab(0)); }
  bool waitFor(const std::function<bool()>& done) { return runMainLoopUntil(done, 20s); }
  UiNode* node(UiScreen& screen, const char* name) { return screen.pages().back().root->find(name); }
  bool toasted(const std::string& text) {
    return std::find(recording->toasts.begin(), recording->toasts.end(), text) != recording->toasts.end();
  }
  // Waits for the list on the screen's top page to end its load.
  UiList& settledList(UiScreen& screen, size_t rows) {
    auto* list = screen.findAs<UiList>("tableView");
    EXPECT_NE(list, nullptr);
    EXPECT_TRUE(waitFor([&] { return list->rows.size() == rows && !list->footerRefreshing(); }))
        << list->rows.size() << " rows";
    return *list;
  }

  vorel::test::TempDir home;
  std::unique_ptr<vorel::test::StandInsProcess> standIns;
  std::shared_ptr<RecordingScreenPresenter> recording;
  // Shown again when a centre closes other than by a logout.
  Screens screens;  // what shows the screens, alerts and toasts
  GameOverlays overlays;  // what the button is drawn on
  ScreensOverGame screensOverGame{screens, overlays};
  FloatingButton floatingButton{overlays};
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  // What the centre's requests go through; outlives the centre.
  PublisherParts parts{screens, AppFolders::atRoot(home.path()), settings};
  int logouts = 0;
};

TEST_F(UserCentreTest, TaskPageIsSignedWithTheConfiguredKeyAndOneTimeStamp) {
  // Without a key the page is not made: no built-in key to fall back on.
  std::string error;
  EXPECT_FALSE(UserCentre::taskPageAddress(parts.session, settings, "1700000000", &error));
  EXPECT_NE(error.find(kTaskAppKeyOption), std::string::npos) << error;

  settings.set(kTaskAppKeyOption, "k3Y!abcdefgh");
  parts.session.setUserName("a b&c=d");
  parts.session.setDeviceIdentifier("ID-1");
  std::optional<std::string> address = UserCentre::taskPageAddress(parts.session, settings, "1700000000");
  ASSERT_TRUE(address);
  // The sign covers the raw values; the address escapes each of them.
  std::string sign = signing::md5Hex("username=a b&c=d&appkey=k3Y!abcdefgh&logintime=1700000000");
  EXPECT_EQ(*address, apiBaseUrl(settings) + "Agreement/rw?username=a%20b%26c%3Dd&device=ios&imel=ID-1&gameid=7"
                                       "&logintime=1700000000&sign=" + sign);
  EXPECT_EQ(UserCentre::servicePageAddress(parts.session, settings),
            apiBaseUrl(settings) + "sdkservicesdk/sdk_kefu_index?username=a%20b%26c%3Dd&type=ios&cpsId=c9&appid=70");

  // The tab bar signs once, with the time stamp it puts in the address.
  auto centre = openCentre();
  ASSERT_TRUE(centre->selectTab(2));
  auto* web = centre->centreScreen()->findAs<UiWebView>("webView");
  ASSERT_NE(web, nullptr);
  const std::string& url = web->currentUrl();
  const std::string& when = centre->taskTimestamp();
  EXPECT_NE(url.find("&logintime=" + when + "&"), std::string::npos) << url;
  EXPECT_NE(url.find("&sign=" + signing::md5Hex("username=a b&c=d&appkey=k3Y!abcdefgh&logintime=" + when)),
            std::string::npos)
      << url;
}

// Opening the centre asks only for the Mine tab's card: the welfare and
// strategy pages ask when their tab is first chosen, and once.
TEST_F(UserCentreTest, WelfareAndStrategyLoadWhenTheirTabFirstShows) {
  auto centre = openCentre();
  auto requests = [&](const char* path) { return standIns->requestsTo(path).size(); };
  ASSERT_TRUE(waitFor([&] { return requests("sdkhomexiao/index") == 1; }));
  RunLoop::main().runFor(std::chrono::milliseconds(300));
  EXPECT_EQ(requests("Sdkdetail/fuli"), 0u);
  EXPECT_EQ(requests("Sdkdetail/gonglue"), 0u);
  ASSERT_TRUE(centre->selectTab(1));
  ASSERT_TRUE(waitFor([&] { return requests("Sdkdetail/fuli") == 1; }));
  EXPECT_EQ(requests("Sdkdetail/gonglue"), 0u);
  // Swiped to, as by the pager.
  ASSERT_TRUE(centre->centreScreen()->findAs<UiPager>("tabs")->userShowPage(3));
  ASSERT_TRUE(waitFor([&] { return requests("Sdkdetail/gonglue") == 1; }));
  ASSERT_TRUE(centre->selectTab(1));
  ASSERT_TRUE(centre->selectTab(3));
  RunLoop::main().runFor(std::chrono::milliseconds(300));
  EXPECT_EQ(requests("Sdkdetail/fuli"), 1u) << "the page keeps what it loaded";
  EXPECT_EQ(requests("Sdkdetail/gonglue"), 1u);
}

TEST_F(UserCentreTest, TabBarOrderClosingRulesAndLogout) {
  floatingButton.hide();
  auto centre = openCentre();
  UiScreen& screen = *centre->centreScreen();
  auto* bar = screen.findAs<UiTabStrip>("tabBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->titles, (std::vector<std::string>{"我的", "福利", "任务", "攻略", "客服"}));
  EXPECT_EQ(bar->selectTitleColor, colorFromHexString("#4988FD"));
  // No task key: the task tab says so instead of loading anything.
  EXPECT_TRUE(bar->userSelect(2));
  EXPECT_EQ(screen.findAs<UiPager>("tabs")->current, 2u);
  EXPECT_NE(screen.find("noticeL"), nullptr);

  // A dismissal addressed to the tab bar only takes what is over it.
  mine(*centre).view()->findAs<UiCheckBox>("suspendStatusBtn")->userTap();
  ASSERT_NE(screens.currentAlert(), nullptr);
  centre->dismiss();
  EXPECT_EQ(screens.currentAlert(), nullptr);
  EXPECT_TRUE(screen.showing());
  centre->dismiss();
  EXPECT_TRUE(screen.showing()) << "ignored without a logout";

  // The service tab's back with no page history closes the centre and
  // brings the floating button back.
  EXPECT_TRUE(bar->userSelect(4));
  screen.back();
  EXPECT_FALSE(screen.showing());
  EXPECT_TRUE(overlays.floatingButton().visible);

  // Logout from the Mine tab: told once, closed, the button stays away.
  floatingButton.hide();
  auto second = openCentre();
  mine(*second).view()->find("logoutBtn")->userTap();
  EXPECT_EQ(logouts, 1);
  EXPECT_TRUE(second->closesOnDismiss);
  EXPECT_FALSE(second->centreScreen()->showing());
  EXPECT_FALSE(overlays.floatingButton().visible);
}

// The centre is the signed-in account's: after a logout, until the next
// sign-in, the floating button's tap opens none.
TEST_F(UserCentreTest, NoCentreOpensAfterALogoutUntilTheNextSignIn) {
  installUserCentre(floatingButton, parts);
  parts.session.signedOut = true;
  floatingButton.showUserCentre();
  EXPECT_TRUE(screens.shownScreens().empty());
  parts.session.signedOut = false;
  floatingButton.showUserCentre();
  ASSERT_EQ(screens.shownScreens().size(), 1u);
  screens.shownScreens().front()->close();
}

TEST_F(UserCentreTest, EveryTabButMineHasItsTitleAndABackThatClosesTheCentre) {
  struct Case {
    size_t tab;
    const char* title;  // empty: no navigation bar
  };
  const Case cases[] = {{0, ""}, {1, "福利"}, {2, "任务"}, {3, "攻略"}, {4, "客服"}};
  for (bool bySwipe : {false, true}) {
    floatingButton.hide();
    auto centre = openCentre();
    UiScreen& screen = *centre->centreScreen();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.title) + (bySwipe ? " swiped" : " tapped"));
      if (bySwipe) {
        ASSERT_TRUE(screen.findAs<UiPager>("tabs")->userShowPage(c.tab));
      } else {
        ASSERT_TRUE(screen.findAs<UiTabStrip>("tabBar")->userSelect(c.tab));
      }
      ASSERT_EQ(screen.top(), screen.first());
      EXPECT_EQ(screen.top()->title, c.title);
      EXPECT_EQ(screen.top()->showsBackButton, *c.title != 0);
      EXPECT_NE(describeScreen(screen).find(*c.title ? "\"" + std::string(c.title) + "\" <back" : "\"\"\n"),
                std::string::npos)
          << describeScreen(screen);
    }
    // The welfare and strategy tabs' back leaves the centre, and the
    // floating button comes back.
    const size_t leaveFrom = bySwipe ? 3 : 1;
    ASSERT_TRUE(centre->selectTab(leaveFrom));
    screen.back();
    EXPECT_FALSE(screen.showing());
    EXPECT_TRUE(overlays.floatingButton().visible);
  }
}

TEST_F(UserCentreTest, MineTabFillsTheCardAndReloadsWhenItShowsAgain) {
  auto centre = openCentre();
  MineTab& tab = mine(*centre);
  UiNode* view = tab.view();
  ASSERT_TRUE(waitFor([&] { return view->find("nameL")->text == "账号：alice"; }));
  EXPECT_EQ(view->find("nickL")->text, "阿星");
  EXPECT_EQ(view->find("subAccountName")->text, "小号名：小号一");
  EXPECT_EQ(view->find("coinBalance")->text, "12.5");
  EXPECT_EQ(view->find("voucherBalance")->text, "30");
  EXPECT_EQ(view->find("starCoinBalance")->text, "8");
  EXPECT_EQ(view->find("couponMoneyL")->text, "￥15");
  EXPECT_EQ(view->find("couponNumL")->text, "共3张");
  EXPECT_EQ(view->find("msgNumL")->text, "2");
  EXPECT_FALSE(view->find("msgNumL")->hidden);
  EXPECT_EQ(view->find("mobileTitleL")->text, "更换手机号");
  EXPECT_EQ(view->find("mobileL")->text, "138****0000");
  EXPECT_EQ(view->find("realNameStatus")->text, "未认证");

  auto homes = [&] { return standIns->requestsTo("sdkhomexiao/index"); };
  ASSERT_EQ(homes().size(), 1u) << "the first showing loads once";
  EXPECT_EQ(homes()[0].field("xiaohao_id"), "11");
  EXPECT_EQ(homes()[0].field("cpsId"), "c9");

  // A pushed screen popped, and a tab switch back, load the card again.
  tab.openVoucherBills();
  ASSERT_EQ(centre->centreScreen()->pages().size(), 2u);
  centre->centreScreen()->back();
  centre->selectTab(1);
  centre->selectTab(0);
  EXPECT_EQ(tab.loads(), 3);
  ASSERT_TRUE(waitFor([&] { return homes().size() == 3; }));

  // Copying puts the account and sub-account on the clipboard, then says so.
  view->find("copyBtn")->userTap();
  EXPECT_EQ(recording->clipboard, "账号：alice\n小号一");
  EXPECT_TRUE(waitFor([&] { return toasted("账号复制成功"); }));

  // No bound phone: reset password asks for one first.
  tab.setPhoneBound(false);
  EXPECT_EQ(view->find("mobileL")->text, "去绑定");
  view->find("forgetBtn")->userTap();
  EXPECT_TRUE(toasted("请先绑定手机号"));
}

// The card's pictures come from the addresses of the home reply, through
// the image cache; without a VIP picture the pay-level picture takes its
// place, and an avatar that does not load leaves the placeholder.
TEST_F(UserCentreTest, MineTabLoadsTheAvatarAndBadgesFromTheirAddresses) {
  struct Case {
    std::vector<std::string> switches;
    bool avatarLoads;
    bool badges;
  } cases[] = {{{}, true, true}, {{"--centre-avatar", "broken.png", "--centre-no-badges"}, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches.empty() ? "default" : c.switches[1]);
    start(c.switches);
    auto centre = openCentre();
    UiNode* view = mine(*centre).view();
    auto* avatar = view->findAs<UiImage>("iconView");
    ASSERT_TRUE(waitFor([&] {
      return avatar->state == UiImage::State::Loaded || avatar->state == UiImage::State::Failed;
    }));
    EXPECT_EQ(avatar->state == UiImage::State::Loaded, c.avatarLoads);
    EXPECT_EQ(avatar->placeholderPath, sdkbundle::imageFile(parts.folders.bundle(), "pv_noPic.png"));
    EXPECT_EQ(standIns->requestsTo(c.avatarLoads ? "pictures/avatar-1.png" : "pictures/broken.png").size(), 1u);
    if (c.avatarLoads) {
      EXPECT_EQ(avatar->shownPath(), avatar->path);
      EXPECT_TRUE(std::filesystem::is_regular_file(avatar->path)) << avatar->path;
    } else {
      EXPECT_EQ(avatar->shownPath(), avatar->placeholderPath);
    }
    auto* vip = view->findAs<UiImage>("vipPic");
    auto* pay = view->findAs<UiImage>("payPic");
    EXPECT_EQ(vip->hidden, !c.badges);
    EXPECT_EQ(pay->hidden, !c.badges);
    EXPECT_EQ(pay->frame.x, vip->frame.x + (c.badges ? 60 : 5));
    if (c.badges) {
      ASSERT_TRUE(waitFor([&] {
        return vip->state == UiImage::State::Loaded && pay->state == UiImage::State::Loaded;
      }));
      EXPECT_NE(vip->url.find("/pictures/vip.png"), std::string::npos);
      EXPECT_NE(pay->url.find("/pictures/pay-1.png"), std::string::npos);
    }
    screens.reset();
  }
}

TEST_F(UserCentreTest, AccountPanelsOpenOnTheCoverAndCloseWithIt) {
  auto centre = openCentre();
  MineTab& tab = mine(*centre);
  UiNode* view = tab.view();
  ASSERT_TRUE(waitFor([&] { return view->find("mobileL")->text == "138****0000"; }));
  auto covered = [&] { return view->find("coverView") != nullptr; };

  // Dismissing the real-name panel is no success, and takes the cover away.
  view->find("realNameButton")->userTap();
  ASSERT_TRUE(covered());
  ASSERT_NE(view->find("realName.nameF"), nullptr);
  ASSERT_TRUE(view->find("realName.closeBtn")->userTap());
  EXPECT_FALSE(covered());
  EXPECT_FALSE(tab.realNameStatus());

  // Binding a phone: the number goes to the server, the row shows it
  // masked, and the panel and cover go.
  tab.setPhoneBound(false);
  view->find("bindPhoneButton")->userTap();
  ASSERT_TRUE(covered());
  auto* phone = view->findAs<UiTextField>("bang.numF");
  auto* code = view->findAs<UiTextField>("bang.codeF");
  ASSERT_NE(phone, nullptr);
  ASSERT_NE(code, nullptr);
  // The panel's own checks speak over the centre.
  phone->userEditText("1381234567");
  ASSERT_TRUE(view->find("bang.commitBtn")->userTap());
  EXPECT_TRUE(toasted("请输入正确的手机号"));
  EXPECT_TRUE(covered());
  phone->userEditText("13812345678");
  code->userEditText("123456");
  ASSERT_TRUE(view->find("bang.commitBtn")->userTap());
  ASSERT_TRUE(waitFor([&] { return toasted("绑定成功"); }));
  EXPECT_EQ(view->find("mobileL")->text, "138****5678");
  EXPECT_TRUE(tab.isPhoneBound());
  EXPECT_FALSE(covered());
  ASSERT_EQ(standIns->requestsTo("Sdkhome/bdtel").size(), 1u);
  EXPECT_EQ(standIns->requestsTo("Sdkhome/bdtel")[0].field("tel"), "13812345678");

  // Bound: the same row offers unbinding; its close button only closes.
  view->find("bindPhoneButton")->userTap();
  ASSERT_NE(view->find("jie.codeF"), nullptr);
  ASSERT_TRUE(view->find("jie.closeBtn")->userTap());
  EXPECT_FALSE(covered());
  EXPECT_TRUE(tab.isPhoneBound());
}

TEST_F(UserCentreTest, MineTabWithoutASubAccountAndWithARefusedHome) {
  start({"--centre-refuse", "sdkhomexiao/index"});
  parts.session.subAccountId.reset();
  auto centre = openCentre();
  ASSERT_TRUE(waitFor([&] { return toasted("拒绝：sdkhomexiao/index"); }));
  auto homes = standIns->requestsTo("sdkhomexiao/index");
  ASSERT_EQ(homes.size(), 1u);
  for (auto& [key, value] : homes[0].form) EXPECT_NE(key, "xiaohao_id");
  EXPECT_EQ(mine(*centre).view()->find("nickL")->text, "昵称") << "the card keeps what it showed";
}

TEST_F(UserCentreTest, SwitchesStoreAutoLoginAndAskBeforeHidingTheFloatingButton) {
  auto centre = openCentre();
  UiNode* view = mine(*centre).view();
  auto* autoLogin = view->findAs<UiCheckBox>("autoLoginBtn");
  EXPECT_TRUE(autoLogin->checked);
  autoLogin->userTap();
  EXPECT_TRUE(parts.session.isNotAutoLogin());
  autoLogin->userTap();
  EXPECT_FALSE(parts.session.isNotAutoLogin());

  auto* suspend = view->findAs<UiCheckBox>("suspendStatusBtn");
  suspend->userTap();
  ASSERT_NE(screens.currentAlert(), nullptr);
  EXPECT_EQ(screens.currentAlert()->title, "温馨提示");
  EXPECT_TRUE(suspend->checked) << "on until confirmed";
  screens.pressAlertButton(1);  // 取消
  EXPECT_TRUE(suspend->checked);
  EXPECT_FALSE(parts.session.floatingButtonHidden);
  suspend->userTap();
  screens.pressAlertButton(0);  // 确定
  EXPECT_FALSE(suspend->checked);
  EXPECT_TRUE(parts.session.floatingButtonHidden);
  // Turning it on again does not bring the button back.
  suspend->userTap();
  EXPECT_TRUE(suspend->checked);
  EXPECT_EQ(screens.currentAlert(), nullptr);
  EXPECT_TRUE(parts.session.floatingButtonHidden);
  floatingButton.hide();
  view->find("closeBtn")->userTap();
  EXPECT_FALSE(centre->centreScreen()->showing());
  EXPECT_FALSE(overlays.floatingButton().visible);
}

TEST_F(UserCentreTest, ReadingAMessageClearsItsDotAndLowersTheBadge) {
  auto centre = openCentre();
  MineTab& tab = mine(*centre);
  UiNode* badge = tab.view()->find("msgNumL");
  ASSERT_TRUE(waitFor([&] { return badge->text == "2"; }));
  UiScreen& screen = *centre->centreScreen();
  tab.view()->find("btn11")->userTap();
  EXPECT_EQ(screen.pages().back().title, "消息中心");
  UiList& list = settledList(screen, 3);
  EXPECT_EQ(list.footerState(), UiList::Footer::NoMoreData) << "one page: the end at once";
  EXPECT_EQ(list.rows[0].title, "\u25CF 欢迎来到游戏");
  EXPECT_EQ(list.rows[2].title, "维护公告");

  // A read message opens its page and sends nothing.
  ASSERT_TRUE(list.userSelectRow(2));
  EXPECT_EQ(screen.pages().back().title, "维护公告");
  screen.back();
  RunLoop::main().runFor(50ms);
  EXPECT_TRUE(standIns->requestsTo("Mynews/news").empty());

  // An unread one is marked read: its dot goes and the badge drops by one.
  UiList& again = *screen.findAs<UiList>("tableView");
  ASSERT_TRUE(again.userSelectRow(0));
  EXPECT_EQ(screen.pages().back().title, "欢迎来到游戏");
  ASSERT_TRUE(waitFor([&] { return badge->text == "1"; }));
  EXPECT_EQ(again.rows[0].title, "欢迎来到游戏");
  EXPECT_EQ(standIns->requestsTo("Mynews/news").at(0).field("id"), "1");
  screen.back();
  ASSERT_TRUE(again.userSelectRow(1));
  ASSERT_TRUE(waitFor([&] { return badge->hidden; })) << "the last unread one hides the badge";
}

TEST_F(UserCentreTest, BillsSendTheFilterValues) {
  auto centre = openCentre();
  UiScreen& screen = *centre->centreScreen();
  auto sent = [&](const char* path) { return standIns->requestsTo(path); };
  struct Case {
    bool ptb, stars;
    const char* earned;
    const char* spent;
    bool earnedFilter, spentFilter;
  } cases[] = {
      {false, false, "Sdkhome/getdjqlog", "Sdkhome/paydjqlog", true, true},
      {true, false, "Userexpand/getptblog", "Userexpand/payptblog", false, false},
      {false, true, "Sdkhome/getstarcoinlog", "Sdkhome/paystarcoinlog", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.earned);
    auto bills = std::make_shared<BillsScreen>(parts);
    bills->isCoins = c.ptb;
    bills->isStars = c.stars;
    bills->pushOnto(screen);
    UiList& list = settledList(screen, 2);
    EXPECT_EQ(bills->filterShown(), c.earnedFilter);
    // The first list goes out with "screen" 0 though the filter reads its
    // first option.
    ASSERT_EQ(sent(c.earned).size(), 1u);
    EXPECT_EQ(sent(c.earned)[0].field("screen"), "0");
    EXPECT_EQ(sent(c.earned)[0].field("pagecode"), "1");
    bills->showBillKind(true);  // the chosen one: nothing
    bills->showBillKind(false);
    // The rows say which list and which filter value they came from.
    auto shows = [&](const std::string& path, const char* screenValue) {
      return waitFor([&] {
        return !list.rows.empty() && list.rows[0].title == path + " 第1页 screen=" + screenValue;
      });
    };
    ASSERT_TRUE(shows(c.spent, "1"));
    EXPECT_EQ(bills->filterShown(), c.spentFilter);
    ASSERT_EQ(sent(c.spent).size(), 1u);
    EXPECT_EQ(list.rows[0].detail.substr(list.rows[0].detail.size() - 3), "-10");
    auto* menu = screen.findAs<UiDropDown>("menu");
    ASSERT_NE(menu, nullptr) << "the filter is a drop-down menu";
    if (c.spentFilter) {
      // Its options are the spent ones now, its title the first of them;
      // the player opens it and chooses the second.
      EXPECT_EQ(menu->options, (std::vector<std::string>{"游戏充值", "代理撤回"}));
      EXPECT_EQ(menu->text, "游戏充值");
      ASSERT_TRUE(menu->userTap());
      EXPECT_TRUE(menu->opened());
      ASSERT_TRUE(menu->userChoose(1));
      EXPECT_FALSE(menu->opened());
      EXPECT_EQ(menu->text, "代理撤回");
      ASSERT_TRUE(shows(c.spent, "2"));
    }
    bills->showBillKind(true);
    ASSERT_TRUE(shows(c.earned, "1"));
    EXPECT_EQ(list.rows[0].detail.substr(list.rows[0].detail.size() - 3), "+10");
    if (c.earnedFilter) {
      EXPECT_EQ(menu->options, bills->menuTitles());
      EXPECT_EQ(menu->text, bills->menuTitles().front()) << "back to the first option";
      EXPECT_EQ(menu->arrowPath, sdkbundle::imageFile(parts.folders.bundle(), "pv_tab_autoArrow.png"));
      // The last option sends its position from 1; past the options nothing.
      size_t last = bills->menuTitles().size() - 1;
      bills->chooseFilter(last + 1);
      bills->chooseFilter(last);
      ASSERT_TRUE(shows(c.earned, std::to_string(last + 1).c_str()));
      EXPECT_EQ(sent(c.earned).size(), 3u);
    }
    screen.back();
  }
}

TEST_F(UserCentreTest, CouponCentreHidesReceivedCouponsAndTheListsPageToTheirEnd) {
  auto centre = openCentre();
  UiScreen& screen = *centre->centreScreen();
  auto coupons = std::make_shared<CouponCentre>(parts);
  coupons->pushOnto(screen);
  // The third coupon was received already: no row.
  UiList& list = settledList(screen, 2);
  EXPECT_EQ(list.footerState(), UiList::Footer::NoMoreData);
  EXPECT_EQ(standIns->requestsTo("Sdkdetailxiao/couponlists").at(0).field("xiaohao_id"), "11");
  ASSERT_NE(list.rowView(0), nullptr);
  EXPECT_EQ(list.rowView(0)->findAs<UiImage>("bgPic")->shownPath(), sdkbundle::imageFile(parts.folders.bundle(), "pv_su_couponCellBg.png"));
  EXPECT_EQ(list.rowHeightAt(0), 110);
  ASSERT_TRUE(list.userSelectRow(1));
  ASSERT_TRUE(waitFor([&] { return list.rows.size() == 1; }));
  EXPECT_TRUE(toasted("领取成功"));
  EXPECT_EQ(standIns->requestsTo("Sdkdetailxiao/getcoupon").at(0).field("cid"), "102");
  EXPECT_EQ(list.rows[0].title, "¥5  满50元可用");
  coupons->getAllCoupons();
  ASSERT_TRUE(waitFor([&] { return list.rows.empty(); }));

  // My coupons: by tab, each paged to its end.
  coupons->openMyCoupons();
  auto* mineList = &settledList(screen, 2);
  EXPECT_EQ(standIns->requestsTo("Sdkhomexiao/mycoupon").at(0).field("status"), "1");
  auto background = [&] { return mineList->rowView(0)->findAs<UiImage>("bgPic")->shownPath(); };
  EXPECT_EQ(background(), sdkbundle::imageFile(parts.folders.bundle(), "pv_tab_myCouponBg1.png")) << "usable";
  EXPECT_EQ(mineList->rowHeightAt(0), 100);
  for (int page = 2; page <= 3; ++page) {
    ASSERT_TRUE(mineList->userReachEnd());
    settledList(screen, 2u * page);
  }
  EXPECT_EQ(mineList->footerState(), UiList::Footer::NoMoreData);
  EXPECT_FALSE(mineList->userReachEnd()) << "nothing past the last page";
  // The underline slides under the chosen tab as the player watches.
  UiNode* underline = screen.find("indicator");
  ASSERT_NE(underline, nullptr);
  EXPECT_DOUBLE_EQ(underline->frame.x, 375.0 / 6 - 20);
  ASSERT_TRUE(screen.findAs<UiTabStrip>("topView")->userSelect(1));
  std::set<int> seen;
  ASSERT_TRUE(waitFor([&] {
    seen.insert(static_cast<int>(underline->frame.x));
    return underline->frame.x == 375.0 / 2 - 20;
  }));
  EXPECT_GE(seen.size(), 3u) << "the underline jumped";
  settledList(screen, 2);
  auto sent = standIns->requestsTo("Sdkhomexiao/mycoupon");
  EXPECT_EQ(sent.back().field("status"), "2");
  EXPECT_EQ(sent.back().field("pagecode"), "1");
  EXPECT_EQ(background(), sdkbundle::imageFile(parts.folders.bundle(), "pv_tab_myCouponBg0.png")) << "used";
  EXPECT_EQ(CouponRow::mine({}, "1").background, "pv_tab_myCouponBg1.png");
  EXPECT_EQ(CouponRow::mine({}, "2").background, "pv_tab_myCouponBg0.png");
}

TEST_F(UserCentreTest, PickerReceivesForTheChosenSubAccount) {
  auto centre = openCentre();
  UiScreen& screen = *centre->centreScreen();
  auto coupons = std::make_shared<CouponCentre>(parts);
  coupons->pushOnto(screen);
  settledList(screen, 2);
  coupons->showSubPicker("0");
  CouponReceiverPanel* picker = coupons->picker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(waitFor([&] { return picker->dataSource().size() == 2; }));
  EXPECT_EQ(standIns->requestsTo("Sdkdetailxiao/allRecord").size(), 1u);
  picker->doGet();
  EXPECT_TRUE(toasted("请选择要领取的小号"));
  EXPECT_TRUE(standIns->requestsTo("Sdkdetailxiao/getcouponall").empty());
  auto* grid = screen.findAs<UiList>("collectionView");
  ASSERT_TRUE(grid->userSelectRow(1));
  screen.find("getBtn")->userTap();
  ASSERT_TRUE(waitFor([&] { return coupons->picker() == nullptr; })) << "an accepted receive closes the panel";
  auto sent = standIns->requestsTo("Sdkdetailxiao/getcouponall");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].field("xiaohao_id"), "12");
  EXPECT_EQ(sent[0].field("gid"), "7");
  EXPECT_EQ(screen.find("pickerCover"), nullptr);
}

TEST_F(UserCentreTest, BookingsPageToTheEndAndOpenTheBoxPage) {
  parts.session.gameBoxUrl = "https://box.example.test/wap";
  auto centre = openCentre();
  UiScreen& screen = *centre->centreScreen();
  mine(*centre).view()->find("btn13")->userTap();
  EXPECT_EQ(screen.pages().back().title, "游戏预约");
  UiList* list = &settledList(screen, 2);
  EXPECT_EQ(list->rows[0].title, "游戏1");
  EXPECT_EQ(list->rows[0].detail, "送VIP 1.2G 100人在玩 · 首充  [  0.1折  ]");
  ASSERT_TRUE(list->userReachEnd());
  settledList(screen, 4);
  ASSERT_TRUE(list->userReachEnd());
  settledList(screen, 6);
  EXPECT_EQ(list->footerState(), UiList::Footer::NoMoreData);
  ASSERT_TRUE(list->userSelectRow(3));
  EXPECT_EQ(recording->openedUrls, (std::vector<std::string>{"https://box.example.test/wap"}));

  // Five welfare tags show the first three; none (and no discount) shows
  // neither.
  EXPECT_EQ(list->rows[4].detail, "送VIP 1.2G 500人在玩 · 首充  · 返利  · 礼包  [  0.1折  ]");
  EXPECT_EQ(list->rows[5].detail, "送VIP 1.2G 600人在玩");
  // Each row draws its game's icon from its address, through the cache.
  for (size_t row : {0u, 5u}) {
    auto* icon = list->rowView(row)->findAs<UiImage>("iconView");
    ASSERT_TRUE(waitFor([&] { return icon->state == UiImage::State::Loaded; })) << row;
    EXPECT_NE(icon->url.find("/pictures/game-" + std::to_string(row + 1) + ".png"), std::string::npos) << icon->url;
    EXPECT_EQ(icon->shownPath(), icon->path);
  }
  EXPECT_EQ(list->rowHeightAt(0), 90);
  EXPECT_FALSE(list->rowView(0)->find("tagL")->hidden);
  EXPECT_TRUE(list->rowView(1)->find("tagL")->hidden) << "an even game has no discount";
  screen.find("navBtn")->userTap();
  EXPECT_EQ(screen.pages().back().title, "我的预约");
  settledList(screen, 2);
  EXPECT_EQ(standIns->requestsTo("Sdkhome/mybookinglist").size(), 1u);
}

TEST_F(UserCentreTest, SubAccountsAddAndRenameThroughTheServer) {
  auto subs = std::make_shared<SubAccountsScreen>(parts);
  auto centre = openCentre();
  UiScreen& screen = *centre->centreScreen();
  subs->pushOnto(screen);
  ASSERT_TRUE(waitFor([&] { return subs->dataSource().size() == 2; }));
  EXPECT_TRUE(subs->dataSource()[0].showsLastLogin());
  EXPECT_FALSE(subs->dataSource()[1].showsLastLogin());

  struct Case {
    const char* name;
    bool valid;
  } names[] = {{"", false}, {"12345678", true}, {"123456789", false}, {"八个汉字八个汉字", true}, {"九个汉字九个汉字九", false}};
  for (const Case& c : names) EXPECT_EQ(SubAccountsScreen::validName(c.name), c.valid) << c.name;

  subs->addSubName();
  screens.pressAlertButton(1, "123456789");
  EXPECT_TRUE(toasted("请输入有效字符"));
  EXPECT_TRUE(standIns->requestsTo("loginxiao/addxiaohao").empty()) << "refused before any request";
  // An accepted add loads the list again.
  subs->addSubName();
  screens.pressAlertButton(1, "小号三");
  ASSERT_TRUE(waitFor([&] { return standIns->requestsTo("Sdkhome/myxiaohao").size() == 2; }));
  auto added = standIns->requestsTo("loginxiao/addxiaohao");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].field("x"), "小号三");
  EXPECT_EQ(added[0].field("z"), "alice");
  // A refused one says "小号" and the server's message, and loads nothing.
  subs->addSubAccount("123456789");
  ASSERT_TRUE(waitFor([&] { return toasted("小号名称不合法"); }));
  EXPECT_EQ(standIns->requestsTo("Sdkhome/myxiaohao").size(), 2u);

  // The row's expand button opens it from 66 to 96 points with the role,
  // level and server, and closes it again; a tap beside it renames.
  auto* list = screen.findAs<UiList>("tableView");
  ASSERT_NE(list->rowView(1), nullptr);
  EXPECT_EQ(list->rowHeightAt(1), 66);
  EXPECT_TRUE(list->rowView(1)->find("titlesView")->hidden);
  for (bool open : {true, false}) {
    ASSERT_TRUE(list->rowView(1)->find("btn")->userTap());
    EXPECT_EQ(subs->dataSource()[1].expanded, open);
    EXPECT_EQ(list->rowHeightAt(1), open ? 96 : 66);
    EXPECT_EQ(list->rowView(1)->find("titlesView")->hidden, !open);
    EXPECT_EQ(list->rowView(1)->find("btnIcon")->rotation, open ? 90 : 0);
    EXPECT_EQ(list->rowHeightAt(0), 66) << "the other row stays closed";
  }
  EXPECT_EQ(list->rowView(1)->find("serverL")->text, "区服：二区");
  EXPECT_TRUE(standIns->requestsTo("Sdkhome/editxiaohao").empty()) << "the button renames nothing";
  // Renaming sends the sub-account's own account name.
  subs->toggleExpanded(1);
  EXPECT_EQ(subs->dataSource()[1].rowHeight(), 96);
  ASSERT_TRUE(list->userSelectRow(1));
  screens.pressAlertButton(1, "新名字");
  ASSERT_TRUE(waitFor([&] { return subs->dataSource().size() == 2 && subs->dataSource()[1].nickname == "新名字"; }));
  EXPECT_EQ(standIns->requestsTo("Sdkhome/editxiaohao").at(0).field("xiaohao"), "sub_a2");
  EXPECT_EQ(subs->dataSource()[1].rowHeight(), 66) << "a reload collapses the row";
}

}  // namespace
}  // namespace vorel::publisher
