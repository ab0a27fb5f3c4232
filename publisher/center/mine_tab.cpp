/*
 * Builds the account page with placeholder texts, then fills it from the server's home reply.
 * makeView creates the nodes and calls loadData; an accepted reply goes into home_, and setUpUI
 * copies it into the nodes, which it finds by name, so a renamed node has to change in both
 * places. Screens opened from here report back through callbacks that touch single labels, such as
 * the badge or the coin balance, without a new request. Account panels come from a table of
 * factories and lie on one cover at a time, put up by openPanel and taken off by closePanel.
 */
#include "publisher/center/mine_tab.h"

#include <chrono>
#include <map>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/screen_host.h"
#include "publisher/center/centre_account_panels.h"
#include "publisher/center/bills_screen.h"
#include "publisher/center/coupon_centre.h"
#include "publisher/center/bookings_screen.h"
#include "publisher/center/sub_accounts_screen.h"
#include "publisher/center/user_centre.h"
#include "publisher/center/message_centre.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/floating_button.h"
#include "publisher/ui/toast.h"
#include "publisher/ui/screen_pictures.h"
#include "publisher/ui/web_page_screen.h"
#include "publisher/ui/card_shadow.h"
#include "runtime/core/util/options.h"

namespace vorel::publisher {

namespace {

// A local static is built on first use, so a registerAccountPanel call made while other static
// objects are still being set up finds the table ready. Registering a name again replaces its
// entry.
std::map<std::string, AccountPanelFactory>& panels() {
  static std::map<std::string, AccountPanelFactory> table = centreAccountPanels();
  return table;
}

const UiColor kDarkGrey = UiColor::rgb(51, 51, 51);
const UiColor kLightGrey = colorFromHexString("#999999");

std::unique_ptr<UiNode> card(const char* name, UiRect frame) {
  auto view = makeView(name, frame, UiColor::white());
  view->cornerRadius = 10;
  return view;
}

// The parent owns the new node; the returned pointer lets the caller go on to set boldness or
// alignment.
UiNode* label(UiNode* parent, const char* name, UiRect frame, const std::string& text, double size,
              UiColor color = kDarkGrey) {
  auto node = makeLabel(name, frame, text, size);
  node->textColor = color;
  return parent->add(std::move(node));
}

}  // namespace

void registerAccountPanel(const std::string& name, AccountPanelFactory factory) {
  // An empty factory is not stored, because openPanel calls whatever entry it finds. For a name
  // erased here, openPanel logs a warning and shows nothing.
  if (factory) panels()[name] = std::move(factory);
  else panels().erase(name);
}

// The caller owns the returned tree; host_ and view_ are plain pointers. The tab must already be
// held by a shared_ptr, or the weak pointers below are empty and the buttons do nothing. Cards are
// placed by fixed offsets with gaps of 10: the user card ends at 50 + 100 = 150 and the next
// starts at 160, so a taller card means moving those below it.
std::unique_ptr<UiNode> MineTab::makeView(CentreTabHost& host, UiRect frame) {
  host_ = &host;
  auto root = vorel::makeView("MineTab", frame, UiColor::rgb(245, 245, 245));
  view_ = root.get();
  double w = frame.width;
  std::weak_ptr<MineTab> weak = weak_from_this();
  // Turns a method into a click handler. The handler lives in a node, so a strong pointer would
  // keep the tab alive as long as its view; with a weak one, a tap after the tab is gone does
  // nothing.
  auto act = [weak](void (MineTab::*action)()) {
    return [weak, action](UiNode&) {
      if (auto self = weak.lock()) ((*self).*action)();
    };
  };

  root->add(vorel::makeView("onePic", {0, 0, w, 130}, colorFromHexString("#6036E7")));
  auto close = makeButton("closeBtn", {8, 10, 60, 30}, "关闭", act(&MineTab::goBack));
  // White on the header's purple, not on a themed button's light grey.
  close->textColor = UiColor::white();
  close->background = colorFromHexString("#6036E7");
  root->add(std::move(close));
  // Platform coins are bought here, outside any game order.
  auto topUp = makeButton("coinTopUpButton", {w - 108, 10, 100, 30}, "平台币充值", act(&MineTab::openCoinTopUp));
  topUp->fontSize = 13;
  topUp->textColor = colorFromHexString("#6036E7");
  topUp->background = UiColor::white();
  topUp->cornerRadius = 15;
  topUp->textAlign = UiNode::Align::Center;
  root->add(std::move(topUp));

  UiNode* user = root->add(card("userView", {15, 50, w - 30, 100}));
  addShadow(*user, 10, 3, {0, 2});
  auto icon = std::make_unique<UiImage>("iconView");
  icon->frame = {15, 15, 60, 60};
  icon->cornerRadius = 30;
  user->add(std::move(icon));
  label(user, "nickL", {85, 12, 150, 22}, "昵称", 17)->bold = true;
  auto vip = std::make_unique<UiImage>("vipPic");
  vip->frame = {85, 38, 50, 18};
  user->add(std::move(vip));
  // The pay-level picture is tapped through a button under it (a picture
  // takes no touches); there while a picture is.
  user->add(makeButton("payPicBtn", {90, 38, 50, 18}, "", act(&MineTab::openTitleLevelPage)))->hidden = true;
  auto pay = std::make_unique<UiImage>("payPic");
  pay->frame = {85 + 5, 38, 50, 18};
  user->add(std::move(pay));
  label(user, "nameL", {85, 58, 180, 18}, "", 13);
  label(user, "subAccountName", {85, 76, 200, 18}, "", 13);
  // Positions are relative to the card, which is w - 30 wide. For w = 390 the button starts at 294
  // and ends at 350, 10 short of the card's edge at 360.
  user->add(makeButton("copyBtn", {w - 30 - 66, 58, 56, 22}, "复制", act(&MineTab::doCopy)));

  UiNode* money = root->add(card("moneyView", {15, 160, w - 30, 55}));
  double third = (w - 30) / 3;
  // One row per balance: amount label, button, caption and action. The label names are the ones
  // setUpUI looks up. For w = 390 each column is 120 wide, starting at 0, 120 and 240.
  struct Balance {
    const char* label;
    const char* button;
    const char* title;
    void (MineTab::*action)();
  } balances[] = {{"coinBalance", "coinBillsButton", "平台币", &MineTab::openCoinBills},
                  {"voucherBalance", "voucherBillsButton", "代金券", &MineTab::openVoucherBills},
                  {"starCoinBalance", "starCoinBillsButton", "星币", &MineTab::openStarCoinBills}};
  for (int i = 0; i < 3; ++i) {
    UiNode* amount = label(money, balances[i].label, {third * i, 6, third, 22}, "0", 16);
    amount->textAlign = UiNode::Align::Center;
    auto button = makeButton(balances[i].button, {third * i, 28, third, 22}, balances[i].title,
                             act(balances[i].action));
    button->fontSize = 13;
    button->textColor = kLightGrey;
    money->add(std::move(button));
  }


  UiNode* coupon = root->add(card("couponView", {15, 225, w - 30, 40}));
  addCardShadow(*coupon, 10);
  label(coupon, "couponTitleL", {12, 9, 80, 22}, "抵扣券", 14);
  label(coupon, "couponMoneyL", {90, 9, 90, 22}, "", 14, colorFromHexString("#FF5A00"));
  label(coupon, "couponNumL", {180, 9, 70, 22}, "", 13, kLightGrey);
  coupon->add(makeButton("couponBtn", {w - 30 - 80, 5, 70, 30}, "去领取", act(&MineTab::openCouponCentre)));

  UiNode* buttons = root->add(card("btnsView", {15, 275, w - 30, 66}));
  addCardShadow(*buttons, 10);
  const char* shortcuts[] = {"游戏盒子", "消息中心", "智能客服", "游戏预约"};
  double quarter = (w - 30) / 4;
  // The tag ties three things together: the caption at tag - 10, the button's place and the case
  // in openByTag. Tag 11 takes the second caption, sits one quarter in and opens the messages, so
  // reordering the captions means reordering the cases.
  for (int tag = 10; tag <= 13; ++tag) {
    auto button = makeButton("btn" + std::to_string(tag), {quarter * (tag - 10), 8, quarter, 50}, shortcuts[tag - 10],
                             [weak, tag](UiNode&) {
                               if (auto self = weak.lock()) self->openByTag(tag);
                             });
    button->fontSize = 13;
    buttons->add(std::move(button));
  }
  // Sits in the top right corner of the messages button. For w = 390 a quarter is 90, so that
  // button spans 90 to 180 and the badge 156 to 176.
  auto badge = makeLabel("msgNumL", {quarter * 2 - 24, 4, 20, 16}, "", 11);
  badge->background = UiColor::rgb(240, 60, 60);
  badge->textColor = UiColor::white();
  badge->textAlign = UiNode::Align::Center;
  badge->cornerRadius = 8;
  badge->hidden = true;
  buttons->add(std::move(badge));

  UiNode* info = root->add(card("infoView", {15, 351, w - 30, 120}));
  addCardShadow(*info, 10);
  // Each row is a button under its labels (labels take no touches).
  info->add(makeButton("bindPhoneButton", {0, 0, w - 30, 30}, "", act(&MineTab::showBindPhonePanel)));
  label(info, "mobileTitleL", {12, 4, 120, 22}, "手机绑定", 14);
  // The 172 is the label's width of 160 plus a right margin of 12, matching the 12 on the left of
  // the title.
  label(info, "mobileL", {w - 30 - 172, 4, 160, 22}, kNotBound, 14, kLightGrey)->textAlign = UiNode::Align::Right;
  info->add(makeButton("forgetBtn", {0, 30, w - 30, 30}, "修改密码", act(&MineTab::showPasswordResetPanel)));
  info->add(makeButton("realNameButton", {0, 60, w - 30, 30}, "", act(&MineTab::showRealNamePanel)));
  label(info, "realNameTitle", {12, 64, 120, 22}, "实名认证", 14);
  label(info, "realNameStatus", {w - 30 - 172, 64, 160, 22}, "未认证", 14, kLightGrey)->textAlign = UiNode::Align::Right;
  info->add(makeButton("subNameBtn", {0, 90, w - 30, 30}, "小号管理", act(&MineTab::openSubAccounts)));

  UiNode* set = root->add(card("setView", {15, 481, w - 30, 66}));
  addCardShadow(*set, 10);
  auto autoLogin = std::make_unique<UiCheckBox>("autoLoginBtn");
  autoLogin->frame = {12, 4, 150, 26};
  autoLogin->text = "自动登录";
  // The session keeps this setting and the floating-button one as negatives, so both boxes show
  // the opposite: isNotAutoLogin false gives a ticked box.
  autoLogin->checked = !parts_.session.isNotAutoLogin();
  autoLogin->onChange = act(&MineTab::toggleAutoLogin);
  set->add(std::move(autoLogin));
  auto suspend = std::make_unique<UiCheckBox>("suspendStatusBtn");
  suspend->frame = {12, 34, 150, 26};
  suspend->text = "显示悬浮窗";
  suspend->checked = !parts_.session.floatingButtonHidden;
  suspend->onChange = act(&MineTab::toggleFloatingButton);
  set->add(std::move(suspend));
  label(set, "versionL", {w - 30 - 112, 4, 100, 22}, std::string("v") + kSdkVersion, 12, kLightGrey)->textAlign =
      UiNode::Align::Right;
  set->add(makeButton("logoutBtn", {w - 30 - 112, 32, 100, 28}, "退出登录", act(&MineTab::doLogout)));

  // Requested last, because setUpUI uses the nodes it finds without testing them, so all must be
  // in the tree before a reply is handled.
  loadData();
  return root;
}

void MineTab::didReappear() { loadData(); }

void MineTab::update() {
  if (host_) host_->screen().update();
}

// Walks the stored reply from "c" to the object to the key, so ("coupon", "count") reads
// c.coupon.count. Until a reply has been accepted it returns a default value.
ReplyValue MineTab::homeValue(const char* object, const char* key) const {
  if (!home_) return {};
  return ReplyValue::fromJson(replyMember(replyMember(replyMember(home_.get(), "c"), object), key));
}

void MineTab::loadData() {
  SessionStore& session = parts_.session;
  RequestParameters parameters;
  // A value the account does not have leaves its key out.
  auto put = [&parameters](const char* key, const std::string& value) {
    if (!value.empty()) parameters[key] = value;
  };
  put("username", session.userName());
  put("appid", session.appID());
  put("gid", session.gameID());
  if (session.subAccountId) parameters["xiaohao_id"] = *session.subAccountId;
  put("cpsId", session.channelId());
  // Counted as the request goes out, so refused and failed loads are included.
  ++loads_;
  std::weak_ptr<MineTab> weak = weak_from_this();
  parts_.senders.scrambled.postScrambled(
      apipath::kUserCentreHome, parameters,
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        if (!self || !self->host_) return;
        // No document at all gets the general server error; a document with another status than 1
        // carries its own message in "b".
        if (!reply) {
          Toast::showMessage(self->parts_.screens, kServerError, &self->host_->screen());
          return;
        }
        if (replyStatus(reply, "a") != 1) {
          Toast::showMessage(self->parts_.screens, ReplyValue::fromJson(replyMember(reply.get(), "b")).str(), &self->host_->screen());
          return;
        }
        // Stored before setUpUI, which reads everything through homeValue. Refused replies have
        // returned by now, so home_ keeps the last accepted one.
        self->home_ = reply;
        self->setUpUI();
      },
      [weak](const UrlError&) {
        auto self = weak.lock();
        if (self && self->host_) Toast::showMessage(self->parts_.screens, kServerError, &self->host_->screen());
      });
}

