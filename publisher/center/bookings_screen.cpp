/*
 * Lists games that can be booked and games already booked, with the same rows and the same
 * request. BookingRow::fill turns a reply's row into display texts, and makeView lays those out;
 * rowFor runs the two in that order. MyBookingsScreen derives from BookableGamesScreen and
 * replaces just the path, the title and the push, so a change to the request, the rows or the tap
 * affects both screens.
 */
#include "publisher/center/bookings_screen.h"

#include "platform/ui/screen_host.h"
#include "publisher/center/row_values.h"
#include "publisher/ui/screen_pictures.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"

namespace vorel::publisher {

BookingRow BookingRow::fill(const ReplyValue& model) {
  BookingRow cell;
  auto text = [&model](const char* key) { return valueMember(model, key).str(); };
  cell.iconUrl = text("pic1");
  cell.nameText = text("gamename");
  cell.detailText = text("welfare") + " " + text("gamesize") + " " + text("downloadnum") + "人在玩";
  ReplyValue tags = valueMember(model, "fuli");
  // Takes at most three tags, fewer when the reply has fewer. Slots left over stay empty, which
  // makeView reads as hidden.
  for (size_t i = 0; i < cell.tags.size() && i < valueCount(tags); ++i) cell.tags[i] = " " + arrayElement(tags, i).str() + " ";
  std::string discount = text("box_discount");
  // The padding is added only to a real discount: padding an empty one would make tagText
  // non-empty and show a blank label.
  if (!discount.empty()) cell.tagText = "  " + discount + "  ";
  return cell;
}

std::shared_ptr<UiNode> BookingRow::makeView(const Screens& screens, WebPictureCache& pictures, double width,
                                             std::function<void()> changed) const {
  // The qualified name is needed, since inside this member function a plain makeView would find
  // the member itself.
  auto row = std::shared_ptr<UiNode>(vorel::makeView("BookingRow", {0, 0, width, kHeight}, UiColor::white()));
  auto icon = std::make_unique<UiImage>("iconView");
  icon->frame = {15, 15, 60, 60};
  icon->cornerRadius = 12;
  setGameIcon(pictures, *row->add(std::move(icon)), iconUrl, kPlaceholder, std::move(changed));

  const double left = 87, right = width - 15;
  // The discount sits at the right end of the name's line, as wide as its
  // text; the name takes what is left.
  auto discount = makeLabel("tagL", {}, tagText, 11);
  discount->textColor = UiColor::white();
  discount->background = colorFromHexString("#FF7E21");
  discount->textAlign = UiNode::Align::Center;
  // Round at the top right and the bottom left only, the other two square.
  discount->cornerRadius = 7;
  discount->roundedCorners = kUiCornerTopRight | kUiCornerBottomLeft;
  // On a row 375 wide, a text measuring 46 gives a label of 50 at 310 to 360. The name then gets
  // 217 and ends at 304, leaving a gap of 6. Long discounts stop at 120 so the name keeps room.
  double discountWidth = tagText.empty() ? 0 : std::min(120.0, screens.measureText(tagText, 11).width + 4);
  discount->frame = {right - discountWidth, 16, discountWidth, 18};
  discount->hidden = tagText.empty();
  auto name =
      makeLabel("nameL", {left, 14, right - left - discountWidth - (tagText.empty() ? 0 : 6), 22}, nameText, 16);
  name->bold = true;
  name->textColor = colorFromHexString("#333333");
  row->add(std::move(name));
  row->add(std::move(discount));
  auto show = makeLabel("showL", {left, 39, right - left, 18}, detailText, 12);
  show->textColor = colorFromHexString("#999999");
  row->add(std::move(show));

  // Tags one after the other, each as wide as its text, while they fit.
  double x = left;
  for (size_t i = 0; i < tags.size(); ++i) {
    auto tag = makeLabel("tag" + std::to_string(10 + i), {}, tags[i], 11);
    tag->textColor = colorFromHexString("#6137E7");
    tag->background = colorFromHexString("#EDE8FC");
    tag->textAlign = UiNode::Align::Center;
    tag->cornerRadius = 4;
    // A tag measuring 40 is 46 wide, so the next starts at 87 + 46 + 6 = 139. The last one that
    // fits is cut at the right margin; x then lies beyond it, the remaining width turns negative
    // and the tags after it are hidden.
    double tagWidth = tags[i].empty() ? 0 : std::min(right - x, screens.measureText(tags[i], 11).width + 6);
    tag->frame = {x, 63, std::max(0.0, tagWidth), 18};
    tag->hidden = tags[i].empty() || tagWidth <= 0;
    if (!tag->hidden) x += tagWidth + 6;
    row->add(std::move(tag));
  }
  row->add(vorel::makeView("line", {left, kHeight - 1, width - left, 1}, colorFromHexString("#F0F0F0")));
  return row;
}

const char* BookableGamesScreen::path() const { return apipath::kBookableGames; }

void BookableGamesScreen::pushOnto(UiScreen& screen) {
  // Must match BookingRow::kHeight, the height the row views are built with.
  tableView()->rowHeight = 90;
  std::weak_ptr<PagedListScreen> weak = weak_from_this();
  pageView()->add(makeButton("navBtn", {screen.size.width - 90, 8, 80, 25}, "我的预约", [weak](UiNode&) {
    if (auto self = std::dynamic_pointer_cast<BookableGamesScreen>(weak.lock())) self->openMyBookings();
  }));
  // The top 40 are kept free for the button, which ends at 33.
  tableView()->frame = {0, 40, screen.size.width, screen.pageSize().height - 40};
  pushListPage(screen, kTitle);
}

void BookableGamesScreen::openMyBookings() {
  // Called on the exact type, so MyBookingsScreen's own pushOnto runs and the new page gets its
  // own title.
  if (screen()) std::make_shared<MyBookingsScreen>(parts_)->pushOnto(*screen());
}

void BookableGamesScreen::sendPageRequest(int32_t pagecode, PageDone done) {
  SessionStore& session = parts_.session;
  parts_.senders.form.postForm(
      path(),
      {{"username", session.userName()}, {"type", std::string("ios")}, {"cpsId", session.channelId()},
       {"pagecode", int64_t{pagecode}}},
      [done](ReplyDocument reply) { done(reply); }, [done](const UrlError&) { done(nullptr); });
}

UiListRow BookableGamesScreen::rowFor(const ReplyValue& row) {
  BookingRow cell = BookingRow::fill(row);
  std::string detail = cell.detailText;
  // The plain text form of the row repeats the tags and the discount that the view draws as
  // labels.
  for (const std::string& tag : cell.tags) {
    if (!tag.empty()) detail += " ·" + tag;
  }
  if (!cell.tagText.empty()) detail += " [" + cell.tagText + "]";
  UiListRow shown{cell.nameText, detail, ""};
  shown.view = cell.makeView(parts_.screens, parts_.pictures, rowWidth(), rowChanged());
  return shown;
}

// The index is ignored because every row leads to the same address. It is read at the tap, so a
// value set after the list loaded still counts, and an empty one opens nothing.
void BookableGamesScreen::didSelectModel(size_t) {
  std::string box = parts_.session.gameBoxUrl;
  if (!box.empty()) parts_.screens.openUrl(box);
}

const char* MyBookingsScreen::path() const { return apipath::kMyBookings; }

void MyBookingsScreen::pushOnto(UiScreen& screen) {
  // No button is added here, so the list's frame is not moved down as it is on the other screen.
  tableView()->rowHeight = 90;
  pushListPage(screen, kTitle);
}

}  // namespace vorel::publisher
