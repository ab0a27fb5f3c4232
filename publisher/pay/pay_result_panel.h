#pragma once
// The pay centre's result panel: a status text and two buttons, back to the
// game and apply (for the rebate), each of which hands the stored outcome
// back to its owner. It lies on a dimming cover over the pay centre's page;
// the text the player sees may differ from the stored outcome ("支付中..."
// while the stored status is still "支付失败" until the server confirms).
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ui_node.h"
#include "publisher/pay/payment_provider_bridge.h"

namespace vorel::publisher {

class PayResultPanel {
 public:
  using Handler = std::function<void(const std::optional<PaymentError>& error, const std::string& status)>;

  std::optional<PaymentError> payError;  // set: the outcome is a failure
  std::string payStatus;
  Handler onBackToGame;
  Handler onApply;

  // The cover (the page's size, black at alpha 0.2, hidden) holding the
  // panel centred on it; added to the page root by the owner.
  std::unique_ptr<UiNode> makeCover(UiSize size);
  UiNode* cover() const { return cover_; }
  UiNode* panel() const { return panel_; }
  UiNode* statusLabel() const { return statusLabel_; }
  void setStatusText(const std::string& text);
  bool showing() const { return cover_ && !cover_->hidden && !panel_->hidden; }
  void show();
  void removeCover();

  // Back to game: takes the panel away, then calls its block (nothing
  // without one).
  void doCancel();
  // Apply: calls its block, the panel stays (nothing without one).
  void doGo();

 private:
  // The panel's buttons outlive nothing: they act only while this lives.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  UiNode* cover_ = nullptr;
  UiNode* panel_ = nullptr;
  UiNode* statusLabel_ = nullptr;
};

}  // namespace vorel::publisher
