// Motion readings injected from another thread (a host's sensor source)
// while the main thread samples them: every sample is one whole reading,
// never parts of two.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "platform/device/motion_sensors.h"

namespace vorel {
namespace {

using device::MotionSensor;

// Fires every timer at each tick, on the calling thread.
class TickClock : public device::MotionClock {
 public:
  uint64_t addRepeating(double, std::function<void()> fn) override {
    timers_[++last_] = std::move(fn);
    return last_;
  }
  void cancel(uint64_t id) override { timers_.erase(id); }
  void tick() {
    auto copy = timers_;
    for (auto& [id, fn] : copy) fn();
  }

 private:
  std::map<uint64_t, std::function<void()>> timers_;
  uint64_t last_ = 0;
};

TEST(MotionReadingsThreads, SamplesAreWholeReadingsWhileAnotherThreadInjects) {
  TickClock clock;
  device::MotionHub hub;
  hub.setClock(&clock);
  hub.injectAcceleration({0, 0, 0});
  hub.injectAttitude({0, 0, 0});

  std::atomic<bool> stop{false};
  std::thread source([&stop, &hub] {
    for (int i = 1; !stop.load(); ++i) {
      double v = i;
      hub.injectAcceleration({v, v, v});
      hub.injectAttitude({v, v, v});
    }
  });

  std::vector<device::MotionVector> accelerations;
  std::vector<device::Attitude> attitudes;
  {
    device::MotionManager manager(hub);
    manager.startAccelerometerUpdates([&](const device::MotionVector* data, const std::string&) {
      if (data) accelerations.push_back(*data);
    });
    manager.startDeviceMotionUpdates([&](const device::Attitude* data, const std::string&) {
      if (data) attitudes.push_back(*data);
    });
    for (int i = 0; i < 2000; ++i) clock.tick();
  }
  stop = true;
  source.join();

  ASSERT_EQ(accelerations.size(), 2000u);
  ASSERT_EQ(attitudes.size(), 2000u);
  for (const auto& a : accelerations) {
    ASSERT_EQ(a.x, a.y);
    ASSERT_EQ(a.y, a.z);
  }
  for (const auto& a : attitudes) {
    ASSERT_EQ(a.yaw, a.pitch);
    ASSERT_EQ(a.pitch, a.roll);
  }
  // Later samples never see older readings.
  for (size_t i = 1; i < accelerations.size(); ++i) ASSERT_GE(accelerations[i].x, accelerations[i - 1].x);
}

}  // namespace
}  // namespace vorel
