#pragma once
// An OpenAL engine on a loopback device for the audio tests: the test
// renders the mix itself (deterministic, faster than real time) and steps
// the engine's per-frame update; an owner records what the engine reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device/audio_session.h"
#include "runtime/media/audio/audio_device.h"
#include "runtime/media/audio/audio_engine.h"
#include "runtime/media/audio/audio_player.h"
#include "runtime/media/audio/openal_audio_engine.h"

namespace vorel::test {

struct RecordingOwner : AudioPlayerOwner {
  std::vector<int32_t> events;
  int suspendPauses = 0;
  AudioPlayer* player = nullptr;  // paused on a suspension when set

  void onPlayerEvent(AudioPlayer*, int32_t event) override { events.push_back(event); }
  void pauseForSuspend() override {
    ++suspendPauses;
    if (player) player->pause(false);
  }
};

constexpr int kMixRate = 44100;

class LoopbackAudio {
 public:
  // With or without a device; the context gives the runtime mode.
  void startEngine(NativeContext* context = nullptr, bool withDevice = true) {
    std::unique_ptr<AudioDevice> d;
    if (withDevice) {
      d = AudioDevice::openLoopback(kMixRate);
      ASSERT_NE(d, nullptr);
      device = d.get();
    }
    engine = std::make_unique<OpenALAudioEngine>(context, std::move(d), bus, session);
  }
  void stopEngine() {
    engine.reset();
    device = nullptr;
  }

  // Mixes that many seconds; interleaved stereo.
  std::vector<int16_t> render(double seconds) {
    const int frames = static_cast<int>(seconds * kMixRate);
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    if (device && frames > 0) device->render(out.data(), frames);
    return out;
  }
  // Runs n frames of the engine's update.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->update(1.0f / 60);
  }
  static int16_t peak(const std::vector<int16_t>& samples) {
    int m = 0;
    for (int16_t s : samples) m = std::max(m, std::abs(static_cast<int>(s)));
    return static_cast<int16_t>(m);
  }

  // Where the tests raise the audio session's events for the engine.
  NotificationBus bus;
  // The engine's audio session, the test's own.
  std::shared_ptr<device::AudioSession> session = std::make_shared<device::AudioSession>();
  std::unique_ptr<OpenALAudioEngine> engine;
  AudioDevice* device = nullptr;
};

}  // namespace vorel::test
