// Scripts' sounds: vorel_native.NativeAudio on the context's OpenAL engine
// (a loopback device the test mixes itself). The events a script's
// callback object receives and their order, autoplay, pending plays,
// looping, stop, pause and resume, seeking, volume, failed loads, and the
// class's values.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/audio_session.h"
#include "platform/device/device.h"
#include "runtime/core/host_bridge.h"
#include "runtime/core/native_context.h"
#include "runtime/media/audio/audio_device.h"
#include "runtime/media/audio/openal_audio_engine.h"
#include "runtime/net/disk_cache.h"
#include "runtime/files/game_files.h"
#include "runtime/media/media_system.h"
#include "runtime/net/network.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/wav_writer.h"
#include "tests/support/zip_writer.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

constexpr int kRate = 44100;

class NativeAudioClassTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    context.media = ownLayer(new MediaSystem(&context, [this] {
      auto d = AudioDevice::openLoopback(kRate);
      device = d.get();
      return d;
    }));
    ASSERT_TRUE(context.media->init());
    // The device opens with the engine, when sound is first asked for.
    ASSERT_NE(context.media->engine(), nullptr);
    ASSERT_NE(device, nullptr);
    startFor(context);
    // Every event the callback object hears, in order, as text.
    eval(
        "var heard = [];"
        "var cb = {};"
        "['onCanplay','onEnd','onError','onTimeUpdate','onPlay','onPause','onStop','onWaiting',"
        " 'onSeeking','onSeeked'].forEach(function (n) { cb[n] = function () { heard.push(n); }; });"
        "function take() { var h = heard.join(' '); heard = []; return h; }"
        "var a = new vorel_native.NativeAudio(); a.setCallbackObject(cb);");
  }
  void TearDown() override {
    test::EngineTest::TearDown();
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) context.media->update(1.0f / 60);
  }
  int16_t peakOf(double seconds) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * kRate) * 2);
    device->render(out.data(), static_cast<int>(out.size() / 2));
    int m = 0;
    for (int16_t s : out) m = std::max(m, std::abs(static_cast<int>(s)));
    return static_cast<int16_t>(m);
  }
  std::string loadTone(const std::string& extra = "") {
    return eval(extra + "a.load('" + test::fixture("media/tone_mono_44100.wav") + "'); take()");
  }
  OpenALAudioEngine* audioEngine() { return static_cast<OpenALAudioEngine*>(context.media->engine()); }

  NativeContext context{test::assembledRuntime()};
  AudioDevice* device = nullptr;
};

TEST_F(NativeAudioClassTest, ANewObjectIsPausedAtFullVolumeWithNothingLoaded) {
  EXPECT_EQ(eval("[a.paused, a.volume, a.duration, a.buffered, a.currentTime, a.autoplay, a.loop].join()"),
            "true,1,0,0,0,false,false");
  // Arguments to the constructor are ignored; objects are independent.
  EXPECT_EQ(eval("var b = new vorel_native.NativeAudio(1, 'x'); b.autoplay = true; [a.autoplay, b.autoplay].join()"),
            "false,true");
  // The volume waits in the object until there is a player.
  EXPECT_EQ(eval("a.volume = 0.25; a.volume"), "0.25");
  // Functions called on another object do nothing.
  EXPECT_EQ(eval("String(vorel_native.NativeAudio.prototype.play.call({}))"), "undefined");
}

TEST_F(NativeAudioClassTest, PlayBeforeTheLoadWaitsThenStartsWithOnPlay) {
  EXPECT_EQ(loadTone(), "");
  EXPECT_EQ(eval("a.play(); take()"), "onWaiting");
  EXPECT_EQ(eval("a.paused"), "true");
  frames(2);  // decode, then its notification
  EXPECT_EQ(eval("take()"), "onCanplay onPlay");
  EXPECT_EQ(eval("a.paused"), "false");
  EXPECT_NEAR(std::stod(eval("a.duration")), 0.5, 0.001);
  EXPECT_GT(peakOf(0.1), 4000);
}

