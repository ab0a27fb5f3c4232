/*
 * Builds a strip of titles over a sideways pager and makes each page's content the first time it
 * is stopped on. makeView lays out the strip and one empty holder per page; showPage, a finished
 * tap animation and a finished swipe all end in scrollViewDidEndScrollingAnimation, which fills
 * the holder. now_ is the selected title, the pager's current is the page it stands on, and
 * loaded_ remembers which holders were filled.
 */
#include "publisher/center/strip_pager.h"

#include "platform/ui/screen_host.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/floating_button.h"

namespace vorel::publisher {

std::shared_ptr<StripPager> StripPager::make(SessionStore& session, std::string name, std::string title,
                                             std::vector<Page> pages, double stripWidth) {
  // The constructor is private, so make_shared cannot reach it; the object must still live in a
  // shared_ptr, because makeView calls shared_from_this.
  return std::shared_ptr<StripPager>(
      new StripPager(session, std::move(name), std::move(title), std::move(pages), stripWidth));
}

// loaded_ is sized from pages_ after the move, which works because the class declares pages_
// before loaded_.
StripPager::StripPager(SessionStore& session, std::string name, std::string title, std::vector<Page> pages,
                       double stripWidth)
    : session_(session),
      name_(std::move(name)),
      title_(std::move(title)),
      pages_(std::move(pages)),
      loaded_(pages_.size(), false),
      stripWidth_(stripWidth) {
  motions_.redraw = [this] {
    if (screen_) screen_->update();
  };
}

std::unique_ptr<UiNode> StripPager::makeView(UiScreen* screen, UiSize size) {
  screen_ = screen;
  auto root = vorel::makeView(name_, {0, 0, size.width, size.height}, colorFromHexString("#F9F9F9"));

  // The strip: a rounded white bar, the chosen title filled.
  auto strip = std::make_unique<UiTabStrip>("topView");
  // A view 375 wide with no width given gets a strip of 311, starting at x 32.
  double width = stripWidth_ > 0 ? stripWidth_ : size.width - 64;
  strip->frame = {(size.width - width) / 2, kStripTop, width, kStripHeight};
  strip->background = UiColor::white();
  strip->borderWidth = 1;
  strip->borderColor = colorFromHexString(kStripColor);
  strip->cornerRadius = kStripHeight / 2;
  strip->fontSize = 14;
  strip->normalItemColor = UiColor::white();
  strip->selectItemColor = colorFromHexString(kStripColor);
  strip->normalTitleColor = colorFromHexString("#333333");
  strip->selectTitleColor = UiColor::white();
  strip->lineWidth = 0;
  for (const Page& page : pages_) strip->titles.push_back(page.title);
  std::weak_ptr<StripPager> weak = weak_from_this();
  // The strip's callback keeps the tab (and with it its pages' objects)
  // alive for as long as its view shows.
  strip->onSelect = [self = shared_from_this()](UiTabStrip&, size_t item) { self->selectPage(item); };
  strip_ = root->add(std::move(strip));

  auto pager = std::make_unique<UiPager>("scrollView");
  // The strip ends at 21 + 36 = 57, so the pages start at 78; a view shorter than that gets a
  // pager of height 0, not a negative one.
  double top = strip_->frame.bottom() + kPagesGap;
  pager->frame = {0, top, size.width, std::max(0.0, size.height - top)};
  pager->background = UiColor::clear();
  for (size_t i = 0; i < pages_.size(); ++i) {
    // Just an empty holder: its index matches pages_ and loaded_, which the loading code relies
    // on.
    pager->add(vorel::makeView("page#" + std::to_string(i), {0, 0, size.width, pager->frame.height}));
  }
  pager->onPageChange = [weak](UiPager&) {
    if (auto self = weak.lock()) self->scrollViewDidEndDecelerating();
  };
  pager_ = root->add(std::move(pager));
  now_ = 0;
  return root;
}

void StripPager::showPage() {
  // Does nothing before makeView, when there is no pager.
  if (pager_) scrollViewDidEndScrollingAnimation();
}

std::shared_ptr<UiScreen> StripPager::presentScreen(Screens& screens, FloatingButton& floatingButton, UiSize size) {
  floatingButton_ = &floatingButton;
  auto screen = std::make_shared<UiScreen>(name_, size);
  screen->slides = true;
  // The screen has to exist first, since makeView keeps a pointer to it and later hands it to each
  // page's load.
  UiPage& page = screen->push(title_, makeView(screen.get(), screen->pageSize()));
  showPage();
  page.showsBackButton = true;
  page.onBack = [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->goBack();
    // True means the press was dealt with here, so the screen does not pop the page itself.
    return true;
  };
  screens.show(screen);
  return screen;
}

UiNode* StripPager::pageView(size_t page) const {
  if (!pager_ || page >= pager_->children().size() || !isPageLoaded(page)) return nullptr;
  const auto& holder = pager_->children()[page];
  // A page counts as loaded even when its load gave no view, so the holder may still be empty.
  return holder->children().empty() ? nullptr : holder->children().front().get();
}

void StripPager::selectPage(size_t index) {
  if (!strip_ || index >= pages_.size()) return;
  if (index == now_) {
    // Puts the strip's mark back on the selected title without moving the pages.
    strip_->setSelected(now_);
    return;
  }
  // The old index is saved before now_ changes, because the side the page enters from depends on
  // it.
  const size_t from = now_;
  now_ = index;
  strip_->setSelected(index);
  pager_->current = index;
  // The pages scroll sideways: the chosen one comes in from its side; when
  // it has arrived it is made if new.
  UiNode& holder = *pager_->children()[index];
  const UiRect rest{0, 0, pager_->frame.width, pager_->frame.height};
  holder.frame = rest;
  // With a width of 375, going from page 0 to 2 starts the holder at x 375, and going from 2 to 0
  // starts it at -375; both end at 0.
  holder.frame.x = index > from ? rest.width : -rest.width;
  std::weak_ptr<StripPager> weak = weak_from_this();
  motions_.move(holder, rest, kScrollSeconds, {}, [weak] {
    auto self = weak.lock();
    if (!self) return;
    // Loads whichever page is current when the motion ends, which may be a later choice than the
    // one that started it.
    self->scrollViewDidEndScrollingAnimation();
    if (self->screen_) self->screen_->update();
  });
  if (screen_) screen_->update();
}

void StripPager::scrollViewDidEndScrollingAnimation() {
  size_t page = pager_->current;
  if (page >= pages_.size() || loaded_[page]) return;
  // Marked before load runs, so a nested call, or a load that returns null, does not make the page
  // a second time.
  loaded_[page] = true;
  UiNode* holder = pager_->children()[page].get();
  UiSize size{holder->frame.width, holder->frame.height};
  if (pages_[page].load) {
    if (auto view = pages_[page].load(screen_, size)) holder->add(std::move(view));
  }
}

void StripPager::scrollViewDidEndDecelerating() {
  // A swipe brought the page: it is made if new, and its title chosen.
  scrollViewDidEndScrollingAnimation();
  // After a tap now_ already equals the pager's page, so this goes on just when a swipe changed
  // it.
  if (!strip_ || pager_->current >= pages_.size() || pager_->current == now_) return;
  now_ = pager_->current;
  strip_->setSelected(now_);
  if (screen_) screen_->update();
}

void StripPager::goBack() {
  if (screen_) screen_->close();
  // The button is null when the tab was not shown through presentScreen.
  if (floatingButton_ && !session_.floatingButtonHidden) floatingButton_->show();
}

}  // namespace vorel::publisher