void MineTab::setUpUI() {
  if (!view_) return;
  std::weak_ptr<MineTab> weak = weak_from_this();
  // Goes along with each picture; it locks the tab first, so a call after the tab is gone does
  // nothing.
  auto redraw = [weak] {
    if (auto self = weak.lock()) self->update();
  };
  auto text = [this](const char* key) { return homeValue("uinfo", key).str(); };
  setGameIcon(parts_.pictures, *view_->findAs<UiImage>("iconView"), text("avatar"), "pv_noPic.png", redraw);
  auto* vip = view_->findAs<UiImage>("vipPic");
  auto* pay = view_->findAs<UiImage>("payPic");
  // The pay-level picture sits after the VIP picture, or in its place.
  double payLeft = 5;
  if (!text("vippic").empty()) {
    vip->hidden = false;
    setGameIcon(parts_.pictures, *vip, text("vippic"), "", redraw);
    payLeft = 60;
  } else {
    vip->hidden = true;
  }
  // With the VIP picture at 85 and 50 wide, the pay-level picture goes to 85 + 60 = 145, leaving a
  // gap of 10. Without a VIP picture it goes to 85 + 5 = 90.
  pay->frame.x = vip->frame.x + payLeft;
  UiNode* payButton = view_->find("payPicBtn");
  // The button takes the taps for the picture, so it has to move and hide with it; otherwise an
  // empty spot would open the level page.
  payButton->frame.x = pay->frame.x;
  payButton->hidden = text("paypic").empty();
  pay->hidden = payButton->hidden;
  setGameIcon(parts_.pictures, *pay, text("paypic"), "", redraw);
  view_->find("subAccountName")->text = "小号名：" + parts_.session.subAccountNickname;
  std::string nick = text("nicename");
  view_->find("nickL")->text = nick.empty() ? "昵称" : nick;
  view_->find("nameL")->text = "账号：" + text("user_login");
  view_->find("coinBalance")->text = text("money");
  view_->find("voucherBalance")->text = text("djq");
  view_->find("starCoinBalance")->text = text("starcoin");
  // These two calls also reset phoneBound_ and realNameVerified_, so the server's answer replaces
  // what a panel's success had set in the meantime.
  setPhoneBound(homeValue("uinfo", "ismobile").boolValue());
  setRealNameStatus(homeValue("uinfo", "id_card").boolValue());
  view_->find("couponMoneyL")->text = "￥" + homeValue("coupon", "money").str();
  view_->find("couponNumL")->text = "共" + homeValue("coupon", "count").str() + "张";
  int64_t unread = homeValue("uinfo", "weidu").intValue();
  UiNode* badge = view_->find("msgNumL");
  // A count of 3 shows "3"; 0 or less hides the badge and empties its text, which lowerBadge would
  // otherwise count down from.
  badge->hidden = unread < 1;
  badge->text = unread < 1 ? "" : std::to_string(unread);
  update();
}

