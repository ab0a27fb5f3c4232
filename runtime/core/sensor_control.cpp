/*
 * Passes script requests to start or stop a device sensor on to the SensorControl pointer held by
 * the context. Both requests look the pointer up on each call, so setting null makes later ones
 * end in the warning.
 */
#include "runtime/core/sensor_control.h"

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"

namespace vorel {

namespace {

void noSensors(NativeContext* context) {
  // A null context skips the notice check, so each such call logs the warning.
  if (context && !context->firstNotice("no sensors")) return;
  logMessage(LOG_WARNING, "sensors: this runtime context has no device sensors");
}

}  // namespace

void setSensorControl(NativeContext* context, SensorControl* sensors) {
  if (context) context->sensorControl = sensors;
}

SensorControl* sensorControlOf(NativeContext* context) { return context ? context->sensorControl : nullptr; }

bool startSensor(NativeContext* context, int32_t type, int32_t rate) {
  if (SensorControl* sensors = sensorControlOf(context)) return sensors->start(type, rate);
  noSensors(context);
  return false;
}

void stopSensor(NativeContext* context, int32_t type) {
  if (SensorControl* sensors = sensorControlOf(context)) {
    sensors->stop(type);
  } else {
    noSensors(context);
  }
}

}  // namespace vorel
