/*
 * Shows three cards, for the rebate text, the welfare text and the VIP table, filled from a single
 * form request. loadView builds the nodes, lays them out with the header row alone and sends the
 * request; a good reply goes to apply, which stores the texts, rows and heights. The toggles
 * change that stored state. After each change layout recomputes every frame from it, finding the
 * nodes by name, so a renamed node must be renamed there too.
 */
#include "publisher/center/welfare/welfare_page.h"

#include <cmath>

#include "platform/foundation/log.h"
#include "platform/ui/screen_host.h"
#include "publisher/center/reply_rows.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/toast.h"
#include "publisher/ui/card_shadow.h"

namespace vorel::publisher {

namespace {

// Text of nothing but white space gives an empty string; "\n a b \n" gives "a b". Line breaks left
// at the end would count as lines when the welfare text is measured.
std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  size_t start = text.find_first_not_of(space);
  if (start == std::string::npos) return {};
  size_t end = text.find_last_not_of(space);
  return text.substr(start, end - start + 1);
}

}  // namespace

std::unique_ptr<UiNode> WelfarePage::loadView(UiScreen* screen, UiSize size) {
  screen_ = screen;
  auto root = makeView("WelfarePage", {0, 0, size.width, size.height});
  root_ = root.get();
  // A long rebate text or a long VIP table scrolls inside the page.
  root_->scrollsContent = true;
  // The caller owns the view and root_ is a plain pointer, so this token is what tells whether
  // root_ may still be used.
  rootLife_ = root_->lifeToken();
  std::weak_ptr<WelfarePage> weak = weak_from_this();
  // Turns a method into a tap handler. The handler holds the page weakly, so the buttons don't
  // keep it alive and a tap after it is gone does nothing.
  auto action = [weak](void (WelfarePage::*method)()) {
    return [weak, method](UiNode&) {
      if (auto self = weak.lock()) (self.get()->*method)();
    };
  };

  // Nodes made with an empty frame here get their place and size from layout.
  UiNode* rebate = root_->add(makeView("rebateView", {}, UiColor::white()));
  addCardShadow(*rebate, 10);
  rebate->add(makeLabel("rebateTitle", {16, 10, 200, 20}, "返利", 16))->bold = true;
  rebate->add(makeLabel("rebateText", {}, "", kTextFontSize))->maxLines = 0;
  UiNode* rebateButton = rebate->add(makeButton("rebateButton", {}, "申请返利", action(&WelfarePage::openServiceTab)));
  rebateButton->borderColor = colorFromHexString("#4816CA");
  rebateButton->borderWidth = 1;
  rebateButton->cornerRadius = 12;
  rebateButton->background = UiColor::white();
  rebateButton->textColor = colorFromHexString("#4816CA");
  rebateButton->fontSize = 13;

  UiNode* welfare = root_->add(makeView("welfareView", {}, UiColor::white()));
  addCardShadow(*welfare, 10);
  welfare->add(makeLabel("welfareTitle", {16, 10, 200, 20}, "福利", 16))->bold = true;
  welfare->add(makeLabel("welfareText", {}, "", kTextFontSize))->maxLines = 0;
  UiNode* welfareButton = welfare->add(makeButton("welfareButton", {}, "展开", action(&WelfarePage::toggleWelfareText)));
  welfareButton->background = UiColor::clear();
  welfareButton->textColor = colorFromHexString("#6137E7");
  welfareButton->fontSize = 13;
  // Hidden until a reply brings a text long enough to collapse.
  welfareButton->hidden = true;

  UiNode* vip = root_->add(makeView("vipView", {}, UiColor::white()));
  vip->borderColor = colorFromHexString("#F08726");
  vip->borderWidth = 1;
  vip->cornerRadius = 10;
  auto table = std::make_unique<UiList>("tableView");
  table->rowHeight = kRowHeight;
  vip->add(std::move(table));
  UiNode* vipButton = vip->add(makeButton("vipButton", {}, "收起", action(&WelfarePage::toggleVipTable)));
  vipButton->background = UiColor::clear();
  vipButton->textColor = colorFromHexString("#F08726");
  vipButton->fontSize = 13;
  vipButton->hidden = true;

  // The header row stands until the first reply.
  dataSource_ = {{"等级", "充值"}};
  // layout needs all the nodes above and at least one row in dataSource_ to show the header. The
  // request goes out last, when everything its reply touches exists.
  layout();
  loadData();
  return root;
}

