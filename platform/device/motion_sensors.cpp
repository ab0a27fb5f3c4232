/*
 * Samples motion sensors on repeating timers and sends compass headings straight to listeners. The
 * hub keeps injected readings, availability and pending failures under one mutex; a manager's
 * timer takes a sample from it, reads the platform source instead when the sensor was not made
 * available on the hub, then calls a copy of the channel's handler. Headings skip the timers: an
 * injected one goes at once to the hub's listeners, and each manager applies its own filter.
 * Managers hold a reference to the hub, so it must outlive them.
 */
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

// Bounds the per-sensor arrays: a value cast from outside the enum, say 7, gives -1, on which the
// public methods taking a sensor return early.
int indexOf(MotionSensor sensor) {
  int i = static_cast<int>(sensor);
  return i >= 0 && i < kSensorCount ? i : -1;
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

}  // namespace

// What the hub was told; readings may be injected from any thread.
struct MotionHub::State {
  std::mutex mutex;
  // Stays false for a sensor that only the source has, which is how take tells the two apart.
  bool available[kSensorCount] = {false, false, false, false};
  MotionVector acceleration;
  MotionVector rotationRate;
  Attitude attitude;
  // One pending failure per sensor: a second one injected before the next sample replaces the
  // first.
  std::optional<std::string> failure[kSensorCount];
};

// One sample as MotionManager::sample takes it.
struct MotionSample {
  std::optional<std::string> failure;
  MotionVector vector;
  Attitude attitude;
  bool fromSource = false;
};

MotionHub::MotionHub() : state_(std::make_unique<State>()), runLoopClock_(std::make_unique<RunLoopClock>()) {}

MotionHub::~MotionHub() = default;

void MotionHub::setSensorAvailable(MotionSensor sensor, bool available) {
  int i = indexOf(sensor);
  if (i < 0) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->available[i] = available;
}

bool MotionHub::sensorAvailable(MotionSensor sensor) const {
  int i = indexOf(sensor);
  if (i < 0) return false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->available[i]) return true;
  }
  return sourceHas(sensor);
}

bool MotionHub::sourceHas(MotionSensor sensor) const {
  return source_ && (sensor == MotionSensor::Accelerometer || sensor == MotionSensor::Gyroscope) &&
         source_->has(sensor);
}

MotionClock& MotionHub::clock() { return clock_ ? *clock_ : *runLoopClock_; }

void MotionHub::injectAcceleration(const MotionVector& value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->acceleration = value;
  state_->available[indexOf(MotionSensor::Accelerometer)] = true;
}

void MotionHub::injectRotationRate(const MotionVector& value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->rotationRate = value;
  state_->available[indexOf(MotionSensor::Gyroscope)] = true;
}

void MotionHub::injectAttitude(const Attitude& value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->attitude = value;
  state_->available[indexOf(MotionSensor::DeviceMotion)] = true;
}

void MotionHub::injectHeading(const Heading& value) {
  {
    // The mutex is released before delivery, because a handler that asks for availability or
    // injects another reading would otherwise lock it twice.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->available[indexOf(MotionSensor::Magnetometer)] = true;
  }
  // A handler may stop its manager (or another): deliver to a copy, and
  // only to those still listening when their turn comes.
  std::vector<HeadingManager*> listeners = headingListeners_;
  for (HeadingManager* manager : listeners) {
    const auto& now = headingListeners_;
    if (std::find(now.begin(), now.end(), manager) != now.end()) manager->deliver(value);
  }
}

void MotionHub::injectFailure(MotionSensor sensor, const std::string& message) {
  int i = indexOf(sensor);
  if (i < 0) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->failure[i] = message;
}

