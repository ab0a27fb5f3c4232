// The OpenAL audio engine on a loopback device: load results in later
// frames, sounds decoded once, playback heard in the mix and its end
// reported, seeking, pausing, the 24-source pool, the choice between whole
// and streamed sounds, suspension, interruptions, a missing device, and
// files that are no usable sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/audio_session.h"
#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/media/media_system.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/runtime/media/audio_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/wav_writer.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

using test::RecordingOwner;

// Each test starts the engine itself, since some must prepare the session, a context or the lack
// of a device first. Time in these tests comes from two separate calls: `render` mixes that many
// seconds of sound on the loopback device, and `frames` runs the engine's updates, in which loads,
// ends and time updates are reported. A sound that has played out is therefore reported only after
// a further `frames(1)`.
class AudioEngineTest : public ::testing::Test, public test::LoopbackAudio {
 protected:
  // Players go before the engine that made them; PlayersOutliveTheirEngineSafely covers the
  // opposite order. `stopEngine` also has to bear being called twice, as that test has already
  // called it when this runs.
  void TearDown() override {
    players.clear();
    stopEngine();
  }

  // The returned pointer is borrowed from `players`. It stays good when the vector grows or
  // shifts, because the vector moves the owning pointers and not the players, and it dangles once
  // its element is erased.
  AudioPlayer* newPlayer(RecordingOwner* owner) {
    players.emplace_back(engine->createPlayer(owner));
    return players.back().get();
  }
  // Two frames cover the longest case, a file not decoded before: one for the decode and one for
  // the notification. A path the engine already knows is reported in the first.
  AudioPlayer* loaded(RecordingOwner* owner, const std::string& file) {
    AudioPlayer* p = newPlayer(owner);
    p->load(test::fixture("media/" + file));
    frames(2);
    return p;
  }

  std::vector<std::unique_ptr<AudioPlayer>> players;
};

TEST_F(AudioEngineTest, LoadIsReportedTwoFramesLaterAndEachPathIsDecodedOnce) {
  startEngine();
  RecordingOwner a, b;
  AudioPlayer* first = newPlayer(&a);
  first->load(test::fixture("media/tone_mono_44100.wav"));
  EXPECT_TRUE(a.events.empty());
  EXPECT_EQ(first->duration(), 0.0f);  // not decoded yet
  frames(1);                           // the decode
  EXPECT_TRUE(a.events.empty());
  frames(1);                           // its notification
  EXPECT_EQ(a.events, std::vector<int32_t>{kAudioEventLoaded});
  EXPECT_NEAR(first->duration(), 0.5, 0.001);

  AudioPlayer* second = newPlayer(&b);
  second->load(test::fixture("media/tone_mono_44100.wav"));
  // One frame is enough here: the path is already decoded, so just the notification is left to
  // come.
  frames(1);
  EXPECT_EQ(b.events, std::vector<int32_t>{kAudioEventLoaded});
  EXPECT_EQ(engine->soundCount(), 1u);
  EXPECT_EQ(a.events.size(), 1u);  // the first owner hears nothing more
  SoundBuffer* sound = engine->findSound(test::fixture("media/tone_mono_44100.wav"));
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->format, AL_FORMAT_MONO16);
  EXPECT_EQ(sound->sampleRate, 44100);
  // The size is in bytes: 0.5 s at 44100 Hz is 22050 mono frames of 2 bytes, which makes 44100.
  EXPECT_EQ(sound->decodedSize, 44100);
  EXPECT_FALSE(sound->isStreamed());
}

// At most one of `content` and `fixture` is set. With both null no file is written, and the path
// names nothing in the fresh folder; an empty `content` does write a file, of no bytes.
struct BadFileCase {
  const char* name;
  const char* content;  // null: the fixture named by `fixture`
  const char* fixture;
  const char* logged;
};

