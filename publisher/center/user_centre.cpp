#include "publisher/center/user_centre.h"

#include "platform/foundation/log.h"
#include "platform/foundation/percent_escape.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/screen_host.h"
#include "publisher/center/community/strategy_tab.h"
#include "publisher/center/strip_pager.h"
#include "publisher/center/mine_tab.h"
#include "publisher/center/welfare/welfare_tab.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/session_store.h"
#include "publisher/core/login_signature.h"
#include "publisher/core/order_number.h"
#include "publisher/core/sdk_bundle.h"
#include "publisher/ui/floating_button.h"
#include "publisher/ui/web_page_screen.h"
#include "runtime/core/util/options.h"

namespace vorel::publisher {

namespace {

std::string queryValue(const std::string& text) { return percentEscape(text, isUrlUnreserved); }

// A tab whose view is a message instead of a page: a slot nobody filled, or
// a page that is not set up.
class MessageTab : public CentreTab {
 public:
  explicit MessageTab(std::string text) : text_(std::move(text)) {}
  std::unique_ptr<UiNode> makeView(CentreTabHost&, UiRect frame) override {
    auto root = makeView("MessageTab", frame, UiColor::white());
    auto label = makeLabel("noticeL", {20, frame.height / 2 - 40, frame.width - 40, 80}, text_, 15);
    label->textAlign = UiNode::Align::Center;
    label->maxLines = 0;
    label->textColor = colorFromHexString("#999999");
    root->add(std::move(label));
    return root;
  }

 private:
  using CentreTab::makeView;
  static std::unique_ptr<UiNode> makeView(std::string name, UiRect frame, UiColor color) {
    return vorel::makeView(std::move(name), frame, color);
  }
  std::string text_;
};

// The welfare and strategy tabs: pagers of their own pages, which load
// when the tab is first chosen, not when the centre opens.
class PagerTab : public CentreTab {
 public:
  explicit PagerTab(std::shared_ptr<StripPager> pager) : pager_(std::move(pager)) {}
  std::unique_ptr<UiNode> makeView(CentreTabHost& host, UiRect frame) override {
    std::unique_ptr<UiNode> view = pager_->makeView(&host.screen(), {frame.width, frame.height});
    view->frame = frame;
    return view;
  }
  void didReappear() override { pager_->showPage(); }

 private:
  std::shared_ptr<StripPager> pager_;
};

// The task and service pages: back walks the page's own history first.
class WebTab : public CentreTab {
 public:
  explicit WebTab(std::shared_ptr<WebPageScreen> page) : page_(std::move(page)) {}
  std::unique_ptr<UiNode> makeView(CentreTabHost& host, UiRect frame) override {
    return page_->embedIn(host.screen(), frame);
  }
  bool handleBack() override { return page_->webView() && page_->webView()->goBack(); }
  const std::shared_ptr<WebPageScreen>& page() const { return page_; }