// Halves are rounded down to keep the gap on whole points: at width 343, half is 171, so the
// columns run from 0 to 170.5 and from 171.5 to 343.
std::shared_ptr<UiNode> WelfarePage::vipRowView(const VipRow& row, bool isFirst, double width) {
  auto view = std::shared_ptr<UiNode>(makeView("WelfareVipRow", {0, 0, width, kRowHeight}, UiColor::white()));
  // A one-point white line between the columns and under each row.
  const double half = std::floor(width / 2);
  const UiRect frames[] = {{0, 0, half - 0.5, kRowHeight - 1}, {half + 0.5, 0, width - half - 0.5, kRowHeight - 1}};
  const char* names[] = {"item1L", "item2L"};
  const std::string* texts[] = {&row.item1, &row.item2};
  for (int i = 0; i < 2; ++i) {
    auto label = makeLabel(names[i], frames[i], *texts[i], 16);
    label->textAlign = UiNode::Align::Center;
    label->bold = isFirst;
    label->background = colorFromHexString(isFirst ? "#E2EAFD" : "#F2F3F1");
    label->textColor = colorFromHexString(isFirst ? "#4816CA" : "#666666");
    view->add(std::move(label));
  }
  return view;
}

void WelfarePage::loadData() {
  SessionStore& session = parts_.session;
  RequestParameters parameters{{"username", session.userName()},
                          {"gid", session.gameID()},
                          {"cpsId", session.channelId()},
                          {"appid", session.appID()}};
  std::weak_ptr<WelfarePage> weak = weak_from_this();
  parts_.senders.form.postForm(
      kPath, parameters,
      [weak](ReplyDocument reply) {
        // Two checks are needed, because the page object can outlive its view, and apply writes to
        // nodes through root_.
        auto self = weak.lock();
        if (!self || !self->viewAlive()) return;
        // Status 1 carries the page's data in "c". With another status the message in "b" is shown
        // and the page keeps what it had.
        if (replyStatus(reply, "a") != 1) {
          Toast::showMessage(self->parts_.screens, rowText(reply.get(), "b"), self->screen_);
          return;
        }
        self->apply(replyMember(reply.get(), "c"));
      },
      [weak](const UrlError&) {
        auto self = weak.lock();
        if (self && self->viewAlive()) Toast::showMessage(self->parts_.screens, "服务器错误", self->screen_);
      });
}

double WelfarePage::lineHeight() const { return parts_.screens.measureText(" ", kTextFontSize, false, 0).height; }

// Rounded up so that the third line isn't clipped: a line height of 16.7 gives 50.1, so 51.
double WelfarePage::collapsedTextHeight() const { return std::ceil(3 * lineHeight()); }

// Each reply resets both toggles: the welfare text starts collapsed and a VIP table with a button
// starts expanded, whatever the user had tapped before.
void WelfarePage::apply(const rapidjson::Value* body) {
  root_->find("rebateText")->text = rowText(body, "fanli");

  // Started afresh from the header row, so that loading again replaces the rows instead of adding
  // to them.
  dataSource_ = {{"等级", "充值"}};
  const rapidjson::Value* vipList = replyMember(body, "vipList");
  if (vipList && vipList->IsArray()) {
    for (const auto& row : vipList->GetArray()) dataSource_.push_back({rowText(&row, "item1"), rowText(&row, "item2")});
  } else if (vipList) {
    logMessage(LOG_WARNING, "%s: \"vipList\" is no list; the VIP table shows its header only", kPath);
  }

  // The welfare text: whole when it has fewer than four lines, else three
  // lines with a button that shows the rest.
  UiNode* text = root_->find("welfareText");
  welfareText_ = trimmed(rowText(body, "box_content"));
  text->text = welfareText_;
  // 64 is the card's margin of 16 and the text's inset of 16 on both sides. It must match the text
  // width set in layout, or the measured height won't fit the label.
  double width = root_->frame.width - 64;
  welfareFullHeight_ = welfareText_.empty() ? 0 : parts_.screens.measureText(welfareText_, kTextFontSize, false, width).height;
  double line = lineHeight();
  // Rounded to the nearest line, since a measured height need not be an exact multiple: 66.5 over
  // 16.7 is 3.98 and counts as 4, where cutting off would give 3. A line height of 0 counts as no
  // rows and avoids the division.
  int rows = line > 0 ? static_cast<int>(std::lround(welfareFullHeight_ / line)) : 0;
  UiNode* welfareButton = root_->find("welfareButton");
  welfareExpanded_ = false;
  welfareButton->text = "展开";
  if (rows < 4) {
    welfareTextHeight_ = welfareFullHeight_;
    welfareButton->hidden = true;
    welfareBottomMargin_ = 16;
    text->maxLines = 0;
  } else {
    welfareTextHeight_ = collapsedTextHeight();
    welfareButton->hidden = false;
    showWelfareText();
  }

  size_t n = dataSource_.size();
  tableHeight_ = kRowHeight * n;
  UiNode* vipButton = root_->find("vipButton");
  // n includes the header row, so three rows from the server are enough to bring up the button.
  if (n < 4) {
    tableViewBottom_ = 0;
    vipButton->hidden = true;
    vipTableExpanded_ = false;
  } else {
    vipButton->hidden = false;
    vipTableExpanded_ = true;
    vipButton->text = "收起";
  }
  layout();
  if (screen_) screen_->update();
}

