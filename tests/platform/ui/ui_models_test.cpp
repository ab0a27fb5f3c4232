// The screen layer's models, headless: colours from designers' text, toast
// geometry, the controls' rules, web view navigation rules and history,
// the host's alert queue and URL opening, the disk image cache against a
// local server, and the run loop's pass hook that serves GTK.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/ui_image_cache.h"
#include "platform/ui/ui_screen.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/ui_web_view.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

// Exercises the screen layer without a window or font engine: pure functions and controls are
// called directly, and the user's part is played through methods such as userTap and userEditText,
// whose result tells whether the act was accepted. Tests of the screen host use a recording
// presenter and read back the lines it wrote. Time comes from a hand-advanced clock where a
// control counts, and from the real run loop where pictures load or the loop itself is tested.
// Many tests walk one object through a sequence, so their steps depend on order.
TEST(UiColorTest, HexTextReadsLikeTheDesignersWriteIt) {
  // Spaces around the text and a prefix in either case are skipped, then exactly six digits must
  // remain; otherwise the result is 0, fully transparent. Each pair is read up to its first
  // character that is no hex digit: "1G" gives 01 and "GG" gives 00, with the alpha still FF.
  struct Case {
    const char* text;
    uint32_t rgba;
  } cases[] = {
      {" #ff8800 ", 0xFF8800FF}, {"0X#FF8800", 0xFF8800FF}, {"0xff8800", 0xFF8800FF}, {"FF8800", 0xFF8800FF},
      {"FF880", 0},              {"#FF88001", 0},            {"0XFF88", 0},           {"", 0},
      {"1G2233", 0x012233FF},   {"GG0000", 0x000000FF},
  };
  for (const Case& c : cases) EXPECT_EQ(colorFromHexString(c.text).rgba8(), c.rgba) << c.text;
  // The value's top byte is the alpha, and 0 there means opaque: 0x00FF0000 becomes FF0000FF,
  // while 0x80FF0000 keeps its 80, moved to the end.
  EXPECT_EQ(colorFromHexValue(0x00FF0000).rgba8(), 0xFF0000FFu);
  EXPECT_EQ(colorFromHexValue(0x80FF0000).rgba8(), 0xFF000080u);
  // Each short digit is doubled: F, 8, 0 become FF, 88, 00.
  EXPECT_EQ(colorFromShortHexValue(0xF80).rgba8(), 0xFF8800FFu);
}

class FixedMeasure : public ::testing::Test {
 protected:
  // Ten points per character, 20 per line: geometry without a font engine.
  UiTextMeasurer measurer = [](const std::string& text, double, bool, double maxWidth) {
    double width = 10.0 * text.size();
    // A width limit of zero or less means no limit, so the text stays on one line.
    if (maxWidth <= 0 || width <= maxWidth) return UiSize{width, 20};
    // Whole characters per line: a limit of 280 takes 28, so 40 characters need two lines and a
    // height of 40.
    double perLine = std::floor(maxWidth / 10);
    return UiSize{maxWidth, 20 * std::ceil(text.size() / perLine)};
  };
};

TEST_F(FixedMeasure, ToastSitsCentredAtTwoThirdsAndWrapsAtTheViewLessForty) {
  UiToastLayout shortToast = layoutToast(measurer, "0123456789", {320, 480});
  EXPECT_EQ(shortToast.label, (UiRect{10, 10, 100, 20}));
  // The label gets 10 points of padding on each side, so the box is 120 by 40 and starts at (320 -
  // 120) / 2 = 100. Its top is two thirds of 480 - 20 - 20 = 440, about 293.3.
  EXPECT_EQ(shortToast.box, (UiRect{100, (480 - 20 - 20) / 3.0 * 2, 120, 40}));
  // 40 characters are 400 points: wider than 320 - 40, so they wrap at 280.
  UiToastLayout longToast = layoutToast(measurer, std::string(40, 'x'), {320, 480});
  EXPECT_EQ(longToast.label.width, 280);
  EXPECT_EQ(longToast.label.height, 40);
  // With two lines the top is two thirds of 480 - 40 - 20 = 420, which is 280.
  EXPECT_EQ(longToast.box, (UiRect{10, (480 - 40 - 20) / 3.0 * 2, 300, 60}));
  EXPECT_EQ(toastAlpha(0.2), 1);
  // 1.3 lies midway between 0.2, still opaque, and 2.4, already gone.
  EXPECT_DOUBLE_EQ(toastAlpha(1.3), 0.5);
  EXPECT_EQ(toastAlpha(2.4), 0);
}

