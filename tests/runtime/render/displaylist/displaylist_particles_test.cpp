// Particle-system nodes with a seeded random: configuration from the command
// buffer, emission rates, durations and completion, retirement, bounds,
// stopping, bad configurations, and the quads the renderer draws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/render/displaylist/display_container.h"
#include "runtime/render/displaylist/display_particle_system.h"
#include "runtime/render/displaylist/renderer/renderer.h"
#include "tests/runtime/render/displaylist/displaylist_test_support.h"

namespace vorel {
namespace {

// Fixture with one particle system and a replaceable random source. Tests that need exact numbers
// swap the source for a constant 0, the middle of its range, so that variances add nothing.
class DisplayParticlesTest : public test::DisplayListTest {
 protected:
  void SetUp() override {
    test::DisplayListTest::SetUp();
    seed(7);
    system = make<DisplayGravityParticleSystem>(kDisplayTypeParticleSystem);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->kind(), kDisplayKindParticleSystem);
  }
  void TearDown() override {
    // The handle lets go of the bitmap data before the base TearDown runs, while the list that
    // created it still exists.
    data.reset();
    lists.particleRandom = nullptr;
    test::DisplayListTest::TearDown();
  }
  void seed(uint32_t value) {
    // The engine is held by a shared pointer, so the lambda can advance it without being mutable
    // and copies of the function continue one sequence instead of each repeating it. The engine
    // goes away with the last copy.
    auto engine = std::make_shared<std::mt19937>(value);
    lists.particleRandom = [engine] { return std::uniform_real_distribution<float>(-1, 1)(*engine); };
  }
  // Sends (index, value) pairs with command 901, or 904 to start as well.
  void configure(DisplayObject* node, std::initializer_list<float> pairs, bool start = false) {
    test::DisplayBufferBuilder b;
    // The count sent is the number of floats, not of pairs: four pairs are announced as 8.
    b.cmd(start ? kDisplayCmdStartParticle : kDisplayCmdSetParticleConfig).i(idOf(node)).i(static_cast<int32_t>(pairs.size()));
    for (float v : pairs) b.f(v);
    b.applyTo(*list);
  }

