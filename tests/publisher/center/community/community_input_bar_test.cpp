// The comment bar: its height per line count, sending, the emoji keyboard
// and collapsing, headless.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui_text.h"
#include "publisher/center/community/comment_bar.h"
#include "publisher/center/community/emoji_list.h"
#include "tests/publisher/center/user_centre_fixture.h"

namespace vorel::publisher {
namespace {

class CommunityInputBar : public ::testing::Test {
 protected:
  void SetUp() override {
    screens.setTextMeasurer(test::fixedLineMeasure);
    superview = makeView("page", {0, 0, 375, 600});
    bar = std::make_unique<CommentBar>(screens);
    bar->attachTo(*superview);
    bar->setFrame({0, 600 - 44, 375, 44});
    bar->delegate.inputViewDidChange = [this](CommentBar&) { ++changes; };
    bar->delegate.inputViewDidClickSendButton = [this](CommentBar& b) {
      sent.push_back(b.plainText());
      b.clearText();
    };
  }
  Screens screens;
  std::unique_ptr<UiNode> superview;
  std::unique_ptr<CommentBar> bar;
  int changes = 0;
  std::vector<std::string> sent;
};

TEST_F(CommunityInputBar, GrowsFromOneLineToFourAndKeepsItsBottomEdge) {
  // A line is 20 high and lines are 5 apart; the bar adds 12.5 above and below.
  EXPECT_EQ(bar->heightForLines(1), 20);
  EXPECT_EQ(bar->heightForLines(4), 95);
  EXPECT_EQ(bar->heightThatFits(), 44) << "collapsed";
  bar->userType("x");  // also something typed while collapsed starts editing
  ASSERT_TRUE(bar->isFirstResponder());
  struct Case {
    const char* text;
    double height;
  } cases[] = {
      {"", 45},
      {"one", 45},
      {"one\ntwo", 70},
      {"1\n2\n3", 95},
      {"1\n2\n3\n4", 120},
      {"1\n2\n3\n4\n5", 120},  // five lines scroll inside four
      {"1\n2\n3\n4\n5\n6\n7", 120},
      {"a long line that wraps", 95},  // three lines of ten at the text view's width
  };
  for (const Case& c : cases) {
    bar->clearText();
    ASSERT_TRUE(bar->userBeginEditing());
    bar->userType(c.text);
    EXPECT_EQ(bar->heightThatFits(), c.height) << c.text;
    EXPECT_EQ(bar->frame().height, c.height) << c.text;
    EXPECT_EQ(bar->frame().bottom(), 600) << c.text;
    // The text view fills the field 5 inside, the buttons at the bottom,
    // side by side.
    EXPECT_EQ(bar->textView()->frame.height, c.height - 10) << c.text;
    EXPECT_EQ(bar->sendButton()->frame.bottom(), c.height - 6) << c.text;
    EXPECT_EQ(bar->emojiButton()->frame.right(), bar->sendButton()->frame.x - 5) << c.text;
    EXPECT_EQ(bar->textView()->frame.right(), bar->emojiButton()->frame.x - 10) << c.text;
  }
  bar->resignFirstResponder();
  EXPECT_EQ(bar->heightThatFits(), 44);
  EXPECT_EQ(bar->frame(), (UiRect{0, 556, 375, 44}));
}

TEST_F(CommunityInputBar, ReturnAndTheSendKeysSendWithoutANewline) {
  bar->userType("nice game");
  EXPECT_TRUE(bar->textView()->userSubmit());
  ASSERT_EQ(sent, (std::vector<std::string>{"nice game"}));
  EXPECT_EQ(bar->plainText(), "");
  // After a send the bar is empty and collapsed.
  EXPECT_FALSE(bar->isFirstResponder());
  EXPECT_EQ(bar->frame(), (UiRect{0, 556, 375, 44}));
  EXPECT_EQ(bar->keyboardType(), 0u);
  // The emoji button then opens the emoji keyboard at once.
  EXPECT_TRUE(bar->emojiButton()->userTap());
  EXPECT_EQ(bar->keyboardType(), 2u);
  EXPECT_TRUE(bar->isFirstResponder());
  EXPECT_FALSE(bar->stickerKeyboard()->hidden);
  EXPECT_EQ(bar->frame().bottom(), 600 - CommentBar::kKeyboardHeight) << "the bar sits on the keyboard";
  // An emoji key inserts its character; the keyboard's send key sends it.
  EXPECT_TRUE(bar->stickerKeyboard()->find("emoji#36")->userTap());
  EXPECT_EQ(bar->plainText(), keyboardEmojis()[36].image);
  EXPECT_TRUE(bar->stickerKeyboard()->find("sendKey")->userTap());
  EXPECT_EQ(sent.back(), "\xF0\x9F\x98\x89");
  EXPECT_TRUE(bar->stickerKeyboard()->hidden);
  // Sending an empty bar still asks the owner: the server answers it.
  bar->sendButton()->userTap();
  EXPECT_EQ(sent.back(), "");
}

TEST_F(CommunityInputBar, TheEmojiButtonTogglesKeyboardsAndATouchOutsideCollapses) {
  bar->userBeginEditing();
  EXPECT_EQ(bar->keyboardType(), 1u);
  EXPECT_TRUE(bar->stickerKeyboard()->hidden);
  bar->emojiButton()->userTap();
  EXPECT_EQ(bar->keyboardType(), 2u);
  bar->emojiButton()->userTap();
  EXPECT_EQ(bar->keyboardType(), 1u);
  EXPECT_TRUE(bar->stickerKeyboard()->hidden);
  // A touch on the bar keeps editing; one above it ends it.
  bar->userTouch(20, bar->frame().y + 5);
  EXPECT_TRUE(bar->isFirstResponder());
  bar->userTouch(20, 100);
  EXPECT_FALSE(bar->isFirstResponder());
  EXPECT_EQ(bar->keyboardType(), 0u);
  EXPECT_EQ(bar->heightThatFits(), 44);
}

TEST_F(CommunityInputBar, DeleteKeyRemovesWholeEmojiAndNothingAtTheStart) {
  bar->emojiButton()->userTap();
  bar->userType("ab");
  bar->userTapEmoji(0);
  EXPECT_EQ(bar->plainText(), "ab\xF0\x9F\x98\xA0");
  int before = changes;
  EXPECT_TRUE(bar->stickerKeyboard()->find("deleteKey")->userTap());
  EXPECT_EQ(bar->plainText(), "ab");
  EXPECT_TRUE(bar->userTapDelete());
  EXPECT_EQ(bar->plainText(), "a");
  EXPECT_EQ(changes, before + 2);
  // At the start with no selection nothing happens and nobody hears of it.
  bar->setSelectedRange({0, 0});
  EXPECT_FALSE(bar->userTapDelete());
  EXPECT_EQ(bar->plainText(), "a");
  EXPECT_EQ(changes, before + 2);
  // A selection goes whole.
  bar->userType("bcd");
  bar->setSelectedRange({1, 2});
  EXPECT_TRUE(bar->userTapDelete());
  EXPECT_EQ(bar->plainText(), "ba");
  EXPECT_EQ(bar->selectedRange(), (TextSelection{1, 0}));
}

// The player sees the bar travel: up onto the emoji keyboard as it rises
// from the bottom edge, and down again, in a quarter of a second.
TEST(CommunityInputBarMotion, TheBarAndTheEmojiKeyboardTravelInAQuarterSecond) {
  using namespace std::chrono_literals;
  Screens screens;
  screens.setTextMeasurer(vorel::publisher::test::fixedLineMeasure);
  ManualTimerSource clock;
  auto superview = makeView("page", {0, 0, 375, 600});
  CommentBar bar(screens, clock);
  bar.attachTo(*superview);
  bar.setFrame({0, 600 - 44, 375, 44});
  int redraws = 0;
  bar.onUpdate = [&] { ++redraws; };
  const double up = 600 - CommentBar::kKeyboardHeight - bar.heightForLines(1) - 25;
  ASSERT_TRUE(bar.emojiButton()->userTap());
  EXPECT_EQ(bar.frame().y, up) << "where it is going";
  EXPECT_EQ(bar.view()->frame.y, 556) << "where it shows";
  EXPECT_EQ(bar.stickerKeyboard()->frame.y, 600) << "the keyboard below the edge";
  clock.advance(16ms);
  clock.advance(125ms);
  EXPECT_LT(bar.view()->frame.y, 556);
  EXPECT_GT(bar.view()->frame.y, up);
  EXPECT_LT(bar.stickerKeyboard()->frame.y, 600);
  EXPECT_GT(bar.stickerKeyboard()->frame.y, 600 - CommentBar::kKeyboardHeight);
  clock.advance(200ms);
  EXPECT_EQ(bar.view()->frame, bar.frame());
  EXPECT_EQ(bar.stickerKeyboard()->frame.y, 600 - CommentBar::kKeyboardHeight);
  EXPECT_GT(redraws, 10);
  // A touch above ends the editing: the bar goes down the same way.
  bar.userTouch(20, 100);
  EXPECT_EQ(bar.frame().y, 556);
  clock.advance(16ms);
  clock.advance(125ms);
  EXPECT_GT(bar.view()->frame.y, up);
  EXPECT_LT(bar.view()->frame.y, 556);
  clock.advance(200ms);
  EXPECT_EQ(bar.view()->frame, (UiRect{0, 556, 375, 44}));
}

}  // namespace
}  // namespace vorel::publisher
