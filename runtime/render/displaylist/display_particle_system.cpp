/*
 * Runs particle emitters as display-list nodes. Configuration must come before start, because
 * start refuses to register without a positive emit interval that setConfig derives from life and
 * particle count. While registered, the node's update is called through the host's callback list:
 * it emits by elapsed time, advances live particles, moves expired ones to a pool for reuse, and
 * ends by unregistering and calling the script. The callback entry and the node point at each
 * other, so either one going first has to detach the other. Bounds come from the configuration or
 * from the live particles' quads.
 */
#include "runtime/render/displaylist/display_particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/log.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_value.h"
#include "runtime/render/displaylist/display_list_host.h"
#include "runtime/render/displaylist/display_list_ops.h"
#include "runtime/render/displaylist/display_bitmap.h"

namespace vorel {

namespace {

constexpr float kPi = 3.14159265358979f;
// A configuration may ask for any count; more live particles than this
// (only from broken data) would just eat memory.
constexpr int32_t kMaxParticlesLimit = 100000;

// The update-callback entry of a running system. Both sides forget each
// other when either goes.
class ParticleUpdate : public DisplayUpdateCallback {
 public:
  explicit ParticleUpdate(DisplayParticleSystem* system, DisplayUpdateCallback** slot) : system_(system), slot_(slot) {}
  ~ParticleUpdate() override {
    // True only when the list drops the entry by itself. unregister() empties the slot first, so
    // in that case the destructor leaves the system alone.
    if (*slot_ == this) {
      *slot_ = nullptr;
      system_->running = false;
    }
  }
  // The update may remove (and so delete) this entry: nothing may touch it
  // afterwards.
  void invoke(float milliseconds) override { system_->update(milliseconds); }

