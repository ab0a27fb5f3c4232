#pragma once
// Facts about the device the runtime reports to scripts: battery, screen
// brightness, clipboard, preferred languages, screen size and orientation,
// machine and system names, and the vendor identifier.
//
// Each reading comes from the Linux machine (sysfs, the environment,
// uname) unless it was injected: tests inject values, and the window layer
// reports the screen, orientation and clipboard it has. Any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/paths.h"

namespace vorel::device {

enum class BatteryState { Unknown, Unplugged, Charging, Full };

struct BatteryReading {
  float level = -1.0f;  // 0 to 1; -1 when unknown
  BatteryState state = BatteryState::Unknown;
};

// The screen as the window shows it, in points; scale is pixels per point.
struct ScreenInfo {
  float width = 0.0f;
  float height = 0.0f;
  float scale = 1.0f;
  bool hasCutout = false;
  float cutoutSize = 0.0f;
};

// The numbers follow the interface orientations of phone systems.
enum class InterfaceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeRight = 3,  // home button on the right
  LandscapeLeft = 4,   // home button on the left
};

// The system version this platform layer reports. It stands for the level
// of platform services the layer provides (typed arrays in the script
// engine and the like), not the kernel's version.
inline constexpr const char* kPlatformSystemVersion = "13.0";

// A machine without a battery runs on mains power and is reported as a
// full battery.
BatteryReading battery();

// 0 to 1. Reads the backlight when there is one (1 otherwise); a value set
// here is kept for the process and not written to the hardware.
float screenBrightness();
void setScreenBrightness(float value);  // clamped to 0..1

// The clipboard: the window layer's back end when one is installed, else a
// clipboard inside the process. set gives false when there is none.
bool setClipboardText(std::string_view text);
std::optional<std::string> clipboardText();  // nothing when it holds no text

struct ClipboardBackend {
  std::function<bool(const std::string&)> set;
  std::function<std::optional<std::string>()> get;
};
void setClipboardBackend(ClipboardBackend backend);  // empty: back to the process clipboard

// Language tags in order of preference ("en-GB", "zh-Hans-CN"), from
// $LANGUAGE, then $LC_ALL, $LC_MESSAGES, $LANG. Never empty ("en").
std::vector<std::string> preferredLanguages();

ScreenInfo screen();
void setScreen(const ScreenInfo& info);  // the window layer reports its screen

// The orientation set by the window layer; until then landscape right for a
// screen wider than high, portrait otherwise.
InterfaceOrientation orientation();
void setOrientation(InterfaceOrientation value);

std::string machineName();    // uname's machine ("x86_64")
std::string systemName();     // uname's system ("Linux")
std::string systemVersion();  // kPlatformSystemVersion
bool isTablet();              // false: the runtime presents itself as a phone

// A UUID string, the same for every launch of this application on this
// machine (kept in the secure store of `folders`).
std::string vendorIdentifier(const AppFolders& folders);

// Injected readings replace the machine's.
struct Readings {
  std::optional<BatteryReading> battery;
  std::optional<float> brightness;
  std::optional<std::vector<std::string>> languages;
  std::optional<std::string> machineName;
  std::optional<std::string> systemName;
  std::optional<std::string> systemVersion;
  std::optional<std::string> vendorIdentifier;
  std::optional<bool> tablet;
  std::optional<bool> clipboardAvailable;  // false: no clipboard at all
};
void injectReadings(const Readings& readings);
// Drops injected readings, the set brightness, screen, orientation and the
// process clipboard.
void resetReadings();

// The readers behind the defaults, open for tests.
BatteryReading readBatteryFromSysfs(const std::string& powerSupplyDir);
std::optional<float> readBacklightFromSysfs(const std::string& backlightDir);
std::vector<std::string> languagesFromEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                                                  const char* lang);
// "zh_CN.UTF-8" -> "zh-Hans-CN", "pt_BR" -> "pt-BR", "C" -> "".
std::string posixLocaleToLanguageTag(std::string_view locale);

}  // namespace vorel::device
