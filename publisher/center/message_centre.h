#pragma once
// The message centre ("消息中心"): the account's messages, paged. A tap
// opens the message's page; an unread one is also marked read at the
// server, and once the server accepts, its dot goes and onMessagesRead runs
// (the Mine tab lowers its badge). A refused first load shows the server's
// message and no rows. Main thread only.

#include <functional>
#include <string>

#include "publisher/center/paged_list_screen.h"

namespace vorel::publisher {

class MessageCentre : public PagedListScreen {
 public:
  using PagedListScreen::PagedListScreen;
  static constexpr const char* kTitle = "消息中心";
  std::function<void()> onMessagesRead;

  void pushOnto(UiScreen& screen);
  // Whether the message behind a row model was read.
  static bool isRead(const ReplyValue& model);
  void markMessageRead(size_t index);

 protected:
  void sendPageRequest(int32_t pagecode, PageDone done) override;
  std::optional<PageReply> acceptPage(const ReplyDocument& reply, bool header) override;
  UiListRow rowFor(const ReplyValue& row) override;
  void didSelectModel(size_t index) override;
};

}  // namespace vorel::publisher
