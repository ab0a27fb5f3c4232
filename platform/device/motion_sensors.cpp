#include "platform/device/motion_sensors.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/run_loop.h"

namespace vorel::device {

namespace {

constexpr int kSensorCount = 4;
constexpr double kSmallestInterval = 0.01;

int indexOf(MotionSensor sensor) {
  int i = static_cast<int>(sensor);
  return i >= 0 && i < kSensorCount ? i : -1;
}

struct ReadingState {
  bool available[kSensorCount] = {false, false, false, false};
  MotionVector acceleration;
  MotionVector rotationRate;
  Attitude attitude;
  std::optional<std::string> failure[kSensorCount];
};

std::mutex& stateMutex() {
  static std::mutex mutex;
  return mutex;
}

ReadingState& state() {
  static ReadingState s;
  return s;
}

MotionSource*& installedSource() {
  static MotionSource* source = nullptr;
  return source;
}

// Whether the source has the sensor (only raw vectors come from one).
bool sourceHas(MotionSensor sensor) {
  MotionSource* source = installedSource();
  return source && (sensor == MotionSensor::Accelerometer || sensor == MotionSensor::Gyroscope) &&
         source->has(sensor);
}

MotionClock*& installedClock() {
  static MotionClock* clock = nullptr;
  return clock;
}

// The main run loop as a motion clock.
class RunLoopClock final : public MotionClock {
 public:
  uint64_t addRepeating(double seconds, std::function<void()> fn) override {
    auto interval = std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(seconds));
    return RunLoop::main().addRepeatingTimer(interval, std::move(fn));
  }
  void cancel(uint64_t id) override { RunLoop::main().cancelTimer(id); }
};

MotionClock* currentClock() {
  static RunLoopClock runLoopClock;
  MotionClock* clock = installedClock();
  return clock ? clock : &runLoopClock;
}

// The heading managers that are updating, for injectHeading.
std::vector<HeadingManager*>& headingListeners() {
  static std::vector<HeadingManager*> list;
  return list;
}

}  // namespace

void setMotionSensorAvailable(MotionSensor sensor, bool available) {
  int i = indexOf(sensor);
  if (i < 0) return;
  std::lock_guard<std::mutex> lock(stateMutex());
  state().available[i] = available;
}

bool motionSensorAvailable(MotionSensor sensor) {
  int i = indexOf(sensor);
  if (i < 0) return false;
  {
    std::lock_guard<std::mutex> lock(stateMutex());
    if (state().available[i]) return true;
  }
  return sourceHas(sensor);
}

void setMotionSource(MotionSource* source) { installedSource() = source; }
MotionSource* motionSource() { return installedSource(); }

void injectAcceleration(const MotionVector& value) {
  std::lock_guard<std::mutex> lock(stateMutex());
  state().acceleration = value;
  state().available[indexOf(MotionSensor::Accelerometer)] = true;
}

void injectRotationRate(const MotionVector& value) {
  std::lock_guard<std::mutex> lock(stateMutex());
  state().rotationRate = value;
  state().available[indexOf(MotionSensor::Gyroscope)] = true;
}

void injectAttitude(const Attitude& value) {
  std::lock_guard<std::mutex> lock(stateMutex());
  state().attitude = value;
  state().available[indexOf(MotionSensor::DeviceMotion)] = true;
}

void injectHeading(const Heading& value) {
  {
    std::lock_guard<std::mutex> lock(stateMutex());
    state().available[indexOf(MotionSensor::Magnetometer)] = true;
  }
  // A handler may stop its manager (or another): deliver to a copy, and
  // only to those still listening when their turn comes.
  std::vector<HeadingManager*> listeners = headingListeners();
  for (HeadingManager* manager : listeners) {
    auto& now = headingListeners();
    if (std::find(now.begin(), now.end(), manager) != now.end()) manager->deliver(value);
  }
}

void injectMotionFailure(MotionSensor sensor, const std::string& message) {
  int i = indexOf(sensor);
  if (i < 0) return;
  std::lock_guard<std::mutex> lock(stateMutex());
  state().failure[i] = message;
}

void resetMotionReadings() {
  std::lock_guard<std::mutex> lock(stateMutex());
  state() = ReadingState();
}

void setMotionClock(MotionClock* clock) { installedClock() = clock; }

// ---- MotionManager ----------------------------------------------------------

MotionManager::MotionManager() : alive_(std::make_shared<bool>(true)) {}

MotionManager::~MotionManager() {
  for (int i = 0; i < kSensorCount; ++i) stopUpdates(static_cast<MotionSensor>(i));
  *alive_ = false;
}

