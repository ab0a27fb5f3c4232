/*
 * Answers questions about the machine for one program, taking an injected or reported value first
 * and the Linux machine's own reading last. The free functions parse sysfs files and locale
 * variables and take their paths or texts as arguments, while the machine and environment wrappers
 * supply the real ones. Device methods look at their stored values under one mutex, and most
 * release it before touching files or calling a clipboard back end. The vendor identifier is the
 * exception: it is loaded or made entirely under the lock, then cached.
 */
#include "platform/device/device.h"

#include <dirent.h>
#include <openssl/rand.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/secure_store.h"

namespace vorel::device {
namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// Sysfs attributes end with a newline, so without the trim neither the comparison with "Battery"
// nor the digits-only check in parseCount would succeed. A file that can't be read stays distinct
// from an empty one.
std::optional<std::string> readSmallFile(const std::string& path) {
  std::optional<std::string> text = fileops::readFile(path);
  if (!text) return std::nullopt;
  return trimmed(*text);
}

// A whole non-negative decimal number, nothing else.
std::optional<long> parseCount(const std::optional<std::string>& text) {
  // The length cap keeps the value within a 64-bit long, so strtol can't overflow: twelve digits
  // give at most 999999999999.
  if (!text || text->empty() || text->size() > 12) return std::nullopt;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return strtol(text->c_str(), nullptr, 10);
}

std::vector<std::string> subfolders(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Entry types are not looked at, so the symbolic links that sysfs uses for its devices are
    // kept as well.
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  // readdir promises no order. Sorting makes the callers, which take the first usable entry,
  // choose the same device each time: BAT0 before BAT1.
  std::sort(names.begin(), names.end());
  return names;
}

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || (c >= '0' && c <= '9'); }

std::string newUuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    logMessage(LOG_ERROR, "no random bytes for a device identifier");
    return std::string();
  }
  // The masks replace only the marker bits and keep the rest random: 0xAB in b[6] becomes 0x4B,
  // and 0xFF in b[8] becomes 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 dashes and the terminating zero.
  char text[37];
  snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
           b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

// Checks the 8-4-4-4-12 shape that newUuid writes, in either letter case. Version and variant bits
// are not examined, so a stored identifier of another version is accepted too.
bool looksLikeUuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Fails both for a missing dash at the four positions and for a dash anywhere else.
    if (dash != (s[i] == '-')) return false;
    if (!dash && !isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

std::string unameMachine() {
  struct utsname names;
  if (uname(&names) != 0) return "unknown";
  return names.machine;
}

std::string unameSystem() {
  struct utsname names;
  if (uname(&names) != 0) return "Linux";
  return names.sysname;
}

}  // namespace

// The first battery that belongs to the machine decides the whole reading; several batteries are
// not combined. With none, or no such folder, the default comes back: level -1 and state Unknown.
BatteryReading readBatteryFromSysfs(const std::string& powerSupplyDir) {
  for (const std::string& name : subfolders(powerSupplyDir)) {
    std::string dir = powerSupplyDir + "/" + name;
    if (readSmallFile(dir + "/type").value_or("") != "Battery") continue;
    // Batteries of a mouse or a keyboard say scope "Device"; they are not
    // the machine's.
    if (readSmallFile(dir + "/scope").value_or("") == "Device") continue;
    BatteryReading reading;
    if (std::optional<long> capacity = parseCount(readSmallFile(dir + "/capacity"))) {
      // A capacity of 87 gives 0.87, and anything above 100 counts as 100. If the file is missing
      // or not a number, the level stays -1 while the status is still read.
      reading.level = static_cast<float>(std::min(*capacity, 100L)) / 100.0f;
    }
    std::string status = readSmallFile(dir + "/status").value_or("");
    if (status == "Charging") {
      reading.state = BatteryState::Charging;
    } else if (status == "Full") {
      reading.state = BatteryState::Full;
    } else if (status == "Discharging" || status == "Not charging") {
      // Any other status text, or none, leaves the state Unknown.
      reading.state = BatteryState::Unplugged;
    }
    return reading;
  }
  return BatteryReading{};
}

