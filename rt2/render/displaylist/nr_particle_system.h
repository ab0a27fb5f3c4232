#pragma once
// Particle-system nodes: an emitter that runs natively once the script has
// sent its configuration (index/value pairs), a texture and a start. While
// running it is advanced once per tick through the display list's update
// callbacks; it emits, moves and retires particles with gravity, radial and
// tangential acceleration, and calls the script's "oncomplete" when a timed
// emission is over and the last particle is gone. The renderer draws each
// live particle as one textured quad. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "rt2/render/displaylist/nr_bitmap_data.h"
#include "rt2/render/displaylist/nr_display_object.h"

namespace vorel {

class NrUpdateCallback;

struct NrParticle {
  virtual ~NrParticle() = default;
  // Back to the start values.
  virtual void reset() { *this = NrParticle(); }
  NrParticle& operator=(const NrParticle&) = default;

  float x = 0, y = 0;
  float scale = 1;
  float rotation = 0;  // degrees
  float alpha = 1;
  float age = 0;       // ms
  float life = 1000;   // ms
  int32_t blendMode = 0;
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  float startX = 0, startY = 0;
  float velocityX = 0, velocityY = 0;
  float radialAcceleration = 0;
  float tangentialAcceleration = 0;
  float rotationDelta = 0;
  float scaleDelta = 0;
  float alphaDelta = 0;
};

// Configuration indices.
enum NrParticleConfig : int32_t {
  kNrPcEmitterX = 0,
  kNrPcEmitterY = 1,
  kNrPcDuration = 2,
  kNrPcMaxParticles = 3,
  kNrPcBirthXVariance = 4,
  kNrPcBirthYVariance = 5,
  kNrPcGravityX = 6,
  kNrPcGravityY = 7,
  kNrPcSpeed = 8,
  kNrPcSpeedVariance = 9,
  kNrPcLife = 10,
  kNrPcLifeVariance = 11,
  kNrPcAngle = 12,
  kNrPcAngleVariance = 13,
  kNrPcStartSize = 14,
  kNrPcStartSizeVariance = 15,
  kNrPcEndSize = 16,
  kNrPcEndSizeVariance = 17,
  kNrPcStartRotation = 18,
  kNrPcStartRotationVariance = 19,
  kNrPcEndRotation = 20,
  kNrPcEndRotationVariance = 21,
  kNrPcRadialAcceleration = 22,
  kNrPcRadialVariance = 23,
  kNrPcTangentialAcceleration = 24,
  kNrPcTangentialVariance = 25,
  kNrPcStartAlpha = 26,
  kNrPcStartAlphaVariance = 27,
  kNrPcEndAlpha = 28,
  kNrPcEndAlphaVariance = 29,
  kNrPcBlendMode = 30,
  kNrPcBoundsX = 31,
  kNrPcBoundsY = 32,
  kNrPcBoundsWidth = 33,
  kNrPcBoundsHeight = 34,
  kNrPcInitialParticles = 35,
  kNrPcCount = 36,
};

// The random numbers in [-1, 1] that particles are born with. The default
// is rand(); tests install a seeded one. Null restores the default.
using NrParticleRandom = std::function<float()>;
void setNrParticleRandom(NrParticleRandom random);
float nrParticleRandom();

// The abstract emitter: it owns the particles and runs the emission; the
// particle operations are those of its kind.
class NrParticleSystem : public NrDisplayObject {
 public:
  ~NrParticleSystem() override;

  void computeOwnBounds(NrRect& rect) override;

  void start();
  // Stops emitting; with clear, every particle goes and the clip rectangle
  // set by the configuration is zeroed.
  void stop(bool clear);
  // One tick of dt milliseconds.
  void update(float dt);
  // Emits one particle (from the pool when it has one).
  void emitParticle();

  virtual NrParticle* createParticle() { return new NrParticle(); }
  virtual void initParticle(NrParticle* particle);
  virtual void advanceParticle(NrParticle* particle, float dt);

  void setTexture(int32_t bitmapDataId);
  bool hasTextureData() const { return texture.data() != nullptr; }
  const std::vector<std::unique_ptr<NrParticle>>& particles() const { return particles_; }
  size_t poolSize() const { return pool_.size(); }

  NrTextureFrame frame;
  int32_t maxParticles = 200;
  int32_t particleCount = 0;
  float emitAccumulator = 0;
  float emitInterval = 0;
  float emitterX = 0, emitterY = 0;
  float remainingTime = -1;
  bool hasDuration = false;
  bool running = false;
  NrRect explicitBounds;
  NrRect lastBounds;
  NrBitmapDataRef texture;

 protected:
  explicit NrParticleSystem(int32_t kind);

 private:
  void unregister();
  void clearParticles();

  std::vector<std::unique_ptr<NrParticle>> pool_;
  std::vector<std::unique_ptr<NrParticle>> particles_;
  // The entry in the update-callback list while running (owned by the list).
  NrUpdateCallback* updateCallback_ = nullptr;
};

// The gravity emitter that node type 10 makes.
class NrGravityParticleSystem : public NrParticleSystem {
 public:
  NrGravityParticleSystem();

  // `count` floats of (index, value) pairs. Indices outside the table are
  // skipped with a log line.
  void setConfig(int32_t count, const float* pairs);
  void initParticle(NrParticle* particle) override;
  void advanceParticle(NrParticle* particle, float dt) override;

  float config(int32_t index) const { return config_[index]; }

 private:
  float config_[kNrPcCount] = {};
};

}  // namespace vorel
