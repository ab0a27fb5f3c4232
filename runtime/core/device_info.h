#pragma once
// Device and system facts for the system information that scripts ask for,
// the development-build flag and thread naming. The facts come from the
// platform layer (platform/device), where tests inject them. Any thread.

#include <rapidjson/fwd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

namespace device {
class Device;
}

class AppFolders;

// What the runtime presents itself as to games and their servers. Scripts
// and servers branch on these names, so they stay those of the phone
// runtime the games were made for.
std::string getDeviceVendor();    // "Apple"
std::string getPlatformName();    // "ios"

std::string getDeviceModel(const device::Device& device);        // the machine name (uname's machine)
std::string getSystemNameVersion(const device::Device& device);  // system name, a space, system version
std::string getCpuArch();            // "arm64" or the machine's architecture

// The device's system version packed as major << 24 | minor << 16 | patch.
// At least 10 << 24 on this platform, which gives scripts native typed
// arrays.
uint32_t getSystemVersion(const device::Device& device);
// The packing rule: up to three decimal numbers separated by single
// characters, missing ones 0 ("12.4" -> 12<<24 | 4<<16). Each number is
// clamped to its field.
uint32_t packSystemVersion(std::string_view versionText);

// 0 portrait (also upside down), 1 landscape with the home button on the
// right, 3 landscape with the home button on the left.
int getStatusBarOrientation(const device::Device& device);

// Adds "idfv": the vendor identifier, a UUID string, kept under the
// folders' data root.
std::string getVendorIdentifier(const device::Device& device, const AppFolders& folders);
void addVendorIdentifier(const device::Device& device, const AppFolders& folders, rapidjson::Value& object,
                         rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator);

// The screen in portrait orientation, in points, and its cutout.
float getPhysicalScreenWidth(const device::Device& device);
float getPhysicalScreenHeight(const device::Device& device);
int32_t hasScreenCutout(const device::Device& device);
float getCutoutWidth();  // always 0
float getCutoutHeight(const device::Device& device);

// True when the provisioning profile ("embedded.mobileprovision") in the
// bundle folder grants "get-task-allow"; false in every other case.
bool isDevelopmentBuild(const std::string& bundle);
// The rule behind it, on the profile's bytes.
bool provisioningAllowsDebugging(std::string_view profileBytes);

// Names the calling thread (cut to the system's 15 characters).
void setThreadName(const char* name);

}  // namespace vorel
