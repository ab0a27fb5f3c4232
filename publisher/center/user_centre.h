#pragma once
// The user centre: one screen whose first page is a bar of five tabs, "我的"
// (the Mine tab), "福利" (welfare), "任务" (the signed task page), "攻略"
// (strategy) and "客服" (the service page). A file may put its own tab in
// the welfare or strategy slot (centre_tab.h).
//
// Every tab but the Mine tab shows its title in the navigation bar with a
// back button; back there walks a web page's history first, then closes
// the centre.
//
// Closing: the Mine tab's close button, back on a tab with nothing to go
// back to, and the window's own close all close the centre and show the
// floating button again (unless it is to stay hidden). A dismissal
// addressed to the tab bar itself (dismiss()) only takes away what is shown
// over it (its alerts) and is otherwise ignored, until a logout has set
// closesOnDismiss; the logout then closes the centre without bringing the
// floating button back.
//
// The task page's address is signed once per tab bar with the task-page key
// (setting "publisher.taskAppKey"); without the key the task tab says so
// and loads nothing. Every value in the pages' queries is percent-escaped.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_screen.h"
#include "publisher/center/centre_tab.h"
#include "publisher/core/publisher_parts.h"

namespace vorel {
class RuntimeOptions;
}  // namespace vorel

namespace vorel::publisher {

class FloatingButton;

class UserCentre : public std::enable_shared_from_this<UserCentre>, public CentreTabHost {
 public:
  // floatingButton: shown again when the centre closes (see above); the
  // tabs' requests go through parts. Both outlive the centre.
  UserCentre(FloatingButton& floatingButton, PublisherParts& parts)
      : floatingButton_(floatingButton), parts_(parts) {}

  static constexpr const char* kScreenName = "UserCentre";
  static constexpr const char* kAlertOwner = "UserCentre";
  static constexpr double kBarHeight = 49;
  static constexpr const char* kSelectedTitleColor = "#4988FD";

  // The tabs' titles, in order.
  static const std::vector<std::string>& tabTitles();

  // The signed task page's address at that time stamp (whole seconds as
  // text), for the account of the session; nothing, and the reason, when
  // the task-page key is not set.
  // The key and the server's address are the settings'.
  static std::optional<std::string> taskPageAddress(SessionStore& session, const RuntimeOptions& settings,
                                                    const std::string& timestamp, std::string* error = nullptr);
  static std::string servicePageAddress(SessionStore& session, const RuntimeOptions& settings);

  bool closesOnDismiss = false;
  // What the presenter wants done on logout (the floating button reports it
  // and stops its timer).
  std::function<void()> onLogout;

  // Builds the tabs and shows the screen.
  void present(UiSize size = {375, 667});
  // A dismissal addressed to the tab bar (see above).
  void dismiss();

  UiScreen* centreScreen() const { return screen_.get(); }
  size_t selectedTab() const;
  // As the user choosing a tab in the bar.
  bool selectTab(size_t index);
  std::shared_ptr<CentreTab> tab(size_t index) const { return index < tabs_.size() ? tabs_[index] : nullptr; }
  // The time stamp the task page was signed with.
  const std::string& taskTimestamp() const { return taskTimestamp_; }

  // CentreTabHost
  UiScreen& screen() override { return *screen_; }
  void closeCentre() override;
  void logout() override;

 private:
  void addTabs();
  std::shared_ptr<CentreTab> taskTab();
  std::shared_ptr<CentreTab> serviceTab();
  void screenClosed();
  // The first page's navigation bar as the shown tab wants it.
  void applyNavigationBar();
  std::unique_ptr<UiNode> makeRoot(UiSize size);

  FloatingButton& floatingButton_;
  PublisherParts& parts_;
  std::shared_ptr<UiScreen> screen_;
  std::vector<std::shared_ptr<CentreTab>> tabs_;
  std::string taskTimestamp_;
  bool closed_ = false;
};

// Makes the floating button open a new user centre (with the logout
// reported through the button, its requests going through parts) from now
// on. Both outlive what the button opens.
void installUserCentre(FloatingButton& button, PublisherParts& parts);

}  // namespace vorel::publisher
