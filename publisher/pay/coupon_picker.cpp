/*
 * Builds the picker's screen, asks the server for the coupons and turns each entry of the reply
 * into a row. The creator sets money and onCouponChosen first, then calls present, which shows an
 * empty list and calls loadData; the reply fills dataSource and reloadRows draws it. A tap on a
 * row and a press of its button both end in chooseRow with the row's index, so rows and dataSource
 * must keep the same order. Callbacks from the list, the buttons and the request hold the picker
 * weakly and do nothing once it is gone.
 */
#include "publisher/pay/coupon_picker.h"

#include <cstdlib>

#include "platform/ui/screen_host.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

PickableCoupon PickableCoupon::fromReply(const rapidjson::Value* item) {
  auto text = [item](const char* key) { return ReplyValue::fromJson(replyMember(item, key)).str(); };
  PickableCoupon m;
  m.gamename = text("gamename");
  m.cid = text("cid");
  m.coupon_name = text("coupon_name");
  m.pay_money = text("pay_money");
  m.coupon_money = text("coupon_money");
  m.av_time = text("av_time");
  m.av = text("av");
  m.gid = text("gid");
  return m;
}

std::string PickableCoupon::kindText() const {
  // strtoll gives 0 for empty or non-numeric text, so "" and "0" both read as a general coupon,
  // while "1024" reads as a game's own.
  return std::strtoll(gid.c_str(), nullptr, 10) != 0 ? "专用券" : "通用券";
}

namespace {

constexpr const char* kUsable = "#3092F6";
constexpr const char* kNotUsable = "#AAAAAA";

// One coupon's row: its value and minimum spend on the left, its name, kind
// and validity in the middle, and its use button on the right, which works
// only while the coupon can be used.
std::shared_ptr<UiNode> couponRowView(const PickableCoupon& m, double width, std::function<void()> use) {
  auto row = std::shared_ptr<UiNode>(makeView("PickableCouponRow", {0, 0, width, CouponPicker::kRowHeight}));
  const double cardWidth = width - 20, middle = 95, buttonWidth = 70;
  UiNode* card = row->add(makeView("bgView", {10, 5, cardWidth, CouponPicker::kRowHeight - 10}, UiColor::rgb(245, 243, 255)));
  card->cornerRadius = 5;
  auto value = makeLabel("couponsL", {0, 16, 90, 32}, m.coupon_money + "元", 22);
  value->bold = true;
  value->textColor = colorFromHexString("#FF4A4A");
  value->textAlign = UiNode::Align::Center;
  card->add(std::move(value));
  auto least = makeLabel("moneyL", {0, 52, 90, 18}, "满" + m.pay_money + "元可用", 12);
  least->textColor = colorFromHexString("#999999");
  least->textAlign = UiNode::Align::Center;
  card->add(std::move(least));
  // For a row 355 wide the card is 335 and this column 335 - 95 - 70 - 20 = 150: it runs from 95
  // to 245 and stops 10 short of the button at 255.
  const double textWidth = cardWidth - middle - buttonWidth - 20;
  auto name = makeLabel("nameL", {middle, 12, textWidth, 22}, m.coupon_name, 15);
  name->bold = true;
  name->textColor = colorFromHexString("#333333");
  card->add(std::move(name));
  auto kind = makeLabel("showL", {middle, 38, textWidth, 18}, m.kindText(), 11);
  kind->textColor = colorFromHexString("#6137E7");
  card->add(std::move(kind));
  auto time = makeLabel("timeL", {middle, 60, textWidth, 18}, "有效期:" + m.av_time, 11);
  time->textColor = colorFromHexString("#999999");
  card->add(std::move(time));
  auto button = makeButton("btn", {cardWidth - buttonWidth - 10, 28, buttonWidth, 34}, "使用",
                           [use = std::move(use)](UiNode&) { use(); });
  // The button's state and its colour below come from the same test. chooseRow tests again,
  // because a tap on the row itself reaches it without passing the button.
  button->enabled = m.available();
  button->background = colorFromHexString(m.available() ? kUsable : kNotUsable);
  button->textColor = UiColor::white();
  button->textAlign = UiNode::Align::Center;
  button->cornerRadius = 5;
  button->maxLines = 0;
  card->add(std::move(button));
  return row;
}

}  // namespace

