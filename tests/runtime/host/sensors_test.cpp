// Device sensors started and stopped from script: readings injected into
// the device layer reach the script as "RTGlobalEvent" runtime events at
// the rate the script chose, with their JSON members in order; failures,
// unavailable sensors, stop, pause and resume.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/device/motion_sensors.h"
#include "platform/ui/sdl_motion_source.h"
#include "platform/foundation/run_loop.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/native_context.h"
#include "runtime/core/sensor_control.h"
#include "runtime/host/sensors.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using device::MotionSensor;
using test::LogRecorder;

// Sample timers on a virtual clock: advance() fires every due timer in
// time order, so rates are counted without waiting.
class ManualClock : public device::MotionClock {
 public:
  // Ids count up from 1 and are not handed out twice, so 0 can mean "no timer" in advance(), and a
  // late cancel cannot hit a newer timer. The first firing comes one whole interval after the
  // current time.
  uint64_t addRepeating(double seconds, std::function<void()> fn) override {
    uint64_t id = ++lastId_;
    timers_[id] = Timer{seconds, now_ + seconds, std::move(fn)};
    return id;
  }
  void cancel(uint64_t id) override { timers_.erase(id); }

  void advance(double seconds) {
    // The billionth of a second absorbs rounding: fifty additions of 0.02 may land a hair past
    // 1.0, and the fiftieth sample must still fire within advance(1.0).
    const double end = now_ + seconds + 1e-9;
    while (true) {
      uint64_t next = 0;
      double due = end;
      // The timers are searched afresh for every firing, because a handler may add or cancel some.
      // Of two due at the same moment, the one with the higher id fires first.
      for (const auto& [id, t] : timers_) {
        if (t.due <= due) {
          due = t.due;
          next = id;
        }
      }
      if (!next) break;
      now_ = due;
      Timer& t = timers_[next];
      // Moved on before the handler runs, since the handler may erase this entry and leave the
      // reference dangling. The interval must be above zero, or the same timer would stay due and
      // the loop would not end.
      t.due += t.interval;
      auto fn = t.fn;  // the handler may cancel its own timer
      fn();
    }
    now_ = end;
  }
  size_t active() const { return timers_.size(); }
  // The intervals of the running timers.
  std::vector<double> intervals() const {
    std::vector<double> out;
    // In id order, which is the order the timers were added, not the order they fall due.
    for (const auto& [id, t] : timers_) out.push_back(t.interval);
    return out;
  }

 private:
  struct Timer {
    double interval = 0;
    // An absolute time on the virtual clock, not the time remaining.
    double due = 0;
    std::function<void()> fn;
  };
  std::map<uint64_t, Timer> timers_;
  uint64_t lastId_ = 0;
  double now_ = 0;
};