// A page plays a sound it just made: the script side is still downloading
// the file when play() comes, and the load follows.
TEST_F(NativeAudioClassTest, PlayBeforeTheFileArrivedStartsOnceItIsLoaded) {
  EXPECT_EQ(eval("a.play(); take()"), "onWaiting");
  EXPECT_EQ(loadTone(), "");
  frames(2);
  EXPECT_EQ(eval("take() + ' ' + a.paused"), "onCanplay onPlay false");
  EXPECT_GT(peakOf(0.1), 4000);

  // A failed load forgets the play: a later sound does not start by itself.
  eval("var b = new vorel_native.NativeAudio(); b.setCallbackObject(cb); b.play(); b.onLoadError(); take()");
  eval("b.load('" + test::fixture("media/tone_mono_44100.wav") + "')");
  frames(2);
  EXPECT_EQ(eval("b.paused"), "true");
}

TEST_F(NativeAudioClassTest, AutoplayPlaysAtOnceWhenLoadedAndTheEndIsReported) {
  loadTone("a.autoplay = true;");
  frames(2);
  EXPECT_EQ(eval("take()"), "onCanplay onPlay");
  EXPECT_GT(peakOf(0.1), 4000);
  peakOf(0.45);
  frames(1);
  EXPECT_EQ(eval("take()"), "onEnd");
  EXPECT_EQ(eval("a.paused"), "true");
  EXPECT_NEAR(std::stod(eval("a.duration")), 0.5, 0.001) << "the length stays after the end";
  EXPECT_EQ(peakOf(0.05), 0);
  EXPECT_EQ(audioEngine()->sourcesInUse(), 0);
}

TEST_F(NativeAudioClassTest, LoopStartsAgainFromTheBeginningWithoutOnEnd) {
  loadTone("a.loop = true;");
  frames(2);
  EXPECT_EQ(eval("take()"), "onCanplay");
  EXPECT_EQ(eval("a.play(); take()"), "onPlay");
  peakOf(0.55);
  frames(1);
  EXPECT_EQ(eval("take()"), "") << "a looping sound does not end";
  EXPECT_EQ(eval("a.paused"), "false");
  EXPECT_LT(std::stod(eval("a.currentTime")), 0.05);
  EXPECT_GT(peakOf(0.1), 4000);
  // Once the loop is off, the next end is final.
  eval("a.loop = false");
  peakOf(0.5);
  frames(1);
  EXPECT_EQ(eval("take() + ' ' + a.paused"), "onEnd true");
}

TEST_F(NativeAudioClassTest, StopSendsItsEventsInOrderAndAutoplayStartsAgain) {
  loadTone();
  frames(2);
  eval("take(); a.play(); take()");
  peakOf(0.2);
  EXPECT_EQ(eval("a.stop(); take()"), "onStop onSeeking onSeeked onCanplay");
  EXPECT_EQ(eval("a.paused"), "true");
  EXPECT_EQ(peakOf(0.05), 0);
  // Stop does nothing while not playing.
  EXPECT_EQ(eval("a.stop(); take()"), "");

  eval("a.autoplay = true; a.play(); take()");
  peakOf(0.1);
  EXPECT_EQ(eval("a.stop(); take()"), "onStop onSeeking onSeeked onCanplay onPlay");
  EXPECT_EQ(eval("a.paused"), "false");
  EXPECT_LT(std::stod(eval("a.currentTime")), 0.02);  // from the start again
}

TEST_F(NativeAudioClassTest, PauseThenPlayGoesOnFromThePausedPlaceOnce) {
  loadTone();
  frames(2);
  eval("take(); a.play(); take()");
  peakOf(0.3);
  EXPECT_EQ(eval("a.pause(); take()"), "onPause");
  EXPECT_EQ(eval("a.pause(); take()"), "");  // already paused
  const double kept = std::stod(eval("a.currentTime"));
  EXPECT_NEAR(kept, 0.3, 0.03);
  EXPECT_EQ(peakOf(0.05), 0);
  EXPECT_EQ(eval("a.play(); take()"), "onPlay");
  EXPECT_NEAR(std::stod(eval("a.currentTime")), kept, 0.03);
  // Played to the end; the next play starts from 0, not the old place.
  peakOf(0.25);
  frames(1);
  EXPECT_EQ(eval("take()"), "onEnd");
  eval("a.play()");
  EXPECT_LT(std::stod(eval("a.currentTime")), 0.02);
}

