// Videos: the FFmpeg picture reader (each committed clip gives back the
// colours it was made of, at their times; seeking; files that hold no
// video), and the player over it: readiness reported in the frame after a
// load, pictures following the frame clock, the end, closing by the user,
// replaying, replacing the item, failures, and the picture drawn into a GL
// framebuffer with its aspect kept.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/gl/headless_gl.h"
#include "runtime/core/native_context.h"
#include "runtime/media/audio/audio_device.h"
#include "runtime/media/audio/audio_player.h"
#include "runtime/media/media_system.h"
#include "runtime/media/video/video_decoder.h"
#include "runtime/media/video/video_view_holder.h"
#include "tests/support/test_support.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

enum class Colour { Red, Green, Blue, Black, Other };

Colour colourOf(uint8_t r, uint8_t g, uint8_t b) {
  auto high = [](uint8_t v) { return v > 180; };
  auto low = [](uint8_t v) { return v < 70; };
  if (high(r) && low(g) && low(b)) return Colour::Red;
  if (low(r) && high(g) && low(b)) return Colour::Green;
  if (low(r) && low(g) && high(b)) return Colour::Blue;
  if (r < 10 && g < 10 && b < 10) return Colour::Black;
  return Colour::Other;
}

Colour centreOf(const VideoFrame& f) {
  const size_t i = (static_cast<size_t>(f.height / 2) * f.width + f.width / 2) * 4;
  return colourOf(f.rgba[i], f.rgba[i + 1], f.rgba[i + 2]);
}

Colour pixelColour(int x, int y) {
  const uint32_t p = HeadlessGL::pixel(x, y);
  return colourOf(static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8));
}

struct VideoClipCase {
  const char* file;
  int pictures;
  double interval;
  int firstBlue;  // index of the first blue picture; -1: all green
};

TEST(VideoDecoderTest, ClipsGiveBackTheirColoursAtTheirTimes) {
  // The MPEG-4 clip's tenth picture repeats the ninth unchanged: the
  // encoder marks it not coded, and the decoder gives nothing for it.
  const VideoClipCase cases[] = {{"red_blue_64.mp4", 9, 0.1, 5}, {"green_64.avi", 5, 0.2, -1}};
  for (const VideoClipCase& c : cases) {
    SCOPED_TRACE(c.file);
    VideoDecoder decoder;
    long code = 0;
    ASSERT_TRUE(decoder.open(test::fixture(std::string("media/") + c.file), &code)) << code;
    EXPECT_EQ(decoder.width(), 64);
    EXPECT_EQ(decoder.height(), 64);
    EXPECT_NEAR(decoder.duration(), 1.0, 0.11);
    VideoFrame frame;
    int n = 0;
    while (decoder.next(&frame)) {
      ASSERT_EQ(frame.rgba.size(), 64u * 64u * 4u);
      EXPECT_NEAR(frame.time, n * c.interval, 0.001) << n;
      const Colour want = c.firstBlue < 0 ? Colour::Green : (n < c.firstBlue ? Colour::Red : Colour::Blue);
      EXPECT_EQ(centreOf(frame), want) << n;
      ++n;
    }
    EXPECT_EQ(n, c.pictures);
    EXPECT_FALSE(decoder.failed());
    EXPECT_FALSE(decoder.next(&frame));  // stays at the end
  }
}

TEST(VideoDecoderTest, SeekGivesThePictureDueAtTheTime) {
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(test::fixture("media/red_blue_64.mp4")));
  VideoFrame frame;
  for (double at : {0.6, 0.0, 0.3, 0.8}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(decoder.seek(at));
    ASSERT_TRUE(decoder.next(&frame));
    EXPECT_NEAR(frame.time, at, 0.001);
    EXPECT_EQ(centreOf(frame), at < 0.5 ? Colour::Red : Colour::Blue);
  }
}

TEST(VideoDecoderTest, FilesWithoutVideoAreRefused) {
  test::TempDir dir;
  test::writeFile(dir.file("text.mp4"), "no video in here, only a line of text that goes on\n");
  test::writeFile(dir.file("empty.avi"), "");
  const std::string whole = test::readFile(test::fixture("media/red_blue_64.mp4"));
  test::writeFile(dir.file("head.mp4"), whole.substr(0, 200));
  for (const std::string& path : {dir.file("missing.mp4"), dir.file("text.mp4"), dir.file("empty.avi"),
                                  dir.file("head.mp4"), test::fixture("media/tone_mono_44100.wav")}) {
    SCOPED_TRACE(path);
    VideoDecoder decoder;
    long code = 0;
    EXPECT_FALSE(decoder.open(path, &code));
    EXPECT_LT(code, 0);
    VideoFrame frame;
    EXPECT_FALSE(decoder.next(&frame));
    EXPECT_FALSE(decoder.seek(0));
    EXPECT_EQ(decoder.duration(), 0.0);
  }
}

