/*
 * Runs a paged comment list with an input bar, leaving the path, parameters, row kind and layout
 * to subclasses. loadView wires the bar, then calls initUI and viewDidAppear. Replies pass through
 * acceptReply, which builds one model and one cell per entry; rowFor then draws dataSource[i] from
 * models_[i] and cells_[i], so the three must stay in step. A comment the server accepts triggers
 * a header refresh, whose reply replaces both lists.
 */
#include "publisher/center/community/pv_comment_list_vc.h"

#include "platform/foundation/log.h"
#include "publisher/center/pv_reply_fields.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"
#include "publisher/ui/ltb_message.h"

namespace vorel::publisher {

PVCommentListVC::PVCommentListVC() {
  inputView_ = std::make_unique<PVInputView>();
}

PVParameters PVCommentListVC::accountParameters() {
  auto share = ShareVale::sharedInstance();
  return {{"appid", share->appID()},
          {"gid", share->gameID()},
          {"username", share->userName()},
          {"cpsId", share->chanelid()}};
}

std::unique_ptr<UiNode> PVCommentListVC::loadView(UiScreen* screen, UiSize size) {
  screen_ = screen;
  std::unique_ptr<UiNode> root = takeView();
  // With no view to hand over nothing gets wired, and screen_ is the only member already changed.
  if (!root) return root;
  root_ = root.get();
  root_->frame = {0, 0, size.width, size.height};
  root_->background = UiColor::clear();
  tableView()->background = UiColor::clear();
  tableView()->rowHeight = 120;
  // The controller owns inputView_, so a shared pointer inside the bar's handlers would form a
  // cycle that keeps both alive. A lock that fails turns the handler into a no-op.
  std::weak_ptr<PVRefreshViewController> weak = weak_from_this();
  inputView_->delegate.inputViewDidClickSendButton = [weak](PVInputView&) {
    if (auto self = std::static_pointer_cast<PVCommentListVC>(weak.lock())) self->inputViewDidClickSendButton();
  };
  inputView_->onUpdate = [weak] {
    if (auto self = std::static_pointer_cast<PVCommentListVC>(weak.lock())) self->redraw();
  };
  // Subclasses create their nodes in initUI and place them in viewDidAppear from root_->frame, so
  // the frame comes first and the layout last.
  initUI();
  viewDidAppear();
  return root;
}

void PVCommentListVC::redraw() {
  if (screen_) screen_->update();
}

void PVCommentListVC::sendPageRequest(int32_t pagecode, PageDone done) {
  PVParameters parameters = listParameters();
  parameters["pagecode"] = int64_t{pagecode};
  postListPage(listPath(), parameters, std::move(done));
}

// Only a header reply is checked for status 1 here; a footer reply goes straight to the base
// class. Both early exits end the refresh control themselves, because no page is returned.
std::optional<PVRefreshViewController::PageReply> PVCommentListVC::acceptReply(const PVReply& reply) {
  bool header = replyIsHeader();
  if (header && pvStatus(reply, "a") != 1) {
    LTBMessage::showMessage(pvText(reply.get(), "b"), screen_);
    // Refused: the rows stay, and the spinning control stops.
    tableViewDidFinishTriggerHeader(true, false);
    return std::nullopt;
  }
  std::optional<PageReply> page = PVRefreshViewController::acceptReply(reply);
  if (!page) {
    logMessage(LOG_WARNING, "%s: a reply that is no dictionary", listPath());
    tableViewDidFinishTriggerHeader(header, false);
    return page;
  }
  // Cleared only once the reply is accepted, so a refused or malformed refresh keeps the old
  // models and cells. A footer page is appended instead.
  if (header) {
    models_.clear();
    cells_.clear();
  }
  const rapidjson::Value* lists = pvMember(pvMember(reply.get(), "c"), "lists");
  // The list is looked for inside "c" first, then at the top level of the reply.
  if (!lists) lists = pvMember(reply.get(), "lists");
  if (lists && lists->IsArray()) {
    std::weak_ptr<PVRefreshViewController> weak = weak_from_this();
    for (const auto& entry : lists->GetArray()) {
      auto model = std::make_shared<PVPingModel>(PVPingModel::fromJson(&entry));
      // Without a root the card is sized for a page 375 wide.
      auto cell = PVPingCell::make(rowKind(), (root_ ? root_->frame.width : 375) - 2 * PVPingCell::kCardInset);
      cell->setModel(model);
      cell->myVC = screen_;
      // Taken before the push, so it is the cell's own position: with 20 cells held, the next
      // page's first entry gets 20.
      size_t index = cells_.size();
      cell->onChange = [weak, index] {
        auto self = std::static_pointer_cast<PVCommentListVC>(weak.lock());
        if (!self || !self->viewAlive()) return;
        // The index was fixed when the cell was made, so it is checked against the present cells
        // and the rows on show.
        if (index >= self->cells_.size() || index >= self->tableView()->rows.size()) return;
        self->tableView()->rows[index] = self->rowFor(self->dataSource[index]);
        self->redraw();
      };
      models_.push_back(std::move(model));
      cells_.push_back(std::move(cell));
    }
  } else {
    logMessage(LOG_WARNING, "%s: a reply without a list of comments", listPath());
  }
  return page;
}

// The argument must be an element of dataSource itself, since its address gives the index; a copy
// would give a meaningless one. An index past models_ yields a blank row.
UiListRow PVCommentListVC::rowFor(const PVField& row) {
  // The row of dataSource[i] is drawn from the i-th comment object, which
  // carries what changed since (a like).
  size_t index = static_cast<size_t>(&row - dataSource.data());
  if (index >= models_.size()) return {};
  const PVPingModel& m = *models_[index];
  // The card draws the row; the title and detail say it in words (logs).
  std::string title = m.full_name + "  " + m.createtime;
  // Name "Ann", time "10:00" and 3 likes give "Ann  10:00  ♥ 3"; a reply has no like count to
  // show.
  if (rowKind() != PVPingCell::Kind::Reply) title += "  \xE2\x99\xA5 " + std::to_string(m.good);
  UiListRow shown{title, m.content, ""};
  if (index < cells_.size()) shown.view = cells_[index]->rowView();
  return shown;
}

void PVCommentListVC::inputViewDidClickSendButton() {
  std::string text = inputView_->plainText();
  // Emptied before the request goes out, so the failure handler can tell by an empty bar that
  // nothing new was typed.
  inputView_->clearText();
  doCommitWithText(text);
}

void PVCommentListVC::doCommitWithText(const std::string& text) {
  // The handlers hold the controller strongly, so it outlives the request; the view may not, hence
  // the viewAlive checks before any message or refresh.
  auto self = std::static_pointer_cast<PVCommentListVC>(shared_from_this());
  LTBVodNetTool::sharedTool().PostWithURLString(
      kCommitPath, commitParameters(text),
      [self](PVReply reply) {
        if (!self->viewAlive()) return;
        LTBMessage::showMessage(pvText(reply.get(), "b"), self->screen_);
        if (pvStatus(reply, "a") == 1) self->tableViewDidTriggerHeaderRefresh();
      },
      [self, text](const UrlError&) {
        if (!self->viewAlive()) return;
        LTBMessage::showMessage("服务器错误", self->screen_);
        // The comment never left: give it back unless the user started anew.
        if (self->inputView_->plainText().empty() && !text.empty()) self->inputView_->setPlainText(text);
      });
}

}  // namespace vorel::publisher
