/*
 * Turns coupon replies into drawn rows and sends the requests that receive coupons. Both screens
 * supply a request, a reader for its reply and a row builder to the paged list they derive from;
 * CouponRow first works out a row's texts and picture, then draws them. In CouponCentre a
 * successful receipt changes dataSource locally and reloads the rows instead of asking the server
 * again. In MyCouponsScreen the chosen status drives both the request and the row's picture. Reply
 * handlers hold their screen weakly, so a reply that comes after the screen has gone is dropped.
 */
#include "publisher/center/coupon_centre.h"

#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/ui/screen_host.h"
#include "publisher/center/row_values.h"
#include "publisher/ui/screen_pictures.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {

namespace {

// With no sub-account chosen the key is left out altogether, not sent empty.
RequestParameters withSubAccount(const SessionStore& session, RequestParameters parameters) {
  if (session.subAccountId) parameters["xiaohao_id"] = *session.subAccountId;
  return parameters;
}

// The server's own text, shown to the user when the status in "a" is not 1.
std::string message(const ReplyDocument& reply) { return ReplyValue::fromJson(replyMember(reply.get(), "b")).str(); }

}  // namespace

// moneyText stays a bare number here, because centreView and rowFor put the "¥" before it; mine
// already includes the sign. With coupon_money 5 and pay_money 50 the row reads "5" and "满50元可用".
CouponRow CouponRow::centre(const ReplyValue& model) {
  auto text = [&model](const char* key) { return valueMember(model, key).str(); };
  CouponRow cell;
  cell.moneyText = text("coupon_money");
  cell.minimumSpendText = "满" + text("pay_money") + "元可用";
  cell.detailText = "适用于《" + text("gamename") + "》";
  cell.timeText = text("time");
  cell.background = "pv_su_couponCellBg.png";
  return cell;
}

// The status comes from the tab that asked for the list, not from the coupon itself. A coupon of 5
// off 50 gives "¥5", "满50可用" and "满50减5".
CouponRow CouponRow::mine(const ReplyValue& model, const std::string& status) {
  auto text = [&model](const char* key) { return valueMember(model, key).str(); };
  CouponRow cell;
  cell.moneyText = "¥" + text("coupon_money");
  cell.minimumSpendText = "满" + text("pay_money") + "可用";
  cell.detailText = "满" + text("pay_money") + "减" + text("coupon_money");
  cell.nameText = text("gamename") + "可用";
  cell.timeText = text("end_time") + "到期";
  // Only the usable tab ("1") gets the first picture; "2" and "0" share the other.
  cell.background = ReplyValue::text(status).intValue() == 1 ? "pv_tab_myCouponBg1.png" : "pv_tab_myCouponBg0.png";
  return cell;
}

namespace {

// The parent owns the label; the returned pointer is only for further changes.
UiNode* couponLabel(UiNode* parent, const char* name, UiRect frame, const std::string& text, double size,
                    UiColor color, UiNode::Align align = UiNode::Align::Left, bool bold = false) {
  auto label = makeLabel(name, frame, text, size);
  label->textColor = color;
  label->textAlign = align;
  label->bold = bold;
  return parent->add(std::move(label));
}

// How a coupon picture stretches: its ends keep their width (cap insets,
// in the picture's pixels) and the white between them stretches; its stub
// (the coloured part that holds the amount) lies in one end.
struct CouponPicture {
  UiInsets caps;
  bool stubOnTheRight;
};
constexpr double kStubWidth = 90;  // of the pictures' 345 pixels

// The caps must match each picture's artwork. For the centre's picture 345 - 36 - 179 leaves 130
// pixels to stretch, and the 90 of the stub fall inside the 179 cap; for the other, 345 - 226 - 18
// leaves 101, with the stub inside the 226 cap. A picture with other proportions needs its own
// case here.
CouponPicture couponPicture(const std::string& background) {
  if (background == "pv_su_couponCellBg.png") return {{0, 36, 0, 179}, true};
  return {{0, 226, 0, 18}, false};
}

// The row with its picture stretched across it; the stub holds the amount,
// the body the rest.
std::shared_ptr<UiNode> couponRow(const std::string& bundle, const char* name, double width, double height,
                                  const std::string& background, UiRect* stub, UiRect* body) {
  auto row = std::shared_ptr<UiNode>(makeView(name, {0, 0, width, height}));
  // At width 375 the picture is 345 wide from x 15. A stub on the right then starts at 270 and the
  // body runs from 29 to 260; a stub on the left ends at 105 and the body runs from 119 to 350.
  // Either way 231 is left for the texts.
  const UiRect picture{15, 8, width - 30, height - 16};
  const CouponPicture look = couponPicture(background);
  auto bg = makeSdkImage(bundle, "bgPic", picture, background);
  // The picture has to fill its whole frame, since the stub and body are measured from that frame
  // and not from the picture's own proportions.
  bg->aspectFit = false;
  bg->capInsets = look.caps;
  row->add(std::move(bg));
  // On a very narrow row the stub shrinks to the picture's width and the body's width stops at 0
  // instead of going negative.
  const double stubWidth = std::min(kStubWidth, picture.width);
  if (look.stubOnTheRight) {
    *stub = {picture.right() - stubWidth, picture.y, stubWidth, picture.height};
    *body = {picture.x + 14, picture.y, std::max(0.0, picture.width - stubWidth - 24), picture.height};
  } else {
    *stub = {picture.x, picture.y, stubWidth, picture.height};
    *body = {picture.x + stubWidth + 14, picture.y, std::max(0.0, picture.width - stubWidth - 24), picture.height};
  }
  return row;
}

}  // namespace