TEST(UiScreenTest, TheWindowTitleIsTheScreensOrItsPagesNeverItsName) {
  // The screen's own title wins; without one, the topmost page that has a title gives it. In the
  // fourth case the top page is untitled, so the one beneath it is used.
  struct Case {
    const char* title;
    std::vector<const char*> pages;  // bottom first
    const char* expected;
  } cases[] = {
      {"登录", {""}, "登录"},
      {"", {"福利"}, "福利"},
      {"", {"用户中心", "账单"}, "账单"},
      {"", {"用户中心", ""}, "用户中心"},
      {"", {""}, ""},
  };
  for (const Case& c : cases) {
    UiScreen screen("LoginWindow");
    screen.title = c.title;
    // The pages go on bottom first, so the last one pushed is the top.
    for (const char* page : c.pages) screen.push(page, std::make_unique<UiNode>(UiKind::View, "root"));
    EXPECT_EQ(screen.windowTitle(), c.expected) << c.title << " over " << c.pages.size() << " pages";
  }
}

TEST(UiControlsTest, TextFieldsMaskFilterAndCut) {
  UiTextField field("code");
  field.secure = true;
  field.maxLength = 4;
  field.numbersOnly = true;
  int changes = 0;
  field.onChange = [&](UiNode&) { ++changes; };
  // Letters are dropped before the cut: "1a2b3c4d5" becomes "12345" and then "1234". Cutting to
  // four characters first would leave only "12".
  EXPECT_TRUE(field.userEditText("1a2b3c4d5"));
  EXPECT_EQ(field.text, "1234");
  EXPECT_EQ(field.displayText(), "\u2022\u2022\u2022\u2022");
  // An edit that changes nothing is still accepted; it just doesn't call onChange.
  EXPECT_TRUE(field.userEditText("1234"));
  EXPECT_EQ(changes, 1) << "the same text again is no change";
  UiTextField chinese;
  chinese.maxLength = 2;
  chinese.userEditText("中文字");
  EXPECT_EQ(chinese.text, "中文") << "cut by characters, never inside one";
  field.enabled = false;
  EXPECT_FALSE(field.userEditText("9"));
}

TEST(UiControlsTest, HiddenOrDisabledParentsKeepTapsAway) {
  auto root = makeView("root", {0, 0, 100, 100});
  int taps = 0;
  // add hands back a plain pointer while root owns the node, so button and box stay valid as long
  // as root does.
  UiNode* button = root->add(makeButton("b", {0, 0, 10, 10}, "B", [&](UiNode&) { ++taps; }));
  auto* box = root->add(std::make_unique<UiCheckBox>("c"));
  EXPECT_TRUE(button->userTap());
  EXPECT_TRUE(box->userTap());
  EXPECT_TRUE(box->checked);
  // Only the parent is hidden; the children's own flags are untouched, so userTap has to look up
  // the tree.
  root->hidden = true;
  EXPECT_FALSE(button->userTap());
  EXPECT_FALSE(box->userTap());
  EXPECT_EQ(taps, 1);
  // Lookup ignores hiding, and findAs also checks the type: "c" exists but is a check box, so
  // asking for a text field gives null.
  EXPECT_EQ(root->find("c"), box);
  EXPECT_EQ(root->findAs<UiTextField>("c"), nullptr);
}

TEST(UiControlsTest, TabStripItemsAndDividers) {
  UiTabStrip strip;
  strip.frame = {0, 0, 300, 36};
  strip.lineWidth = 2;
  strip.titles = {"a", "b", "c"};
  // Three items share 300 points, 100 each, so item 2 starts at 200.
  EXPECT_EQ(strip.itemFrame(2), (UiRect{200, 0, 100, 36}));
  auto dividers = strip.dividerFrames();
  ASSERT_EQ(dividers.size(), 2u);
  // A divider is centred on the border between two items: the border at 100 less half the line
  // width of 2 gives 99.
  EXPECT_EQ(dividers[0], (UiRect{99, 0, 2, 36}));
  EXPECT_EQ(dividers[1], (UiRect{199, 0, 2, 36}));
  // 99 is no valid item, so a callback that never ran would show.
  size_t told = 99;
  strip.onSelect = [&](UiTabStrip&, size_t item) { told = item; };
  EXPECT_TRUE(strip.userSelect(2));
  EXPECT_EQ(told, 2u);
  strip.setSelected(0);
  EXPECT_EQ(told, 2u) << "the owner's own change is not reported";
  // Three titles give items 0 to 2, so 3 is refused.
  EXPECT_FALSE(strip.userSelect(3));
  strip.titles = {"one"};
  // There is one divider fewer than there are items, so a single item has none.
  EXPECT_TRUE(strip.dividerFrames().empty());
}