struct RecordingDelegate : VideoViewDelegate {
  std::vector<std::string> events;
  void onVideoCanPlay() override { events.push_back("canplay"); }
  void onVideoEnded() override { events.push_back("ended"); }
  void onVideoFailed() override { events.push_back("error"); }
  std::string take() {
    std::string all;
    for (const std::string& e : events) all += (all.empty() ? "" : " ") + e;
    events.clear();
    return all;
  }
};

class VideoPlayerTest : public ::testing::Test {
 protected:
  void advance(int frames, double step = 0.05) {
    for (int i = 0; i < frames; ++i) videos->advanceAll(step);
  }
  // The players of the test's context (its media system's list).
  std::shared_ptr<VideoHolders> videos = std::make_shared<VideoHolders>();
  RecordingDelegate delegate;
  VideoViewHolder holder{&delegate, nullptr, videos};
};

TEST_F(VideoPlayerTest, ReadyInTheNextFrameThenPlaysToItsEndOnce) {
  EXPECT_FALSE(holder.hasPlayer());
  holder.playWithRect(0, 0, 64, 64);  // no player yet: nothing
  EXPECT_FALSE(holder.isPresented());
  holder.load(test::fixture("media/red_blue_64.mp4"));
  EXPECT_EQ(delegate.take(), "");
  EXPECT_NEAR(holder.duration(), 1.0, 0.11);
  advance(1);
  EXPECT_EQ(delegate.take(), "canplay");
  ASSERT_NE(holder.picture(), nullptr);
  EXPECT_EQ(centreOf(*holder.picture()), Colour::Red);

  holder.playWithRect(0, 0, 64, 64);
  EXPECT_TRUE(holder.isPresented());
  advance(6, 0.1);
  EXPECT_NEAR(holder.currentTime(), 0.6, 1e-6);
  EXPECT_EQ(centreOf(*holder.picture()), Colour::Blue);
  EXPECT_EQ(delegate.take(), "");
  advance(6, 0.1);
  EXPECT_EQ(delegate.take(), "ended");
  EXPECT_FALSE(holder.isPlaying());
  EXPECT_FALSE(holder.isPresented());
  EXPECT_NEAR(holder.currentTime(), holder.duration(), 1e-6);
  advance(3);
  holder.dismiss();  // already off the screen: no second end
  EXPECT_EQ(delegate.take(), "");

  // Played again: from the start.
  holder.playWithRect(0, 0, 64, 64);
  EXPECT_EQ(holder.currentTime(), 0.0);
  EXPECT_EQ(centreOf(*holder.picture()), Colour::Red);
  advance(1, 0.1);
  EXPECT_TRUE(holder.isPlaying());
}

TEST_F(VideoPlayerTest, ClosingThePresentedPlayerCountsAsTheEndAndTheNextPlayStartsOver) {
  holder.load(test::fixture("media/red_blue_64.mp4"));
  advance(1);
  delegate.take();
  holder.playWithRect(0, 0, 10, 10);
  // Two players presented: the host's close gesture takes the later one.
  RecordingDelegate otherDelegate;
  VideoViewHolder other(&otherDelegate, nullptr, videos);
  other.load(test::fixture("media/green_64.avi"));
  advance(1);
  other.playWithRect(0, 0, 10, 10);
  EXPECT_EQ(videos->presentedHolder(), &other);
  EXPECT_TRUE(videos->dismissPresented());
  EXPECT_EQ(otherDelegate.take(), "canplay ended");
  EXPECT_EQ(videos->presentedHolder(), &holder);
  advance(6, 0.1);
  holder.dismiss();
  EXPECT_EQ(delegate.take(), "ended");
  EXPECT_FALSE(videos->dismissPresented());
  EXPECT_FALSE(holder.isPresented());
  EXPECT_FALSE(holder.isPlaying());
  holder.dismiss();
  EXPECT_EQ(delegate.take(), "");
  holder.playWithRect(0, 0, 10, 10);
  EXPECT_EQ(holder.currentTime(), 0.0);
  // Paused: the clock stands.
  holder.pause();
  advance(5, 0.1);
  EXPECT_EQ(holder.currentTime(), 0.0);
  holder.setCurrentTime(0.7);
  EXPECT_EQ(centreOf(*holder.picture()), Colour::Blue);
  holder.setCurrentTime(-3);
  EXPECT_EQ(holder.currentTime(), 0.0);
  EXPECT_EQ(centreOf(*holder.picture()), Colour::Red);
}