// Keeps the flag, the title and the value of the row in step; the flag is stored even before there
// is a view. The number shown comes from the last home reply, so right after a new binding it is
// not yet the new one, and showBindPhonePanel writes that itself.
void MineTab::setPhoneBound(bool value) {
  phoneBound_ = value;
  if (!view_) return;
  UiNode* row = view_->find("mobileL");
  view_->find("mobileTitleL")->text = value ? "更换手机号" : "手机绑定";
  row->text = value ? homeValue("uinfo", "mobile").str() : kNotBound;
  row->textColor = value ? kDarkGrey : kLightGrey;
}

void MineTab::setRealNameStatus(bool value) {
  // The flag decides whether a tap on the row still opens the panel, so it changes along with the
  // text.
  realNameVerified_ = value;
  if (!view_) return;
  UiNode* row = view_->find("realNameStatus");
  row->text = value ? "已认证" : "未认证";
  row->textColor = value ? kDarkGrey : kLightGrey;
}

void MineTab::lowerBadge() {
  if (!view_) return;
  UiNode* badge = view_->find("msgNumL");
  // Counts down from the text on show, since the tab keeps no separate count: 3 becomes 2, and 1
  // hides the badge. The next accepted home reply overwrites the result with the server's number.
  int64_t shown = ReplyValue::text(badge->text).intValue();
  if (shown <= 1) {
    badge->hidden = true;
    badge->text.clear();
  } else {
    badge->text = std::to_string(shown - 1);
  }
  update();
}