 private:
  DisplayParticleSystem* system_;
  DisplayUpdateCallback** slot_;
};

// Integer conversions of script numbers that cannot overflow.
int32_t toInt(float v) {
  // The test is negated so that NaN lands here too and becomes 0, while minus infinity becomes
  // INT32_MIN.
  if (!(v > -2147483648.0f)) return v > 0 ? INT32_MAX : (std::isnan(v) ? 0 : INT32_MIN);
  // The float literal rounds up to 2147483648, so whatever passes this line fits an int32_t before
  // the cast.
  if (!(v < 2147483647.0f)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

float particleRandom(const DisplayListHost& host) {
  if (host.particleRandom) return host.particleRandom();
  return static_cast<float>(std::rand()) / 2147483647.0f * 2 - 1;
}

// ---- DisplayParticleSystem ----

DisplayParticleSystem::DisplayParticleSystem(DisplayListHost& host, int32_t kind) : DisplayObject(host, kind) {}

// The list's entry holds a raw pointer to this node, so it has to be removed before the node goes.
DisplayParticleSystem::~DisplayParticleSystem() { unregister(); }

void DisplayParticleSystem::unregister() {
  if (updateCallback_) {
    DisplayUpdateCallback* callback = updateCallback_;
    // Emptied before the removal, so the entry's destructor finds a slot that is not its own and
    // writes nothing back. During update() this removal may delete the very entry that is calling.
    updateCallback_ = nullptr;
    removeUpdateCallback(host(), callback);
  }
  running = false;
}

void DisplayParticleSystem::setTexture(int32_t bitmapDataId) {
  texture = takeBitmapData(host().list.get(), bitmapDataId);
  invalidate(true);
}

void DisplayParticleSystem::start() {
  // The negated comparison also turns away a NaN interval. A second start while running would
  // otherwise register a second entry and lose the pointer to the first.
  if (running || !(emitInterval > 0)) return;
  running = true;
  auto callback = std::make_unique<ParticleUpdate>(this, &updateCallback_);
  // The raw pointer is taken before the list receives ownership, as the unique_ptr is empty after
  // the move.
  updateCallback_ = callback.get();
  addUpdateCallback(host(), std::move(callback));
}

void DisplayParticleSystem::clearParticles() {
  particles_.clear();
  pool_.clear();
  particleCount = 0;
}

void DisplayParticleSystem::stop(bool clear) {
  // A timed system that is started again emits nothing until remainingTime is set anew, for
  // instance by another duration pair. Without clear, the live particles stay in place, since
  // unregistering also ends the ticks that move them.
  remainingTime = 0;
  if (clear) {
    clearParticles();
    maskRect = DisplayRect();
  }
  unregister();
}

void DisplayParticleSystem::emitParticle() {
  std::unique_ptr<DisplayParticle> particle;
  if (!pool_.empty()) {
    particle = std::move(pool_.back());
    pool_.pop_back();
    particle->reset();
  } else {
    // createParticle returns a raw new object, and ownership is taken here. Kinds with their own
    // particle type override it, and the pool then holds that type as well.
    particle.reset(createParticle());
  }
  initParticle(particle.get());
  particles_.push_back(std::move(particle));
  // particleCount has to equal particles_.size(), because the emission limit and the completion
  // test both read it.
  ++particleCount;
}

void DisplayParticleSystem::initParticle(DisplayParticle* p) {
  p->x = emitterX;
  p->y = emitterY;
  p->age = 0;
  p->life = 1000;
}

void DisplayParticleSystem::advanceParticle(DisplayParticle* p, float dt) {
  p->y -= dt / 6;
  p->age += dt;
}

// One tick emits first and advances afterwards, so a particle born in this tick also moves in it.
void DisplayParticleSystem::update(float dt) {
  if (!hasDuration || remainingTime > 0) {
    emitAccumulator += dt;
    if (emitInterval > 0 && std::isfinite(emitInterval)) {
      // The accumulator ends at or below zero, which is the debt until the next birth. With an
      // interval of 100 and 250 ms saved up, it goes 250, 150, 50, -50: three particles, and the
      // next one once more than 50 ms have passed.
      while (emitAccumulator > 0 && particleCount < maxParticles) {
        emitParticle();
        emitAccumulator -= emitInterval;
      }
      // The time is spent even when the system is full; in one step, so a
      // long pause cannot turn into a long loop.
      if (emitAccumulator > 0) {
        const double interval = emitInterval;
        // Gives the same end value as the loop would. With 250 ms left and an interval of 100,
        // ceil(2.5) is 3 steps, which leaves -50.
        const double steps = std::ceil(static_cast<double>(emitAccumulator) / interval);
        emitAccumulator = static_cast<float>(static_cast<double>(emitAccumulator) - steps * interval);
      }
    } else {
      // No interval: nothing to emit, and nothing to save up.
      emitAccumulator = 0;
    }
    // Clamped to exactly 0 so the completion test below can see it. An untimed system keeps its -1
    // and does not complete through this countdown.
    if (remainingTime > 0) remainingTime = std::max(remainingTime - dt, 0.0f);
  }

  // Live particles advance in order; dead ones go to the pool, the rest
  // keep their order.
  const bool hadParticles = !particles_.empty();
  size_t keep = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    std::unique_ptr<DisplayParticle>& p = particles_[i];
    // The age is tested before advancing, so a particle born with a life of 0 goes straight to the
    // pool.
    if (p->age < p->life) {
      advanceParticle(p.get(), dt);
      p->age += dt;
      // Closes the gaps left by expired particles. If B of A, B, C has expired, C moves from index
      // 2 to 1 and keep ends at 2; the resize then drops the emptied tail.
      if (keep != i) particles_[keep] = std::move(p);
      ++keep;
    } else {
      p->reset();
      pool_.push_back(std::move(p));
      --particleCount;
    }
  }
  particles_.resize(keep);
  // Moving particles change the picture of a container cached as a bitmap.
  if (keep > 0 || hadParticles) invalidate(true);

  // A timed emission may run out while particles still live, so both conditions are needed.
  if (particleCount == 0 && std::fabs(remainingTime) <= 1e-7f) {
    // The script may do anything in its handler; the system must already
    // be stopped by then.
    unregister();
    // This has to stay the last statement: the handler could release this node, so no member may
    // be read after the call. A handle that is null or no CoreObject fails the cast and nothing is
    // called.
    if (auto* object = dynamic_cast<CoreObject*>(handle)) CoreObject::callMethod(object, kScriptNone, "oncomplete");
  }
}

// Configured bounds win over measured ones. Measuring needs both live particles and a texture,
// because the quad size comes from the frame.
void DisplayParticleSystem::computeOwnBounds(DisplayRect& rect) {
  if (explicitBounds.width > 0 && explicitBounds.height > 0) {
    rect = explicitBounds;
    return;
  }
  if (!particles_.empty() && hasTextureData()) {
    const float W = std::ceil(frame.bitmapWidth), H = std::ceil(frame.bitmapHeight);
    // Halves are cut to whole units, so a bitmap 33 wide is centred by 16, not 16.5.
    const auto halfW = static_cast<float>(static_cast<int64_t>(W) / 2);
    const auto halfH = static_cast<float>(static_cast<int64_t>(H) / 2);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const auto& p : particles_) {
      DisplayMatrix m{p->scale, 0, 0, p->scale, p->x, p->y};
      // Only whole degrees decide whether to rotate: 0.5 and 360.7 both count as unrotated and
      // skip the sine and cosine.
      const float whole = std::trunc(p->rotation);
      if (std::isfinite(whole) && std::fmod(whole, 360.0f) != 0) {
        float s = std::sin(p->rotation * kPi / 180), c = std::cos(p->rotation * kPi / 180);
        m.a = c * p->scale;
        m.b = s * p->scale;
        m.c = -s * p->scale;
        m.d = c * p->scale;
      }
      // Moves the origin so that the particle's position is the quad's centre. At scale 2 with a
      // 32 wide bitmap, tx becomes x - 32 and the 64 wide quad lies evenly around x.
      m.tx -= m.a * halfW + m.c * halfH;
      m.ty -= m.b * halfW + m.d * halfH;
      DisplayPaddedBounds b = transformBoundsPadded(DisplayRect{0, 0, W, H}, m);
      // Starting from the first quad instead of zeros keeps the node's origin out of the union.
      if (first) {
        minX = b.minX;
        minY = b.minY;
        maxX = b.maxX;
        maxY = b.maxY;
        first = false;
      } else {
        minX = std::min(minX, b.minX);
        minY = std::min(minY, b.minY);
        maxX = std::max(maxX, b.maxX);
        maxY = std::max(maxY, b.maxY);
      }
    }
    lastBounds = {minX, minY, maxX - minX, maxY - minY};
    rect = lastBounds;
    return;
  }
  if (lastBounds.width > 0 && lastBounds.height > 0) {
    // Once more after the last particle went, so the area it left is redrawn.
    rect = lastBounds;
    // Measuring changes state here: the leftover area is handed out once, and the next call
    // returns an empty rectangle.
    lastBounds = DisplayRect();
    return;
  }
  rect = DisplayRect();
}

// ---- DisplayGravityParticleSystem ----

DisplayGravityParticleSystem::DisplayGravityParticleSystem(DisplayListHost& host)
    : DisplayParticleSystem(host, kDisplayKindParticleSystem) {}

// Values persist in config_ between calls, so a call may send just the entries that change. A
// trailing index without a value is ignored: a count of 5 reads two pairs.
void DisplayGravityParticleSystem::setConfig(int32_t count, const float* pairs) {
  if (count < 0) count = 0;
  for (int32_t i = 0; i + 1 < count; i += 2) {
    float key = pairs[i];
    float value = pairs[i + 1];
    // Written with negations so a NaN key is rejected as well. The whole-number test keeps a key
    // such as 2.5 from being cut down to index 2.
    if (!(key >= 0) || !(key < static_cast<float>(kDisplayPcCount)) || key != std::floor(key)) {
      logMessage(LOG_WARNING, "display list: particle system %u has no configuration index %g; value ignored", id(),
                 static_cast<double>(key));
      continue;
    }
    auto index = static_cast<int32_t>(key);
    config_[index] = value;
    if (index == kDisplayPcDuration) {
      // The countdown restarts only when a duration pair arrives, so other changes leave a running
      // emission's time alone. A value of -1 means no time limit.
      remainingTime = value;
      hasDuration = std::fabs(value + 1) > 1e-7f;
    } else if (index == kDisplayPcBlendMode) {
      config_[index] = static_cast<float>(toInt(value));
    }
  }
  emitterX = config_[kDisplayPcEmitterX];
  emitterY = config_[kDisplayPcEmitterY];
  // Spreads one full population over one lifetime: a life of 2000 ms and 100 particles give one
  // birth every 20 ms. A maximum of 0 yields infinity or NaN, which becomes 0 below and makes
  // start() refuse.
  emitInterval = config_[kDisplayPcLife] / config_[kDisplayPcMaxParticles];
  if (!std::isfinite(emitInterval)) emitInterval = 0;
  maxParticles = toInt(config_[kDisplayPcMaxParticles]);
  if (maxParticles > kMaxParticlesLimit) {
    logMessage(LOG_WARNING, "display list: particle system %u asks for %d particles; %d are kept at most", id(),
               maxParticles, kMaxParticlesLimit);
    maxParticles = kMaxParticlesLimit;
  }
  if (config_[kDisplayPcBoundsWidth] > 0 && config_[kDisplayPcBoundsHeight] > 0) {
    explicitBounds = {config_[kDisplayPcBoundsX], config_[kDisplayPcBoundsY], config_[kDisplayPcBoundsWidth],
                      config_[kDisplayPcBoundsHeight]};
    maskRect = explicitBounds;
  }
  if (config_[kDisplayPcInitialParticles] > 0) {
    // This runs last because emitParticle reads the emitter position, limit and configuration set
    // above. The value stays in config_, so a later call tops the system up to it again.
    const int32_t wanted = toInt(config_[kDisplayPcInitialParticles]);
    while (particleCount < wanted && particleCount < maxParticles) emitParticle();
  }
}

// Each property is its base plus variance times a fresh random number. Reordering the draws would
// change what a seeded source produces.
void DisplayGravityParticleSystem::initParticle(DisplayParticle* p) {
  const float* c = config_;
  auto random = [this] { return particleRandom(host()); };
  float life = c[kDisplayPcLife] + c[kDisplayPcLifeVariance] * random();
  p->age = 0;
  p->life = std::max(life, 0.0f);
  // Leaves before the divisions by life below. The next update moves such a particle to the pool.
  if (p->life <= 0) return;
  life = p->life;
  p->x = emitterX + c[kDisplayPcBirthXVariance] * random();
  p->y = emitterY + c[kDisplayPcBirthYVariance] * random();
  // The emitter's position, not the scattered birth point, is the centre from which radial and
  // tangential directions are measured.
  p->startX = emitterX;
  p->startY = emitterY;
  float angle = (c[kDisplayPcAngle] + c[kDisplayPcAngleVariance] * random()) * kPi / 180;
  float speed = c[kDisplayPcSpeed] + c[kDisplayPcSpeedVariance] * random();
  // Velocity is in units per second: an angle of 90 and a speed of 100 give about (0, 100).
  p->velocityX = std::cos(angle) * speed;
  p->velocityY = std::sin(angle) * speed;
  p->radialAcceleration = c[kDisplayPcRadialAcceleration] + c[kDisplayPcRadialVariance] * random();
  p->tangentialAcceleration = c[kDisplayPcTangentialAcceleration] + c[kDisplayPcTangentialVariance] * random();
  // A frame without a width yet (the texture comes later) scales as 1.
  const float textureWidth = frame.textureWidth > 0 ? frame.textureWidth : 1;
  float startSize = std::max(c[kDisplayPcStartSize] + c[kDisplayPcStartSizeVariance] * random(), 0.1f);
  p->scale = startSize / textureWidth;
  float endSize = std::max(c[kDisplayPcEndSize] + c[kDisplayPcEndSizeVariance] * random(), 0.1f);
  // Rates of change are per millisecond. Growing from 32 to 64 on a 64 wide texture over 1000 ms
  // is 32 / 1000 / 64 = 0.0005 scale per ms.
  p->scaleDelta = (endSize - startSize) / life / textureWidth;
  p->rotation = c[kDisplayPcStartRotation] + c[kDisplayPcStartRotationVariance] * random();
  p->rotationDelta = ((c[kDisplayPcEndRotation] + c[kDisplayPcEndRotationVariance] * random()) - p->rotation) / life;
  p->alpha = c[kDisplayPcStartAlpha] + c[kDisplayPcStartAlphaVariance] * random();
  p->alphaDelta = ((c[kDisplayPcEndAlpha] + c[kDisplayPcEndAlphaVariance] * random()) - p->alpha) / life;
  p->blendMode = static_cast<int32_t>(c[kDisplayPcBlendMode]);
  // The node takes over the blend mode of the particle born last.
  blendMode = p->blendMode;
}

void DisplayGravityParticleSystem::advanceParticle(DisplayParticle* p, float dt) {
  const float* c = config_;
  float t = dt / 1000;
  p->age += t;
  t = std::min(t, p->life - p->age);
  float dx = p->x - p->startX, dy = p->y - p->startY;
  // The floor avoids dividing by zero for a particle exactly on the emitter; its direction is then
  // (0, 0), so only gravity acts on it.
  float length = std::max(std::sqrt(dx * dx + dy * dy), 0.01f);
  float nx = dx / length, ny = dy / length;
  // The tangential direction is the radial one turned by 90 degrees, (-ny, nx). For a particle at
  // (1, 0) from the emitter, radial acceleration changes velocityX and tangential changes
  // velocityY. Position is updated afterwards with the new velocity.
  p->velocityX += t * (c[kDisplayPcGravityX] + p->radialAcceleration * nx - p->tangentialAcceleration * ny);
  p->velocityY += t * (p->tangentialAcceleration * nx + c[kDisplayPcGravityY] + p->radialAcceleration * ny);
  p->x += t * p->velocityX;
  p->y += t * p->velocityY;
  // t is in seconds while the rates are per millisecond, hence the 1000. The clamp keeps a
  // shrinking particle from turning negative and appearing mirrored.
  p->scale = std::max(p->scale + t * p->scaleDelta * 1000, 0.0f);
  p->rotation += t * p->rotationDelta * 1000;
  p->alpha += t * p->alphaDelta * 1000;
}

}  // namespace vorel
