#pragma once
// Motion readings from the sensors SDL reports: the machine's own
// accelerometer and gyroscope (SDL's sensor subsystem), else those of a
// game controller with motion sensors. A machine without any has none,
// and the sensor calls then answer as for a device without the sensor.
// Main thread only.

#include <memory>
#include <vector>

#include "platform/device/motion_sensors.h"

struct _SDL_Sensor;
struct _SDL_GameController;

namespace vorel {

class SdlMotionSource final : public device::MotionSource {
 public:
  // Starts SDL's sensor and game-controller subsystems and opens every
  // accelerometer and gyroscope found; null (logged) when SDL cannot start
  // them.
  static std::unique_ptr<SdlMotionSource> open();
  // Closes the sensors and stops the subsystems.
  ~SdlMotionSource() override;
  SdlMotionSource(const SdlMotionSource&) = delete;
  SdlMotionSource& operator=(const SdlMotionSource&) = delete;

  bool has(device::MotionSensor sensor) const override;
  bool readVector(device::MotionSensor sensor, device::MotionVector* out) override;

  // SDL's acceleration (metres per second squared, a device lying flat
  // reads +9.8 on z) in units of gravity as phones report it (-1 on z).
  static device::MotionVector accelerationInGravity(const float data[3]);

 private:
  SdlMotionSource() = default;
  struct Reader {
    device::MotionSensor sensor;
    _SDL_Sensor* sensorHandle = nullptr;          // the machine's own
    _SDL_GameController* controller = nullptr;  // or a controller's
  };
  std::vector<Reader> readers_;
  std::vector<_SDL_GameController*> controllers_;
  std::vector<_SDL_Sensor*> sensors_;
  unsigned subsystems_ = 0;
};

}  // namespace vorel