std::shared_ptr<UiScreen> CouponPicker::present(UiSize size) {
  screen_ = std::make_shared<UiScreen>("CouponPicker", size);
  screen_->title = kTitle;
  // Over the pay centre, which shows dimmed around the panel.
  screen_->overlaysScreenBelow = true;
  screen_->background = UiColor::black(0.4);
  auto root = makeView("CouponPicker", {0, 0, size.width, size.height});
  // On a 375 x 667 page the panel is 355 x 587. The list takes 44 to 537 and the two buttons start
  // at 543, so the 50 kept free under the list must cover their height of 36 and the margins.
  auto panel = makeView("couponsView", {10, 40, size.width - 20, size.height - 80}, UiColor::white());
  panel->cornerRadius = 5;
  double width = panel->frame.width;
  panel->add(makeLabel("titleL", {10, 8, width - 20, 30}, kTitle, 17));
  auto list = std::make_unique<UiList>("tableView");
  list->frame = {0, 44, width, panel->frame.height - 44 - 50};
  list->rowHeight = kRowHeight;
  // The handlers below live in nodes of the screen, which the picker owns; a strong pointer in
  // them would make a cycle.
  std::weak_ptr<CouponPicker> weak = weak_from_this();
  list->onSelectRow = [weak](UiList&, size_t row) {
    if (auto self = weak.lock()) self->chooseRow(row);
  };
  tableView_ = panel->add(std::move(list));
  double bottom = panel->frame.height - 44;
  // Each button is half the width less 15: at 355 this one covers 10 to 172.5 and the next one
  // 182.5 to 345, with a gap of 10 between them.
  panel->add(makeButton("doCancel", {10, bottom, width / 2 - 15, 36}, "取消", [weak](UiNode&) {
    if (auto self = weak.lock()) self->doCancel();
  }));
  panel->add(makeButton("goToGameBox", {width / 2 + 5, bottom, width / 2 - 15, 36}, "领取更多", [weak](UiNode&) {
    if (auto self = weak.lock()) self->goToGameBox();
  }));
  root->add(std::move(panel));
  screen_->push("", std::move(root));
  // The screen keeps its picker while it shows.
  screen_->onClose = [self = shared_from_this()](UiScreen&) { self->screen_.reset(); };
  parts_.screens.show(screen_);
  loadData();
  return screen_;
}

void CouponPicker::loadData() {
  SessionStore& session = parts_.session;
  RequestParameters p{{"z", session.userName()},
                      {"b", session.appID()},
                      {"e", session.gameID()},
                      {"f", session.channelId()},
                      {"mm", money}};
  // Without a sub-account the key is still sent, with empty text.
  p["xiaohao_id"] = session.subAccountId ? std::to_string(*session.subAccountId) : std::string();
  std::weak_ptr<CouponPicker> weak = weak_from_this();
  parts_.senders.scrambled.postScrambled(
      apipath::kCouponsForPayment, p,
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        if (!self || replyStatus(reply, "code") != 1) return;
        const rapidjson::Value* data = replyMember(reply.get(), "data");
        if (!data || !data->IsArray()) return;
        // The position an entry gets here is the index that its row later hands to chooseRow.
        for (const auto& item : data->GetArray()) self->dataSource.push_back(PickableCoupon::fromReply(&item));
        self->reloadRows();
      },
      [](const UrlError&) {});
}

void CouponPicker::reloadRows() {
  if (!tableView_) return;
  tableView_->rows.clear();
  std::weak_ptr<CouponPicker> weak = weak_from_this();
  for (size_t i = 0; i < dataSource.size(); ++i) {
    UiListRow row;
    // The closure carries the index rather than the coupon, so a change of dataSource has to be
    // followed by a rebuild of all rows.
    row.view = couponRowView(dataSource[i], tableView_->frame.width, [weak, i] {
      if (auto self = weak.lock()) self->chooseRow(i);
    });
    tableView_->rows.push_back(std::move(row));
  }
  if (screen_) screen_->update();
}

void CouponPicker::chooseRow(size_t row) {
  if (row >= dataSource.size() || !dataSource[row].available() || !onCouponChosen) return;
  // A copy, so that the handler's argument stays good whatever the handler does to dataSource.
  PickableCoupon chosen = dataSource[row];
  // The handler may drop the owner's last reference to this picker; doCancel still needs it
  // afterwards.
  auto keep = shared_from_this();
  onCouponChosen(chosen);
  doCancel();
}

void CouponPicker::doCancel() {
  if (screen_) screen_->close();
}

void CouponPicker::goToGameBox() {
  const std::string& box = parts_.session.gameBoxUrl;
  // Without a box address nothing is opened, but the picker closes all the same.
  if (!box.empty()) parts_.screens.openUrl(box);
  doCancel();
}

}  // namespace vorel::publisher
