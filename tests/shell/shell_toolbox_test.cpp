/*
 * Checks the ShellToolbox helpers and the shell's debug log line, mostly through tables of inputs
 * and expected results. Tests that read the real clock compare within a tolerance or check only
 * the shape of the text. The alert tests drive the main run loop themselves, because showAlert
 * only posts its work there, and the folder test keeps to a temporary root.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/overlay_presenter.h"
#include "platform/foundation/log.h"
#include "shell/debug_log.h"
#include "shell/shell_toolbox.h"
#include "tests/support/test_support.h"
#include "tests/support/written_lines.h"

namespace vorel {
namespace {

// The line ends with its own newline, and empty parts keep their separators: an empty function
// name leaves two spaces in a row.
TEST(ShellDebugLine, FormatsTimeFunctionLineAndMessage) {
  EXPECT_EQ(formatShellDebugLine("12:03:04.005", "moveFile", 42, "Copy Success"),
            "[12:03:04.005] moveFile [第42行] Copy Success\n");
  EXPECT_EQ(formatShellDebugLine("00:00:00.000", "", 0, ""), "[00:00:00.000]  [第0行] \n");
}

TEST(ShellDebugLine, MacroWritesTheCallersFunctionAndLine) {
  // Must exist before the macro runs and be stopped before its lines are read; it gathers what is
  // written under the shell's tag.
  test::WrittenLineRecorder shellLines(kShellLogTag);
  // Holds the number of the line right after this one, so the SHELL_LOG call must stay directly
  // below: a comment or blank line between them makes the test fail.
  int expectedLine = __LINE__ + 1;
  SHELL_LOG("%s====%d", "reply", 7);
  shellLines.stop();
  const std::vector<std::string> lines = shellLines.lines();
  ASSERT_EQ(lines.size(), 1u);
  std::smatch match;
  // Groups 1 to 4 are the time, 5 the function, 6 the line number and 7 the message. The dot does
  // not match a newline, so the recorded line has to come without its final one.
  std::regex pattern(R"(^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\] (\S+) \[第(\d+)行\] (.*)$)");
  ASSERT_TRUE(std::regex_match(lines[0], match, pattern)) << lines[0];
  // googletest compiles the body of a TEST into a method of this name, which is what the macro
  // sees as its function.
  EXPECT_EQ(match[5].str(), "TestBody");
  EXPECT_EQ(std::stoi(match[6].str()), expectedLine);
  EXPECT_EQ(match[7].str(), "reply====7");
  EXPECT_LT(std::stoi(match[1].str()), 24);
  EXPECT_LT(std::stoi(match[2].str()), 60);
}

TEST(ShellTimeStamps, WholeMicrosecondsSince1970) {
  using namespace std::chrono;
  auto date = system_clock::time_point(seconds(1700000000) + microseconds(123456) + nanoseconds(789));
  double stamp = ShellToolbox::getTimeStampWithDate(date);
  // Exact comparison is sound here: the 789 ns are dropped, and a double holds every whole number
  // up to 2^53, about 9.0e15, well above this 1.7e15.
  EXPECT_EQ(stamp, 1700000000123456.0);
  EXPECT_EQ(stamp, static_cast<double>(static_cast<int64_t>(stamp)));  // no fraction
  auto back = ShellToolbox::getDateWithTimeStamp(stamp);
  EXPECT_EQ(duration_cast<microseconds>(back.time_since_epoch()).count(), 1700000000123456);

  double now = ShellToolbox::nowTimeStamp();
  double expected = static_cast<double>(time(nullptr)) * 1e6;
  // time() cuts off the running second, so the two readings can differ by almost a second even
  // when taken together; two seconds leave room for that and for the time between the calls.
  EXPECT_NEAR(now, expected, 2e6);
}

TEST(ShellTimeStamps, IntervalsRoundTowardZero) {
  // A stamp of 0 is the epoch itself, so the result is the wall clock in seconds. It may be off by
  // one when a second ends between the two calls.
  int64_t sinceEpoch = ShellToolbox::secondsSinceTimeStamp(0);
  int64_t wall = static_cast<int64_t>(time(nullptr));
  EXPECT_GE(sinceEpoch, wall - 1);
  EXPECT_LE(sinceEpoch, wall + 1);
  // 1.9 seconds ago counts as 1, not 2.
  double stamp = ShellToolbox::nowTimeStamp() - 1.9e6;
  // The count is cut off, not rounded or floored: 1.9 gives 1, and the -2.5 below gives -2 where
  // flooring would give -3. The 1.9 also leaves 0.1 s for the calls in between before the count
  // becomes 2.
  EXPECT_EQ(ShellToolbox::secondsSinceTimeStamp(stamp), 1);
  // A stamp in the future gives a negative count toward zero.
  EXPECT_EQ(ShellToolbox::secondsSinceTimeStamp(ShellToolbox::nowTimeStamp() + 2.5e6), -2);
}

TEST(ShellTimeStamps, MillisecondClockText) {
  std::string text = ShellToolbox::clockTimeWithMilliseconds();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)"))) << text;
}

// The year printed is that of the week the day falls in, with weeks running from Sunday to
// Saturday and the week holding Jan 1 belonging to the new year. Month and day stay as given:
// 2024-12-29 is a Sunday and 2025-01-01 the Wednesday after it, so the text is 2025-12-29.
TEST(ShellDates, WeekBasedYearAsWritten) {
  struct Case {
    int y, m, d;
    const char* text;
  } cases[] = {
      {2026, 12, 14, "2026-12-14"},
      {2026, 12, 26, "2026-12-26"},  // Saturday, the week before the one holding Jan 1
      {2026, 12, 27, "2027-12-27"},  // Sunday of the week holding 2027-01-01
      {2026, 12, 31, "2027-12-31"},
      {2027, 1, 1, "2027-01-01"},
      {2022, 12, 31, "2022-12-31"},  // a Saturday: its week ends in December
      {2023, 1, 1, "2023-01-01"},
      {2024, 12, 29, "2025-12-29"},
      {2021, 1, 2, "2021-01-02"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellToolbox::weekYearDateText(c.y, c.m, c.d), c.text) << c.y << "-" << c.m << "-" << c.d;
  }
  // The date depends on the day of the run, so only its shape is checked.
  EXPECT_TRUE(std::regex_match(ShellToolbox::currentTime(), std::regex(R"(\d{4}-\d\d-\d\d)")));
}

// Each row pairs a check with a text just inside or just outside its rule, so a pattern that
// merely finds a match within the text fails on the rows with a character too many. The two
// accepted identity card numbers share their first 17 digits and end in 4 and X: the last
// character is checked for its kind, not computed from the others. A strong password needs a
// capital, a small letter and a digit, and nothing but letters and digits.
TEST(ShellTextChecks, PatternsMatchTheWholeText) {
  struct Case {
    bool (*check)(const std::string&);
    const char* text;
    bool expected;
  } cases[] = {
      {ShellToolbox::isAllNumber, "", false},
      {ShellToolbox::isAllNumber, "0123", true},
      {ShellToolbox::isAllNumber, "12a", false},
      {ShellToolbox::isAllNumber, "１２", false},  // full-width digits
      {ShellToolbox::isMobileNumber, "13812345678", true},
      {ShellToolbox::isMobileNumber, "013812345678", true},
      {ShellToolbox::isMobileNumber, "12812345678", false},
      {ShellToolbox::isMobileNumber, "1381234567", false},
      {ShellToolbox::isMobileNumber, "138123456789", false},
      {ShellToolbox::isIdentityCardNumber, "110101199003071234", true},
      {ShellToolbox::isIdentityCardNumber, "11010119900307123X", true},
      {ShellToolbox::isIdentityCardNumber, "110101199013071234", false},  // month 13
      {ShellToolbox::isIdentityCardNumber, "010101199003071234", false},
      {ShellToolbox::isIdentityCardNumber, "11010119900307123", false},
      {ShellToolbox::isIdentityHKCardNumber, "A123456(7)", true},
      {ShellToolbox::isIdentityHKCardNumber, "AB123456A", true},
      {ShellToolbox::isIdentityHKCardNumber, "a123456(7)", false},
      {ShellToolbox::isPassportNumber, "141234567", true},
      {ShellToolbox::isPassportNumber, "G12345678", true},
      {ShellToolbox::isPassportNumber, "P1234567", true},
      {ShellToolbox::isPassportNumber, "H12345678", true},
      {ShellToolbox::isPassportNumber, "X12345678", false},
      {ShellToolbox::isPassportNumber, "G1234567", false},
      {ShellToolbox::isStrongPassword, "Abc123", true},
      {ShellToolbox::isStrongPassword, "abc123", false},
      {ShellToolbox::isStrongPassword, "ABCdef", false},
      {ShellToolbox::isStrongPassword, "Ab1", false},
      {ShellToolbox::isStrongPassword, "Abc123!", false},
      {ShellToolbox::isStrongPassword, "Abcdefghij1234567890x", false},  // 21 characters
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.expected) << c.text;
}

TEST(ShellTextChecks, DeleteFailureZeroAndTextLength) {
  // Zeros go only from behind a decimal point, and the point goes with them when nothing is left
  // after it: "2.000" becomes "2", while "100" has no point and stays. A zero between digits, as
  // in "1.05", is kept.
  struct Zero {
    const char* in;
    const char* out;
  } zeros[] = {{"1.500", "1.5"}, {"2.000", "2"}, {"100", "100"}, {"0.000", "0"}, {"10", "10"}, {"1.05", "1.05"},
               {"", ""},         {".00", ""}};
  for (const Zero& z : zeros) EXPECT_EQ(ShellToolbox::trimTrailingZeros(z.in), z.out) << z.in;

  // The expected lengths equal the number of nonzero bytes in the UTF-16 form: an ASCII letter has
  // one, a Chinese character such as U+4E2D two, so "a中" gives 3.
  EXPECT_EQ(ShellToolbox::lengthForText("hello"), 5);
  EXPECT_EQ(ShellToolbox::lengthForText("中文"), 4);
  EXPECT_EQ(ShellToolbox::lengthForText("a中"), 3);
  EXPECT_EQ(ShellToolbox::lengthForText("\xC4\x80"), 1);  // U+0100: one of its two bytes is zero
  EXPECT_EQ(ShellToolbox::lengthForText(""), 0);
}

// The number after the comma can decide the model: iPad2,4 is an iPad 2 but iPad2,5 a mini. A
// machine name without an entry comes back unchanged, as iPhone12,1 and aarch64 do.
TEST(ShellDeviceModel, MachineNamesToDisplayNames) {
  struct Case {
    const char* machine;
    const char* name;
  } cases[] = {
      {"iPhone1,1", "iPhone 2G"},        {"iPhone3,3", "iPhone 4"},         {"iPhone5,4", "iPhone 5c"},
      {"iPhone7,1", "iPhone 6 Plus"},    {"iPhone7,2", "iPhone 6"},         {"iPhone8,4", "iPhone SE"},
      {"iPhone10,6", "iPhone X"},        {"iPhone11,6", "iPhone XS Max"},   {"iPhone11,8", "iPhone XR"},
      {"iPod7,1", "iPod Touch 6G"},      {"iPad1,1", "iPad"},               {"iPad2,4", "iPad 2"},
      {"iPad2,5", "iPad mini 1G"},       {"iPad6,12", "iPad 5"},            {"iPad7,2", "iPad Pro 12.9 inch 2"},
      {"iPad5,4", "iPad Air2"},          {"iPad5,1", "iPad mini 4"},        {"x86_64", "iPhone Simulator"},
      {"i386", "iPhone Simulator"},      {"iPhone12,1", "iPhone12,1"},      {"aarch64", "aarch64"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellToolbox::deviceModelForMachineName(c.machine), c.name) << c.machine;
}

TEST(ShellTextSize, MeasuredByThePresenterWithinTheLimit) {
  RecordingOverlayPresenter presenter;
  OverlaySize one = ShellToolbox::sizeWithText(presenter, "abcd", 20, {240, 300});
  EXPECT_EQ(one.width, 40);  // half an em per ASCII character without a font engine
  EXPECT_EQ(one.height, 24);
  // At 10 pixels a character, 24 fit in a line of 240, so 100 characters take five lines.
  OverlaySize wrapped = ShellToolbox::sizeWithText(presenter, std::string(100, 'x'), 20, {240, 300});
  EXPECT_LE(wrapped.width, 240);
  EXPECT_EQ(wrapped.height, 24 * 5);  // 1000 pixels of text in lines of 240
  OverlaySize clipped = ShellToolbox::sizeWithText(presenter, std::string(1000, 'x'), 20, {240, 50});
  // 1000 characters would need 42 lines, 1008 pixels high; the height is cut to the limit, even
  // though 50 is not a whole number of lines.
  EXPECT_EQ(clipped.height, 50);
  EXPECT_EQ(ShellToolbox::sizeWithText(presenter, "", 20, {240, 300}).height, 0);
}

// Units step by 1000, not 1024, and precision grows with the unit: none for KB, one decimal for
// MB, two for GB, with trailing zeros dropped. So 12345 reads "12 KB" and 2000000 "2 MB". Zero and
// a single byte have wordings of their own.
TEST(ShellByteCount, FileStyle) {
  struct Case {
    int64_t count;
    const char* text;
  } cases[] = {{0, "Zero KB"},          {1, "1 byte"},      {532, "532 bytes"}, {1000, "1 KB"},
               {12345, "12 KB"},        {1500000, "1.5 MB"}, {2000000, "2 MB"},  {2250000000LL, "2.25 GB"}};
  for (const Case& c : cases) EXPECT_EQ(ShellToolbox::stringFromByteCount(c.count), c.text) << c.count;
}

TEST(ShellFolders, UnderTheDataRootAndRemovable) {
  test::TempDir root;
  const AppFolders folders = AppFolders::atRoot(root.path());
  EXPECT_EQ(ShellToolbox::CachesDirectory(folders), root.path() + "/Library/Caches");
  EXPECT_EQ(ShellToolbox::DocumentDirectory(folders), root.path() + "/Documents");
  EXPECT_EQ(ShellToolbox::LibraryDirectory(folders), root.path() + "/Library");
  EXPECT_EQ(ShellToolbox::PreferencePanesDirectory(folders), root.path() + "/Library/PreferencePanes");
  // The test has made no folder under the root itself, so asking for the path must already have
  // left the directory in place.
  EXPECT_TRUE(std::filesystem::is_directory(root.path() + "/Library/Caches"));

  std::string folder = ShellToolbox::CachesDirectory(folders) + "/game";
  test::writeFile(folder + "/a/b.txt", "x");
  // Removes the folder with everything in it, not just the files directly inside. The calls after
  // the check have no expectation of their own: they pass by returning without an exception.
  ShellToolbox::clearCachesWithFilePath(folder);
  EXPECT_FALSE(std::filesystem::exists(folder));
  ShellToolbox::clearCachesWithFilePath(folder);  // missing: ignored
  ShellToolbox::clearCachesWithFilePath("");
}

TEST(ShellAlert, ButtonsInOrderOnlyWhenTitled) {
  auto recorder = std::make_shared<RecordingOverlayPresenter>();
  int sure = 0, warning = 0;
  // Titles and callbacks come in the same order, so the empty second title and the null second
  // callback belong to the same button. That button is left out, which is why two remain and
  // pressing "取消" finds nothing.
  ShellToolbox::showAlert(recorder, "标题", "确定", "", "删除", ShellToolbox::AlertStyle::ActionSheet, [&] { ++sure; }, nullptr,
                       [&] { ++warning; });
  EXPECT_TRUE(recorder->alerts.empty());  // presented on the main loop
  // Nothing else runs the main loop here, so the test turns it itself until the alert arrives or
  // two seconds have passed.
  RunLoop::main().runUntil([&] { return !recorder->alerts.empty(); }, std::chrono::seconds(2));
  ASSERT_EQ(recorder->alerts.size(), 1u);
  const OverlayAlert& alert = recorder->alerts[0];
  EXPECT_EQ(alert.title, "标题");
  EXPECT_TRUE(alert.actionSheet);
  ASSERT_EQ(alert.buttons.size(), 2u);
  EXPECT_EQ(alert.buttons[0].title, "确定");
  EXPECT_EQ(alert.buttons[0].style, OverlayAlertButton::Style::Default);
  EXPECT_EQ(alert.buttons[1].title, "删除");
  EXPECT_EQ(alert.buttons[1].style, OverlayAlertButton::Style::Destructive);
  // The button is found by its title, and its callback has run by the time the call returns, so
  // the counters can be read at once.
  EXPECT_TRUE(recorder->pressButton("删除"));
  EXPECT_EQ(warning, 1);
  EXPECT_EQ(sure, 0);
  EXPECT_FALSE(recorder->pressButton("取消"));
}

TEST(ShellAlert, APresenterGoneBeforeTheAlertShowsShowsNothing) {
  auto recorder = std::make_shared<RecordingOverlayPresenter>();
  // Watches the presenter without owning it, so expired() tells whether the posted work still
  // holds a strong reference.
  std::weak_ptr<RecordingOverlayPresenter> watch = recorder;
  ShellToolbox::showAlert(recorder, "标题", "确定", "", "", ShellToolbox::AlertStyle::Alert, nullptr, nullptr, nullptr);
  recorder.reset();
  EXPECT_TRUE(watch.expired()) << "the posted alert does not keep its presenter";
  // The posted step runs and finds nobody to show on.
  bool ran = false;
  // Posted after the alert's step, so waiting for this one gives that step its turn while the test
  // is still there to see a failure.
  RunLoop::main().post([&] { ran = true; });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran; }, std::chrono::seconds(2)));
}

}  // namespace
}  // namespace vorel
