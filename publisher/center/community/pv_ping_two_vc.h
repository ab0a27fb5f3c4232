#pragma once
// One review's thread: the review at the head (with its like button), the
// paged replies (extended by the footer; there is no pull-down) and the
// comment bar that posts a reply to the review. Main thread only.

#include <memory>
#include <string>

#include "publisher/center/community/pv_comment_list_vc.h"

namespace vorel::publisher {

class PVPingTwoVC : public PVCommentListVC {
 public:
  static constexpr const char* kListPath = "Sdkcomments/listscomments";

  static std::shared_ptr<PVPingTwoVC> make() { return std::shared_ptr<PVPingTwoVC>(new PVPingTwoVC()); }

  // The review whose thread this is: the board's own object.
  std::shared_ptr<PVPingModel> headModel;
  PVPingCell* headView() const { return head_.get(); }

  // Pushes the thread on the screen's stack (back pops it).
  void pushOnto(UiScreen& screen);
  void viewDidAppear() override;

 protected:
  PVPingTwoVC() = default;
  void initUI() override;
  const char* listPath() const override { return kListPath; }
  PVParameters listParameters() override;
  PVParameters commitParameters(const std::string& text) override;
  PVPingCell::Kind rowKind() const override { return PVPingCell::Kind::Reply; }

 private:
  std::shared_ptr<PVPingCell> head_;
};

}  // namespace vorel::publisher
