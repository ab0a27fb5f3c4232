#pragma once
// How the script functions vorel_native.startSensor and stopSensor reach
// the device sensors of a native context. The sensors belong to the
// platform context (which creates them at the end of its start), so it
// hands them to its context (NativeContext::sensorControl) and scripts find them
// through it.
// Main thread only.

#include <cstdint>

namespace vorel {

class NativeContext;

class SensorControl {
 public:
  virtual ~SensorControl() = default;
  // type: 1 accelerometer, 2 compass, 3 device motion, 4 gyroscope;
  // rate: 1 fastest, 2 faster, anything else normal. False when the
  // device has no such sensor (or the type is unknown).
  virtual bool start(int32_t type, int32_t rate) = 0;
  virtual void stop(int32_t type) = 0;
};

// Null: the context has none (again).
void setSensorControl(NativeContext* context, SensorControl* sensors);
SensorControl* sensorControlOf(NativeContext* context);

// The bodies of vorel_native.startSensor(type, rate) and stopSensor(type).
// Without sensors for the context a WARNING says so once per process.
// startSensor answers whether the sensor started (false without it).
bool startSensor(NativeContext* context, int32_t type, int32_t rate);
void stopSensor(NativeContext* context, int32_t type);

}  // namespace vorel