  DisplayGravityParticleSystem* system = nullptr;
  DisplayBitmapDataRef data;
};

TEST_F(DisplayParticlesTest, ConfigurationAndStartComeFromTheCommandBuffer) {
  configure(system, {kDisplayPcLife, 1000, kDisplayPcMaxParticles, 50, kDisplayPcEmitterX, 12, kDisplayPcEmitterY, 34});
  // The interval is the life divided by the maximum, 1000 / 50 = 20 ms. At that rate a full set is
  // alive just as the first particle dies.
  EXPECT_FLOAT_EQ(system->emitInterval, 20);
  EXPECT_EQ(system->maxParticles, 50);
  EXPECT_FLOAT_EQ(system->emitterX, 12);
  EXPECT_FALSE(system->running);
  configure(system, {kDisplayPcDuration, -1}, true);
  EXPECT_TRUE(system->running);
  // A duration of -1 means no time limit. This second buffer carries the duration alone; life and
  // maximum stay as the first one set them.
  EXPECT_FALSE(system->hasDuration);
  EXPECT_EQ(updateCallbackCount(lists), 1u);
  // Starts a system that already runs. A second registration would advance it twice per frame.
  configure(system, {}, true);
  EXPECT_EQ(updateCallbackCount(lists), 1u) << "a running system registers once";
  test::DisplayBufferBuilder b;
  b.cmd(kDisplayCmdStopParticle).i(idOf(system)).i(0);
  b.applyTo(*list);
  EXPECT_FALSE(system->running);
  EXPECT_EQ(updateCallbackCount(lists), 0u);
}

TEST_F(DisplayParticlesTest, EmissionFollowsTheIntervalAndTheMaximum) {
  struct Case {
    float dt;
    std::vector<int32_t> counts;  // live particles after each update
  };
  // The interval is 20 ms and the counts fit an accumulator that emits while it is above 0 and
  // pays 20 for each particle. With steps of 10 it goes 10, emit, -10, 0, 10, emit, so a new
  // particle appears at every other update. With steps of 40 it pays for two each time.
  const Case cases[] = {
      {10, {1, 1, 2, 2, 3}},
      {40, {2, 4, 6, 8, 10}},
      {20, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    DisplayGravityParticleSystem* s = make<DisplayGravityParticleSystem>(kDisplayTypeParticleSystem);
    // The life of 1000 ms is longer than the longest case, 5 * 40 = 200 ms, so no particle dies
    // and the live count equals the number emitted.
    configure(s, {kDisplayPcLife, 1000, kDisplayPcMaxParticles, 50, kDisplayPcDuration, -1}, true);
    std::vector<int32_t> counts;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      updateCallbackList(lists, c.dt);
      counts.push_back(s->particleCount);
    }
    EXPECT_EQ(counts, c.counts) << "dt " << c.dt;
    // Takes the system off the callback list. Left running, it would be advanced along with the
    // system of the next case.
    s->stop(true);
  }
  // Never more than the maximum alive, however long it runs.
  configure(system, {kDisplayPcLife, 1000, kDisplayPcMaxParticles, 50, kDisplayPcDuration, -1}, true);
  int32_t most = 0;
  // 200 steps of 40 ms cover eight lifetimes, so particles die and are replaced many times. The
  // equality below checks that the maximum is reached as well as not exceeded.
  for (int i = 0; i < 200; ++i) {
    updateCallbackList(lists, 40);
    most = std::max(most, system->particleCount);
  }
  EXPECT_EQ(most, 50);
  EXPECT_EQ(static_cast<int32_t>(system->particles().size()), system->particleCount);
}

TEST_F(DisplayParticlesTest, TimedEmissionEndsAndCompletesAfterTheLastParticle) {
  configure(system, {kDisplayPcLife, 100, kDisplayPcMaxParticles, 100, kDisplayPcDuration, 500}, true);
  EXPECT_TRUE(system->hasDuration);
  int emittingFrames = 0;
  int frames = 0;
  int32_t previousTotal = 0;
  // The frame limit ends the loop if the system fails to complete, so that the test fails instead
  // of hanging.
  while (system->running && frames < 1000) {
    // Read before the update, which uses the time up. 500 ms at 16 ms a frame make 32 emitting
    // frames: the last one starts with 500 - 31 * 16 = 4 ms left.
    float before = system->remainingTime;
    updateCallbackList(lists, 16);
    ++frames;
    if (before > 0) ++emittingFrames;
    // A particle that dies moves from the live count to the pool and leaves the sum alone, while a
    // newly created one raises it. A steady sum therefore shows that no new ones are created.
    int32_t total = system->particleCount + static_cast<int32_t>(system->poolSize());
    if (frames > 32) {
      EXPECT_EQ(total, previousTotal) << "no emission after the duration";
    }
    previousTotal = total;
  }
  EXPECT_EQ(emittingFrames, 32);
  EXPECT_FALSE(system->running);
  EXPECT_EQ(system->particleCount, 0);
  EXPECT_EQ(updateCallbackCount(lists), 0u);
  EXPECT_GT(frames, 32) << "completion waits for the last particle";
  // The last particles need 100 / 16 = 6 whole frames to die, and two more allow for rounding and
  // for the closing update: 40 in total.
  EXPECT_LE(frames, 32 + 100 / 16 + 2);

  // Without a limit it never completes.
  DisplayGravityParticleSystem* endless = make<DisplayGravityParticleSystem>(kDisplayTypeParticleSystem);
  configure(endless, {kDisplayPcLife, 100, kDisplayPcMaxParticles, 10, kDisplayPcDuration, -1}, true);
  for (int i = 0; i < 300; ++i) updateCallbackList(lists, 16);
  EXPECT_TRUE(endless->running);
}

TEST_F(DisplayParticlesTest, DeadParticlesRetireToThePoolAndAreReused) {
  // With a life of 0 there is no emission interval, so the particle comes from the initial count,
  // which is created during configuration without a start.
  configure(system, {kDisplayPcLife, 0, kDisplayPcMaxParticles, 1, kDisplayPcInitialParticles, 1});
  ASSERT_EQ(system->particleCount, 1);
  EXPECT_FLOAT_EQ(system->particles()[0]->life, 0);
  // A step of 0 ms is enough: a particle whose time has reached its life retires, and here both
  // are 0.
  system->update(0);
  EXPECT_EQ(system->particleCount, 0);
  EXPECT_EQ(system->poolSize(), 1u);
  system->emitParticle();
  EXPECT_EQ(system->poolSize(), 0u) << "taken from the pool";
}

TEST_F(DisplayParticlesTest, MotionFollowsSpeedGravityAndDeltas) {
  lists.particleRandom = [] { return 0.0f; };
  // Has to be set before the configuration, because the initial particle is created there and its
  // scale is the start size divided by the texture width, 10 / 10 = 1.
  system->frame.textureWidth = 10;
  configure(system, {kDisplayPcLife, 1000, kDisplayPcMaxParticles, 1, kDisplayPcSpeed, 100, kDisplayPcAngle, 0, kDisplayPcGravityY, 50,
                     kDisplayPcStartSize, 10, kDisplayPcEndSize, 20, kDisplayPcStartAlpha, 1, kDisplayPcEndAlpha, 0,
                     kDisplayPcInitialParticles, 1, kDisplayPcBlendMode, 1.7f});
  ASSERT_EQ(system->particleCount, 1);
  DisplayParticle* p = system->particles()[0].get();
  EXPECT_FLOAT_EQ(p->scale, 1);
  // The change is per millisecond: the size grows by 10 over 1000 ms, divided by the texture width
  // of 10, which gives 0.001. After 100 ms the scale is 1.1.
  EXPECT_FLOAT_EQ(p->scaleDelta, 10.0f / 1000 / 10);
  // The value arrives as a float and its fraction is cut off, so 1.7 gives 1.
  EXPECT_EQ(p->blendMode, 1);
  EXPECT_EQ(system->blendMode, 1);
  system->advanceParticle(p, 100);
  // Speed and gravity are per second and the step is 0.1 s. Gravity changes the velocity first, 50
  // * 0.1 = 5, and the position then moves with the new velocity: y = 5 * 0.1 = 0.5. Moving first
  // would leave y at 0.
  EXPECT_NEAR(p->velocityY, 5, 1e-4);
  EXPECT_NEAR(p->x, 10, 1e-4);
  EXPECT_NEAR(p->y, 0.5, 1e-4);
  EXPECT_NEAR(p->scale, 1.1f, 1e-4);
  EXPECT_NEAR(p->alpha, 0.9f, 1e-4);

  // The same seed gives the same particles.
  std::vector<float> runs[2];
  for (auto& positions : runs) {
    // A fresh engine for each run; without it the second run would continue the sequence where the
    // first stopped.
    seed(99);
    DisplayGravityParticleSystem* s = make<DisplayGravityParticleSystem>(kDisplayTypeParticleSystem);
    configure(s, {kDisplayPcLife, 500, kDisplayPcLifeVariance, 200, kDisplayPcMaxParticles, 20, kDisplayPcSpeed, 80,
                  kDisplayPcSpeedVariance, 40, kDisplayPcAngleVariance, 180, kDisplayPcDuration, -1},
              true);
    for (int i = 0; i < 10; ++i) updateCallbackList(lists, 16);
    for (const auto& q : s->particles()) positions.insert(positions.end(), {q->x, q->y});
    // The first system must be stopped before the second run, or it would go on drawing numbers
    // from the shared random source and change the second system's particles.
    s->stop(true);
  }
  EXPECT_FALSE(runs[0].empty());
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(DisplayParticlesTest, ExplicitBoundsClipAndStopClearsThem) {
  configure(system, {kDisplayPcLife, 1000, kDisplayPcMaxParticles, 5, kDisplayPcBoundsX, -10, kDisplayPcBoundsY, -20, kDisplayPcBoundsWidth,
                     30, kDisplayPcBoundsHeight, 40, kDisplayPcInitialParticles, 3});
  DisplayRect r;
  // The configured rectangle is reported as it is, wherever the particles are, and it serves as
  // the clipping mask too.
  system->computeOwnBounds(r);
  EXPECT_FLOAT_EQ(r.x, -10);
  EXPECT_FLOAT_EQ(r.y, -20);
  EXPECT_FLOAT_EQ(r.width, 30);
  EXPECT_FLOAT_EQ(r.height, 40);
  EXPECT_FLOAT_EQ(system->maskRect.width, 30);
  EXPECT_EQ(system->particleCount, 3);
  system->stop(false);
  EXPECT_EQ(system->particleCount, 3) << "stop without clear keeps them";
  // Clearing empties the live particles, the pool and the mask together.
  system->stop(true);
  EXPECT_EQ(system->particleCount, 0);
  EXPECT_EQ(system->poolSize(), 0u);
  EXPECT_FALSE(system->maskRect.isSet());
}

TEST_F(DisplayParticlesTest, BoundsOfLiveParticlesStayOnceAfterTheLastGoes) {
  lists.particleRandom = [] { return 0.0f; };
  data = list->createBitmapData();
  system->setTexture(data.data()->id());
  system->frame = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0};
  configure(system, {kDisplayPcLife, 1000, kDisplayPcMaxParticles, 1, kDisplayPcEmitterX, 100, kDisplayPcEmitterY, 50, kDisplayPcStartSize,
                     8, kDisplayPcEndSize, 8, kDisplayPcInitialParticles, 1});
  DisplayRect r;
  system->computeOwnBounds(r);
  // An 8 × 8 quad centred on (100, 50), widened by 1.
  EXPECT_FLOAT_EQ(r.x, 95);
  // The particle spans 46 to 54 in y, and the margin of 1 on both sides makes that 45 to 55. In x
  // it is 95 to 105, hence the width of 10.
  EXPECT_FLOAT_EQ(r.y, 45);
  EXPECT_FLOAT_EQ(r.width, 10);
  system->stop(true);
  // One more report covers the area that the particles have just left; the next one is empty.
  system->computeOwnBounds(r);
  EXPECT_FLOAT_EQ(r.width, 10) << "the last bounds once more";
  system->computeOwnBounds(r);
  EXPECT_FLOAT_EQ(r.width, 0);
  data.reset();
}

TEST_F(DisplayParticlesTest, BadConfigurationsAreSkippedAndCannotHang) {
  test::LogCapture log;
  // Three of the four pairs are refused: an index that is too high, a negative one and one that is
  // not whole. Each logs a line, and reading goes on with the pair after it.
  configure(system, {99, 1, -1, 2, 2.5f, 3, kDisplayPcLife, 1000});
  EXPECT_EQ(log.count("has no configuration index"), 3u);
  EXPECT_FLOAT_EQ(system->emitInterval, 0) << "no maximum: no interval";
  configure(system, {}, true);
  EXPECT_FALSE(system->running);

  // A running system whose interval becomes 0 emits nothing and returns.
  configure(system, {kDisplayPcMaxParticles, 10, kDisplayPcDuration, -1}, true);
  // The maximum now gives an interval, since the life from the first buffer still counts: 1000 /
  // 10 = 100 ms.
  ASSERT_TRUE(system->running);
  // A life of 0 makes the interval 0. A loop that paid for particles with such an interval would
  // not come to an end, so the update has to skip emission.
  configure(system, {kDisplayPcLife, 0});
  EXPECT_FLOAT_EQ(system->emitInterval, 0);
  int32_t before = system->particleCount;
  updateCallbackList(lists, 16);
  EXPECT_EQ(system->particleCount, before);
  // A huge step after a pause stays one bounded pass.
  configure(system, {kDisplayPcLife, 1000});
  // At 100 ms per particle this step would pay for ten million. Emission stops at the maximum of
  // 10 and leaves no credit in the accumulator for later frames.
  updateCallbackList(lists, 1e9f);
  EXPECT_EQ(system->particleCount, 10);
  EXPECT_LE(system->emitAccumulator, 0);
  // Absurd counts are held to a sane maximum.
  configure(system, {kDisplayPcMaxParticles, 1e12f});
  // 1e12 lies beyond the range of a 32-bit integer, so the limit has to apply before any
  // conversion to one.
  EXPECT_EQ(system->maxParticles, 100000);
  EXPECT_EQ(log.count("are kept at most"), 1u);
}

TEST_F(DisplayParticlesTest, ParticlesDrawAsQuadsWithTheirOwnAlpha) {
  lists.particleRandom = [] { return 0.0f; };
  data = list->createBitmapData();
  data.data()->setSource(kDisplaySourceImage, 1);
  system->setTexture(data.data()->id());
  system->frame = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
  configure(system, {kDisplayPcLife, 1000, kDisplayPcMaxParticles, 2, kDisplayPcEmitterX, 20, kDisplayPcEmitterY, 10, kDisplayPcStartSize, 4,
                     kDisplayPcEndSize, 4, kDisplayPcStartAlpha, 0.5f, kDisplayPcEndAlpha, 0.5f, kDisplayPcStartRotation, 0.5f,
                     kDisplayPcEndRotation, 0.5f, kDisplayPcInitialParticles, 2});
  ASSERT_EQ(system->particleCount, 2);
  Renderer renderer(*list);
  renderer.begin();
  // The two particles share a texture and go out as one draw. The offset of 100 is added to the
  // emitter's x of 20, which puts the centre at 120.
  EXPECT_EQ(renderer.drawParticles(system, 100, 0), 1);
  renderer.end();
  // The first float is passed over; from there each corner takes five floats: x, y, u, v and the
  // colour. So v[5] and v[6] are the position of the second corner.
  const float* v = renderer.commands.vertices() + 1;
  // Rotated by half a degree: drawn unrotated, centred on (120, 10).
  EXPECT_FLOAT_EQ(v[0], 118);
  EXPECT_FLOAT_EQ(v[1], 8);
  EXPECT_FLOAT_EQ(v[5], 122);
  EXPECT_FLOAT_EQ(v[6], 8);
  uint8_t colour[4];
  // The colour is four bytes packed into a float's place, so it is copied bytewise and not read as
  // a number. Alpha 0.5 becomes 0.5 * 255 = 127.5, rounded to 128.
  std::memcpy(colour, v + 4, 4);
  EXPECT_EQ(colour[3], 128);
  std::vector<int32_t> words = renderer.commands.commandWords();
  EXPECT_EQ(std::vector<int32_t>(words.end() - 4, words.end()),
            (std::vector<int32_t>{kRcDrawQuads, data.data()->id(), 4, kDisplaySourceImage}));
  data.reset();
}

TEST_F(DisplayParticlesTest, ParticlesFromARenderBufferDrawMirroredInPlace) {
  lists.particleRandom = [] { return 0.0f; };
  data = list->createBitmapData();
  data.data()->setSource(kDisplaySourceImage, 1);
  system->setTexture(data.data()->id());
  system->frame = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
  configure(system, {kDisplayPcLife, 1000, kDisplayPcMaxParticles, 1, kDisplayPcEmitterX, 20, kDisplayPcEmitterY, 10, kDisplayPcStartSize, 4,
                     kDisplayPcEndSize, 4, kDisplayPcInitialParticles, 1});
  ASSERT_EQ(system->particleCount, 1);
  // Each call uses a fresh Renderer, so its vertices start from the beginning. The system is not
  // updated between the two calls, and the kind of source is the one thing that differs.
  auto corners = [&]() {
    Renderer renderer(*list);
    renderer.begin();
    EXPECT_EQ(renderer.drawParticles(system, 0, 0), 1);
    renderer.end();
    const float* v = renderer.commands.vertices() + 1;
    std::vector<std::vector<float>> out;  // x, y, u, v of each corner
    for (int i = 0; i < 4; ++i) out.push_back({v[i * 5], v[i * 5 + 1], v[i * 5 + 2], v[i * 5 + 3]});
    return out;
  };
  std::vector<std::vector<float>> image = corners();
  data.data()->setSource(kDisplaySourceRenderBuffer, 1);
  std::vector<std::vector<float>> buffer = corners();
  // The same place, the same texture corners, upside down: each corner's y
  // goes to the other side of the quad (8 to 12 around the emitter's 10).
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(buffer[i][0], image[i][0]) << i;
    // Mirroring around y = 10 is 20 - y: a corner at 8 moves to 12 and one at 12 moves to 8.
    EXPECT_FLOAT_EQ(buffer[i][1], 20 - image[i][1]) << i;
    EXPECT_FLOAT_EQ(buffer[i][2], image[i][2]) << i;
    EXPECT_FLOAT_EQ(buffer[i][3], image[i][3]) << i;
  }
  data.reset();
}

TEST_F(DisplayParticlesTest, MovingParticlesMarkACachedContainer) {
  auto* cached = make<DisplayContainer>(kDisplayTypeContainer);
  cached->addChildAt(system, 0);
  cached->setCacheAsBitmap(true);
  cached->cacheDirty = false;
  configure(system, {kDisplayPcLife, 1000, kDisplayPcMaxParticles, 4, kDisplayPcEmitterX, 20, kDisplayPcEmitterY, 10, kDisplayPcSpeed, 50,
                     kDisplayPcInitialParticles, 2});
  // Cleared once more after the configuration, so a mark left by creating the initial particles
  // cannot pass for one made by the update.
  cached->cacheDirty = false;
  // Called directly because the system was configured but not started. At speed 50 the particles
  // move 50 * 0.016 = 0.8 in this step.
  system->update(16);
  EXPECT_TRUE(cached->cacheDirty);
  cached->cacheDirty = false;
  system->update(16);
  EXPECT_TRUE(cached->cacheDirty) << "every frame that moves them";
}

}  // namespace
}  // namespace vorel