// The full height was measured in apply for the page's width, so expanding needs no new
// measurement.
void WelfarePage::toggleWelfareText() {
  welfareExpanded_ = !welfareExpanded_;
  welfareTextHeight_ = welfareExpanded_ ? welfareFullHeight_ : collapsedTextHeight();
  showWelfareText();
  root_->find("welfareButton")->text = welfareExpanded_ ? "收起" : "展开";
  layout();
  if (screen_) screen_->update();
}

// The label is always refilled from welfareText_, because collapsing may have left a shortened
// text in it.
void WelfarePage::showWelfareText() {
  UiNode* text = root_->find("welfareText");
  text->maxLines = welfareExpanded_ ? 0 : 3;
  text->text = welfareText_;
  if (welfareExpanded_) return;
  // Collapsed: the first three lines. A wrapped line is cut by the label's
  // own limit; lines the text breaks itself are cut here.
  size_t end = std::string::npos, from = 0;
  // Looks for the third line break: in "a\nb\nc\nd" it is at 5, so the label shows "a\nb\nc" and
  // an ellipsis. With fewer than three breaks end is npos and the text stays whole, leaving the
  // cut to maxLines.
  for (int line = 0; line < 3; ++line) {
    end = welfareText_.find('\n', from);
    if (end == std::string::npos) break;
    from = end + 1;
  }
  if (end != std::string::npos) text->text = welfareText_.substr(0, end) + "\u2026";
}

void WelfarePage::toggleVipTable() {
  vipTableExpanded_ = !vipTableExpanded_;
  // Only the height changes; the table keeps all its rows. Six rows take 264 expanded and 176
  // collapsed.
  tableHeight_ = vipTableExpanded_ ? kRowHeight * dataSource_.size() : kCollapsedTableHeight;
  root_->find("vipButton")->text = vipTableExpanded_ ? "收起" : "展开";
  layout();
  if (screen_) screen_->update();
}

void WelfarePage::openServiceTab() {
  if (selectTab) selectTab(kServiceTab);
  else logMessage(LOG_INFO, "welfare: no user centre to open the service tab in");
}

// Works from top to bottom, since each card starts 12 below the one before it. Frames inside a
// card are relative to the card, so the bottom of its last node plus a margin is the card's
// height.
void WelfarePage::layout() {
  const double width = root_->frame.width;
  const double inner = width - 32;
  UiNode* rebate = root_->find("rebateView");
  UiNode* rebateText = rebate->find("rebateText");
  // The 90 leaves room for the 80 wide button and a gap of 10. At width 375, inner is 343 and the
  // text ends at 237, with the button starting at 247. An empty text still gets a height of 20.
  // The measuring width, inner - 122, is the same as the label's and must change with it.
  rebateText->frame = {16, 36, inner - 32 - 90, std::max(20.0, parts_.screens.measureText(rebateText->text, kTextFontSize, false, inner - 122).height)};
  rebate->find("rebateButton")->frame = {inner - 16 - 80, 34, 80, 24};
  rebate->frame = {16, 0, inner, rebateText->frame.bottom() + 12};

  UiNode* welfare = root_->find("welfareView");
  UiNode* welfareText = welfare->find("welfareText");
  UiNode* welfareButton = welfare->find("welfareButton");
  welfareText->frame = {16, 36, width - 64, welfareTextHeight_};
  welfareButton->frame = {(inner - 60) / 2, welfareText->frame.bottom() + 4, 60, 24};
  // A hidden button takes no space: the card then ends at the text plus its margin.
  double welfareHeight = welfareButton->hidden ? welfareText->frame.bottom() + welfareBottomMargin_ : welfareButton->frame.bottom() + 8;
  welfare->frame = {16, rebate->frame.bottom() + 12, inner, welfareHeight};

  UiNode* vip = root_->find("vipView");
  auto* table = vip->findAs<UiList>("tableView");
  // Rows are rebuilt on every layout, as their views are made for the current inner width and the
  // current data.
  table->rows.clear();
  for (size_t i = 0; i < dataSource_.size(); ++i) {
    UiListRow shown{dataSource_[i].item1, dataSource_[i].item2, ""};
    shown.view = vipRowView(dataSource_[i], i == 0, inner);
    table->rows.push_back(std::move(shown));
  }
  table->frame = {0, 0, inner, tableHeight_};
  UiNode* vipButton = vip->find("vipButton");
  vipButton->frame = {(inner - 60) / 2, table->frame.bottom() + 4, 60, 24};
  double vipBottom = vipButton->hidden ? table->frame.bottom() + tableViewBottom_ : vipButton->frame.bottom() + 8;
  vip->frame = {16, welfare->frame.bottom() + 12, inner, vipBottom};
}

}  // namespace vorel::publisher
