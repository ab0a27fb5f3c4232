// vorel_native functions 9-19: keep the screen on, battery, clipboard,
// network type, screen brightness, sensors and vibration, over the device
// layer (platform/device).

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/device/device.h"
#include "platform/device/idle_timer.h"
#include "platform/foundation/log.h"
#include "rt2/bindings/native_function_support.h"
#include "rt2/bindings/script_families.h"
#include "rt2/core/core_object.h"
#include "rt2/core/script_installers.h"
#include "rt2/core/sensor_control.h"
#include "rt2/core/value_helpers.h"

namespace vorel {

namespace {

VOREL_NATIVE_FUNCTION(setKeepScreenOn) {
  ScriptArgs args(ctx, argc, argv);
  device::setIdleTimerDisabled(args.toBool(0));
  return JSValueMakeUndefined(ctx);
}

// {"level": percent rounded, "isCharging": charging or full}; a level the
// machine cannot tell is -1.
std::string batteryJson() {
  const device::BatteryReading reading = device::battery();
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("level");
  w.Int(reading.level < 0 ? -1 : static_cast<int>(std::lround(std::min(reading.level, 1.0f) * 100.0f)));
  w.Key("isCharging");
  w.Bool(reading.state == device::BatteryState::Charging || reading.state == device::BatteryState::Full);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

VOREL_NATIVE_FUNCTION(getBatteryInfo) {
  ScriptArgs args(ctx, argc, argv);
  if (!args.isObject(0)) return JSValueMakeUndefined(ctx);
  CoreObject* callback = args.toCoreObject(0);
  if (!callback) return JSValueMakeUndefined(ctx);
  callInternedMethodWithString(callback, kNameOnSuccess, batteryJson());
  callback->release();
  return JSValueMakeUndefined(ctx);
}

VOREL_NATIVE_FUNCTION(setClipboardData) {
  ScriptArgs args(ctx, argc, argv);
  return JSValueMakeBoolean(ctx, device::setClipboardText(args.toString(0)));
}

VOREL_NATIVE_FUNCTION(getClipboardData) {
  return stdStringToJSValue(ctx, device::clipboardText().value_or(std::string()));
}

// Scripts get no network type and no status callbacks from this runtime:
// the reachability watcher speaks to the host only.
VOREL_NATIVE_FUNCTION(onNetworkStatusChange) {
  logMessage(LOG_ERROR, "VorelNative::onNetworkStatusChange");
  return JSValueMakeUndefined(ctx);
}

VOREL_NATIVE_FUNCTION(getNetworkType) {
  logMessage(LOG_ERROR, "VorelNative::getNetworkType");
  return makeJSString(ctx, "");
}

VOREL_NATIVE_FUNCTION(setScreenBrightness) {
  ScriptArgs args(ctx, argc, argv);
  device::setScreenBrightness(std::clamp(static_cast<float>(args.toNumber(0)), 0.1f, 1.0f));
  return JSValueMakeUndefined(ctx);
}

VOREL_NATIVE_FUNCTION(getScreenBrightness) { return makeJSNumber(device::screenBrightness()); }

// startSensor(type, rate) and stopSensor(type): the device sensors of the
// calling script's context. startSensor answers whether the sensor started
// (false when the device has none).
VOREL_NATIVE_FUNCTION(startSensor) {
  ScriptArgs args(ctx, argc, argv);
  return JSValueMakeBoolean(ctx, vorel::startSensor(nativeContextOf(ctx), args.toInt(0), args.toInt(1)));
}

VOREL_NATIVE_FUNCTION(stopSensor) {
  ScriptArgs args(ctx, argc, argv);
  vorel::stopSensor(nativeContextOf(ctx), args.toInt(0));
  return JSValueMakeUndefined(ctx);
}

VOREL_NATIVE_FUNCTION(vibrate) {
  logMessage(LOG_ERROR, "VorelNative::vibrate");
  return JSValueMakeUndefined(ctx);
}

}  // namespace

void installDeviceFunctions(const ScriptInstallSite& site) {
  static const ContextValue::FunctionSpec kFunctions[] = {
      {"setKeepScreenOn", setKeepScreenOn},
      {"getBatteryInfo", getBatteryInfo},
      {"setClipboardData", setClipboardData},
      {"getClipboardData", getClipboardData},
      {"onNetworkStatusChange", onNetworkStatusChange},
      {"getNetworkType", getNetworkType},
      {"setScreenBrightness", setScreenBrightness},
      {"getScreenBrightness", getScreenBrightness},
      {"startSensor", startSensor},
      {"stopSensor", stopSensor},
      {"vibrate", vibrate},
  };
  defineNativeFunctions(site, kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}

}  // namespace vorel
