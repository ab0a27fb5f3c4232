// The vorel_native object's function table and its system, device, text,
// console, timer, canvas, image and font functions, called from scripts in
// the runtime's own engine.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/device/idle_timer.h"
#include "runtime/bindings/native_canvas_functions.h"
#include "runtime/bindings/native_system_functions.h"
#include "runtime/bindings/native_text_functions.h"
#include "runtime/core/alerts.h"
#include "runtime/core/photo_album.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/core/view_metrics.h"
#include "runtime/dom/html_canvas_element.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/core/sensor_control.h"
#include "tests/runtime/bindings/native_test_support.h"
#include "tests/support/recording_host_views.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

using test::NativeFunctionTest;

// The 89 functions in the order they are installed.
const std::vector<std::string> kFunctionTable = {
    "getUserAgent", "getPlatform", "getSystemInfo", "getVersion", "loglevel", "reload", "alert",
    "enableConsole", "loadArchive", "setKeepScreenOn", "getBatteryInfo", "setClipboardData",
    "getClipboardData", "onNetworkStatusChange", "getNetworkType", "setScreenBrightness",
    "getScreenBrightness", "startSensor", "stopSensor", "vibrate", "btoa_atob", "require",
    "requireSource", "gc", "uncaughtPromise", "getWindowInnerWidth", "getWindowInnerHeight",
    "setCanvasStyleLeft", "setCanvasStyleTop", "setCanvasStyleWidth", "setCanvasStyleHeight",
    "getCanvasStyleTop", "getCanvasStyleLeft", "getCanvasStyleWidth", "getCanvasStyleHeight",
    "setCanvasStyleTransform", "getDevicePixelRatio", "createCanvas", "getContext",
    "nrSetCanvasScaleFactor", "getOption", "setFrameRate", "loadResource", "loadResourceSync",
    "httpRequest", "abortNetworkTask", "readResource", "addTimer", "removeTimer", "performanceNow",
    "log", "sendInfoToPlugin", "localStorageGetItemKeyList", "localStorageSetItem",
    "localStorageGetItem", "localStorageRemoveItem", "localStorageClear", "sessionStorageSetItem",
    "sessionStorageGetItem", "sessionStorageRemoveItem", "sessionStorageClear", "capability",
    "sendFpsLog", "nrInit", "nrSetRenderMode", "nrResize", "nrUpdate", "nrUpdateCallbackList",
    "nrRender", "nrRenderDisplayObject", "nrRenderDisplayObject2", "nrSendTextFieldData",
    "nrLocalToGlobal", "nrGlobalToLocal", "nrGetPixels", "nrActiveBuffer", "nrSetCustomFont",
    "nrGetTextFieldWidth", "nrGetTextFieldHeight", "nrGetTextWidth", "nrGetTextHeight", "toDataUrl",
    "saveToFile", "gameLoadFont", "getTextHeight", "getCookie", "setCookie", "runMicrotasks",
    "sessionStorageGetItemKeyList",
};

// ---- the table ---------------------------------------------------------------

TEST_F(NativeFunctionTest, AllEightyEightFunctionsAreInstalledInTableOrder) {
  // An entry added to or lost from the list by accident stops here with a count, before the
  // comparison of two very long strings below.
  ASSERT_EQ(kFunctionTable.size(), 89u);
  start();
  // getOwnPropertyNames gives string keys in the order they were created, which is what lets the
  // joined text stand for the installation order. The filter drops a function whose
  // prototype.constructor is the function itself, the mark of a class. An ordinary script function
  // has that mark too, so a table entry written in script that way would fall out of the list.
  const std::string names = eval(
      "Object.getOwnPropertyNames(vorel_native).filter(function (n) {"
      "  var f = vorel_native[n];"  // functions, not the classes (indexedDB's among them)
      "  return typeof f === 'function' && !(f.prototype && f.prototype.constructor === f); }).join(',')");
  std::string expected;
  // Both sides are joined with commas into one string, so a missing, extra or misplaced function
  // fails the same single comparison.
  for (const auto& name : kFunctionTable) expected += (expected.empty() ? "" : ",") + name;
  EXPECT_EQ(names, expected);
}

// Calls the functions three ways: with nothing, with ten odd values, and with the same ten
// reversed. An exception is caught in the script and kept under the function's name, so one
// failure does not hide the next.
TEST_F(NativeFunctionTest, NoFunctionThrowsWithoutArgumentsOrWithWrongOnes) {
  start();
  // Every function called bare and with arguments of the wrong kinds
  // answers without an exception.
  std::string script = "var failures = []; var names = " ;
  // Four names are left out of the sweep by the filter. For the rest, argument position i gets
  // odd[i] and then odd[9 - i], so the first argument is null in one call and a function in the
  // other. The slice() matters because reverse() works in place: without the copy, the order of
  // the values would flip from one function to the next.
  script += "Object.getOwnPropertyNames(vorel_native).filter(function (n) {"
            "  var f = vorel_native[n];"
            "  return typeof f === 'function' && !(f.prototype && f.prototype.constructor === f) && n !== 'reload' &&"
            "    n !== 'loadResourceSync' && n !== 'nrInit' && n !== 'nrRender'; });"
            "var odd = [null, undefined, {}, [], 'x', -1, 1e12, NaN, new Uint8Array(3), function () {}];"
            "names.forEach(function (n) {"
            "  try { vorel_native[n](); vorel_native[n].apply(null, odd); vorel_native[n].apply(null, odd.slice().reverse()); }"
            "  catch (e) { failures.push(n + ': ' + e); } });"
            "failures.join('; ')";
  EXPECT_EQ(eval(script), "");
  // The engine must still run scripts after all the odd calls, not merely have returned from them.
  EXPECT_EQ(eval("1 + 1"), "2");
}

