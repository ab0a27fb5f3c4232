// Scripts' videos: vorel_native.NativeVideo over the FFmpeg player. Its
// values, listeners by event type (added once, removed, unknown types
// ignored), "canplay" reaching listeners in the frame after load, play
// only after it, "ended" at the end and when the user closes the player,
// "error" for a file that is no video, and the device volume.

#include <gtest/gtest.h>

#include <string>

#include "platform/device/audio_session.h"
#include "platform/device/device.h"
#include "runtime/bindings/media_classes.h"
#include "runtime/core/native_context.h"
#include "runtime/media/media_system.h"
#include "runtime/media/video/native_video.h"
#include "tests/runtime/core/script_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

class NativeVideoClassTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    // No engine: the video players only, listed by the context's media
    // system, whose engine the scripts run in.
    context.media = ownLayer(new MediaSystem(&context));
    startFor(context);
    eval(
        "var heard = [];"
        "function on(n) { return function (a, b) { heard.push(n + (a === undefined && b === undefined ? '' : '!')); }; }"
        "var canplay = on('canplay'), ended = on('ended'), error = on('error'), waiting = on('waiting');"
        "function take() { var h = heard.join(' '); heard = []; return h; }"
        "var v = new vorel_native.NativeVideo();"
        "v.addEventListener('canplay', canplay); v.addEventListener('ended', ended);"
        "v.addEventListener('error', error); v.addEventListener('waiting', waiting);");
  }
  // Frames of the media system (the video players follow its clock).
  void frames(int n, float step = 0.1f) {
    for (int i = 0; i < n; ++i) context.media->update(step);
  }
  NativeVideo* video() {
    return boundObjectAs<NativeVideo>(ctx, evalValue("v"), nativeVideoScriptClass());
  }

  NativeContext context{test::assembledRuntime()};
};

TEST_F(NativeVideoClassTest, ANewVideoHasAnEmptySourceAndKeepsItsValues) {
  EXPECT_EQ(eval("[JSON.stringify(v.src), v.width, v.height, v.currentTime, v.duration, v.volume].join()"),
            "\"\",0,0,0,0,1");
  EXPECT_EQ(eval("v.width = 320.7; v.height = '240'; v.src = 'a/b.mp4'; [v.width, v.height, v.src].join()"),
            "320,240,a/b.mp4");
  EXPECT_EQ(eval("v.width = NaN; v.width"), "0");
  // Each object is its own.
  EXPECT_EQ(eval("new vorel_native.NativeVideo().src === '' && v.src === 'a/b.mp4'"), "true");
}

TEST_F(NativeVideoClassTest, ListenersAreKeptByTypeOnceEachAndUnknownTypesIgnored) {
  eval("v.addEventListener('canplay', canplay); v.addEventListener('play', canplay);"
       "v.addEventListener('ended', 5); v.removeEventListener('error', error);");
  NativeVideo* native = video();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->listenerCount(kVideoCanplay), 1u);
  EXPECT_EQ(native->listenerCount(kVideoEnded), 1u);
  EXPECT_EQ(native->listenerCount(kVideoError), 0u);
  EXPECT_EQ(native->listenerCount(kVideoWaiting), 1u);

  test::TempDir dir;
  test::writeFile(dir.file("bad.mp4"), "not a video at all");
  eval("v.src = '" + dir.file("bad.mp4") + "'; v.load()");
  frames(2);
  EXPECT_EQ(eval("take()"), "");  // the error listener was removed
  eval("v.addEventListener('error', error); v.load()");
  frames(2);
  EXPECT_EQ(eval("take()"), "error");
  EXPECT_EQ(eval("v.duration"), "0");
}

TEST_F(NativeVideoClassTest, CanplayThenPlayToTheEnd) {
  eval("v.src = '" + test::fixture("media/red_blue_64.mp4") + "'; v.width = 64; v.height = 64;");
  eval("v.play()");  // before load and "canplay": nothing
  EXPECT_FALSE(video()->holder()->isPresented());
  eval("v.load()");
  EXPECT_EQ(eval("take()"), "");
  frames(1);
  EXPECT_EQ(eval("take()"), "canplay");  // listeners get two empty arguments
  EXPECT_NEAR(std::stod(eval("v.duration")), 0.9, 0.11);
  eval("v.play()");
  EXPECT_TRUE(video()->holder()->isPresented());
  frames(5);
  EXPECT_NEAR(std::stod(eval("v.currentTime")), 0.5, 1e-6);
  EXPECT_EQ(eval("v.pause(); take()"), "");
  frames(5);
  EXPECT_NEAR(std::stod(eval("v.currentTime")), 0.5, 1e-6);
  eval("v.play()");
  frames(6);
  EXPECT_EQ(eval("take()"), "ended");
  frames(3);
  EXPECT_EQ(eval("take()"), "");  // "waiting" is never sent
  // Played again from the start.
  eval("v.play()");
  EXPECT_EQ(eval("v.currentTime"), "0");
}

TEST_F(NativeVideoClassTest, ClosingThePlayerEndsItOnceAndSeekingMovesIt) {
  eval("v.src = '" + test::fixture("media/red_blue_64.mp4") + "'; v.load()");
  frames(1);
  eval("take(); v.play()");
  frames(2);
  video()->holder()->dismiss();
  EXPECT_EQ(eval("take()"), "ended");
  video()->holder()->dismiss();
  EXPECT_EQ(eval("take()"), "");
  EXPECT_EQ(eval("v.currentTime = 0.7; v.currentTime"), "0.7");
  EXPECT_EQ(eval("v.currentTime = NaN; v.currentTime"), "0");
  // A second load with another file: only its status reaches the listeners.
  eval("v.src = '" + test::fixture("media/green_64.avi") + "'; v.load()");
  frames(1);
  EXPECT_EQ(eval("take()"), "canplay");
}

TEST_F(NativeVideoClassTest, TheVolumeIsTheDevicesMediaVolume) {
  EXPECT_EQ(eval("v.volume = 0.5; v.volume"), "0.5");
  EXPECT_EQ(context.device->audioSession().mediaVolume(), 0.5f);
  EXPECT_EQ(eval("new vorel_native.NativeVideo().volume"), "0.5");  // not the player's own
  EXPECT_EQ(eval("v.volume = NaN; v.volume"), "0");
}

TEST_F(NativeVideoClassTest, ACollectedVideoStopsReporting) {
  eval("(function () { var w = new vorel_native.NativeVideo(); w.src = '" + test::fixture("media/green_64.avi") +
       "'; w.addEventListener('canplay', canplay); w.load(); })()");
  collect();
  frames(2);
  // The listener held the function, not the video: once collected, the
  // video's player is gone and nothing is reported.
  EXPECT_EQ(eval("take()"), "");
}

}  // namespace
}  // namespace vorel