// Two flags choose among three lists: coins only, stars only, and neither for vouchers.
void MineTab::openBills(bool coins, bool stars) {
  if (!host_) return;
  auto bills = std::make_shared<BillsScreen>(parts_);
  bills->isCoins = coins;
  bills->isStars = stars;
  bills->pushOnto(host_->screen());
}

void MineTab::openCoinBills() { openBills(true, false); }
void MineTab::openVoucherBills() { openBills(false, false); }
void MineTab::openStarCoinBills() { openBills(false, true); }

void MineTab::openCoinTopUp() {
  if (!host_) return;
  TopUpRequest request;
  // The balance is taken from the label, not from home_: onBalanceChanged below writes only the
  // label, so after a top-up home_ can still hold the older amount.
  request.pageValues = {{"avatar", homeValue("uinfo", "avatar").str()}, {"money", view_->find("coinBalance")->text}};
  std::weak_ptr<MineTab> weak = weak_from_this();
  request.onBalanceChanged = [weak](const std::string& balance) {
    auto self = weak.lock();
    if (!self || !self->view_) return;
    self->view_->find("coinBalance")->text = balance;
    self->update();
  };
  parts_.topUp.open(host_->screen(), std::move(request));
}

void MineTab::openCouponCentre() {
  if (host_) std::make_shared<CouponCentre>(parts_)->pushOnto(host_->screen());
}

