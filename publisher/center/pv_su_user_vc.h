#pragma once
// The user centre's first tab, "我的": the signed-in account's card (avatar,
// names, VIP and pay-level pictures, three balances, the coupon summary),
// the unread-message badge, the phone and real-name rows, the auto-login
// and floating-button switches, the SDK version, and the ways out: bills,
// coupons, sub-accounts, bookings, messages, web pages, the account panels,
// logout and close.
//
// Everything comes from one scrambled request ("sdkhomexiao/index"), sent
// when the tab is built and again each time it shows after the first (a
// pushed screen popped, a tab switch back). A refused reply shows its
// message, a transport failure "服务器错误"; the card keeps what it showed.
//
// "平台币充值" in the header pushes the platform-coin top-up
// (pv_top_up_opener.h); each balance the top-up reads shows on the card.
//
// The account panels (bind and unbind a phone, reset the password, the
// real-name check) come from the files that build them, registered by name
// (registerPVSuPanel); a panel opens on a dim cover over the tab.
//
// Main thread only; replies hold the tab weakly.

#include <functional>
#include <memory>
#include <string>

#include "publisher/center/pv_su_tab.h"
#include "publisher/core/pv_values.h"

namespace vorel::publisher {

// What a panel gets from the tab that opens it.
struct PVSuPanelContext {
  // The panel's success: bind hands the masked phone, the others "".
  std::function<void(const std::string& value)> finished;
  // Takes the panel (and the cover) away.
  std::function<void()> close;
  // Shows a web page over the panel (the real-name panel's detail pages).
  std::function<void(const std::string& title, const std::string& url, bool showMore)> showWeb;
};
using PVSuPanelFactory = std::function<std::unique_ptr<UiNode>(PVSuPanelContext context)>;

inline constexpr const char* kPVSuBindPanel = "PVSuBangView";
inline constexpr const char* kPVSuUnbindPanel = "PVSuJieView";
inline constexpr const char* kPVSuForgetPanel = "PVSuForgetView";
inline constexpr const char* kPVSuRealNamePanel = "PVLoginRzView";
// Installs (or, empty, removes) the panel of that name.
void registerPVSuPanel(const std::string& name, PVSuPanelFactory factory);

class PVSuUserVC : public PVSuTab, public std::enable_shared_from_this<PVSuUserVC> {
 public:
  static constexpr const char* kNotBound = "去绑定";

  std::function<void()> logoutBlock;

  // PVSuTab
  std::unique_ptr<UiNode> makeView(PVSuTabHost& host, UiRect frame) override;
  void didReappear() override;
  bool hidesNavigationBar() const override { return true; }

  // A field of the last accepted home reply's payload ("uinfo"."money").
  PVField dic(const char* object, const char* key) const;
  bool isBang() const { return isBang_; }
  bool isRz() const { return isRz_; }
  void setIsBang(bool value);
  void setIsRz(bool value);
  UiNode* view() const { return view_; }
  // Home requests sent so far.
  int loads() const { return loads_; }

  void loadData();
  void setUpUI();

  // Actions.
  void goToPtbVc();
  // The platform-coin top-up ("平台币充值" in the header).
  void goToTopUpVc();
  void goToBillVc();
  void goToStarsVc();
  void goToCouponVc();
  void goToSubNameVC();
  void goToOtherVC(int tag);
  void goToWebVc();
  void showBangView();
  void showForgetView();
  void goToRz();
  void doCopy();
  void doAutoLoginBtnClick();
  void doShowOrHideSuspenBtn();
  void doLogout();
  void goBack();
  // The messages screen marked one read.
  void lowerBadge();

 private:
  void openBills(bool ptb, bool stars);
  void pushWeb(const std::string& title, const std::string& url);
  void openPanel(const std::string& name, std::function<void(const std::string&)> finished);
  void closePanel();
  void update();

  PVSuTabHost* host_ = nullptr;
  UiNode* view_ = nullptr;
  PVReply home_;  // the last accepted reply; its "c" is the payload
  bool isBang_ = false;
  bool isRz_ = false;
  int loads_ = 0;
};

}  // namespace vorel::publisher
