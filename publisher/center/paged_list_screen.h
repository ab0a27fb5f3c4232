#pragma once
// The base of the user centre's paged list screens: a list of rows, the
// page counters, the optional pull-to-refresh header and load-more footer,
// and the one hook that ends a load.
//
// Paging contract every list screen follows: a header load asks for page
// 1 and replaces the rows; a footer load first advances the page and asks
// for that one, then appends; the reply's current page and page count are
// kept; the footer reads "已全部加载完毕" once the page reaches the count
// and loads nothing more until a header load resets it. A transport
// failure ends the spinning control and keeps the rows (a failed footer
// load keeps the advanced page, so the next asks for the page after it).
// The end of a load always runs on a later turn of the main loop.
//
// Main thread only. A screen derives from it, sends its request in
// sendPageRequest and maps rows in rowFor.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_node.h"
#include "platform/ui/ui_screen.h"
#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

class PagedListScreen : public std::enable_shared_from_this<PagedListScreen> {
 public:
  static constexpr const char* kNoMoreData = "已全部加载完毕";

  // The rows of one reply and its page counters.
  // A reply without a current page keeps the page asked for: reading it as
  // 0 would send the next footer load back to page 1 and repeat its rows.
  struct PageReply {
    std::vector<ReplyValue> rows;
    std::optional<int32_t> currentPage;
    int32_t totalPage = 0;
    // Both counters from members of the object (read as integers).
    void readCounters(const rapidjson::Value* object, const char* now, const char* total);
  };

  // The screen's requests go through parts, which outlives it.
  explicit PagedListScreen(PublisherParts& parts);
  virtual ~PagedListScreen() = default;

  // The screen's root (title label and list); the screen that shows it
  // takes it once.
  std::unique_ptr<UiNode> takeView() { return std::move(view_); }
  UiNode* navigationTitleLabel() const { return navigationTitleLabel_; }
  // Null once the page holding the list is gone (a reply may come later).
  UiList* tableView() const { return viewAlive() ? tableView_ : nullptr; }
  // False once the screen that showed the list is gone: a reply that comes
  // back later changes nothing.
  bool viewAlive() const { return !tableLife_.expired(); }

  std::vector<ReplyValue> dataSource;
  int32_t page = 0;
  int32_t totalPage = 0;

  void setShowRefreshHeader(bool show);
  void setShowRefreshFooter(bool show);
  bool showRefreshHeader() const { return showHeader_; }
  bool showRefreshFooter() const { return showFooter_; }
  bool isHeaderRefreshing() const { return showHeader_ && tableView() && tableView_->headerRefreshing(); }
  bool isFooterRefreshing() const { return showFooter_ && tableView() && tableView_->footerRefreshing(); }

  // Hooks: the base sends the screen's request by the paging contract.
  virtual void tableViewDidTriggerHeaderRefresh() { requestPage(true); }
  virtual void tableViewDidTriggerFooterRefresh() { requestPage(false); }
  void autoTriggerHeaderRefresh();
  // The end of a load, on a later turn of the main loop.
  void tableViewDidFinishTriggerHeader(bool header, bool reload);

  // Told after the rows were reloaded (the screen redraws).
  std::function<void()> onReload;

  // Pushes the list as a page of the screen (the page holds the
  // controller), titled, and starts its first load.
  void pushListPage(UiScreen& screen, const std::string& title);
  UiScreen* screen() const { return screen_; }
  // The screen a list shown inside another page is on (toasts and redraws
  // go there); pushListPage sets it itself.
  void attachScreen(UiScreen* screen) { screen_ = screen; }
  // The page before it is pushed (screens add their own controls).
  UiNode* pageView() const { return view_.get(); }

 protected:
  PublisherParts& parts_;
  // Sends the request with "pagecode" = pagecode; done gets the reply, or
  // null on a transport failure.
  using PageDone = std::function<void(const ReplyDocument& reply)>;
  virtual void sendPageRequest(int32_t pagecode, PageDone done) = 0;
  // Whether the reply being taken answers a header load (page 1).
  bool replyIsHeader() const { return replyIsHeader_; }
  // Whether the screen accepts the reply, and its rows: "lists",
  // "now_page" and "total_page" at the top level or inside "c". A screen
  // that refuses a reply shows why itself.
  virtual std::optional<PageReply> acceptReply(const ReplyDocument& reply);
  // The same knowing whether the load was a header load (screens that read
  // a status only on the first page); acceptReply unless overridden.
  virtual std::optional<PageReply> acceptPage(const ReplyDocument& reply, bool) { return acceptReply(reply); }
  // A row of the list for one row model.
  virtual UiListRow rowFor(const ReplyValue& row);
  // Whether a row model takes a row at all (a received coupon does not).
  virtual bool rowShown(const ReplyValue&) { return true; }
  // Rebuilds the rows from dataSource.
  void reloadRows();
  // The dataSource index behind a row of the list (rows may be hidden).
  std::optional<size_t> modelIndexOfRow(size_t row) const;
  // Sends a page as the paging contract asks (header: page 1).
  void requestPage(bool header);
  // A tap on a row, with the model's index in dataSource.
  virtual void didSelectModel(size_t) {}
  // What a row's picture runs when it arrives: the screen redraws (the
  // controller held weakly).
  std::function<void()> rowChanged();
  // The list's width, for rows drawn from nodes.
  double rowWidth() const { return tableView() ? tableView()->frame.width : 0; }
  // A toast over the screen the list is on.
  void toast(const std::string& text);
  // Redraws the screen the list is on.
  void update();

 private:
  std::vector<size_t> rowModels_;
  UiScreen* screen_ = nullptr;

  std::unique_ptr<UiNode> view_;
  UiNode* navigationTitleLabel_ = nullptr;
  UiList* tableView_ = nullptr;
  std::weak_ptr<void> tableLife_;
  bool replyIsHeader_ = true;
  bool showHeader_ = false;
  bool showFooter_ = false;
};

}  // namespace vorel::publisher
