#pragma once
// The notice shown after a sign-in: a read-only text and a close button
// over the whole login window. Whoever shows it removes it, through the
// hide callback. Main thread only.

#include <functional>
#include <memory>

#include "publisher/ui/panel.h"

namespace vorel::publisher {

class LoginNotice : public SdkPanel {
 public:
  static std::shared_ptr<LoginNotice> make(UiRect frame);
  explicit LoginNotice(UiRect frame);
  std::function<void(LoginNotice&)> onNoticeHidden;
  UiNode* textView = nullptr;
  void setText(const std::string& text);
  void closeNotice();

 protected:
  void build() override;
};

}  // namespace vorel::publisher