TEST_F(AudioEngineTest, FilesThatAreNoUsableSoundReportLoadFailed) {
  startEngine();
  test::TempDir dir;
  const BadFileCase cases[] = {
      {"missing", nullptr, nullptr, "Audio:AC Open FAILED, Error = "},
      {"text", "no sound in here, only text that goes on for a while\n", nullptr, "Audio:AC Open FAILED"},
      {"empty", "", nullptr, "Audio:AC Open FAILED"},
      {"three channels", nullptr, "media/tone_3ch_8000.wav",
       "Audio:Unsupported Format, channel count is greater than stereo"},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A recorder for each case, so that a message logged for one file can't satisfy the check of
    // the next.
    test::LogRecorder log;
    std::string path = dir.file(std::string(c.name) + ".wav");
    if (c.fixture) path = test::fixture(c.fixture);
    else if (c.content) test::writeFile(path, c.content);
    RecordingOwner owner;
    AudioPlayer* p = newPlayer(&owner);
    p->load(path);
    frames(2);
    EXPECT_EQ(owner.events, std::vector<int32_t>{kAudioEventLoadFailed});
    EXPECT_TRUE(log.has(LOG_ERROR, c.logged));
    // A failed sound stays registered under its path, marked as failed, so the lookup still finds
    // it.
    EXPECT_EQ(engine->findSound(path)->state, kSoundFailed);
    // Playing a failed sound stays silent and reports nothing.
    p->play(false);
    frames(3);
    EXPECT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(peak(render(0.05)), 0);
  }
}

TEST_F(AudioEngineTest, PlaybackIsHeardAndItsEndReported) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  // Nothing plays yet, so this slice is silent and doesn't count towards the sound's time.
  EXPECT_EQ(peak(render(0.05)), 0);
  p->play(false);
  EXPECT_TRUE(p->isStarted());
  EXPECT_EQ(engine->sourcesInUse(), 1);
  std::vector<int16_t> mix = render(0.2);
  EXPECT_GT(peak(mix), 4000);
  // The file is mono and the mix is stereo, so the tone must be found at the same pitch in both
  // channels.
  EXPECT_NEAR(test::estimatePitch(mix, 2, 0, test::kMixRate), 440.0, 8.0);
  EXPECT_NEAR(test::estimatePitch(mix, 2, 1, test::kMixRate), 440.0, 8.0);
  EXPECT_NEAR(p->currentTime(), 0.2, 0.02);
  frames(1);
  EXPECT_EQ(owner.events, std::vector<int32_t>{kAudioEventLoaded});  // not ended yet
  // 0.2 + 0.35 = 0.55 s, past the file's 0.5 s. The next frame finds the sound finished and
  // reports the end alone, with no time update before it, although more than 0.3 s has played.
  render(0.35);
  frames(1);
  EXPECT_EQ(owner.events, (std::vector<int32_t>{kAudioEventLoaded, kAudioEventEnded}));
  EXPECT_FALSE(p->hasSource());
  EXPECT_FALSE(engine->isActive(p));
  EXPECT_EQ(engine->sourcesInUse(), 0);
  EXPECT_EQ(p->currentTime(), 0.0f);
  EXPECT_EQ(peak(render(0.05)), 0);
}

// A play asked before the decode isn't lost: the player remembers it and takes its source once the
// sound has loaded, with no second call from the owner.
TEST_F(AudioEngineTest, PlayBeforeTheDecodeStartsWhenLoaded) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = newPlayer(&owner);
  p->load(test::fixture("media/tone_stereo_22050.wav"));
  p->play(false);
  EXPECT_FALSE(p->isStarted());
  frames(2);
  EXPECT_TRUE(p->isStarted());
  std::vector<int16_t> mix = render(0.1);
  // The file's left channel holds the tone and its right is silent.
  EXPECT_GT(test::channelLevel(mix, 2, 0), 0.2);
  EXPECT_LT(test::channelLevel(mix, 2, 1), 0.01);
}

