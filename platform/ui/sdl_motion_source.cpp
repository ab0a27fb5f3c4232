/*
 * Collects at most one accelerometer and one gyroscope through SDL and polls them on demand.
 * Opening fills a list of readers, the machine's sensors before controllers', and both the
 * presence test and the reading search that list by sensor kind. Readers only borrow their
 * handles; two separate lists own them, and the destructor closes those before stopping the
 * subsystems that were started.
 */
#include "platform/ui/sdl_motion_source.h"

#include <SDL2/SDL.h>

#include "platform/foundation/log.h"

namespace vorel {

using device::MotionSensor;
using device::MotionVector;

std::unique_ptr<SdlMotionSource> SdlMotionSource::open() {
  std::unique_ptr<SdlMotionSource> source(new SdlMotionSource());
  // The program keeps its own handling of Ctrl+C and termination.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Each subsystem is started by itself, so if one fails the other still serves; the mask records
  // what the destructor must stop.
  const Uint32 wanted[] = {SDL_INIT_SENSOR, SDL_INIT_GAMECONTROLLER};
  for (Uint32 subsystem : wanted) {
    if (SDL_InitSubSystem(subsystem) != 0) {
      logMessage(LOG_WARNING, "motion sensors: SDL subsystem 0x%x: %s", subsystem, SDL_GetError());
      continue;
    }
    source->subsystems_ |= subsystem;
  }
  // Null only when neither started. A started subsystem without sensors still gives a source, with
  // no readers.
  if (!source->subsystems_) return nullptr;
  auto haveSensor = [&source](MotionSensor sensor) {
    for (const Reader& r : source->readers_) {
      if (r.sensor == sensor) return true;
    }
    return false;
  };
  // The machine's own sensors first.
  for (int i = 0; (source->subsystems_ & SDL_INIT_SENSOR) && i < SDL_NumSensors(); ++i) {
    SDL_SensorType type = SDL_SensorGetDeviceType(i);
    MotionSensor sensor;
    if (type == SDL_SENSOR_ACCEL) {
      sensor = MotionSensor::Accelerometer;
    } else if (type == SDL_SENSOR_GYRO) {
      sensor = MotionSensor::Gyroscope;
    } else {
      continue;
    }
    // The first device of a kind that opens wins. One that fails to open adds no reader, so a
    // later device or a controller can still fill in.
    if (haveSensor(sensor)) continue;
    SDL_Sensor* handle = SDL_SensorOpen(i);
    if (!handle) continue;
    source->sensors_.push_back(handle);
    source->readers_.push_back({sensor, handle, nullptr});
  }
  // Then a controller's, for what the machine lacks.
  for (int i = 0; (source->subsystems_ & SDL_INIT_GAMECONTROLLER) && i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* controller = SDL_GameControllerOpen(i);
    if (!controller) continue;
    bool used = false;
    const std::pair<SDL_SensorType, MotionSensor> kinds[] = {{SDL_SENSOR_ACCEL, MotionSensor::Accelerometer},
                                                             {SDL_SENSOR_GYRO, MotionSensor::Gyroscope}};
    for (const auto& [type, sensor] : kinds) {
      // With an accelerometer in the machine, a controller that has both kinds gives only its
      // gyroscope.
      if (haveSensor(sensor) || !SDL_GameControllerHasSensor(controller, type)) continue;
      // SDL leaves controller sensors off until they are enabled, so a reader is added only once
      // this succeeds.
      if (SDL_GameControllerSetSensorEnabled(controller, type, SDL_TRUE) != 0) continue;
      source->readers_.push_back({sensor, nullptr, controller});
      used = true;
    }
    // Kept once even when it serves two readers, so the destructor closes it once.
    if (used) {
      source->controllers_.push_back(controller);
    } else {
      SDL_GameControllerClose(controller);
    }
  }
  logMessage(LOG_INFO, "motion sensors: %zu from SDL", source->readers_.size());
  return source;
}

SdlMotionSource::~SdlMotionSource() {
  for (SDL_Sensor* sensor : sensors_) SDL_SensorClose(sensor);
  for (SDL_GameController* controller : controllers_) SDL_GameControllerClose(controller);
  if (subsystems_) SDL_QuitSubSystem(subsystems_);
}

bool SdlMotionSource::has(MotionSensor sensor) const {
  for (const Reader& r : readers_) {
    if (r.sensor == sensor) return true;
  }
  return false;
}

MotionVector SdlMotionSource::accelerationInGravity(const float data[3]) {
  // SDL's {0, 0, 9.80665} becomes -1 on z.
  return {-data[0] / SDL_STANDARD_GRAVITY, -data[1] / SDL_STANDARD_GRAVITY, -data[2] / SDL_STANDARD_GRAVITY};
}

bool SdlMotionSource::readVector(MotionSensor sensor, MotionVector* out) {
  for (const Reader& r : readers_) {
    if (r.sensor != sensor) continue;
    float data[3] = {0, 0, 0};
    if (r.sensorHandle) {
      // Refreshes SDL's stored values first, so a reading does not depend on events having been
      // pumped.
      SDL_SensorUpdate();
      // On failure out is left untouched.
      if (SDL_SensorGetData(r.sensorHandle, data, 3) != 0) return false;
    } else {
      SDL_GameControllerUpdate();
      SDL_SensorType type = sensor == MotionSensor::Accelerometer ? SDL_SENSOR_ACCEL : SDL_SENSOR_GYRO;
      if (SDL_GameControllerGetSensorData(r.controller, type, data, 3) != 0) return false;
    }
    if (sensor == MotionSensor::Accelerometer) {
      *out = accelerationInGravity(data);
    } else {
      *out = {data[0], data[1], data[2]};
    }
    return true;
  }
  return false;
}

}  // namespace vorel
