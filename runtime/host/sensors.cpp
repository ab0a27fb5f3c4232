/*
 * Starts and stops device sensors for the script and turns their readings into small JSON texts
 * for the event sink. start sets the update interval and the started and wanted bits, then hands a
 * callback to the motion manager, or for the compass to SensorReceiver, which picks one direction
 * out of a heading. flags_ ties the calls together: stop and motionFailed clear a wanted bit,
 * pause goes by the started bits and resume by the wanted ones. A sensor the script has stopped
 * therefore stays off across a pause and resume, while one still wanted comes back.
 */
#include "runtime/host/sensors.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/ui/sdl_motion_source.h"

namespace vorel {

using device::MotionSensor;

namespace {

constexpr double kRadiansToDegrees = 180.0 / M_PI;

// Members are written in the order given: sensorVectorJson(1, 0, 0.5) becomes
// {"x":1.0,"y":0.0,"z":0.5}. The names must be null-terminated, as Key measures them itself.
std::string doublesJson(std::initializer_list<std::pair<const char*, double>> members) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  for (const auto& [name, value] : members) {
    // The writer refuses a non-finite double and writes nothing, which would leave this key
    // without a value and break the whole text.
    w.Key(name);
    // JSON has no NaN or infinity; a broken reading goes out as 0.
    w.Double(std::isfinite(value) ? value : 0.0);
  }
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::string sensorVectorJson(double x, double y, double z) {
  return doublesJson({{"x", x}, {"y", y}, {"z", z}});
}

std::string compassJson(double direction, double accuracy) {
  return doublesJson({{"direction", direction}, {"accuracy", accuracy}});
}

// The attitude's angles are in radians and the script gets degrees: a yaw of pi/2 goes out as an
// alpha of 90.
std::string deviceMotionJson(const device::Attitude& attitude) {
  return doublesJson({{"alpha", attitude.yaw * kRadiansToDegrees},
                      {"beta", attitude.pitch * kRadiansToDegrees},
                      {"gamma", attitude.roll * kRadiansToDegrees}});
}

// ---- SensorReceiver ------------------------------------------------------

SensorReceiver::SensorReceiver(device::MotionHub& hub) : manager_(hub), headingAvailable_(manager_.headingAvailable()) {}

// A call while heading updates run only swaps the receiver. It is stored before the updates start,
// so that even a first reading delivered at once finds it.
bool SensorReceiver::startCompress(std::function<void(double, double)> receiver) {
  if (!headingAvailable_) return false;
  compassReceiver_ = std::move(receiver);
  if (!compassActive_) {
    manager_.setHeadingFilter(1);
    manager_.startUpdatingHeading([this](const device::Heading& h) { didUpdateHeading(h); });
    compassActive_ = true;
  }
  return true;
}

// Clearing compassActive_ is what lets the next startCompress start the updates again. The stored
// receiver stays until that call replaces it.
void SensorReceiver::stopCompress() {
  if (headingAvailable_ && compassActive_) {
    manager_.stopUpdatingHeading();
    compassActive_ = false;
  }
}

void SensorReceiver::didUpdateHeading(const device::Heading& heading) {
  if (!compassReceiver_) return;
  // A true heading that is not above zero gives way to the magnetic one: true -1 with magnetic 90
  // reports 90.
  double direction = heading.trueHeading > 0 ? heading.trueHeading : heading.magneticHeading;
  // The copy keeps the callable alive for the whole call, even if the receiver calls startCompress
  // and so replaces the stored one.
  auto receiver = compassReceiver_;
  receiver(direction, heading.accuracy);
}

// ---- Sensors --------------------------------------------------------------------

Sensors::Sensors(device::MotionHub& hub, EventSink events)
    : hub_(hub), motion_(hub), receiver_(hub), events_(std::move(events)) {}

void Sensors::send(const char* cmd, const std::string& data) const {
  if (events_) events_(cmd, data);
}

Sensors::~Sensors() {
  pause();
  flags_ &= static_cast<uint16_t>(
      ~(kAccelerometerWanted | kCompassWanted | kDeviceMotionWanted | kGyroscopeWanted));
  // The hub outlives this object and knows the source only by a raw pointer, so it must let go
  // before platformSensors_ is destroyed. A source the host installed leaves platformSensors_ null
  // and is not touched.
  if (platformSensors_) hub_.setSource(nullptr);
}

// Tries once per object: the mark is set first, so neither a failed open nor a source found in the
// hub leads to another attempt.
void Sensors::openPlatformSensors() {
  if (platformSensorsTried_) return;
  platformSensorsTried_ = true;
  // A source the host installed stays.
  if (hub_.source()) return;
  platformSensors_ = SdlMotionSource::open();
  if (platformSensors_) hub_.setSource(platformSensors_.get());
}

double Sensors::intervalForRate(int32_t rate) {
  if (rate == 1) return 0.02;
  if (rate == 2) return 0.06;
  return 0.2;
}

bool Sensors::start(int32_t type, int32_t rate) {
  // The source has to be in the hub before the motion manager is asked below what is available. An
  // unknown type opens nothing.
  if (type >= kSensorAccelerometer && type <= kSensorGyroscope) openPlatformSensors();
  const double interval = intervalForRate(rate);
  switch (type) {
    case kSensorAccelerometer:
      if (!motion_.isAvailable(MotionSensor::Accelerometer)) return false;
      // The interval is set on a repeated start too. startAccelerometer then returns early and
      // keeps the running updates, so calling start again changes the rate without a second
      // subscription.
      motion_.setUpdateInterval(MotionSensor::Accelerometer, interval);
      flags_ |= kAccelerometerStarted | kAccelerometerWanted;
      startAccelerometer();
      return true;
    case kSensorCompass:
      if (!motion_.isAvailable(MotionSensor::Magnetometer)) return false;
      motion_.setUpdateInterval(MotionSensor::Magnetometer, interval);
      flags_ |= kCompassStarted | kCompassWanted;
      startCompass();
      return true;
    case kSensorDeviceMotion:
      if (!motion_.isAvailable(MotionSensor::DeviceMotion)) return false;
      motion_.setUpdateInterval(MotionSensor::DeviceMotion, interval);
      flags_ |= kDeviceMotionStarted | kDeviceMotionWanted;
      startDeviceMotion();
      return true;
    case kSensorGyroscope:
      if (!motion_.isAvailable(MotionSensor::Gyroscope)) return false;
      motion_.setUpdateInterval(MotionSensor::Gyroscope, interval);
      flags_ |= kGyroscopeStarted | kGyroscopeWanted;
      startGyroscope();
      return true;
    default:
      break;
  }
  return false;
}

// Ends a sensor whose callback reported an error or brought no data. With its wanted bit gone,
// resume does not start it again; only a new start from the script does. The started bit stays,
// which costs pause no more than a stop that does nothing.
void Sensors::motionFailed(MotionSensor sensor, uint16_t wanted, const char* what,
                           const std::string& error) {
  motion_.stopUpdates(sensor);
  flags_ &= static_cast<uint16_t>(~wanted);
  logMessage(LOG_ERROR, "VorelNative, %s %s", what, error.c_str());
}

void Sensors::startAccelerometer() {
  // Both start and resume come through here, so updates that already run must not be started
  // twice.
  if (motion_.isActive(MotionSensor::Accelerometer)) return;
  motion_.startAccelerometerUpdates([this](const device::MotionVector* data, const std::string& error) {
    // A null reading counts as a failure even without an error text, and has to be caught before
    // data is dereferenced below.
    if (!data || !error.empty()) {
      motionFailed(MotionSensor::Accelerometer, kAccelerometerWanted, "startAccelerometer", error);
      return;
    }
    send("AccelerometerChange", sensorVectorJson(data->x, data->y, data->z));
  });
}

void Sensors::startDeviceMotion() {
  if (motion_.isActive(MotionSensor::DeviceMotion)) return;
  motion_.startDeviceMotionUpdates([this](const device::Attitude* data, const std::string& error) {
    if (!data || !error.empty()) {
      motionFailed(MotionSensor::DeviceMotion, kDeviceMotionWanted, "startDeviceMotion", error);
      return;
    }
    send("DeviceMotionChange", deviceMotionJson(*data));
  });
}

void Sensors::startGyroscope() {
  if (motion_.isActive(MotionSensor::Gyroscope)) return;
  motion_.startGyroUpdates([this](const device::MotionVector* data, const std::string& error) {
    if (!data || !error.empty()) {
      motionFailed(MotionSensor::Gyroscope, kGyroscopeWanted, "startGyroscope", error);
      return;
    }
    send("GyroscopeChange", sensorVectorJson(data->x, data->y, data->z));
  });
}

void Sensors::startCompass() {
  // No check for running updates is needed here, since startCompress makes that check itself.
  receiver_.startCompress([this](double direction, double accuracy) {
    send("CompassChange", compassJson(direction, accuracy));
  });
}

// The wanted bit is cleared even when there was nothing to stop, so a stop during a pause also
// keeps the sensor from coming back on resume. The cast brings the mask back to 16 bits, as ~
// works on an int.
void Sensors::stop(int32_t type) {
  switch (type) {
    case kSensorAccelerometer:
      if ((flags_ & kAccelerometerStarted) && motion_.isAvailable(MotionSensor::Accelerometer))
        motion_.stopUpdates(MotionSensor::Accelerometer);
      flags_ &= static_cast<uint16_t>(~kAccelerometerWanted);
      break;
    case kSensorCompass:
      if (flags_ & kCompassStarted) receiver_.stopCompress();
      flags_ &= static_cast<uint16_t>(~kCompassWanted);
      break;
    case kSensorDeviceMotion:
      if ((flags_ & kDeviceMotionStarted) && motion_.isAvailable(MotionSensor::DeviceMotion))
        motion_.stopUpdates(MotionSensor::DeviceMotion);
      flags_ &= static_cast<uint16_t>(~kDeviceMotionWanted);
      break;
    case kSensorGyroscope:
      if ((flags_ & kGyroscopeStarted) && motion_.isAvailable(MotionSensor::Gyroscope))
        motion_.stopUpdates(MotionSensor::Gyroscope);
      flags_ &= static_cast<uint16_t>(~kGyroscopeWanted);
      break;
    default:
      break;
  }
}

// Leaves flags_ alone, because resume reads from it what to start again.
void Sensors::pause() {
  // Stopping updates that are not running does nothing, so availability
  // needs no check here.
  if (flags_ & kAccelerometerStarted) motion_.stopUpdates(MotionSensor::Accelerometer);
  if (flags_ & kCompassStarted) receiver_.stopCompress();
  if (flags_ & kDeviceMotionStarted) motion_.stopUpdates(MotionSensor::DeviceMotion);
  if (flags_ & kGyroscopeStarted) motion_.stopUpdates(MotionSensor::Gyroscope);
}

// For example, starting the accelerometer and gyroscope gives flags 0x0603, and stopping the
// accelerometer leaves 0x0601: pause then stops both, and resume starts only the gyroscope. No
// interval is set here, so the one from start still holds.
void Sensors::resume() {
  if (flags_ & kAccelerometerWanted) startAccelerometer();
  if (flags_ & kCompassWanted) startCompass();
  if (flags_ & kDeviceMotionWanted) startDeviceMotion();
  if (flags_ & kGyroscopeWanted) startGyroscope();
}

}  // namespace vorel
