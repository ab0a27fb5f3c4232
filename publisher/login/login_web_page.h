#pragma once
// A web page inside the login window: a title, a back button, the page and
// (when asked) a button that opens the page in the system browser. The
// real-name panel's detail and reward pages use it. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/ui_web_view.h"
#include "publisher/ui/panel.h"

namespace vorel::publisher {

class LoginWebPage : public SdkPanel {
 public:
  // Opens its page in the browser through the host given (it outlives the
  // panel).
  static std::shared_ptr<LoginWebPage> make(Screens& screens);
  explicit LoginWebPage(Screens& screens);
  UiWebView* webView = nullptr;
  UiNode* moreButton = nullptr;
  UiNode* titleLabel = nullptr;

  void setIsShowMore(bool show);
  bool isShowMore() const { return isShowMore_; }
  void setName(const std::string& name);
  const std::string& name() const { return name_; }
  // Keeps the address and loads it.
  void setUrl(const std::string& url);
  const std::string& url() const { return url_; }
  void goBack();
  void openInBrowser();

 protected:
  void build() override;
  bool isShowMore_ = false;
  std::string name_, url_;
  Screens& screens_;
};

}  // namespace vorel::publisher
