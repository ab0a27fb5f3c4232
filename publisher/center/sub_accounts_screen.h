#pragma once
// The account's sub-accounts for this game ("小号管理"): each with its role,
// level and server (a row expands to show them), adding one and renaming
// one through an alert with a text entry (1 to 8 characters, counted as
// UTF-16 units), and logout. The list is only ever changed by loading it
// again. Main thread only; replies hold the screen weakly.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_screen.h"
#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

struct SubAccount {
  std::string username, nickname, roleName, roleLevel, serverName, lastLoginMark;
  bool expanded = false;
  static SubAccount fromField(const ReplyValue& row);
  // What the row shows.
  double rowHeight() const { return expanded ? 96 : 66; }
  bool showsLastLogin() const;
};

// A sub-account's row: "bgView" (a card with a purple border) holding the
// nickname ("nameL"), the last-login mark ("lastL", shown when the model
// says so), the expand button ("btn", under its arrow "btnIcon") and the
// role, level and server ("titlesView", shown when expanded).
struct SubAccountRow {
  static constexpr const char* kLastLogin = "上次登录";
  // bundle: the application's bundle folder (the arrow's picture).
  static std::shared_ptr<UiNode> makeView(const std::string& bundle, const SubAccount& model, double width,
                                          std::function<void()> onExpandTap);
  // The expanded (96 high) or collapsed (66) look of a row made above.
  static void setExpanded(UiNode& row, bool shown);
};

class SubAccountsScreen : public std::enable_shared_from_this<SubAccountsScreen> {
 public:
  static constexpr const char* kTitle = "小号管理";
  static constexpr const char* kInvalidName = "请输入有效字符";
  static constexpr const char* kAlertOwner = "SubAccountsScreen";

  // The screen's requests go through parts, which outlives it.
  explicit SubAccountsScreen(PublisherParts& parts) : parts_(parts) {}

  std::string iconUrl;
  std::function<void()> onLogout;

  void pushOnto(UiScreen& screen);
  const std::vector<SubAccount>& dataSource() const { return dataSource_; }

  void loadData();
  void addSubName();
  void addSubAccount(const std::string& name);
  void showRenameAlert(size_t index);
  void renameSubAccount(size_t index, const std::string& nickname);
  // The expand button of a row.
  void toggleExpanded(size_t index);
  void doLogout();
  // 1 to 8 UTF-16 units.
  static bool validName(const std::string& name);

 private:
  PublisherParts& parts_;
  void reloadRows();
  UiListRow rowAt(size_t index, double width);
  UiList* list() const;
  void askName(const std::string& title, std::function<void(const std::string&)> accepted);
  void toast(const std::string& text);

  UiScreen* screen_ = nullptr;
  UiNode* view_ = nullptr;
  std::vector<SubAccount> dataSource_;
};

}  // namespace vorel::publisher
