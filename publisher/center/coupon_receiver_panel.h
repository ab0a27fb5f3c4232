#pragma once
// A panel that receives a coupon (cid) or, with a cid that reads as 0,
// every coupon of the game, for a sub-account the player picks from a grid
// of the account's sub-accounts, each with whether it already received
// ("未领": not yet). Receiving without a pick says "请选择要领取的小号" and
// sends nothing. The owner adds view() where it likes and calls loadData;
// doClose takes it away and empties it. Main thread only; replies hold the
// panel.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_screen.h"
#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

class CouponReceiverPanel : public std::enable_shared_from_this<CouponReceiverPanel> {
 public:
  static constexpr const char* kPickFirst = "请选择要领取的小号";
  static constexpr const char* kNotReceived = "未领";

  // The panel's requests go through parts, which outlives it.
  explicit CouponReceiverPanel(PublisherParts& parts) : parts_(parts) {}

  std::string cid;
  // Told after the panel closed itself (the owner drops its view).
  std::function<void()> onClose;

  // The panel's nodes; screen: where its toasts go.
  std::unique_ptr<UiNode> makeView(UiScreen& screen);
  void loadData();
  // A record of the grid picked.
  void select(size_t index);
  void doGet();
  void doClose();

  const std::vector<ReplyValue>& dataSource() const { return dataSource_; }
  std::optional<size_t> selected() const { return selected_; }
  bool allCoupons() const;

 private:
  void reload();

  PublisherParts& parts_;
  UiScreen* screen_ = nullptr;
  UiNode* view_ = nullptr;
  std::vector<ReplyValue> dataSource_;
  std::optional<size_t> selected_;
};

}  // namespace vorel::publisher
