#pragma once
// Games to book: "游戏预约" (every bookable game, BookableGamesScreen) and "我的预约"
// (the games this account booked, MyBookingsScreen, pushed by the first's bar
// button). Both page through form requests without a status; a tap on any
// row opens the companion box's web page. Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "publisher/center/paged_list_screen.h"

namespace vorel::publisher {

// What a booking row shows.
struct BookingRow {
  std::string iconUrl;
  std::string nameText;
  std::string detailText;            // "%@ %@ %@人在玩"
  std::array<std::string, 3> tags;   // " %@ " each; empty: hidden
  std::string tagText;               // "  %@  "; empty: hidden
  static constexpr double kHeight = 90;
  static constexpr const char* kPlaceholder = "pv_tab_gamePlace.png";
  static BookingRow fill(const ReplyValue& model);
  // The row as the list shows it, that wide: the icon (loaded from iconUrl
  // into pictures over the placeholder; changed runs when it arrives), the
  // name with the discount label at its right, the line under it and the
  // welfare tags (nodes "tag10" to "tag12", hidden when empty), each label
  // as wide as its text measures on the screens given.
  std::shared_ptr<UiNode> makeView(const Screens& screens, WebPictureCache& pictures, double width,
                                   std::function<void()> changed) const;
};

class BookableGamesScreen : public PagedListScreen {
 public:
  using PagedListScreen::PagedListScreen;
  static constexpr const char* kTitle = "游戏预约";
  void pushOnto(UiScreen& screen);
  void openMyBookings();

 protected:
  virtual const char* path() const;
  void sendPageRequest(int32_t pagecode, PageDone done) override;
  UiListRow rowFor(const ReplyValue& row) override;
  void didSelectModel(size_t index) override;
};

class MyBookingsScreen : public BookableGamesScreen {
 public:
  using BookableGamesScreen::BookableGamesScreen;
  static constexpr const char* kTitle = "我的预约";
  void pushOnto(UiScreen& screen);

 protected:
  const char* path() const override;
};

}  // namespace vorel::publisher
