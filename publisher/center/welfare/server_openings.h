#pragma once
// The welfare tab's server openings: one row per server with its name, the
// day and hour it opens and whether it is open. When the server says that
// openings are dynamic, a header above the rows explains it. The list is
// fetched once and extended by the footer; there is no pull-down.
// Main thread only.

#include <memory>

#include "platform/ui/ui_screen.h"
#include "publisher/center/paged_list_screen.h"
#include "publisher/core/api_paths.h"

namespace vorel::publisher {

class ServerOpenings : public PagedListScreen {
 public:
  static constexpr const char* kPath = apipath::kServerOpenings;
  static constexpr double kHeadHeight = 80;

  static std::shared_ptr<ServerOpenings> make(PublisherParts& parts) {
    return std::shared_ptr<ServerOpenings>(new ServerOpenings(parts));
  }

  std::unique_ptr<UiNode> loadView(UiScreen* screen, UiSize size);
  // The explanation of dynamic openings; hidden unless the last first page
  // said so.
  UiNode* headView() const { return headView_; }

 protected:
  using PagedListScreen::PagedListScreen;
  void sendPageRequest(int32_t pagecode, PageDone done) override;
  std::optional<PageReply> acceptReply(const ReplyDocument& reply) override;
  UiListRow rowFor(const ReplyValue& row) override;

 private:
  void place();
  UiNode* root_ = nullptr;
  UiNode* headView_ = nullptr;
};

}  // namespace vorel::publisher
