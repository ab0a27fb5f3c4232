// The keyboard bar of the mini-game keyboard interface, driven from script
// through vorel_native.textInput with input type 3: its options, the
// keyboard-top report, typed text, confirm, send and end of editing, its
// growth up to its line limit, and its place over the keyboard.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/host/input_box_imp.h"
#include "runtime/host/keyboard_bar.h"
#include "tests/runtime/host/text_input_test_support.h"

namespace vorel {
namespace {

// Drives one keyboard bar from option parsing through showing, typing, confirming and hiding. A
// test shows the bar with a JSON options string, feeds it typed text, keys or touches, and then
// checks two things: the bar's own state and the ordered notes sent out. Among the notes, wx1
// carries the keyboard's top, wx2 changed text, wx3 a confirm and wx4 the end of editing, with the
// text after the colon. Showing sends notes too, so tests that compare the whole list call
// clearNotes() once the bar is up.
class KeyboardBarTest : public test::TextInputFixture {
 protected:
  // Fetches the bar from the input on each call and dereferences it unchecked. It works before any
  // show, because the bar exists as soon as the fixture is set up.
  KeyboardBar& bar() { return *input->keyboardBar(); }
  void showBar(const std::string& options) { show(3, -1, options); }
};

// Values of the wrong type are converted or fall back, and do not fail the parse: "12" gives 12,
// "x" gives -1, and 1e300 is clamped to 2147483647. A number as defaultValue gives an empty
// string. For the flags, "yes", "TRUE", 1, {} and [] count as true, while "no", 0 and null count
// as false. The case of confirmType does not matter.
TEST(TextInputConfigTest, OptionsAndTheirDefaults) {
  struct Case {
    const char* json;
    bool parsed;
    std::string defaultValue;
    int32_t confirmType;
    int32_t maxLength;
    bool confirmHold;
    bool multiple;
  } cases[] = {
      {"", false, "", kConfirmDone, -1, false, false},
      {"{}", true, "", kConfirmDone, -1, false, false},
      {"not json", true, "", kConfirmDone, -1, false, false},
      {"[1,2]", true, "", kConfirmDone, -1, false, false},
      {R"({"defaultValue":"hi","confirmType":"SEND","maxLength":4,"multiple":true})", true, "hi", kConfirmSend, 4,
       false, true},
      {R"({"confirmType":"next","confirmHold":"yes","maxLength":"12"})", true, "", kConfirmNext, 12, true, false},
      {R"({"confirmType":"Go","confirmHold":1,"multiple":{}})", true, "", kConfirmGo, -1, true, true},
      {R"({"confirmType":"search","confirmHold":"no","multiple":0,"defaultValue":5})", true, "", kConfirmSearch,
       -1, false, false},
      {R"({"confirmType":"whatever","multiple":null,"maxLength":"x"})", true, "", kConfirmDone, -1, false, false},
      {R"({"maxLength":1e300,"confirmHold":"TRUE","multiple":[]})", true, "", kConfirmDone, 2147483647, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TextInputConfig config;
    // Filled beforehand so that a parse which leaves the field alone is caught: rows without a
    // defaultValue must end up empty, not "stale".
    config.defaultValue = "stale";
    ASSERT_EQ(parseTextInputConfig(c.json, &config), c.parsed);
    // Only the empty string is refused; text that is not JSON, or is not an object, still parses
    // to the defaults. After a refusal the config's fields are not checked.
    if (!c.parsed) continue;
    EXPECT_EQ(config.defaultValue, c.defaultValue);
    EXPECT_EQ(config.confirmType, c.confirmType);
    EXPECT_EQ(config.maxLength, c.maxLength);
    EXPECT_EQ(config.confirmHold, c.confirmHold);
    EXPECT_EQ(config.multiple, c.multiple);
  }
}

TEST_F(KeyboardBarTest, CreateSetsTheBarUp) {
  EXPECT_EQ(bar().maxLine(), 5);
  EXPECT_DOUBLE_EQ(bar().topOrBottomEdge(), 10);
  EXPECT_FLOAT_EQ(bar().fontSize(), 18);
  EXPECT_EQ(bar().background(), 0xFFFFFFFFu);
  EXPECT_FALSE(bar().inSuperview());
  // Across the screen's bottom, one line plus the edges high.
  EXPECT_FLOAT_EQ(bar().frame().width, 480);
  EXPECT_FLOAT_EQ(bar().frame().y + bar().frame().height, 320);
  EXPECT_GT(bar().lineHeight(), 0);
}

// The limit of 4 also applies to the default text, so "abcdef" arrives as "abcd". With multiple
// set, the text view and the send button are added and the single-line field is not.
TEST_F(KeyboardBarTest, MultipleWithSendCutsTheDefaultAndTitlesTheButton) {
  struct Case {
    const char* language;
    const char* title;
  } cases[] = {{"en", "Send"}, {"de", "Senden"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    device::Readings readings;
    readings.languages = std::vector<std::string>{c.language};
    // The language goes in before the bar is shown, since the title is checked right after that
    // show.
    device->injectReadings(readings);
    showBar(R"({"multiple":true,"confirmType":"SEND","maxLength":4,"defaultValue":"abcdef"})");
    EXPECT_TRUE(bar().inSuperview());
    EXPECT_TRUE(bar().multiline());
    EXPECT_TRUE(bar().sendButtonAdded());
    EXPECT_FALSE(bar().textField().added);
    EXPECT_TRUE(bar().textView().added);
    EXPECT_EQ(bar().textView().edit.text(), "abcd");
    EXPECT_EQ(bar().sendTitle(), c.title);
    EXPECT_TRUE(bar().textView().isFirstResponder());
    // Takes the bar down so that the next language starts from a hidden bar.
    eval("vorel_native.textInput.hide()");
    EXPECT_FALSE(bar().inSuperview());
  }
}

// The second round shows the bar again without hiding it first. Its last note holds the typed text
// once, so the new show has replaced what the first round typed.
TEST_F(KeyboardBarTest, EmptyOrBrokenOptionsGiveAPlainFieldAndNoOptionsRemoveTheBar) {
  for (const char* options : {"{}", "this is not JSON"}) {
    SCOPED_TRACE(options);
    showBar(options);
    EXPECT_TRUE(bar().inSuperview());
    EXPECT_FALSE(bar().multiline());
    EXPECT_TRUE(bar().textField().added);
    EXPECT_FALSE(bar().sendButtonAdded());
    EXPECT_EQ(bar().textField().returnKey, kConfirmDone);
    EXPECT_EQ(bar().maxLength(), -1);
    typeText("a long text that no limit cuts");
    EXPECT_EQ(notes().back(), "wx2:a long text that no limit cuts");
  }
  // The bar is still up from the loop, so this checks that an empty options string takes down a
  // visible bar.
  showBar("");
  EXPECT_FALSE(bar().inSuperview());
}

TEST_F(KeyboardBarTest, ReportsTheKeyboardTopOncePerShow) {
  // A hardware keyboard covers nothing: the top is the screen's bottom.
  showBar("{}");
  EXPECT_EQ(notes(), std::vector<std::string>{"wx1:320"});
  eval("vorel_native.textInput.hide()");
  // Drops the first show's notes, so that the front of the list belongs to the second show.
  clearNotes();
  // An on-screen keyboard of 100 points: its top is at 220 and the bar
  // sits on it.
  keyboard.setOnScreenHeight(100);
  showBar("{}");
  const std::vector<std::string> sent = notes();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "wx1:220");
  // Other notes may follow the first one, so this counts the report itself: placing the bar over
  // the keyboard must not repeat it.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "wx1:220"), 1);
  EXPECT_FLOAT_EQ(bar().frame().y + bar().frame().height, 220);
  EXPECT_DOUBLE_EQ(bar().keyboardY(), 220);
}

// With a limit of 3, "ab" is sent whole, then "cd" makes "abcd", which is cut and sent as "abc".
// Return sends the confirm before the end of editing, and text typed after that sends nothing.
TEST_F(KeyboardBarTest, FieldSendsTextConfirmAndEnd) {
  showBar(R"({"maxLength":3,"confirmType":"go"})");
  EXPECT_EQ(bar().textField().returnKey, kConfirmGo);
  clearNotes();
  typeText("ab");
  typeText("cd");
  pressKey(kViewKeyReturn);
  EXPECT_EQ(notes(), (std::vector<std::string>{"wx2:ab", "wx2:abc", "wx3:abc", "wx4:abc"}));
  EXPECT_FALSE(bar().inSuperview());
  EXPECT_FALSE(keyboard.isShown());
  typeText("late");
  EXPECT_EQ(notes().size(), 4u);
}

// Each Return sends its own confirm, and no wx4 goes out while the field is held.
TEST_F(KeyboardBarTest, ConfirmHoldKeepsTheFieldAndTheKeyboard) {
  showBar(R"({"confirmHold":true,"defaultValue":"go"})");
  clearNotes();
  pressKey(kViewKeyReturn);
  pressKey(kViewKeyReturn);
  EXPECT_EQ(notes(), (std::vector<std::string>{"wx3:go", "wx3:go"}));
  EXPECT_TRUE(bar().inSuperview());
  EXPECT_TRUE(bar().textField().isFirstResponder());
  EXPECT_TRUE(keyboard.isShown());
  // Hiding from script ends the field's editing: 4 goes out once.
  eval("vorel_native.textInput.hide()");
  EXPECT_EQ(notes().back(), "wx4:go");
  EXPECT_FALSE(bar().inSuperview());
}

TEST_F(KeyboardBarTest, SendButtonConfirmsAndEndsUnlessHeld) {
  struct Case {
    const char* options;
    std::vector<std::string> notes;
    bool stays;
  } cases[] = {
      {R"({"multiple":true})", {"wx2:hi", "wx3:hi", "wx4:hi"}, false},
      {R"({"multiple":true,"confirmHold":true})", {"wx2:hi", "wx3:hi"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    showBar(c.options);
    clearNotes();
    typeText("hi");
    // A touch on the send button (pixels at content scale 2).
    EditRect button = bar().sendButtonFrame();
    // The button's x is relative to the bar, so the bar's own x is added; doubling turns points
    // into the pixels that touches use.
    float x = (bar().frame().x + button.x + button.width / 2) * 2;
    float y = (bar().frame().y + button.height / 2) * 2;
    EXPECT_TRUE(input->touchBegan(x, y));
    EXPECT_EQ(notes(), std::vector<std::string>{"wx2:hi"}) << "sent on release, not on touch";
    input->touchEnded(x, y, false);
    EXPECT_EQ(notes(), c.notes);
    EXPECT_EQ(bar().inSuperview(), c.stays);
    eval("vorel_native.textInput.hide()");
  }
}

// A press must both begin and end on the button, uncancelled, to confirm. One shown bar serves all
// the cases, because none of them may send a note or end the editing.
TEST_F(KeyboardBarTest, SendButtonIgnoresTouchesThatLeaveItOrAreCancelled) {
  showBar(R"({"multiple":true})");
  typeText("hi");
  clearNotes();
  EditRect button = bar().sendButtonFrame();
  float x = (bar().frame().x + button.x + button.width / 2) * 2;
  float y = (bar().frame().y + button.height / 2) * 2;
  struct Case {
    const char* name;
    float beganX, endX;
    bool cancelled;
  } cases[] = {
      {"released off the button", x, 20, false},
      {"cancelled", x, x, true},
      {"began off the button", 20, x, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input->touchBegan(c.beganX, y);
    input->touchEnded(c.endX, y, c.cancelled);
    EXPECT_TRUE(notes().empty());
    EXPECT_TRUE(bar().inSuperview());
  }
}

TEST_F(KeyboardBarTest, TextViewSendsOnlyRealChangesAndGrowsToItsLineLimit) {
  showBar(R"({"multiple":true,"maxLength":40})");
  clearNotes();
  const float oneLine = bar().frame().height;
  typeText("a");
  pressKey(kViewKeyReturn);
  typeText("b");
  EXPECT_EQ(notes(), (std::vector<std::string>{"wx2:a", "wx2:a\n", "wx2:a\nb"}));
  EXPECT_GT(bar().frame().height, oneLine);
  // The text already has two lines; eight rounds of Return and "x" add eight more, which makes ten
  // lines and 19 characters.
  for (int i = 0; i < 8; ++i) {
    pressKey(kViewKeyReturn);
    typeText("x");
  }
  // Ten lines; the view stays five lines high and shows the caret's line.
  const float line = bar().lineHeight();
  // The height is capped at five lines, rounded up. With a line height of 21.5, ten lines need 215
  // but the view gets 108, and the scroll offset checked below is the remaining 107.
  EXPECT_FLOAT_EQ(bar().textView().frame.height, std::min(10 * line, std::ceil(line * 5)));
  EXPECT_GT(bar().textView().scrollY, 0);
  EXPECT_FLOAT_EQ(bar().textView().scrollY, 10 * line - bar().textView().frame.height);
  EXPECT_FLOAT_EQ(bar().frame().y + bar().frame().height, 320);
  // Past the limit the text is cut and an unchanged cut text sends nothing.
  clearNotes();
  // Only 21 of the 40 characters fit after the 19 already there. The text is then full, so "more"
  // changes nothing.
  typeText(std::string(40, 'z'));
  size_t sent = notes().size();
  typeText("more");
  EXPECT_EQ(notes().size(), sent);
  EXPECT_EQ(utf16Length(bar().text()), 40u);
}

// The limit holds for text set from script as well, but no wx2 goes back, since the script already
// knows what it set.
TEST_F(KeyboardBarTest, SetTextFromScriptIsCutAndNotSentBack) {
  showBar(R"({"maxLength":5})");
  clearNotes();
  eval("vorel_native.textInput.setText('0123456789', 0)");
  EXPECT_EQ(bar().textField().edit.text(), "01234");
  EXPECT_EQ(bar().text(), "01234");
  EXPECT_TRUE(notes().empty());
  // setBound is not the bar's.
  const EditRect before = bar().frame();
  eval(R"(vorel_native.textInput.setBound('{"y":10,"height":10}'))");
  EXPECT_FLOAT_EQ(bar().frame().y, before.y);
}

// The reported top and the bar's place differ here: the script is told 100, the top of the
// floating keyboard, while the bar stays at the screen's bottom, 320, as if nothing covered it.
TEST_F(KeyboardBarTest, FloatingKeyboardPutsTheBarAtTheBottom) {
  keyboard.setOnScreenHeight(100);
  keyboard.setUndocked(true, KeyboardFrame{40, 100, 300, 100});
  showBar("{}");
  EXPECT_EQ(notes().front(), "wx1:100");
  EXPECT_DOUBLE_EQ(bar().keyboardY(), 320);
  EXPECT_FLOAT_EQ(bar().frame().y + bar().frame().height, 320);
}

TEST_F(KeyboardBarTest, TouchesElsewhereLeaveTheBarAndAnEditBoxOpensOverIt) {
  showBar("{}");
  // A touch off the bar is not taken, so the call returns false, and it does not end the editing
  // either.
  EXPECT_FALSE(input->touchBegan(10, 10));
  EXPECT_TRUE(bar().inSuperview());
  clearNotes();
  show(1, 6, R"({"x":10,"y":10,"w":100,"h":30,"maxLength":-1})");
  // The box takes the keyboard; the bar stays without ending its editing.
  EXPECT_TRUE(bar().inSuperview());
  EXPECT_TRUE(input->inputBox()->singleLineEdit().isFirstResponder());
  typeText("q");
  // The exact list shows that the bar sent no wx4 when the box opened and that the typed letter
  // reached the box alone.
  EXPECT_EQ(notes(), std::vector<std::string>{"1:q"});
}

}  // namespace
}  // namespace vorel
