/*
 * Lists an account's gift packs under two tabs and lets the user receive a pack or copy the code
 * of one already received. Building the view selects the first tab and requests its packs. The
 * reply replaces the rows wholesale, so a tab change or a successful receipt shows up by loading
 * the list again, not by editing a row. The list owns the row objects while the table node owns
 * their views. Callbacks hold rows and lists weakly, so a late reply or tap finds nothing to act
 * on once its object is gone.
 */
#include "publisher/center/welfare/gift_packs.h"

#include <chrono>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/screen_host.h"
#include "publisher/center/reply_rows.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/toast.h"
#include "publisher/ui/card_shadow.h"

namespace vorel::publisher {

namespace {

// The order matters: a title's index is the tab number that loadData sends as "lx", 0 for the
// first and 1 for the second.
const char* const kTabTitles[] = {"游戏礼包", "VIP礼包"};
constexpr const char* kPurple = "#6137E7";

void addSubAccount(const SessionStore& session, RequestParameters& parameters) {
  // Left out while no sub-account is chosen.
  if (auto sub = session.subAccountId) parameters["xiaohao_id"] = *sub;
}

}  // namespace

// A row has to be owned by a shared_ptr, because its tap and reply handlers start from
// weak_from_this, which would be empty otherwise.
std::shared_ptr<GiftPackRow> GiftPackRow::make(PublisherParts& parts, double width) {
  return std::shared_ptr<GiftPackRow>(new GiftPackRow(parts, width));
}

// Places the nodes for a given width and leaves the texts to setReply. At width 343 the button
// spans 257 to 327, 16 short of the right edge, and the labels end at 239. root_ doesn't own the
// node, as apply later moves the view into the table.
GiftPackRow::GiftPackRow(PublisherParts& parts, double width) : parts_(parts) {
  view_ = makeView("GiftPackRow", {0, 0, width, GiftPackList::kRowHeight}, UiColor::white());
  root_ = view_.get();
  root_->add(makeLabel("nameL", {16, 14, width - 120, 22}, "", 16))->bold = true;
  root_->add(makeLabel("showL", {16, 44, width - 120, 36}, "", 13))->maxLines = 2;
  root_->add(makeLabel("timeL", {16, 84, width - 120, 20}, "", 12))->textColor = UiColor::rgb(153, 153, 153);
  UiNode* button = root_->add(makeButton("btn", {width - 86, 46, 70, 28}, "领取"));
  button->cornerRadius = 14;
  button->textColor = UiColor::white();
  button->fontSize = 14;
}

void GiftPackRow::setReply(const ReplyValue& reply) {
  id_ = rowText(reply, "id");
  code_ = rowText(reply, "code");
  received_ = rowValue(reply, "status").boolValue();
  root_->find("nameL")->text = rowText(reply, "name");
  UiNode* button = root_->find("btn");
  if (received_) {
    button->text = "复制";
    button->background = UiColor::rgb(200, 200, 200);
    root_->find("showL")->text = "礼包码：" + code_;
    root_->find("timeL")->text = rowText(reply, "card_context");
  } else {
    button->text = "领取";
    button->background = colorFromHexString(kPurple);
    root_->find("timeL")->text = "有效期至：" + rowText(reply, "end_time");
    root_->find("showL")->text = rowText(reply, "excerpt");
  }
  // The handler reads received_ when tapped, so one handler serves both looks of the button.
  button->onActivate = [weak = weak_from_this()](UiNode&) {
    if (auto self = weak.lock()) self->receiveOrCopyCode();
  };
}

void GiftPackRow::receiveOrCopyCode() {
  if (received_) {
    parts_.screens.setClipboardText(code_);
    // Captures the screens and not the row, so the message still appears if the list is reloaded
    // within the 100 ms.
    RunLoop::main().postAfter(std::chrono::milliseconds(100),
                              [&screens = parts_.screens] { Toast::showMessage(screens, "复制成功"); });
    return;
  }
  RequestParameters parameters{{"cardid", id_}, {"username", parts_.session.userName()}};
  addSubAccount(parts_.session, parameters);
  std::weak_ptr<GiftPackRow> weak = weak_from_this();
  parts_.senders.scrambled.postScrambled(
      kReceivePath, parameters,
      [weak, &screens = parts_.screens](ReplyDocument reply) {
        // The server's message is shown whatever the status, even if the row is gone. Only a
        // nonzero "a" goes on to reload the list, and self keeps the row and its onReceived alive
        // during that call.
        Toast::showMessage(screens, rowText(reply.get(), "b"));
        auto self = weak.lock();
        if (replyStatus(reply, "a") != 0 && self && self->onReceived) self->onReceived();
      },
      [&screens = parts_.screens](const UrlError&) { Toast::showMessage(screens, "服务器错误"); });
}

std::unique_ptr<UiNode> GiftPackList::loadView(UiScreen* screen, UiSize size) {
  screen_ = screen;
  auto root = makeView("GiftPackList", {0, 0, size.width, size.height});
  root_ = root.get();
  rootLife_ = root_->lifeToken();
  UiNode* gift = root_->add(makeView("giftView", {16, 0, size.width - 32, 60}, UiColor::white()));
  addCardShadow(*gift, 10);
  UiNode* buttons = gift->add(makeView("btnsView", {16, 12, size.width - 64, 36}));
  double half = (size.width - 64) / 2;
  std::weak_ptr<GiftPackList> weak = weak_from_this();
  for (size_t i = 0; i < 2; ++i) {
    UiNode* tab = buttons->add(makeButton("giftTab#" + std::to_string(i), {half * i, 0, half, 36}, kTabTitles[i],
                                          [weak, i](UiNode&) {
                                            if (auto self = weak.lock()) self->showTab(i);
                                          }));
    tab->cornerRadius = 18;
    tab->fontSize = 14;
  }
  table_ = root_->add(makeView("tableView", {16, 72, size.width - 32, 0}));
  // Resetting now_ first makes showTab(0) see no change, so it only colours the buttons and the
  // loadData below sends the one request. If the second tab were still current from an earlier
  // view, two requests would go out.
  now_ = 0;
  showTab(0);  // shows the first tab as selected
  loadData();
  return root;
}

// Does nothing before loadView has set root_. Choosing the current tab again recolours the buttons
// without a request; now_ is set before loadData, which reads it.
void GiftPackList::showTab(size_t tab) {
  if (!root_ || tab >= 2) return;
  bool change = tab != now_;
  now_ = tab;
  for (size_t i = 0; i < 2; ++i) {
    UiNode* button = root_->find("giftTab#" + std::to_string(i));
    button->background = i == now_ ? colorFromHexString(kPurple) : UiColor::clear();
    button->textColor = i == now_ ? UiColor::white() : colorFromHexString("#333333");
  }
  if (change) loadData();
}

// Requests the packs of the tab in now_. A failure only shows a message and leaves the rows as
// they were.
void GiftPackList::loadData() {
  SessionStore& session = parts_.session;
  RequestParameters parameters{{"appid", session.appID()},
                          {"gid", session.gameID()},
                          {"username", session.userName()},
                          {"lx", static_cast<int64_t>(now_)}};  // the tab button's tag less 10
  addSubAccount(parts_.session, parameters);
  std::weak_ptr<GiftPackList> weak = weak_from_this();
  parts_.senders.form.postForm(
      kPath, parameters,
      [weak](ReplyDocument reply) {
        auto self = weak.lock();
        if (self && self->viewAlive()) self->apply(reply);
      },
      [weak](const UrlError&) {
        auto self = weak.lock();
        if (self && self->viewAlive()) Toast::showMessage(self->parts_.screens, "服务器错误", self->screen_);
      });
}

void GiftPackList::apply(const ReplyDocument& reply) {
  if (!reply || !reply->IsArray()) {
    logMessage(LOG_WARNING, "%s: a reply that is no list of packs; the rows stay", kPath);
    return;
  }
  // Rows and views are dropped together, since each has its own owner. An empty array therefore
  // leaves an empty table of height 0.
  cells_.clear();
  table_->removeChildren();
  std::weak_ptr<GiftPackList> weak = weak_from_this();
  double width = table_->frame.width;
  for (const auto& entry : reply->GetArray()) {
    auto cell = GiftPackRow::make(parts_, width);
    cell->setReply(ReplyValue::fromJson(&entry));
    // Held weakly because the list owns the row through cells_; a strong pointer here would keep
    // both alive for good.
    cell->onReceived = [weak] {
      if (auto self = weak.lock()) self->loadData();
    };
    auto view = cell->takeView();
    // cells_ doesn't count this row yet, so the first lands at 0 and the third at twice
    // kRowHeight.
    view->frame.y = kRowHeight * cells_.size();
    table_->add(std::move(view));
    cells_.push_back(std::move(cell));
  }
  // The whole list shows; the page scrolls, not the table.
  tableHeight_ = kRowHeight * cells_.size();
  table_->frame.height = tableHeight_;
  if (screen_) screen_->update();
}

}  // namespace vorel::publisher