TEST_F(AudioEngineTest, VolumeReachesTheSourceOnceStarted) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  // There is no source to set yet. The player keeps the volume and has to apply it when play gives
  // it one, or the first slice would be heard.
  p->setVolume(0.0f);
  p->play(false);
  EXPECT_EQ(peak(render(0.05)), 0);
  p->setVolume(1.0f);
  render(0.02);  // OpenAL ramps the gain over a few samples
  EXPECT_GT(peak(render(0.05)), 4000);
  EXPECT_EQ(p->volume(), 1.0f);
}

// The slices add up to 0.21 s of a 0.5 s sound, so the silence at the end comes from the volume
// and not from the sound running out.
TEST_F(AudioEngineTest, TheDevicesMediaVolumeSetsTheLevelOfEverySound) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  p->play(false);
  render(0.02);
  const int full = peak(render(0.05));
  EXPECT_GT(full, 4000);
  session->setMediaVolume(0.5f);
  // The new level is in the mix after an engine frame, and the short render after it lets the gain
  // settle before the peak is measured.
  frames(1);
  render(0.02);
  // The tolerance is a twentieth of the full peak: if that were 8000, the halved sound would have
  // to peak between 3600 and 4400.
  EXPECT_NEAR(peak(render(0.05)), full / 2.0, full * 0.05);
  session->setMediaVolume(0.0f);
  frames(1);
  render(0.02);
  EXPECT_EQ(peak(render(0.05)), 0);
  EXPECT_EQ(p->volume(), 1.0f);  // the player's own volume is untouched
}

// `seek` returns true when a playing sound took the new time at once. False has two meanings here:
// the time is kept for the next play, or it lies past the end and is refused.
TEST_F(AudioEngineTest, SeekingMovesThePlaybackPosition) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  // Before the start: kept, applied by play.
  EXPECT_FALSE(p->seek(0.4f));
  EXPECT_NEAR(p->currentTime(), 0.4, 1e-6);
  p->play(false);
  EXPECT_NEAR(p->currentTime(), 0.4, 0.01);
  // 0.4 + 0.12 = 0.52 s, just past the end at 0.5 s. Had play begun at 0, the sound would still be
  // running.
  render(0.12);
  frames(1);
  EXPECT_EQ(owner.events.back(), kAudioEventEnded);

  // While playing: applied at once.
  owner.events.clear();
  // The same player can load again after its sound has ended. The path is already decoded, so a
  // single frame brings the notification.
  p->load(test::fixture("media/tone_mono_44100.wav"));
  frames(1);
  p->play(false);
  render(0.05);
  EXPECT_TRUE(p->seek(0.3f));
  EXPECT_NEAR(p->currentTime(), 0.3, 0.01);
  render(0.1);
  EXPECT_NEAR(p->currentTime(), 0.4, 0.02);
  // Past the end: refused, the source goes to the end.
  test::LogRecorder log;
  EXPECT_FALSE(p->seek(9.0f));
  EXPECT_TRUE(log.has(LOG_ERROR, "Audio:AP time > duration, time:9.00"));
  // The refused seek left the source at the end of the sound, so a very short slice finishes it
  // and the frame then reports the end as usual.
  render(0.01);
  frames(1);
  EXPECT_EQ(owner.events.back(), kAudioEventEnded);
}

TEST_F(AudioEngineTest, PlayFromTheEndReportsTheEndInsteadOfHanging) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  test::LogRecorder log;
  // Exactly the duration already counts as the end. Play logs this at once and the end follows in
  // the next frame, so an owner waiting for it isn't left hanging.
  p->seek(0.5f);
  p->play(false);
  EXPECT_TRUE(log.has(LOG_ERROR, "Audio:time >= duration, time:0.50"));
  frames(1);
  EXPECT_EQ(owner.events, (std::vector<int32_t>{kAudioEventLoaded, kAudioEventEnded}));
  EXPECT_EQ(engine->sourcesInUse(), 0);
}

