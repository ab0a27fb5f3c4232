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

#include "publisher/core/pv_values.h"
#include "publisher/ui/pv_panel.h"

namespace vorel::publisher {

struct PVSubViewModel {
  int64_t xiaohao_id = 0;  // "id"
  std::string nickname, username, sign, login_time;
  PVField lasttime;  // true: played last
  static PVSubViewModel fromDic(const rapidjson::Value& item);
};

// A sub-account name must have 1 to 8 characters.
bool pvIsValidSubName(const std::string& name);

class PVSubView : public PVPanel {
 public:
  static constexpr const char* kAlertOwner = "PVSubView";
  static std::shared_ptr<PVSubView> make();
  PVSubView();

  std::function<void(const PVSubViewModel& model)> loginBlock;
  std::vector<PVSubViewModel> dataSource;
  UiList* tableView = nullptr;
  UiNode* nameL = nullptr;
  UiImage* iconView = nullptr;

  void loadData();
  void addSub();
  void addSubNameWithName(const std::string& name);
  void didSelectRow(size_t row);
  void checkLoginDataWithModel(const PVSubViewModel& model);
  void showAlterWithTitle(const std::string& text);
  void doLogout();
  bool hudShowing() const { return hud_; }

 protected:
  void build() override;
  void setHud(bool up);
  void reloadData();
  bool hud_ = false;
};

}  // namespace vorel::publisher