// Label offsets count from the picture's top, not the row's. Of a 110 high row the picture takes
// 94, and the lowest label ends at 72.
std::shared_ptr<UiNode> CouponRow::centreView(const std::string& bundle, double width) const {
  UiRect stub, body;
  auto row = couponRow(bundle, "CouponRow", width, kCentreHeight, background, &stub, &body);
  const UiColor white = UiColor::white(), dark = colorFromHexString("#333333"), grey = colorFromHexString("#999999");
  couponLabel(row.get(), "moneyL", {stub.x, stub.y + 18, stub.width, 34}, "¥" + moneyText, 26, white,
              UiNode::Align::Center, true);
  couponLabel(row.get(), "manL", {stub.x, stub.y + 54, stub.width, 18}, minimumSpendText, 11, white,
              UiNode::Align::Center);
  couponLabel(row.get(), "showL", {body.x, body.y + 20, body.width, 22}, detailText, 15, dark, UiNode::Align::Left,
              true);
  couponLabel(row.get(), "timeL", {body.x, body.y + 50, body.width, 18}, timeText, 12, grey);
  return row;
}

// Tighter offsets than centreView because the row is 10 lower: the picture is 84 high and must
// hold three body lines, the last ending at 72. moneyText is drawn as it is, its "¥" already in
// place.
std::shared_ptr<UiNode> CouponRow::mineView(const std::string& bundle, double width) const {
  UiRect stub, body;
  auto row = couponRow(bundle, "MyCouponRow", width, kMineHeight, background, &stub, &body);
  const UiColor white = UiColor::white(), dark = colorFromHexString("#333333"), grey = colorFromHexString("#999999");
  couponLabel(row.get(), "moneyL", {stub.x, stub.y + 14, stub.width, 32}, moneyText, 24, white, UiNode::Align::Center,
              true);
  couponLabel(row.get(), "manL", {stub.x, stub.y + 48, stub.width, 18}, minimumSpendText, 11, white,
              UiNode::Align::Center);
  couponLabel(row.get(), "showL", {body.x, body.y + 10, body.width, 22}, detailText, 15, dark, UiNode::Align::Left,
              true);
  couponLabel(row.get(), "nameL", {body.x, body.y + 34, body.width, 18}, nameText, 12, grey);
  couponLabel(row.get(), "timeL", {body.x, body.y + 54, body.width, 18}, timeText, 12, grey);
  return row;
}

// rowShown hides the rows for which this is true, so getCoupon has only to set is_get to make a
// row go.
bool CouponCentre::isReceived(const ReplyValue& model) { return valueMember(model, "is_get").boolValue(); }

