/*
 * Builds and updates the card of one comment, whose height follows its text. The constructor
 * creates the nodes at the positions for a single line, setModel fills them and starts the
 * pictures, and layout then moves the lower line to fit. Likes go out through sendLike, and an
 * accepted one changes the shared model, then the nodes, then tells onChange. A reply row has no
 * like or reward nodes, so code reaching for them is kept from that kind. Reviews and thread heads
 * name some of those nodes differently.
 */
#include "publisher/center/community/review_row.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/screen_host.h"
#include "publisher/ui/screen_pictures.h"
#include "publisher/core/sdk_bundle.h"

#include "publisher/ui/web_page_screen.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/card_shadow.h"

namespace vorel::publisher {

namespace {

const char* rootName(ReviewRow::Kind kind) {
  switch (kind) {
    case ReviewRow::Kind::Review: return "ReviewRow";
    case ReviewRow::Kind::ThreadHead: return "ReviewThreadHead";
    case ReviewRow::Kind::Reply: return "ReviewReplyRow";
  }
  // Covers a value outside the enum, which no case above takes.
  return "ReviewRow";
}

std::unique_ptr<UiImage> makeImage(const std::string& name, UiRect frame) {
  auto image = std::make_unique<UiImage>(name);
  image->frame = frame;
  return image;
}

}  // namespace

// Goes through new because the shared pointer is needed: the handlers and the like's reply find
// the row by weak_from_this.
std::shared_ptr<ReviewRow> ReviewRow::make(PublisherParts& parts, Kind kind, double width) {
  return std::shared_ptr<ReviewRow>(new ReviewRow(parts, kind, width));
}

std::shared_ptr<UiNode> ReviewRow::rowView() {
  // The first call turns the sole ownership of the nodes into a shared one, and later calls return
  // the same nodes. If view_ was emptied before the first call, the result is null.
  if (!shared_ && view_) shared_ = std::move(view_);
  return shared_;
}

// The card: the avatar and the name at the top left with the badges under
// the name, the text below, then the time and (reviews, thread heads) the
// like button and its count; the ribbon across the top right corner.
ReviewRow::ReviewRow(PublisherParts& parts, Kind kind, double width) : parts_(parts), kind_(kind), width_(width) {
  const bool reply = kind == Kind::Reply;
  // A thread head starts at the left edge, the other kinds at the card inset. The height of 120 is
  // provisional; layout replaces it except for the head.
  view_ = makeView(rootName(kind), {kind == Kind::ThreadHead ? 0 : kCardInset, kCardGap, width, 120},
                   reply ? UiColor::clear() : UiColor::white());
  root_ = view_.get();
  // root_ does not own the nodes, and the row can outlive them, so late callbacks test this token
  // before using root_.
  rootLife_ = root_->lifeToken();
  if (kind == Kind::Review) {
    addCardShadow(*root_, 10);
  }
  root_->add(makeImage("iconView", {16, 16, 40, 40}))->cornerRadius = 20;
  // Stops at width - 80, where the reward ribbon's area begins, so a long name does not run under
  // it.
  root_->add(makeLabel("nameL", {64, 16, width - 64 - 80, 20}, "", 14))->bold = true;
  root_->add(makeImage("vipPic", {64, 38, 50, 16}));
  root_->add(makeImage("payPic", {64 + 5, 38, 50, 16}));
  UiNode* show = root_->add(makeLabel("showL", {16, 64, width - 32, 18}, "", kTextFontSize));
  show->maxLines = 0;
  show->textColor = colorFromHexString("#333333");
  root_->add(makeLabel("timeL", {16, 90, 160, 20}, "", 12))->textColor = colorFromHexString("#999999");
  if (reply) return;
  // The button lies under its icon and count, which let taps through.
  auto like = makeButton("likeButton", {width - 96, 88, 80, 24}, "");
  like->background = root_->background;
  root_->add(std::move(like));
  auto icon = makeImage(kind == Kind::Review ? "goodIcon" : "goodPic", {width - 90, 91, 18, 18});
  root_->add(std::move(icon));
  root_->add(makeLabel(kind == Kind::Review ? "numberL" : "likeCount", {width - 68, 90, 52, 20}, "0", 13))
      ->textColor = colorFromHexString("#666666");
  UiNode* gold = root_->add(makeView("goldView", {width - 80, 0, 80, 80}));
  // Picture and label share the centre (52, 28) and the same turn, so the text sits along the
  // ribbon; move or turn both together.
  auto* rewardPicture = gold->add(makeImage(kind == Kind::Review ? "goldPicView" : "goldPic", {12, 13, 80, 30}));
  rewardPicture->rotation = kRibbonTurn;
  rewardPicture->aspectFit = false;
  UiNode* rewardLabel = gold->add(makeLabel("goldL", {12, 18, 80, 20}, "", 11));
  rewardLabel->textAlign = UiNode::Align::Center;
  rewardLabel->bold = true;
  rewardLabel->rotation = kRibbonTurn;
}

void ReviewRow::loadPicture(const char* node, const std::string& url, const std::string& placeholder) {
  auto* image = root_->findAs<UiImage>(node);
  std::weak_ptr<ReviewRow> weak = weak_from_this();
  // The picture may arrive after the row or its nodes are gone, so both are checked before
  // onChange is told. Holding the row weakly keeps a slow download from prolonging its life.
  setGameIcon(parts_.pictures, *image, url, placeholder, [weak] {
    auto self = weak.lock();
    if (self && !self->rootLife_.expired() && self->onChange) self->onChange();
  });
  // The address stays on the node for whoever reads the row.
  image->url = url;
}

void ReviewRow::setModel(std::shared_ptr<ReviewModel> model) {
  model_ = std::move(model);
  // A null model stops here: the old content stays on show, and sendLike refuses to send.
  if (!model_) return;
  const ReviewModel& m = *model_;
  loadPicture("iconView", m.avatar, "pv_noPic.png");
  root_->find("nameL")->text = m.authorName;
  root_->find("timeL")->text = m.createdTime;
  root_->find("showL")->text = m.content;

  auto* vip = root_->findAs<UiImage>("vipPic");
  vip->hidden = m.vipBadgePicture.empty();
  loadPicture("vipPic", m.vipBadgePicture, "");
  auto* pay = root_->findAs<UiImage>("payPic");
  pay->hidden = !m.hasPayingBadge;
  loadPicture("payPic", m.payingBadgePicture, "");
  // Beside the VIP badge when there is one, else in its place.
  pay->frame.x = 64 + (vip->hidden ? 5 : 60);
  std::weak_ptr<ReviewRow> weak = weak_from_this();
  pay->onActivate = [weak](UiNode&) {
    if (auto self = weak.lock()) self->openTitleLevelPage();
  };
  // Replies were built without these nodes, so looking them up for that kind would find nothing.
  if (kind_ != Kind::Reply) {
    showGood();
    root_->find("likeButton")->onActivate = [weak](UiNode&) {
      if (auto self = weak.lock()) self->sendLike();
    };
    UiNode* gold = root_->find("goldView");
    int64_t level = m.level.intValue();
    gold->hidden = level < 1;
    // Emptied first, so that a model with no reward does not leave the name of an earlier one
    // behind.
    goldPicName_.clear();
    if (level >= 1) {
      // Level 3 gives "pv_tab_ping_gold3.png"; the field's own text is used, not the number read
      // from it.
      goldPicName_ = "pv_tab_ping_gold" + m.level.str() + ".png";
      auto* rewardPicture = gold->findAs<UiImage>(kind_ == Kind::Review ? "goldPicView" : "goldPic");
      rewardPicture->path = sdkbundle::imageFile(parts_.folders.bundle(), goldPicName_);
      rewardPicture->state = UiImage::State::Loaded;
      // A level without its own picture shows the first level's.
      rewardPicture->placeholderPath = sdkbundle::imageFile(parts_.folders.bundle(), "pv_tab_ping_gold1.png");
      UiNode* rewardLabel = gold->find("goldL");
      // Missing or null coins are written as 0, giving "奖励0金币", rather than leaving a gap in the
      // sentence.
      bool noCoins = m.goldCoins.empty() || m.goldCoins.kind() == ReplyValue::Kind::Null;
      rewardLabel->text = "奖励" + (noCoins ? std::string("0") : m.goldCoins.str()) + "金币";
      rewardLabel->textColor = colorFromHexString(level == 1 ? kRewardColorLevel1 : kRewardColorHigher);
    }
  }
  // Comes last because it measures the text just put into showL.
  layout();
}

// Everything below the text hangs on its bottom edge. One line (18 high, from y 64) ends at 82, so
// the time lies at 90, the button at 88, the icon at 91, and the card is 122 high; a text 40 high
// puts the time at 112 and makes the card 144.
void ReviewRow::layout() {
  UiNode* show = root_->find("showL");
  // Measured with the label's own font size and width, or the text would be cut or leave a gap.
  // The minimum of 18 keeps an empty comment one line high.
  const double textHeight = std::max(18.0, std::ceil(parts_.screens.measureText(show->text, kTextFontSize, false, width_ - 32).height));
  show->frame.height = textHeight;
  const double line = show->frame.bottom() + 8;
  root_->find("timeL")->frame.y = line;
  if (kind_ != Kind::Reply) {
    root_->find("likeButton")->frame.y = line - 2;
    root_->find(kind_ == Kind::Review ? "goodIcon" : "goodPic")->frame.y = line + 1;
    root_->find(kind_ == Kind::Review ? "numberL" : "likeCount")->frame.y = line;
  }
  // The thread head's height is its page's (the review's measured one).
  if (kind_ != Kind::ThreadHead) root_->frame.height = line + 20 + 12;
}

// Expects a model, living nodes and a kind with a like button. The button's state follows
// likedByAccount, so a comment already liked when it loads cannot be tapped again.
void ReviewRow::showGood() {
  const ReviewModel& m = *model_;
  root_->find(kind_ == Kind::Review ? "numberL" : "likeCount")->text = std::to_string(m.likeCount);
  bool liked = m.likedByAccount != 0;
  goodIconName_ = liked ? "pv_tab_ping_good1.png" : "pv_tab_ping_good0.png";
  auto* icon = root_->findAs<UiImage>(kind_ == Kind::Review ? "goodIcon" : "goodPic");
  icon->path = sdkbundle::imageFile(parts_.folders.bundle(), goodIconName_);
  icon->state = UiImage::State::Loaded;
  root_->find("likeButton")->enabled = !liked;
}

void ReviewRow::sendLike() {
  // Public callers are not held back by the button's state, so the kind and the model are checked
  // here too.
  if (!model_ || kind_ == Kind::Reply) return;
  SessionStore& session = parts_.session;
  RequestParameters parameters{{"username", session.userName()},
                          {"appid", session.appID()},
                          {"comments_id", model_->id}};
  // The request does not keep the row alive; if the row is gone when the reply comes, the reply is
  // dropped and no count changes.
  std::weak_ptr<ReviewRow> weak = weak_from_this();
  parts_.senders.form.postForm(
      apipath::kLikeReview, parameters,
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        if (!self || !self->model_ || replyStatus(reply, "a") != 1) return;
        // Both fields change together: 4 likes become 5 and the row counts as liked, for each
        // holder of the shared model.
        self->model_->likedByAccount = 1;
        self->model_->likeCount += 1;
        // The comment counts the like even when its row is gone by now.
        if (self->rootLife_.expired()) return;
        self->showGood();
        // Called after showGood, so a listener that redraws the row finds the new count in its
        // nodes.
        if (self->onChange) self->onChange();
      },
      [](const UrlError&) {});
}

void ReviewRow::openTitleLevelPage() {
  // ownerScreen must be set by whoever places the row; until then a tap on the badge does nothing.
  if (!ownerScreen) return;
  auto page = std::make_shared<WebPageScreen>(parts_);
  page->name = "用户头衔等级说明";
  page->url = apiBaseUrl(parts_.settings) + kTitleLevelPage;
  // Set before pushOnto, so the page already has it when it is put on the stack.
  page->pushedOnOwner = true;
  page->pushOnto(*ownerScreen);
}

}  // namespace vorel::publisher