TEST_F(NativeAudioClassTest, SettingTheTimeSendsSeekEventsAndMovesThePlayback) {
  // Without a player the time is only kept.
  EXPECT_EQ(eval("a.currentTime = 0.2; take()"), "");
  loadTone();
  frames(2);
  eval("take()");
  EXPECT_EQ(eval("a.currentTime = 0.3; take()"), "onSeeking onSeeked");
  eval("a.play(); take()");
  EXPECT_NEAR(std::stod(eval("a.currentTime")), 0.3, 0.02);
  EXPECT_EQ(eval("a.currentTime = 0.1; take()"), "onSeeking onWaiting onSeeked onCanplay");
  EXPECT_NEAR(std::stod(eval("a.currentTime")), 0.1, 0.02);
  // NaN seeks to the start.
  EXPECT_EQ(eval("a.currentTime = NaN; take()"), "onSeeking onWaiting onSeeked onCanplay");
  EXPECT_LT(std::stod(eval("a.currentTime")), 0.02);
}

TEST_F(NativeAudioClassTest, VolumeReachesThePlayingSound) {
  loadTone("a.volume = 0;");
  frames(2);
  eval("a.play()");
  peakOf(0.02);
  EXPECT_EQ(peakOf(0.05), 0);
  EXPECT_EQ(eval("a.volume"), "0");
  eval("a.volume = 1");
  peakOf(0.02);  // the gain ramps over a few samples
  EXPECT_GT(peakOf(0.05), 4000);
  // Not a number: no gain.
  eval("a.volume = 'loud'");
  EXPECT_EQ(eval("a.volume"), "0");
}

TEST_F(NativeAudioClassTest, BrokenFilesAndScriptDownloadFailuresGiveOnError) {
  test::TempDir dir;
  test::writeFile(dir.file("broken.mp3"), std::string("ID3\x03\x00\x00\x00\x00\x00\x10" "garbage", 17));
  for (const std::string& path : {dir.file("broken.mp3"), dir.file("missing.wav"),
                                  test::fixture("media/tone_3ch_8000.wav")}) {
    SCOPED_TRACE(path);
    test::LogRecorder log;
    eval("a.load('" + path + "'); a.play(); take()");
    frames(2);
    EXPECT_EQ(eval("take()"), "onError");
    EXPECT_TRUE(log.countAny("Audio:") > 0);
    EXPECT_EQ(eval("a.play(); take() + a.paused"), "true");  // a failed sound does not play
  }
  // A sound that had loaded: the script's own download failed after all.
  loadTone();
  frames(2);
  EXPECT_EQ(eval("take()"), "onCanplay");
  EXPECT_EQ(eval("a.onLoadError(); take()"), "onError");
  EXPECT_EQ(eval("a.play(); take() + a.paused"), "true");
  EXPECT_EQ(peakOf(0.05), 0);
}

TEST_F(NativeAudioClassTest, ACallbackObjectThatIsNoObjectClearsItAndMissingMethodsAreSkipped) {
  loadTone("a.setCallbackObject(5);");
  frames(2);
  EXPECT_EQ(eval("take()"), "");
  // Only some methods: the others are simply not called.
  eval("var few = []; a.setCallbackObject({ onPlay: function () { few.push('p'); } }); a.play();");
  EXPECT_EQ(eval("few.join()"), "p");
  EXPECT_EQ(eval("take()"), "");
}

TEST_F(NativeAudioClassTest, DestroyStopsTheSoundAndDropsTheCallbackObject) {
  loadTone();
  frames(2);
  EXPECT_EQ(eval("take(); a.play(); take()"), "onPlay");
  EXPECT_GT(peakOf(0.05), 4000);
  EXPECT_EQ(audioEngine()->playerCount(), 1u);
  eval("a.destroy()");
  EXPECT_EQ(audioEngine()->playerCount(), 0u);
  EXPECT_EQ(peakOf(0.05), 0);
  frames(2);
  EXPECT_EQ(eval("a.play(); take() + a.paused"), "false");  // no callback object any more
}

