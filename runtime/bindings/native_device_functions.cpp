// The device functions of vorel_native: keep the screen on, battery,
// clipboard, network type, screen brightness and vibration, over the
// device layer (platform/device); the sensors are core's
// (runtime/bindings/native_functions.txt).

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/device/device.h"
#include "platform/device/idle_timer.h"
#include "platform/foundation/log.h"
#include "runtime/bindings/native_functions_table.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_value.h"
#include "runtime/core/value_helpers.h"

namespace vorel {

namespace {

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

}  // namespace

void keepScreenOn(bool on) { device::setIdleTimerDisabled(on); }

// getBatteryInfo(callback): the callback's onSuccess gets batteryJson().
void reportBatteryInfo(const ScriptArgs& args) {
  if (!args.isObject(0)) return;
  CoreObject* callback = args.toCoreObject(0);
  if (!callback) return;
  callInternedMethodWithString(callback, kNameOnSuccess, batteryJson());
  callback->release();
}

bool copyToClipboard(const std::string& text) { return device::setClipboardText(text); }

std::string clipboardContents() { return device::clipboardText().value_or(std::string()); }

// Scripts get no network type and no status callbacks from this runtime:
// the reachability watcher speaks to the host only.
void refuseNetworkStatusWatch() { logMessage(LOG_ERROR, "VorelNative::onNetworkStatusChange"); }

std::string unknownNetworkType() {
  logMessage(LOG_ERROR, "VorelNative::getNetworkType");
  return "";
}

void setScreenBrightnessClamped(double level) {
  device::setScreenBrightness(std::clamp(static_cast<float>(level), 0.1f, 1.0f));
}

float currentScreenBrightness() { return device::screenBrightness(); }

void refuseVibration() { logMessage(LOG_ERROR, "VorelNative::vibrate"); }

}  // namespace vorel