// ---- system ------------------------------------------------------------------

TEST(UserAgent, NamesTheModelTheSystemKindAndVersion) {
  struct Case {
    const char* model;
    bool tablet;
    const char* version;
    const char* devicePart;
  };
  // The dots of the version become underscores, all of them: 10.3.2 gives 10_3_2. A tablet has
  // "CPU OS" where a phone has "CPU iPhone OS".
  const Case cases[] = {
      {"iPhone", false, "12.1", "(iPhone; CPU iPhone OS 12_1 like Mac OS X)"},
      {"iPad", true, "13.0", "(iPad; CPU OS 13_0 like Mac OS X)"},
      {"iPhone", false, "10.3.2", "(iPhone; CPU iPhone OS 10_3_2 like Mac OS X)"},
  };
  for (const Case& c : cases) {
    const std::string agent = makeUserAgent(c.model, c.tablet, c.version);
    // The whole string is compared, so a change to the fixed browser part fails here as well as
    // one to the device part.
    EXPECT_EQ(agent, std::string("Mozilla/5.0 ") + c.devicePart +
                         " AppleWebKit/537.36 (KHTML, like Gecko) Chrome/61.0.2883.95 Mobile Safari/537.36 "
                         "VorelNative");
  }
}

TEST_F(NativeFunctionTest, UserAgentPlatformAndVersionComeFromTheDeviceLayer) {
  start();
  EXPECT_EQ(eval("vorel_native.getUserAgent() === vorel_native.getUserAgent()"), "true");
  // The script's answer and the one native code gets from runtimeUserAgent must be the same text.
  EXPECT_EQ(eval("vorel_native.getUserAgent()"), runtimeUserAgent(context.get()));
  EXPECT_NE(runtimeUserAgent(context.get()).find("; CPU iPhone OS "), std::string::npos);
  EXPECT_EQ(eval("vorel_native.getPlatform()"), "iPhone");
  device::Readings tablet;
  tablet.tablet = true;
  // The readings are replaced while the run is going on. The answer changes from iPhone to iPad,
  // so getPlatform has to ask the device at each call rather than keep its first answer.
  device_->injectReadings(tablet);
  EXPECT_EQ(eval("vorel_native.getPlatform()"), "iPad");
  EXPECT_EQ(eval("vorel_native.getVersion()"), "1.1.2");
}

// One run of SystemInfoTest. The orientation also decides which way round the screen is set up,
// and cutout decides both what the device reports and whether the JSON has that member.
struct SystemInfoCase {
  const char* name;
  // Null leaves the option out altogether, while "" sets it to an empty text. Both are expected to
  // give the language "zh".
  const char* languageOption;  // null: not set
  device::InterfaceOrientation orientation;
  bool cutout;
  const char* language;
  const char* orientationName;
};

// The base fixture is already a googletest Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class SystemInfoTest : public NativeFunctionTest, public ::testing::WithParamInterface<SystemInfoCase> {};

TEST_P(SystemInfoTest, JsonHasItsMembersInOrder) {
  const SystemInfoCase& c = GetParam();
  device::Readings readings;
  readings.machineName = "iPhone10,3";
  readings.systemName = "iOS";
  readings.systemVersion = "12.1";
  readings.vendorIdentifier = "6C1E2A8B-0000-4000-8000-00000000ABCD";
  device_->injectReadings(readings);
  // The screen as the window shows it; the system information gives it
  // in portrait.
  const bool landscape = c.orientation == device::InterfaceOrientation::LandscapeLeft ||
                         c.orientation == device::InterfaceOrientation::LandscapeRight;
  device::ScreenInfo screen;
  // The window's size is turned with the orientation, 812 by 375 in landscape, yet 375 by 812 is
  // expected from the JSON in all the cases.
  screen.width = landscape ? 812 : 375;
  screen.height = landscape ? 375 : 812;
  screen.hasCutout = c.cutout;
  // The size is set even in the cases without a cutout, so the member's absence there depends on
  // hasCutout and not on a size of zero.
  screen.cutoutSize = 30;
  device_->setScreen(screen);
  device_->setOrientation(c.orientation);
  if (c.languageOption) runOptions_->set("systemLanguage", c.languageOption);
  start();

  const std::string json = eval("vorel_native.getSystemInfo()");
  rapidjson::Document doc;
  ASSERT_FALSE(doc.Parse(json.c_str()).HasParseError()) << json;
  std::vector<std::string> members;
  // RapidJSON keeps members in the order of the text, so the collected names show the order in
  // which they were written.
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) members.emplace_back(it->name.GetString());
  std::vector<std::string> expected = {"brand", "model", "platform", "system", "orientation", "language",
                                       "physicalScreen"};
  // The optional member belongs between physicalScreen and idfv, which is why it is pushed before
  // the last name.
  if (c.cutout) expected.push_back("cutout");
  expected.push_back("idfv");
  EXPECT_EQ(members, expected);
  EXPECT_STREQ(doc["brand"].GetString(), "Apple");
  EXPECT_STREQ(doc["model"].GetString(), "iPhone10,3");
  EXPECT_STREQ(doc["platform"].GetString(), "ios");
  EXPECT_STREQ(doc["system"].GetString(), "iOS 12.1");
  EXPECT_STREQ(doc["orientation"].GetString(), c.orientationName);
  EXPECT_STREQ(doc["language"].GetString(), c.language);
  ASSERT_TRUE(doc["physicalScreen"].IsObject());
  EXPECT_EQ(doc["physicalScreen"]["width"].GetDouble(), 375);
  EXPECT_EQ(doc["physicalScreen"]["height"].GetDouble(), 812);
  if (c.cutout) {
    // Guarded by the case's flag, since RapidJSON's operator[] asserts when the member is not
    // there.
    EXPECT_EQ(doc["cutout"]["height"].GetDouble(), 30);
  }
  EXPECT_STREQ(doc["idfv"].GetString(), "6C1E2A8B-0000-4000-8000-00000000ABCD");
  // The web adapter reads it as a script object.
  EXPECT_EQ(eval("JSON.parse(vorel_native.getSystemInfo()).physicalScreen.width"), "375");
}