TEST_F(AudioEngineTest, PauseKeepsThePositionAndResumeGoesOnFromIt) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  p->play(false);
  render(0.2);
  p->pause(false);
  // A pause hands the source back to the pool instead of holding it, so the position has to live
  // in the player.
  EXPECT_FALSE(p->hasSource());
  EXPECT_FALSE(engine->isActive(p));
  EXPECT_NEAR(p->currentTime(), 0.2, 0.02);
  EXPECT_EQ(peak(render(0.05)), 0);
  frames(2);
  EXPECT_EQ(owner.events.size(), 1u);  // no end for a paused sound

  // The owner goes on from the kept time the way a script's play does:
  // the time first, then a plain play.
  const float kept = p->currentTime();
  // False isn't a failure here: without a source the time is just kept, and the play after it
  // starts there.
  EXPECT_FALSE(p->seek(kept));
  p->play(false);
  EXPECT_TRUE(p->isStarted());
  EXPECT_NEAR(p->currentTime(), kept, 0.01);
  EXPECT_GT(peak(render(0.2)), 4000);
  frames(1);
  // The position is now about 0.4 s, yet no time update has come: just 0.2 s has passed since the
  // sound was resumed, short of the 0.3 s that a report takes.
  EXPECT_EQ(owner.events.size(), 1u);
  render(0.12);  // 0.2 + 0.2 + 0.12 > 0.5
  frames(1);
  EXPECT_EQ(owner.events.back(), kAudioEventEnded);
}

TEST_F(AudioEngineTest, TheTwentyFifthSoundStaysSilentUntilASourceIsFree) {
  startEngine();
  // The rest of the test counts on a full pool. The engine can have fewer usable sources, none at
  // all without a device, so this is checked first.
  ASSERT_EQ(engine->usableSourceCount(), OpenALAudioEngine::kSourceCount);
  // Sized once and never grown, because the players hold pointers to these owners.
  std::vector<RecordingOwner> owners(25);
  std::vector<AudioPlayer*> ps;
  for (auto& owner : owners) ps.push_back(newPlayer(&owner));
  for (AudioPlayer* p : ps) p->load(test::fixture("media/tone_mono_44100.wav"));
  frames(2);
  for (AudioPlayer* p : ps) p->play(false);
  EXPECT_EQ(engine->sourcesInUse(), 24);
  EXPECT_FALSE(ps[24]->hasSource());
  EXPECT_FALSE(ps[24]->isStarted());
  EXPECT_FALSE(engine->isActive(ps[24]));
  // Longer than the 0.5 s file, so the 24 playing sounds all end and free their sources in the
  // next frame.
  render(0.6);
  frames(1);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(owners[i].events.back(), kAudioEventEnded) << i;
  // The refused play was dropped, not queued: even with the pool free again, the last player has
  // neither started nor ended. It needs a new play.
  EXPECT_EQ(owners[24].events, std::vector<int32_t>{kAudioEventLoaded});

  // A deleted player gives its source back to the pool.
  for (int i = 0; i < 24; ++i) ps[i]->play(false);
  EXPECT_EQ(engine->sourcesInUse(), 24);
  // `ps[0]` dangles from here on; the other pointers in `ps` stay good.
  players.erase(players.begin());  // deletes ps[0] while it plays
  EXPECT_EQ(engine->sourcesInUse(), 23);
  ps[24]->play(false);
  EXPECT_TRUE(ps[24]->isStarted());
  EXPECT_EQ(engine->playerCount(), 24u);
}