TEST_F(NativeAudioClassTest, InterruptionsPauseThroughTheScriptInMiniGameModeOnly) {
  // The runtime events go through the context's bridge to its engine: the
  // test's engine, lent to the context for the test's span.
  ExternalInterface bridge;
  context.bridge = &bridge;
  struct LentEngine {
    NativeContext& context;
    LentEngine(NativeContext& c, ScriptEngine* e) : context(c) { context.scriptEngine.reset(e); }
    ~LentEngine() { (void)context.scriptEngine.release(); }
  } lent{context, engine.get()};
  eval("var runtime = []; vorel_native.invokeCallback = function (text) {"
       " var m = JSON.parse(text); if (m.functionName === 'RTGlobalEvent') runtime.push(JSON.parse(m.value).cmd); };");
  loadTone();
  frames(2);
  eval("take(); a.play(); take()");

  // Web-game mode: silent, and the sound goes on from its place afterwards.
  peakOf(0.1);
  device::raiseAudioInterruption(*context.bus, true);
  EXPECT_EQ(peakOf(0.05), 0);
  EXPECT_EQ(eval("take() + '|' + runtime.join() + '|' + a.paused"), "||false");
  device::raiseAudioInterruption(*context.bus, false);
  EXPECT_GT(peakOf(0.05), 4000);
  EXPECT_NEAR(std::stod(eval("a.currentTime")), 0.15, 0.03);
  EXPECT_EQ(eval("take() + '|' + runtime.join()"), "|");

  // Mini-game mode: the script hears of it and resumes the sound itself.
  context.mode = kRuntimeModeMiniGame;
  device::raiseAudioInterruption(*context.bus, true);
  EXPECT_EQ(eval("take() + '|' + runtime.join() + '|' + a.paused"), "onPause|AudioInterruptionBegin|true");
  EXPECT_EQ(eval("a.play(); take()"), "");  // no play while the audio is taken away
  device::raiseAudioInterruption(*context.bus, false);
  EXPECT_EQ(eval("runtime.join()"), "AudioInterruptionBegin,AudioInterruptionEnd");
  EXPECT_EQ(peakOf(0.05), 0);
  EXPECT_EQ(eval("a.play(); take()"), "onPlay");
  EXPECT_GT(peakOf(0.05), 4000);
  // An interruption that ends while the application is in the background
  // takes effect when it becomes active again.
  device::raiseAudioInterruption(*context.bus, true);
  context.device->audioSession().setApplicationActive(*context.bus, false);
  device::raiseAudioInterruption(*context.bus, false);
  EXPECT_EQ(eval("runtime.length"), "3");
  context.device->audioSession().setApplicationActive(*context.bus, true);
  EXPECT_EQ(eval("runtime.slice(2).join()"), "AudioInterruptionBegin,AudioInterruptionEnd");

}

TEST_F(NativeAudioClassTest, InLocalPackageModeASoundInsideAPackageIsWrittenOutAndPlayed) {
  test::TempDir work;
  auto files = std::make_shared<GameFiles>();
  files->setWorkDirectory(work.path());
  ASSERT_TRUE(test::writeZip(work.file("game.zip"),
                             {{"sfx/tone.wav", test::readFile(test::fixture("media/tone_mono_44100.wav"))}}));
  ASSERT_TRUE(files->loadPackage(work.file("game.zip")));
  context.mode = kRuntimeModeLocalPackage;
  context.network = ownLayer(new Network(&context, files));
  ASSERT_NE(context.getDiskCache(), nullptr);
  context.getDiskCache()->setBaseUrl("http://127.0.0.1/game/index.html");

  // Outside that mode the url is the path (taken in the bundle folder,
  // where there is no such file).
  context.mode = kRuntimeModeWebGame;
  eval("a.load('sfx/tone.wav')");
  frames(2);
  EXPECT_EQ(eval("take()"), "onError");

  context.mode = kRuntimeModeLocalPackage;
  eval("a.load('sfx/tone.wav')");
  frames(2);
  EXPECT_EQ(eval("take()"), "onCanplay");
  EXPECT_NEAR(std::stod(eval("a.duration")), 0.5, 0.001);
  EXPECT_EQ(eval("a.play(); take()"), "onPlay");
  EXPECT_GT(peakOf(0.1), 4000);

  context.network.reset();
}

TEST_F(NativeAudioClassTest, ACollectedObjectLeavesTheEngine) {
  eval("(function () { var c = new vorel_native.NativeAudio(); c.load('" + test::fixture("media/tone_mono_44100.wav") +
       "'); })()");
  frames(2);
  EXPECT_EQ(audioEngine()->playerCount(), 1u);
  collect();
  EXPECT_EQ(audioEngine()->playerCount(), 0u);
  frames(2);  // nothing left to report to
}

}  // namespace
}  // namespace vorel
