/*
 * Supplies the message-specific parts of a paged list: the request for a page, the check of its
 * reply, the text of a row and what a tap does. Rows stay in dataSource as the server's records,
 * and the unread dot is worked out from a record's "status" whenever its row is built. Marking a
 * message read therefore changes the record first and then rebuilds the rows.
 */
#include "publisher/center/message_centre.h"

#include "publisher/center/row_values.h"
#include "publisher/ui/web_page_screen.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

void MessageCentre::pushOnto(UiScreen& screen) {
  tableView()->rowHeight = 82;
  pushListPage(screen, kTitle);
}

bool MessageCentre::isRead(const ReplyValue& model) { return valueMember(model, "status").boolValue(); }

// Success and transport failure both end in done, the failure as a null document, which acceptPage
// turns down without a message.
void MessageCentre::sendPageRequest(int32_t pagecode, PageDone done) {
  SessionStore& session = parts_.session;
  parts_.senders.form.postForm(
      apipath::kMessageList,
      {{"username", session.userName()}, {"channel", session.channelId()}, {"pagecode", int64_t{pagecode}}},
      [done](ReplyDocument reply) { done(reply); }, [done](const UrlError&) { done(nullptr); });
}

std::optional<PagedListScreen::PageReply> MessageCentre::acceptPage(const ReplyDocument& reply, bool header) {
  if (!reply || !reply->IsObject()) return std::nullopt;
  // The status counts only when header is set; otherwise a reply goes on to its rows whatever its
  // status. A reply with no array in "c" still gives a page, with no rows but with its counters
  // read.
  if (header && replyStatus(reply, "a") != 1) {
    toast(ReplyValue::fromJson(replyMember(reply.get(), "b")).str());
    return std::nullopt;
  }
  PageReply page;
  if (const rapidjson::Value* list = replyMember(reply.get(), "c"); list && list->IsArray()) {
    for (const auto& row : list->GetArray()) page.rows.push_back(ReplyValue::fromJson(&row));
  }
  page.readCounters(reply.get(), "nowpage", "allnum");
  return page;
}

UiListRow MessageCentre::rowFor(const ReplyValue& row) {
  std::string title = valueMember(row, "title").str();
  // The unread dot.
  if (!isRead(row)) title = "\u25CF " + title;
  return {title, valueMember(row, "addtime").str() + "  " + valueMember(row, "content").str(), ""};
}

void MessageCentre::didSelectModel(size_t index) {
  if (!screen()) return;
  const ReplyValue& model = dataSource[index];
  auto page = std::make_shared<WebPageScreen>(parts_);
  page->name = valueMember(model, "title").str();
  page->url = valueMember(model, "url").str();
  page->pushOnto(*screen());
  // A message already marked read sends no request, so opening it again does not run
  // onMessagesRead.
  if (!isRead(model)) markMessageRead(index);
}

void MessageCentre::markMessageRead(size_t index) {
  if (index >= dataSource.size()) return;
  ReplyValue id = valueMember(dataSource[index], "id");
  RequestParameters parameters{{"username", parts_.session.userName()}};
  // The id goes back in the kind it came in, number or text; the comparison in the reply uses its
  // text form for both.
  if (id.isNumber()) parameters["id"] = id.intValue();
  else parameters["id"] = id.str();
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  // The row is found again by its id: the list may have been reloaded.
  std::string idText = id.str();
  parts_.senders.form.postForm(
      apipath::kMarkMessageRead, parameters,
      [weak, idText](ReplyDocument reply) {
        // weak_from_this yields the base type. The cast back is sound because this object made the
        // pointer, and a list that is gone gives null, caught by the next test.
        auto self = std::static_pointer_cast<MessageCentre>(weak.lock());
        if (!self || replyStatus(reply, "a") != 1) return;
        for (ReplyValue& model : self->dataSource) {
          // Every record with this id is changed. If a reload has dropped the message, none is,
          // yet onMessagesRead still runs because the server did accept the mark.
          if (valueMember(model, "id").str() == idText) model = valueWithMember(model, "status", "1");
        }
        self->reloadRows();
        self->update();
        if (self->onMessagesRead) self->onMessagesRead();
      },
      [](const UrlError&) {});
}

}  // namespace vorel::publisher
