/*
 * Lists the account's messages, marks the unread ones with a dot, and opens a tapped one as a web
 * page. Pages come through sendPageRequest and acceptPage into dataSource. Opening an unread
 * message also tells the server, and once that is accepted the row is changed locally, the list
 * redrawn and refreshBlock run, with no reload.
 */
#include "publisher/center/pv_user_msg_vc.h"

#include "publisher/center/pv_su_fields.h"
#include "publisher/ui/pv_su_web_vc.h"
#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"

namespace vorel::publisher {

void PVUserMsgVC::pushOnto(UiScreen& screen) {
  tableView()->rowHeight = 82;
  pushListPage(screen, kTitle);
}

bool PVUserMsgVC::isRead(const PVField& model) { return pvFieldMember(model, "status").boolValue(); }

void PVUserMsgVC::sendPageRequest(int32_t pagecode, PageDone done) {
  auto share = ShareVale::sharedInstance();
  LTBVodNetTool::sharedTool().PostWithURLString(
      pvpath::kMynewsListnews,
      {{"username", share->userName()}, {"channel", share->chanelid()}, {"pagecode", int64_t{pagecode}}},
      [done](PVReply reply) { done(reply); }, [done](const UrlError&) { done(nullptr); });
}

std::optional<PVRefreshViewController::PageReply> PVUserMsgVC::acceptPage(const PVReply& reply, bool header) {
  // A transport failure arrives here as the null that sendPageRequest passes on.
  if (!reply || !reply->IsObject()) return std::nullopt;
  // The status is tested, and its message shown, just for a header load; other pages are read by
  // their content alone.
  if (header && pvStatus(reply, "a") != 1) {
    toast(PVField::fromJson(pvMember(reply.get(), "b")).str());
    return std::nullopt;
  }
  PageReply page;
  // A missing or non-array "c" is not an error: the page then has no rows.
  if (const rapidjson::Value* list = pvMember(reply.get(), "c"); list && list->IsArray()) {
    for (const auto& row : list->GetArray()) page.rows.push_back(PVField::fromJson(&row));
  }
  page.readCounters(reply.get(), "nowpage", "allnum");
  return page;
}

UiListRow PVUserMsgVC::rowFor(const PVField& row) {
  std::string title = pvFieldMember(row, "title").str();
  // The unread dot.
  if (!isRead(row)) title = "\u25CF " + title;
  return {title, pvFieldMember(row, "addtime").str() + "  " + pvFieldMember(row, "content").str(), ""};
}

void PVUserMsgVC::didSelectModel(size_t index) {
  if (!screen()) return;
  const PVField& model = dataSource[index];
  auto page = std::make_shared<PVSuWebVC>();
  page->name = pvFieldMember(model, "title").str();
  page->url = pvFieldMember(model, "url").str();
  page->pushOnto(*screen());
  // Sent after the page is pushed, so reading does not wait for the server, and a message already
  // read sends nothing.
  if (!isRead(model)) readNewsWithModel(index);
}

void PVUserMsgVC::readNewsWithModel(size_t index) {
  if (index >= dataSource.size()) return;
  PVField id = pvFieldMember(dataSource[index], "id");
  PVParameters parameters{{"username", ShareVale::sharedInstance()->userName()}};
  // The id goes back in the type it came in, number or text.
  if (id.isNumber()) parameters["id"] = id.intValue();
  else parameters["id"] = id.str();
  std::weak_ptr<PVRefreshViewController> weak = weak_from_this();
  // The row is found again by its id: the list may have been reloaded.
  std::string idText = id.str();
  LTBVodNetTool::sharedTool().PostWithURLString(
      pvpath::kMynewsNews, parameters,
      [weak, idText](PVReply reply) {
        auto self = std::static_pointer_cast<PVUserMsgVC>(weak.lock());
        // A refusal leaves the row unread, so opening it again sends the request again.
        if (!self || pvStatus(reply, "a") != 1) return;
        for (PVField& model : self->dataSource) {
          // Both ids are compared as text, so a numeric 12 matches the saved "12". The "1" stored
          // here is what isRead looks at.
          if (pvFieldMember(model, "id").str() == idText) model = pvFieldWith(model, "status", "1");
        }
        self->reloadRows();
        self->update();
        if (self->refreshBlock) self->refreshBlock();
      },
      [](const UrlError&) {});
}

}  // namespace vorel::publisher