TEST(UiControlsTest, ListLoadsMoreOnceAtATimeAndStopsAtTheEnd) {
  UiList list;
  int headers = 0, footers = 0;
  list.onHeaderRefresh = [&](UiList&) { ++headers; };
  list.onFooterRefresh = [&](UiList&) { ++footers; };
  EXPECT_FALSE(list.userPullDown()) << "no header control yet";
  EXPECT_FALSE(list.userReachEnd()) << "no footer control yet";
  // The callbacks were set before, yet both gestures were refused: a gesture counts only while its
  // control is shown.
  list.showsHeader = list.showsFooter = true;
  EXPECT_TRUE(list.userPullDown());
  EXPECT_TRUE(list.headerRefreshing());
  EXPECT_FALSE(list.userPullDown()) << "already refreshing";
  list.endHeaderRefreshing();
  EXPECT_TRUE(list.userReachEnd());
  EXPECT_FALSE(list.userReachEnd()) << "one load at a time";
  EXPECT_TRUE(list.footerRefreshing());
  // Called while a load is running. It also ends that load: after resetNoMoreData the footer loads
  // again without a call to endFooterRefreshing.
  list.showNoMoreData();
  EXPECT_FALSE(list.userReachEnd());
  list.resetNoMoreData();
  EXPECT_TRUE(list.userReachEnd());
  EXPECT_EQ(headers, 1);
  // Only accepted gestures count: the first reach of the end and the one after the reset.
  EXPECT_EQ(footers, 2);
  list.rows = {{"r0", "", ""}};
  size_t selected = 9;
  list.onSelectRow = [&](UiList&, size_t row) { selected = row; };
  EXPECT_TRUE(list.userSelectRow(0));
  // Row 1 doesn't exist, so the callback isn't run and selected keeps the 0 from the tap before.
  EXPECT_FALSE(list.userSelectRow(1));
  EXPECT_EQ(selected, 0u);
}

// The footer in sight loads by itself only once its owner has told the
// end of the load before: a reply shows the footer a turn before the owner
// says whether pages remain, and a pull down reloads from the first page.
TEST(UiControlsTest, TheFooterLoadsByItselfOnlyAfterTheLastLoadEnded) {
  UiList list;
  EXPECT_FALSE(list.footerMayLoadByItself()) << "no footer control yet";
  list.showsFooter = true;
  EXPECT_FALSE(list.footerMayLoadByItself()) << "the first page's end not told yet";
  // Ending the header's refresh comes first and the news about remaining pages second, the order
  // in which an owner handles a first page.
  list.endHeaderRefreshing();
  list.showNoMoreData();
  EXPECT_FALSE(list.footerMayLoadByItself()) << "the last page";
  // Both conditions now hold: the load before has ended and more pages remain.
  list.resetNoMoreData();
  EXPECT_TRUE(list.footerMayLoadByItself());
  EXPECT_TRUE(list.userReachEnd());
  EXPECT_FALSE(list.footerMayLoadByItself()) << "loading";
  list.endFooterRefreshing();
  EXPECT_TRUE(list.footerMayLoadByItself());
  list.showsHeader = true;
  // A reload from the top takes the footer's permission away again, although the footer itself
  // isn't loading; ending the header's refresh gives it back.
  list.beginHeaderRefresh();
  EXPECT_FALSE(list.footerMayLoadByItself()) << "the list reloads from its first page";
  list.endHeaderRefreshing();
  EXPECT_TRUE(list.footerMayLoadByItself());
}

TEST(UiControlsTest, RowsHoldNodesTheirButtonsTapAndTheirHeightsComeFromTheView) {
  UiList list;
  list.frame = {0, 0, 375, 400};
  list.rowHeight = 44;
  int likes = 0;
  // The card is shared between this test, the row and any copy of the row, so the raw pointer
  // compared below stays valid.
  auto card = std::shared_ptr<UiNode>(makeView("card", {8, 4, 359, 96}, UiColor::white()));
  card->add(makeLabel("name", {60, 12, 200, 20}, "Ann"));
  card->add(makeButton("like", {280, 64, 36, 24}, "+", [&](UiNode&) { ++likes; }));
  list.rows.push_back({"plain", "detail", ""});
  UiListRow viewRow;
  viewRow.view = card;
  list.rows.push_back(viewRow);
  EXPECT_EQ(list.rowView(0), nullptr);
  ASSERT_EQ(list.rowView(1), card.get());
  EXPECT_EQ(list.rowView(2), nullptr) << "no such row";
  EXPECT_EQ(list.rowHeightAt(0), 44);
  // The card starts at y 4 and is 96 high, so the row must be 4 + 96 = 100 for nothing to be cut.
  // The plain row falls back to rowHeight.
  EXPECT_EQ(list.rowHeightAt(1), 100) << "as far as the view reaches, not the list's height";
  ASSERT_NE(list.rowView(1)->find("like"), nullptr);
  // The button inside the row takes its own tap; selecting the row below is a separate act.
  EXPECT_TRUE(list.rowView(1)->find("like")->userTap());
  EXPECT_EQ(likes, 1);
  size_t selected = 9;
  list.onSelectRow = [&](UiList&, size_t row) { selected = row; };
  EXPECT_TRUE(list.userSelectRow(1));
  EXPECT_EQ(selected, 1u);
  // A copy of the row shares its view: a row object keeps changing it.
  UiListRow copy = list.rows[1];
  copy.view->find("name")->text = "Bob";
  EXPECT_EQ(list.rowView(1)->find("name")->text, "Bob");
}

