/*
 * Shows a paged list of bookable games and, behind a button, the account's own bookings.
 * sendPageRequest fetches one page from path(), rowFor turns each row into a PVSuOrderCell and
 * then into plain list text, and a tap opens one address from the session whichever row was hit.
 */
#include "publisher/center/pv_su_order_vc.h"

#include "platform/ui/screen_host.h"
#include "publisher/center/pv_su_fields.h"
#include "publisher/core/pv_api_paths.h"
#include "publisher/core/pv_senders.h"
#include "publisher/core/share_vale.h"

namespace vorel::publisher {

PVSuOrderCell PVSuOrderCell::fill(const PVField& model) {
  PVSuOrderCell cell;
  auto text = [&model](const char* key) { return pvFieldMember(model, key).str(); };
  cell.iconUrl = text("pic1");
  cell.nameL = text("gamename");
  cell.showL = text("welfare") + " " + text("gamesize") + " " + text("downloadnum") + "人在玩";
  PVField tags = pvFieldMember(model, "fuli");
  // Stops at the shorter of the cell's slots and the reply's tags: extra tags are dropped, and
  // slots left empty are skipped by rowFor.
  for (size_t i = 0; i < cell.tags.size() && i < pvFieldCount(tags); ++i) cell.tags[i] = " " + pvFieldAt(tags, i).str() + " ";
  std::string discount = text("box_discount");
  // Tested before the padding goes on, so that a missing discount leaves tagL empty and rowFor
  // adds no brackets.
  if (!discount.empty()) cell.tagL = "  " + discount + "  ";
  return cell;
}

const char* PVSuOrderVC::path() const { return pvpath::kSdkhomeBookinglist; }

void PVSuOrderVC::pushOnto(UiScreen& screen) {
  tableView()->rowHeight = 90;
  // The weak pointer is of the list base's type, which is why the tap handler casts it back to
  // this class before using it.
  std::weak_ptr<PVRefreshViewController> weak = weak_from_this();
  pageView()->add(makeButton("navBtn", {screen.size.width - 90, 8, 80, 25}, "我的预约", [weak](UiNode&) {
    if (auto self = std::dynamic_pointer_cast<PVSuOrderVC>(weak.lock())) self->goToMyOrderVc();
  }));
  // The button spans 8 to 33 from the top, so the table starts at 40 and gives up the same 40 in
  // height.
  tableView()->frame = {0, 40, screen.size.width, screen.size.height - 40};
  pushListPage(screen, kTitle);
}

void PVSuOrderVC::goToMyOrderVc() {
  if (screen()) std::make_shared<PVSuMyOrderVC>()->pushOnto(*screen());
}

void PVSuOrderVC::sendPageRequest(int32_t pagecode, PageDone done) {
  auto share = ShareVale::sharedInstance();
  LTBVodNetTool::sharedTool().PostWithURLString(
      path(),
      {{"username", share->userName()}, {"type", std::string("ios")}, {"cpsId", share->chanelid()},
       {"pagecode", int64_t{pagecode}}},
      [done](PVReply reply) { done(reply); }, [done](const UrlError&) { done(nullptr); });
}

UiListRow PVSuOrderVC::rowFor(const PVField& row) {
  PVSuOrderCell cell = PVSuOrderCell::fill(row);
  std::string detail = cell.showL;
  for (const std::string& tag : cell.tags) {
    if (!tag.empty()) detail += " ·" + tag;
  }
  if (!cell.tagL.empty()) detail += " [" + cell.tagL + "]";
  return {cell.nameL, detail, ""};
}

void PVSuOrderVC::didSelectModel(size_t) {
  std::string box = ShareVale::sharedInstance()->iosWapBoxUrl;
  if (!box.empty()) Screens::shared().openUrl(box);
}

const char* PVSuMyOrderVC::path() const { return pvpath::kSdkhomeMybookinglist; }

void PVSuMyOrderVC::pushOnto(UiScreen& screen) {
  tableView()->rowHeight = 90;
  pushListPage(screen, kTitle);
}

}  // namespace vorel::publisher
