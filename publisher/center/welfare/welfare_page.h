#pragma once
// The welfare tab's first page: the rebate text with a button to the
// service tab, the welfare text (collapsed to three lines when it is
// longer, with a button that expands it), and the VIP table (a header row
// "等级" / "充值", then the reply's rows, 44 high each; from four rows on a
// button collapses it to four rows and expands it again).
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_screen.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

class WelfarePage : public std::enable_shared_from_this<WelfarePage> {
 public:
  static constexpr const char* kPath = apipath::kWelfare;
  static constexpr double kRowHeight = 44;
  static constexpr double kCollapsedTableHeight = 176;  // four rows
  static constexpr double kTextFontSize = 14;
  static constexpr size_t kServiceTab = 4;

  struct VipRow {
    std::string item1;  // level
    std::string item2;  // recharge
  };
  // A row of the VIP table, that wide: two columns (labels "item1L" and
  // "item2L"), the first row in the header's colours.
  static std::shared_ptr<UiNode> vipRowView(const VipRow& row, bool isFirst, double width);

  // The page is asked for through parts, which outlives it.
  static std::shared_ptr<WelfarePage> make(PublisherParts& parts) {
    return std::shared_ptr<WelfarePage>(new WelfarePage(parts));
  }

  // Builds the page for a view of that size in the screen and loads it.
  std::unique_ptr<UiNode> loadView(UiScreen* screen, UiSize size);
  void loadData();

  // Selects a tab of the user centre (the rebate button asks for the
  // service tab); set by the tab bar that shows this page.
  std::function<void(size_t tab)> selectTab;

  const std::vector<VipRow>& dataSource() const { return dataSource_; }
  double welfareTextHeight() const { return welfareTextHeight_; }
  double welfareBottomMargin() const { return welfareBottomMargin_; }
  double tableHeight() const { return tableHeight_; }
  double tableViewBottom() const { return tableViewBottom_; }
  bool welfareExpanded() const { return welfareExpanded_; }
  bool vipTableExpanded() const { return vipTableExpanded_; }
  UiNode* view() const { return root_; }
  // False once the page's view is gone: a late reply changes nothing.
  bool viewAlive() const { return !rootLife_.expired(); }

  void openServiceTab();
  void toggleWelfareText();
  void toggleVipTable();

 private:
  explicit WelfarePage(PublisherParts& parts) : parts_(parts) {}
  PublisherParts& parts_;
  void apply(const rapidjson::Value* body);
  double lineHeight() const;
  double collapsedTextHeight() const;
  void layout();
  void showWelfareText();

  UiScreen* screen_ = nullptr;
  UiNode* root_ = nullptr;
  std::weak_ptr<void> rootLife_;
  std::vector<VipRow> dataSource_;
  std::string welfareText_;
  double welfareTextHeight_ = 0, welfareBottomMargin_ = 16, welfareFullHeight_ = 0;
  double tableHeight_ = kRowHeight, tableViewBottom_ = 16;
  bool welfareExpanded_ = false, vipTableExpanded_ = false;
};

}  // namespace vorel::publisher
