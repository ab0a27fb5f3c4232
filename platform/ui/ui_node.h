#pragma once
// The controls of a screen as plain models: what each shows and what a
// user did to it, with no window system in them. A presenter (GTK in a
// window, the recording one headless) draws a tree of nodes and reports the
// user's acts back through the user*() calls; the screen's own code sets
// fields and callbacks and then asks the screen to update (ui_screen.h).
//
// Frames are in points from the top-left corner of the parent. A node is
// found by its name (tests, and presenters that keep a widget per node).
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_color.h"
#include "platform/ui/ui_timer.h"

namespace vorel {

struct UiRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const UiRect& other) const = default;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  double centerX() const { return x + width / 2; }
  double centerY() const { return y + height / 2; }
};

struct UiSize {
  double width = 0, height = 0;
  bool operator==(const UiSize& other) const = default;
};

// Distances in from each side.
struct UiInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const UiInsets& other) const = default;
  bool empty() const { return top <= 0 && left <= 0 && bottom <= 0 && right <= 0; }
};

// The corners of a box, as bits of UiNode::roundedCorners.
enum UiCorner : unsigned {
  kUiCornerTopLeft = 1u << 0,
  kUiCornerTopRight = 1u << 1,
  kUiCornerBottomRight = 1u << 2,
  kUiCornerBottomLeft = 1u << 3,
  kUiAllCorners = 0xFu,
};

enum class UiKind {
  View,             // a plain box: background, corners, children
  Label,
  Button,
  TextField,        // one line; masked when secure
  CheckBox,
  Image,            // a picture from a file or a URL, with a placeholder
  List,             // rows, pull-to-refresh, load-more
  Pager,            // one child page shown at a time
  TabStrip,         // equal-width titles with dividers
  LoadingView,      // a ring of dots and a title whose dots count down
  CountDownButton,  // a button that counts seconds down before it works again
  WebView,
  DropDown,         // a button showing the chosen title; a tap opens the choices
};

const char* uiKindName(UiKind kind);

class UiNode {
 public:
  explicit UiNode(UiKind kind = UiKind::View, std::string name = {});
  virtual ~UiNode() = default;
  UiNode(const UiNode&) = delete;
  UiNode& operator=(const UiNode&) = delete;

  UiKind kind() const { return kind_; }
  std::string name;
  UiRect frame;
  bool hidden = false;
  bool enabled = true;
  double alpha = 1;
  UiColor background;
  double cornerRadius = 0;
  // The corners cornerRadius rounds (UiCorner bits); the others stay square.
  unsigned roundedCorners = kUiAllCorners;
  UiColor borderColor;
  double borderWidth = 0;
  // Boxes: a soft shadow around the box, outside it (none while its colour
  // is clear): the box's round shape blurred over shadowRadius points and
  // moved by shadowOffset.
  UiColor shadowColor;
  double shadowRadius = 3;
  UiSize shadowOffset;
  // A box whose children reach below its frame: they scroll up and down
  // inside the frame (the box keeps its size).
  bool scrollsContent = false;
  // Labels and images: turned about the frame's centre by this many
  // degrees, clockwise on the screen (-45: rising to the right).
  double rotation = 0;

  // Text of labels, button titles, text fields and check boxes.
  std::string text;
  UiColor textColor = UiColor::black();
  double fontSize = 15;
  bool bold = false;
  bool strikethrough = false;  // one line through the whole text (a list price)
  enum class Align { Left, Center, Right } textAlign = Align::Left;
  int maxLines = 1;  // 0: any number (labels wrap within the width)

  // Button, check box: tapped / toggled; text field: Return pressed.
  std::function<void(UiNode&)> onActivate;
  // Text field: the text changed; check box: the state changed.
  std::function<void(UiNode&)> onChange;

  UiNode* parent() const { return parent_; }
  const std::vector<std::unique_ptr<UiNode>>& children() const { return children_; }
  // Takes the child; returns it for further set-up.
  template <typename T>
  T* add(std::unique_ptr<T> child) {
    T* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    return raw;
  }
  void removeChildren() { children_.clear(); }
  // Hands the child back to the caller (null when it is not a child), so a
  // handler of the child's may finish before it goes.
  std::unique_ptr<UiNode> removeChild(UiNode* child);
  // Depth first, this node included; null when none has the name.
  UiNode* find(std::string_view wanted);
  template <typename T>
  T* findAs(std::string_view wanted) {
    return dynamic_cast<T*>(find(wanted));
  }

  // Expires with the node: work that ends later (a load, a widget's
  // signal) leaves a node that is gone alone.
  std::weak_ptr<void> lifeToken() const { return life_; }

  // What a user does. Each does nothing on a hidden or disabled node.
  // A tap on a button (or a check box, which toggles it).
  virtual bool userTap();
  // Text typed into a text field (the whole new text).
  bool userEditText(std::string newText);
  // Return in a text field.
  bool userSubmit();