TEST_F(VideoPlayerTest, ASecondLoadReplacesTheItemAndOnlyItsStatusIsReported) {
  test::TempDir dir;
  test::writeFile(dir.file("broken.mp4"), "not a video");
  holder.load(dir.file("broken.mp4"));
  holder.load(test::fixture("media/green_64.avi"));  // before the first was reported
  advance(3);
  EXPECT_EQ(delegate.take(), "canplay");
  EXPECT_EQ(centreOf(*holder.picture()), Colour::Green);

  holder.load(dir.file("broken.mp4"));
  advance(2);
  EXPECT_EQ(delegate.take(), "error");
  EXPECT_EQ(holder.duration(), 0.0);
  holder.playWithRect(0, 0, 1, 1);  // a failed item shows nothing and never ends
  advance(30, 0.1);
  EXPECT_EQ(delegate.take(), "");
  EXPECT_FALSE(videos->drawPresented(8, 8));  // no GL context current
}

// Two contexts in one process each have their own players: one's frames
// do not advance the other's, and one's close gesture takes only its own.
TEST_F(VideoPlayerTest, AnotherContextsPlayersNeitherAdvanceNorCloseThese) {
  auto otherVideos = std::make_shared<VideoHolders>();
  RecordingDelegate otherDelegate;
  VideoViewHolder other(&otherDelegate, nullptr, otherVideos);
  holder.load(test::fixture("media/red_blue_64.mp4"));
  other.load(test::fixture("media/green_64.avi"));
  advance(1);
  EXPECT_EQ(delegate.take(), "canplay");
  EXPECT_EQ(otherDelegate.take(), "") << "this context's frame advanced the other's player";
  holder.playWithRect(0, 0, 10, 10);
  EXPECT_EQ(otherVideos->presentedHolder(), nullptr);
  EXPECT_FALSE(otherVideos->dismissPresented());
  EXPECT_TRUE(holder.isPresented());
  otherVideos->advanceAll(0.05);
  EXPECT_EQ(otherDelegate.take(), "canplay");
  EXPECT_EQ(videos->presentedHolder(), &holder);
}

TEST_F(VideoPlayerTest, DestroyedPlayersReportNothingMore) {
  auto other = std::make_unique<VideoViewHolder>(&delegate, nullptr, videos);
  other->load(test::fixture("media/green_64.avi"));
  other->destroy();
  advance(2);
  EXPECT_EQ(delegate.take(), "");
  other.reset();
  advance(2);
  EXPECT_EQ(delegate.take(), "");
}

TEST_F(VideoPlayerTest, ThePresentedPictureIsDrawnWithItsAspectKept) {
  HeadlessGL gl(128, 64);
  ASSERT_TRUE(gl.ok()) << gl.error();
  holder.load(test::fixture("media/red_blue_64.mp4"));
  advance(1);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_FALSE(videos->drawPresented(128, 64));  // not presented before play
  EXPECT_EQ(HeadlessGL::pixel(2, 2), 0xFFFFFFFFu);

  holder.playWithRect(0, 0, 128, 64);
  ASSERT_TRUE(videos->drawPresented(128, 64));
  EXPECT_NE(holder.texture(), 0u);
  EXPECT_EQ(pixelColour(64, 32), Colour::Red);
  EXPECT_EQ(pixelColour(40, 10), Colour::Red);
  EXPECT_EQ(pixelColour(10, 32), Colour::Black);   // beside the square picture
  EXPECT_EQ(pixelColour(120, 32), Colour::Black);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  advance(6, 0.1);
  ASSERT_TRUE(videos->drawPresented(128, 64));
  EXPECT_EQ(pixelColour(64, 32), Colour::Blue);

  // The GL state the game's drawing relies on is put back.
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 128);
}