std::optional<float> readBacklightFromSysfs(const std::string& backlightDir) {
  for (const std::string& name : subfolders(backlightDir)) {
    std::string dir = backlightDir + "/" + name;
    std::optional<long> value = parseCount(readSmallFile(dir + "/brightness"));
    std::optional<long> max = parseCount(readSmallFile(dir + "/max_brightness"));
    // An entry lacking either number is passed over in favour of the next, and a maximum of 0 is
    // refused because it is the divisor. For example, 300 of 1200 gives 0.25.
    if (!value || !max || *max <= 0) continue;
    return std::clamp(static_cast<float>(*value) / static_cast<float>(*max), 0.0f, 1.0f);
  }
  return std::nullopt;
}

std::string posixLocaleToLanguageTag(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  size_t cut = locale.find_first_of(".@");
  // Whichever of codeset and modifier comes first ends the useful part: "de_DE@euro" becomes
  // "de_DE".
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  if (locale.empty() || locale == "C" || locale == "POSIX") return std::string();
  std::string_view language = locale.substr(0, locale.find('_'));
  std::string_view region;
  // The language is shorter than the locale only when an underscore was found. Adding 1 steps over
  // it, and "pt_" yields an empty region.
  if (language.size() < locale.size()) region = locale.substr(language.size() + 1);
  if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), isAsciiAlpha)) {
    return std::string();
  }
  // A malformed region costs only itself: "en_LATIN" still gives "en", whereas a malformed
  // language above rejects the whole entry.
  if (!region.empty() && (region.size() > 3 || !std::all_of(region.begin(), region.end(), isAsciiAlnum))) {
    region = {};
  }
  std::string tag;
  for (char c : language) tag += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // "zh_TW" becomes "zh-Hant-TW", and plain "zh" becomes "zh-Hans" with no region after it.
  if (tag == "zh") {
    // Chinese tags carry the script, as phone systems report them.
    bool traditional = region == "TW" || region == "HK" || region == "MO";
    tag += traditional ? "-Hant" : "-Hans";
  }
  if (!region.empty()) {
    tag += '-';
    for (char c : region) tag += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  return tag;
}

std::vector<std::string> languagesFromEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                                                  const char* lang) {
  std::vector<std::string> tags;
  auto add = [&](std::string_view entry) {
    std::string tag = posixLocaleToLanguageTag(entry);
    // Keeps the first position of a repeated tag. LANGUAGE "pt_BR:en" with LANG "pt_BR.UTF-8"
    // gives "pt-BR", "en", not a second "pt-BR". Empty entries between colons yield no tag and
    // vanish here.
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  };
  if (language && *language) {
    std::string_view rest(language);
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      // The last entry has no colon after it; substr above has then already taken all that was
      // left.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // The locale in effect: the first of these that is set.
  for (const char* value : {lcAll, lcMessages, lang}) {
    // The first variable set ends the search even when it yields no tag, so LC_ALL "C" hides a
    // LANG of "de_DE" and the list may fall back to "en".
    if (value && *value) {
      add(value);
      break;
    }
  }
  if (tags.empty()) tags.push_back("en");
  return tags;
}

BatteryReading machineBattery() {
  BatteryReading reading = readBatteryFromSysfs("/sys/class/power_supply");
  // Both figures must be unknown before mains power is assumed. A battery whose capacity can't be
  // read but whose status is known keeps level -1.
  if (reading.level < 0.0f && reading.state == BatteryState::Unknown) {
    reading.level = 1.0f;
    reading.state = BatteryState::Full;
  }
  return reading;
}

std::optional<float> machineBacklight() { return readBacklightFromSysfs("/sys/class/backlight"); }

std::vector<std::string> environmentLanguages() {
  return languagesFromEnvironment(getenv("LANGUAGE"), getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG"));
}

BatteryReading Device::battery() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock covers only the injected value; the sysfs files are read after it is released, so
    // other callers don't wait for them.
    if (injected_.battery) return *injected_.battery;
  }
  return machineBattery();
}

float Device::screenBrightness() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A value set by the program beats an injected one. injectReadings clears it when it brings a
    // brightness, so the later of the two calls wins.
    if (brightnessSet_) return *brightnessSet_;
    if (injected_.brightness) return *injected_.brightness;
  }
  return machineBacklight().value_or(1.0f);
}

void Device::setScreenBrightness(float value) {
  // clamp would let NaN through, since its comparisons with NaN are all false.
  if (std::isnan(value)) value = 0.0f;
  std::lock_guard<std::mutex> lock(mutex_);
  brightnessSet_ = std::clamp(value, 0.0f, 1.0f);
}

