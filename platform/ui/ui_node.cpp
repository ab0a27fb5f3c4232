/*
 * Holds the behaviour of the control models: user acts come in, are checked, change the model's
 * fields and then reach the owner through a callback. Fields are set before the callback runs, so
 * a handler reads the new state. The acts return whether they were accepted, which is true even
 * when no callback is set or the value was already the same. The two timed controls keep a
 * repeating timer whose callback holds a bare this, so they must cancel it before they go; timer
 * id 0 means none is running.
 */
#include "platform/ui/ui_node.h"

#include <cmath>

namespace vorel {

namespace {

// Counts UTF-8 characters (lead bytes).
size_t characterCount(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" (C3 A9) counts once, for
  // C3.
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The first `count` characters.
std::string firstCharacters(const std::string& text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Cuts at the lead byte after the last character kept, so no sequence is split: two
      // characters of "éab" end at byte 3, giving "éa".
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

}  // namespace

const char* uiKindName(UiKind kind) {
  switch (kind) {
    case UiKind::View: return "view";
    case UiKind::Label: return "label";
    case UiKind::Button: return "button";
    case UiKind::TextField: return "text-field";
    case UiKind::CheckBox: return "check-box";
    case UiKind::Image: return "image";
    case UiKind::List: return "list";
    case UiKind::Pager: return "pager";
    case UiKind::TabStrip: return "tab-strip";
    case UiKind::LoadingView: return "loading-view";
    case UiKind::CountDownButton: return "count-down-button";
    case UiKind::WebView: return "web-view";
    case UiKind::DropDown: return "drop-down";
  }
  return "?";
}

UiNode::UiNode(UiKind kind, std::string name) : name(std::move(name)), kind_(kind) {}

std::unique_ptr<UiNode> UiNode::removeChild(UiNode* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() != child) continue;
    // The pointer is moved out before the erase, which would otherwise destroy the child.
    std::unique_ptr<UiNode> taken = std::move(*it);
    children_.erase(it);
    taken->parent_ = nullptr;
    return taken;
  }
  return nullptr;
}

// With duplicate names the first in depth-first order wins. Views of list rows are not children,
// so a search from the list does not reach them.
UiNode* UiNode::find(std::string_view wanted) {
  if (name == wanted) return this;
  for (auto& child : children_) {
    if (UiNode* found = child->find(wanted)) return found;
  }
  return nullptr;
}

// One hidden or disabled ancestor is enough to block a node, so a whole page can be switched off
// at its root.
bool UiNode::interactive() const {
  for (const UiNode* node = this; node; node = node->parent_) {
    if (node->hidden || !node->enabled) return false;
  }
  return true;
}

// Handles the kinds without an override of their own; boxes and text fields refuse the tap.
bool UiNode::userTap() {
  if (!interactive() || (kind_ != UiKind::Button && kind_ != UiKind::Image && kind_ != UiKind::Label)) {
    return false;
  }
  if (onActivate) onActivate(*this);
  return true;
}

bool UiNode::userEditText(std::string newText) {
  if (!interactive() || kind_ != UiKind::TextField) return false;
  // The cast relies on the kind alone, so a node of kind TextField must be made as a UiTextField,
  // not as a plain UiNode.
  auto* field = static_cast<UiTextField*>(this);
  // Digits are filtered before the length is limited: "1a2b3" with maxLength 2 gives "12", where
  // cutting first would leave only "1".
  if (field->numbersOnly) {
    std::string digits;
    for (char c : newText) {
      if (c >= '0' && c <= '9') digits += c;
    }
    newText = std::move(digits);
  }
  if (field->maxLength > 0 && characterCount(newText) > field->maxLength) {
    newText = firstCharacters(newText, field->maxLength);
  }
  // Compared after filtering, so typing a letter into a digits-only field does not run onChange.
  if (newText == text) return true;
  text = std::move(newText);
  if (onChange) onChange(*this);
  return true;
}

bool UiNode::userSubmit() {
  if (!interactive() || kind_ != UiKind::TextField) return false;
  if (onActivate) onActivate(*this);
  return true;
}

std::unique_ptr<UiNode> makeView(std::string name, UiRect frame, UiColor background) {
  auto node = std::make_unique<UiNode>(UiKind::View, std::move(name));
  node->frame = frame;
  node->background = background;
  return node;
}

std::unique_ptr<UiNode> makeLabel(std::string name, UiRect frame, std::string text, double fontSize) {
  auto node = std::make_unique<UiNode>(UiKind::Label, std::move(name));
  node->frame = frame;
  node->text = std::move(text);
  node->fontSize = fontSize;
  return node;
}

std::unique_ptr<UiNode> makeButton(std::string name, UiRect frame, std::string title,
                                   std::function<void(UiNode&)> onTap) {
  auto node = std::make_unique<UiNode>(UiKind::Button, std::move(name));
  node->frame = frame;
  node->text = std::move(title);
  node->textAlign = UiNode::Align::Center;
  node->onActivate = std::move(onTap);
  return node;
}

std::string UiTextField::displayText() const {
  if (!secure) return text;
  std::string bullets;
  for (size_t i = characterCount(text); i > 0; --i) bullets += "\u2022";
  return bullets;
}

bool UiCheckBox::userTap() {
  if (!interactive()) return false;
  checked = !checked;
  if (onChange) onChange(*this);
  return true;
}

// Without a header the load still runs, but headerRefreshing() stays false. The flags are set
// before the callback, so an owner that ends the load inside it is not overwritten. A footer in
// NoMoreData stays so until the owner resets it.
void UiList::beginHeaderRefresh() {
  if (showsHeader) headerRefreshing_ = true;
  loadEnded_ = false;
  if (onHeaderRefresh) onHeaderRefresh(*this);
}

bool UiList::userPullDown() {
  if (!interactive() || !showsHeader || headerRefreshing_) return false;
  beginHeaderRefresh();
  return true;
}

bool UiList::userReachEnd() {
  // Only an idle footer starts a load, so reaching the end again during a load, or after the last
  // page, does nothing.
  if (!interactive() || !showsFooter || footer_ != Footer::Idle) return false;
  footer_ = Footer::Loading;
  loadEnded_ = false;
  if (onFooterRefresh) onFooterRefresh(*this);
  return true;
}

bool UiList::userSelectRow(size_t row) {
  if (!interactive() || row >= rows.size()) return false;
  if (onSelectRow) onSelectRow(*this, row);
  return true;
}

// A view at y 10 that is 60 high makes a row of 70; a row number out of range gets rowHeight.
double UiList::rowHeightAt(size_t row) const {
  const UiNode* view = rowView(row);
  return view ? view->frame.bottom() : rowHeight;
}

bool UiPager::userShowPage(size_t page) {
  if (!interactive() || page >= children().size()) return false;
  // Showing the current page again is accepted without a callback, unlike a tab strip, which
  // reports every accepted selection.
  if (page != current) {
    current = page;
    if (onPageChange) onPageChange(*this);
  }
  return true;
}

UiRect UiTabStrip::itemFrame(size_t item) const {
  if (titles.empty()) return {};
  // The early return above keeps this from dividing by zero. A strip 300 wide with three titles
  // puts item 1 at x 100, 100 wide.
  double width = frame.width / static_cast<double>(titles.size());
  return {width * static_cast<double>(item), 0, width, frame.height};
}

std::string UiTabStrip::imageAt(size_t item) const {
  // A chosen item with no selected picture, or an empty entry for it, falls back to its normal
  // one.
  if (item == selected && item < selectedImages.size() && !selectedImages[item].empty()) return selectedImages[item];
  return item < images.size() ? images[item] : std::string();
}

std::vector<UiRect> UiTabStrip::dividerFrames() const {
  std::vector<UiRect> dividers;
  for (size_t i = 1; i < titles.size(); ++i) {
    // Each line is centred on the boundary between two items: at x 100 with lineWidth 1 it starts
    // at 99.5. Three titles give two dividers.
    dividers.push_back({itemFrame(i).x - lineWidth / 2, 0, lineWidth, frame.height});
  }
  return dividers;
}

bool UiTabStrip::userSelect(size_t item) {
  if (!interactive() || item >= titles.size()) return false;
  selected = item;
  if (onSelect) onSelect(*this, item);
  return true;
}

UiDropDown::UiDropDown(std::string name) : UiNode(UiKind::DropDown, std::move(name)) {
  textAlign = Align::Left;
  fontSize = 12;
}

bool UiDropDown::userTap() {
  if (!interactive()) return false;
  opened_ = !opened_;
  return true;
}

bool UiDropDown::userChoose(size_t option) {
  // A choice counts only while the menu is open, so a second one after it has closed is refused.
  if (!interactive() || !opened_ || option >= options.size()) return false;
  opened_ = false;
  text = options[option];
  if (onChoose) onChoose(*this, option);
  return true;
}

void UiLoadingView::start(UiTimerSource& timers) {
  // Stops first, while timers_ still names the source that issued the running id.
  stop();
  timers_ = &timers;
  step_ = 0;
  timer_ = timers.startRepeating(kTitleStep, kTitleStep, [this] {
    step_ = (step_ + 1) % 3;
    if (onStep) onStep(*this);
  });
}

void UiLoadingView::stop() {
  if (timer_ && timers_) timers_->cancel(timer_);
  timer_ = 0;
}

std::string UiLoadingView::titleText() const {
  if (title.empty()) return {};
  // Steps 0, 1 and 2 give three, two and one dots.
  return title + std::string(static_cast<size_t>(3 - step_), '.');
}

double UiLoadingView::dotScale(int dot, std::chrono::milliseconds sinceStart) {
  // Each dot starts its 0.7 s shrink one ninth of a cycle after the one
  // before, eased in and out, and repeats.
  const double cycle = static_cast<double>(kRingCycle.count());
  // Dot 3 starts 700 * 3 / 9 = 233 ms in and stays at full size until then.
  double t = static_cast<double>(sinceStart.count()) - cycle * dot / kDots;
  if (t < 0) return 1;
  double phase = std::fmod(t, cycle) / cycle;
  // Smoothstep: at phase 0.5 the scale is 0.5; it nears 0 as the cycle ends, then jumps back to 1.
  double eased = phase * phase * (3 - 2 * phase);
  return 1 - eased;
}

// Shows the full number at once: 3 reads 3, 2, 1, and the third tick restores the idle title. A
// count of 0 or less only stops the one running.
void UiCountDownButton::startCountDown(int seconds, UiTimerSource& timers) {
  stopCountDown();
  if (seconds <= 0) return;
  timers_ = &timers;
  left_ = seconds;
  showTitle();
  timer_ = timers.startRepeating(std::chrono::seconds(1), std::chrono::seconds(1), [this] {
    if (--left_ <= 0) stopCountDown();
    else showTitle();
    // Runs on the last tick too, when counting() is already false, so the presenter can draw the
    // idle title.
    if (onTick) onTick(*this);
  });
}

void UiCountDownButton::stopCountDown() {
  if (timer_ && timers_) timers_->cancel(timer_);
  timer_ = 0;
  left_ = 0;
  text = idleTitle;
}

void UiCountDownButton::showTitle() {
  // The number goes in by text, never through printf: the format comes
  // from the screen's resources.
  std::string number = std::to_string(left_);
  // Only the first "%d" is replaced; a format without one is dropped whole, so 5 left shows "5s".
  size_t at = countFormat.find("%d");
  text = at == std::string::npos ? number + "s" : countFormat.substr(0, at) + number + countFormat.substr(at + 2);
}

bool UiCountDownButton::userTap() {
  if (counting() || !interactive()) return false;
  if (onActivate) onActivate(*this);
  return true;
}

}  // namespace vorel