 private:
  std::shared_ptr<WebPageScreen> page_;
};

}  // namespace

const std::vector<std::string>& UserCentre::tabTitles() {
  static const std::vector<std::string> titles{"我的", "福利", "任务", "攻略", "客服"};
  return titles;
}

std::optional<std::string> UserCentre::taskPageAddress(SessionStore& session, const RuntimeOptions& settings,
                                                       const std::string& timestamp,
                                                       std::string* error) {
  std::string key = settings.getString(kTaskAppKeyOption);
  if (key.empty()) {
    if (error) *error = std::string("the task page's key is not set (setting ") + kTaskAppKeyOption + ")";
    return std::nullopt;
  }
  std::string userName = session.userName();
  // The server signs the values as they are; only the address escapes them.
  std::string sign = signing::md5Hex("username=" + userName + "&appkey=" + key + "&logintime=" + timestamp);
  return apiBaseUrl(settings) + "Agreement/rw?username=" + queryValue(userName) + "&device=ios&imel=" +
         queryValue(session.deviceIdentifier()) + "&gameid=" + queryValue(session.gameID()) +
         "&logintime=" + queryValue(timestamp) + "&sign=" + sign;
}

std::string UserCentre::servicePageAddress(SessionStore& session, const RuntimeOptions& settings) {
  return apiBaseUrl(settings) + "sdkservicesdk/sdk_kefu_index?username=" + queryValue(session.userName()) +
         "&type=ios&cpsId=" + queryValue(session.channelId()) + "&appid=" + queryValue(session.appID());
}

std::shared_ptr<CentreTab> UserCentre::taskTab() {
  taskTimestamp_ = ordernumber::nowTimestamp();
  std::string error;
  std::optional<std::string> address = taskPageAddress(parts_.session, parts_.settings, taskTimestamp_, &error);
  if (!address) {
    logMessage(LOG_ERROR, "user centre: %s", error.c_str());
    return std::make_shared<MessageTab>("任务页面未配置");
  }
  auto page = std::make_shared<WebPageScreen>(parts_);
  page->name = "任务";
  page->url = *address;
  return std::make_shared<WebTab>(page);
}

std::shared_ptr<CentreTab> UserCentre::serviceTab() {
  auto page = std::make_shared<WebPageScreen>(parts_);
  page->name = "客服";
  page->url = servicePageAddress(parts_.session, parts_.settings);
  return std::make_shared<WebTab>(page);
}

void UserCentre::addTabs() {
  auto mine = std::make_shared<MineTab>(parts_);
  std::weak_ptr<UserCentre> weak = weak_from_this();
  mine->onLogout = [weak] {
    if (auto self = weak.lock()) self->logout();
  };
  tabs_.push_back(mine);
  // The welfare tab's rebate button asks for the service tab.
  tabs_.push_back(std::make_shared<PagerTab>(WelfareTab::make(parts_, [weak](size_t tab) {
    if (auto self = weak.lock()) self->selectTab(tab);
  })));
  tabs_.push_back(taskTab());
  tabs_.push_back(std::make_shared<PagerTab>(StrategyTab::make(parts_)));
  tabs_.push_back(serviceTab());
}

std::unique_ptr<UiNode> UserCentre::makeRoot(UiSize size) {
  auto root = makeView(kScreenName, {0, 0, size.width, size.height}, UiColor::white());
  auto pager = std::make_unique<UiPager>("tabs");
  pager->frame = {0, 0, size.width, size.height - kBarHeight};
  // Each tab laid out in the room it shows in: under the navigation bar,
  // unless it draws its own header instead.
  for (auto& tab : tabs_) {
    const double room = tab->hidesNavigationBar() ? size.height : screen_->pageSize().height;
    pager->add(tab->makeView(*this, {0, 0, size.width, room - kBarHeight}));
  }
  std::weak_ptr<UserCentre> weak = weak_from_this();
  pager->onPageChange = [weak](UiPager& shown) {
    auto self = weak.lock();
    if (!self) return;
    if (auto* bar = self->screen_->findAs<UiTabStrip>("tabBar")) bar->setSelected(shown.current);
    self->applyNavigationBar();
    self->tabs_[shown.current]->didReappear();
    self->screen_->update();
  };
  root->add(std::move(pager));
  // A hairline of 250/255 grey over the bar.
  root->add(makeView("tabBarLine", {0, size.height - kBarHeight - 1, size.width, 1}, UiColor::rgb(250, 250, 250)));
  auto bar = std::make_unique<UiTabStrip>("tabBar");
  bar->frame = {0, size.height - kBarHeight, size.width, kBarHeight};
  bar->titles = tabTitles();
  // Each tab's picture from the SDK bundle, the chosen tab's own one.
  for (const char* tab : {"one", "two", "three", "four", "five"}) {
    bar->images.push_back(sdkbundle::imageFile(parts_.folders.bundle(), std::string("pv_tabbar_") + tab + "0"));
    bar->selectedImages.push_back(sdkbundle::imageFile(parts_.folders.bundle(), std::string("pv_tabbar_") + tab + "1"));
  }
  bar->fontSize = 10;
  bar->normalItemColor = UiColor::white();
  bar->selectItemColor = UiColor::white();
  bar->normalTitleColor = colorFromHexString("#999999");
  bar->selectTitleColor = colorFromHexString(kSelectedTitleColor);
  bar->lineWidth = 0;
  bar->lineColor = UiColor::white();
  bar->onSelect = [weak](UiTabStrip&, size_t item) {
    if (auto self = weak.lock()) self->selectTab(item);
  };
  root->add(std::move(bar));
  return root;
}

void UserCentre::present(UiSize size) {
  if (screen_) return;
  screen_ = std::make_shared<UiScreen>(kScreenName, size);
  screen_->title = "用户中心";
  // Presented and dismissed animated, its pages pushed and popped so.
  screen_->slides = true;
  addTabs();
  UiPage& page = screen_->push("", makeRoot(size));
  applyNavigationBar();
  std::weak_ptr<UserCentre> weak = weak_from_this();
  page.onBack = [weak] {
    auto self = weak.lock();
    if (!self) return false;
    size_t shown = self->selectedTab();
    if (!self->tabs_[shown]->handleBack()) self->closeCentre();
    else self->screen_->update();
    return true;
  };
  screen_->onPop = [weak](UiScreen& screen) {
    auto self = weak.lock();
    if (self && screen.pages().size() == 1) self->tabs_[self->selectedTab()]->didReappear();
  };
  // Holds the tab bar until the screen goes: the host keeps the screen.
  screen_->onClose = [self = shared_from_this()](UiScreen&) { self->screenClosed(); };
  parts_.screens.show(screen_);
}

size_t UserCentre::selectedTab() const {
  if (!screen_ || screen_->pages().empty()) return 0;
  auto* pager = screen_->pages().front().root->findAs<UiPager>("tabs");
  return pager ? pager->current : 0;
}

bool UserCentre::selectTab(size_t index) {
  if (!screen_ || index >= tabs_.size() || screen_->pages().empty()) return false;
  UiNode* root = screen_->pages().front().root.get();
  auto* pager = root->findAs<UiPager>("tabs");
  auto* bar = root->findAs<UiTabStrip>("tabBar");
  if (!pager || !bar) return false;
  bar->setSelected(index);
  if (pager->current != index) {
    pager->current = index;
    applyNavigationBar();
    tabs_[index]->didReappear();
  }
  screen_->update();
  return true;
}

void UserCentre::applyNavigationBar() {
  UiPage* page = screen_ ? screen_->first() : nullptr;
  if (!page) return;
  size_t shown = selectedTab();
  bool bar = shown < tabs_.size() && !tabs_[shown]->hidesNavigationBar();
  page->title = bar ? tabTitles()[shown] : "";
  page->showsBackButton = bar;
  // The page takes the room the bar leaves, the tab bar at its bottom:
  // where it was in the window.
  const UiSize room = bar ? screen_->pageSize() : screen_->size;
  UiNode* root = page->root.get();
  root->frame = {0, 0, room.width, room.height};
  if (UiNode* tabs = root->find("tabs")) tabs->frame.height = room.height - kBarHeight;
  if (UiNode* line = root->find("tabBarLine")) line->frame.y = room.height - kBarHeight - 1;
  if (UiNode* tabBar = root->find("tabBar")) tabBar->frame.y = room.height - kBarHeight;
}

void UserCentre::closeCentre() {
  if (screen_ && screen_->showing()) screen_->close();
}

void UserCentre::logout() {
  closesOnDismiss = true;
  if (onLogout) onLogout();
  dismiss();
}

void UserCentre::dismiss() {
  if (!screen_ || !screen_->showing()) return;
  const UiAlert* shown = parts_.screens.currentAlert();
  if (shown && shown->owner == kAlertOwner) {
    // Something is shown over the centre: that is what goes.
    parts_.screens.withdrawAlerts(kAlertOwner);
    return;
  }
  if (!closesOnDismiss) {
    logMessage(LOG_INFO, "user centre: a dismissal of the tab bar itself is ignored");
    return;
  }
  screen_->close();
}

void UserCentre::screenClosed() {
  if (closed_) return;
  closed_ = true;
  parts_.screens.withdrawAlerts(kAlertOwner);
  // Closed by a logout: the button stays away; any other way brings it back.
  if (!closesOnDismiss && !parts_.session.floatingButtonHidden) floatingButton_.show();
  // The screen's close handler holds this object, which holds the screen:
  // the handler lets go on a later turn, not while it runs.
  RunLoop::main().post([screen = screen_] {
    screen->onClose = nullptr;
    screen->onPop = nullptr;
  });
}

void installUserCentre(FloatingButton& button, PublisherParts& parts) {
  button.openUserCentre = [&button, &parts] {
    // The centre is an account's: after a logout there is none to show.
    if (parts.session.signedOut) {
      logMessage(LOG_WARNING, "user centre: no account is signed in");
      return;
    }
    auto centre = std::make_shared<UserCentre>(button, parts);
    centre->onLogout = [&button] { button.userCentreLoggedOut(); };
    centre->present();
  };
}

}  // namespace vorel::publisher