// The choice goes by decoded bytes, not by seconds. The short file lasts over 11 s but takes
// 500000 * 2 = 1000000 bytes and is kept whole; the long one takes 1200000 and is streamed. The
// 2.75 s stereo file of the streaming tests, with 264000 * 4 = 1056000 bytes, is streamed too.
TEST_F(AudioEngineTest, LongSoundsAreStreamedShortOnesDecodedWhole) {
  startEngine();
  test::TempDir dir;
  ASSERT_TRUE(test::writeToneWav(dir.file("long.wav"), 44100, 1, 600000));
  ASSERT_TRUE(test::writeToneWav(dir.file("short.wav"), 44100, 1, 500000));
  RecordingOwner a, b;
  newPlayer(&a)->load(dir.file("long.wav"));
  newPlayer(&b)->load(dir.file("short.wav"));
  frames(2);
  EXPECT_EQ(a.events, std::vector<int32_t>{kAudioEventLoaded});
  EXPECT_EQ(b.events, std::vector<int32_t>{kAudioEventLoaded});
  SoundBuffer* streamed = engine->findSound(dir.file("long.wav"));
  SoundBuffer* whole = engine->findSound(dir.file("short.wav"));
  EXPECT_TRUE(streamed->isStreamed());
  // A chunk is 0.1 s of sound: 4410 frames at 44100 Hz, or 8820 bytes of 16-bit mono.
  EXPECT_EQ(streamed->framesPerChunk, 4410);
  EXPECT_EQ(streamed->chunks[0].size() * sizeof(int16_t), 8820u);
  EXPECT_EQ(streamed->chunks[2].size() * sizeof(int16_t), 8820u);
  EXPECT_EQ(streamed->decodedSize, 1200000);
  // A streamed sound has no shared OpenAL buffer, as each player that streams it fills buffers of
  // its own. A whole sound has one.
  EXPECT_FALSE(streamed->hasBuffer);
  EXPECT_FALSE(whole->isStreamed());
  EXPECT_EQ(whole->decodedSize, 1000000);
  EXPECT_TRUE(whole->hasBuffer);
  EXPECT_NEAR(whole->duration, 500000.0 / 44100, 1e-4);
}

// The engine alone counts 384 and each player adds 248: 384 + 2 * 248 = 880, and 632 after one is
// deleted. Nothing is loaded, so no sound data enters into it.
TEST_F(AudioEngineTest, MemoryUsageCountsThePlayers) {
  startEngine();
  EXPECT_EQ(engine->getMemoryUsage(), 384u);
  RecordingOwner owner;
  newPlayer(&owner);
  newPlayer(&owner);
  EXPECT_EQ(engine->getMemoryUsage(), 880u);
  players.pop_back();
  EXPECT_EQ(engine->getMemoryUsage(), 632u);
}

TEST_F(AudioEngineTest, SuspendSilencesAndResumeGoesOnFromTheSamePlace) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  p->play(false);
  render(0.1);
  engine->suspend();
  EXPECT_TRUE(engine->isSuspended());
  EXPECT_FALSE(session->active());
  EXPECT_TRUE(engine->isActive(p));  // kept for the resume
  EXPECT_TRUE(p->isSuspended());
  EXPECT_NEAR(p->currentTime(), 0.1, 0.02);
  // Frames that run while suspended must not take the silenced sound for a finished one.
  frames(3);
  EXPECT_EQ(owner.events.size(), 1u);
  // A play asked while suspended waits for the resume.
  RecordingOwner other;
  // Loading goes on while the engine is suspended; only the start of the sound has to wait.
  AudioPlayer* q = loaded(&other, "tone_mono_44100.wav");
  q->play(false);
  EXPECT_FALSE(q->isStarted());
  EXPECT_TRUE(engine->isActive(q));

  engine->resume();
  EXPECT_TRUE(session->active());
  EXPECT_TRUE(p->isStarted());
  EXPECT_TRUE(q->isStarted());
  EXPECT_NEAR(p->currentTime(), 0.1, 0.02);
  // p had played 0.1 s, so 0.42 s more takes it to 0.52 s and past its end, while q, which starts
  // at the resume, is still playing.
  render(0.42);
  frames(1);
  EXPECT_EQ(owner.events.back(), kAudioEventEnded);
  // q began at 0: 0.42 s in, past its first time update and not ended.
  EXPECT_EQ(other.events, (std::vector<int32_t>{kAudioEventLoaded, kAudioEventTimeUpdate}));
}

