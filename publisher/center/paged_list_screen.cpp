/*
 * Runs the load cycle shared by list screens built on this class. A pull, a footer trigger or
 * pushListPage leads to requestPage, which has the derived screen send the request; the reply
 * updates dataSource and the counters. A task posted to the main loop then rebuilds the rows,
 * settles the refresh controls and has the screen redraw. Callbacks hold the controller weakly,
 * and late work first checks that the list still lives. The controller must be owned by a
 * shared_ptr before refresh controls are set or the page is pushed.
 */
#include "publisher/center/paged_list_screen.h"

#include "platform/foundation/run_loop.h"
#include "publisher/center/centre_tab.h"
#include "publisher/ui/toast.h"

namespace vorel::publisher {

PagedListScreen::PagedListScreen(PublisherParts& parts) : parts_(parts) {
  view_ = makeView("PagedListScreen", {0, 0, 375, 667}, UiColor::white());
  auto title = makeLabel("navTitleL", {}, "", 18);
  title->textColor = UiColor::black();
  navigationTitleLabel_ = title.get();
  // The title belongs in the bar; kept hidden in the page for screens that
  // size it.
  title->hidden = true;
  view_->add(std::move(title));
  auto list = std::make_unique<UiList>("tableView");
  tableView_ = view_->add(std::move(list));
  // view_ is later handed to the page, so tableView_ and navigationTitleLabel_ are borrowed
  // pointers. The token expires with the list, which is how viewAlive tells that the pointer may
  // no longer be followed.
  tableLife_ = tableView_->lifeToken();
}

// The handler is built from weak_from_this, which is empty inside a constructor. A screen that
// turned the header on there would get a handler that does nothing, and a second call with true
// would return early without replacing it.
void PagedListScreen::setShowRefreshHeader(bool show) {
  if (show == showHeader_) return;
  showHeader_ = show;
  if (!tableView()) return;
  tableView_->showsHeader = show;
  if (show) {
    std::weak_ptr<PagedListScreen> weak = weak_from_this();
    tableView_->onHeaderRefresh = [weak](UiList&) {
      if (auto self = weak.lock()) self->tableViewDidTriggerHeaderRefresh();
    };
  } else {
    tableView_->onHeaderRefresh = nullptr;
  }
}

void PagedListScreen::setShowRefreshFooter(bool show) {
  if (show == showFooter_) return;
  showFooter_ = show;
  if (!tableView()) return;
  tableView_->showsFooter = show;
  if (show) {
    tableView_->noMoreDataText = kNoMoreData;
    std::weak_ptr<PagedListScreen> weak = weak_from_this();
    tableView_->onFooterRefresh = [weak](UiList&) {
      if (auto self = weak.lock()) self->tableViewDidTriggerFooterRefresh();
    };
  } else {
    tableView_->onFooterRefresh = nullptr;
  }
}

void PagedListScreen::autoTriggerHeaderRefresh() {
  if (showHeader_ && tableView()) tableView_->beginHeaderRefresh();
}

void PagedListScreen::tableViewDidFinishTriggerHeader(bool header, bool reload) {
  // The task holds the controller strongly so that it lives until the task runs, but this does not
  // hold the list. The page can go in between, so the list is looked up again inside.
  RunLoop::main().post([self = shared_from_this(), header, reload] {
    UiList* list = self->tableView();
    if (!list) return;
    if (reload) self->reloadRows();
    if (header) {
      list->endHeaderRefreshing();
      if (!self->showFooter_) return;
      // With totalPage 3, page 1 leaves the footer ready to load (3 > 1), while page 3 shows the
      // end text (3 > 3 is false). An empty result with totalPage 0 also shows the end text.
      if (self->totalPage > self->page) list->resetNoMoreData();
      else list->showNoMoreData();
    } else if (self->totalPage > self->page) {
      list->endFooterRefreshing();
    } else {
      list->showNoMoreData();
    }
    if (self->onReload) self->onReload();
  });
}

// Rows and rowModels_ are filled in step, so that a row number can be traced back to its model. If
// the second of four models is hidden, rowModels_ becomes {0, 2, 3} and row 1 stands for
// dataSource[2].
void PagedListScreen::reloadRows() {
  if (!tableView()) return;
  tableView_->rows.clear();
  rowModels_.clear();
  for (size_t i = 0; i < dataSource.size(); ++i) {
    if (!rowShown(dataSource[i])) continue;
    tableView_->rows.push_back(rowFor(dataSource[i]));
    rowModels_.push_back(i);
  }
}

std::optional<size_t> PagedListScreen::modelIndexOfRow(size_t row) const {
  // The second test matters between a reply and the posted reload: dataSource may already be
  // shorter than the list the old rows were built from.
  if (row >= rowModels_.size() || rowModels_[row] >= dataSource.size()) return std::nullopt;
  return rowModels_[row];
}

std::optional<PagedListScreen::PageReply> PagedListScreen::acceptReply(const ReplyDocument& reply) {
  if (!reply || !reply->IsObject()) return std::nullopt;
  const rapidjson::Value* body = reply.get();
  // The inner object is used only when the top level has no "lists", so a top-level list wins even
  // if "c" is an object too. The counters are then read from the same object as the rows.
  if (const rapidjson::Value* inner = replyMember(body, "c"); inner && inner->IsObject() && !replyMember(body, "lists")) {
    body = inner;
  }
  PageReply page;
  // A reply without a "lists" array is still accepted, with no rows. On a header load it therefore
  // empties the list.
  if (const rapidjson::Value* lists = replyMember(body, "lists"); lists && lists->IsArray()) {
    for (const auto& row : lists->GetArray()) page.rows.push_back(ReplyValue::fromJson(&row));
  }
  page.readCounters(body, "now_page", "total_page");
  return page;
}

void PagedListScreen::pushListPage(UiScreen& screen, const std::string& title) {
  screen_ = &screen;
  navigationTitleLabel_->text = title;
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  onReload = [weak] {
    if (auto self = weak.lock()) self->update();
  };
  tableView_->onSelectRow = [weak](UiList&, size_t row) {
    auto self = weak.lock();
    if (!self) return;
    if (std::optional<size_t> model = self->modelIndexOfRow(row)) self->didSelectModel(*model);
  };
  // The page takes the room under the navigation bar.
  const UiSize room = screen.pageSize();
  // Sizing comes before takeView, which leaves view_ null. A list that already has a width keeps
  // the frame its screen gave it.
  if (view_) view_->frame = {0, 0, room.width, room.height};
  if (tableView_->frame.width == 0) tableView_->frame = {0, 0, room.width, room.height};
  pushCentrePage(screen, title, takeView(), shared_from_this());
  tableViewDidTriggerHeaderRefresh();
}

void PagedListScreen::toast(const std::string& text) {
  if (tableView()) Toast::showMessage(parts_.screens, text, screen_);
}

std::function<void()> PagedListScreen::rowChanged() {
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  return [weak] {
    if (auto self = weak.lock()) self->update();
  };
}

void PagedListScreen::update() {
  // The screen outlives the pages on it.
  if (screen_ && tableView()) screen_->update();
}

void PagedListScreen::PageReply::readCounters(const rapidjson::Value* object, const char* now,
                                                      const char* total) {
  if (const rapidjson::Value* current = replyMember(object, now)) {
    currentPage = static_cast<int32_t>(ReplyValue::fromJson(current).intValue());
  }
  totalPage = static_cast<int32_t>(ReplyValue::fromJson(replyMember(object, total)).intValue());
}

UiListRow PagedListScreen::rowFor(const ReplyValue& row) { return {row.str(), "", ""}; }

void PagedListScreen::requestPage(bool header) {
  // A footer load on page 2 moves page to 3 and asks for 3. A header load asks for 1 but leaves
  // page alone until a reply is accepted, so a failed refresh does not lose the place.
  if (!header) ++page;
  int32_t pagecode = header ? 1 : page;
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  sendPageRequest(pagecode, [weak, header](const ReplyDocument& reply) {
    auto self = weak.lock();
    if (!self || !self->viewAlive()) return;
    if (!reply) {
      self->tableViewDidFinishTriggerHeader(header, false);
      return;
    }
    self->replyIsHeader_ = header;
    std::optional<PageReply> accepted = self->acceptPage(reply, header);
    if (!accepted) {
      // A reply that is no object at all is a failed load, not a refusal
      // the screen showed: the spinning control ends.
      if (!reply->IsObject()) self->tableViewDidFinishTriggerHeader(header, false);
      return;
    }
    if (header) self->dataSource.clear();
    for (ReplyValue& row : accepted->rows) self->dataSource.push_back(std::move(row));
    // After a footer load page already holds the number asked for, so a reply without one needs no
    // change. After a header load it may still hold the old list's last page, so it is set to 1.
    if (accepted->currentPage) self->page = *accepted->currentPage;
    else if (header) self->page = 1;
    if (header) {
      self->totalPage = accepted->totalPage;
      // The footer is on before the posted end of the load runs, so that step can set it to ready
      // or finished. Later calls with true change nothing.
      self->setShowRefreshFooter(true);
    }
    self->tableViewDidFinishTriggerHeader(header, true);
  });
}

}  // namespace vorel::publisher