// The last argument turns the name of the case into the test's suffix, so a name may hold only
// letters, digits and underscores and must not occur twice. The upside-down case shares the text
// "portrait" with the upright one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemInfoTest,
    ::testing::Values(
        SystemInfoCase{"NoLanguagePortrait", nullptr, device::InterfaceOrientation::Portrait, false, "zh", "portrait"},
        SystemInfoCase{"EmptyLanguage", "", device::InterfaceOrientation::PortraitUpsideDown, false, "zh", "portrait"},
        SystemInfoCase{"EnglishLandscapeLeft", "en", device::InterfaceOrientation::LandscapeLeft, false, "en",
                       "landscapeLeft"},
        SystemInfoCase{"CutoutLandscapeRight", "ja", device::InterfaceOrientation::LandscapeRight, true, "ja",
                       "landscapeRight"}),
    [](const ::testing::TestParamInfo<SystemInfoCase>& info) { return std::string(info.param.name); });

TEST_F(NativeFunctionTest, GetOptionGivesTheTextOrNullAndCapabilityOnlyPromise) {
  runOptions_->set("wx.gameId", "g-42");
  // Set but empty, to be told apart from an option that is not set: the first reads as '' and the
  // second as null. The comparisons run inside the script with ===, so they do not depend on how
  // eval turns null or an empty string into text.
  runOptions_->set("emptyOne", "");
  start();
  EXPECT_EQ(eval("vorel_native.getOption('wx.gameId')"), "g-42");
  EXPECT_EQ(eval("vorel_native.getOption('emptyOne') === ''"), "true");
  EXPECT_EQ(eval("vorel_native.getOption('missing') === null"), "true");
  // The name must match exactly: a small first letter or a trailing space gives false, and so does
  // no argument.
  EXPECT_EQ(eval("[vorel_native.capability('Promise'), vorel_native.capability('promise'),"
                 " vorel_native.capability('Promise '), vorel_native.capability()].join()"),
            "true,false,false,false");
}

TEST_F(NativeFunctionTest, SetFrameRateReachesThePlayerOnlyAboveZero) {
  std::vector<int32_t> rates;
  start();
  // Installed after start(), because the sink is a member of the context that this run uses.
  context->frameRateSink = [&rates](int32_t rate) { rates.push_back(rate); };
  // Five calls, two of which arrive. 0 and -5 are not above zero, the text '20' is converted to
  // the number 20, and a missing argument is dropped like the zero.
  eval("vorel_native.setFrameRate(0); vorel_native.setFrameRate(-5); vorel_native.setFrameRate(30);"
       "vorel_native.setFrameRate('20'); vorel_native.setFrameRate();");
  EXPECT_EQ(rates, (std::vector<int32_t>{30, 20}));
}

// A script that calls what this run lacks every frame is told in the log
// once per run, and the next run (another context) is told again.
TEST_F(NativeFunctionTest, WhatARunLacksIsLoggedOncePerRun) {
  // Counts the recorded log lines that contain the part. The record is not cleared between the
  // runs, so the counts add up.
  auto lines = [this](const std::string& part) {
    size_t n = 0;
    for (const auto& [level, text] : logged) n += text.find(part) != std::string::npos;
    return n;
  };
  const std::string frames =
      "for (var i = 0; i < 3; i++) { vorel_native.setFrameRate(30); vorel_native.startSensor(1, 1); }";
  // Three rounds of calls per run must leave one line of each kind: the count is 1 after the first
  // run and 2 after the second. A line per call would give 3 and 6, and a once-per-process rule
  // would stay at 1.
  for (int run = 1; run <= 2; ++run) {
    start();
    eval(frames);
    EXPECT_EQ(lines("VorelNative::setFrameRate is not available"), static_cast<size_t>(run));
    EXPECT_EQ(lines("has no device sensors"), static_cast<size_t>(run));
    // The engine is taken down while the context it belongs to still exists. The next start() then
    // makes a new context that has not logged anything yet.
    context->scriptEngine->destroy();
    context.reset();
  }
}

TEST_F(NativeFunctionTest, ReloadAsksTheContextAndAlertQueuesTheText) {
  runOptions_->set("Entry", "http://127.0.0.1/a/index.html");
  start();
  // An empty address asks for a reload of the same page: the request is flagged, but Entry keeps
  // its value. The second call gives an address, and that one replaces Entry.
  eval("vorel_native.reload('')");
  EXPECT_TRUE(context->reloadRequested);
  EXPECT_EQ(runOptions_->getString("Entry"), "http://127.0.0.1/a/index.html");
  eval("vorel_native.reload('http://127.0.0.1/b/index.html')");
  EXPECT_EQ(runOptions_->getString("Entry"), "http://127.0.0.1/b/index.html");

  eval("vorel_native.alert('hello there')");
  // An ASSERT, because the next line reads through the optional.
  ASSERT_TRUE(context->alerts->current().has_value());
  EXPECT_EQ(context->alerts->current()->message, "hello there");
  // Takes the alert off the queue so that none is left showing when the fixture is torn down.
  context->alerts->dismiss();
}

// ---- device ------------------------------------------------------------------