void MineTab::openSubAccounts() {
  if (!host_) return;
  auto subs = std::make_shared<SubAccountsScreen>(parts_);
  subs->iconUrl = homeValue("uinfo", "avatar").str();
  std::weak_ptr<MineTab> weak = weak_from_this();
  // A logout started on the sub-accounts screen takes the same way out as the tab's own button.
  subs->onLogout = [weak] {
    if (auto self = weak.lock()) self->doLogout();
  };
  subs->pushOnto(host_->screen());
}

void MineTab::pushWeb(const std::string& title, const std::string& url) {
  if (!host_) return;
  auto page = std::make_shared<WebPageScreen>(parts_);
  page->name = title;
  page->url = url;
  page->pushOnto(host_->screen());
}

// Tags 10 to 13 come from the shortcut buttons in makeView; another tag does nothing.
void MineTab::openByTag(int tag) {
  if (!host_) return;
  switch (tag) {
    case 10: {
      std::string box = parts_.session.gameBoxUrl;
      // The address is handed to openUrl instead of a pushed web page; with none set, the tap has
      // no effect.
      if (!box.empty()) parts_.screens.openUrl(box);
      break;
    }
    case 11: {
      auto messages = std::make_shared<MessageCentre>(parts_);
      std::weak_ptr<MineTab> weak = weak_from_this();
      messages->onMessagesRead = [weak] {
        if (auto self = weak.lock()) self->lowerBadge();
      };
      messages->pushOnto(host_->screen());
      break;
    }
    case 12: {
      // Read at each tap, so a changed setting applies without rebuilding the tab. When it is
      // empty, the player sees a short notice and the log names the setting.
      std::string chat = parts_.settings.getString(kServiceChatUrlOption);
      if (chat.empty()) {
        logMessage(LOG_WARNING, "user centre: no customer-service chat page is set (setting %s)",
                    kServiceChatUrlOption);
        Toast::showMessage(parts_.screens, "客服暂不可用", &host_->screen());
        break;
      }
      pushWeb("智能客服", chat);
      break;
    }
    case 13:
      std::make_shared<BookableGamesScreen>(parts_)->pushOnto(host_->screen());
      break;
    default:
      break;
  }
}

