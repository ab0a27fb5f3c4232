#pragma once
// The bills of one currency: platform coins (isCoins), star coins (isStars)
// or vouchers (neither). Two type buttons switch between what came in and
// what went out; vouchers (both types) and earned star coins have a filter
// by source whose option's position (from 1) is sent as "screen" (0 until
// the first switch or choice). Each switch or choice reloads from page 1.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "publisher/center/paged_list_screen.h"

namespace vorel::publisher {

class BillsScreen : public PagedListScreen {
 public:
  using PagedListScreen::PagedListScreen;
  bool isCoins = false;
  bool isStars = false;

  void pushOnto(UiScreen& screen);
  // The type buttons: earned (true) or spent.
  void showBillKind(bool earned);
  // A filter option chosen (from 0).
  void chooseFilter(size_t option);

  const std::string& url() const { return url_; }
  int64_t flag() const { return flag_; }
  bool earned() const { return earned_; }
  const std::vector<std::string>& menuTitles() const { return menuTitles_; }
  bool filterShown() const;
  // The amount a row shows: "+" earned, "-" spent, then "money".
  static std::string amountText(const ReplyValue& row, bool earned);
  // A bill's row, that wide: the source ("extL") over the time ("timeL"),
  // the amount ("numL") at the right.
  static std::shared_ptr<UiNode> rowView(const ReplyValue& row, bool earned, double width);

 protected:
  void sendPageRequest(int32_t pagecode, PageDone done) override;
  std::optional<PageReply> acceptPage(const ReplyDocument& reply, bool header) override;
  UiListRow rowFor(const ReplyValue& row) override;

 private:
  void applyMenu(bool show);

  std::string url_;
  int64_t flag_ = 0;
  bool earned_ = true;
  std::vector<std::string> menuTitles_;
};

}  // namespace vorel::publisher
