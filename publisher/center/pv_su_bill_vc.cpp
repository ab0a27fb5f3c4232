/*
 * Shows the earned and spent records of one of three currencies, with two tab buttons and a
 * drop-down that filters by source. The tab and the filter are kept in url_, menuArr_, earned_ and
 * flag_, which sendPageRequest and rowFor read. Changing either one updates that state first and
 * then starts a header load. isPtb and isStars choose the currency and must be set before
 * pushOnto.
 */
#include "publisher/center/pv_su_bill_vc.h"

#include "publisher/center/pv_su_fields.h"
#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"
#include "publisher/core/sdk_bundle.h"

namespace vorel::publisher {

namespace {

// The texts, request paths and filter options of one currency. An empty option list means that
// side has no filter to show; spentFilter says whether the spent side offers one.
struct Currency {
  const char* showL;
  const char* title;
  const char* earnedPath;
  const char* spentPath;
  std::vector<std::string> earnedOptions;
  std::vector<std::string> spentOptions;
  bool spentFilter;
};

// ptb wins if both flags are set, and with neither set the vouchers are used. The tables are
// static, so the returned reference stays valid after the call.
const Currency& currency(bool ptb, bool stars) {
  static const Currency kPtb{"平台币", "平台币明细", pvpath::kUserexpandGetptblog, pvpath::kUserexpandPayptblog,
                             {}, {}, false};
  static const Currency kVoucher{"代金券", "代金券明细", pvpath::kSdkhomeGetdjqlog, pvpath::kSdkhomePaydjqlog,
                                 {"后台代充", "金币兑换", "渠道代充"}, {"游戏充值", "代理撤回"}, true};
  static const Currency kStars{"星币", "星币明细", pvpath::kSdkhomeGetstarcoinlog, pvpath::kSdkhomePaystarcoinlog,
                               {"后台发放", "金币兑换"}, {}, false};
  return ptb ? kPtb : stars ? kStars : kVoucher;
}

}  // namespace

// The sign comes from the chosen side, not from the row: a money value of 5 reads "+5" when earned
// and "-5" when spent.
std::string PVSuBillVC::amountText(const PVField& row, bool earned) {
  return (earned ? "+" : "-") + pvFieldMember(row, "money").str();
}

// At a width of 343 the texts run from 12 to 225 and the amount from 231 to 331, so they cannot
// overlap. The line at 44 fills the last point of the 45 high row, so this height must match the
// list's rowHeight.
std::shared_ptr<UiNode> PVSuBillVC::rowView(const PVField& row, bool earned, double width) {
  auto view = std::shared_ptr<UiNode>(makeView("PVSuBillCell", {0, 0, width, 45}, UiColor::white()));
  auto ext = makeLabel("extL", {12, 4, width - 130, 20}, pvFieldMember(row, "remark").str(), 14);
  ext->textColor = colorFromHexString("#333333");
  view->add(std::move(ext));
  auto time = makeLabel("timeL", {12, 24, width - 130, 16}, pvFieldMember(row, "time").str(), 11);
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

bool PVSuBillVC::filterShown() const {
  // Before the push the menu is found in the page still held here; once the page has been handed
  // over pageView is null and the search goes through the screen.
  UiNode* menu = pageView() ? pageView()->find("menu") : (screen() ? screen()->find("menu") : nullptr);
  return menu && !menu->hidden;
}

void PVSuBillVC::applyMenu(bool show) {
  UiNode* root = pageView() ? pageView() : (screen() ? screen()->top()->root.get() : nullptr);
  auto* menu = root ? root->findAs<UiDropDown>("menu") : nullptr;
  if (!menu) return;
  // Both conditions are needed. Platform coins ask for the menu but have no options, while the
  // spent side of star coins still has options but asks for it to be hidden.
  menu->hidden = !show || menuArr_.empty();
  menu->userDismiss();
  menu->options = menuArr_;
  // The filter reads its first option until one is chosen.
  if (!menuArr_.empty()) menu->text = menuArr_.front();
}

void PVSuBillVC::pushOnto(UiScreen& screen) {
  const Currency& c = currency(isPtb, isStars);
  double w = screen.size.width;
  UiNode* root = pageView();
  // This needs the page to be still held here, so pushOnto works only before the view is taken.
  root->background = UiColor::rgb(250, 250, 250);
  UiNode* bg = root->add(makeView("bgView", {0, 0, w, 80}, UiColor::white()));
  auto show = makeLabel("showL", {16, 6, 120, 22}, c.showL, 14);
  bg->add(std::move(show));
  std::weak_ptr<PVRefreshViewController> weak = weak_from_this();
  auto typeButton = [weak](bool earned) {
    return [weak, earned](UiNode&) {
      // weak_from_this yields the base type, hence the cast back. The weak hold keeps the buttons,
      // which the page owns, from keeping the controller alive.
      if (auto self = std::static_pointer_cast<PVSuBillVC>(weak.lock())) self->doTypeBtnClick(earned);
    };
  };
  bg->add(makeButton("oneBtn", {16, 32, 80, 30}, "获得", typeButton(true)));
  bg->add(makeButton("twoBtn", {106, 32, 80, 30}, "消费", typeButton(false)));
  bg->add(makeView("indicator", {36, 64, 40, 3}, colorFromHexString("#4958A7")));
  // The filter: a drop-down menu of the sources, its title the chosen one.
  auto menu = std::make_unique<UiDropDown>("menu");
  menu->frame = {w - 116, 34, 100, 30};
  menu->background = UiColor::clear();
  // applyMenu below replaces this text with the first option when there are options; otherwise the
  // menu is hidden and the text is not seen.
  menu->text = "后台代充";
  menu->fontSize = 12;
  menu->bold = true;
  menu->textColor = UiColor::rgb(51, 51, 51);
  menu->textAlign = UiNode::Align::Left;
  menu->arrowPath = sdkbundle::imageFile("pv_tab_autoArrow.png");
  menu->optionHeight = 30;
  menu->optionBackground = UiColor::white();
  menu->optionTextColor = UiColor::rgb(51, 51, 51);
  menu->separatorColor = UiColor::rgb(240, 240, 240);
  menu->onChoose = [weak](UiDropDown&, size_t option) {
    if (auto self = std::static_pointer_cast<PVSuBillVC>(weak.lock())) self->chooseFilter(option);
  };
  bg->add(std::move(menu));
  url_ = c.earnedPath;
  menuArr_ = isPtb ? std::vector<std::string>{} : c.earnedOptions;
  applyMenu(true);
  tableView()->rowHeight = 45;
  // The list starts 5 below the 80 high header. On a 375 wide screen it is 343 wide, with 16 free
  // on each side.
  tableView()->frame = {16, 85, w - 32, screen.pageSize().height - 85};
  pushListPage(screen, c.title);
}

void PVSuBillVC::doTypeBtnClick(bool earned) {
  if (earned == earned_) return;
  earned_ = earned;
  const Currency& c = currency(isPtb, isStars);
  // The 40 wide bar is centred under its 80 wide button: 36 + 20 meets 16 + 40, and 126 + 20 meets
  // 106 + 40.
  if (UiNode* indicator = screen() ? screen()->find("indicator") : nullptr) indicator->frame.x = earned ? 36 : 126;
  url_ = earned ? c.earnedPath : c.spentPath;
  bool show;
  if (earned) {
    show = !isPtb;
    if (!isPtb) menuArr_ = c.earnedOptions;
  } else {
    show = c.spentFilter;
    // Star coins keep their earned options, unseen.
    if (c.spentFilter) menuArr_ = c.spentOptions;
  }
  applyMenu(show);
  // applyMenu has put the menu back on its first option, and 1 is that option's number. Without
  // the reset the request would still carry the other side's filter.
  flag_ = 1;
  tableViewDidTriggerHeaderRefresh();
  update();
}

void PVSuBillVC::chooseFilter(size_t option) {
  if (option >= menuArr_.size()) return;
  // Options count from 0 but the request counts from 1, so the second option, index 1, is sent as
  // 2.
  flag_ = static_cast<int64_t>(option) + 1;
  tableViewDidTriggerHeaderRefresh();
}

void PVSuBillVC::sendPageRequest(int32_t pagecode, PageDone done) {
  auto share = ShareVale::sharedInstance();
  LTBVodNetTool::sharedTool().PostWithURLString(
      url_,
      {{"username", share->userName()}, {"appid", share->appID()}, {"type", std::string("ios")},
       {"screen", flag_}, {"pagecode", int64_t{pagecode}}},
      [done](PVReply reply) { done(reply); }, [done](const UrlError&) { done(nullptr); });
}

std::optional<PVRefreshViewController::PageReply> PVSuBillVC::acceptPage(const PVReply& reply, bool header) {
  if (!reply || !reply->IsObject()) return std::nullopt;
  // The status is tested only on a header load; a footer reply is taken whatever its status. A
  // refused header load shows the reply's "b" text and gives no page.
  if (header && pvStatus(reply, "a") != 1) {
    toast(PVField::fromJson(pvMember(reply.get(), "b")).str());
    return std::nullopt;
  }
  PageReply page;
  const rapidjson::Value* payload = pvMember(reply.get(), "c");
  if (const rapidjson::Value* list = pvMember(payload, "lists"); list && list->IsArray()) {
    for (const auto& row : list->GetArray()) page.rows.push_back(PVField::fromJson(&row));
  }
  page.readCounters(payload, "now_page", "total_page");
  return page;
}

UiListRow PVSuBillVC::rowFor(const PVField& row) {
  UiListRow shown{pvFieldMember(row, "remark").str(),
                  pvFieldMember(row, "time").str() + "   " + amountText(row, earned_), ""};
  shown.view = rowView(row, earned_, rowWidth());
  return shown;
}

}  // namespace vorel::publisher