TEST(UiControlsTest, DropDownOpensChoosesAndClosesWithoutAChoice) {
  UiDropDown menu("sort");
  menu.options = {"by time", "by heat"};
  menu.text = "by heat";
  std::vector<size_t> chosen;
  menu.onChoose = [&](UiDropDown&, size_t option) { chosen.push_back(option); };
  // The steps run on one menu in order, so each starts from the state the one before left.
  // Inserting or moving a step changes what the later ones should see.
  struct Step {
    const char* act;  // tap, choose N, dismiss
    size_t option;
    bool done;
    bool openAfter;
    const char* title;
  };
  const Step steps[] = {
      {"choose", 0, false, false, "by heat"},  // closed: nothing to choose from
      {"tap", 0, true, true, "by heat"},
      {"choose", 2, false, true, "by heat"},  // no such option
      {"choose", 0, true, false, "by time"},
      {"tap", 0, true, true, "by time"},
      {"tap", 0, true, false, "by time"},     // a second tap closes
      {"tap", 0, true, true, "by time"},
      {"dismiss", 0, true, false, "by time"},  // a tap beside the menu
  };
  for (const Step& step : steps) {
    std::string act = step.act;
    // userDismiss reports nothing, so done keeps this true and the dismiss step expects true.
    bool done = true;
    if (act == "tap") done = menu.userTap();
    else if (act == "choose") done = menu.userChoose(step.option);
    else menu.userDismiss();
    EXPECT_EQ(done, step.done) << act << " " << step.option;
    EXPECT_EQ(menu.opened(), step.openAfter) << act << " " << step.option;
    EXPECT_EQ(menu.text, step.title) << act << " " << step.option;
  }
  // Of the three attempts to choose, one came while the menu was closed and one named an option
  // that doesn't exist; neither reached onChoose nor changed the text.
  EXPECT_EQ(chosen, (std::vector<size_t>{0}));
  menu.enabled = false;
  EXPECT_FALSE(menu.userTap()) << "a disabled menu stays shut";
  EXPECT_FALSE(menu.opened());
}

TEST(UiControlsTest, TabStripItemsShowTheirPictureOrTheChosenOne) {
  UiTabStrip strip;
  strip.titles = {"a", "b", "c"};
  // Both picture lists may be shorter than the titles: item 2 is past their ends and shows no
  // picture. An empty entry in selectedImages falls back to the plain picture.
  strip.images = {"a0.png", "b0.png"};
  strip.selectedImages = {"a1.png", ""};
  strip.setSelected(0);
  EXPECT_EQ(strip.imageAt(0), "a1.png");
  EXPECT_EQ(strip.imageAt(1), "b0.png");
  EXPECT_EQ(strip.imageAt(2), "") << "no picture given";
  strip.setSelected(1);
  EXPECT_EQ(strip.imageAt(0), "a0.png");
  EXPECT_EQ(strip.imageAt(1), "b0.png") << "no chosen picture: the plain one";
}

TEST(UiControlsTest, CountDownAndLoadingDotsKeepTimeOnTheGivenClock) {
  // Declared first, the clock outlives the button and the loading view, which both start timers on
  // it.
  ManualTimerSource clock;
  UiCountDownButton button;
  button.idleTitle = "Get code";
  // Only %d is replaced by the seconds. The stray %s shows that the text isn't used as a printf
  // format, which would look for an argument that isn't there.
  button.countFormat = "%d 秒后重发 %s";
  int taps = 0;
  button.onActivate = [&](UiNode& node) {
    ++taps;
    // The callback receives the base type; the cast holds because this handler is set on a
    // count-down button only.
    static_cast<UiCountDownButton&>(node).startCountDown(3, clock);
  };
  EXPECT_TRUE(button.userTap());
  EXPECT_EQ(button.text, "3 秒后重发 %s") << "the title's other text stays as written";
  EXPECT_FALSE(button.userTap()) << "taps wait for the count";
  clock.advance(1s);
  EXPECT_EQ(button.secondsLeft(), 2);
  // One second and then two make up the three counted, so the idle title returns and taps work
  // again.
  clock.advance(2s);
  EXPECT_FALSE(button.counting());
  EXPECT_EQ(button.text, "Get code");
  // The finished count must leave no timer running on the clock.
  EXPECT_EQ(clock.activeCount(), 0u);
  EXPECT_TRUE(button.userTap());
  EXPECT_EQ(taps, 2);

  UiLoadingView loading;
  loading.title = "加载中";
  loading.start(clock);
  std::vector<std::string> titles{loading.titleText()};
  // Each 200 ms takes one dot away, and after one dot the title goes back to three: 3, 2, 1, 3, 2.
  for (int i = 0; i < 4; ++i) {
    clock.advance(200ms);
    titles.push_back(loading.titleText());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"加载中...", "加载中..", "加载中.", "加载中...", "加载中.."}));
  EXPECT_EQ(UiLoadingView::dotScale(0, 0ms), 1);
  EXPECT_LT(UiLoadingView::dotScale(0, 350ms), 0.6);
  // At 350 ms the last dot's turn hasn't come yet, so it stays at full size while the first has
  // already shrunk below 0.6.
  EXPECT_EQ(UiLoadingView::dotScale(8, 350ms), 1) << "the last dot starts 8/9 of a cycle later";
}