// Readings injected into the hub are sampled by timers on the manual clock (headings arrive
// directly), pass through Sensors to the bridge and on into the engine, where listen() collects
// them in a script array that the tests read back with eval.
class SensorsTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The clock has to be in place before a sensor starts, so that its sample timer lands on the
    // virtual clock.
    motion.setClock(&clock);
    start(test::assembledEngineHost());
    listen();
  }
  // A context, whose engine replaces the fixture's own (the context lives
  // until the fixture goes, after the engine).
  NativeContext& restartWithContext() {
    // The old engine goes first, before a context it may have been started for is replaced. The
    // new engine knows nothing of the earlier script, so listen() has to run again.
    engine->destroy();
    context = std::make_unique<NativeContext>(test::assembledRuntime());
    startFor(*context);
    listen();
    return *context;
  }
  void listen() {
    // Stands in for the script's own callback, so other messages are dropped. The event's value is
    // kept as unparsed text, which lets the tests compare member order and number format exactly.
    eval("var events = []; vorel_native.invokeCallback = function (text) {"
         " var m = JSON.parse(text); if (m.functionName === 'RTGlobalEvent') events.push(m.value); };");
  }
  void TearDown() override {
    EngineTest::TearDown();
  }

  // The events' texts, oldest first; the list is emptied.
  std::vector<std::string> takeEvents() {
    std::vector<std::string> out;
    int n = std::stoi(eval("events.length"));
    for (int i = 0; i < n; ++i) out.push_back(eval("events[" + std::to_string(i) + "]"));
    eval("events.length = 0");
    return out;
  }
  // Leaves the list as it is, so counts add up until takeEvents() empties it.
  int countEvents(const std::string& cmd) {
    return std::stoi(eval("events.filter(function (v) { return JSON.parse(v).cmd === '" + cmd +
                          "'; }).length"));
  }

  // The sensors' readings as runtime events to the fixture's engine (the
  // one it has when they arrive).
  Sensors::EventSink toScript() {
    return [this](const std::string& cmd, const std::string& data) { bridge.sendGlobalEvent(engine.get(), cmd, data); };
  }

  // Declared before the hub that is given its address, so it is destroyed after it.
  ManualClock clock;
  device::MotionHub motion;  // the readings the tests inject, timed on the clock
  ExternalInterface bridge;
  std::unique_ptr<NativeContext> context;  // restartWithContext's
};

TEST_F(SensorsTest, EachSensorSendsItsEventWithMembersInOrder) {
  motion.injectAcceleration({0.5, -1, 0.25});
  motion.injectRotationRate({1.5, 0, -2});
  // Attitude goes in as radians and comes out as degrees: pi / 2 becomes 90, pi becomes 180 and
  // -pi / 4 becomes -45.
  motion.injectAttitude({M_PI / 2, M_PI, -M_PI / 4});
  Sensors sensors{motion, toScript()};
  sensors.start(kSensorAccelerometer, 7);
  // Rate 7 samples every 0.2 s, so this step yields exactly one event. Stopping before the next
  // start keeps the sensors' events apart.
  clock.advance(0.2);
  sensors.stop(kSensorAccelerometer);
  sensors.start(kSensorGyroscope, 7);
  clock.advance(0.2);
  sensors.stop(kSensorGyroscope);
  sensors.start(kSensorDeviceMotion, 7);
  clock.advance(0.2);
  sensors.stop(kSensorDeviceMotion);
  EXPECT_EQ(takeEvents(),
            (std::vector<std::string>{
                R"({"cmd": "AccelerometerChange","data":{"x":0.5,"y":-1.0,"z":0.25}})",
                R"({"cmd": "GyroscopeChange","data":{"x":1.5,"y":0.0,"z":-2.0}})",
                R"({"cmd": "DeviceMotionChange","data":{"alpha":90.0,"beta":180.0,"gamma":-45.0}})",
            }));
}

// A sensor the platform reports (here a stand-in for SDL's) feeds its
// readings; what it lacks answers as an absent sensor.
class AccelerometerOnly : public device::MotionSource {
 public:
  bool has(MotionSensor sensor) const override { return sensor == MotionSensor::Accelerometer; }
  bool readVector(MotionSensor sensor, device::MotionVector* out) override {
    // Only accelerometer reads are counted, as the first test short-circuits the second.
    if (sensor != MotionSensor::Accelerometer || reads++ == 0) return false;  // no reading yet at first
    *out = {0.25, -0.5, -1};
    return true;
  }
  int reads = 0;
};

TEST_F(SensorsTest, PlatformSensorReadingsReachTheScript) {
  AccelerometerOnly source;
  motion.setSource(&source);
  {
    Sensors sensors{motion, toScript()};
    sensors.start(kSensorAccelerometer, 7);
    sensors.start(kSensorGyroscope, 7);
    // The gyroscope start left no flag, because the source does not have that sensor.
    EXPECT_EQ(sensors.flags(), kAccelerometerStarted | kAccelerometerWanted);
    // Two samples, at 0.2 and 0.4 s: the first finds no reading and sends nothing, the second
    // sends the one event expected.
    clock.advance(0.4);
    EXPECT_EQ(takeEvents(),
              (std::vector<std::string>{R"({"cmd": "AccelerometerChange","data":{"x":0.25,"y":-0.5,"z":-1.0}})"}));
  }
  EXPECT_EQ(motion.source(), &source);  // the host's source stays
  // The source is a local of this test while the hub belongs to the fixture, so the hub must let
  // go of it here.
  motion.setSource(nullptr);
}

