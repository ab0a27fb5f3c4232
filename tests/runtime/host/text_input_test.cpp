// The edit boxes behind vorel_native.textInput, driven from script as the
// web adapter drives them: boxes opened and closed from the script's JSON,
// typed text and keys from the GL view's events reaching "notify", the
// length cut with multi-byte text and input-method compositions,
// multi-line boxes, touches, and the keyboard offset.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/gl_view.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/view_metrics.h"
#include "runtime/host/input_box_imp.h"
#include "runtime/host/keyboard_root_view.h"
#include "runtime/host/system_font.h"
#include "runtime/host/input_box.h"
#include "runtime/host/keyboard_bar.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/runtime/host/text_input_test_support.h"

namespace vorel {
namespace {

using test::LogRecorder;

// Every test gets a fresh engine, keyboard and InputBoxImp. Boxes are opened through script with
// show(); typeText, compose and pressKey go straight to handleTextEvent; notes() reads back what
// the script was told. In those notes "1:" carries the box's text, "2:" the id of the box whose
// editing ended, and a "wx" prefix marks a call of wxnotify.
class TextInputTest : public test::TextInputFixture {};

TEST_F(TextInputTest, ScriptSeesOneTextInputThatCannotBeConstructed) {
  EXPECT_EQ(eval("vorel_native.textInput instanceof vorel_native.TextInput"), "true");
  EXPECT_EQ(eval("typeof vorel_native.textInput.show"), "function");
  // The script catches its own exception, so the evaluated result is the error's text and the
  // exact message can be compared.
  EXPECT_EQ(eval("try { new vorel_native.TextInput(); 'made' } catch (e) { String(e) }"),
            "TypeError: Failed to construct 'TextInput': Illegal constructor");
}

TEST_F(TextInputTest, ShowOpensTheBoxAtTheScaledFrameWithTheConfiguration) {
  // Pixels 960 x 640 over a window of 240 x 160 at content scale 2: two
  // points per script unit.
  metrics.setWindowSize(240, 160);
  show(1, 4,
       R"({"inputType":"password","x":10,"y":20,"w":100,"h":30,"text":"ab","font_color":16711680,)"
       R"("font_size":12,"maxLength":-1,"textAlign":"center","verticalAlign":"middle"})");
  // The scale comes from 960 / 240 = 4 pixels per script unit, divided by the content scale 2. It
  // applies to the font size as well as the frame: 12 becomes 24.
  InputBox* box = input->inputBox();
  ASSERT_EQ(box->editing(), &box->singleLineEdit());
  const InputEditDelegate& edit = box->singleLineEdit();
  EXPECT_FLOAT_EQ(edit.frame().x, 20);
  EXPECT_FLOAT_EQ(edit.frame().y, 40);
  EXPECT_FLOAT_EQ(edit.frame().width, 200);
  EXPECT_FLOAT_EQ(edit.frame().height, 60);
  EXPECT_FLOAT_EQ(edit.textSize(), 24);
  // 16711680 is 255 * 65536, so the colour number is read as 0xRRGGBB with red on top.
  EXPECT_EQ(edit.textColor(), 0xFF0000u);
  EXPECT_EQ(edit.alignment(), kEditAlignCenter);
  EXPECT_TRUE(edit.secure());
  EXPECT_EQ(edit.edit().text(), "ab");
  EXPECT_EQ(edit.maxLength(), -1);
  EXPECT_FLOAT_EQ(box->scaleY(), 2);
  EXPECT_TRUE(edit.inSuperview());
  EXPECT_TRUE(edit.isFirstResponder());
  EXPECT_TRUE(keyboard.isShown());
  EXPECT_EQ(input->inputType, kTextInputSingleLine);
}

TEST_F(TextInputTest, ConfigurationKeysAndTheirDefaults) {
  // A value of the wrong kind falls back like a missing one: the string "7" gives a maxLength of
  // 0, "middle" is no horizontal alignment and gives left, and text that is not JSON gives all the
  // defaults checked here.
  struct Case {
    const char* config;
    bool secure;
    int32_t keyboard;
    int32_t alignment;
    int32_t maxLength;
  } cases[] = {
      {R"({"inputType":"password","textAlign":"right","maxLength":3})", true, kKeyboardDefault, kEditAlignRight, 3},
      {R"({"inputType":"tel","textAlign":"left"})", false, kKeyboardDecimalPad, kEditAlignLeft, 0},
      {R"({"inputType":"text","textAlign":"middle","maxLength":"7"})", false, kKeyboardDefault, kEditAlignLeft, 0},
      {"not json at all", false, kKeyboardDefault, kEditAlignLeft, 0},
  };
  int id = 1;
  // The boxes are opened one after another on the same input, so the order matters: the second
  // case also proves that password entry, right alignment and the limit of 3 from the first do not
  // carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    show(1, id++, c.config);
    const InputEditDelegate& edit = input->inputBox()->singleLineEdit();
    EXPECT_EQ(edit.secure(), c.secure);
    EXPECT_EQ(edit.keyboard(), c.keyboard);
    EXPECT_EQ(edit.alignment(), c.alignment);
    EXPECT_EQ(edit.maxLength(), c.maxLength);
  }
}

TEST_F(TextInputTest, TypedTextAndKeysReachNotify) {
  show(1, 4, R"({"text":"","maxLength":-1})");
  typeText("he");
  typeText("llo");
  pressKey(kViewKeyBackspace);
  pressKey(kViewKeyLeft);
  pressKey(kViewKeyLeft);
  typeText("X");
  pressKey(kViewKeyDelete);
  // The two Left keys put the caret after "he", "X" goes in there, and Delete takes the "l" behind
  // the caret: "hell", "heXll", "heXl". Backspace had removed the character before it.
  EXPECT_EQ(notes(), (std::vector<std::string>{"1:he", "1:hello", "1:hell", "1:heXll", "1:heXl"}));
  // Moving the caret alone changes no text and sends nothing.
  pressKey(kViewKeyHome);
  EXPECT_EQ(notes().size(), 5u);
}

TEST_F(TextInputTest, PastedLineBreaksBecomeSpacesInOneLineFields) {
  // In the one-line box "\r\n" counts as a single break and becomes one space, not two. The
  // multi-line box keeps the pasted bytes as they are, carriage returns included.
  struct Case {
    int type;
    std::string expected;
  } cases[] = {{1, "1:a b c d"}, {2, "1:a\nb\r\nc\rd"}};
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    show(c.type, id++, R"({"maxLength":-1})");
    // Opening a box while the previous one is still edited sends that one's "2:" note, which must
    // not count among the notes for the paste.
    clearNotes();
    typeText("a\nb\r\nc\rd");
    EXPECT_EQ(notes(), std::vector<std::string>{c.expected});
  }
  // The keyboard bar's one-line field too.
  show(3, -1, "{}");
  clearNotes();
  typeText("x\ny");
  // The bar reports through wxnotify, and the empty configuration does not cut its text, unlike a
  // one-line box opened without maxLength.
  EXPECT_EQ(notes(), std::vector<std::string>{"wx2:x y"});
}