void CouponCentre::pushOnto(UiScreen& screen) {
  double w = screen.size.width;
  UiNode* root = pageView();
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  // Wraps a member function without arguments as a tap handler; a tap after the screen has gone
  // does nothing.
  auto action = [weak](void (CouponCentre::*act)()) {
    return [weak, act](UiNode&) {
      if (auto self = std::static_pointer_cast<CouponCentre>(weak.lock())) ((*self).*act)();
    };
  };
  // The two bar buttons side by side at the top right, plain dark grey
  // titles in the system font of size 14, apart by 10 points.
  auto barButton = [](UiNode* button) {
    button->fontSize = 14;
    button->textColor = colorFromHexString("#333333");
    button->background = UiColor::clear();
    return button;
  };
  barButton(root->add(makeButton("navBtn", {w - 90, 8, 80, 25}, "我的抵扣券", action(&CouponCentre::openMyCoupons))));
  root->add(makeButton("boxBtn", {16, 44, 160, 40}, "去盒子领更多", action(&CouponCentre::goToBox)));
  root->add(makeButton("getAllBtn", {w - 176, 44, 160, 40}, "一键领取", action(&CouponCentre::getAllCoupons)));
  // Written out instead of using action, because showSubPicker takes an argument: "0" stands for
  // all coupons.
  barButton(root->add(makeButton("pickBtn", {w - 180, 8, 80, 25}, "选小号领取", [weak](UiNode&) {
    if (auto self = std::static_pointer_cast<CouponCentre>(weak.lock())) self->showSubPicker("0");
  })));
  tableView()->background = UiColor::rgb(245, 245, 245);
  tableView()->rowHeight = 110;
  // The buttons above end at 44 + 40 = 84, so the list starts 8 below them; the same 92 comes off
  // its height.
  tableView()->frame = {0, 92, w, screen.pageSize().height - 92};
  pushListPage(screen, kTitle);
}

// The page number is ignored, as the whole list comes in one reply. A failed request still calls
// done, with a null reply that acceptPage turns into nullopt.
void CouponCentre::sendPageRequest(int32_t, PageDone done) {
  SessionStore& session = parts_.session;
  parts_.senders.form.postForm(
      apipath::kCouponList,
      withSubAccount(session, {{"username", session.userName()},
                               {"type", std::string("ios")},
                               {"cpsId", session.channelId()},
                               {"gid", session.gameID()}}),
      [done](ReplyDocument reply) { done(reply); }, [done](const UrlError&) { done(nullptr); });
}

// A null reply or one that is not an object fails without a toast here, while a refused one shows
// the server's text first.
std::optional<PagedListScreen::PageReply> CouponCentre::acceptPage(const ReplyDocument& reply, bool) {
  if (!reply || !reply->IsObject()) return std::nullopt;
  if (replyStatus(reply, "a") != 1) {
    toast(message(reply));
    return std::nullopt;
  }
  // One page: the footer reads as the end at once.
  PageReply page;
  page.currentPage = 1;
  page.totalPage = 1;
  // A missing or malformed list gives a page with no rows, which counts as success and not as a
  // failure.
  if (const rapidjson::Value* list = replyMember(replyMember(reply.get(), "c"), "data"); list && list->IsArray()) {
    for (const auto& row : list->GetArray()) page.rows.push_back(ReplyValue::fromJson(&row));
  }
  return page;
}

UiListRow CouponCentre::rowFor(const ReplyValue& row) {
  CouponRow cell = CouponRow::centre(row);
  UiListRow shown{"¥" + cell.moneyText + "  " + cell.minimumSpendText, cell.detailText + "  " + cell.timeText, ""};
  shown.view = cell.centreView(parts_.folders.bundle(), rowWidth());
  return shown;
}

