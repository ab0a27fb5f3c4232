/*
 * Answers questions about the device, its screen and system version, and tells a development build
 * from others. Most functions derive their result from the device object passed in, while the
 * build check reads a profile from the bundle. Nothing is cached here, so the calls need no order
 * and each one reads its source again.
 */
#include "runtime/core/device_info.h"

#include <pthread.h>
#include <rapidjson/document.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/property_list.h"
#include "runtime/core/util/file_util.h"

namespace vorel {
namespace {

// Reads a decimal number at text[pos], clamped to limit.
uint32_t readNumber(std::string_view text, size_t& pos, uint32_t limit, bool& found) {
  uint64_t value = 0;
  found = false;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    found = true;
    value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    // Clamping after each digit keeps a long run of digits from overflowing: with limit 255, "300"
    // goes 3, 30, 300 and ends as 255. The remaining digits are still consumed, so pos ends behind
    // the number.
    if (value > limit) value = limit;
    ++pos;
  }
  return static_cast<uint32_t>(value);
}

// The shorter side is the portrait width, whichever way the screen is
// turned and whichever way the view on it is.
std::pair<float, float> portraitSize(const device::Device& device) {
  device::ScreenInfo s = device.screen();
  return {std::min(s.width, s.height), std::max(s.width, s.height)};
}

}  // namespace

std::string getDeviceVendor() { return "Apple"; }
std::string getPlatformName() { return "ios"; }

std::string getDeviceModel(const device::Device& device) { return device.machineName(); }

std::string getSystemNameVersion(const device::Device& device) {
  return device.systemName() + " " + device.systemVersion();
}

std::string getCpuArch() {
  struct utsname names;
  if (uname(&names) != 0) return "unknown";
  // Both spellings of the 64-bit Arm machine name give one result; other names pass through
  // unchanged.
  if (strcmp(names.machine, "aarch64") == 0 || strcmp(names.machine, "arm64") == 0) return "arm64";
  return names.machine;
}

// Each part is clamped to its field, so a large one cannot spill into its neighbour and packed
// values compare in version order. "16.4.1" gives 0x10040001. Parsing stops at the first missing
// number and leaves the later parts 0, so "17" gives 0x11000000 and empty text gives 0.
uint32_t packSystemVersion(std::string_view text) {
  // Fields: 8 bits major, 8 bits minor, 16 bits patch.
  const uint32_t limits[3] = {0xFF, 0xFF, 0xFFFF};
  uint32_t parts[3] = {0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    bool found = false;
    parts[i] = readNumber(text, pos, limits[i], found);
    if (!found) break;
    // A single separator character of any kind.
    if (pos >= text.size()) break;
    ++pos;
  }
  return parts[0] << 24 | parts[1] << 16 | parts[2];
}

uint32_t getSystemVersion(const device::Device& device) { return packSystemVersion(device.systemVersion()); }

int getStatusBarOrientation(const device::Device& device) {
  switch (device.orientation()) {
    case device::InterfaceOrientation::LandscapeRight: return 1;
    case device::InterfaceOrientation::LandscapeLeft: return 3;
    default: return 0;
  }
}

std::string getVendorIdentifier(const device::Device& device, const AppFolders& folders) {
  return device.vendorIdentifier(folders);
}

void addVendorIdentifier(const device::Device& device, const AppFolders& folders, rapidjson::Value& object,
                         rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) {
  if (!object.IsObject()) return;
  std::string id = getVendorIdentifier(device, folders);
  // The constructor taking an allocator copies the text, so the member stays valid after id is
  // gone. AddMember does not look for an existing "idfv", so a second call on the same object adds
  // a duplicate.
  rapidjson::Value value(id.c_str(), static_cast<rapidjson::SizeType>(id.size()), allocator);
  object.AddMember("idfv", value, allocator);
}

float getPhysicalScreenWidth(const device::Device& device) { return portraitSize(device).first; }
float getPhysicalScreenHeight(const device::Device& device) { return portraitSize(device).second; }
int32_t hasScreenCutout(const device::Device& device) { return device.screen().hasCutout ? 1 : 0; }
float getCutoutWidth() { return 0.0f; }
float getCutoutHeight(const device::Device& device) { return device.screen().cutoutSize; }

bool provisioningAllowsDebugging(std::string_view bytes) {
  // The profile is a signed container with the property list inside as
  // plain ASCII.
  size_t start = bytes.find("<plist");
  if (start == std::string_view::npos) return false;
  size_t end = bytes.find("</plist>", start);
  if (end == std::string_view::npos) return false;
  // Moves past the closing tag so that the parser gets the whole element.
  end += strlen("</plist>");
  std::optional<PlistValue> plist = parsePropertyList(bytes.substr(start, end - start));
  if (!plist) return false;
  const PlistValue* entitlements = plist->find("Entitlements");
  if (!entitlements || entitlements->type != PlistValue::Type::Dict) return false;
  const PlistValue* allow = entitlements->find("get-task-allow");
  // A missing key or a value that is not a number counts as false, like every earlier failure
  // here.
  return allow && allow->isNumber() && allow->numberAsBool();
}

bool isDevelopmentBuild(const std::string& bundle) {
  ByteBuffer profile = readBundleFile(bundle, "embedded.mobileprovision");
  // Without a readable, non-empty profile the build does not count as a development one.
  if (profile.empty()) return false;
  return provisioningAllowsDebugging(
      std::string_view(reinterpret_cast<const char*>(profile.data()), static_cast<size_t>(profile.size())));
}

void setThreadName(const char* name) {
  if (name == nullptr) return;
  char shortName[16];
  // Copies at most 15 characters, cutting longer names. strncpy writes no terminator when the name
  // fills that space, so the next line sets it.
  strncpy(shortName, name, sizeof shortName - 1);
  shortName[sizeof shortName - 1] = '\0';
  pthread_setname_np(pthread_self(), shortName);
}

}  // namespace vorel