// The path is appended as it is, so the slash before it has to come from the base address.
void MineTab::openTitleLevelPage() { pushWeb("用户头衔等级说明", apiBaseUrl(parts_.settings) + "Agreement/tx"); }

// Looks up the factory, gives it a context of callbacks and lays the panel it returns on a cover.
// finished is the opener's reaction to success; it runs only while the tab exists.
void MineTab::openPanel(const std::string& name, std::function<void(const std::string&)> finished) {
  if (!view_ || !host_) return;
  auto found = panels().find(name);
  if (found == panels().end()) {
    logMessage(LOG_WARNING, "user centre: no %s panel in this build", name.c_str());
    return;
  }
  // Done before the new panel is made, so covers never pile up and closePanel's search by name
  // finds the right one. If the factory then returns null, the earlier panel is gone all the same.
  closePanel();
  std::weak_ptr<MineTab> weak = weak_from_this();
  // parts is a reference and must be bound when the context is created; the callbacks are filled
  // in afterwards.
  AccountPanelContext context{.parts = parts_};
  // Success updates the tab but does not take the panel away; that happens through close, which
  // the panel calls itself.
  context.finished = [weak, finished](const std::string& value) {
    if (auto self = weak.lock()) {
      finished(value);
      self->update();
    }
  };
  context.close = [weak] {
    if (auto self = weak.lock()) self->closePanel();
  };
  context.showWeb = [weak](const std::string& title, const std::string& url, bool showMore) {
    auto self = weak.lock();
    if (!self || !self->host_) return;
    auto page = std::make_shared<WebPageScreen>(self->parts_);
    page->name = title;
    page->url = url;
    page->isShowMore = showMore;
    page->pushOnto(self->host_->screen());
  };
  std::unique_ptr<UiNode> panel = found->second(std::move(context));
  if (!panel) return;
  auto cover = vorel::makeView("coverView", {0, 0, view_->frame.width, view_->frame.height}, UiColor::black(0.2));
  // Centres the panel: one 300 wide on a tab of 390 starts at (390 - 300) / 2 = 45.
  panel->frame.x = (cover->frame.width - panel->frame.width) / 2;
  panel->frame.y = (cover->frame.height - panel->frame.height) / 2;
  cover->add(std::move(panel));
  view_->add(std::move(cover));
  update();
}

void MineTab::closePanel() {
  if (!view_) return;
  UiNode* cover = view_->find("coverView");
  // No cover means nothing to do, which lets openPanel call this without checking first.
  if (!cover) return;
  // Kept until later: the panel may be running its own handler.
  std::shared_ptr<UiNode> gone = view_->removeChild(cover);
  // The empty task exists only to own the nodes, which are released once the run loop has run and
  // dropped it. A shared_ptr is used because a lambda holding a unique_ptr could not be copied.
  RunLoop::main().post([gone] {});
  update();
}