TEST_F(NativeFunctionTest, BatteryInfoReachesTheCallback) {
  struct Case {
    float level;
    device::BatteryState state;
    const char* json;
  };
  // The level is a fraction turned into a rounded percentage: 0.574 gives 57, and 0.125 is 12.5
  // percent and gives 13. The -1 of an unknown level is passed on as -1 and not scaled to -100. A
  // full battery counts as charging.
  const Case cases[] = {
      {0.574f, device::BatteryState::Charging, "{\"level\":57,\"isCharging\":true}"},
      {1.0f, device::BatteryState::Full, "{\"level\":100,\"isCharging\":true}"},
      {0.125f, device::BatteryState::Unplugged, "{\"level\":13,\"isCharging\":false}"},
      {-1.0f, device::BatteryState::Unknown, "{\"level\":-1,\"isCharging\":false}"},
  };
  start();
  for (const Case& c : cases) {
    device::Readings readings;
    readings.battery = device::BatteryReading{c.level, c.state};
    device_->injectReadings(readings);
    // The callback has to run before getBatteryInfo returns, since the same script reads got
    // straight afterwards.
    EXPECT_EQ(eval("var got = null; vorel_native.getBatteryInfo({onSuccess: function (j) { got = j; }}); got"), c.json);
  }
  // No callback object: nothing happens.
  EXPECT_EQ(eval("typeof vorel_native.getBatteryInfo(null)"), "undefined");
}

TEST_F(NativeFunctionTest, ClipboardRoundTripAndItsAbsence) {
  start();
  EXPECT_EQ(eval("vorel_native.getClipboardData()"), "");
  // The doubled backslash leaves the escape for the script to read. The one character U+4E2D comes
  // back as the three UTF-8 bytes E4 B8 AD.
  EXPECT_EQ(eval("vorel_native.setClipboardData('copied \\u4e2d')"), "true");
  EXPECT_EQ(eval("vorel_native.getClipboardData()"), "copied \xE4\xB8\xAD");
  device::Readings none;
  none.clipboardAvailable = false;
  device_->injectReadings(none);
  // Without a clipboard, writing answers false and reading gives an empty text. The text copied
  // earlier does not show through.
  EXPECT_EQ(eval("vorel_native.setClipboardData('x')"), "false");
  EXPECT_EQ(eval("vorel_native.getClipboardData()"), "");
}

// Two runs in one process (two players, or a context beside another):
// what one game sets on its device, the other game does not read.
TEST_F(NativeFunctionTest, TwoRunsKeepTheirOwnBrightnessClipboardAndMediaVolume) {
  start();
  // The second run is built by hand beside the fixture's own: its own folder, timers and script
  // engine, so that both are alive at the same time.
  NativeContext other(
      test::withFolders(test::assembledRuntimeWith(std::make_shared<GameFiles>()), dir.file("other")));
  other.timers.reset(new Timers());
  other.scriptEngine.reset(new ScriptEngine(&other));
  other.scriptEngine->init();
  // The counterpart of the fixture's eval for the second engine. A result that is not a raw script
  // value becomes "<error>", a text that the literal expectations below do not match.
  auto evalOther = [&other](const std::string& source) {
    ScriptValue v = other.scriptEngine->evaluateScript(source, "other.js");
    return v.kind() == kScriptRaw ? jsValueToString(other.scriptEngine->globalContext(), v.rawValue()) : "<error>";
  };
  // Taken before the first run changes anything. The test does not assume what the starting
  // brightness is, only that this run still reads the same afterwards.
  const std::string brightness = evalOther("vorel_native.getScreenBrightness()");
  eval("vorel_native.setScreenBrightness(0.3); vorel_native.setClipboardData('the first run')");
  EXPECT_NEAR(std::stod(eval("vorel_native.getScreenBrightness()")), 0.3, 1e-6);
  EXPECT_EQ(eval("vorel_native.getClipboardData()"), "the first run");
  EXPECT_EQ(evalOther("vorel_native.getScreenBrightness()"), brightness);
  EXPECT_EQ(evalOther("vorel_native.getClipboardData()"), "");
  // The other direction: a write by the second run must leave the first run's text alone.
  EXPECT_EQ(evalOther("vorel_native.setClipboardData('the second run')"), "true");
  EXPECT_EQ(eval("vorel_native.getClipboardData()"), "the first run");
  // The media volume (every video's) is the run's device's too.
  EXPECT_EQ(eval("var v = new vorel_native.NativeVideo(); v.volume = 0.5; v.volume"), "0.5");
  // A video newly made in the second run still has the full volume, although the first run has
  // just set its own to 0.5.
  EXPECT_EQ(evalOther("new vorel_native.NativeVideo().volume"), "1");
}

TEST_F(NativeFunctionTest, ScreenBrightnessIsClampedAndKeepScreenOnSetsTheIdleTimer) {
  start();
  // The first member is script source, so "'x'" with its inner quotes is a string in the script.
  // The range is 0.1 to 1: 2 comes down to 1, while 0, -3 and a text that is not a number end at
  // 0.1.
  const std::pair<const char*, float> cases[] = {{"0", 0.1f}, {"2", 1.0f}, {"0.5", 0.5f}, {"-3", 0.1f}, {"'x'", 0.1f}};
  for (const auto& [arg, expected] : cases) {
    eval(std::string("vorel_native.setScreenBrightness(") + arg + ")");
    EXPECT_FLOAT_EQ(device_->screenBrightness(), expected) << arg;
    // The value has gone from float to script number to text and back, so it is compared with a
    // small tolerance.
    EXPECT_NEAR(std::stod(eval("vorel_native.getScreenBrightness()")), expected, 1e-6) << arg;
  }

  std::vector<bool> applied;
  // The backend receives what the timer is switched to. The list at the end shows exactly two
  // changes, in order, besides the state that disabled() reports.
  device_->idleTimer().setBackend([&applied](bool disabled) { applied.push_back(disabled); });
  eval("vorel_native.setKeepScreenOn(true)");
  EXPECT_TRUE(device_->idleTimer().disabled());
  eval("vorel_native.setKeepScreenOn(false)");
  EXPECT_FALSE(device_->idleTimer().disabled());
  EXPECT_EQ(applied, (std::vector<bool>{true, false}));
}