 protected:
  bool interactive() const;

 private:
  UiKind kind_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  UiNode* parent_ = nullptr;
  std::vector<std::unique_ptr<UiNode>> children_;
};

std::unique_ptr<UiNode> makeView(std::string name, UiRect frame, UiColor background = {});
std::unique_ptr<UiNode> makeLabel(std::string name, UiRect frame, std::string text, double fontSize = 15);
std::unique_ptr<UiNode> makeButton(std::string name, UiRect frame, std::string title,
                                   std::function<void(UiNode&)> onTap = {});

class UiTextField : public UiNode {
 public:
  explicit UiTextField(std::string name = {}) : UiNode(UiKind::TextField, std::move(name)) {}
  std::string placeholder;
  bool secure = false;      // shows bullets instead of the text
  size_t maxLength = 0;     // in characters; 0: no limit
  bool numbersOnly = false; // keeps only the digits of what is typed
  // Return (after onActivate) moves the typing to the field of this name
  // on the same page; without one, returnEndsTyping takes the typing out
  // of the field (the keyboard closes), else it stays.
  std::string returnMovesTo;
  bool returnEndsTyping = false;
  // What a masked field shows: one bullet per character.
  std::string displayText() const;
};

class UiCheckBox : public UiNode {
 public:
  explicit UiCheckBox(std::string name = {}) : UiNode(UiKind::CheckBox, std::move(name)) {}
  bool checked = false;
  bool userTap() override;
};

class UiImage : public UiNode {
 public:
  enum class State { Empty, Loading, Loaded, Failed };
  explicit UiImage(std::string name = {}) : UiNode(UiKind::Image, std::move(name)) {}
  // The picture to show: a local file (PNG or JPEG). Empty or unreadable:
  // the placeholder.
  std::string path;
  std::string placeholderPath;
  std::string url;  // the address it was loaded from, when any
  State state = State::Empty;
  bool aspectFit = true;
  // Set: the picture is stretched to the frame instead of scaled whole.
  // Its ends (these many of its own pixels in from each side) keep their
  // size, the middle between them stretches; a side of 0 stretches whole.
  UiInsets capInsets;
  // The file shown: path when it is set and loaded, else the placeholder.
  const std::string& shownPath() const { return state == State::Loaded ? path : placeholderPath; }
};

// A row shows its title and a grey detail, or, when it has a view, that
// node tree instead: laid out in the row's own points (the list's width),
// the row as tall as the view reaches (its frame's y plus height). Buttons in the view take
// their own taps; a tap elsewhere selects the row. The view is shared, so
// a row object that keeps it may change it and ask for a redraw.
struct UiListRow {
  std::string title;
  std::string detail;
  std::string imagePath;
  std::shared_ptr<UiNode> view = nullptr;
};

// A list of rows with an optional pull-to-refresh header and an optional
// load-more footer. The footer starts loading by itself when the user
// reaches the end; the owner ends each load with the end*() calls.
class UiList : public UiNode {
 public:
  enum class Footer { Idle, Loading, NoMoreData };
  explicit UiList(std::string name = {}) : UiNode(UiKind::List, std::move(name)) {}
  std::vector<UiListRow> rows;
  double rowHeight = 44;
  bool showsHeader = false;
  bool showsFooter = false;
  std::string noMoreDataText = "No more";
  std::function<void(UiList&)> onHeaderRefresh;
  std::function<void(UiList&)> onFooterRefresh;
  std::function<void(UiList&, size_t row)> onSelectRow;

  // The row's view (null when the row has none or there is no such row).
  UiNode* rowView(size_t row) const { return row < rows.size() ? rows[row].view.get() : nullptr; }
  // How far the row's view reaches down when it has one, else rowHeight.
  double rowHeightAt(size_t row) const;

  bool headerRefreshing() const { return showsHeader && headerRefreshing_; }
  bool footerRefreshing() const { return showsFooter && footer_ == Footer::Loading; }
  Footer footerState() const { return footer_; }

  // Starts a header load as if pulled (the first load of a screen).
  void beginHeaderRefresh();
  // The owner tells the end of a load through these.
  void endHeaderRefreshing() { headerRefreshing_ = false; loadEnded_ = true; }
  void endFooterRefreshing() { if (footer_ == Footer::Loading) footer_ = Footer::Idle; loadEnded_ = true; }
  void showNoMoreData() { footer_ = Footer::NoMoreData; loadEnded_ = true; }
  void resetNoMoreData() { if (footer_ == Footer::NoMoreData) footer_ = Footer::Idle; loadEnded_ = true; }
  // Whether the footer, in sight, may load the next page by itself: it
  // waits for more, and the last load has been told ended (a reply may show
  // the footer a turn before its owner says whether pages remain).
  bool footerMayLoadByItself() const {
    return showsFooter && footer_ == Footer::Idle && loadEnded_ && !headerRefreshing();
  }