TEST(UiWebViewTest, OnlyWebAndAllowedAppSchemesPassAndTheHookDecidesTheRest) {
  UiWebView web("page");
  web.allowedAppSchemes = {"melbix"};
  std::vector<std::string> asked;
  web.decidePolicy = [&](const std::string& url) {
    asked.push_back(url);
    return url.find("blocked") != std::string::npos ? UiWebView::Policy::Cancel : UiWebView::Policy::Allow;
  };
  // Schemes outside the web and the allowed list are refused before the hook is asked. An allowed
  // app scheme does reach the hook, but load still returns false, as it opens no page in the view.
  struct Case {
    const char* url;
    bool loads;
    bool hookAsked;
  } cases[] = {
      {"https://example.test/a", true, true}, {"HTTP://example.test/b", true, true},
      {"http://example.test/blocked", false, true}, {"melbix://rw", false, true},
      {"file:///etc/passwd", false, false},        {"javascript:alert(1)", false, false},
      {"data:text/html,x", false, false},          {"no scheme at all", false, false},
  };
  for (const Case& c : cases) {
    asked.clear();
    EXPECT_EQ(web.load(c.url), c.loads) << c.url;
    EXPECT_EQ(!asked.empty(), c.hookAsked) << c.url;
  }
  // Refused addresses leave the current page alone, so the second case is still showing, with its
  // scheme in capitals as given.
  EXPECT_EQ(web.currentUrl(), "HTTP://example.test/b");
}

TEST(UiWebViewTest, HistoryGoesBackAndScriptMessagesReachTheirHandler) {
  UiWebView web;
  web.load("https://a.test/1", {{"X-Token", "t"}});
  EXPECT_EQ(web.requestedHeaders().size(), 1u);
  web.load("https://a.test/2");
  // A link the page follows itself passes the same rules.
  EXPECT_EQ(web.decide("https://a.test/3"), UiWebView::Policy::Allow);
  // Committing is what moves the history: page 2 joins the back list and page 3 becomes current.
  // The decide call before it only asks.
  web.didCommit("https://a.test/3");
  EXPECT_EQ(web.backList(), (std::vector<std::string>{"https://a.test/1", "https://a.test/2"}));
  EXPECT_TRUE(web.goBack());
  EXPECT_EQ(web.currentUrl(), "https://a.test/2");
  // After going back, only page 1 is behind page 2. Loading page 4 puts page 2 behind it again,
  // and page 3 is gone from the history.
  web.load("https://a.test/4");
  EXPECT_EQ(web.backList(), (std::vector<std::string>{"https://a.test/1", "https://a.test/2"}));
  EXPECT_TRUE(web.goBack());
  EXPECT_TRUE(web.goBack());
  // Two steps back reach page 1 with nothing behind it, so the third is refused and the page
  // stays.
  EXPECT_FALSE(web.goBack());
  EXPECT_EQ(web.currentUrl(), "https://a.test/1");

  std::string body;
  web.addScriptMessageHandler("pay", [&](const std::string& b) { body = b; });
  EXPECT_TRUE(web.receiveScriptMessage("pay", R"({"ok":1})"));
  EXPECT_EQ(body, R"({"ok":1})");
  // A message nobody registered for is reported as not handled.
  EXPECT_FALSE(web.receiveScriptMessage("other", "{}"));
}

// Gives each test a host with a recording presenter. The test shares ownership of the presenter,
// so it can read the recorded lines while the host uses it.
class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording = std::make_shared<RecordingScreenPresenter>();
    screens.setPresenter(recording);
  }
  void TearDown() override {
    screens.reset();
    // Screens released on the loop's next turn.
    RunLoop::main().runOnce();
  }
  Screens screens;
  std::shared_ptr<RecordingScreenPresenter> recording;
};

