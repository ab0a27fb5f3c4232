// Long sounds stream from their file on a thread of their own: the mix
// stays continuous across refills, the player's time moves in 0.1 s steps
// and is reported, seeks reach the thread, the end of the file ends the
// sound, and stopping or deleting a streaming player ends its thread.
//
// The test mixes a loopback device faster than real time, so after each
// slice it waits until the thread has refilled what was played (the thread
// wakes at least every 75 ms): no timing luck, only a bounded wait.

#include <gtest/gtest.h>

#include <AL/al.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/audio_session.h"
#include "runtime/core/native_context.h"
#include "runtime/media/audio/native_audio.h"
#include "runtime/media/media_system.h"
#include "runtime/media/audio/audio_player.h"
#include "runtime/media/audio/openal_audio_engine.h"
#include "runtime/media/audio/sound_buffer.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/runtime/media/audio_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/wav_writer.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using test::RecordingOwner;

class AudioStreamTest : public ::testing::Test, public test::LoopbackAudio {
 protected:
  void SetUp() override { startEngine(); }
  void TearDown() override {
    players.clear();
    stopEngine();
  }

  AudioPlayer* loadedPlayer(RecordingOwner* owner, const std::string& path) {
    players.emplace_back(engine->createPlayer(owner));
    AudioPlayer* p = players.back().get();
    p->load(path);
    frames(2);
    return p;
  }

