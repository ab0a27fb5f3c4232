#pragma once
// The device's motion sensors (accelerometer, gyroscope, attitude and
// magnetometer) and its compass heading, as a motion manager and a heading
// manager deliver them.
//
// Managers are made on a MotionHub, which holds their readings. Readings
// come from a motion source (a sensor the platform reports, such as SDL's;
// see MotionHub::setSource) or are injected: a sensor counts as available
// when the source has it, or once it was made available or a reading of it
// was injected (injected readings win over the source's). Active motion
// updates are sampled at their update interval by repeating timers on the
// main run loop (or on the clock a test sets on the hub) and hand the
// latest injected reading to their handler; an injected failure makes the
// next sample of that sensor fail. Headings are delivered when injected,
// to every heading manager of the hub that is updating, once the heading
// moved by at least its filter.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorel::device {

enum class MotionSensor : int32_t {
  Accelerometer = 0,
  Gyroscope = 1,
  DeviceMotion = 2,  // attitude
  Magnetometer = 3,  // also the compass heading
};

struct MotionVector {
  double x = 0;
  double y = 0;
  double z = 0;
};

// Radians.
struct Attitude {
  double yaw = 0;
  double pitch = 0;
  double roll = 0;
};

// Degrees; a true heading below 0 is not known.
struct Heading {
  double trueHeading = -1;
  double magneticHeading = 0;
  double accuracy = 0;
};

// ---- A source of real readings ------------------------------------------

// The sensors the platform reports. Asked on the main thread only.
class MotionSource {
 public:
  virtual ~MotionSource() = default;
  virtual bool has(MotionSensor sensor) const = 0;
  // The sensor's latest reading (acceleration in units of gravity, rotation
  // rate in radians per second); false while it has none.
  virtual bool readVector(MotionSensor sensor, MotionVector* out) = 0;
};

// ---- Sample timing --------------------------------------------------------

// Where motion samples are scheduled. The default is the main run loop.
class MotionClock {
 public:
  virtual ~MotionClock() = default;
  // A timer that calls fn every `seconds`; the id (never 0) cancels it.
  virtual uint64_t addRepeating(double seconds, std::function<void()> fn) = 0;
  virtual void cancel(uint64_t id) = 0;
};

class HeadingManager;
struct MotionSample;

// ---- The hub --------------------------------------------------------------

// The motion readings one owner's managers share (the player's, a test's):
// what is available and injected, the source of real readings, the clock
// samples are timed on and the heading managers that are updating. It
// outlives the managers made on it.
class MotionHub {
 public:
  MotionHub();
  ~MotionHub();
  MotionHub(const MotionHub&) = delete;
  MotionHub& operator=(const MotionHub&) = delete;

  // ---- Readings (tests and hosts that have a sensor source)
  void setSensorAvailable(MotionSensor sensor, bool available);
  bool sensorAvailable(MotionSensor sensor) const;
  // Each injection makes its sensor available.
  void injectAcceleration(const MotionVector& value);  // in units of gravity
  void injectRotationRate(const MotionVector& value);  // radians per second
  void injectAttitude(const Attitude& value);
  // Delivered at once (see above); makes the magnetometer available.
  void injectHeading(const Heading& value);
  // The next sample of that sensor fails with the message.
  void injectFailure(MotionSensor sensor, const std::string& message);

  // Null: no source. The caller keeps the source alive while it is set.
  void setSource(MotionSource* source) { source_ = source; }
  MotionSource* source() const { return source_; }

  // Null goes back to the main run loop. Managers started before a change
  // keep the clock they were started on.
  void setClock(MotionClock* clock) { clock_ = clock; }
  MotionClock& clock();

 private:
  friend class MotionManager;
  friend class HeadingManager;
  struct State;
  // Whether the source has the sensor (only raw vectors come from one).
  bool sourceHas(MotionSensor sensor) const;
  // The sensor's next sample: its failure taken, or its reading.
  MotionSample take(MotionSensor sensor);
  void addListener(HeadingManager* manager);
  void removeListener(HeadingManager* manager);

  std::unique_ptr<State> state_;
  MotionSource* source_ = nullptr;
  MotionClock* clock_ = nullptr;
  std::unique_ptr<MotionClock> runLoopClock_;
  std::vector<HeadingManager*> headingListeners_;
};

// ---- Managers -------------------------------------------------------------

// One sample: the reading, or null with the failure's message.
using VectorHandler = std::function<void(const MotionVector* data, const std::string& error)>;
using AttitudeHandler = std::function<void(const Attitude* data, const std::string& error)>;

class MotionManager {
 public:
  explicit MotionManager(MotionHub& hub);
  // Stops every update.
  ~MotionManager();
  MotionManager(const MotionManager&) = delete;
  MotionManager& operator=(const MotionManager&) = delete;

  bool isAvailable(MotionSensor sensor) const { return hub_.sensorAvailable(sensor); }
  // Seconds between samples (default 0.1); a change while updating takes
  // effect at once. Values at or below 0 count as 0.01.
  void setUpdateInterval(MotionSensor sensor, double seconds);
  bool isActive(MotionSensor sensor) const;

  // Starting an active sensor replaces its handler. The magnetometer has no
  // raw updates here: its readings arrive as headings.
  void startAccelerometerUpdates(VectorHandler handler);
  void startGyroUpdates(VectorHandler handler);
  void startDeviceMotionUpdates(AttitudeHandler handler);
  void stopUpdates(MotionSensor sensor);

 private:
  void start(MotionSensor sensor);
  void sample(MotionSensor sensor);
  void schedule(MotionSensor sensor);
  void unschedule(MotionSensor sensor);

  struct ChannelState {
    double interval = 0.1;
    bool active = false;
    uint64_t timer = 0;
    MotionClock* clock = nullptr;
    VectorHandler vectorHandler;
    AttitudeHandler attitudeHandler;
  };
  MotionHub& hub_;
  ChannelState channels_[4];
  // Samples check this before touching the manager (a timer of a manager
  // that is gone may still be queued on the run loop).
  std::shared_ptr<bool> alive_;
};

class HeadingManager {
 public:
  explicit HeadingManager(MotionHub& hub);
  ~HeadingManager();
  HeadingManager(const HeadingManager&) = delete;
  HeadingManager& operator=(const HeadingManager&) = delete;

  bool headingAvailable() const { return hub_.sensorAvailable(MotionSensor::Magnetometer); }
  // Degrees the heading must move before the next delivery (the first
  // heading after a start is always delivered).
  void setHeadingFilter(double degrees) { filter_ = degrees; }
  double headingFilter() const { return filter_; }
  void startUpdatingHeading(std::function<void(const Heading&)> handler);
  void stopUpdatingHeading();
  bool isUpdating() const { return updating_; }

  // Called by the hub's injectHeading.
  void deliver(const Heading& heading);

 private:
  MotionHub& hub_;
  std::function<void(const Heading&)> handler_;
  double filter_ = 1;
  bool updating_ = false;
  bool delivered_ = false;
  double lastDirection_ = 0;
};

}  // namespace vorel::device
