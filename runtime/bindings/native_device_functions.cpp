// The device functions of vorel_native: keep the screen on, battery,
// clipboard, network type, screen brightness and vibration, over the
// device of the call's run (platform/device); the sensors are core's
// (runtime/bindings/native_functions.txt). An engine without a run (no
// native context) reads the machine and keeps nothing.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "runtime/bindings/native_function_support.h"
#include "runtime/bindings/native_functions_table.h"
#include "runtime/core/core_object.h"
#include "runtime/core/native_context.h"
#include "runtime/core/script_value.h"
#include "runtime/core/value_helpers.h"

namespace vorel {

namespace {

// {"level": percent rounded, "isCharging": charging or full}; a level the
// machine cannot tell is -1.
std::string batteryJson(const device::BatteryReading& reading) {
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

}  // namespace

void keepScreenOn(NativeContext* context, bool on) {
  if (!context) {
    logNativeFunctionUnavailable(context, "setKeepScreenOn");
    return;
  }
  context->device->idleTimer().setDisabled(on);
}

// getBatteryInfo(callback): the callback's onSuccess gets batteryJson().
void reportBatteryInfo(NativeContext* context, const ScriptArgs& args) {
  if (!args.isObject(0)) return;
  CoreObject* callback = args.toCoreObject(0);
  if (!callback) return;
  callInternedMethodWithString(callback, kNameOnSuccess,
                               batteryJson(context ? context->device->battery() : device::machineBattery()));
  callback->release();
}

bool copyToClipboard(NativeContext* context, const std::string& text) {
  return context && context->device->setClipboardText(text);
}

std::string clipboardContents(NativeContext* context) {
  if (!context) return std::string();
  return context->device->clipboardText().value_or(std::string());
}

// Scripts get no network type and no status callbacks from this runtime:
// the reachability watcher speaks to the host only.
void refuseNetworkStatusWatch() { logMessage(LOG_ERROR, "VorelNative::onNetworkStatusChange"); }

std::string unknownNetworkType() {
  logMessage(LOG_ERROR, "VorelNative::getNetworkType");
  return "";
}

void setScreenBrightnessClamped(NativeContext* context, double level) {
  if (!context) {
    logNativeFunctionUnavailable(context, "setScreenBrightness");
    return;
  }
  context->device->setScreenBrightness(std::clamp(static_cast<float>(level), 0.1f, 1.0f));
}

float currentScreenBrightness(NativeContext* context) {
  return context ? context->device->screenBrightness() : device::machineBacklight().value_or(1.0f);
}

void refuseVibration() { logMessage(LOG_ERROR, "VorelNative::vibrate"); }

}  // namespace vorel