int16_t peakOf(AudioDevice* device, double seconds) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * 44100) * 2);
  device->render(out.data(), static_cast<int>(out.size() / 2));
  int m = 0;
  for (int16_t v : out) m = std::max(m, std::abs(static_cast<int>(v)));
  return static_cast<int16_t>(m);
}

// A media system whose sound goes to a loopback device the test reads.
class VideoSoundTest : public ::testing::Test {
 protected:
  void TearDown() override { context.media.reset(); }
  bool startMedia() {
    context.media = ownLayer(new MediaSystem(&context, [this] {
      auto d = AudioDevice::openLoopback(44100);
      device = d.get();
      return d;
    }));
    return context.media->init();
  }

  AudioDevice* device = nullptr;
  NativeContext context{test::assembledRuntime()};
};

TEST_F(VideoSoundTest, TheSoundTrackFollowsPlayPauseAndClose) {
  ASSERT_TRUE(startMedia());
  {
    RecordingDelegate delegate;
    VideoViewHolder holder(&delegate, &context);
    holder.load(test::fixture("media/red_blue_64.mp4"));
    ASSERT_NE(holder.soundPlayer(), nullptr);
    ASSERT_NE(device, nullptr);  // opened for the video's sound
    context.media->update(0);  // the sound's decode; the item is ready
    context.media->update(0);  // the sound is loaded
    EXPECT_EQ(delegate.take(), "canplay");
    EXPECT_EQ(peakOf(device, 0.05), 0);  // nothing before play

    holder.playWithRect(0, 0, 64, 64);
    EXPECT_TRUE(holder.soundPlayer()->isStarted());
    EXPECT_GT(peakOf(device, 0.1), 4000);
    holder.pause();
    EXPECT_EQ(peakOf(device, 0.05), 0);
    // Moved while paused: the sound starts there at the next play.
    holder.setCurrentTime(0.5);
    holder.playWithRect(0, 0, 64, 64);
    EXPECT_NEAR(holder.soundPlayer()->currentTime(), 0.5, 0.02);
    peakOf(device, 0.02);  // OpenAL ramps the gain over a few samples
    EXPECT_GT(peakOf(device, 0.05), 4000);
    holder.dismiss();
    EXPECT_EQ(delegate.take(), "ended");
    EXPECT_EQ(peakOf(device, 0.05), 0);
  }
}

TEST_F(VideoSoundTest, AVideoWithoutASoundTrackPlaysSilentWithoutAnError) {
  std::vector<std::string> errors;
  const int token = addLogObserver([&errors](int32_t level, std::string_view text) {
    if (level >= LOG_ERROR) errors.emplace_back(text);
  });
  ASSERT_TRUE(startMedia());
  {
    RecordingDelegate delegate;
    VideoViewHolder holder(&delegate, &context);
    for (int load = 0; load < 2; ++load) {
      holder.load(test::fixture("media/green_64.avi"));
      EXPECT_EQ(holder.soundPlayer(), nullptr);
      context.media->update(0);
      context.media->update(0);
      EXPECT_EQ(delegate.take(), "canplay");
    }
    holder.playWithRect(0, 0, 64, 64);
    EXPECT_EQ(peakOf(device, 0.05), 0);
    holder.dismiss();
  }
  removeLogObserver(token);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(VideoVolumeTest, TheVolumeIsTheMediaVolumeOfTheContextsDevice) {
  NativeContext context{test::assembledRuntime()};
  RecordingDelegate delegate;
  VideoViewHolder holder(&delegate, &context);
  EXPECT_EQ(holder.volume(), 1.0f);
  holder.setVolume(0.25f);
  EXPECT_EQ(context.device->audioSession().mediaVolume(), 0.25f);
  // Another video of the run shares it; one of another run does not.
  RecordingDelegate otherDelegate;
  VideoViewHolder sameRun(&otherDelegate, &context);
  EXPECT_EQ(sameRun.volume(), 0.25f);
  NativeContext otherContext{test::assembledRuntime()};
  VideoViewHolder otherRun(&otherDelegate, &otherContext);
  EXPECT_EQ(otherRun.volume(), 1.0f);
  const float cases[][2] = {{-1.0f, 0.0f}, {3.0f, 1.0f}, {0.5f, 0.5f}};
  for (const auto& c : cases) {
    holder.setVolume(c[0]);
    EXPECT_EQ(holder.volume(), c[1]);
  }
}

}  // namespace
}  // namespace vorel
