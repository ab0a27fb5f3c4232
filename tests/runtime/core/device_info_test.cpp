/*
 * Checks the device information functions: system version packing, model and system names,
 * orientation, screen size, the vendor identifier, development build detection and thread naming.
 * Tests that need a device start from a fresh one, read its default values or inject readings, and
 * then call the free functions with that device. File-based tests work under a temporary root, so
 * a stored identifier or a provisioning profile stays inside one test. Pure parsers are run over
 * tables of inputs, including malformed ones.
 */
#include "runtime/core/device_info.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <rapidjson/document.h>
#include <sys/utsname.h>

#include <string>
#include <thread>

#include "platform/device/device.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/secure_store.h"
#include "tests/support/test_support.h"

using namespace vorel;
using vorel::test::TempDir;

namespace {

class DeviceInfoTest : public testing::Test {
 protected:
  // Must stay above folders: members are initialized in declaration order, and folders calls
  // tmp.file().
  TempDir tmp;
  device::Device device;  // the test's own
  const AppFolders folders = AppFolders::atRoot(tmp.file("root"), tmp.file("bundle"));
};

// The binary pieces are built with explicit lengths, 6 and 4, because they contain zero bytes;
// without a length the string would end at the first zero. The argument is spliced into the
// top-level dict, so an empty one leaves a valid plist without entitlements.
std::string profileWith(const std::string& entitlements) {
  // A provisioning profile: binary signature bytes around the plist text.
  return std::string("\x30\x82\x1f\x00\x06\x09", 6) +
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>AppIDName</key><string>game</string>" +
         entitlements + "</dict></plist>" + std::string("\xa0\x82\x0b\x00", 4);
}

TEST(SystemVersion, PacksUpToThreeNumbers) {
  struct Case {
    const char* text;
    uint32_t packed;
  };
  // The first number takes the top 8 bits, the second the next 8 and the third the low 16, so
  // "13.1.2" gives 0x0D010002 and packed versions compare in order. Numbers too big for their
  // field are clamped, not wrapped: "300.400.70000" gives 0xFFFFFFFF. Parsing ends at an empty
  // part, so "1..2" keeps only the 1, and a fourth number is dropped.
  for (Case c : {Case{"12.4", (12u << 24) | (4u << 16)}, Case{"13.1.2", (13u << 24) | (1u << 16) | 2u},
                 Case{"10", 10u << 24}, Case{"13_1_2", (13u << 24) | (1u << 16) | 2u}, Case{"", 0u},
                 Case{"abc", 0u}, Case{"1..2", 1u << 24}, Case{"9.3.5.7", (9u << 24) | (3u << 16) | 5u},
                 Case{"300.400.70000", (255u << 24) | (255u << 16) | 65535u},
                 Case{"99999999999999999999", 255u << 24}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(packSystemVersion(c.text), c.packed);
  }
}

TEST_F(DeviceInfoTest, ReportsAVersionThatKeepsNativeTypedArrays) {
  // The script engine turns native rendering and GL batching on from
  // version 10.
  EXPECT_GE(getSystemVersion(device), 10u << 24);
  EXPECT_EQ(getSystemVersion(device), packSystemVersion(device::kPlatformSystemVersion));
}

TEST_F(DeviceInfoTest, SystemVersionIsTheDevicesOwn) {
  device::Readings r;
  r.systemVersion = "12.4";
  device.injectReadings(r);
  EXPECT_EQ(getSystemVersion(device), (12u << 24) | (4u << 16));
  // Injecting again after a read shows that the version follows the current readings and is not
  // kept from the first call.
  r.systemVersion = "9.0";
  device.injectReadings(r);
  EXPECT_EQ(getSystemVersion(device), 9u << 24);
  // Another device keeps the platform's.
  EXPECT_EQ(getSystemVersion(device::Device()), packSystemVersion(device::kPlatformSystemVersion));
}

TEST_F(DeviceInfoTest, NamesComeFromThePlatformLayer) {
  struct utsname names;
  // An assertion that ends the test, since names is uninitialized if uname fails.
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(getDeviceModel(device), names.machine);
  // The system name comes from uname, but the version is the platform constant, not the kernel
  // release that uname also reports.
  EXPECT_EQ(getSystemNameVersion(device), std::string(names.sysname) + " " + device::kPlatformSystemVersion);

  device::Readings r;
  r.machineName = "iPhone12,1";
  r.systemName = "iOS";
  r.systemVersion = "12.1";
  device.injectReadings(r);
  EXPECT_EQ(getDeviceModel(device), "iPhone12,1");
  EXPECT_EQ(getSystemNameVersion(device), "iOS 12.1");
  EXPECT_EQ(getDeviceVendor(), "Apple");
  EXPECT_EQ(getPlatformName(), "ios");
  EXPECT_FALSE(getCpuArch().empty());
}

TEST_F(DeviceInfoTest, StatusBarOrientation) {
  struct Case {
    device::InterfaceOrientation orientation;
    int expected;
  };
  // Upside-down portrait and unknown both fall back to 0, so 2 is never expected here; the two
  // landscape directions stay distinct as 1 and 3.
  for (Case c : {Case{device::InterfaceOrientation::Portrait, 0},
                 Case{device::InterfaceOrientation::PortraitUpsideDown, 0},
                 Case{device::InterfaceOrientation::LandscapeRight, 1},
                 Case{device::InterfaceOrientation::LandscapeLeft, 3},
                 Case{device::InterfaceOrientation::Unknown, 0}}) {
    device.setOrientation(c.orientation);
    EXPECT_EQ(getStatusBarOrientation(device), c.expected) << static_cast<int>(c.orientation);
  }
}

TEST_F(DeviceInfoTest, PhysicalScreenIsThePortraitSize) {
  // The screen is set as 1280 by 720 in landscape, and the physical size is expected with the
  // sides swapped: width 720, height 1280. The portrait screen below keeps its sides as given.
  device.setScreen({1280.0f, 720.0f, 2.0f, true, 44.0f});
  device.setOrientation(device::InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(getPhysicalScreenWidth(device), 720.0f);
  EXPECT_EQ(getPhysicalScreenHeight(device), 1280.0f);
  EXPECT_EQ(hasScreenCutout(device), 1);
  // Takes no device and is 0 even while this screen has a cutout 44 high.
  EXPECT_EQ(getCutoutWidth(), 0.0f);
  EXPECT_EQ(getCutoutHeight(device), 44.0f);
  device.setScreen({375.0f, 812.0f, 3.0f, false, 0.0f});
  device.setOrientation(device::InterfaceOrientation::Portrait);
  EXPECT_EQ(getPhysicalScreenWidth(device), 375.0f);
  EXPECT_EQ(getPhysicalScreenHeight(device), 812.0f);
  EXPECT_EQ(hasScreenCutout(device), 0);
}

TEST_F(DeviceInfoTest, VendorIdentifierIsAStableUuid) {
  rapidjson::Document doc;
  doc.SetObject();
  addVendorIdentifier(device, folders, doc, doc.GetAllocator());
  ASSERT_TRUE(doc.HasMember("idfv"));
  std::string id = doc["idfv"].GetString();
  // Ending the test on a wrong length keeps the index below in range. Eight digits, a dash, four
  // digits and a dash come first, which puts the version digit at index 14.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');  // a version 4 UUID
  EXPECT_EQ(getVendorIdentifier(device, folders), id);
  // The next launch (a new device, nothing in memory) reads the same one
  // back.
  EXPECT_EQ(getVendorIdentifier(device::Device(), folders), id);
  // A fresh data root makes a new one.
  EXPECT_NE(getVendorIdentifier(device::Device(), AppFolders::atRoot(tmp.file("other"))), id);
}

TEST_F(DeviceInfoTest, VendorIdentifierCanBeInjected) {
  device::Readings r;
  r.vendorIdentifier = "00000000-0000-4000-8000-000000000001";
  device.injectReadings(r);
  rapidjson::Document doc;
  doc.SetObject();
  addVendorIdentifier(device, folders, doc, doc.GetAllocator());
  EXPECT_STREQ(doc["idfv"].GetString(), "00000000-0000-4000-8000-000000000001");
  // RapidJSON allows members to be added only to an object, so an array root has to be left as it
  // is.
  rapidjson::Document notObject;
  notObject.SetArray();
  addVendorIdentifier(device, folders, notObject, notObject.GetAllocator());  // ignored, no crash
  EXPECT_TRUE(notObject.IsArray());
}

TEST(DevelopmentBuild, ReadsGetTaskAllowFromTheProfile) {
  struct Case {
    const char* name;
    std::string profile;
    bool expected;
  };
  // Only a true element or the integer 1 counts as permission; the string "YES" does not. Missing
  // keys, wrong types and unparsable input all give false, so a damaged profile reads as not a
  // development build.
  const Case cases[] = {
      {"allowed", profileWith("<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>"), true},
      {"not allowed", profileWith("<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict>"), false},
      {"as integer 1", profileWith("<key>Entitlements</key><dict><key>get-task-allow</key><integer>1</integer></dict>"),
       true},
      {"as a string", profileWith("<key>Entitlements</key><dict><key>get-task-allow</key><string>YES</string></dict>"),
       false},
      {"no key", profileWith("<key>Entitlements</key><dict><key>other</key><true/></dict>"), false},
      {"entitlements not a dict", profileWith("<key>Entitlements</key><array/>"), false},
      {"no entitlements", profileWith(""), false},
      {"no plist", "random bytes without markup", false},
      {"no end tag", "<plist version=\"1.0\"><dict>", false},
      {"broken xml", "<plist><dict><key>Entitlements</key><dict><key>get-task-allow</true/></dict></dict></plist>",
       false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(provisioningAllowsDebugging(c.profile), c.expected);
  }
}

TEST_F(DeviceInfoTest, DevelopmentBuildFromTheBundle) {
  // Asked before the profile exists and again after it is written, so the answer has to come from
  // the file on each call.
  EXPECT_FALSE(isDevelopmentBuild(folders.bundle()));  // no profile
  test::writeFile(tmp.file("bundle/embedded.mobileprovision"),
                  profileWith("<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>"));
  EXPECT_TRUE(isDevelopmentBuild(folders.bundle()));
}

TEST(ThreadName, NamesTheCallingThreadCutTo15Characters) {
  std::string shortName, longName;
  // A separate thread takes the names, leaving the test runner's own thread name alone. The
  // strings are captured by reference and may be read only after join.
  std::thread t([&] {
    // Larger than the 16 bytes, terminator included, that Linux allows for a thread name, so the
    // cut to "a-very-long-thr" can't come from this buffer.
    char buffer[32] = {};
    setThreadName("worker");
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    shortName = buffer;
    setThreadName("a-very-long-thread-name");
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    longName = buffer;
    setThreadName(nullptr);  // ignored
  });
  t.join();
  EXPECT_EQ(shortName, "worker");
  EXPECT_EQ(longName, "a-very-long-thr");
}

}  // namespace
