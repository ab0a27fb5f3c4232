/*
 * Checks the battery and backlight readers, locale conversion and the Device object against known
 * inputs. The sysfs readers take their folder as an argument, so a test writes small files under a
 * temporary directory and compares what is read back, whatever machine it runs on. Device tests
 * first put in readings or call setters, then read through the same object, so the order of calls
 * decides which value is expected. The final test fills one device and checks that a second one
 * still shows its defaults.
 */
#include "platform/device/device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

using namespace vorel;
using namespace vorel::device;

namespace {

class DeviceTest : public testing::Test {
 protected:
  // A fake /sys/class/power_supply entry.
  void supply(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    // The added newline imitates kernel attribute files, so the reader has to recognise "Battery"
    // or "57" with a line end behind it.
    for (const auto& [file, content] : files) test::writeFile(tmp.file("ps/" + name + "/" + file), content + "\n");
  }
  test::TempDir tmp;
  Device device;  // the test's own
};

TEST_F(DeviceTest, BatteryFromSysfs) {
  // The mains entry has no capacity. It stands beside the battery so that the reader must choose
  // by type, and 57 percent then becomes 0.57.
  supply("AC", {{"type", "Mains"}, {"online", "1"}});
  supply("BAT0", {{"type", "Battery"}, {"capacity", "57"}, {"status", "Charging"}});
  BatteryReading r = readBatteryFromSysfs(tmp.file("ps"));
  EXPECT_FLOAT_EQ(r.level, 0.57f);
  EXPECT_EQ(r.state, BatteryState::Charging);
}

TEST_F(DeviceTest, BatteryStatesAndBadValues) {
  struct Case {
    const char* capacity;
    const char* status;
    float level;
    BatteryState state;
  };
  // Numbers above the range are cut to full (250 gives 1.0), while "abc" and "-5" count as no
  // reading and give -1. "Not charging" is on the battery's side of the states: Unplugged, not
  // Charging.
  for (Case c : {Case{"100", "Full", 1.0f, BatteryState::Full}, Case{"20", "Discharging", 0.2f, BatteryState::Unplugged},
                 Case{"80", "Not charging", 0.8f, BatteryState::Unplugged},
                 Case{"abc", "Unknown", -1.0f, BatteryState::Unknown}, Case{"250", "Charging", 1.0f, BatteryState::Charging},
                 Case{"-5", "", -1.0f, BatteryState::Unknown}}) {
    SCOPED_TRACE(std::string(c.capacity) + "/" + c.status);
    test::TempDir dir;
    test::writeFile(dir.file("BAT1/type"), "Battery\n");
    // Capacity and status end without a newline here, unlike the files from supply(), so both
    // forms must parse.
    test::writeFile(dir.file("BAT1/capacity"), c.capacity);
    test::writeFile(dir.file("BAT1/status"), c.status);
    BatteryReading r = readBatteryFromSysfs(dir.path());
    EXPECT_FLOAT_EQ(r.level, c.level);
    EXPECT_EQ(r.state, c.state);
  }
}

TEST_F(DeviceTest, DeviceBatteriesAndMissingFoldersAreNotTheMachines) {
  // The entry is a valid battery at 10 percent in all but its scope. "Device" marks a peripheral's
  // own battery, so the result must be the same as with no battery.
  supply("hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "10"}, {"status", "Discharging"}});
  BatteryReading r = readBatteryFromSysfs(tmp.file("ps"));
  EXPECT_EQ(r.state, BatteryState::Unknown);
  EXPECT_LT(r.level, 0.0f);
  EXPECT_EQ(readBatteryFromSysfs(tmp.file("none")).state, BatteryState::Unknown);
}

TEST_F(DeviceTest, InjectedBatteryWins) {
  Readings in;
  // 0.574 is not a whole percent, so a level rounded to 0.57 on the way would fail the comparison.
  in.battery = BatteryReading{0.574f, BatteryState::Charging};
  device.injectReadings(in);
  EXPECT_FLOAT_EQ(device.battery().level, 0.574f);
  EXPECT_EQ(device.battery().state, BatteryState::Charging);
  // Without injection a reading always has a level (mains power reads full).
  EXPECT_GE(Device().battery().level, 0.0f);
}

TEST_F(DeviceTest, Backlight) {
  test::writeFile(tmp.file("bl/intel/brightness"), "300\n");
  test::writeFile(tmp.file("bl/intel/max_brightness"), "1200\n");
  // 300 of 1200 is 0.25. The -1 fallback turns a missing reading into a failed comparison instead
  // of an access to an empty optional.
  EXPECT_FLOAT_EQ(readBacklightFromSysfs(tmp.file("bl")).value_or(-1), 0.25f);
  test::writeFile(tmp.file("bad/x/brightness"), "5");
  // A maximum of zero cannot be divided by, so the reader must give no value.
  test::writeFile(tmp.file("bad/x/max_brightness"), "0");
  EXPECT_FALSE(readBacklightFromSysfs(tmp.file("bad")).has_value());
  EXPECT_FALSE(readBacklightFromSysfs(tmp.file("none")).has_value());
}

TEST_F(DeviceTest, BrightnessIsKeptAndClamped) {
  Readings in;
  in.brightness = 0.4f;
  device.injectReadings(in);
  EXPECT_FLOAT_EQ(device.screenBrightness(), 0.4f);
  struct Case {
    float set;
    float got;
  };
  // The injected 0.4 is only the starting point; each set replaces it. NaN needs its own case
  // because it compares false with both bounds and would pass through a plain clamp; it must end
  // as 0.
  for (Case c : {Case{0.7f, 0.7f}, Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{std::nanf(""), 0.0f}}) {
    device.setScreenBrightness(c.set);
    EXPECT_FLOAT_EQ(device.screenBrightness(), c.got);
  }
}

TEST_F(DeviceTest, Clipboard) {
  EXPECT_FALSE(device.clipboardText().has_value());
  EXPECT_TRUE(device.setClipboardText("copied 文字"));
  EXPECT_EQ(device.clipboardText().value_or(""), "copied 文字");

  std::string backendText;
  // With a backend installed, writes go to its first function and reads come from its second;
  // backendText shows that the text really passed through.
  device.setClipboardBackend({[&](const std::string& t) {
                         backendText = t;
                         return true;
                       },
                       [&]() -> std::optional<std::string> { return backendText; }});
  EXPECT_TRUE(device.setClipboardText("via window"));
  EXPECT_EQ(backendText, "via window");
  EXPECT_EQ(device.clipboardText().value_or(""), "via window");

  Readings none;
  // The backend is still installed and would answer true, so both refusals show that the injected
  // flag is decisive.
  none.clipboardAvailable = false;
  device.injectReadings(none);
  EXPECT_FALSE(device.setClipboardText("x"));
  EXPECT_FALSE(device.clipboardText().has_value());
}

TEST(Languages, PosixLocalesBecomeLanguageTags) {
  struct Case {
    const char* locale;
    const char* tag;
  };
  // The charset and "@" modifier are dropped. Chinese gains a script: Hant for TW and HK, Hans for
  // CN and for no region. An unusable region is left out while the language stays ("en_../.."
  // gives "en"); names without a language give an empty tag.
  for (Case c : {Case{"zh_CN.UTF-8", "zh-Hans-CN"}, Case{"zh_TW.UTF-8", "zh-Hant-TW"}, Case{"zh_HK", "zh-Hant-HK"},
                 Case{"zh", "zh-Hans"}, Case{"en_GB.UTF-8", "en-GB"}, Case{"pt_BR", "pt-BR"}, Case{"de_DE@euro", "de-DE"},
                 Case{"C", ""}, Case{"POSIX", ""}, Case{"C.UTF-8", ""}, Case{"", ""}, Case{"x", ""},
                 Case{"en_../..", "en"}, Case{"ja", "ja"}}) {
    EXPECT_EQ(posixLocaleToLanguageTag(c.locale), c.tag) << c.locale;
  }
}

TEST(Languages, FromTheEnvironmentInOrder) {
  // The colon list comes first, then only the first usable one of the other three: de_DE is added,
  // ja_JP and it_IT are not. The repeated fr_FR appears once.
  EXPECT_EQ(languagesFromEnvironment("fr_FR:en_GB:fr_FR", "de_DE.UTF-8", "ja_JP", "it_IT"),
            (std::vector<std::string>{"fr-FR", "en-GB", "de-DE"}));
  // An empty string counts as unset, so the search moves on to the third argument.
  EXPECT_EQ(languagesFromEnvironment(nullptr, "", "ja_JP.UTF-8", "it_IT"), (std::vector<std::string>{"ja-JP"}));
  EXPECT_EQ(languagesFromEnvironment(nullptr, nullptr, nullptr, "zh_CN.UTF-8"), (std::vector<std::string>{"zh-Hans-CN"}));
  // "C" names no language, yet the list must not be empty: it falls back to "en".
  EXPECT_EQ(languagesFromEnvironment(nullptr, nullptr, nullptr, "C"), (std::vector<std::string>{"en"}));
  EXPECT_EQ(languagesFromEnvironment(nullptr, nullptr, nullptr, nullptr), (std::vector<std::string>{"en"}));
}

TEST_F(DeviceTest, ScreenAndOrientation) {
  EXPECT_EQ(device.screen().width, 0.0f);
  device.setScreen({1280.0f, 720.0f, 1.0f, false, 0.0f});
  EXPECT_EQ(device.orientation(), InterfaceOrientation::LandscapeRight);  // wider than high
  device.setScreen({720.0f, 1280.0f, 2.0f, false, 0.0f});
  EXPECT_EQ(device.orientation(), InterfaceOrientation::Portrait);
  EXPECT_EQ(device.screen().scale, 2.0f);
  // The screen is still 720 by 1280, so this shows that an explicit choice outranks the
  // orientation derived from the shape.
  device.setOrientation(InterfaceOrientation::LandscapeLeft);
  EXPECT_EQ(device.orientation(), InterfaceOrientation::LandscapeLeft);
}

TEST_F(DeviceTest, NamesAndInjection) {
  EXPECT_FALSE(device.machineName().empty());
  EXPECT_FALSE(device.systemName().empty());
  EXPECT_EQ(device.systemVersion(), kPlatformSystemVersion);
  EXPECT_FALSE(device.isTablet());
  Readings in;
  in.machineName = "iPad8,1";
  in.systemVersion = "9.3";
  in.tablet = true;
  in.languages = std::vector<std::string>{"ko-KR"};
  device.injectReadings(in);
  EXPECT_EQ(device.machineName(), "iPad8,1");
  EXPECT_EQ(device.systemVersion(), "9.3");
  EXPECT_TRUE(device.isTablet());
  EXPECT_EQ(device.preferredLanguages(), (std::vector<std::string>{"ko-KR"}));
}

// Each program (or test) makes its own device: what one is told, another
// does not show.
TEST(DeviceObjects, TwoDevicesKeepTheirOwnReportsAndChoices) {
  Device first;
  Device second;
  first.setScreen({1280.0f, 720.0f, 1.0f, false, 0.0f});
  first.setOrientation(InterfaceOrientation::LandscapeLeft);
  first.setScreenBrightness(0.2f);
  EXPECT_TRUE(first.setClipboardText("first"));
  first.idleTimer().setDisabled(true);
  first.audioSession().setMediaVolume(0.25f);
  NotificationBus bus;
  first.audioSession().setApplicationActive(bus, false);
  Readings tablet;
  tablet.tablet = true;
  first.injectReadings(tablet);

  EXPECT_EQ(second.screen().width, 0.0f);
  EXPECT_EQ(second.orientation(), InterfaceOrientation::Portrait);
  EXPECT_EQ(second.screenBrightness(), Device().screenBrightness());  // the machine's
  EXPECT_FALSE(second.clipboardText().has_value());
  EXPECT_FALSE(second.idleTimer().chosen());
  EXPECT_EQ(second.audioSession().mediaVolume(), 1.0f);
  EXPECT_TRUE(second.audioSession().applicationIsActive());
  EXPECT_FALSE(second.isTablet());
  // The first device is read again after the second, so a value shared between them would show
  // from either side.
  EXPECT_EQ(first.clipboardText().value_or(""), "first");
  EXPECT_EQ(first.orientation(), InterfaceOrientation::LandscapeLeft);
}

}  // namespace