TEST_F(TextInputTest, ATouchInTheBoxPutsTheCaretAtTheNearestCharacter) {
  // Content scale 2: touches come in pixels, the box is in points.
  metrics.setWindowSize(480, 320);
  show(1, 1, R"({"x":10,"y":10,"w":300,"h":40,"font_size":20,"text":"abcdef","maxLength":-1})");
  // This reference is read again after the later show with id 3, so it relies on the input reusing
  // the same InputBox and one-line edit for both.
  const InputEditDelegate& one = input->inputBox()->singleLineEdit();
  const float abc = systemFontTextWidth(fonts, "abc", 20);
  ASSERT_GT(abc, 0);
  // Half a point past the width of "abc" is still nearer to the gap after "c" than to the one
  // after "d". 290 lies beyond the end of the text but inside the 300 points of the box, so the
  // caret goes to the end.
  struct Case {
    float x;  // points from the box's left edge
    const char* typed;
  } cases[] = {
      {abc + 0.5f, "abcXdef"},
      {0, "Xabcdef"},
      {290, "abcdefX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Puts the text back, since the "X" typed in the previous round would shift the expected
    // places.
    eval("vorel_native.textInput.setText('abcdef', 0)");
    // The box starts at 10 points, so x is added to that and doubled into pixels. The height, 30
    // points, is the middle of a box reaching from 10 to 50.
    EXPECT_TRUE(input->touchBegan((10 + c.x) * 2, 30 * 2));
    typeText("X");
    EXPECT_EQ(one.edit().text(), c.typed);
  }

  // Secure entry: the bullets drawn are what the touch is measured on.
  show(1, 3, R"({"inputType":"password","x":10,"y":10,"w":300,"h":40,"font_size":20,"text":"abcdef","maxLength":-1})");
  // Four bullets wide, so the caret belongs after the fourth character, whatever the widths of the
  // letters hidden behind them.
  const float bullets = systemFontTextWidth(fonts, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2", 20);
  EXPECT_TRUE(input->touchBegan((10 + bullets + 0.5f) * 2, 30 * 2));
  typeText("X");
  EXPECT_EQ(one.edit().text(), "abcdXef");

  // In a multi-line box the touch picks the line first.
  show(2, 2, R"({"x":10,"y":10,"w":300,"h":100,"font_size":20,"text":"one\ntwo","maxLength":-1})");
  const MultiLineEdit& multi = input->inputBox()->multiLineEdit();
  // One and a half advances down is the middle of the second line, half an advance the middle of
  // the first. The texts build on each other, so the three touches have to stay in this order.
  const float advance = multi.lineAdvance();
  EXPECT_TRUE(input->touchBegan(10 * 2, (10 + advance * 1.5f) * 2));
  typeText("X");
  EXPECT_EQ(multi.edit().text(), "one\nXtwo");
  EXPECT_TRUE(input->touchBegan((10 + 290) * 2, (10 + advance * 0.5f) * 2));
  typeText("Y");
  EXPECT_EQ(multi.edit().text(), "oneY\nXtwo");
  // Below the last line: the nearest place on the last line.
  EXPECT_TRUE(input->touchBegan((10 + 290) * 2, (10 + 95) * 2));
  typeText("Z");
  EXPECT_EQ(multi.edit().text(), "oneY\nXtwoZ");
}

TEST_F(TextInputTest, ReturnAndHideEndTheEditingOnce) {
  show(1, 4, R"({"maxLength":-1})");
  pressKey(kViewKeyReturn);
  // The note carries the id given to show, 4, which tells the script which box ended.
  EXPECT_EQ(notes(), std::vector<std::string>{"2:4"});
  EXPECT_EQ(input->inputBox()->editing(), nullptr);
  EXPECT_FALSE(input->inputBox()->singleLineEdit().inSuperview());
  EXPECT_FALSE(keyboard.isShown());
  // Nothing is edited any more: a hide and typed text do nothing.
  eval("vorel_native.textInput.hide()");
  typeText("late");
  EXPECT_EQ(notes(), std::vector<std::string>{"2:4"});

  // A new box can be opened after the first has ended, and hide ends it with the same kind of note
  // that Return gives.
  show(2, 5, R"({"maxLength":-1})");
  eval("vorel_native.textInput.hide()");
  EXPECT_EQ(notes(), (std::vector<std::string>{"2:4", "2:5"}));
}

TEST_F(TextInputTest, ShowWhileEditingEndsThePreviousBoxFirst) {
  show(1, 4, R"({"maxLength":-1})");
  typeText("a");
  show(1, 5, R"({"text":"new","maxLength":-1})");
  typeText("!");
  // The end of box 4 is reported before anything from box 5, and the initial text "new" is not
  // reported on its own. The "!" lands behind it, so the caret starts at the end of the given
  // text.
  EXPECT_EQ(notes(), (std::vector<std::string>{"1:a", "2:4", "1:new!"}));
  EXPECT_EQ(input->inputBox()->inputId(), 5);
}

TEST_F(TextInputTest, LengthCutCountsUtf16UnitsAndKeepsCharactersWhole) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  const std::string han = "\xE4\xB8\xAD";        // U+4E2D, one unit, three bytes
  // With a limit of 5, "abcd" leaves one unit, and the emoji needs two, so it is dropped whole
  // instead of being split into half a surrogate pair. After "abc" it fits exactly and the "z" is
  // dropped. Three Chinese characters cut to 2 keep six bytes, which shows that bytes are not what
  // is counted.
  struct Case {
    const char* name;
    const char* config;
    std::vector<std::string> typed;
    std::string last;
  } cases[] = {
      {"no maxLength key: nothing fits", R"({})", {"a"}, "1:"},
      {"limit 5, emoji over units 4 and 5", R"({"maxLength":5})", {"abcd", emoji}, "1:abcd"},
      {"limit 5, emoji fits at units 3 and 4", R"({"maxLength":5})", {"abc", emoji, "z"}, "1:abc" + emoji},
      {"limit 2 with three-byte characters", R"({"maxLength":2})", {han + han + han}, "1:" + han + han},
      {"negative limit: no limit", R"({"maxLength":-1})", {"abcdefghij"}, "1:abcdefghij"},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(1, id++, c.config);
    clearNotes();
    for (const std::string& t : c.typed) typeText(t);
    // Text that is cut to nothing is still reported, as "1:". The assertion also keeps back() from
    // being called on an empty vector.
    ASSERT_FALSE(notes().empty());
    EXPECT_EQ(notes().back(), c.last);
    // The box holds what the script was told.
    EXPECT_EQ("1:" + input->inputBox()->singleLineEdit().edit().text(), c.last);
  }
}

TEST_F(TextInputTest, CompositionOverTheLimitIsShownButTheScriptGetsTheCutText) {
  show(1, 4, R"({"maxLength":3})");
  typeText("ab");
  // The composition stays out of the committed text: "ab" plus "cde" is displayed in full while
  // the script gets the first three units. Cutting the display as well would disturb the input
  // method while it is still composing.
  compose("cde", 3);
  const InputEditDelegate& edit = input->inputBox()->singleLineEdit();
  EXPECT_EQ(notes().back(), "1:abc");
  EXPECT_EQ(edit.edit().displayText(), "abcde");
  // Committing the composition cuts the box's own text too.
  typeText("cde");
  EXPECT_EQ(notes().back(), "1:abc");
  EXPECT_EQ(edit.edit().text(), "abc");
  EXPECT_FALSE(edit.edit().composing());
}

TEST_F(TextInputTest, MultiLineBoxTakesNewLinesAndFollowsSetBound) {
  // sx is 960 / 480 / 2 = 1 and sy is 640 / 160 / 2 = 2, so a mix-up of the two axes shows in the
  // frames below.
  metrics.setWindowSize(480, 160);  // sx 1, sy 2
  show(2, 7, R"({"x":10,"y":20,"w":200,"h":50,"font_size":10,"maxLength":-1})");
  InputBox* box = input->inputBox();
  ASSERT_EQ(box->editing(), &box->multiLineEdit());
  typeText("a");
  pressKey(kViewKeyReturn);
  typeText("b");
  EXPECT_EQ(notes(), (std::vector<std::string>{"1:a", "1:a\n", "1:a\nb"}));
  // Return put a line break into the text and did not end the editing, as it does in a one-line
  // box.
  EXPECT_EQ(input->inputBox()->editing(), &box->multiLineEdit());

  // Keys that are left out keep their values: x and width stay at 10 and 200. The given ones are
  // scaled by sy, so y 100 becomes 200 and height 40 becomes 80.
  eval(R"(vorel_native.textInput.setBound(JSON.stringify({y: 100, height: 40})))");
  EXPECT_FLOAT_EQ(box->multiLineEdit().frame().x, 10);
  EXPECT_FLOAT_EQ(box->multiLineEdit().frame().y, 200);
  EXPECT_FLOAT_EQ(box->multiLineEdit().frame().width, 200);
  EXPECT_FLOAT_EQ(box->multiLineEdit().frame().height, 80);

  // The one-line box does not move.
  show(1, 8, R"({"x":10,"y":20,"w":200,"h":50,"font_size":10,"maxLength":-1})");
  // Opened at y 20, the box stands at 40 points; had setBound moved it, it would be at 200.
  const float y = box->singleLineEdit().frame().y;
  eval(R"(vorel_native.textInput.setBound('{"y":100,"height":40}'))");
  EXPECT_FLOAT_EQ(box->singleLineEdit().frame().y, y);
}

TEST_F(TextInputTest, MultiLineBoxScrollsToItsLastLine) {
  show(2, 1, R"({"x":0,"y":0,"w":200,"h":30,"font_size":10,"maxLength":-1})");
  MultiLineEdit& multi = input->inputBox()->multiLineEdit();
  typeText("one");
  EXPECT_FLOAT_EQ(multi.scrollY(), 0);
  for (int i = 0; i < 6; ++i) {
    pressKey(kViewKeyReturn);
    typeText("line");
  }
  // Seven lines must be taller than the box of 30 points, or the next check would say nothing
  // about scrolling. The scroll position then puts the bottom of the content on the bottom of the
  // box.
  EXPECT_GT(multi.contentHeight(), multi.frame().height);
  EXPECT_FLOAT_EQ(multi.scrollY(), multi.contentHeight() - multi.frame().height);
}

TEST_F(TextInputTest, SetTextFromScriptReplacesTextAndColourWithoutNotify) {
  show(1, 4, R"({"text":"old","maxLength":-1})");
  eval("vorel_native.textInput.setText('fresh', 0x00ff00)");
  const InputEditDelegate& edit = input->inputBox()->singleLineEdit();
  EXPECT_EQ(edit.edit().text(), "fresh");
  EXPECT_EQ(edit.textColor(), 0x00FF00u);
  EXPECT_TRUE(notes().empty());
  // Missing arguments read as "undefined" and colour 0.
  eval("vorel_native.textInput.setText()");
  // The missing text is converted as script converts the undefined value to a string, so the box
  // shows that word and is not left empty.
  EXPECT_EQ(edit.edit().text(), "undefined");
  EXPECT_EQ(edit.textColor(), 0u);
}

TEST_F(TextInputTest, UnknownInputTypesAreRefused) {
  LogRecorder log;
  show(0, 1, R"({"maxLength":-1})");
  show(9, 2, R"({"maxLength":-1})");
  EXPECT_EQ(input->inputBox()->editing(), nullptr);
  EXPECT_EQ(input->inputType, kTextInputNone);
  // Each refused call logs its own warning, and neither leaves a box open or an input type set.
  EXPECT_EQ(log.count(LOG_WARNING, "unknown input type"), 2u);
}

TEST_F(TextInputTest, TouchesOnTheBoxStayTouchesElsewhereEndTheEditing) {
  metrics.setWindowSize(480, 320);
  show(1, 4, R"({"x":100,"y":100,"w":100,"h":40,"font_size":10,"maxLength":-1})");
  // Pixels at content scale 2.
  EXPECT_TRUE(input->touchBegan(300, 240));
  // Pixel (300, 240) is point (150, 120), inside the box from (100, 100) to (200, 140), so the
  // editing goes on. The next touch is at point (10, 10), outside it: touchBegan returns false and
  // the editing ends.
  EXPECT_TRUE(notes().empty());
  EXPECT_FALSE(input->touchBegan(20, 20));
  EXPECT_EQ(notes(), std::vector<std::string>{"2:4"});
}

TEST_F(TextInputTest, KeyboardOffsetFollowsTheKeyboardFrame) {
  // The offset is the keyboard's top minus 285, negative when the box is covered: 220 - 285 = -65,
  // and 300 - 285 = 15 for the keyboard of 20. With a floating or hardware keyboard the bottom of
  // the view counts instead, 320 - 285 = 35, and the keyboard is reported as not visible.
  struct Case {
    const char* name;
    float keyboardHeight;  // 0: hardware keyboard
    bool undocked;
    float offset;
    bool visible;
  } cases[] = {
      // Box bottom 250 + 30 + 5 = 285; a keyboard of 100 has its top at 220.
      {"docked keyboard covers the box", 100, false, -65, true},
      {"short keyboard leaves it free", 20, false, 15, true},
      {"floating keyboard never moves the game", 100, true, 35, false},
      {"hardware keyboard", 0, false, 35, false},
  };
  metrics.setWindowSize(480, 320);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keyboard is set up before show, because show brings it up and the offset is worked out
    // from its frame then.
    keyboard.setOnScreenHeight(c.keyboardHeight);
    keyboard.setUndocked(c.undocked, KeyboardFrame{40, 100, 300, 100});
    // Drops what the previous case's show and hide recorded, so that back() belongs to this case.
    root->offsets.clear();
    show(1, 1, R"({"x":10,"y":250,"w":100,"h":30,"font_size":10,"maxLength":-1})");
    ASSERT_FALSE(root->offsets.empty());
    EXPECT_FLOAT_EQ(root->offsets.back().first, c.offset);
    EXPECT_EQ(root->offsets.back().second, c.visible);
    // Ending the editing takes the keyboard down and the game back.
    eval("vorel_native.textInput.hide()");
    EXPECT_FALSE(root->offsets.back().second);
  }
}

