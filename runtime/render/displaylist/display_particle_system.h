#pragma once
// Particle-system nodes: an emitter that runs natively once the script has
// sent its configuration (index/value pairs), a texture and a start. While
// running it is advanced once per tick through the display list's update
// callbacks; it emits, moves and retires particles with gravity, radial and
// tangential acceleration, and calls the script's "oncomplete" when a timed
// emission is over and the last particle is gone. The renderer draws each
// live particle as one textured quad. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/render/displaylist/display_bitmap_data.h"
#include "runtime/render/displaylist/display_object.h"

namespace vorel {

class DisplayUpdateCallback;

struct DisplayParticle {
  virtual ~DisplayParticle() = default;
  // Back to the start values.
  virtual void reset() { *this = DisplayParticle(); }
  DisplayParticle& operator=(const DisplayParticle&) = default;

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
enum DisplayParticleConfig : int32_t {
  kDisplayPcEmitterX = 0,
  kDisplayPcEmitterY = 1,
  kDisplayPcDuration = 2,
  kDisplayPcMaxParticles = 3,
  kDisplayPcBirthXVariance = 4,
  kDisplayPcBirthYVariance = 5,
  kDisplayPcGravityX = 6,
  kDisplayPcGravityY = 7,
  kDisplayPcSpeed = 8,
  kDisplayPcSpeedVariance = 9,
  kDisplayPcLife = 10,
  kDisplayPcLifeVariance = 11,
  kDisplayPcAngle = 12,
  kDisplayPcAngleVariance = 13,
  kDisplayPcStartSize = 14,
  kDisplayPcStartSizeVariance = 15,
  kDisplayPcEndSize = 16,
  kDisplayPcEndSizeVariance = 17,
  kDisplayPcStartRotation = 18,
  kDisplayPcStartRotationVariance = 19,
  kDisplayPcEndRotation = 20,
  kDisplayPcEndRotationVariance = 21,
  kDisplayPcRadialAcceleration = 22,
  kDisplayPcRadialVariance = 23,
  kDisplayPcTangentialAcceleration = 24,
  kDisplayPcTangentialVariance = 25,
  kDisplayPcStartAlpha = 26,
  kDisplayPcStartAlphaVariance = 27,
  kDisplayPcEndAlpha = 28,
  kDisplayPcEndAlphaVariance = 29,
  kDisplayPcBlendMode = 30,
  kDisplayPcBoundsX = 31,
  kDisplayPcBoundsY = 32,
  kDisplayPcBoundsWidth = 33,
  kDisplayPcBoundsHeight = 34,
  kDisplayPcInitialParticles = 35,
  kDisplayPcCount = 36,
};

// A random number in [-1, 1] for a particle's birth: the host's source
// (DisplayListHost::particleRandom, a test's seeded one), else rand().
float particleRandom(const DisplayListHost& host);

// The abstract emitter: it owns the particles and runs the emission; the
// particle operations are those of its kind.
class DisplayParticleSystem : public DisplayObject {
 public:
  ~DisplayParticleSystem() override;

  void computeOwnBounds(DisplayRect& rect) override;

  void start();
  // Stops emitting; with clear, every particle goes and the clip rectangle
  // set by the configuration is zeroed.
  void stop(bool clear);
  // One tick of dt milliseconds.
  void update(float dt);
  // Emits one particle (from the pool when it has one).
  void emitParticle();

  virtual DisplayParticle* createParticle() { return new DisplayParticle(); }
  virtual void initParticle(DisplayParticle* particle);
  virtual void advanceParticle(DisplayParticle* particle, float dt);

  void setTexture(int32_t bitmapDataId);
  bool hasTextureData() const { return texture.data() != nullptr; }
  const std::vector<std::unique_ptr<DisplayParticle>>& particles() const { return particles_; }
  size_t poolSize() const { return pool_.size(); }

  DisplayTextureFrame frame;
  int32_t maxParticles = 200;
  int32_t particleCount = 0;
  float emitAccumulator = 0;
  float emitInterval = 0;
  float emitterX = 0, emitterY = 0;
  float remainingTime = -1;
  bool hasDuration = false;
  bool running = false;
  DisplayRect explicitBounds;
  DisplayRect lastBounds;
  DisplayBitmapDataRef texture;

 protected:
  DisplayParticleSystem(DisplayListHost& host, int32_t kind);

 private:
  void unregister();
  void clearParticles();

  std::vector<std::unique_ptr<DisplayParticle>> pool_;
  std::vector<std::unique_ptr<DisplayParticle>> particles_;
  // The entry in the update-callback list while running (owned by the list).
  DisplayUpdateCallback* updateCallback_ = nullptr;
};

// The gravity emitter that node type 10 makes.
class DisplayGravityParticleSystem : public DisplayParticleSystem {
 public:
  explicit DisplayGravityParticleSystem(DisplayListHost& host);

  // `count` floats of (index, value) pairs. Indices outside the table are
  // skipped with a log line.
  void setConfig(int32_t count, const float* pairs);
  void initParticle(DisplayParticle* particle) override;
  void advanceParticle(DisplayParticle* particle, float dt) override;

  float config(int32_t index) const { return config_[index]; }

 private:
  float config_[kDisplayPcCount] = {};
};

}  // namespace vorel
