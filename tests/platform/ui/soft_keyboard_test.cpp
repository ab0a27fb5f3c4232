// The keyboard as edit boxes see it: frames announced before and after
// each change, visible and undocked frames, and typed text reaching the
// GL view's text-input handler only while text input is on.

#include "platform/ui/soft_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/notification_bus.h"
#include "platform/ui/gl_view.h"

namespace vorel {
namespace {

// Drives a SoftKeyboard on a 400 by 300 screen and records its will-change and did-change
// notifications as text lines, so a test compares whole sequences of frames. The fixture observes
// the keyboard's own bus and must give its tokens back, since the observers write into the
// fixture. The other tests need no fixture: one checks the static frame rules from a table, the
// other types into a headless GL view with text input off, on, and on without a handler.
class SoftKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyboard.setScreenSize(400, 300);
    auto& center = keyboard.bus();
    for (const char* name : {kKeyboardWillChangeFrameNotification, kKeyboardDidChangeFrameNotification}) {
      tokens_.push_back(center.addObserver(name, [this, name](const Notification& n) {
        char line[160];
        // %g drops trailing zeros, so 180 prints as "180" and 0.25 as is. A number absent from the
        // notification prints as -1, which no expected line contains.
        snprintf(line, sizeof line, "%s %g %g %g %g %g",
                 std::string(name) == kKeyboardWillChangeFrameNotification ? "will" : "did",
                 n.number("x").value_or(-1), n.number("y").value_or(-1), n.number("width").value_or(-1),
                 n.number("height").value_or(-1), n.number("duration").value_or(-1));
        seen.emplace_back(line);
      }));
    }
  }
  void TearDown() override {
    for (int token : tokens_) keyboard.bus().removeObserver(token);
  }

  SoftKeyboard keyboard;
  std::vector<std::string> seen;

 private:
  std::vector<int> tokens_;
};

TEST_F(SoftKeyboardTest, ShowAndHideAnnounceTheEndFrameOnce) {
  keyboard.setOnScreenHeight(120);
  keyboard.show();
  keyboard.show();  // already up: nothing new
  keyboard.hide();
  keyboard.hide();
  // The docked frame starts at 300 - 120 = 180. Hiding moves it to y 300, just below the screen,
  // and keeps its height of 120.
  EXPECT_EQ(seen, (std::vector<std::string>{"will 0 180 400 120 0.25", "did 0 180 400 120 0.25",
                                            "will 0 300 400 120 0.25", "did 0 300 400 120 0.25"}));
}

TEST_F(SoftKeyboardTest, HardwareAndFloatingKeyboards) {
  keyboard.show();
  keyboard.hide();
  // No on-screen height was set, so the docked keyboard above had height 0 at y 300, and show and
  // hide announced the same frame. An undocked keyboard announces the frame given here unchanged.
  keyboard.setUndocked(true, KeyboardFrame{50, 60, 200, 100});
  keyboard.show();
  EXPECT_EQ(seen, (std::vector<std::string>{"will 0 300 400 0 0.25", "did 0 300 400 0 0.25",
                                            "will 0 300 400 0 0.25", "did 0 300 400 0 0.25",
                                            "will 50 60 200 100 0.25", "did 50 60 200 100 0.25"}));
}

TEST(SoftKeyboardFrames, VisibleAndUndocked) {
  struct Case {
    KeyboardFrame frame;
    bool visible;
    bool undocked;
  } cases[] = {
      {{0, 180, 400, 120}, true, false},    // docked along the bottom
      {{0, 300, 400, 0}, false, false},     // hardware keyboard
      {{0, 300, 400, 120}, false, false},   // below the screen
      {{0, 180, 400, 0.5f}, false, true},   // less than a point high
      {{30, 100, 200, 100}, true, true},    // floating
      {{0, 180, 300, 120}, true, true},     // short of the right edge
      {{0.5f, 180, 399.5f, 120}, true, false},  // within a point
  };
  // Visible and undocked are separate answers: the half-point-high frame is undocked yet not
  // visible. The last frame starts at 0.5 and ends at 0.5 + 399.5 = 400, near enough to both edges
  // to count as docked.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame.x << "," << c.frame.y << "," << c.frame.width << ","
                                    << c.frame.height);
    EXPECT_EQ(SoftKeyboard::frameVisible(c.frame, 300), c.visible);
    EXPECT_EQ(SoftKeyboard::frameUndocked(c.frame, 400, 300), c.undocked);
  }
}

TEST(GLViewTextInput, TypedTextReachesTheHandlerOnlyWhileTextInputIsOn) {
  GLViewOptions options;
  options.width = 100;
  options.height = 80;
  auto view = GLView::createHeadless(options);
  std::vector<std::string> got;
  view->setTextInputHandler([&got](const TextInputEvent& e) {
    switch (e.type) {
      case TextEventType::Text: got.push_back("text " + e.text); break;
      case TextEventType::Composition: got.push_back("compose " + e.text + " " + std::to_string(e.cursor)); break;
      case TextEventType::Key: got.push_back("key " + std::to_string(e.key)); break;
    }
  });
  // The return value says whether the handler got the text, so false here matches the missing
  // entry in got.
  EXPECT_FALSE(view->typeText("lost"));
  view->startTextInput(1, 2, 30, 10);
  EXPECT_TRUE(view->textInputActive());
  EXPECT_TRUE(view->typeText("a\xC3\xA9"));
  EXPECT_TRUE(view->composeText("ni", 1));
  EXPECT_TRUE(view->pressKey(kViewKeyBackspace));
  view->stopTextInput();
  EXPECT_FALSE(view->pressKey(kViewKeyReturn));
  EXPECT_EQ(got, (std::vector<std::string>{"text a\xC3\xA9", "compose ni 1",
                                           "key " + std::to_string(kViewKeyBackspace)}));
  // Typed text never waits in the event queue.
  ViewEvent event;
  EXPECT_FALSE(view->nextEvent(&event));
  // Without a handler it is dropped.
  view->setTextInputHandler(nullptr);
  // Text input is on again, so only the missing handler can make typeText return false.
  view->startTextInput(0, 0, 1, 1);
  EXPECT_FALSE(view->typeText("x"));
}

}  // namespace
}  // namespace vorel