TEST(KeyboardRootViewTest, MovesTheGameUpOnlyWhileTheKeyboardIsVisible) {
  GLViewOptions options;
  options.width = 480;
  options.height = 320;
  auto view = GLView::createHeadless(options);
  SoftKeyboard keyboard;
  // The root view uses the view and the keyboard, so both are declared before it and outlive it.
  KeyboardRootView root([&] { return view.get(); }, keyboard);
  root.followViewSize();
  EXPECT_FLOAT_EQ(keyboard.screenWidth(), 480);
  EXPECT_FLOAT_EQ(keyboard.screenHeight(), 320);
  root.offsetForKeyBoard(-65, true);
  // The sign turns round: an offset of -65 moves the game up by 65. A positive offset means the
  // box is free already and gives 0, as does a keyboard that is not visible.
  EXPECT_FLOAT_EQ(root.keyboardOffset(), 65);
  root.offsetForKeyBoard(-65, false);
  EXPECT_FLOAT_EQ(root.keyboardOffset(), 0);
  root.offsetForKeyBoard(40, true);
  EXPECT_FLOAT_EQ(root.keyboardOffset(), 0);
}

TEST_F(TextInputTest, CreateRunsOnceAndAContextWithoutPlayerMakesNothing) {
  LogRecorder log;
  // SetUp has already called create(), so this is the second call and only logs the warning.
  input->create();
  EXPECT_EQ(log.count(LOG_WARNING, "repeated creation of InputBoxImp"), 1u);
  auto* bare = new InputBoxImp(nullptr, metrics, &keyboard, fonts);
  bare->create();
  // With neither a player nor a root view there is nothing to build the boxes on. show still
  // records the input type, and show and hide must both cope with the boxes not being there.
  EXPECT_FALSE(bare->created());
  bare->show(1, 1, "{}");
  EXPECT_EQ(bare->inputType, kTextInputSingleLine);
  bare->hide();
  bare->release();
}

