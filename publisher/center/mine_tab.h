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
// (PublisherParts::topUp); each balance the top-up reads shows on the card.
//
// The account panels (bind and unbind a phone, reset the password, the
// real-name check) come from the files that build them, registered by name
// (registerAccountPanel); a panel opens on a dim cover over the tab.
//
// Main thread only; replies hold the tab weakly.

#include <functional>
#include <memory>
#include <string>

#include "publisher/center/centre_tab.h"
#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

// What a panel gets from the tab that opens it.
struct AccountPanelContext {
  // What the panel's requests go through; outlives the panel.
  PublisherParts& parts;
  // The panel's success: bind hands the masked phone, the others "".
  std::function<void(const std::string& value)> finished;
  // Takes the panel (and the cover) away.
  std::function<void()> close;
  // Shows a web page over the panel (the real-name panel's detail pages).
  std::function<void(const std::string& title, const std::string& url, bool showMore)> showWeb;
};
using AccountPanelFactory = std::function<std::unique_ptr<UiNode>(AccountPanelContext context)>;

inline constexpr const char* kBindPhonePanel = "BindPhonePanel";
inline constexpr const char* kUnbindPhonePanel = "UnbindPhonePanel";
inline constexpr const char* kPasswordResetPanel = "PasswordResetPanel";
inline constexpr const char* kRealNamePanel = "RealNamePanel";
// Installs (or, empty, removes) the panel of that name.
void registerAccountPanel(const std::string& name, AccountPanelFactory factory);

class MineTab : public CentreTab, public std::enable_shared_from_this<MineTab> {
 public:
  static constexpr const char* kNotBound = "去绑定";

  // The tab's requests, and those of what it opens, go through parts,
  // which outlives the tab.
  explicit MineTab(PublisherParts& parts) : parts_(parts) {}

  std::function<void()> onLogout;

  // CentreTab
  std::unique_ptr<UiNode> makeView(CentreTabHost& host, UiRect frame) override;
  void didReappear() override;
  bool hidesNavigationBar() const override { return true; }

  // A field of the last accepted home reply's payload ("uinfo"."money").
  ReplyValue homeValue(const char* object, const char* key) const;
  bool isPhoneBound() const { return phoneBound_; }
  bool realNameStatus() const { return realNameVerified_; }
  void setPhoneBound(bool value);
  void setRealNameStatus(bool value);
  UiNode* view() const { return view_; }
  // Home requests sent so far.
  int loads() const { return loads_; }

  void loadData();
  void setUpUI();

  // Actions.
  void openCoinBills();
  // The platform-coin top-up ("平台币充值" in the header).
  void openCoinTopUp();
  void openVoucherBills();
  void openStarCoinBills();
  void openCouponCentre();
  void openSubAccounts();
  void openByTag(int tag);
  void openTitleLevelPage();
  void showBindPhonePanel();
  void showPasswordResetPanel();
  void showRealNamePanel();
  void doCopy();
  void toggleAutoLogin();
  void toggleFloatingButton();
  void doLogout();
  void goBack();
  // The messages screen marked one read.
  void lowerBadge();

 private:
  void openBills(bool coins, bool stars);
  void pushWeb(const std::string& title, const std::string& url);
  void openPanel(const std::string& name, std::function<void(const std::string&)> finished);
  void closePanel();
  void update();

  PublisherParts& parts_;
  CentreTabHost* host_ = nullptr;
  UiNode* view_ = nullptr;
  ReplyDocument home_;  // the last accepted reply; its "c" is the payload
  bool phoneBound_ = false;
  bool realNameVerified_ = false;
  int loads_ = 0;
};

}  // namespace vorel::publisher
