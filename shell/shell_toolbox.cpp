/*
 * Stateless helpers for the shell: time stamps and date text, size and number formatting, pattern
 * checks, device model names and a queued alert. The text checks share one matcher that keeps
 * compiled patterns per thread, and the date text rests on a day count that needs no time zone.
 * Measuring and alerts are passed on to the overlay presenter, the alert by way of the main run
 * loop.
 */
#include "shell/shell_toolbox.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <regex>
#include <utility>
#include <vector>

#include "platform/device/device.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/overlay_presenter.h"
#include "runtime/core/util/text_codec.h"

namespace vorel {

namespace {

bool matchesWhole(const std::string& text, const char* pattern) {
  // The patterns are fixed and valid; a text that the engine cannot walk
  // (too deep a backtrack) counts as no match.
  try {
    // Each thread has its own list, so no lock is needed and a pattern is compiled once per
    // thread. The lookup compares addresses, not characters: pass string literals, since a pattern
    // built in a reused buffer would find the regex compiled for its earlier content.
    static thread_local std::vector<std::pair<const char*, std::regex>> compiled;
    for (auto& [source, regex] : compiled) {
      if (source == pattern) return std::regex_match(text, regex);
    }
    compiled.emplace_back(pattern, std::regex(pattern, std::regex::ECMAScript));
    return std::regex_match(text, compiled.back().second);
  } catch (const std::regex_error&) {
    return false;
  }
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March so that a leap day falls at its end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years too: year -1 gives era -1, where plain division would give 0
  // and make the year of the era negative.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March counts as month 0 and February as 11. For 1970-01-01 this gives (153 * 10 + 2) / 5 + 1 -
  // 1 = 306 in year 1969, so doe is 135080, and 4 * 146097 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// One display name and the machine names that share it. The pointers are not owned, so rows must
// be filled with string literals.
struct ModelRow {
  std::vector<const char*> machines;
  const char* name;
};

const std::vector<ModelRow>& modelTable() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<ModelRow> table = {
      {{"iPhone1,1"}, "iPhone 2G"},
      {{"iPhone1,2"}, "iPhone 3G"},
      {{"iPhone2,1"}, "iPhone 3GS"},
      {{"iPhone3,1", "iPhone3,2", "iPhone3,3"}, "iPhone 4"},
      {{"iPhone4,1"}, "iPhone 4S"},
      {{"iPhone5,1", "iPhone5,2"}, "iPhone 5"},
      {{"iPhone5,3", "iPhone5,4"}, "iPhone 5c"},
      {{"iPhone6,1", "iPhone6,2"}, "iPhone 5s"},
      {{"iPhone7,2"}, "iPhone 6"},
      {{"iPhone7,1"}, "iPhone 6 Plus"},
      {{"iPhone8,1"}, "iPhone 6s"},
      {{"iPhone8,2"}, "iPhone 6s Plus"},
      {{"iPhone8,3", "iPhone8,4"}, "iPhone SE"},
      {{"iPhone9,1"}, "iPhone 7"},
      {{"iPhone9,2"}, "iPhone 7 Plus"},
      {{"iPhone10,1", "iPhone10,4"}, "iPhone 8"},
      {{"iPhone10,2", "iPhone10,5"}, "iPhone 8 Plus"},
      {{"iPhone10,3", "iPhone10,6"}, "iPhone X"},
      {{"iPhone11,2"}, "iPhone XS"},
      {{"iPhone11,4", "iPhone11,6"}, "iPhone XS Max"},
      {{"iPhone11,8"}, "iPhone XR"},
      {{"iPod1,1"}, "iPod Touch"},
      {{"iPod2,1"}, "iPod Touch 2G"},
      {{"iPod3,1"}, "iPod Touch 3G"},
      {{"iPod4,1"}, "iPod Touch 4G"},
      {{"iPod5,1"}, "iPod Touch 5G"},
      {{"iPod7,1"}, "iPod Touch 6G"},
      {{"iPad1,1"}, "iPad"},
      {{"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}, "iPad 2"},
      {{"iPad3,1", "iPad3,2", "iPad3,3"}, "iPad 3"},
      {{"iPad3,4", "iPad3,5", "iPad3,6"}, "iPad 4"},
      {{"iPad6,11", "iPad6,12"}, "iPad 5"},
      {{"iPad7,5", "iPad7,6"}, "iPad 6"},
      {{"iPad6,3", "iPad6,4"}, "iPad Pro 9.7 inch"},
      {{"iPad6,7", "iPad6,8"}, "iPad Pro 12.9 inch"},
      {{"iPad7,1", "iPad7,2"}, "iPad Pro 12.9 inch 2"},
      {{"iPad7,3", "iPad7,4"}, "iPad Pro 10.5 inch"},
      {{"iPad4,1", "iPad4,2", "iPad4,3"}, "iPad Air"},
      {{"iPad5,3", "iPad5,4"}, "iPad Air2"},
      {{"iPad2,5", "iPad2,6", "iPad2,7"}, "iPad mini 1G"},
      {{"iPad4,4", "iPad4,5", "iPad4,6"}, "iPad mini 2"},
      {{"iPad4,7", "iPad4,8", "iPad4,9"}, "iPad mini 3"},
      {{"iPad5,1", "iPad5,2"}, "iPad mini 4"},
      {{"i386", "x86_64"}, "iPhone Simulator"},
  };
  return table;
}

std::string formatFraction(double value, int decimals) {
  char text[64];
  snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string result = text;
  // Zeros are stripped only behind a decimal point: 1.50 becomes "1.5" and 2.00 becomes "2", while
  // "100" made with no decimals keeps its zeros.
  if (result.find('.') != std::string::npos) {
    while (!result.empty() && result.back() == '0') result.pop_back();
    if (!result.empty() && result.back() == '.') result.pop_back();
  }
  return result;
}

}  // namespace

std::string ShellToolbox::clockTimeWithMilliseconds() {
  auto now = Clock::now();
  time_t seconds = Clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // The remainder takes the sign of the count, so a clock set before 1970 gives a negative value
  // that must be brought into 0..999.
  if (millis < 0) millis += 1000;
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[32];
  snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
           static_cast<int>(millis));
  return text;
}

std::string ShellToolbox::currentTime() {
  time_t seconds = time(nullptr);
  struct tm local {};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return weekYearDateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string ShellToolbox::weekYearDateText(int year, int month, int day) {
  // Weeks run Sunday to Saturday and week 1 is the one holding January 1st:
  // a day belongs to the next year's week 1 when the Saturday ending its
  // week already lies in the next year.
  int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Sunday is 0. The first remainder is negative before 1970, so 7 is added: for day -1 it is (-1
  // + 7 + 4) % 7 = 3, a Wednesday.
  int weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday (4)
  int64_t saturday = days + (6 - weekday);
  int weekYear = year;
  // Only December can move on, as the Saturday is at most six days ahead. 2024-12-30 is a Monday
  // whose Saturday is 2025-01-04, so the text is "2025-12-30"; January days already lie in their
  // own year's weeks.
  if (month == 12 && saturday >= daysFromCivil(year + 1, 1, 1)) weekYear = year + 1;
  char text[32];
  snprintf(text, sizeof text, "%04d-%02d-%02d", weekYear, month, day);
  return text;
}

double ShellToolbox::getTimeStampWithDate(Clock::time_point date) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count();
  // A double holds whole numbers exactly up to 2^53, about 9.0e15, so present-day microsecond
  // counts lose nothing.
  return static_cast<double>(micros);
}

ShellToolbox::Clock::time_point ShellToolbox::getDateWithTimeStamp(double stamp) {
  double seconds = stamp * 0.001 * 0.001;
  // The cast cuts the value to the clock's own tick, so a stamp need not come back bit for bit.
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

int64_t ShellToolbox::secondsSinceTimeStamp(double stamp) {
  // A stamp in the future gives a negative result: 1.9 seconds ahead becomes -1.
  std::chrono::duration<double> elapsed = Clock::now() - getDateWithTimeStamp(stamp);
  return static_cast<int64_t>(std::trunc(elapsed.count()));
}

std::string ShellToolbox::stringFromByteCount(int64_t count) {
  if (count == 0) return "Zero KB";
  bool negative = count < 0;
  // The sign is removed in floating point because negating the smallest int64_t would overflow.
  double value = std::fabs(static_cast<double>(count));
  std::string sign = negative ? "-" : "";
  if (value < 1000) return sign + std::to_string(static_cast<int64_t>(value)) + (value == 1 ? " byte" : " bytes");
  static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  static const int decimals[] = {0, 1, 2, 2, 2, 2};
  int unit = 0;
  value /= 1000;
  // Stopping at unit 5 keeps the index inside both tables; the largest int64_t ends there as "9.22
  // EB". 1500000 starts as 1500 KB, is divided once more and prints as "1.5 MB".
  while (value >= 1000 && unit < 5) {
    value /= 1000;
    ++unit;
  }
  return sign + formatFraction(value, decimals[unit]) + " " + units[unit];
}

std::string ShellToolbox::LibraryDirectory(const AppFolders& folders) { return folders.library(); }
std::string ShellToolbox::DocumentDirectory(const AppFolders& folders) { return folders.documents(); }
std::string ShellToolbox::PreferencePanesDirectory(const AppFolders& folders) {
  return folders.library() + "/PreferencePanes";
}
std::string ShellToolbox::CachesDirectory(const AppFolders& folders) { return folders.caches(); }

void ShellToolbox::clearCachesWithFilePath(const std::string& path) {
  if (path.empty()) return;
  std::error_code error;
  // Deletes the path itself with everything below it, so a cleared folder must be made again
  // before use. The error_code form reports file system failures without throwing.
  std::filesystem::remove_all(path, error);
}

bool ShellToolbox::isAllNumber(const std::string& text) {
  // The pattern's star would accept an empty text, so that case is refused first.
  if (text.empty()) return false;
  return matchesWhole(text, "[0-9]*");
}

bool ShellToolbox::isMobileNumber(const std::string& text) {
  // An optional 0, a prefix from 13 to 19 and nine more digits: 11 digits, or 12 with the leading
  // 0. Spaces, hyphens and a country code do not match.
  return matchesWhole(text, "^0?(13|14|15|16|17|18|19)[0-9]{9}$");
}

bool ShellToolbox::isIdentityCardNumber(const std::string& text) {
  return matchesWhole(text, "^[1-9]\\d{5}[1-9]\\d{3}((0\\d)|(1[0-2]))(([0|1|2]\\d)|3[0-1])\\d{3}([0-9]|[X|x])");
}

bool ShellToolbox::isIdentityHKCardNumber(const std::string& text) {
  // One or two capitals, six digits, then a digit or A with or without parentheses: both
  // "A123456(7)" and "A1234567" match.
  return matchesWhole(text, "^[A-Z]{1,2}[0-9]{6}\\(?[0-9A]\\)?$");
}

bool ShellToolbox::isPassportNumber(const std::string& text) {
  return matchesWhole(text,
                      "^1[45][0-9]{7}|([P|p|S|s]\\d{7})|([S|s|G|g]\\d{8})|([Gg|Tt|Ss|Ll|Qq|Dd|Aa|Ff]\\d{8})|([H|h|M|m]"
                      "\\d{8,10})$");
}

bool ShellToolbox::isStrongPassword(const std::string& text) {
  // The three lookaheads consume nothing and each demands one kind of character; the final class
  // then sets the length and allows only ASCII letters and digits. "Abc123" passes, "abc123" lacks
  // a capital and "Abc_123" has a symbol.
  return matchesWhole(text, "(?=.*[A-Z])(?=.*[a-z])(?=.*[0-9])[a-zA-Z0-9]{6,20}");
}

OverlaySize ShellToolbox::sizeWithText(OverlayPresenter& presenter, const std::string& text, double fontSize,
                                       OverlaySize maxSize) {
  return presenter.measureText(text, fontSize, maxSize);
}

std::string ShellToolbox::trimTrailingZeros(const std::string& text) {
  // Without a point the zeros are part of the whole number and must stay. With one, "0.0" loses
  // its last zero, then the point, and gives "0".
  if (text.find('.') == std::string::npos) return text;
  std::string result = text;
  size_t limit = text.size();
  for (size_t i = 0; i < limit && !result.empty() && result.back() == '0'; ++i) result.pop_back();
  if (!result.empty() && result.back() == '.') result.pop_back();
  return result;
}

int ShellToolbox::lengthForText(const std::string& text) {
  std::u16string units = utf8ToUtf16String(text);
  int count = 0;
  for (char16_t unit : units) {
    // Each half of a unit counts by itself: "A" (0x0041) adds 1 and U+4E2D adds 2, but U+4E00 adds
    // 1 because its low byte is zero. A character outside the basic plane is two units, so U+1F600
    // (D83D DE00) adds 3.
    if (unit & 0xFF) ++count;
    if (unit >> 8) ++count;
  }
  return count;
}

std::string ShellToolbox::getCurrentDeviceModel(const device::Device& device) {
  return deviceModelForMachineName(device.machineName());
}

std::string ShellToolbox::deviceModelForMachineName(const std::string& machine) {
  for (const ModelRow& row : modelTable()) {
    for (const char* name : row.machines) {
      // Compares the whole name, case included, so a machine without a row here shows its raw
      // name.
      if (machine == name) return row.name;
    }
  }
  return machine;
}

void ShellToolbox::showAlert(const std::shared_ptr<OverlayPresenter>& presenter, const std::string& title, const std::string& sureMessage, const std::string& cancelMessage,
                          const std::string& warningMessage, AlertStyle style, std::function<void()> sureHandler,
                          std::function<void()> cancelHandler, std::function<void()> warningHandler) {
  OverlayAlert alert;
  alert.title = title;
  alert.actionSheet = style == AlertStyle::ActionSheet;
  // A handler travels only with its button; when the title is empty the handler is dropped and
  // never called.
  if (!sureMessage.empty()) {
    alert.buttons.push_back({sureMessage, OverlayAlertButton::Style::Default, std::move(sureHandler)});
  }
  if (!cancelMessage.empty()) {
    alert.buttons.push_back({cancelMessage, OverlayAlertButton::Style::Cancel, std::move(cancelHandler)});
  }
  if (!warningMessage.empty()) {
    alert.buttons.push_back({warningMessage, OverlayAlertButton::Style::Destructive, std::move(warningHandler)});
  }
  // The queued block holds the presenter weakly, so a waiting alert does not keep it alive. If it
  // is gone by then, nothing is shown and no handler is called from here.
  RunLoop::main().post([weak = std::weak_ptr<OverlayPresenter>(presenter), alert = std::move(alert)] {
    if (std::shared_ptr<OverlayPresenter> shown = weak.lock()) shown->presentAlert(alert);
  });
}

}  // namespace vorel