TEST_F(ScreensTest, TheRecordedTreeShowsRowViewsMenusPicturesAndTurns) {
  auto screen = std::make_shared<UiScreen>("rows");
  auto root = makeView("root", {0, 0, 375, 667});
  auto* list = root->add(std::make_unique<UiList>("list"));
  list->frame = {0, 90, 375, 500};
  auto card = std::shared_ptr<UiNode>(makeView("card", {0, 0, 375, 80}));
  // add returns the added label, so it can be turned after the card has taken ownership.
  card->add(makeLabel("ribbon", {300, 0, 70, 18}, "Gold", 11))->rotation = -45;
  auto avatar = std::make_unique<UiImage>("avatar");
  avatar->frame = {10, 10, 40, 40};
  avatar->placeholderPath = "noPic.png";
  card->add(std::move(avatar));
  // A plain row goes first so that the row with a view has index 1, which the expected "row 1"
  // checks.
  list->rows.push_back({"plain", "", ""});
  UiListRow row;
  row.view = card;
  list->rows.push_back(row);
  auto menu = std::make_unique<UiDropDown>("sort");
  menu->frame = {279, 56, 80, 30};
  menu->options = {"by time", "by heat"};
  menu->text = "by heat";
  // The pointer outlives the moves below: moving root into the screen passes on ownership but
  // leaves the nodes where they are.
  UiDropDown* menuRaw = root->add(std::move(menu));
  auto bar = std::make_unique<UiTabStrip>("bar");
  bar->titles = {"Mine", "Guides"};
  bar->images = {"/bundle/one0.png", "/bundle/two0.png"};
  bar->selectedImages = {"/bundle/one1.png", "/bundle/two1.png"};
  root->add(std::move(bar));
  screen->push("Rows", std::move(root));
  menuRaw->userTap();
  const std::string tree = describeScreen(*screen);
  // The first piece spans several lines to pin the indentation of a row's view under its list. In
  // the last, pictures appear by file name only: the chosen one for item 0, selected by default,
  // and the plain one for item 1.
  for (const char* line : {"    list list (0,90 375x500) rows=2\n      row 1\n        view card (0,0 375x80)\n"
                           "          label ribbon (300,0 70x18) turned -45 \"Gold\"\n"
                           "          image avatar (10,10 40x40) noPic.png\n",
                           "drop-down sort (279,56 80x30) \"by heat\" open [by time|by heat]",
                           "[Mine] Guides picture0=one1.png picture1=two0.png"}) {
    EXPECT_NE(tree.find(line), std::string::npos) << line << "\nin\n" << tree;
  }
  EXPECT_EQ(tree.find("row 0"), std::string::npos) << "a plain row has no tree:\n" << tree;
}

TEST_F(ScreensTest, AlertsShowOneAtATimeInOrderAndTheirHandlersGetTheEntry) {
  std::vector<std::string> presses;
  auto ask = [&](std::string title, bool entry) {
    UiAlert alert;
    alert.title = title;
    alert.buttons = {{"Cancel", UiAlertButton::Style::Cancel}, {"OK"}};
    alert.hasTextEntry = entry;
    alert.onPress = [&presses, title](size_t button, const std::string& text) {
      presses.push_back(title + ":" + std::to_string(button) + ":" + text);
    };
    screens.alert(std::move(alert));
  };
  std::vector<bool> modal;
  // Called only when the modal state changes: going from the first alert straight to the second
  // reports nothing, so two alerts give a single true and a single false.
  screens.onModalChange = [&](bool m) { modal.push_back(m); };
  ask("first", true);
  ask("second", false);
  // The count includes the alert being shown, not just those waiting.
  EXPECT_EQ(screens.queuedAlertCount(), 2u);
  EXPECT_EQ(screens.currentAlert()->title, "first");
  // Only the first alert has reached the presenter; the second waits for the press.
  EXPECT_EQ(recording->lines, (std::vector<std::string>{"alert first:  [Cancel|OK] with an entry"}));
  screens.pressAlertButton(1, "code");
  EXPECT_EQ(screens.currentAlert()->title, "second");
  screens.pressAlertButton(0);
  EXPECT_EQ(screens.currentAlert(), nullptr);
  screens.pressAlertButton(0);  // nothing shown: ignored
  EXPECT_EQ(presses, (std::vector<std::string>{"first:1:code", "second:0:"}));
  EXPECT_EQ(modal, (std::vector<bool>{true, false}));
}