void MotionManager::setUpdateInterval(MotionSensor sensor, double seconds) {
  int i = indexOf(sensor);
  if (i < 0) return;
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = kSmallestInterval;
  seconds = std::max(seconds, kSmallestInterval);
  ChannelState& c = channels_[i];
  if (c.interval == seconds) return;
  c.interval = seconds;
  if (c.active) {
    unschedule(sensor);
    schedule(sensor);
  }
}

bool MotionManager::isActive(MotionSensor sensor) const {
  int i = indexOf(sensor);
  return i >= 0 && channels_[i].active;
}

void MotionManager::startAccelerometerUpdates(VectorHandler handler) {
  channels_[indexOf(MotionSensor::Accelerometer)].vectorHandler = std::move(handler);
  start(MotionSensor::Accelerometer);
}

void MotionManager::startGyroUpdates(VectorHandler handler) {
  channels_[indexOf(MotionSensor::Gyroscope)].vectorHandler = std::move(handler);
  start(MotionSensor::Gyroscope);
}

void MotionManager::startDeviceMotionUpdates(AttitudeHandler handler) {
  channels_[indexOf(MotionSensor::DeviceMotion)].attitudeHandler = std::move(handler);
  start(MotionSensor::DeviceMotion);
}

void MotionManager::start(MotionSensor sensor) {
  ChannelState& c = channels_[indexOf(sensor)];
  if (c.active) return;
  c.active = true;
  schedule(sensor);
}

void MotionManager::stopUpdates(MotionSensor sensor) {
  int i = indexOf(sensor);
  if (i < 0 || !channels_[i].active) return;
  unschedule(sensor);
  channels_[i].active = false;
}

void MotionManager::schedule(MotionSensor sensor) {
  ChannelState& c = channels_[indexOf(sensor)];
  c.clock = currentClock();
  std::weak_ptr<bool> alive = alive_;
  c.timer = c.clock->addRepeating(c.interval, [this, alive, sensor] {
    auto live = alive.lock();
    if (live && *live) sample(sensor);
  });
}

void MotionManager::unschedule(MotionSensor sensor) {
  ChannelState& c = channels_[indexOf(sensor)];
  if (c.timer && c.clock) c.clock->cancel(c.timer);
  c.timer = 0;
  c.clock = nullptr;
}

void MotionManager::sample(MotionSensor sensor) {
  const int i = indexOf(sensor);
  if (!channels_[i].active) return;
  std::optional<std::string> failure;
  MotionVector vector;
  Attitude attitude;
  bool fromSource = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex());
    ReadingState& s = state();
    failure.swap(s.failure[i]);
    fromSource = !s.available[i] && !failure && sourceHas(sensor);
    if (!s.available[i] && !failure && !fromSource) failure = "the sensor is not available";
    vector = sensor == MotionSensor::Gyroscope ? s.rotationRate : s.acceleration;
    attitude = s.attitude;
  }
  // A real sensor that has no reading yet gives no sample.
  if (fromSource && !installedSource()->readVector(sensor, &vector)) return;
  // Copies: a handler may stop or restart this sensor.
  if (sensor == MotionSensor::DeviceMotion) {
    AttitudeHandler handler = channels_[i].attitudeHandler;
    if (!handler) return;
    if (failure) {
      handler(nullptr, *failure);
    } else {
      handler(&attitude, std::string());
    }
    return;
  }
  VectorHandler handler = channels_[i].vectorHandler;
  if (!handler) return;
  if (failure) {
    handler(nullptr, *failure);
  } else {
    handler(&vector, std::string());
  }
}

// ---- HeadingManager ---------------------------------------------------------

HeadingManager::HeadingManager() = default;

HeadingManager::~HeadingManager() { stopUpdatingHeading(); }

void HeadingManager::startUpdatingHeading(std::function<void(const Heading&)> handler) {
  handler_ = std::move(handler);
  if (updating_) return;
  updating_ = true;
  delivered_ = false;
  headingListeners().push_back(this);
}

void HeadingManager::stopUpdatingHeading() {
  if (!updating_) return;
  updating_ = false;
  auto& list = headingListeners();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void HeadingManager::deliver(const Heading& heading) {
  if (!updating_) return;
  double direction = heading.trueHeading > 0 ? heading.trueHeading : heading.magneticHeading;
  if (delivered_) {
    // The shorter way round the circle.
    double moved = std::fabs(std::fmod(direction - lastDirection_ + 540.0, 360.0) - 180.0);
    if (moved < filter_) return;
  }
  delivered_ = true;
  lastDirection_ = direction;
  auto handler = handler_;
  if (handler) handler(heading);
}

}  // namespace vorel::device