  // User acts: pull down past the top, scroll to the last row, tap a row.
  bool userPullDown();
  bool userReachEnd();
  bool userSelectRow(size_t row);

 private:
  bool headerRefreshing_ = false;
  Footer footer_ = Footer::Idle;
  bool loadEnded_ = false;
};

// Its children are the pages; one shows at a time.
class UiPager : public UiNode {
 public:
  explicit UiPager(std::string name = {}) : UiNode(UiKind::Pager, std::move(name)) {}
  size_t current = 0;
  std::function<void(UiPager&)> onPageChange;
  bool userShowPage(size_t page);
};

// A strip of equal-width titles: the chosen one in the selected colours,
// the others in the normal ones, dividers between neighbours.
class UiTabStrip : public UiNode {
 public:
  explicit UiTabStrip(std::string name = {}) : UiNode(UiKind::TabStrip, std::move(name)) {}
  std::vector<std::string> titles;
  // Pictures above the titles (files; an item without one shows its title
  // alone), the chosen item's from selectedImages when it has one. The
  // strip's corner radius rounds the items with it.
  std::vector<std::string> images, selectedImages;
  size_t selected = 0;
  UiColor normalItemColor, selectItemColor;
  UiColor normalTitleColor = UiColor::black(), selectTitleColor = UiColor::white();
  double lineWidth = 1;
  UiColor lineColor = UiColor::black();
  std::function<void(UiTabStrip&, size_t item)> onSelect;

  // Inside the strip's own bounds.
  UiRect itemFrame(size_t item) const;
  // The picture the item shows now (empty: none).
  std::string imageAt(size_t item) const;
  std::vector<UiRect> dividerFrames() const;
  // Selects without telling onSelect (the owner's own change).
  void setSelected(size_t item) { if (item < titles.size()) selected = item; }
  bool userSelect(size_t item);
};

// A button that shows the chosen option's title (text) and an arrow; a tap
// opens the options in a menu under it, a second tap or a tap elsewhere
// closes it. Choosing an option closes the menu, shows its title and tells
// onChoose. The owner may set text itself (a title before any choice).
class UiDropDown : public UiNode {
 public:
  explicit UiDropDown(std::string name = {});
  std::vector<std::string> options;
  double optionHeight = 30;
  UiColor optionBackground = UiColor::white();
  UiColor optionTextColor = UiColor::black();
  UiColor separatorColor = UiColor::rgb(240, 240, 240);
  std::string arrowPath;  // the arrow picture; turned upside down while open
  std::function<void(UiDropDown&, size_t option)> onChoose;

  bool opened() const { return opened_; }
  // Opens or closes the menu.
  bool userTap() override;
  // Closes it without a choice (a tap elsewhere).
  void userDismiss() { opened_ = false; }
  bool userChoose(size_t option);

 private:
  bool opened_ = false;
};

// Nine dots in a ring, each shrinking in turn over 0.7 s, and the title
// followed by three, two, then one dot, changing every 0.2 s.
class UiLoadingView : public UiNode {
 public:
  static constexpr int kDots = 9;
  static constexpr std::chrono::milliseconds kTitleStep{200};
  static constexpr std::chrono::milliseconds kRingCycle{700};
  explicit UiLoadingView(std::string name = {}) : UiNode(UiKind::LoadingView, std::move(name)) {}
  ~UiLoadingView() override { stop(); }
  std::string title;
  // Starts the dots (and the title's dots when there is a title).
  void start(UiTimerSource& timers = mainLoopTimerSource());
  void stop();
  bool running() const { return timer_ != 0; }
  // "title...", "title..", "title." by the step.
  std::string titleText() const;
  int titleStep() const { return step_; }
  // The scale (0..1) of dot i at time t since the start.
  static double dotScale(int dot, std::chrono::milliseconds sinceStart);
  std::function<void(UiLoadingView&)> onStep;  // the presenter redraws

 private:
  UiTimerSource* timers_ = nullptr;
  UiTimerId timer_ = 0;
  int step_ = 0;
};

// A button that, once tapped and started, shows the seconds left in its
// title and ignores taps until the count ends.
class UiCountDownButton : public UiNode {
 public:
  explicit UiCountDownButton(std::string name = {}) : UiNode(UiKind::CountDownButton, std::move(name)) {}
  ~UiCountDownButton() override { stopCountDown(); }
  std::string idleTitle;                // shown when not counting
  std::string countFormat = "%ds";      // with the seconds left
  void startCountDown(int seconds, UiTimerSource& timers = mainLoopTimerSource());
  void stopCountDown();
  int secondsLeft() const { return left_; }
  bool counting() const { return timer_ != 0; }
  bool userTap() override;
  std::function<void(UiCountDownButton&)> onTick;  // the presenter redraws

 private:
  void showTitle();
  UiTimerSource* timers_ = nullptr;
  UiTimerId timer_ = 0;
  int left_ = 0;
};

}  // namespace vorel
