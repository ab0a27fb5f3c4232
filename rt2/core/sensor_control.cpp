/*
 * Keeps a process-wide map from a context to its sensor control and forwards start and stop
 * requests through it. The map holds plain pointers and never deletes them, so an owner passes
 * null before its control dies.
 */
#include "rt2/core/sensor_control.h"

#include <map>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

std::map<NativeContext*, SensorControl*>& registry() {
  static std::map<NativeContext*, SensorControl*> map;
  return map;
}

// The flag is shared by every context, so the warning appears once per process.
void noSensors() {
  static bool told = false;
  if (told) return;
  told = true;
  logMessage(LOG_WARNING, "sensors: this runtime context has no device sensors");
}

}  // namespace

void setSensorControl(NativeContext* context, SensorControl* sensors) {
  if (!context) return;
  if (sensors) {
    registry()[context] = sensors;
  } else {
    registry().erase(context);
  }
}

SensorControl* sensorControlOf(NativeContext* context) {
  // A null context is never stored, so it finds nothing.
  auto it = registry().find(context);
  return it == registry().end() ? nullptr : it->second;
}

bool startSensor(NativeContext* context, int32_t type, int32_t rate) {
  if (SensorControl* sensors = sensorControlOf(context)) return sensors->start(type, rate);
  noSensors();
  return false;
}

void stopSensor(NativeContext* context, int32_t type) {
  if (SensorControl* sensors = sensorControlOf(context)) {
    sensors->stop(type);
  } else {
    noSensors();
  }
}

}  // namespace vorel