TEST_F(TextInputTest, TypedTextOnTheViewReachesTheBoxUntilAnotherTextInputTakesTheView) {
  GLViewOptions options;
  auto view = GLView::createHeadless(options);
  input->attachView(view.get());
  EXPECT_FALSE(view->typeText("nobody edits"));
  show(1, 4, R"({"maxLength":-1})");
  EXPECT_TRUE(view->textInputActive());
  EXPECT_TRUE(view->typeText("ab"));
  EXPECT_EQ(notes(), std::vector<std::string>{"1:ab"});

  // A reload's text input takes the view over; the old one leaving after
  // it does not take the view away from it.
  auto* second = new InputBoxImp(nullptr, metrics, &keyboard, fonts, std::make_unique<test::FakeRootView>());
  // The second input has no player either, but it was given a root view of its own, which is
  // enough for create to make its boxes.
  second->create();
  second->attachView(view.get());
  // An input may clear the view's handler only while it is still the owner. Detaching here also
  // matters for lifetime: the view goes at the end of the test body, before TearDown releases
  // input.
  input->attachView(nullptr);
  EXPECT_EQ(view->textInputHandlerOwner(), second);
  EXPECT_EQ(keyboard.textInputView(), view.get());
  second->show(1, 9, R"({"maxLength":-1})");
  EXPECT_TRUE(view->typeText("z"));
  EXPECT_EQ(second->inputBox()->singleLineEdit().edit().text(), "z");
  // The "z" went to the new owner alone; the script's notes, which belong to the first input, are
  // unchanged.
  EXPECT_EQ(notes(), std::vector<std::string>{"1:ab"});
  // Released while its box is still edited, the owner has to take itself off the view and the
  // keyboard, or both would keep pointers to a deleted object.
  second->release();
  EXPECT_EQ(view->textInputHandlerOwner(), nullptr);
  EXPECT_EQ(keyboard.textInputView(), nullptr);
  EXPECT_FALSE(view->textInputActive());
}

TEST_F(TextInputTest, DestroyingTheTextInputEndsTheEditing) {
  show(1, 4, R"({"maxLength":-1})");
  EXPECT_TRUE(keyboard.isShown());
  // Drops the engine first and then the last reference, in the middle of editing. The keyboard
  // belongs to the fixture and lives on, so it must not keep the deleted edit as its first
  // responder. TearDown calls dropInput again, which does nothing once both pointers are null.
  dropInput();
  EXPECT_FALSE(keyboard.isShown());
  EXPECT_EQ(keyboard.firstResponder(), nullptr);
}

}  // namespace
}  // namespace vorel