TEST(SdlMotionSource, AccelerationIsTurnedIntoUnitsOfGravity) {
  // The reading is divided by standard gravity and its sign reversed: +1 g on z becomes -1, and
  // half a g on x becomes -0.5.
  const float flat[3] = {0, 0, static_cast<float>(SDL_STANDARD_GRAVITY)};
  device::MotionVector g = SdlMotionSource::accelerationInGravity(flat);
  EXPECT_FLOAT_EQ(g.x, 0);
  EXPECT_FLOAT_EQ(g.y, 0);
  EXPECT_FLOAT_EQ(g.z, -1);
  const float tilted[3] = {static_cast<float>(SDL_STANDARD_GRAVITY) / 2, 0, 0};
  EXPECT_FLOAT_EQ(SdlMotionSource::accelerationInGravity(tilted).x, -0.5);
  // Whatever the machine has, what it lacks gives no reading.
  auto source = SdlMotionSource::open();
  // Opening succeeds even on a machine without sensors; what is missing shows through has(), so
  // the checks below hold on any machine.
  ASSERT_NE(source, nullptr);
  for (MotionSensor sensor : {MotionSensor::Accelerometer, MotionSensor::Gyroscope}) {
    device::MotionVector v;
    if (!source->has(sensor)) {
      EXPECT_FALSE(source->readVector(sensor, &v));
    }
  }
  EXPECT_FALSE(source->has(MotionSensor::Magnetometer));
}