MotionSample MotionHub::take(MotionSensor sensor) {
  const int i = indexOf(sensor);
  MotionSample sample;
  std::lock_guard<std::mutex> lock(state_->mutex);
  State& s = *state_;
  // Swapping with an empty optional reads the failure and clears it in one step, so it fails a
  // single sample.
  sample.failure.swap(s.failure[i]);
  // A pending failure comes first, then the hub's own reading, then the source; with none of them
  // the sample fails with the message below. The mutex is held while the source answers, so its
  // has must not call hub methods that lock.
  sample.fromSource = !s.available[i] && !sample.failure && sourceHas(sensor);
  if (!s.available[i] && !sample.failure && !sample.fromSource) sample.failure = "the sensor is not available";
  sample.vector = sensor == MotionSensor::Gyroscope ? s.rotationRate : s.acceleration;
  sample.attitude = s.attitude;
  return sample;
}

void MotionHub::addListener(HeadingManager* manager) { headingListeners_.push_back(manager); }

void MotionHub::removeListener(HeadingManager* manager) {
  auto& list = headingListeners_;
  list.erase(std::remove(list.begin(), list.end(), manager), list.end());
}

// ---- MotionManager ----------------------------------------------------------

MotionManager::MotionManager(MotionHub& hub) : hub_(hub), alive_(std::make_shared<bool>(true)) {}

MotionManager::~MotionManager() {
  for (int i = 0; i < kSensorCount; ++i) stopUpdates(static_cast<MotionSensor>(i));
  *alive_ = false;
}

void MotionManager::setUpdateInterval(MotionSensor sensor, double seconds) {
  int i = indexOf(sensor);
  if (i < 0) return;
  // The negated test also catches NaN, which compares false with everything; NaN and infinity both
  // become 0.01. The next line raises a small positive value such as 0.005 to 0.01.
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = kSmallestInterval;
  seconds = std::max(seconds, kSmallestInterval);
  ChannelState& c = channels_[i];
  // Rescheduling for an unchanged interval would only put off the next sample.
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
  // The handler goes in before start, which returns early for an active sensor: the handler is
  // swapped while the timer keeps its rhythm.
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
  // Remembered because the hub's clock may change later, and a timer id means something only to
  // the clock that issued it.
  c.clock = &hub_.clock();
  std::weak_ptr<bool> alive = alive_;
  c.timer = c.clock->addRepeating(c.interval, [this, alive, sensor] {
    // The manager may be destroyed by now, so nothing of it may be touched before this check.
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
  MotionSample taken = hub_.take(sensor);
  std::optional<std::string>& failure = taken.failure;
  MotionVector& vector = taken.vector;
  const Attitude& attitude = taken.attitude;
  // A real sensor that has no reading yet gives no sample.
  if (taken.fromSource && !hub_.source()->readVector(sensor, &vector)) return;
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

HeadingManager::HeadingManager(MotionHub& hub) : hub_(hub) {}

HeadingManager::~HeadingManager() { stopUpdatingHeading(); }

// Starting again while updating swaps only the handler and keeps the filter's last direction.
// After a stop, delivered_ is cleared, so the first heading passes whatever the filter.
void HeadingManager::startUpdatingHeading(std::function<void(const Heading&)> handler) {
  handler_ = std::move(handler);
  if (updating_) return;
  updating_ = true;
  delivered_ = false;
  hub_.addListener(this);
}

void HeadingManager::stopUpdatingHeading() {
  if (!updating_) return;
  updating_ = false;
  hub_.removeListener(this);
}

void HeadingManager::deliver(const Heading& heading) {
  if (!updating_) return;
  double direction = heading.trueHeading > 0 ? heading.trueHeading : heading.magneticHeading;
  if (delivered_) {
    // The shorter way round the circle.
    double moved = std::fabs(std::fmod(direction - lastDirection_ + 540.0, 360.0) - 180.0);
    // From 350 to 10 degrees, -340 + 540 = 200, less 180 is a move of 20, not 340. Only delivered
    // headings set lastDirection_, so slow drift adds up until it reaches the filter.
    if (moved < filter_) return;
  }
  // Recorded before the handler runs: a handler that stops and restarts this manager clears
  // delivered_, and setting it afterwards would undo that.
  delivered_ = true;
  lastDirection_ = direction;
  // A copy, since the handler may replace handler_ while it runs.
  auto handler = handler_;
  if (handler) handler(heading);
}

}  // namespace vorel::device
