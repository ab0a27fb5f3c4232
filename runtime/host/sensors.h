#pragma once
// The device sensors that scripts start and stop (accelerometer, compass,
// device attitude, gyroscope). Every reading reaches the script as the
// runtime event "RTGlobalEvent" {"cmd": name, "data": {...}}, with the
// names "AccelerometerChange" {x, y, z}, "CompassChange" {direction,
// accuracy}, "DeviceMotionChange" {alpha, beta, gamma} and
// "GyroscopeChange" {x, y, z}.
//
// The platform context owns one instance; the player pauses it with the
// runtime and resumes it afterwards. Motion readings come from the device
// layer's motion manager, the compass from its heading manager through a
// SensorReceiver, both on the device layer's motion hub the player hands
// down. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/device/motion_sensors.h"
#include "runtime/core/sensor_control.h"

namespace vorel {

// The compass side: heading updates with a filter of one degree.
class SensorReceiver {
 public:
  explicit SensorReceiver(device::MotionHub& hub);
  // Stores the receiver and starts heading updates unless running; answers
  // whether headings are available (read once, when made).
  bool startCompress(std::function<void(double direction, double accuracy)> receiver);
  void stopCompress();
  void didUpdateHeading(const device::Heading& heading);
  bool headingAvailable() const { return headingAvailable_; }
  bool compassActive() const { return compassActive_; }

 private:
  device::HeadingManager manager_;
  std::function<void(double, double)> compassReceiver_;
  bool headingAvailable_ = false;
  bool compassActive_ = false;
};

enum SensorType : int32_t {
  kSensorAccelerometer = 1,
  kSensorCompass = 2,
  kSensorDeviceMotion = 3,
  kSensorGyroscope = 4,
};

// Two bits per sensor: started (updates were started at least once, never
// cleared) and wanted (asked for, not stopped, not failed).
enum SensorFlag : uint16_t {
  kAccelerometerStarted = 0x0001,
  kAccelerometerWanted = 0x0002,
  kCompassStarted = 0x0008,
  kCompassWanted = 0x0010,
  kDeviceMotionStarted = 0x0040,
  kDeviceMotionWanted = 0x0080,
  kGyroscopeStarted = 0x0200,
  kGyroscopeWanted = 0x0400,
};

class SdlMotionSource;

class Sensors : public SensorControl {
 public:
  // Where the readings go: a runtime event (cmd, JSON data) to the game's
  // script.
  using EventSink = std::function<void(const std::string& cmd, const std::string& data)>;
  // Readings come from the hub (which outlives the sensors); without a
  // sink they go nowhere.
  explicit Sensors(device::MotionHub& hub, EventSink events = {});
  // pause, then every wanted bit cleared.
  ~Sensors() override;
  Sensors(const Sensors&) = delete;
  Sensors& operator=(const Sensors&) = delete;

  // The update interval of a rate: 1 -> 0.02 s, 2 -> 0.06 s, else 0.2 s.
  static double intervalForRate(int32_t rate);

  // An unknown type or an unavailable sensor does nothing (false).
  bool start(int32_t type, int32_t rate) override;
  void stop(int32_t type) override;
  // Stops the updates of every started sensor; the flags stay.
  void pause();
  // Starts every wanted sensor again (accelerometer, compass, device
  // motion, gyroscope), each at the interval it had.
  void resume();

  uint16_t flags() const { return flags_; }
  device::MotionManager& motion() { return motion_; }
  SensorReceiver& receiver() { return receiver_; }

 private:
  void send(const char* cmd, const std::string& data) const;
  void startAccelerometer();
  void startDeviceMotion();
  void startGyroscope();
  void startCompass();
  void motionFailed(device::MotionSensor sensor, uint16_t wanted, const char* what,
                    const std::string& error);
  // The platform's sensors (through SDL), opened when a script first asks
  // for a sensor.
  void openPlatformSensors();

  device::MotionHub& hub_;
  std::unique_ptr<SdlMotionSource> platformSensors_;
  bool platformSensorsTried_ = false;
  device::MotionManager motion_;
  SensorReceiver receiver_;
  uint16_t flags_ = 0;
  EventSink events_;
};

// The JSON texts of the events, every member written as a double.
std::string sensorVectorJson(double x, double y, double z);
std::string compassJson(double direction, double accuracy);
std::string deviceMotionJson(const device::Attitude& attitude);

}  // namespace vorel
