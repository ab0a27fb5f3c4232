#pragma once
// Class operations the shell leans on: time stamps, folders, text checks,
// the device model's display name and a button alert.
//
// A shell time stamp is the number of microseconds since 1970 as a whole
// number, carried in a double. Any thread, except showAlert (main thread
// presentation, queued).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/overlay_presenter.h"

namespace vorel {

namespace device {
class Device;
}

class AppFolders;

class ShellToolbox {
 public:
  using Clock = std::chrono::system_clock;

  // The current local time as "HH:mm:ss.SSS" (the debug line's stamp).
  static std::string clockTimeWithMilliseconds();
  // The current local date as "YYYY-MM-dd": the year is the week-based one
  // (weeks from Sunday, week 1 holds January 1st), so the last days of
  // December may carry the next year.
  static std::string currentTime();
  // The same for a given civil date (month 1..12).
  static std::string weekYearDateText(int year, int month, int day);

  // Whole microseconds since 1970 (the fraction dropped).
  static double getTimeStampWithDate(Clock::time_point date);
  static double nowTimeStamp() { return getTimeStampWithDate(Clock::now()); }
  // The date stamp x 0.001 x 0.001 seconds after 1970.
  static Clock::time_point getDateWithTimeStamp(double stamp);
  // Whole seconds from the stamp to now, rounded toward zero.
  static int64_t secondsSinceTimeStamp(double stamp);

  // A byte count in the file style: "Zero KB", "1 byte", "532 bytes",
  // "12 KB", "1.5 MB", "2.25 GB" (powers of 1000).
  static std::string stringFromByteCount(int64_t count);

  // The application's folders (created on demand).
  static std::string LibraryDirectory(const AppFolders& folders);
  static std::string DocumentDirectory(const AppFolders& folders);
  static std::string PreferencePanesDirectory(const AppFolders& folders);
  static std::string CachesDirectory(const AppFolders& folders);
  // Removes the file or folder; errors are ignored.
  static void clearCachesWithFilePath(const std::string& path);

  // Whole-text pattern checks.
  static bool isAllNumber(const std::string& text);  // false when empty
  static bool isMobileNumber(const std::string& text);
  static bool isIdentityCardNumber(const std::string& text);
  static bool isIdentityHKCardNumber(const std::string& text);
  static bool isPassportNumber(const std::string& text);
  static bool isStrongPassword(const std::string& text);

  // The bounding size of the text laid out in a bold system font of that
  // size within maxSize, as the presenter measures it.
  static OverlaySize sizeWithText(OverlayPresenter& presenter, const std::string& text, double fontSize,
                                  OverlaySize maxSize);

  // "1.500" -> "1.5", "2.000" -> "2", "100" -> "100".
  static std::string trimTrailingZeros(const std::string& text);
  // Non-zero bytes of the text in UTF-16: ASCII counts 1, most Chinese
  // characters 2. Text that is not UTF-8 counts its valid part.
  static int lengthForText(const std::string& text);

  // The display name of this machine's model.
  static std::string getCurrentDeviceModel(const device::Device& device);
  // The display name of a hardware machine name; unknown names unchanged.
  static std::string deviceModelForMachineName(const std::string& machine);

  enum class AlertStyle { Alert, ActionSheet };
  // An alert with the title and, each only when its title is not empty and
  // in this order, the buttons sure (default), cancel and warning
  // (destructive); presented on the main run loop by the presenter, when
  // it still lives then.
  static void showAlert(const std::shared_ptr<OverlayPresenter>& presenter, const std::string& title, const std::string& sureMessage, const std::string& cancelMessage,
                        const std::string& warningMessage, AlertStyle style, std::function<void()> sureHandler,
                        std::function<void()> cancelHandler, std::function<void()> warningHandler);
};

}  // namespace vorel
