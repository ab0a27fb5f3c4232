#pragma once
// The sub-account chooser, the last step after a sign-in: it lists the
// account's sub-accounts (小号), lets the player add one, and when the
// player picks one reports that sub-account's login to the server; only an
// accepted report ends the login, with the chosen sub-account's name, sign
// and login time. A refused report shows the server's text in an alert and
// closes the chooser, back to the sign-in pages. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/ui/panel.h"

namespace vorel::publisher {

struct SubAccountChoice {
  int64_t id = 0;
  std::string nickname, username, sign, login_time;
  ReplyValue lasttime;  // true: played last
  static SubAccountChoice fromReply(const rapidjson::Value& item);
};

// A sub-account name must have 1 to 8 characters.
bool isValidSubAccountName(const std::string& name);

class SubAccountChooser : public SdkPanel {
 public:
  static constexpr const char* kAlertOwner = "SubAccountChooser";
  static std::shared_ptr<SubAccountChooser> make(PublisherParts& parts);
  // Its requests go through parts, which outlives the chooser.
  explicit SubAccountChooser(PublisherParts& parts);

  std::function<void(const SubAccountChoice& model)> onSignIn;
  std::vector<SubAccountChoice> dataSource;
  UiList* tableView = nullptr;
  UiNode* nameLabel = nullptr;
  UiImage* iconView = nullptr;

  void loadData();
  void askSubAccountName();
  void addSubAccount(const std::string& name);
  void didSelectRow(size_t row);
  void logInAsSubAccount(const SubAccountChoice& model);
  void showMessageAlert(const std::string& text);
  void doLogout();
  bool hudShowing() const { return hud_; }

 protected:
  void build() override;
  void setHud(bool up);
  void reloadData();
  bool hud_ = false;
  PublisherParts& parts_;
};

}  // namespace vorel::publisher