bool Device::setClipboardText(std::string_view text) {
  ClipboardBackend backend;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Comparing the optional itself means that only an injected false matches; with nothing
    // injected the clipboard counts as available.
    if (injected_.clipboardAvailable == false) return false;
    if (!clipboardBackend_.set) {
      ownClipboard_ = std::string(text);
      return true;
    }
    // The copy keeps the functions alive for the call even if another thread replaces the back end
    // meanwhile.
    backend = clipboardBackend_;
  }
  // Outside the lock: the back end may ask the device.
  return backend.set(std::string(text));
}

std::optional<std::string> Device::clipboardText() const {
  ClipboardBackend backend;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (injected_.clipboardAvailable == false) return std::nullopt;
    if (!clipboardBackend_.get) return ownClipboard_;
    backend = clipboardBackend_;
  }
  return backend.get();
}

void Device::setClipboardBackend(ClipboardBackend backend) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Text in the device's own clipboard is left alone, so it can be read again once an empty back
  // end is installed.
  clipboardBackend_ = std::move(backend);
}

std::vector<std::string> Device::preferredLanguages() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An injected empty list counts as not injected, which keeps the result from ever being empty.
    if (injected_.languages && !injected_.languages->empty()) return *injected_.languages;
  }
  return environmentLanguages();
}

ScreenInfo Device::screen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.value_or(ScreenInfo{});
}

void Device::setScreen(const ScreenInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_ = info;
}

InterfaceOrientation Device::orientation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (orientation_) return *orientation_;
  ScreenInfo s = screen_.value_or(ScreenInfo{});
  // A square screen, or one not yet reported (0 by 0), counts as portrait.
  return s.width > s.height ? InterfaceOrientation::LandscapeRight : InterfaceOrientation::Portrait;
}

void Device::setOrientation(InterfaceOrientation value) {
  std::lock_guard<std::mutex> lock(mutex_);
  orientation_ = value;
}

std::string Device::machineName() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (injected_.machineName) return *injected_.machineName;
  }
  return unameMachine();
}

std::string Device::systemName() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (injected_.systemName) return *injected_.systemName;
  }
  return unameSystem();
}

std::string Device::systemVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return injected_.systemVersion.value_or(kPlatformSystemVersion);
}

bool Device::isTablet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return injected_.tablet.value_or(false);
}

// The lock is held through the store's read and write, so two threads asking at once can't each
// make an identifier.
std::string Device::vendorIdentifier(const AppFolders& folders) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (injected_.vendorIdentifier) return *injected_.vendorIdentifier;
  if (!vendorIdCache_.empty()) return vendorIdCache_;
  // One identifier per application and machine, kept across launches.
  const std::string service = folders.appName() + ".device";
  const std::string account = "identifierForVendor";
  std::optional<std::string> stored = secureStoreGet(folders, service, account);
  // A stored value of the wrong shape is treated as absent and replaced by a new one.
  if (stored && looksLikeUuid(*stored)) {
    vendorIdCache_ = *stored;
    return *stored;
  }
  std::string made = newUuid();
  // Failure is not cached, so the next call tries again.
  if (made.empty()) return made;
  if (!secureStoreSet(folders, service, account, made)) {
    logMessage(LOG_WARNING, "device identifier could not be stored; it will differ at the next launch");
  }
  // Cached even when storing failed, so this device keeps giving the same answer while it lives.
  vendorIdCache_ = made;
  return made;
}

void Device::injectReadings(const Readings& readings) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the fields that are given overwrite; an earlier injected value can be replaced this way
  // but not withdrawn.
  Readings& r = injected_;
  if (readings.battery) r.battery = readings.battery;
  if (readings.brightness) {
    r.brightness = readings.brightness;
    brightnessSet_.reset();
  }
  if (readings.languages) r.languages = readings.languages;
  if (readings.machineName) r.machineName = readings.machineName;
  if (readings.systemName) r.systemName = readings.systemName;
  if (readings.systemVersion) r.systemVersion = readings.systemVersion;
  if (readings.vendorIdentifier) r.vendorIdentifier = readings.vendorIdentifier;
  if (readings.tablet) r.tablet = readings.tablet;
  if (readings.clipboardAvailable) r.clipboardAvailable = readings.clipboardAvailable;
}

}  // namespace vorel::device
