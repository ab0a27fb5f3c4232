/*
 * Pages through the bills of one currency, with a switch between earned and spent and a filter by
 * source. The flags isCoins and isStars must be set before pushOnto, which reads them to choose
 * titles, paths and options. A switch or a choice changes url_, flag_ or both and then triggers a
 * header refresh; sendPageRequest reads these fields when it builds the request, so they have to
 * be set before the refresh. acceptPage turns the reply into rows, and rowFor draws them with the
 * sign of the side now chosen.
 */
#include "publisher/center/bills_screen.h"

#include "publisher/center/row_values.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/core/sdk_bundle.h"

namespace vorel::publisher {

namespace {

// Everything that differs between the currencies. An empty option list means no filter on that
// side, and spentOptions is read only when spentFilter is set.
struct Currency {
  const char* detailText;
  const char* title;
  const char* earnedPath;
  const char* spentPath;
  std::vector<std::string> earnedOptions;
  std::vector<std::string> spentOptions;
  bool spentFilter;
};

// Coins win when both flags are set, and neither flag means vouchers. The entries are static, so
// the reference stays valid.
const Currency& currency(bool coins, bool stars) {
  static const Currency kCoins{"平台币", "平台币明细", apipath::kCoinsReceivedRecords, apipath::kCoinsSpentRecords,
                              {}, {}, false};
  static const Currency kVoucher{"代金券", "代金券明细", apipath::kVouchersReceivedRecords, apipath::kVouchersSpentRecords,
                                 {"后台代充", "金币兑换", "渠道代充"}, {"游戏充值", "代理撤回"}, true};
  static const Currency kStars{"星币", "星币明细", apipath::kStarCoinsReceivedRecords, apipath::kStarCoinsSpentRecords,
                               {"后台发放", "金币兑换"}, {}, false};
  return coins ? kCoins : stars ? kStars : kVoucher;
}

}  // namespace

std::string BillsScreen::amountText(const ReplyValue& row, bool earned) {
  return (earned ? "+" : "-") + valueMember(row, "money").str();
}

std::shared_ptr<UiNode> BillsScreen::rowView(const ReplyValue& row, bool earned, double width) {
  auto view = std::shared_ptr<UiNode>(makeView("BillRow", {0, 0, width, 45}, UiColor::white()));
  // The texts stop short of the amount: in a row 343 wide they end at 225, and the amount runs
  // from 231 to 331, 12 from the right edge.
  auto ext = makeLabel("extL", {12, 4, width - 130, 20}, valueMember(row, "remark").str(), 14);
  ext->textColor = colorFromHexString("#333333");
  view->add(std::move(ext));
  auto time = makeLabel("timeL", {12, 24, width - 130, 16}, valueMember(row, "time").str(), 11);
  time->textColor = colorFromHexString("#999999");
  view->add(std::move(time));
  auto amount = makeLabel("numL", {width - 112, 0, 100, 45}, amountText(row, earned), 16);
  amount->textAlign = UiNode::Align::Right;
  amount->bold = true;
  amount->textColor = colorFromHexString(earned ? "#FF7E21" : "#333333");
  view->add(std::move(amount));
  view->add(makeView("line", {12, 44, width - 24, 1}, colorFromHexString("#F0F0F0")));
  return view;
}

bool BillsScreen::filterShown() const {
  // The menu is looked up in pageView() while there is one, otherwise in the screen's tree.
  // applyMenu follows the same order, since pushOnto calls it before the page is pushed.
  UiNode* menu = pageView() ? pageView()->find("menu") : (screen() ? screen()->find("menu") : nullptr);
  return menu && !menu->hidden;
}

void BillsScreen::applyMenu(bool show) {
  UiNode* root = pageView() ? pageView() : (screen() ? screen()->top()->root.get() : nullptr);
  auto* menu = root ? root->findAs<UiDropDown>("menu") : nullptr;
  if (!menu) return;
  // Asking to show the menu is not enough: without options it stays hidden, which is how the coins
  // screen ends up without a filter although pushOnto passes true.
  menu->hidden = !show || menuTitles_.empty();
  menu->userDismiss();
  menu->options = menuTitles_;
  // The filter reads its first option until one is chosen.
  if (!menuTitles_.empty()) menu->text = menuTitles_.front();
}

void BillsScreen::pushOnto(UiScreen& screen) {
  const Currency& c = currency(isCoins, isStars);
  double w = screen.size.width;
  UiNode* root = pageView();
  root->background = UiColor::rgb(250, 250, 250);
  UiNode* bg = root->add(makeView("bgView", {0, 0, w, 80}, UiColor::white()));
  auto show = makeLabel("showL", {16, 6, 120, 22}, c.detailText, 14);
  bg->add(std::move(show));
  // The buttons and the menu hold the screen weakly, so nodes of its own page do not keep it
  // alive.
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  auto typeButton = [weak](bool earned) {
    return [weak, earned](UiNode&) {
      if (auto self = std::static_pointer_cast<BillsScreen>(weak.lock())) self->showBillKind(earned);
    };
  };
  bg->add(makeButton("oneBtn", {16, 32, 80, 30}, "获得", typeButton(true)));
  bg->add(makeButton("twoBtn", {106, 32, 80, 30}, "消费", typeButton(false)));
  // Centred under the first button: 36 to 76 under 16 to 96. showBillKind moves it to 126, centred
  // under the second button.
  bg->add(makeView("indicator", {36, 64, 40, 3}, colorFromHexString("#4958A7")));
  // The filter: a drop-down menu of the sources, its title the chosen one.
  auto menu = std::make_unique<UiDropDown>("menu");
  menu->frame = {w - 116, 34, 100, 30};
  menu->background = UiColor::clear();
  menu->text = "后台代充";
  menu->fontSize = 12;
  menu->bold = true;
  menu->textColor = UiColor::rgb(51, 51, 51);
  menu->textAlign = UiNode::Align::Left;
  menu->arrowPath = sdkbundle::imageFile(parts_.folders.bundle(), "pv_tab_autoArrow.png");
  menu->optionHeight = 30;
  menu->optionBackground = UiColor::white();
  menu->optionTextColor = UiColor::rgb(51, 51, 51);
  menu->separatorColor = UiColor::rgb(240, 240, 240);
  menu->onChoose = [weak](UiDropDown&, size_t option) {
    if (auto self = std::static_pointer_cast<BillsScreen>(weak.lock())) self->chooseFilter(option);
  };
  // Has to be in the tree before applyMenu, which finds it by name.
  bg->add(std::move(menu));
  // Set before the list is pushed, because url_ is empty until now and requests go to it.
  url_ = c.earnedPath;
  menuTitles_ = isCoins ? std::vector<std::string>{} : c.earnedOptions;
  applyMenu(true);
  tableView()->rowHeight = 45;
  // The list begins 5 below the 80 high header and is inset by 16 on both sides, so a screen 375
  // wide gives rows of 343.
  tableView()->frame = {16, 85, w - 32, screen.pageSize().height - 85};
  pushListPage(screen, c.title);
}

void BillsScreen::showBillKind(bool earned) {
  // A tap on the type already shown keeps the chosen filter and does not reload.
  if (earned == earned_) return;
  earned_ = earned;
  const Currency& c = currency(isCoins, isStars);
  if (UiNode* indicator = screen() ? screen()->find("indicator") : nullptr) indicator->frame.x = earned ? 36 : 126;
  url_ = earned ? c.earnedPath : c.spentPath;
  bool show;
  // Vouchers show the filter on both sides, star coins only for earned, coins on neither.
  if (earned) {
    show = !isCoins;
    if (!isCoins) menuTitles_ = c.earnedOptions;
  } else {
    show = c.spentFilter;
    // Star coins keep their earned options, unseen.
    if (c.spentFilter) menuTitles_ = c.spentOptions;
  }
  applyMenu(show);
  // applyMenu has put the menu back on its first option, so the position sent goes back to 1 with
  // it. This must precede the refresh, or the old choice would go out with the new path.
  flag_ = 1;
  tableViewDidTriggerHeaderRefresh();
  update();
}

void BillsScreen::chooseFilter(size_t option) {
  if (option >= menuTitles_.size()) return;
  // Positions are sent from 1: choosing the second option, index 1, sends 2.
  flag_ = static_cast<int64_t>(option) + 1;
  tableViewDidTriggerHeaderRefresh();
}

void BillsScreen::sendPageRequest(int32_t pagecode, PageDone done) {
  SessionStore& session = parts_.session;
  // A failed request also ends in done, with a null document, which acceptPage rejects. Both
  // handlers keep their own copy of done.
  parts_.senders.form.postForm(
      url_,
      {{"username", session.userName()}, {"appid", session.appID()}, {"type", std::string("ios")},
       {"screen", flag_}, {"pagecode", int64_t{pagecode}}},
      [done](ReplyDocument reply) { done(reply); }, [done](const UrlError&) { done(nullptr); });
}

std::optional<PagedListScreen::PageReply> BillsScreen::acceptPage(const ReplyDocument& reply, bool header) {
  if (!reply || !reply->IsObject()) return std::nullopt;
  // Only a first page has its status checked and its message shown. On later pages the rows are
  // read whatever the status says.
  if (header && replyStatus(reply, "a") != 1) {
    toast(ReplyValue::fromJson(replyMember(reply.get(), "b")).str());
    return std::nullopt;
  }
  PageReply page;
  const rapidjson::Value* payload = replyMember(reply.get(), "c");
  // A missing list, or one that is no array, gives a page without rows rather than a rejected
  // reply.
  if (const rapidjson::Value* list = replyMember(payload, "lists"); list && list->IsArray()) {
    for (const auto& row : list->GetArray()) page.rows.push_back(ReplyValue::fromJson(&row));
  }
  page.readCounters(payload, "now_page", "total_page");
  return page;
}

UiListRow BillsScreen::rowFor(const ReplyValue& row) {
  UiListRow shown{valueMember(row, "remark").str(),
                  valueMember(row, "time").str() + "   " + amountText(row, earned_), ""};
  shown.view = rowView(row, earned_, rowWidth());
  return shown;
}

}  // namespace vorel::publisher