// Records what the sensor functions ask of the context's sensors.
class RecordingSensors : public SensorControl {
 public:
  // Type and rate are written into one text, so a single list shows the order of the calls
  // together with their arguments.
  bool start(int32_t type, int32_t rate) override {
    calls.push_back("start " + std::to_string(type) + "/" + std::to_string(rate));
    return true;
  }
  void stop(int32_t type) override { calls.push_back("stop " + std::to_string(type)); }
  std::vector<std::string> calls;
};

TEST_F(NativeFunctionTest, NetworkTypeAndVibrationOnlyLogAndSensorsReachTheContext) {
  start();
  RecordingSensors sensors;
  // The context is given the address of a local object. It has to be taken away again before the
  // test returns, which the call with nullptr below does.
  setSensorControl(context.get(), &sensors);
  EXPECT_EQ(eval("vorel_native.getNetworkType() === ''"), "true");
  // The arguments are converted on the way: the text '4' arrives as type 4, with the missing rate
  // as 0, and stopSensor() without a type asks for type 0.
  eval("vorel_native.onNetworkStatusChange({onSuccess: function () {}}); vorel_native.vibrate(100);"
       "vorel_native.startSensor(1, 2); vorel_native.startSensor('4'); vorel_native.stopSensor(1);"
       "vorel_native.stopSensor();");
  // From here on the run has no sensors. The last calls of the test depend on this, and the count
  // of 4 at the end shows that the recorder heard nothing more.
  setSensorControl(context.get(), nullptr);
  EXPECT_EQ(loggedCount(LOG_ERROR, "VorelNative::getNetworkType"), 1u);
  EXPECT_EQ(loggedCount(LOG_ERROR, "VorelNative::onNetworkStatusChange"), 1u);
  EXPECT_EQ(loggedCount(LOG_ERROR, "VorelNative::vibrate"), 1u);
  // Missing arguments read as 0.
  EXPECT_EQ(sensors.calls, (std::vector<std::string>{"start 1/2", "start 4/0", "stop 1", "stop 0"}));
  // Without sensors for the context the calls change nothing and do not throw.
  EXPECT_EQ(eval("vorel_native.startSensor(1, 2); vorel_native.stopSensor(1); 'ok'"), "ok");
  EXPECT_EQ(sensors.calls.size(), 4u);
}

// ---- text, console, timers -----------------------------------------------------