// In this mode the engine suspends and resumes by itself and the owners aren't asked to pause.
// Resuming takes two things: the interruption is over and the application is active.
TEST_F(AudioEngineTest, InterruptionsInWebGameModeActSilently) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  p->play(false);
  render(0.1);
  device::raiseAudioInterruption(bus, true);
  EXPECT_TRUE(engine->isInterrupted());
  EXPECT_TRUE(engine->isSuspended());
  EXPECT_FALSE(engine->isPausedForInterruption());
  EXPECT_EQ(owner.suspendPauses, 0);
  // A load during the interruption still decodes into a buffer.
  RecordingOwner late;
  AudioPlayer* q = newPlayer(&late);
  q->load(test::fixture("media/tone_stereo_22050.wav"));
  frames(2);
  EXPECT_EQ(late.events, std::vector<int32_t>{kAudioEventLoaded});

  // Ended while in the background: nothing until the application is active.
  session->setApplicationActive(bus, false);
  device::raiseAudioInterruption(bus, false);
  EXPECT_TRUE(engine->isSuspended());
  session->setApplicationActive(bus, true);
  EXPECT_FALSE(engine->isSuspended());
  EXPECT_FALSE(engine->isInterrupted());
  EXPECT_TRUE(p->isStarted());
  EXPECT_GT(peak(render(0.1)), 4000);
  // An end without a beginning does nothing.
  device::raiseAudioInterruption(bus, false);
  EXPECT_FALSE(engine->isSuspended());
}

TEST_F(AudioEngineTest, InterruptionsInMiniGameModePauseThroughTheOwners) {
  NativeContext context{test::assembledRuntime()};
  context.mode = kRuntimeModeMiniGame;
  startEngine(&context);
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  // In this mode the engine asks the owner to pause, not the player, so the owner has to know
  // which player is its own.
  owner.player = p;
  RecordingOwner idle;
  loaded(&idle, "tone_mono_44100.wav");
  p->play(false);
  device::raiseAudioInterruption(bus, true);
  EXPECT_EQ(owner.suspendPauses, 1);
  EXPECT_EQ(idle.suspendPauses, 0);  // not playing, not paused
  EXPECT_TRUE(engine->isPausedForInterruption());
  // An engine that is merely suspended keeps its sounds active for the resume. A pause through the
  // owner takes the sound off the active list, which is why the end of the interruption doesn't
  // start it again.
  EXPECT_FALSE(engine->isActive(p));
  device::raiseAudioInterruption(bus, false);
  EXPECT_FALSE(engine->isSuspended());
  EXPECT_FALSE(engine->isPausedForInterruption());
  // The sound stays paused: the script resumes it.
  EXPECT_FALSE(p->isStarted());
  EXPECT_EQ(peak(render(0.05)), 0);
}

TEST_F(AudioEngineTest, RelativePathsAreTakenInTheContextsBundle) {
  test::TempDir data;
  NativeContext context{test::withFolders(test::assembledRuntime(), data.path(), test::fixturesDir())};
  // The fixtures folder stands in the context as its bundle, so the relative path below can be
  // resolved there and not in the data folder.
  startEngine(&context);
  RecordingOwner owner;
  AudioPlayer* p = newPlayer(&owner);
  p->load("media/tone_mono_44100.wav");
  // The path is made absolute by `load` itself, before any frame has run.
  EXPECT_EQ(p->path(), test::fixturesDir() + "/media/tone_mono_44100.wav");
  frames(2);
  EXPECT_EQ(owner.events, std::vector<int32_t>{kAudioEventLoaded});
  // An absolute path stays as it is.
  AudioPlayer* q = newPlayer(&owner);
  q->load(test::fixture("media/tone_stereo_22050.wav"));
  EXPECT_EQ(q->path(), test::fixture("media/tone_stereo_22050.wav"));
}