TEST_F(SensorsTest, RateChoosesTheSampleInterval) {
  struct Case {
    int32_t rate;
    double interval;
    int perSecond;
  } cases[] = {{1, 0.02, 50}, {2, 0.06, 16}, {7, 0.2, 5}, {0, 0.2, 5}};
  motion.injectAcceleration({0, 0, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_DOUBLE_EQ(Sensors::intervalForRate(c.rate), c.interval);
    Sensors sensors{motion, toScript()};
    sensors.start(kSensorAccelerometer, c.rate);
    ASSERT_EQ(clock.intervals(), std::vector<double>{c.interval});
    clock.advance(1.0);
    EXPECT_EQ(countEvents("AccelerometerChange"), c.perSecond);
    // Empties the list so that the next rate is counted from zero.
    takeEvents();
  }
  // Destroyed sensors leave no timer behind.
  EXPECT_EQ(clock.active(), 0u);
}

TEST_F(SensorsTest, ScriptFunctionsReachTheContextsSensors) {
  NativeContext& context = restartWithContext();  // the engine's functions find its sensors
  Sensors sensors{motion, toScript()};
  setSensorControl(&context, &sensors);
  motion.injectAcceleration({0, 1, 0});
  eval("vorel_native.startSensor(1, 1)");
  // Start sets both bits. Stop or a failure clears only the wanted bit, the one that decides
  // whether resume() brings the sensor back; the started bit stays.
  EXPECT_EQ(sensors.flags(), kAccelerometerStarted | kAccelerometerWanted);
  clock.advance(0.1);
  EXPECT_EQ(countEvents("AccelerometerChange"), 5);
  eval("vorel_native.stopSensor(1)");
  EXPECT_EQ(sensors.flags(), kAccelerometerStarted);
  clock.advance(1.0);
  // Still the five from before the stop, as counting does not empty the list.
  EXPECT_EQ(countEvents("AccelerometerChange"), 5);
  // Unknown types do nothing.
  eval("vorel_native.startSensor(9, 1); vorel_native.stopSensor(-1)");
  EXPECT_EQ(sensors.flags(), kAccelerometerStarted);
  // Once unregistered, the context's sensors are out of the script's reach.
  setSensorControl(&context, nullptr);
  eval("vorel_native.startSensor(1, 1)");
  // Had the call got through, the wanted bit would be set again.
  EXPECT_EQ(sensors.flags(), kAccelerometerStarted);
  EXPECT_EQ(clock.active(), 0u);
}

TEST(SensorControl, EachContextWithoutSensorsSaysSoOnce) {
  LogRecorder log;
  NativeContext first{test::assembledRuntime()};
  NativeContext second{test::assembledRuntime()};
  // The start and the stop on the first context share a single warning.
  EXPECT_FALSE(startSensor(&first, kSensorAccelerometer, 1));
  stopSensor(&first, kSensorAccelerometer);
  EXPECT_EQ(log.count(LOG_WARNING, "has no device sensors"), 1u);
  // Another context (another player's, or the next run's) is told too.
  EXPECT_FALSE(startSensor(&second, kSensorCompass, 1));
  EXPECT_EQ(log.count(LOG_WARNING, "has no device sensors"), 2u);
}

TEST_F(SensorsTest, UnavailableSensorsSetNoFlagAndSendNothing) {
  Sensors sensors{motion, toScript()};
  // Nothing was injected and no source is set, so every start is refused.
  for (int32_t type : {kSensorAccelerometer, kSensorCompass, kSensorDeviceMotion, kSensorGyroscope})
    sensors.start(type, 1);
  EXPECT_EQ(sensors.flags(), 0);
  EXPECT_EQ(clock.active(), 0u);
  motion.injectHeading({-1, 10, 5});
  clock.advance(1.0);
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(SensorsTest, CompassSendsHeadingsThatMovedByAtLeastOneDegree) {
  motion.setSensorAvailable(MotionSensor::Magnetometer, true);
  Sensors sensors{motion, toScript()};
  sensors.start(kSensorCompass, 1);
  EXPECT_EQ(sensors.flags(), kCompassStarted | kCompassWanted);
  // The members are true heading, magnetic heading and accuracy; a negative true heading means
  // there is none. Headings are sent as they arrive, without the clock.
  motion.injectHeading({-1, 100, 5});     // no true heading: magnetic
  motion.injectHeading({-1, 100.5, 5});   // moved half a degree: held back
  motion.injectHeading({20, 101, 3});     // true heading wins
  // Compared with the 20 sent last, the plain difference is 339.5, but the shorter way round the
  // circle is 20.5, so it is sent.
  motion.injectHeading({359.5, 0, 3});    // across north: 20.5 degrees
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                              R"({"cmd": "CompassChange","data":{"direction":100.0,"accuracy":5.0}})",
                              R"({"cmd": "CompassChange","data":{"direction":20.0,"accuracy":3.0}})",
                              R"({"cmd": "CompassChange","data":{"direction":359.5,"accuracy":3.0}})",
                          }));
  sensors.stop(kSensorCompass);
  motion.injectHeading({-1, 200, 5});
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(sensors.flags(), kCompassStarted);
}