  // Waits (bounded) until the source plays with no played buffer waiting
  // for the thread: the thread has started it, or refilled what was played.
  bool waitStreaming(AudioPlayer* p, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      ALint state = 0;
      ALint processed = 0;
      alGetSourcei(p->source(), AL_SOURCE_STATE, &state);
      alGetSourcei(p->source(), AL_BUFFERS_PROCESSED, &processed);
      if (state == AL_PLAYING && processed == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Plays `slices` slices of 0.1 s, each once the thread is ready for it.
  std::vector<int16_t> playSlices(AudioPlayer* p, int slices) {
    std::vector<int16_t> all;
    for (int i = 0; i < slices; ++i) {
      EXPECT_TRUE(waitStreaming(p)) << "slice " << i;
      std::vector<int16_t> part = render(0.1);
      all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(waitStreaming(p));
    return all;
  }
  // The buffer names alive on the engine's device (its first thousands:
  // names are handed out from the lowest free one).
  static int liveBufferNames() {
    int live = 0;
    for (ALuint name = 1; name <= 4096; ++name) live += alIsBuffer(name) ? 1 : 0;
    return live;
  }

  test::TempDir dir;
  std::vector<std::unique_ptr<AudioPlayer>> players;
};

TEST_F(AudioStreamTest, AStreamedSoundPlaysOnAcrossRefillsAndReportsItsTime) {
  const std::string path = dir.file("long.wav");
  ASSERT_TRUE(test::writeToneWav(path, 44100, 1, 600000));
  RecordingOwner owner;
  AudioPlayer* p = loadedPlayer(&owner, path);
  ASSERT_TRUE(engine->findSound(path)->isStreamed());
  p->play(false);
  ASSERT_TRUE(p->isStarted());
  ASSERT_TRUE(p->isStreaming());

  std::vector<int16_t> mix = playSlices(p, 8);
  // Sound throughout: every slice of 0.1 s is loud and keeps its pitch.
  for (size_t s = 0; s < 8; ++s) {
    std::vector<int16_t> slice(mix.begin() + static_cast<std::ptrdiff_t>(s * 4410 * 2),
                               mix.begin() + static_cast<std::ptrdiff_t>((s + 1) * 4410 * 2));
    EXPECT_GT(peak(slice), 4000) << "slice " << s;
  }
  EXPECT_NEAR(test::estimatePitch(mix, 2, 0, test::kMixRate), 440.0, 6.0);
  // One 0.1 s step per refilled chunk.
  EXPECT_NEAR(p->currentTime(), 0.8, 0.01);

  frames(1);
  ASSERT_FALSE(owner.events.empty());
  EXPECT_EQ(owner.events.back(), kAudioEventTimeUpdate);
  frames(1);  // reported once, not every frame
  EXPECT_EQ(owner.events.back(), kAudioEventTimeUpdate);
  const size_t before = owner.events.size();
  frames(1);
  EXPECT_EQ(owner.events.size(), before);
}

TEST_F(AudioStreamTest, SeekBeforeAndDuringStreamingAndTheEndOfTheFile) {
  // Stereo at 96 kHz: 2.75 s, just above the streaming threshold.
  const std::string path = dir.file("stereo.wav");
  ASSERT_TRUE(test::writeToneWav(path, 96000, 2, 264000));
  RecordingOwner owner;
  AudioPlayer* p = loadedPlayer(&owner, path);
  SoundBuffer* sound = engine->findSound(path);
  ASSERT_TRUE(sound->isStreamed());
  EXPECT_EQ(sound->framesPerChunk, 9600);

  // A seek before the start: the thread seeks first and fills itself.
  EXPECT_FALSE(p->seek(1.0f));
  p->play(false);
  ASSERT_TRUE(p->isStreaming());
  std::vector<int16_t> mix = playSlices(p, 3);
  EXPECT_GT(peak(mix), 4000);
  // The first fill is at the seek; each refill after it is a step (the
  // resampled mix may stand right at the end of the third chunk).
  EXPECT_NEAR(p->currentTime(), 1.25, 0.051);

  // During streaming: the thread applies it at its next refill.
  EXPECT_TRUE(p->seek(2.4f));
  mix = playSlices(p, 2);
  EXPECT_NEAR(p->currentTime(), 2.5, 0.01);
  frames(1);
  EXPECT_TRUE(engine->isActive(p));

  // On to the end of the file: the queued sound plays out, then the end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    render(0.1);
    // Past the last chunk the thread has ended and nothing refills.
    waitStreaming(p, std::chrono::milliseconds(200));
    frames(1);
    ended = !owner.events.empty() && owner.events.back() == kAudioEventEnded;
  }
  EXPECT_TRUE(ended);
  EXPECT_FALSE(p->hasSource());
  EXPECT_EQ(engine->sourcesInUse(), 0);
  EXPECT_EQ(peak(render(0.05)), 0);
}

TEST_F(AudioStreamTest, StoppingOrDeletingAStreamingPlayerEndsItsThread) {
  const std::string path = dir.file("long.wav");
  ASSERT_TRUE(test::writeToneWav(path, 44100, 1, 600000));
  RecordingOwner a, b;
  AudioPlayer* first = loadedPlayer(&a, path);
  AudioPlayer* second = loadedPlayer(&b, path);
  EXPECT_EQ(engine->soundCount(), 1u);  // decoded once for both
  const int buffersBefore = liveBufferNames();
  first->play(false);
  second->play(false);
  playSlices(first, 2);
  EXPECT_EQ(engine->sourcesInUse(), 2);
  // Each streaming player refills buffers of its own.
  const int buffersStreaming = liveBufferNames();
  EXPECT_GT(buffersStreaming, buffersBefore);

  first->pause(false);
  EXPECT_FALSE(first->hasSource());
  EXPECT_NEAR(first->currentTime(), 0.2, 0.01);
  EXPECT_EQ(engine->sourcesInUse(), 1);

  // Deleting a player in mid-stream: its thread ends, its source returns.
  players.erase(players.begin() + 1);
  EXPECT_EQ(engine->sourcesInUse(), 0);
  // ... and its buffers go with it: a game that makes a player per play of
  // its music would otherwise keep some with every one it dropped.
  EXPECT_EQ(liveBufferNames(), buffersBefore + (buffersStreaming - buffersBefore) / 2);
  EXPECT_EQ(engine->playerCount(), 1u);
  frames(2);
  EXPECT_EQ(b.events, std::vector<int32_t>{kAudioEventLoaded});
  EXPECT_EQ(peak(render(0.05)), 0);

  // The paused one goes on from its place (seek, then play, as its owner does).
  first->seek(first->currentTime());
  first->play(false);
  EXPECT_GT(peak(playSlices(first, 2)), 4000);
  // The engine goes while a sound streams.
  stopEngine();
  EXPECT_FALSE(first->hasSource());
}

// "onTimeUpdate" reaches a script's callback object from the streaming
// thread's reports, only while the sound plays and while more calls of
// onSetTimeCallback said true than false.
class NativeAudioTimeUpdateTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    context.media = ownLayer(new MediaSystem(&context, [this] {
      auto d = AudioDevice::openLoopback(test::kMixRate);
      device = d.get();
      return d;
    }));
    ASSERT_TRUE(context.media->init());
    start(test::assembledEngineHost());
    JSValueRef cb = evalValue(
        "var heard = []; function take() { var h = heard.join(' '); heard = []; return h; }"
        "var cb = { onTimeUpdate: function () { heard.push('time'); }, onEnd: function () { heard.push('end'); },"
        " onCanplay: function () { heard.push('canplay'); }, onPlay: function () { heard.push('play'); } }; cb");
    audio = ObjectRef<NativeAudio>::adopt(new NativeAudio(&context));
    ObjectRef<CoreObject> object = ObjectRef<CoreObject>::adopt(jsValueToCoreObject(ctx, cb));
    audio->setCallbackObject(object.get());
  }
  void TearDown() override {
    audio.reset();
    test::EngineTest::TearDown();
    context.media.reset();
  }