void CouponCentre::getCoupon(size_t index) {
  // Also covers an empty list, where every index is out of range.
  if (index >= dataSource.size()) return;
  std::string cid = valueMember(dataSource[index], "cid").str();
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  parts_.senders.scrambled.postScrambled(
      apipath::kReceiveCoupon,
      withSubAccount(parts_.session, {{"cid", cid}, {"username", parts_.session.userName()}}),
      [weak, cid](ReplyDocument reply) {
        auto self = std::static_pointer_cast<CouponCentre>(weak.lock());
        if (!self) return;
        // A reply without a document is reported just like a failed connection; the coupon stays
        // unmarked and can be tapped again.
        if (!reply) {
          self->toast(kServerError);
          return;
        }
        if (replyStatus(reply, "a") != 1) {
          self->toast(message(reply));
          return;
        }
        self->toast("领取成功");
        // Found again by its id: the list may have been reloaded meanwhile.
        for (ReplyValue& model : self->dataSource) {
          // The entry is marked, not erased, so the indexes of the others do not shift. The loop
          // has no early exit: each entry with this id is marked.
          if (valueMember(model, "cid").str() == cid) model = valueWithMember(model, "is_get", "1");
        }
        self->reloadRows();
        self->update();
      },
      [weak](const UrlError&) {
        if (auto self = std::static_pointer_cast<CouponCentre>(weak.lock())) self->toast(kServerError);
      });
}

// The request names the game and the account but no coupon. The list is emptied only on status 1;
// a refusal or an error leaves the rows as they were.
void CouponCentre::getAllCoupons() {
  SessionStore& session = parts_.session;
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  parts_.senders.scrambled.postScrambled(
      apipath::kReceiveAllCoupons,
      withSubAccount(session, {{"gid", session.gameID()}, {"username", session.userName()}}),
      [weak](ReplyDocument reply) {
        auto self = std::static_pointer_cast<CouponCentre>(weak.lock());
        if (!self) return;
        if (!reply) {
          self->toast(kServerError);
          return;
        }
        if (replyStatus(reply, "a") != 1) {
          self->toast(message(reply));
          return;
        }
        self->toast("领取成功");
        self->dataSource.clear();
        self->reloadRows();
        self->update();
      },
      [weak](const UrlError&) {
        if (auto self = std::static_pointer_cast<CouponCentre>(weak.lock())) self->toast(kServerError);
      });
}

void CouponCentre::goToBox() {
  std::string box = parts_.session.gameBoxUrl;
  if (!box.empty()) parts_.screens.openUrl(box);
}

// It has to be made shared: pushOnto takes weak_from_this, which would be empty for an object no
// shared pointer owns.
void CouponCentre::openMyCoupons() {
  if (screen()) std::make_shared<MyCouponsScreen>(parts_)->pushOnto(*screen());
}

void CouponCentre::showSubPicker(const std::string& cid) {
  // picker_ doubles as the sign that a panel is open, so a second tap does not stack another one.
  if (!screen() || picker_) return;
  UiNode* root = screen()->top() ? screen()->top()->root.get() : nullptr;
  if (!root) return;
  picker_ = std::make_shared<CouponReceiverPanel>(parts_);
  picker_->cid = cid;
  auto cover = makeView("pickerCover", {0, 0, root->frame.width, root->frame.height}, UiColor::black(0.2));
  std::unique_ptr<UiNode> panel = picker_->makeView(*screen());
  // Centred in the cover, which spans the page: a 300 wide panel on a 375 wide page gets x 37.5.
  panel->frame.x = (cover->frame.width - panel->frame.width) / 2;
  panel->frame.y = (cover->frame.height - panel->frame.height) / 2;
  cover->add(std::move(panel));
  // The tree owns the cover from here on; the raw pointer serves to name it for removal in
  // onClose.
  UiNode* shown = root->add(std::move(cover));
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  picker_->onClose = [weak, root, shown] {
    auto self = std::static_pointer_cast<CouponCentre>(weak.lock());
    if (!self) return;
    // Kept to a later turn: the panel's own button may be running.
    std::shared_ptr<UiNode> gone = root->removeChild(shown);
    // Emptying picker_ lets showSubPicker open a new panel, while the posted task holds the old
    // panel and its nodes until it has run.
    std::shared_ptr<CouponReceiverPanel> picker = std::move(self->picker_);
    RunLoop::main().post([gone, picker] {});
    self->update();
  };
  // Starts last, when the panel is in the tree and onClose is set.
  picker_->loadData();
  update();
}

// The order must match the titles of the strip in pushOnto, since the tab's index picks the
// filter: 0 gives "1" (可用), 1 gives "2" (已使用) and 2 gives "0" (不可用).
const std::vector<std::string>& MyCouponsScreen::statusFilters() {
  static const std::vector<std::string> values{"1", "2", "0"};
  return values;
}

