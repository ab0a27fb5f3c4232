/*
 * Checks the queue of script alerts and the lookup of translated button titles behind it. The
 * fixture stands in for the host: its callbacks record each alert the queue asks to show and count
 * the requests to hide one. Tests drive the queue through show, pressButton and dismiss, then
 * compare that record with the queue's own current alert and count. The remaining tests call the
 * title functions directly, going from a language tag to a table name and from table and key to a
 * title.
 */
#include "runtime/core/alerts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "runtime/core/button_titles.h"

using namespace vorel;

namespace {

// Records what the host was asked to show and hide.
class AlertsTest : public testing::Test {
 protected:
  void SetUp() override {
    AlertHost host;
    host.show = [this](const AlertInfo& info) { shown.push_back(info); };
    host.dismiss = [this] { ++dismissed; };
    alerts.setHost(host);
  }
  // Sets only the language list in the injected readings. Call it before show, because the button
  // title is already part of the AlertInfo the host receives.
  void useLanguage(const std::string& tag) {
    device::Readings r;
    r.languages = std::vector<std::string>{tag};
    device->injectReadings(r);
  }
  // The device whose languages title the button, and the queue, the test's
  // own.
  std::shared_ptr<device::Device> device = std::make_shared<device::Device>();
  // Must stay declared after device: members are initialised in declaration order, and this one is
  // built from that pointer.
  ScriptAlerts alerts{device};
  std::vector<AlertInfo> shown;
  int dismissed = 0;
};

TEST_F(AlertsTest, MessagesAppearOneAtATimeInOrder) {
  useLanguage("en-GB");
  alerts.show("first");
  alerts.show("second");
  ASSERT_EQ(shown.size(), 1u);  // the second waits for the button
  EXPECT_EQ(shown[0].message, "first");
  EXPECT_EQ(shown[0].title, "");
  EXPECT_EQ(shown[0].buttonTitle, "Cancel");
  // The count includes the alert on screen, so two messages give 2 here and 1 after the first
  // press.
  EXPECT_EQ(alerts.queuedCount(), 2u);
  ASSERT_TRUE(alerts.current().has_value());
  EXPECT_EQ(alerts.current()->message, "first");

  alerts.pressButton();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].message, "second");
  EXPECT_EQ(alerts.queuedCount(), 1u);

  alerts.pressButton();
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_FALSE(alerts.current().has_value());
  EXPECT_EQ(alerts.queuedCount(), 0u);
  alerts.pressButton();  // nothing shown: nothing happens
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(AlertsTest, AMessageQueuedAfterTheQueueEmptiedIsShownAtOnce) {
  alerts.show("one");
  alerts.pressButton();
  alerts.show("two");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].message, "two");
}

TEST_F(AlertsTest, DismissHidesAndForgetsEverything) {
  alerts.dismiss();  // nothing shown: the host is not asked
  EXPECT_EQ(dismissed, 0);
  alerts.show("a");
  alerts.show("b");
  alerts.show(nullptr);
  alerts.dismiss();
  // One request covers the whole queue, not one per message.
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(alerts.current().has_value());
  EXPECT_EQ(alerts.queuedCount(), 0u);
  alerts.show("after");
  // The two are "a" and "after"; "b" was dropped while waiting and never reached the host.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].message, "after");
}

// Two players (or a player beside a test) in one process: each one's
// script alerts queue, show and go on their own.
TEST_F(AlertsTest, TwoQueuesNeitherShowNorDismissTheOthersAlerts) {
  ScriptAlerts other;
  std::vector<std::string> otherShown;
  int otherDismissed = 0;
  other.setHost({[&](const AlertInfo& info) { otherShown.push_back(info.message); }, [&] { ++otherDismissed; }});
  alerts.show("mine");
  other.show("theirs");
  ASSERT_EQ(shown.size(), 1u) << "the other's alert waited behind this one's, or showed here";
  EXPECT_EQ(shown[0].message, "mine");
  EXPECT_EQ(otherShown, std::vector<std::string>{"theirs"});
  other.dismiss();
  EXPECT_EQ(otherDismissed, 1);
  EXPECT_EQ(dismissed, 0);
  ASSERT_TRUE(alerts.current().has_value());
  EXPECT_EQ(alerts.current()->message, "mine");
  EXPECT_EQ(alerts.queuedCount(), 1u);
}

TEST_F(AlertsTest, ButtonIsTranslated) {
  useLanguage("zh-Hans-CN");
  alerts.show("消息");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].buttonTitle, "取消");
}

TEST(ButtonTitles, TableByPreferredLanguage) {
  struct Case {
    const char* tag;
    const char* table;
  };
  // Chinese is told apart by script, so Hans gives zh_CN and Hant gives zh_TW. For fr-CA or de-AT
  // the region makes no difference, while pt-BR and ko-KR come back unchanged as their own table
  // names.
  for (Case c : {Case{"zh-Hans-CN", "zh_CN"}, Case{"en-GB", "English"}, Case{"en", "English"},
                 Case{"fr-CA", "French"}, Case{"zh-Hant-TW", "zh_TW"}, Case{"ja-JP", "Japanese"},
                 Case{"es-MX", "Spanish"}, Case{"it", "Italian"}, Case{"de-AT", "German"}, Case{"pt-BR", "pt-BR"},
                 Case{"ko-KR", "ko-KR"}}) {
    EXPECT_EQ(localizationTableFor(c.tag), c.table) << c.tag;
  }
}

TEST(ButtonTitles, TitlesAndFallbacks) {
  struct Case {
    const char* table;
    const char* key;
    const char* title;  // null: no translation
  };
  for (Case c : {Case{"English", "Done", "Done"}, Case{"zh_CN", "Send", "发送"}, Case{"zh_TW", "Search", "搜尋"},
                 Case{"German", "Cancel", "Abbrechen"}, Case{"Japanese", "Next", "次へ"}, Case{"pt-BR", "Search", "Buscar"},
                 Case{"pt-PT", "Search", "Pesquisar"},  // falls back to the language alone
                 Case{"ko-KR", "Go", "이동"}, Case{"English", "Unknown key", nullptr},
                 Case{"tlh", "Cancel", nullptr}, Case{"", "Cancel", nullptr}}) {
    SCOPED_TRACE(std::string(c.table) + "/" + c.key);
    std::optional<std::string> title = buttonTitleIn(c.table, c.key);
    if (c.title) {
      // The placeholder turns a missing translation into a readable mismatch instead of reading an
      // empty optional.
      EXPECT_EQ(title.value_or("<none>"), c.title);
    } else {
      EXPECT_FALSE(title.has_value());
    }
  }
}

TEST(ButtonTitles, LocalizedStringFallsBackToTheKey) {
  EXPECT_EQ(localizedString({"tlh-Latn"}, "Cancel"), "Cancel");
  EXPECT_EQ(localizedString({}, "Cancel"), "Cancel");
  // The first preferred language supplies the title: fr-FR leads to the French table, and "en"
  // does not override it.
  EXPECT_EQ(localizedString({"fr-FR", "en"}, "Cancel"), "Annuler");
  EXPECT_EQ(localizedString({"fr-FR", "en"}, "Whatever"), "Whatever");
}

}  // namespace