TEST_F(ScreensTest, AnAlertAskedFromAHandlerShowsAfterTheQueuedOnesOnce) {
  UiAlert first;
  first.title = "a";
  // The handler asks for "c" while "b" is already queued, so "c" must go behind it. "c" has no
  // handler, which ends the chain after three presses.
  first.onPress = [this](size_t, const std::string&) {
    UiAlert next;
    next.title = "c";
    screens.alert(next);
  };
  screens.alert(first);
  UiAlert second;
  second.title = "b";
  screens.alert(second);
  screens.pressAlertButton(0);
  screens.pressAlertButton(0);
  screens.pressAlertButton(0);
  std::vector<std::string> shown;
  for (auto& line : recording->lines) {
    // A recorded alert line starts with the six characters "alert ", so the one-letter title is at
    // index 6.
    if (line.rfind("alert ", 0) == 0) shown.push_back(line.substr(6, 1));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ScreensTest, AnOwnerTakesBackOnlyItsAlertsShownOrQueued) {
  struct Case {
    std::vector<std::string> owners;  // queued in order, the first shown
    std::string withdrawn;
    std::string shownAfter;  // "" for none
    size_t left;
    bool closedShown;
  } cases[] = {
      {{"script", "app", "script"}, "script", "app", 1, true},
      {{"app", "script", "script"}, "script", "app", 1, false},
      {{"script", "script"}, "script", "", 0, true},
      {{"app"}, "script", "app", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owners.front() + " first");
    // Every case starts with an empty queue and a new recorder, so lines from the case before
    // can't be counted.
    screens.reset();
    recording = std::make_shared<RecordingScreenPresenter>();
    screens.setPresenter(recording);
    std::vector<std::string> pressed;
    for (size_t i = 0; i < c.owners.size(); ++i) {
      UiAlert alert;
      alert.title = c.owners[i];
      alert.owner = c.owners[i];
      alert.onPress = [&pressed, i](size_t, const std::string&) { pressed.push_back(std::to_string(i)); };
      screens.alert(alert);
    }
    // In the first case this removes the shown alert and the one at the end of the queue, and the
    // alert of "app" between them moves up.
    screens.withdrawAlerts(c.withdrawn);
    EXPECT_EQ(screens.queuedAlertCount(), c.left);
    EXPECT_EQ(screens.currentAlert() ? screens.currentAlert()->owner : "", c.shownAfter);
    EXPECT_EQ(screens.modalShowing(), c.left > 0);
    const bool closed = std::find(recording->lines.begin(), recording->lines.end(), "close alert") != recording->lines.end();
    EXPECT_EQ(closed, c.closedShown);
    // The next one shows (once) when the withdrawn one was showing.
    size_t shows = 0;
    for (auto& line : recording->lines) shows += line.rfind("alert ", 0) == 0;
    // One showing for the first alert, and a second only if it was withdrawn with another left to
    // take its place. Withdrawing queued alerts must not show the current one again.
    EXPECT_EQ(shows, c.closedShown && c.left > 0 ? 2u : 1u);
    EXPECT_TRUE(pressed.empty()) << "withdrawn alerts run no handler";
  }
}

TEST_F(ScreensTest, OnlyWebAndAllowedSchemesOpen) {
  // Allowed with a capital but opened in lower case below: schemes are compared without regard to
  // case.
  screens.allowAppScheme("Weixin");
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {{"https://example.test/", true}, {"http://x.test", true}, {"weixin://pay", true},
               {"http://", false},              {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
               {"sms:123", false},              {"", false}};
  for (const Case& c : cases) EXPECT_EQ(screens.openUrl(c.url), c.opens) << c.url;
  EXPECT_EQ(recording->openedUrls, (std::vector<std::string>{"https://example.test/", "http://x.test", "weixin://pay"}));
  screens.setClipboardText("copied");
  EXPECT_EQ(screens.clipboardText(), "copied");
}

// The screen's size is its window's; a page with the navigation bar (a
// title, or a back button on every page pushed over the first) is given
// the room under the bar, one without it the whole size.
TEST_F(ScreensTest, APageWithTheNavigationBarTakesTheRoomUnderIt) {
  UiScreen screen("rooms", UiSize{320, 480});
  // The bar takes 44 of the 480 points, leaving 436.
  EXPECT_EQ(screen.pageSize(), (UiSize{320, 436}));
  // An empty frame asks push to size the page. With no title and no page beneath it there is no
  // bar, so it gets the full 480.
  screen.push("", makeView("first", {}));
  EXPECT_FALSE(screen.top()->showsNavigationBar());
  EXPECT_EQ(screen.top()->root->frame, (UiRect{0, 0, 320, 480}));
  screen.push("", makeView("pushed", {}));
  EXPECT_TRUE(screen.top()->showsNavigationBar()) << "its back button";
  EXPECT_EQ(screen.top()->root->frame, (UiRect{0, 0, 320, 436}));
  screen.push("titled", makeView("own", {0, 0, 100, 50}));
  EXPECT_EQ(screen.top()->root->frame, (UiRect{0, 0, 100, 50})) << "a page laid out by its owner keeps its frame";
  EXPECT_EQ(screen.size, (UiSize{320, 480}));
}

TEST_F(ScreensTest, NavigationStackBacksThroughPagesThenCloses) {
  auto screen = std::make_shared<UiScreen>("nav", UiSize{320, 480});
  screen->push("one", makeView("p1", {}));
  bool closed = false;
  screen->onClose = [&](UiScreen&) { closed = true; };
  screens.show(screen);
  EXPECT_TRUE(screens.modalShowing());
  EXPECT_FALSE(screen->top()->showsBackButton);
  // Its title brings the navigation bar: the page takes the room under it.
  EXPECT_EQ(screen->top()->root->frame, (UiRect{0, 0, 320, 480 - UiScreen::kNavigationBarHeight}));
  screen->push("two", makeView("p2", {}));
  EXPECT_TRUE(screen->top()->showsBackButton);
  int handled = 0;
  // Returns true on the first call, which means the page dealt with it, and false on the second,
  // which lets the screen pop the page.
  screen->top()->onBack = [&] { return ++handled == 1; };
  screen->back();  // the page takes the first back itself
  EXPECT_EQ(screen->pages().size(), 2u);
  screen->back();
  EXPECT_EQ(screen->top()->title, "one");
  EXPECT_FALSE(closed);
  // Only one page is left, so going back closes the screen instead of popping.
  screen->back();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(screens.modalShowing());
  EXPECT_EQ(recording->lines.front(), "show nav");
  EXPECT_EQ(recording->lines.back(), "close nav");
}

// A screen laid over another lies in its window: it goes when that one
// closes, before it; one shown alone lies over nothing.
TEST_F(ScreensTest, AScreenLaidOverAnotherClosesFirstWhenThatOneCloses) {
  auto below = std::make_shared<UiScreen>("below");
  below->push("", makeView("p", {}));
  auto over = std::make_shared<UiScreen>("over");
  over->overlaysScreenBelow = true;
  over->push("", makeView("q", {}));
  std::vector<std::string> closed;
  below->onClose = [&](UiScreen&) { closed.push_back("below"); };
  over->onClose = [&](UiScreen&) { closed.push_back("over"); };
  screens.show(over);
  // The flag alone isn't enough: with no other screen showing there is nothing to lie over.
  EXPECT_EQ(over->shownOver(), nullptr);
  over->close();
  screens.show(below);
  over->onClose = [&](UiScreen&) { closed.push_back("over"); };
  screens.show(over);
  EXPECT_EQ(over->shownOver(), below.get());
  below->close();
  // The first "over" comes from closing it while it was alone. Closing below then gives the other
  // two, the screen on top first.
  EXPECT_EQ(closed, (std::vector<std::string>{"over", "over", "below"}));
  EXPECT_FALSE(over->showing());
  EXPECT_EQ(over->shownOver(), nullptr);
  EXPECT_EQ(recording->lines.back(), "close below");
}

// A 2x2 PNG's bytes.
std::string pngBytes(const test::TempDir& dir) {
  RgbaImage image;
  image.width = image.height = 2;
  // Four pixels of four bytes each make 16.
  image.pixels.assign(16, 200);
  std::string error;
  writePng(dir.file("p.png"), image, &error);
  return test::readFile(dir.file("p.png"));
}

TEST(UiImageCacheTest, LoadsOnceKeepsOnDiskAndLeavesThePlaceholderOnBadInput) {
  test::TempDir dir;
  const std::string png = pngBytes(dir);
  // Atomic, so the server's handler may count on a thread other than the one reading it here.
  std::atomic<int> requests{0};
  test::HttpTestServer server([&](const test::HttpTestRequest& request) {
    ++requests;
    test::HttpTestReply reply;
    if (request.target == "/ok.png") reply.body = png;
    else if (request.target == "/text") reply.body = "<html>not a picture</html>";
    else reply.status = 404;
    return reply;
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  UiImageCache cache(dir.file("cache"));
  auto loadAndWait = [&](const std::string& url) {
    auto image = std::make_unique<UiImage>("img");
    image->placeholderPath = "placeholder.png";
    bool done = false;
    cache.load(*image, url, [&](UiImage&) { done = true; });
    // The callback is waited for by running the main loop, so done can only turn true while this
    // call runs it.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, 20s)) << url;
    return image;
  };
  auto ok = loadAndWait(base + "/ok.png");
  EXPECT_EQ(ok->state, UiImage::State::Loaded);
  EXPECT_EQ(test::readFile(ok->shownPath()), png);
  auto again = loadAndWait(base + "/ok.png");
  EXPECT_EQ(again->state, UiImage::State::Loaded);
  EXPECT_EQ(requests.load(), 1) << "the second load reads the disk";
  // Each kind of failure must still run the callback and leave the placeholder showing: a reply
  // that is no picture, a missing page, a scheme that isn't web, text that is no address, and a
  // port expected to refuse the connection.
  for (const std::string& bad : {base + "/text", base + "/missing.png", std::string("file:///etc/passwd"),
                                 std::string("not a url"), std::string("http://127.0.0.1:1/x.png")}) {
    auto image = loadAndWait(bad);
    EXPECT_EQ(image->state, UiImage::State::Failed) << bad;
    EXPECT_EQ(image->shownPath(), "placeholder.png") << bad;
  }
  // A node gone before its picture arrives is left alone.
  auto gone = std::make_unique<UiImage>("gone");
  cache.load(*gone, base + "/text");
  gone.reset();
  // Keeps the loop running for a while so that a reply can arrive after the node is destroyed.
  RunLoop::main().runFor(200ms);
}

TEST(RunLoopPassHookTest, RunsEveryPassAndBoundsTheWait) {
  RunLoop loop;
  int passes = 0;
  loop.setPassHook([&] { ++passes; });
  auto start = std::chrono::steady_clock::now();
  // Nothing is posted, so without the cap this call could wait the whole five seconds.
  loop.runOnce(std::chrono::seconds(5));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "a pass hook caps the wait";
  EXPECT_EQ(passes, 1);
  loop.runFor(50ms);
  // The count includes the pass before, so at least two more must fit into the 50 ms.
  EXPECT_GE(passes, 3);
  // A hook slower than the time given still lets posted work run.
  bool ran = false;
  loop.post([&] { ran = true; });
  loop.setPassHook([&] {
    ++passes;
    std::this_thread::sleep_for(30ms);
  });
  // The hook sleeps 30 ms, so the 10 ms are already over when it returns; the posted work must run
  // all the same.
  loop.runFor(10ms);
  EXPECT_TRUE(ran);
  loop.setPassHook(nullptr);
  int before = passes;
  loop.runOnce();
  // A null hook removes the old one, so this pass leaves the count as it was.
  EXPECT_EQ(passes, before);
}

}  // namespace
}  // namespace vorel
