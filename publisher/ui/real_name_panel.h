#pragma once
// The real-name panel: the person's name and ID-card number, checked by
// the server (the anti-addiction rules). The login window shows it after a
// sign-in that asks for it; the user centre shows it on its cover. When the
// sign-in makes the check mandatory the panel cannot be closed, so only a
// successful check lets the login go on. Main thread only.

#include <functional>
#include <string>

#include "publisher/core/reply_models.h"
#include "publisher/ui/account_panels.h"

namespace vorel::publisher {

// "请输入姓名", "请输入身份证号" or "" when both are given.
std::string checkRealName(const std::string& name, const std::string& idNumber);

class RealNamePanel : public CoveredPanel {
 public:
  static std::shared_ptr<RealNamePanel> make(PublisherParts& parts);
  explicit RealNamePanel(PublisherParts& parts);

  // After a successful check, and on close when there is no cover.
  std::function<void()> onDone;
  std::function<void()> goToDetail;
  std::function<void(const std::string& url)> goToReceive;

  UiTextField* nameField = nullptr;
  UiTextField* codeField = nullptr;
  UiNode* closeButton = nullptr;
  UiNode* commitButton = nullptr;
  double commitButtonX = 157.5;  // the commit button's leading distance

  const LoginResult& loginData() const { return loginData_; }
  bool hasLoginData() const { return hasLoginData_; }
  virtual void setLoginData(const LoginResult& data);

  bool isOK();
  void doCommit();
  void doClose();
  void showDetail();
  void doReceive();

 protected:
  void build() override;
  LoginResult loginData_;
  bool hasLoginData_ = false;
};

// The user centre's variant: given login data it cannot be closed at all.
class CentreRealNamePanel : public RealNamePanel {
 public:
  using RealNamePanel::RealNamePanel;
  static std::shared_ptr<CentreRealNamePanel> make(PublisherParts& parts);
  void setLoginData(const LoginResult& data) override;
};

}  // namespace vorel::publisher