TEST_F(AudioEngineTest, SessionFailuresAreLoggedAndTheEngineGoesOn) {
  // Set before the engine starts, since starting it is what sets the session's category and
  // activates it. The recorder must be listening by then too.
  session->setFailuresForTesting("category refused", "session busy");
  test::LogRecorder log;
  startEngine();
  EXPECT_TRUE(log.has(LOG_ERROR, "Audio:setCategory category refused"));
  EXPECT_TRUE(log.has(LOG_ERROR, "Audio:setActive session busy"));
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  p->play(false);
  EXPECT_GT(peak(render(0.05)), 4000);
}

// Without a device nothing is heard, but time passes as if the sound
// played: the time moves, time updates come, a pause keeps the time, and
// the end is reported once the sound's length has passed.
TEST_F(AudioEngineTest, WithoutADeviceTimePassesAsIfTheSoundPlayed) {
  test::TempDir dir;
  const std::string path = dir.file("four_seconds.wav");
  ASSERT_TRUE(test::writeToneWav(path, 22050, 1, 4 * 22050));
  // False starts the engine without a device. No source is usable then, but files are still
  // decoded and their durations known.
  startEngine(nullptr, false);
  EXPECT_EQ(engine->usableSourceCount(), 0);
  RecordingOwner owner;
  AudioPlayer* p = newPlayer(&owner);
  p->load(path);
  frames(2);
  EXPECT_EQ(owner.events, std::vector<int32_t>{kAudioEventLoaded});
  EXPECT_NEAR(p->duration(), 4.0f, 0.01f);
  p->play(false);
  EXPECT_TRUE(p->isStarted());
  EXPECT_TRUE(engine->isActive(p));
  // With no device there is nothing to render, so the time that passes is real time and the test
  // has to poll for it. The wait is bounded at 20 s, and the condition is checked once more after
  // the deadline.
  auto until = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  ASSERT_TRUE(until([&] { return owner.events.back() != kAudioEventLoaded; }));
  EXPECT_EQ(owner.events.back(), kAudioEventTimeUpdate) << "a time update comes before the end";
  EXPECT_GT(p->currentTime(), 0.3f);
  p->pause(false);
  EXPECT_FALSE(engine->isActive(p));
  const float kept = p->currentTime();
  EXPECT_GT(kept, 0.3f);
  // Leaves room below the 3.8 s that the test seeks to later, even if the polling ran slowly.
  EXPECT_LT(kept, 3.5f);
  frames(1);
  EXPECT_EQ(p->currentTime(), kept) << "a paused sound's time stands";
  // The owner goes on from the kept time as a script's play does.
  EXPECT_FALSE(p->seek(kept));
  p->play(false);
  EXPECT_GE(p->currentTime(), kept);
  // Near the end, which comes once the rest has passed.
  EXPECT_TRUE(p->seek(3.8f));
  EXPECT_GE(p->currentTime(), 3.8f);
  ASSERT_TRUE(until([&] { return owner.events.back() == kAudioEventEnded; }));
  EXPECT_EQ(std::count(owner.events.begin(), owner.events.end(), kAudioEventEnded), 1);
  EXPECT_FALSE(engine->isActive(p));
  EXPECT_EQ(p->currentTime(), 0.0f);
}