void MineTab::showBindPhonePanel() {
  std::weak_ptr<MineTab> weak = weak_from_this();
  // The flag is as fresh as the last home reply or panel success, and it picks between unbinding
  // and binding.
  if (phoneBound_) {
    openPanel(kUnbindPhonePanel, [weak](const std::string&) {
      auto self = weak.lock();
      if (!self) return;
      Toast::showMessage(self->parts_.screens, "解绑成功", &self->host_->screen());
      self->setPhoneBound(false);
    });
    return;
  }
  openPanel(kBindPhonePanel, [weak](const std::string& masked) {
    auto self = weak.lock();
    if (!self) return;
    Toast::showMessage(self->parts_.screens, "绑定成功", &self->host_->screen());
    self->setPhoneBound(true);
    // Must follow setPhoneBound, which fills the same label with the number from the older home
    // reply.
    self->view_->find("mobileL")->text = masked;
  });
}

void MineTab::showPasswordResetPanel() {
  if (!view_ || !host_) return;
  // Tests the label instead of phoneBound_. It starts as kNotBound, so a reset is also refused
  // until a home reply or a successful binding has put a number there.
  if (view_->find("mobileL")->text == kNotBound) {
    Toast::showMessage(parts_.screens, "请先绑定手机号", &host_->screen());
    return;
  }
  openPanel(kPasswordResetPanel, [](const std::string&) {});
}

void MineTab::showRealNamePanel() {
  // Once verified the row does nothing. Before the first home reply the flag is still false, so
  // the panel can open.
  if (realNameVerified_) return;
  std::weak_ptr<MineTab> weak = weak_from_this();
  openPanel(kRealNamePanel, [weak](const std::string&) {
    auto self = weak.lock();
    if (!self) return;
    Toast::showMessage(self->parts_.screens, "认证成功", &self->host_->screen());
    self->setRealNameStatus(true);
  });
}

void MineTab::doCopy() {
  if (!host_) return;
  parts_.screens.setClipboardText("账号：" + homeValue("uinfo", "user_login").str() + "\n" +
                                     parts_.session.subAccountNickname);
  std::weak_ptr<MineTab> weak = weak_from_this();
  // The notice waits 100 milliseconds, and by then the tab may be gone, hence the weak pointer.
  RunLoop::main().postAfter(std::chrono::milliseconds(100), [weak] {
    auto self = weak.lock();
    if (self && self->host_) Toast::showMessage(self->parts_.screens, "账号复制成功", &self->host_->screen());
  });
}

void MineTab::toggleAutoLogin() {
  auto* box = view_ ? view_->findAs<UiCheckBox>("autoLoginBtn") : nullptr;
  if (!box) return;
  // The box says "log in automatically" while the session stores the opposite, so a ticked box is
  // saved as false.
  parts_.session.setIsNotAutoLogin(!box->checked);
}

void MineTab::toggleFloatingButton() {
  auto* box = view_ ? view_->findAs<UiCheckBox>("suspendStatusBtn") : nullptr;
  if (!box) return;
  // Turned on: nothing more (the button comes back with the next start).
  if (box->checked) return;
  // Turning off asks first; the switch stays on until confirmed.
  box->checked = true;
  // Draws the restored tick before the question appears.
  update();
  UiAlert alert;
  alert.title = "温馨提示";
  alert.message = "确定关闭悬浮窗？关闭后需要重新启动游戏才能显示悬浮窗";
  // The order matters: onPress receives the position, and 0 is the confirming button.
  alert.buttons = {{"确定", UiAlertButton::Style::Default}, {"取消", UiAlertButton::Style::Cancel}};
  alert.owner = UserCentre::kAlertOwner;
  std::weak_ptr<MineTab> weak = weak_from_this();
  alert.onPress = [weak](size_t button, const std::string&) {
    auto self = weak.lock();
    // Cancelling needs no undoing, because the tick was already put back before the alert was
    // shown.
    if (!self || button != 0 || !self->view_) return;
    self->view_->findAs<UiCheckBox>("suspendStatusBtn")->checked = false;
    self->parts_.session.floatingButtonHidden = true;
    self->update();
  };
  parts_.screens.alert(std::move(alert));
}

void MineTab::doLogout() {
  // The tab does not sign out by itself; it passes the wish on to its owner, and without a handler
  // nothing happens.
  if (onLogout) onLogout();
}

void MineTab::goBack() {
  if (host_) host_->closeCentre();
}

}  // namespace vorel::publisher
