/*
 * Builds one comment card and keeps it in step with a shared PVPingModel. The constructor lays out
 * empty nodes, setModel fills them, and showGood redraws the like part, both from setModel and
 * after a like is accepted. Node names differ between a review and a thread head, so lookups
 * choose the name by kind_. A reply has no like or reward nodes, which is why the code touching
 * them is skipped for that kind.
 */
#include "publisher/center/community/pv_ping_cell.h"

#include "publisher/ui/pv_su_web_vc.h"
#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"

namespace vorel::publisher {

namespace {

const char* rootName(PVPingCell::Kind kind) {
  switch (kind) {
    case PVPingCell::Kind::Review: return "PVPingCell";
    case PVPingCell::Kind::ThreadHead: return "PVPingTwoHead";
    case PVPingCell::Kind::Reply: return "PVPingTwoCell";
  }
  // Reached only by a value outside the enum.
  return "PVPingCell";
}

std::unique_ptr<UiImage> makeImage(const std::string& name, UiRect frame) {
  auto image = std::make_unique<UiImage>(name);
  image->frame = frame;
  return image;
}

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. The cell must be owned by a
// shared_ptr, or the weak_from_this calls would give handlers that never find it.
std::shared_ptr<PVPingCell> PVPingCell::make(Kind kind, double width) {
  return std::shared_ptr<PVPingCell>(new PVPingCell(kind, width));
}

PVPingCell::PVPingCell(Kind kind, double width) : kind_(kind) {
  view_ = makeView(rootName(kind), {0, 0, width, 120}, kind == Kind::Reply ? UiColor::clear() : UiColor::white());
  root_ = view_.get();
  // root_ is a bare pointer that stays set after takeView moves the nodes out, so this token is
  // the way to learn that they are gone.
  rootLife_ = root_->lifeToken();
  if (kind == Kind::Review) root_->cornerRadius = 10;
  root_->add(makeImage("iconView", {16, 16, 40, 40}))->cornerRadius = 20;
  // Ends at width - 136, just where timeL begins: on a card 355 wide the name spans 64 to 219 and
  // the time 219 to 339.
  root_->add(makeLabel("nameL", {64, 16, width - 200, 20}, "", 14));
  root_->add(makeImage("vipPic", {64, 38, 50, 16}));
  root_->add(makeImage("payPic", {64 + 5, 38, 50, 16}));
  root_->add(makeLabel("timeL", {width - 136, 16, 120, 20}, "", 12))->textAlign = UiNode::Align::Right;
  UiNode* show = root_->add(makeLabel("showL", {16, 64, width - 32, 40}, "", 13));
  show->maxLines = 0;
  if (kind == Kind::Reply) return;
  auto good = makeButton("goodBtn", {width - 96, 92, 80, 24}, "");
  good->background = UiColor::clear();
  root_->add(std::move(good));
  root_->add(makeLabel(kind == Kind::Review ? "numberL" : "goodL", {width - 60, 92, 44, 24}, "0", 13));
  root_->add(makeLabel(kind == Kind::Review ? "goodIcon" : "goodPic", {width - 90, 92, 24, 24}, "", 16));
  UiNode* gold = root_->add(makeView("goldView", {width - 70, 0, 70, 70}));
  gold->add(makeLabel("goldL", {0, 20, 70, 20}, "", 11))->textAlign = UiNode::Align::Center;
  gold->add(makeImage(kind == Kind::Review ? "goldPicView" : "goldPic", {20, 0, 30, 20}));
}

void PVPingCell::setModel(std::shared_ptr<PVPingModel> model) {
  model_ = std::move(model);
  // A null model leaves the nodes showing what they showed before, and makes doGoodBtnClick do
  // nothing.
  if (!model_) return;
  const PVPingModel& m = *model_;
  auto* icon = root_->findAs<UiImage>("iconView");
  icon->url = m.avatar;
  icon->placeholderPath = "pv_noPic.png";
  root_->find("nameL")->text = m.full_name;
  root_->find("timeL")->text = m.createtime;
  root_->find("showL")->text = m.content;

  auto* vip = root_->findAs<UiImage>("vipPic");
  vip->hidden = m.vippic.empty();
  vip->url = m.vippic;
  auto* pay = root_->findAs<UiImage>("payPic");
  pay->hidden = !m.hasPaypic;
  // The VIP badge spans x 64 to 114, so the paying badge goes to 124 beside it, or to 69 when the
  // VIP badge is hidden.
  pay->url = m.paypicPic;
  // Beside the VIP badge when there is one, else in its place.
  pay->frame.x = 64 + (vip->hidden ? 5 : 60);
  // The handlers sit on nodes that someone else may own after takeView, so they hold the cell
  // weakly and do nothing once it is gone.
  std::weak_ptr<PVPingCell> weak = weak_from_this();
  pay->onActivate = [weak](UiNode&) {
    if (auto self = weak.lock()) self->goToWebVc();
  };
  if (kind_ == Kind::Reply) return;

  showGood();
  root_->find("goodBtn")->onActivate = [weak](UiNode&) {
    if (auto self = weak.lock()) self->doGoodBtnClick();
  };
  UiNode* gold = root_->find("goldView");
  int64_t level = m.level.intValue();
  gold->hidden = level < 1;
  // Reset first, so a cell given a new model without a reward does not keep the previous picture
  // name.
  goldPicName_.clear();
  if (level >= 1) {
    // The number decides whether there is a reward, while the field's own text goes into the name:
    // level 2 gives "pv_tab_ping_gold2.png".
    goldPicName_ = "pv_tab_ping_gold" + m.level.str() + ".png";
    UiNode* goldL = gold->find("goldL");
    // An empty or null amount reads "奖励0金币"; an amount of 50 reads "奖励50金币".
    bool noCoins = m.goldcoin.empty() || m.goldcoin.kind() == PVField::Kind::Null;
    goldL->text = "奖励" + (noCoins ? std::string("0") : m.goldcoin.str()) + "金币";
    goldL->textColor = colorFromHexString(level == 1 ? kRewardColorLevel1 : kRewardColorHigher);
  }
}

// Needs model_ set, live nodes and a kind other than Reply; both callers check this first. Any
// nonzero isgood counts as liked and disables the button.
void PVPingCell::showGood() {
  const PVPingModel& m = *model_;
  root_->find(kind_ == Kind::Review ? "numberL" : "goodL")->text = std::to_string(m.good);
  bool liked = m.isgood != 0;
  goodIconName_ = liked ? "pv_tab_ping_good1.png" : "pv_tab_ping_good0.png";
  UiNode* icon = root_->find(kind_ == Kind::Review ? "goodIcon" : "goodPic");
  icon->text = liked ? "\xE2\x99\xA5" : "\xE2\x99\xA1";  // ♥ / ♡
  icon->textColor = colorFromHexString(liked ? "#6137E7" : "#999999");
  root_->find("goodBtn")->enabled = !liked;
}

void PVPingCell::doGoodBtnClick() {
  if (!model_ || kind_ == Kind::Reply) return;
  auto share = ShareVale::sharedInstance();
  PVParameters parameters{{"username", share->userName()},
                          {"appid", share->appID()},
                          {"comments_id", model_->Id}};
  std::weak_ptr<PVPingCell> weak = weak_from_this();
  LTBVodNetTool::sharedTool().PostWithURLString(
      pvpath::kSdkcommentsGood, parameters,
      [weak](PVReply reply) {
        auto self = weak.lock();
        if (!self || !self->model_ || pvStatus(reply, "a") != 1) return;
        // The model is changed before the nodes are looked at, so everyone sharing it gets the new
        // count.
        self->model_->isgood = 1;
        self->model_->good += 1;
        // The comment counts the like even when its row is gone by now.
        if (self->rootLife_.expired()) return;
        // The nodes are updated before onChange, since its listener may redraw the row from them.
        self->showGood();
        if (self->onChange) self->onChange();
      },
      [](const UrlError&) {});
}

void PVPingCell::goToWebVc() {
  if (!myVC) return;
  auto page = std::make_shared<PVSuWebVC>();
  page->name = "用户头衔等级说明";
  page->url = PVApiBaseURL() + kTitleLevelPage;
  page->isShowSuperVc = true;
  page->pushOnto(*myVC);
}

}  // namespace vorel::publisher