// A whole (not streamed) sound reports its time as it plays, as a streamed
// one does.
TEST_F(AudioEngineTest, AWholeSoundReportsItsTimeAsItPlays) {
  startEngine();
  test::TempDir dir;
  const std::string path = dir.file("two_seconds.wav");
  // Two seconds at this rate is 2 * 22050 * 2 = 88200 bytes, far too few to be streamed, but long
  // enough for a time update well before the end.
  ASSERT_TRUE(test::writeToneWav(path, 22050, 1, 2 * 22050));
  RecordingOwner owner;
  AudioPlayer* p = newPlayer(&owner);
  p->load(path);
  frames(2);
  p->play(false);
  ASSERT_TRUE(p->isStarted());
  EXPECT_FALSE(p->isStreaming());
  render(0.2);
  frames(1);
  EXPECT_EQ(owner.events, std::vector<int32_t>{kAudioEventLoaded}) << "not yet: 0.2 s played";
  // The time is now 0.4 s. A report takes more than 0.3 s of movement, so the frame at 0.2 s had
  // none to send and the next one has.
  render(0.2);
  frames(1);
  EXPECT_EQ(owner.events, (std::vector<int32_t>{kAudioEventLoaded, kAudioEventTimeUpdate}));
  frames(1);
  EXPECT_EQ(owner.events.size(), 2u) << "once for each step of the time";
}

// Once the engine is gone, its players have lost their sources and every call on them must do
// nothing, their deletion included.
TEST_F(AudioEngineTest, PlayersOutliveTheirEngineSafely) {
  startEngine();
  RecordingOwner owner;
  AudioPlayer* p = loaded(&owner, "tone_mono_44100.wav");
  p->play(false);
  stopEngine();
  EXPECT_FALSE(p->hasSource());
  p->play(false);
  p->pause(false);
  EXPECT_FALSE(p->seek(0.2f));
  players.clear();
}

TEST(MediaSystemEngineTest, ContextMediaSystemMakesOneEngineOnTheChosenDevice) {
  {
    // Declared before the media system, which holds a pointer to it, and so destroyed after it.
    NativeContext context{test::assembledRuntime()};
    MediaSystem media(&context, [] { return AudioDevice::openLoopback(22050); });
    EXPECT_FALSE(media.hasEngine());
    EXPECT_TRUE(media.init());
    AudioEngine* engine = media.engine();
    ASSERT_NE(engine, nullptr);
    // A repeated `init` changes nothing: the engine already handed out stays the one in use.
    EXPECT_TRUE(media.init());
    EXPECT_EQ(media.engine(), engine);
    // Holds as long as the media system makes OpenAL engines; the cast itself checks nothing.
    auto* openal = static_cast<OpenALAudioEngine*>(engine);
    ASSERT_NE(openal->device(), nullptr);
    EXPECT_TRUE(openal->device()->isLoopback());
    EXPECT_EQ(openal->device()->sampleRate(), 22050);
    // The engine keeps the audio session of the context's device.
    EXPECT_TRUE(context.device->audioSession().active());
    EXPECT_EQ(context.device->audioSession().category(), device::AudioSessionCategory::Ambient);
    media.pause();
    EXPECT_TRUE(engine->isSuspended());
    EXPECT_FALSE(context.device->audioSession().active());
    media.resume();
    EXPECT_FALSE(engine->isSuspended());
    EXPECT_TRUE(context.device->audioSession().active());
    media.update(0.016f);
  }
}

// A page that never asks for sound never opens the sound device; the
// engine made while the runtime is paused starts suspended.
TEST(MediaSystemEngineTest, TheDeviceOpensWhenSoundIsFirstAskedFor) {
  // Counts how often the device is opened. Neither `init`, an update nor a pause may raise it; the
  // first call of `engine()` does, and later calls must not.
  int opened = 0;
  {
    NativeContext context{test::assembledRuntime()};
    MediaSystem media(&context, [&opened] {
      ++opened;
      return AudioDevice::openLoopback(22050);
    });
    EXPECT_TRUE(media.init());
    media.update(0.016f);
    // There is no engine to suspend yet, so the media system has to remember the pause and apply
    // it to the engine it makes later.
    media.pause();
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(media.hasEngine());
    AudioEngine* engine = media.engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(engine->isSuspended());
    media.resume();
    EXPECT_FALSE(engine->isSuspended());
    EXPECT_EQ(media.engine(), engine);
    EXPECT_EQ(opened, 1);
  }
}

}  // namespace
}  // namespace vorel