  // Mixes slices of 0.1 s, each once the streaming thread has refilled,
  // running a frame after each.
  void playFor(int slices) {
    AudioPlayer* p = audio->player();
    for (int i = 0; i < slices; ++i) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      for (;;) {
        ALint state = 0, processed = 0;
        alGetSourcei(p->source(), AL_SOURCE_STATE, &state);
        alGetSourcei(p->source(), AL_BUFFERS_PROCESSED, &processed);
        if ((state == AL_PLAYING && processed == 0) || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      std::vector<int16_t> out(4410 * 2);
      device->render(out.data(), 4410);
      context.media->update(0.1f);
    }
  }

  NativeContext context{test::assembledRuntime()};
  AudioDevice* device = nullptr;
  ObjectRef<NativeAudio> audio;
  test::TempDir dir;
};

TEST_F(NativeAudioTimeUpdateTest, SentWhilePlayingAndWhileListenersAreCounted) {
  const std::string path = dir.file("long.wav");
  ASSERT_TRUE(test::writeToneWav(path, 44100, 1, 600000));
  audio->load(path);
  context.media->update(0.1f);
  context.media->update(0.1f);
  EXPECT_EQ(eval("take()"), "canplay");
  audio->play();
  EXPECT_EQ(eval("take()"), "play");
  ASSERT_TRUE(audio->player()->isStreaming());

  // No listener yet: reports are dropped.
  playFor(5);
  EXPECT_EQ(eval("take()"), "");
  audio->onSetTimeCallback(true);
  audio->onSetTimeCallback(true);
  playFor(8);  // a report each time the clock moved more than 0.3 s
  const std::string heard = eval("take()");
  EXPECT_TRUE(heard == "time time" || heard == "time time time") << heard;
  audio->onSetTimeCallback(false);
  playFor(5);
  EXPECT_NE(eval("take()"), "") << "one listener is still counted";
  audio->onSetTimeCallback(false);
  EXPECT_EQ(audio->timeListenerCount(), 0);
  playFor(5);
  EXPECT_EQ(eval("take()"), "");

  // Paused: none, even with a listener.
  audio->onSetTimeCallback(true);
  audio->pause();
  EXPECT_FALSE(audio->player()->hasSource());
  for (int i = 0; i < 5; ++i) context.media->update(0.1f);
  EXPECT_EQ(eval("take()"), "");
}

}  // namespace
}  // namespace vorel