void MyCouponsScreen::pushOnto(UiScreen& screen) {
  double w = screen.size.width;
  auto top = std::make_unique<UiTabStrip>("topView");
  top->frame = {0, 0, w, 45};
  top->titles = {"可用", "已使用", "不可用"};
  top->normalItemColor = UiColor::white();
  top->selectItemColor = UiColor::white();
  top->normalTitleColor = colorFromHexString("#959697");
  top->selectTitleColor = colorFromHexString("#4958A7");
  top->lineWidth = 0;
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  top->onSelect = [weak](UiTabStrip&, size_t item) {
    if (auto self = std::static_pointer_cast<MyCouponsScreen>(weak.lock())) self->showStatusTab(item);
  };
  pageView()->add(std::move(top));
  // Centred under the first of three equal tabs: at width 360 its x is 60 - 20 = 40, the place
  // showStatusTab computes for tab 0. Its bottom edge, 42 + 3, meets the strip's at 45.
  pageView()->add(makeView("indicator", {w / 6 - 20, 42, 40, 3}, colorFromHexString("#4958A7")));
  motions_.redraw = [this] { update(); };
  tableView()->background = UiColor::rgb(245, 245, 245);
  tableView()->rowHeight = 100;
  tableView()->frame = {0, 45, w, screen.pageSize().height - 45};
  pushListPage(screen, kTitle);
}

void MyCouponsScreen::showStatusTab(size_t tab) {
  // The range test has to come before statusFilters is indexed below.
  if (tab == tab_ || tab >= statusFilters().size()) return;
  // Set before the strip is told, so if setSelected were to report the choice through onSelect,
  // that nested call would end at the test above.
  tab_ = tab;
  status_ = statusFilters()[tab];
  if (screen()) {
    if (auto* strip = screen()->findAs<UiTabStrip>("topView")) strip->setSelected(tab);
    if (UiNode* indicator = screen()->find("indicator")) {
      double third = screen()->size.width / 3;
      UiRect under = indicator->frame;
      // At width 360 a tab is 120 wide, so tab 2 gives 240 + 60 - 20 = 280: the 40 wide line is
      // centred on 300.
      under.x = third * static_cast<double>(tab) + third / 2 - 20;
      motions_.move(*indicator, under, 0.25);
    }
  }
  // Must follow the change of status_, which sendPageRequest reads for its filter.
  tableViewDidTriggerHeaderRefresh();
  update();
}

// Unlike the centre's list this one is paged, so pagecode goes out with the status. A failure is
// passed on as a null reply.
void MyCouponsScreen::sendPageRequest(int32_t pagecode, PageDone done) {
  SessionStore& session = parts_.session;
  parts_.senders.form.postForm(
      apipath::kMyCoupons,
      withSubAccount(session, {{"username", session.userName()},
                               {"gid", session.gameID()},
                               {"cpsId", session.channelId()},
                               {"appid", session.appID()},
                               {"status", status_},
                               {"pagecode", int64_t{pagecode}}}),
      [done](ReplyDocument reply) { done(reply); }, [done](const UrlError&) { done(nullptr); });
}

// No status member is checked here: an object without "lists" is taken as an empty page. The
// counters come from the reply, so the list can have more than one page.
std::optional<PagedListScreen::PageReply> MyCouponsScreen::acceptPage(const ReplyDocument& reply, bool) {
  if (!reply || !reply->IsObject()) return std::nullopt;
  PageReply page;
  if (const rapidjson::Value* list = replyMember(reply.get(), "lists"); list && list->IsArray()) {
    for (const auto& row : list->GetArray()) page.rows.push_back(ReplyValue::fromJson(&row));
  }
  page.readCounters(reply.get(), "now_page", "total_page");
  return page;
}

UiListRow MyCouponsScreen::rowFor(const ReplyValue& row) {
  // The current tab's status picks the picture, as the row's own data is not asked for it.
  CouponRow cell = CouponRow::mine(row, status_);
  UiListRow shown{cell.moneyText + "  " + cell.detailText, cell.nameText + "  " + cell.timeText, ""};
  shown.view = cell.mineView(parts_.folders.bundle(), rowWidth());
  return shown;
}

}  // namespace vorel::publisher