TEST_F(SensorsTest, PauseStopsEverythingAndResumeRestartsOnlyWantedSensors) {
  motion.injectAcceleration({1, 2, 3});
  motion.injectAttitude({0, 0, 0});
  motion.injectRotationRate({0, 0, 0});
  motion.setSensorAvailable(MotionSensor::Magnetometer, true);
  Sensors sensors{motion, toScript()};
  sensors.start(kSensorAccelerometer, 2);
  sensors.start(kSensorDeviceMotion, 1);
  sensors.start(kSensorGyroscope, 7);
  sensors.start(kSensorCompass, 1);
  sensors.stop(kSensorDeviceMotion);
  // The accelerometer's and the gyroscope's; device motion was stopped and the compass needs no
  // timer.
  EXPECT_EQ(clock.active(), 2u);

  sensors.pause();
  EXPECT_EQ(clock.active(), 0u);
  motion.injectHeading({-1, 50, 1});
  clock.advance(1.0);
  EXPECT_TRUE(takeEvents().empty());

  sensors.resume();
  // The accelerometer and gyroscope at the intervals they had; device
  // motion stays stopped.
  std::vector<double> intervals = clock.intervals();
  // Sorted because the intervals come in the order resume() restarted the sensors, which the test
  // does not fix.
  std::sort(intervals.begin(), intervals.end());
  EXPECT_EQ(intervals, (std::vector<double>{0.06, 0.2}));
  // Samples at 0.06, 0.12 and 0.18 s give three accelerometer events, and the one at 0.2 s a
  // single gyroscope event.
  clock.advance(0.2);
  motion.injectHeading({-1, 60, 1});
  EXPECT_EQ(countEvents("AccelerometerChange"), 3);
  EXPECT_EQ(countEvents("GyroscopeChange"), 1);
  EXPECT_EQ(countEvents("DeviceMotionChange"), 0);
  EXPECT_EQ(countEvents("CompassChange"), 1);
}

TEST_F(SensorsTest, AFailureStopsTheSensorLogsAndIsNotResumed) {
  struct Case {
    int32_t type;
    MotionSensor sensor;
    const char* logged;
    uint16_t started;
  } cases[] = {
      {kSensorAccelerometer, MotionSensor::Accelerometer, "VorelNative, startAccelerometer broken part",
       kAccelerometerStarted},
      {kSensorDeviceMotion, MotionSensor::DeviceMotion, "VorelNative, startDeviceMotion broken part",
       kDeviceMotionStarted},
      {kSensorGyroscope, MotionSensor::Gyroscope, "VorelNative, startGyroscope broken part", kGyroscopeStarted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // Lets the sensor start although it has no reading yet.
    motion.setSensorAvailable(c.sensor, true);
    Sensors sensors{motion, toScript()};
    sensors.start(c.type, 7);
    motion.injectFailure(c.sensor, "broken part");
    // Created after the failure was injected, so the error it records comes from the next sample,
    // not from the injection.
    LogRecorder log;
    clock.advance(1.0);
    EXPECT_TRUE(log.has(LOG_ERROR, c.logged));
    EXPECT_EQ(sensors.flags(), c.started);
    EXPECT_EQ(clock.active(), 0u);
    sensors.pause();
    sensors.resume();
    // The failure cleared the wanted bit, so resume() passes the sensor over.
    EXPECT_EQ(clock.active(), 0u);
    EXPECT_TRUE(takeEvents().empty());
  }
}

TEST_F(SensorsTest, StartingAgainChangesTheRateWithoutASecondSensor) {
  motion.injectAcceleration({0, 0, 0});
  Sensors sensors{motion, toScript()};
  sensors.start(kSensorAccelerometer, 7);
  sensors.start(kSensorAccelerometer, 1);
  // This is the check that the first timer is gone: a leftover 0.2 s timer would not fire within
  // the 0.1 s below, so the count alone would miss it.
  EXPECT_EQ(clock.intervals(), std::vector<double>{0.02});
  clock.advance(0.1);
  EXPECT_EQ(countEvents("AccelerometerChange"), 5);
}

TEST(SensorJson, BrokenReadingsGoOutAsZero) {
  // JSON has no way to write NaN or infinity, so both become 0.0, while a finite negative accuracy
  // passes unchanged.
  EXPECT_EQ(sensorVectorJson(NAN, INFINITY, 1), R"({"x":0.0,"y":0.0,"z":1.0})");
  EXPECT_EQ(compassJson(12.5, -1), R"({"direction":12.5,"accuracy":-1.0})");
}

}  // namespace
}  // namespace vorel