TEST(BtoaAtob, EncodesLatin1CodePointsAndDecodesToUtf8AndRefusesWhatTheBrowserRefuses) {
  // The result is optional because an empty text is a valid answer: "" encodes and decodes to "",
  // while a refusal has no value at all.
  struct Case {
    std::string text;
    bool encode;
    std::optional<std::string> result;  // none: refused (the window throws)
  };
  // Encoding takes code points up to 255 as single bytes. "\xFF" "A" is split in two because A is
  // a hex digit and would otherwise join the escape. In decoding, QUI holds 18 bits, enough for
  // the two bytes of AB with two bits left over. A lone Q has 6 bits, too few for one byte, so a
  // length of 4n+1 is refused.
  const Case cases[] = {
      {"hello", true, "aGVsbG8="},
      {"\xC3\xA9", true, base64Encode("\xE9", 1)},  // U+00E9 is the single byte 233
      {"\xC3\xBF\x41", true, base64Encode("\xFF" "A", 2)},
      {"\xE4\xB8\xAD", true, std::nullopt},  // above 255
      {"a\xE2\x82\xAC", true, std::nullopt},
      {"", true, ""},
      {"aGVsbG8=", false, "hello"},
      {base64Encode("\xE9", 1), false, "\xC3\xA9"},  // byte 233 becomes two UTF-8 bytes
      {"aGV s\nbG8", false, "hello"},                 // white space anywhere
      {"QUI", false, "AB"},                           // no padding needed
      {"QQ==", false, "A"},
      {"", false, ""},
      {"!!!", false, std::nullopt},      // outside the alphabet
      {"aGVsbG8", false, "hello"},
      {"Q", false, std::nullopt},        // a length of 4n+1
      {"QQ=", false, std::nullopt},      // padding without a length of 4n
      {"QQ===", false, std::nullopt},
      {"QQ==QUJD", false, std::nullopt},  // '=' inside
      {"Q\xC3\xA9Q", false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(btoaAtob(c.text, c.encode), c.result) << c.text << " " << c.encode;
}

TEST_F(NativeFunctionTest, BtoaAtobRoundTripsFromScripts) {
  start();
  // The four characters become the bytes 63 61 66 E9. The first three fill the group Y2Fm and the
  // last one needs the padded group 6Q==.
  EXPECT_EQ(eval("vorel_native.btoa_atob('caf\\u00e9', true)"), "Y2Fm6Q==");
  EXPECT_EQ(eval("vorel_native.btoa_atob('Y2Fm6Q==', false) === 'caf\\u00e9'"), "true");
  // To a script, a refusal is null and not an exception, so the caller has to look at the result.
  EXPECT_EQ(eval("vorel_native.btoa_atob('\\u4e2d', true) === null"), "true");
}

TEST_F(NativeFunctionTest, LogWritesLevelsZeroToThreeAsConsoleLines) {
  start();
  // Drops whatever starting the run has logged.
  logged.clear();
  eval("vorel_native.log(0, 'l0'); vorel_native.log(1, 'l1'); vorel_native.log(2, 'l2');"
       "vorel_native.log(3, 'l3'); vorel_native.log(7, 'l7'); vorel_native.log(-1, 'lm');");
  std::vector<std::pair<int32_t, std::string>> lines;
  // Keeps the two-character texts that begin with l. A line for level 7 or -1 would pass this test
  // as well and make the list too long, so the comparison also shows that those two levels write
  // nothing.
  for (const auto& [level, text] : logged) {
    if (text.size() == 2 && text[0] == 'l') lines.emplace_back(level, text);
  }
  EXPECT_EQ(lines, (std::vector<std::pair<int32_t, std::string>>{
                       {LOG_JS_DEBUG, "l0"}, {LOG_JS_INFO, "l1"}, {LOG_JS_WARNING, "l2"}, {LOG_JS_ERROR, "l3"}}));
}

TEST_F(NativeFunctionTest, SendFpsLogGoesToTheLogPanel) {
  start();
  eval("vorel_native.sendFpsLog('without host views', 1)");  // only the log
  test::RecordingHostViews views;
  // The context holds a plain pointer to a local object, so it is cleared again at the end, before
  // the views go out of scope.
  context->hostViews = &views;
  eval("vorel_native.sendFpsLog('info line', 0); vorel_native.sendFpsLog('bad line', 2)");
  // The level is handed on as the script gave it, along with the text and in the order of the
  // calls.
  EXPECT_EQ(views.lines, (std::vector<std::pair<std::string, int32_t>>{{"info line", 0}, {"bad line", 2}}));
  context->hostViews = nullptr;
}

// A display list without a renderer: the start alone is under test.
std::unique_ptr<DisplayListRenderer> makeNoRenderer(DisplayList&) { return nullptr; }

TEST_F(NativeFunctionTest, DisplayListStartReachesTheHostViewsAndTheContext) {
  start();
  DisplayListHost& lists = displayListHostOf(*context);
  // The factory has to be in place before nrInit, which would otherwise start with the usual
  // renderer.
  lists.rendererFactory = &makeNoRenderer;
  test::RecordingHostViews views;
  context->hostViews = &views;
  eval("vorel_native.nrInit()");
  EXPECT_EQ(views.renderStarts, 1);
  EXPECT_TRUE(context->displayListInitialised);
  // The start must not have put a message on the host's log panel.
  EXPECT_TRUE(views.lines.empty());
  context->hostViews = nullptr;
  // Ends the display list that nrInit started, after the host views have been detached, so nothing
  // done here can reach the local recorder.
  destroyDisplayList(lists);
}

TEST_F(NativeFunctionTest, TimersFireWithTheFrameTimeAndCanBeRemoved) {
  start();
  // The timers read the frame loop's clock; each frame below moves it on.
  static double clockMs = 0;
  // A static keeps its value when the test is repeated within one process, so the clock is set
  // back here. Being static also lets the clock function below read it without a capture.
  clockMs = 0;
  // Replaced before any timer is added, so that all the timers of this test run on the hand-driven
  // clock.
  context->timers.reset(new Timers([] { return clockMs; }));
  auto frame = [this](float dt) {
    // The clock moves first, so that the update already sees the time of this frame.
    clockMs += dt * 1000.0;
    context->timers->update(dt);
  };
  // Identifiers are above zero and grow with each timer added. The third timer is removed before a
  // frame has run, so its callback must not be heard at all.
  EXPECT_EQ(eval("var fired = []; var once = vorel_native.addTimer(function () { fired.push('once'); }, 30, false);"
                 "var again = vorel_native.addTimer(function () { fired.push('again'); }, 20, true);"
                 "var gone = vorel_native.addTimer(function () { fired.push('gone'); }, 10, false);"
                 "vorel_native.removeTimer(gone); [once > 0, again > once].join()"),
            "true,true");
  // 0 stands for no timer and cannot be mistaken for one, as real identifiers are above zero.
  EXPECT_EQ(eval("vorel_native.addTimer('not a function', 10, false)"), "0");
  frame(0.0f);  // timers added meanwhile join now
  // At 25 ms the 20 ms timer is due and the 30 ms one is not. At 50 ms both are, which gives
  // again, once, again.
  frame(0.025f);
  frame(0.025f);
  EXPECT_EQ(eval("fired.join()"), "again,once,again");
  // Identifiers that belong to no timer are ignored. The next frame is 50 ms long, more than two
  // periods of the repeating timer, so it would certainly fire if it had not been removed.
  eval("vorel_native.removeTimer(again); vorel_native.removeTimer(999); vorel_native.removeTimer(-1)");
  frame(0.05f);
  EXPECT_EQ(eval("fired.join()"), "again,once,again");
}

TEST_F(NativeFunctionTest, PerformanceNowCountsMillisecondsSinceTheClockStarted) {
  start();
  const double first = std::stod(eval("vorel_native.performanceNow()"));
  // The loop uses up enough time for the second reading to be strictly greater than the first.
  const double second = std::stod(eval("for (var i = 0, s = 0; i < 200000; ++i) s += i; vorel_native.performanceNow()"));
  EXPECT_GE(first, 0.0);
  EXPECT_GT(second, first);
  // A loose bound that tells a time since the start from a time of day: milliseconds since 1970
  // would be far above it.
  EXPECT_LT(second, 60000.0);
}

// ---- canvas ------------------------------------------------------------------

TEST_F(NativeFunctionTest, CreateCanvasMakesMainCanvasesOneAtATime) {
  start();
  EXPECT_EQ(eval("var plain = vorel_native.createCanvas(false); plain instanceof vorel_native.HTMLCanvasElement"), "true");
  // A plain canvas does not become the context's main canvas.
  EXPECT_EQ(context->mainCanvas.get(), nullptr);

  // The script variable keeps this canvas reachable, so the pointer taken below can still be read
  // after another canvas has replaced it in the context.
  eval("var first = vorel_native.createCanvas(true)");
  HTMLCanvasElement* first = context->mainCanvas.get();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isMainCanvas);
  EXPECT_TRUE(first->attached);
  // 300 by 150 is the size HTML gives a canvas that has not been sized.
  EXPECT_EQ(first->width, 300);
  EXPECT_EQ(first->height, 150);

  eval("var second = vorel_native.createCanvas(true)");
  HTMLCanvasElement* second = context->mainCanvas.get();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->isMainCanvas);
  // The mark moves to the new canvas: the context points at the second, and the first must no
  // longer call itself main.
  EXPECT_FALSE(first->isMainCanvas);
}

