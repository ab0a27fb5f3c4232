/*
 * Drives a refreshable list from request to redraw. requestPage picks the page number and passes a
 * callback to sendPageRequest; an accepted reply changes dataSource and the counters, and a task
 * on the main loop then rebuilds the rows and ends the refresh control. The controller must
 * already be owned by a shared_ptr when controls are turned on or a load starts, because the
 * handlers and the task are made from that ownership.
 */
#include "publisher/center/pv_refresh_view_controller.h"

#include "platform/foundation/run_loop.h"

namespace vorel::publisher {

PVRefreshViewController::PVRefreshViewController() {
  view_ = makeView("PVRefreshViewController", {0, 0, 375, 667}, UiColor::white());
  auto title = makeLabel("navTitleL", {}, "", 18);
  title->textColor = UiColor::black();
  navTitleL_ = title.get();
  // The title belongs in the bar; kept hidden in the page for screens that
  // size it.
  title->hidden = true;
  view_->add(std::move(title));
  auto list = std::make_unique<UiList>("tableView");
  tableView_ = view_->add(std::move(list));
  // The token expires when the list is destroyed. Code that runs after a wait tests it through
  // viewAlive before following tableView_, which does not own the list.
  tableLife_ = tableView_->lifeToken();
}

// The list is used here without a liveness test, so call this only while the list exists. The same
// holds for the footer setter and autoTriggerHeaderRefresh.
void PVRefreshViewController::setShowRefreshHeader(bool show) {
  if (show == showHeader_) return;
  showHeader_ = show;
  tableView_->showsHeader = show;
  if (show) {
    std::weak_ptr<PVRefreshViewController> weak = weak_from_this();
    tableView_->onHeaderRefresh = [weak](UiList&) {
      if (auto self = weak.lock()) self->tableViewDidTriggerHeaderRefresh();
    };
  } else {
    tableView_->onHeaderRefresh = nullptr;
  }
}

void PVRefreshViewController::setShowRefreshFooter(bool show) {
  if (show == showFooter_) return;
  showFooter_ = show;
  tableView_->showsFooter = show;
  if (show) {
    tableView_->noMoreDataText = kNoMoreData;
    std::weak_ptr<PVRefreshViewController> weak = weak_from_this();
    tableView_->onFooterRefresh = [weak](UiList&) {
      if (auto self = weak.lock()) self->tableViewDidTriggerFooterRefresh();
    };
  } else {
    tableView_->onFooterRefresh = nullptr;
  }
}

void PVRefreshViewController::autoTriggerHeaderRefresh() {
  if (showHeader_) tableView_->beginHeaderRefresh();
}

void PVRefreshViewController::tableViewDidFinishTriggerHeader(bool header, bool reload) {
  RunLoop::main().post([self = shared_from_this(), header, reload] {
    // The liveness test must come before reloadRows, which follows tableView_ directly. The
    // captured shared pointer keeps the controller alive, not the list.
    if (!self->viewAlive()) return;
    if (reload) self->reloadRows();
    UiList* list = self->tableView_;
    if (header) {
      list->endHeaderRefreshing();
      if (!self->showFooter_) return;
      // With totalPage 2, a header load that ends on page 1 re-arms the footer, and a footer load
      // that ends on page 2 marks it finished, as 2 > 2 is false.
      if (self->totalPage > self->page) list->resetNoMoreData();
      else list->endFooterWithNoMoreData();
    } else if (self->totalPage > self->page) {
      list->endFooterRefreshing();
    } else {
      list->endFooterWithNoMoreData();
    }
    if (self->onReload) self->onReload();
  });
}

void PVRefreshViewController::reloadRows() {
  tableView_->rows.clear();
  // Each model gives one row in the same order, so row 4 of the list is dataSource[4].
  for (const PVField& row : dataSource) tableView_->rows.push_back(rowFor(row));
}

std::optional<PVRefreshViewController::PageReply> PVRefreshViewController::acceptReply(const PVReply& reply) {
  if (!reply || !reply->IsObject()) return std::nullopt;
  const rapidjson::Value* body = reply.get();
  // The reply's "c" object replaces the top level only if the top level has no "lists". Rows and
  // counters always come from the same object.
  if (const rapidjson::Value* inner = pvMember(body, "c"); inner && inner->IsObject() && !pvMember(body, "lists")) {
    body = inner;
  }
  PageReply page;
  if (const rapidjson::Value* lists = pvMember(body, "lists"); lists && lists->IsArray()) {
    for (const auto& row : lists->GetArray()) page.rows.push_back(PVField::fromJson(&row));
  }
  page.nowPage = static_cast<int32_t>(PVField::fromJson(pvMember(body, "now_page")).intValue());
  page.totalPage = static_cast<int32_t>(PVField::fromJson(pvMember(body, "total_page")).intValue());
  return page;
}

UiListRow PVRefreshViewController::rowFor(const PVField& row) { return {row.str(), "", ""}; }

void PVRefreshViewController::requestPage(bool header) {
  if (!header) ++page;
  int32_t pagecode = header ? 1 : page;
  std::weak_ptr<PVRefreshViewController> weak = weak_from_this();
  // The request holds the controller weakly, so a pending reply does not keep a closed list's
  // controller alive. The check on the list also covers setShowRefreshFooter further down.
  sendPageRequest(pagecode, [weak, header](const PVReply& reply) {
    auto self = weak.lock();
    if (!self || !self->viewAlive()) return;
    if (!reply) {
      self->tableViewDidFinishTriggerHeader(header, false);
      return;
    }
    self->replyIsHeader_ = header;
    std::optional<PageReply> accepted = self->acceptReply(reply);
    if (!accepted) return;
    // Only a header load drops the old rows, and it does so once the reply is accepted. A failed
    // request returns earlier and leaves them in place.
    if (header) self->dataSource.clear();
    for (PVField& row : accepted->rows) self->dataSource.push_back(std::move(row));
    self->page = accepted->nowPage;
    if (header) {
      self->totalPage = accepted->totalPage;
      self->setShowRefreshFooter(true);
    }
    self->tableViewDidFinishTriggerHeader(header, true);
  });
}

}  // namespace vorel::publisher
