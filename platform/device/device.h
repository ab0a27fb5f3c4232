#pragma once
// Facts about the device the runtime reports to scripts: battery, screen
// brightness, clipboard, preferred languages, screen size and orientation,
// machine and system names, and the vendor identifier.
//
// Each program makes one Device where it is assembled and hands it down
// (the runtime's contexts and players take it from their parts, the window
// layer reports into it); a test makes its own. Each reading comes from the
// Linux machine (sysfs, the environment, uname) unless it was injected into
// the device: tests inject values, and the window layer reports the screen,
// orientation and clipboard it has. Any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/audio_session.h"
#include "platform/device/idle_timer.h"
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

struct ClipboardBackend {
  std::function<bool(const std::string&)> set;
  std::function<std::optional<std::string>()> get;
};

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

// The readings of one program's device, what its window layer reported,
// and its audio session and idle timer.
class Device {
 public:
  Device() = default;
  explicit Device(const Readings& injected) { injectReadings(injected); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // A machine without a battery runs on mains power and is reported as a
  // full battery.
  BatteryReading battery() const;

  // 0 to 1. Reads the backlight when there is one (1 otherwise); a value
  // set here is kept by this device and not written to the hardware.
  float screenBrightness() const;
  void setScreenBrightness(float value);  // clamped to 0..1

  // The clipboard: the window layer's back end when one is installed, else
  // a clipboard of this device's own. set gives false when there is none.
  bool setClipboardText(std::string_view text);
  std::optional<std::string> clipboardText() const;  // nothing when it holds no text
  void setClipboardBackend(ClipboardBackend backend);  // empty: back to the device's own

  // Language tags in order of preference ("en-GB", "zh-Hans-CN"): the
  // injected ones, else the environment's (environmentLanguages).
  std::vector<std::string> preferredLanguages() const;

  ScreenInfo screen() const;
  void setScreen(const ScreenInfo& info);  // the window layer reports its screen

  // The orientation set (by the window layer, or the page's meta); until
  // then landscape right for a screen wider than high, portrait otherwise.
  InterfaceOrientation orientation() const;
  void setOrientation(InterfaceOrientation value);

  std::string machineName() const;    // uname's machine ("x86_64")
  std::string systemName() const;     // uname's system ("Linux")
  std::string systemVersion() const;  // kPlatformSystemVersion
  bool isTablet() const;              // false: the runtime presents itself as a phone

  // A UUID string, the same for every launch of this application on this
  // machine (kept in the secure store of `folders`).
  std::string vendorIdentifier(const AppFolders& folders) const;

  // Adds to the injected readings (those not given stay); an injected
  // brightness drops one set before.
  void injectReadings(const Readings& readings);

  AudioSession& audioSession() { return audioSession_; }
  IdleTimer& idleTimer() { return idleTimer_; }

 private:
  mutable std::mutex mutex_;
  Readings injected_;
  std::optional<float> brightnessSet_;
  std::optional<ScreenInfo> screen_;
  std::optional<InterfaceOrientation> orientation_;
  std::optional<std::string> ownClipboard_;
  ClipboardBackend clipboardBackend_;
  mutable std::string vendorIdCache_;
  AudioSession audioSession_;
  IdleTimer idleTimer_;
};

// The device's audio session as a shared pointer that keeps the device
// alive (for what takes only the session: the audio engine, video).
inline std::shared_ptr<AudioSession> sharedAudioSession(const std::shared_ptr<Device>& device) {
  return std::shared_ptr<AudioSession>(device, &device->audioSession());
}

// The machine's own readings, read afresh at each call.
BatteryReading machineBattery();  // full on mains power
std::optional<float> machineBacklight();
// From $LANGUAGE, then $LC_ALL, $LC_MESSAGES, $LANG. Never empty ("en").
std::vector<std::string> environmentLanguages();

// The readers behind the defaults, open for tests.
BatteryReading readBatteryFromSysfs(const std::string& powerSupplyDir);
std::optional<float> readBacklightFromSysfs(const std::string& backlightDir);
std::vector<std::string> languagesFromEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                                                  const char* lang);
// "zh_CN.UTF-8" -> "zh-Hans-CN", "pt_BR" -> "pt-BR", "C" -> "".
std::string posixLocaleToLanguageTag(std::string_view locale);

}  // namespace vorel::device