TEST(CanvasElementMaking, PlainCanvasIsNotMainAndMainWithoutContextKeepsItsFlags) {
  // The element comes back with one reference that belongs to the caller, hence the release() at
  // the end of each half.
  HTMLCanvasElement* plain = createCanvasElement(nullptr, false);
  EXPECT_FALSE(plain->isMainCanvas);
  EXPECT_FALSE(plain->attached);
  EXPECT_EQ(plain->width, 300);
  EXPECT_EQ(plain->height, 150);
  EXPECT_EQ(plain->refCount(), 1);
  plain->release();
  // With no context there is nowhere to register a main canvas, but the element itself is still
  // marked as main and attached.
  HTMLCanvasElement* main = createCanvasElement(nullptr, true);
  EXPECT_TRUE(main->isMainCanvas);
  EXPECT_TRUE(main->attached);
  main->release();
}

TEST_F(NativeFunctionTest, GetContextWantsACanvasAndAKnownType) {
  start();
  EXPECT_EQ(eval("vorel_native.getContext({}, 0, 7) === null"), "true");
  EXPECT_EQ(eval("vorel_native.getContext(null, 0, 7) === null"), "true");
  // The canvas is a real one here, so the null comes from the type 5 and not from the first
  // argument as in the two calls above.
  EXPECT_EQ(eval("vorel_native.getContext(vorel_native.createCanvas(false), 5, 0) === null"), "true");
}

TEST_F(NativeFunctionTest, GeometryForwardsToTheViewMetrics) {
  start();
  context->viewMetrics.setViewSize(320, 480, 2);
  EXPECT_EQ(eval("[vorel_native.getWindowInnerWidth(), vorel_native.getWindowInnerHeight(),"
                 " vorel_native.getDevicePixelRatio()].join()"),
            "320,480,2");
  // Fractions are cut off, 12.9 to 12. A position may be negative, so -4 stays, while a size loses
  // its sign and -640 becomes 640.
  eval("vorel_native.setCanvasStyleLeft(12.9); vorel_native.setCanvasStyleTop(-4);"
       "vorel_native.setCanvasStyleWidth(-640); vorel_native.setCanvasStyleHeight(960)");
  EXPECT_EQ(eval("[vorel_native.getCanvasStyleLeft(), vorel_native.getCanvasStyleTop(),"
                 " vorel_native.getCanvasStyleWidth(), vorel_native.getCanvasStyleHeight()].join()"),
            "12,-4,640,960");
  // The two scales differ so that a swap would show, and both are exact as floats.
  eval("vorel_native.nrSetCanvasScaleFactor(1, 0.5, 0.25)");
  EXPECT_FLOAT_EQ(context->viewMetrics.getCanvasScaleX(), 0.5f);
  EXPECT_FLOAT_EQ(context->viewMetrics.getCanvasScaleY(), 0.25f);
  // A NaN among the six numbers must not make the call lose the transform.
  eval("vorel_native.setCanvasStyleTransform(2, 0, 0, 2, 10, NaN)");
  EXPECT_TRUE(context->viewMetrics.hasTransform());
}

// ---- images and fonts ------------------------------------------------------------

uint32_t bigEndian(const std::string& bytes, size_t at) {
  // Each byte goes through uint8_t first. Where char is signed, a byte of 0x80 or more would
  // otherwise be extended with ones and spoil the higher bytes. The bytes 0, 0, 0, 3 give 3.
  return (static_cast<uint8_t>(bytes[at]) << 24) | (static_cast<uint8_t>(bytes[at + 1]) << 16) |
         (static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]);
}

TEST_F(NativeFunctionTest, ToDataUrlEncodesThePixelsAsAPngOfTheirSize) {
  start();
  // Three pixels in one row at four bytes each, so the 12 bytes are exactly what the size needs.
  const std::string url = eval("vorel_native.toDataUrl(new Uint8Array([255,0,0,255, 0,255,0,255, 0,0,255,128]), 3, 1)");
  // rfind from position 0 can match only at the very start, so this checks the prefix. It is 22
  // characters long, which is where the base64 text begins below.
  ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u) << url;
  const std::string png = base64Decode(url.substr(22));
  // The size is read from bytes 16 to 23, so a shorter result has to stop the test here.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The PNG signature takes 8 bytes, and the length and name of the first chunk another 8, so the
  // width is at 16 and the height follows at 20.
  EXPECT_EQ(bigEndian(png, 16), 3u);  // IHDR width
  EXPECT_EQ(bigEndian(png, 20), 1u);  // IHDR height

  // Fewer bytes than the size needs, no size, or no pixels: nothing.
  logged.clear();
  EXPECT_EQ(eval("vorel_native.toDataUrl(new Uint8Array(8), 3, 1)"), "");
  EXPECT_EQ(eval("vorel_native.toDataUrl(new Uint8Array(8), 0, 1)"), "");
  EXPECT_EQ(eval("vorel_native.toDataUrl('pixels', 1, 1)"), "");
  // 65536 by 65536 pixels at four bytes need 2^34 bytes. Worked out in 32 bits that would wrap to
  // 0, and the four bytes given would seem enough.
  EXPECT_EQ(eval("vorel_native.toDataUrl(new Uint8Array(4), 65536, 65536)"), "");
  // Each of the four refusals above leaves one error line, so a script's author can find out why
  // the text was empty.
  EXPECT_EQ(loggedCount(LOG_ERROR, "toDataUrl"), 4u);
}

