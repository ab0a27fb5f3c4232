/*
 * Runs a paged comment page: it sends page requests, turns accepted replies into models and row
 * objects, and posts what the comment bar holds. loadView keeps the screen and wires the bar's
 * callbacks, so a send from the bar reaches postComment only after it has run. acceptReply appends
 * to models_ and cells_ in step, and rowFor finds a comment by its row's position in dataSource,
 * so all three must keep the same order. A post the server takes triggers a header refresh.
 */
#include "publisher/center/community/comment_list.h"

#include "platform/foundation/log.h"
#include "publisher/center/reply_rows.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {

CommentList::CommentList(PublisherParts& parts) : PagedListScreen(parts) {
  inputView_ = std::make_unique<CommentBar>(parts.screens);
}

RequestParameters CommentList::accountParameters() {
  SessionStore& session = parts_.session;
  return {{"appid", session.appID()},
          {"gid", session.gameID()},
          {"username", session.userName()},
          {"cpsId", session.channelId()}};
}

std::unique_ptr<UiNode> CommentList::loadView(UiScreen* screen, UiSize size) {
  screen_ = screen;
  std::unique_ptr<UiNode> root = takeView();
  if (!root) return root;
  root_ = root.get();
  root_->frame = {0, 0, size.width, size.height};
  root_->background = UiColor::clear();
  tableView()->background = UiColor::clear();
  tableView()->rowHeight = 120;
  // The list owns the bar, so callbacks holding a shared pointer to the list would form a cycle
  // and keep both alive. With a weak one, a callback that comes after the list is gone does
  // nothing.
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  inputView_->delegate.inputViewDidClickSendButton = [weak](CommentBar&) {
    if (auto self = std::static_pointer_cast<CommentList>(weak.lock())) self->inputViewDidClickSendButton();
  };
  inputView_->onUpdate = [weak] {
    if (auto self = std::static_pointer_cast<CommentList>(weak.lock())) self->redraw();
  };
  // Both subclass hooks run last, when root_, screen_ and the table's settings are already in
  // place for them.
  initUI();
  viewDidAppear();
  return root;
}

void CommentList::redraw() {
  if (screen_) screen_->update();
}

void CommentList::sendPageRequest(int32_t pagecode, PageDone done) {
  // The page number is set after the subclass's keys, so it wins over a "pagecode" among them.
  RequestParameters parameters = listParameters();
  parameters["pagecode"] = int64_t{pagecode};
  postListPage(parts_, listPath(), parameters, std::move(done));
}

std::optional<PagedListScreen::PageReply> CommentList::acceptReply(const ReplyDocument& reply) {
  bool header = replyIsHeader();
  // The status is checked here for a header reply only; a reply for a further page goes straight
  // to the base class.
  if (header && replyStatus(reply, "a") != 1) {
    Toast::showMessage(parts_.screens, rowText(reply.get(), "b"), screen_);
    // Refused: the rows stay, and the spinning control stops.
    tableViewDidFinishTriggerHeader(true, false);
    return std::nullopt;
  }
  std::optional<PageReply> page = PagedListScreen::acceptReply(reply);
  if (!page) {
    logMessage(LOG_WARNING, "%s: a reply that is no dictionary", listPath());
    tableViewDidFinishTriggerHeader(header, false);
    return page;
  }
  // Cleared only once the base class has accepted the reply, so a malformed refresh leaves the old
  // comments in place. Further pages append.
  if (header) {
    models_.clear();
    cells_.clear();
  }
  const rapidjson::Value* lists = replyMember(replyMember(reply.get(), "c"), "lists");
  if (!lists) lists = replyMember(reply.get(), "lists");
  if (lists && lists->IsArray()) {
    std::weak_ptr<PagedListScreen> weak = weak_from_this();
    for (const auto& entry : lists->GetArray()) {
      auto model = std::make_shared<ReviewModel>(ReviewModel::fromJson(&entry));
      auto cell = ReviewRow::make(parts_, rowKind(), (root_ ? root_->frame.width : 375) - 2 * ReviewRow::kCardInset);
      cell->setModel(model);
      cell->ownerScreen = screen_;
      // Taken before the push, so it is this cell's own position: with 10 cells loaded, the next
      // page's first comment gets 10. A refresh may shorten the list, hence the bounds checks in
      // the callback.
      size_t index = cells_.size();
      cell->onChange = [weak, index] {
        auto self = std::static_pointer_cast<CommentList>(weak.lock());
        if (!self || !self->viewAlive()) return;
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

// The row must be a reference to an element of dataSource, because the index comes from its
// address; a copy would give a meaningless one. A row with no model yet is drawn empty.
UiListRow CommentList::rowFor(const ReplyValue& row) {
  // The row of dataSource[i] is drawn from the i-th comment object, which
  // carries what changed since (a like).
  size_t index = static_cast<size_t>(&row - dataSource.data());
  if (index >= models_.size()) return {};
  const ReviewModel& m = *models_[index];
  // The card draws the row; the title and detail say it in words (logs).
  std::string title = m.authorName + "  " + m.createdTime;
  if (rowKind() != ReviewRow::Kind::Reply) title += "  \xE2\x99\xA5 " + std::to_string(m.likeCount);
  UiListRow shown{title, m.content, ""};
  if (index < cells_.size()) shown.view = cells_[index]->rowView();
  return shown;
}

void CommentList::inputViewDidClickSendButton() {
  // This has to be a copy: plainText returns a reference to the bar's own string, which clearText
  // is about to empty.
  std::string text = inputView_->plainText();
  inputView_->clearText();
  postComment(text);
}

void CommentList::postComment(const std::string& text) {
  // The callbacks hold the list strongly, so it lives until the post ends; the view may be gone by
  // then, which is why both ask viewAlive first.
  auto self = std::static_pointer_cast<CommentList>(shared_from_this());
  parts_.senders.form.postForm(
      kCommitPath, commitParameters(text),
      [self](ReplyDocument reply) {
        if (!self->viewAlive()) return;
        Toast::showMessage(self->parts_.screens, rowText(reply.get(), "b"), self->screen_);
        if (replyStatus(reply, "a") == 1) self->tableViewDidTriggerHeaderRefresh();
      },
      [self, text](const UrlError&) {
        if (!self->viewAlive()) return;
        Toast::showMessage(self->parts_.screens, "服务器错误", self->screen_);
        // The comment never left: give it back unless the user started anew.
        if (self->inputView_->plainText().empty() && !text.empty()) self->inputView_->setPlainText(text);
      });
}

}  // namespace vorel::publisher
