#include "publisher/center/centre_account_panels.h"

#include <memory>
#include <utility>

#include "publisher/core/api_paths.h"
#include "publisher/ui/account_panels.h"
#include "publisher/ui/real_name_panel.h"

namespace vorel::publisher {

namespace {

// Holds the panel for as long as its nodes are in the tab's tree.
class PanelHolder : public UiNode {
 public:
  explicit PanelHolder(std::shared_ptr<CoveredPanel> panel) : UiNode(UiKind::View, "accountPanel"), panel_(std::move(panel)) {}
  CoveredPanel& panel() { return *panel_; }

 private:
  std::shared_ptr<CoveredPanel> panel_;
};

// Lays the panel into a holder of its own size and ties its closing to the
// tab's cover.
std::unique_ptr<UiNode> hold(std::shared_ptr<CoveredPanel> panel, const AccountPanelContext& context) {
  // On the tab's cover: closing is not a success, and the tab's own cover
  // goes through onClosed.
  panel->isShowCover = true;
  panel->cover = nullptr;
  auto close = context.close;
  panel->onClosed = [close] {
    if (close) close();
  };
  auto holder = std::make_unique<PanelHolder>(panel);
  panel->addTo(*holder);
  holder->frame = {0, 0, panel->root()->frame.width, panel->root()->frame.height};
  panel->root()->frame.x = 0;
  panel->root()->frame.y = 0;
  return holder;
}

}  // namespace

std::map<std::string, AccountPanelFactory> centreAccountPanels() {
  std::map<std::string, AccountPanelFactory> table;
  table[kBindPhonePanel] = [](AccountPanelContext context) {
    auto panel = BindPhonePanel::make(context.parts);
    auto finished = context.finished;
    panel->onFinished = [finished](const std::string& masked) {
      if (finished) finished(masked);
    };
    return hold(panel, context);
  };
  table[kUnbindPhonePanel] = [](AccountPanelContext context) {
    auto panel = UnbindPhonePanel::make(context.parts);
    auto finished = context.finished;
    panel->onFinished = [finished] {
      if (finished) finished("");
    };
    return hold(panel, context);
  };
  table[kPasswordResetPanel] = [](AccountPanelContext context) {
    return hold(PasswordResetPanel::make(context.parts), context);
  };
  table[kRealNamePanel] = [](AccountPanelContext context) {
    auto panel = CentreRealNamePanel::make(context.parts);
    auto finished = context.finished;
    auto showWeb = context.showWeb;
    panel->onDone = [finished] {
      if (finished) finished("");
    };
    panel->goToDetail = [showWeb, &settings = context.parts.settings] {
      if (showWeb) showWeb("防沉迷系统详情", apiBaseUrl(settings) + "Agreement/Information2", false);
    };
    panel->goToReceive = [showWeb](const std::string& url) {
      if (showWeb) showWeb("实名奖励领取", url, true);
    };
    return hold(panel, context);
  };
  return table;
}

}  // namespace vorel::publisher
