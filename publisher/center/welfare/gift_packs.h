#pragma once
// The welfare tab's gift packs, in two tabs (the request's "lx" is the
// tab's number). A pack not yet received has a "领取" button that asks for
// it; the server's answer shows, and the list is fetched again when the
// server gave it. A received pack shows its code and a "复制" button that
// puts exactly that code on the clipboard. The table is as tall as all its
// rows (120 each). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_screen.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

// One pack's row.
class GiftPackRow : public std::enable_shared_from_this<GiftPackRow> {
 public:
  static constexpr const char* kReceivePath = apipath::kReceiveGiftPack;

  // The receive goes through parts, which outlives the row.
  static std::shared_ptr<GiftPackRow> make(PublisherParts& parts, double width);
  std::unique_ptr<UiNode> takeView() { return std::move(view_); }
  UiNode* view() const { return root_; }
  // False once the page's view is gone: a late reply changes nothing.
  bool viewAlive() const { return !rootLife_.expired(); }

  // The pack (a reply dictionary).
  void setReply(const ReplyValue& reply);
  bool received() const { return received_; }
  // Run after a receive the server answered with a status other than 0.
  std::function<void()> onReceived;
  void receiveOrCopyCode();

 private:
  GiftPackRow(PublisherParts& parts, double width);
  PublisherParts& parts_;
  std::unique_ptr<UiNode> view_;
  UiNode* root_ = nullptr;
  std::weak_ptr<void> rootLife_;
  std::string id_, code_;
  bool received_ = false;
};

class GiftPackList : public std::enable_shared_from_this<GiftPackList> {
 public:
  static constexpr const char* kPath = apipath::kGiftPacks;
  static constexpr double kRowHeight = 120;
  static constexpr int kFirstTag = 10;

  // The list is asked for through parts, which outlives it.
  static std::shared_ptr<GiftPackList> make(PublisherParts& parts) {
    return std::shared_ptr<GiftPackList>(new GiftPackList(parts));
  }

  std::unique_ptr<UiNode> loadView(UiScreen* screen, UiSize size);
  void loadData();
  // A gift tab tapped (0 or 1); the selected one again sends nothing.
  void showTab(size_t tab);

  size_t nowTab() const { return now_; }
  size_t rowCount() const { return cells_.size(); }
  GiftPackRow* cellAt(size_t row) const { return row < cells_.size() ? cells_[row].get() : nullptr; }
  double tableHeight() const { return tableHeight_; }
  UiNode* view() const { return root_; }
  // False once the page's view is gone: a late reply changes nothing.
  bool viewAlive() const { return !rootLife_.expired(); }

 private:
  explicit GiftPackList(PublisherParts& parts) : parts_(parts) {}
  PublisherParts& parts_;
  void apply(const ReplyDocument& reply);

  UiScreen* screen_ = nullptr;
  UiNode* root_ = nullptr;
  std::weak_ptr<void> rootLife_;
  UiNode* table_ = nullptr;
  std::vector<std::shared_ptr<GiftPackRow>> cells_;
  size_t now_ = 0;
  double tableHeight_ = 0;
};

}  // namespace vorel::publisher