TEST_F(NativeFunctionTest, SaveToFilePutsTheImageIntoThePhotoAlbum) {
  start();
  // 16 bytes are the four pixels of a 2 by 2 image.
  eval("vorel_native.saveToFile('shot.png', vorel_native.toDataUrl(new Uint8Array(16), 2, 2))");
  size_t files = 0;
  std::error_code ec;
  // With the error code, a folder that does not exist gives an empty walk instead of an exception,
  // and the count then fails as 0.
  for (const auto& entry : std::filesystem::directory_iterator(photoAlbumDir(*context->folders), ec)) {
    if (entry.is_regular_file()) ++files;
  }
  EXPECT_EQ(files, 1u);
  // AAAA is valid base64 but decodes to three zero bytes, which are no image. The count must stay
  // at 1.
  eval("vorel_native.saveToFile('bad', 'data:image/png;base64,AAAA')");
  files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(photoAlbumDir(*context->folders), ec)) {
    if (entry.is_regular_file()) ++files;
  }
  EXPECT_EQ(files, 1u);
}

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST_F(NativeFunctionTest, GameLoadFontWritesThePackageFileAndNamesTheFont) {
  // The test needs this font from the system and stops here with a plain message where it is not
  // installed.
  ASSERT_TRUE(std::filesystem::exists(kDejaVu));
  const std::string package = dir.file("fonts.zip");
  ASSERT_TRUE(test::writeZip(package, {{"res/fonts/game.ttf", test::readFile(kDejaVu)}, {"res/readme.txt", "hi"}}));
  ASSERT_TRUE(gameFiles_->loadPackage(package));
  start();

  rapidjson::Document doc;
  std::string json = eval("vorel_native.gameLoadFont('res/fonts/game.ttf')");
  ASSERT_FALSE(doc.Parse(json.c_str()).HasParseError()) << json;
  // The name comes from inside the font and has nothing to do with the file name game.ttf.
  EXPECT_STREQ(doc["name"].GetString(), "DejaVuSans");
  const std::string path = doc["path"].GetString();
  // The entry keeps its folders below "package/" in the work directory, whose path ends with a
  // slash.
  EXPECT_EQ(path, gameFiles_->workDirectory() + "package/res/fonts/game.ttf");
  EXPECT_EQ(test::readFile(path), test::readFile(kDejaVu));
  // Asked again, the file on disk is used as it is.
  EXPECT_EQ(eval("vorel_native.gameLoadFont('./res/fonts/game.ttf')"), json);

  // Not in a package, outside the root, or no font.
  EXPECT_EQ(eval("vorel_native.gameLoadFont('res/fonts/missing.ttf')"), "{\"name\":\"\",\"path\":\"\"}");
  // The name with ".." and the one with a leading slash are refused, although both end in the path
  // of a font that is in the package.
  EXPECT_EQ(eval("vorel_native.gameLoadFont('../res/fonts/game.ttf')"), "{\"name\":\"\",\"path\":\"\"}");
  EXPECT_EQ(eval("vorel_native.gameLoadFont('/res/fonts/game.ttf')"), "{\"name\":\"\",\"path\":\"\"}");
  // The entry exists, so it is written out and its path is given, but it is no font and the name
  // stays empty. A script can tell this from a missing file, where both are empty.
  json = eval("vorel_native.gameLoadFont('res/readme.txt')");
  ASSERT_FALSE(doc.Parse(json.c_str()).HasParseError()) << json;
  EXPECT_STREQ(doc["name"].GetString(), "");
  EXPECT_NE(std::string(doc["path"].GetString()), "");
}

TEST_F(NativeFunctionTest, TextHeightDependsOnFontAndSizeNotOnTheText) {
  start();
  const double a = std::stod(eval("vorel_native.getTextHeight('DejaVu Sans', 'Hello', 20, false, false)"));
  // The text differs in its letters and has a character from another script, and the height must
  // still be exactly the same.
  const double b = std::stod(eval("vorel_native.getTextHeight('DejaVu Sans', 'gy\\u4e2d', 20, false, false)"));
  const double big = std::stod(eval("vorel_native.getTextHeight('DejaVu Sans', 'Hello', 40, false, false)"));
  const double file = std::stod(eval(std::string("vorel_native.getTextHeight('") + kDejaVu + "', 'x', 20, false, false)"));
  EXPECT_GT(a, 15.0);
  EXPECT_EQ(a, b);
  // Twice the size gives about twice the height. The two pixels allow for rounding at either size.
  EXPECT_NEAR(big, 2 * a, 2.0);
  // The first argument may be a font file's path as well as a family name, and both lead to about
  // the same height.
  EXPECT_NEAR(file, a, 1.0);
  EXPECT_EQ(eval("vorel_native.getTextHeight('DejaVu Sans', 'x', 0, false, false)"), "0");
}

}  // namespace
}  // namespace vorel
