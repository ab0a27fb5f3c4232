// The sound-file reader over FFmpeg: each committed clip decodes to the
// tone it was made from (rate, channels, length, pitch, level); seeking
// lands on the asked frame; damaged, empty and missing files are refused
// or end early without harm.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/media/audio/audio_file_reader.h"
#include "tests/support/test_support.h"
#include "tests/support/wav_writer.h"

namespace vorel {
namespace {

// Checks decoded sound against the tone each clip was made from. The tests open a reader on a
// clip, or on a file written to a temporary directory, then drain it through one shared helper and
// compare the samples by pitch, by level or one by one. That helper needs a successful open first,
// since it divides by the channel count. It asks for 4096 / channels frames at a time, so 1365 for
// three channels, and turns the frames returned back into interleaved samples. Zero and a negative
// result both end the loop, so a decoding error shows up only as a short result.
std::vector<int16_t> readAll(AudioFileReader& reader) {
  std::vector<int16_t> all;
  std::vector<int16_t> chunk(4096 * 2);
  for (;;) {
    int64_t n = reader.read(chunk.data(), 4096 / reader.channels());
    if (n <= 0) break;
    all.insert(all.end(), chunk.begin(), chunk.begin() + n * reader.channels());
  }
  return all;
}

struct ClipCase {
  const char* file;
  int rate;
  int channels;
  // Frames, not samples: 5512 frames of a stereo clip decode to 11024 values.
  int64_t frames;
  // Applies both to the length the reader reports and to the frames really decoded; 0 demands an
  // exact match.
  int64_t tolerance;  // encoder padding of compressed formats
  // Read only for clips with two or more channels: true wants silence in channel 1, false wants
  // 880 Hz there.
  bool secondChannelSilent;
};

class AudioClipDecode : public ::testing::TestWithParam<ClipCase> {};

TEST_P(AudioClipDecode, GivesBackTheToneItWasMadeFrom) {
  const ClipCase& c = GetParam();
  AudioFileReader reader;
  long code = 0;
  ASSERT_TRUE(reader.open(test::fixture(std::string("media/") + c.file), &code)) << code;
  EXPECT_EQ(reader.sampleRate(), c.rate);
  EXPECT_EQ(reader.channels(), c.channels);
  EXPECT_NEAR(static_cast<double>(reader.lengthFrames()), static_cast<double>(c.frames),
              static_cast<double>(c.tolerance));
  std::vector<int16_t> pcm = readAll(reader);
  const int64_t frames = static_cast<int64_t>(pcm.size()) / c.channels;
  EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(c.frames), static_cast<double>(c.tolerance));
  // The position counts frames, so it must match the sample count divided by the channels.
  EXPECT_EQ(reader.position(), frames);
  // Past the end nothing more comes.
  int16_t extra[16];
  EXPECT_EQ(reader.read(extra, 4), 0);

  // Two percent allows 8.8 Hz either way.
  EXPECT_NEAR(test::estimatePitch(pcm, c.channels, 0, c.rate), 440.0, 440.0 * 0.02);
  // A sine at half amplitude has a level of 0.5 / sqrt(2).
  EXPECT_NEAR(test::channelLevel(pcm, c.channels, 0), 0.3536, 0.04);
  if (c.channels >= 2) {
    if (c.secondChannelSilent) {
      EXPECT_LT(test::channelLevel(pcm, c.channels, 1), 0.001);
    } else {
      EXPECT_NEAR(test::estimatePitch(pcm, c.channels, 1, c.rate), 880.0, 880.0 * 0.02);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioClipDecode,
    ::testing::Values(ClipCase{"tone_mono_44100.wav", 44100, 1, 22050, 0, false},
                      ClipCase{"tone_stereo_22050.wav", 22050, 2, 5512, 0, true},
                      ClipCase{"tone_3ch_8000.wav", 8000, 3, 800, 0, false},
                      ClipCase{"tone_mono_44100.mp3", 44100, 1, 44100, 1200, false},
                      ClipCase{"tone_mono_44100.m4a", 44100, 1, 44100, 1100, false},
                      ClipCase{"tone_stereo_44100.ogg", 44100, 2, 44100, 1100, false}),
    [](const ::testing::TestParamInfo<ClipCase>& info) {
      // GoogleTest takes only letters, digits and underscores in these names and needs them
      // unique. Keeping the extension, as in tone_mono_44100_wav, tells the wav, mp3 and m4a clips
      // apart.
      std::string name = info.param.file;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(AudioFileReaderTest, SeekLandsOnTheFrameAsked) {
  AudioFileReader reader;
  ASSERT_TRUE(reader.open(test::fixture("media/tone_mono_44100.wav")));
  // The order jumps forwards and backwards; 22049 is the last of the clip's 22050 frames.
  for (int64_t target : {11025, 0, 22049, 100}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(reader.seek(target));
    EXPECT_EQ(reader.position(), target);
    int16_t samples[8] = {};
    ASSERT_EQ(reader.read(samples, 1), 1);
    EXPECT_EQ(samples[0], test::toneSample16(target, 0, 44100));
  }
  // Beyond the end: the read gives nothing.
  ASSERT_TRUE(reader.seek(30000));
  int16_t samples[8];
  EXPECT_EQ(reader.read(samples, 4), 0);

  // A compressed stream seeks near the frame and keeps its pitch.
  AudioFileReader mp3;
  ASSERT_TRUE(mp3.open(test::fixture("media/tone_mono_44100.mp3")));
  ASSERT_TRUE(mp3.seek(22050));
  std::vector<int16_t> rest = readAll(mp3);
  // Mono, so samples equal frames: 44100 - 22050 leaves 22050, give or take the encoder's padding.
  EXPECT_NEAR(static_cast<double>(rest.size()), 22050.0, 1200.0);
  EXPECT_NEAR(test::estimatePitch(rest, 1, 0, 44100), 440.0, 9.0);
}

TEST(AudioFileReaderTest, RefusesWhatIsNoSound) {
  test::TempDir dir;
  test::writeFile(dir.file("empty.wav"), "");
  test::writeFile(dir.file("text.mp3"), "this is not a sound file at all, only some words of text\n");
  std::string riffOnly = "RIFF\x24\x00\x00\x00WAVE";
  test::writeFile(dir.file("riff_only.wav"), riffOnly);
  for (const std::string name : {"missing.wav", "empty.wav", "text.mp3", "riff_only.wav"}) {
    SCOPED_TRACE(name);
    AudioFileReader reader;
    long code = 0;
    EXPECT_FALSE(reader.open(dir.file(name), &code));
    EXPECT_LT(code, 0);
    EXPECT_FALSE(reader.isOpen());
    int16_t samples[4];
    // After a refused open the reader must still answer calls, with no frames and a failed seek.
    EXPECT_EQ(reader.read(samples, 2), 0);
    EXPECT_FALSE(reader.seek(0));
  }
  // A directory is no sound either.
  AudioFileReader reader;
  EXPECT_FALSE(reader.open(dir.path()));
}

TEST(AudioFileReaderTest, TruncatedFileEndsEarlyWithWhatItHolds) {
  test::TempDir dir;
  // The header promises 22050 frames; only the first 1000 are there.
  std::string whole = test::readFile(test::fixture("media/tone_mono_44100.wav"));
  // 44 bytes of header, then 2000 bytes of 16-bit mono: 1000 samples.
  test::writeFile(dir.file("cut.wav"), whole.substr(0, 44 + 2000));
  AudioFileReader reader;
  ASSERT_TRUE(reader.open(dir.file("cut.wav")));
  std::vector<int16_t> pcm = readAll(reader);
  EXPECT_EQ(pcm.size(), 1000u);
  EXPECT_EQ(pcm[999], test::toneSample16(999, 0, 44100));
}

TEST(AudioFileReaderTest, LongGeneratedFileReadsExactly) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeToneWav(dir.file("long.wav"), 8000, 2, 40000));
  AudioFileReader reader;
  ASSERT_TRUE(reader.open(dir.file("long.wav")));
  EXPECT_EQ(reader.lengthFrames(), 40000);
  // At 2048 stereo frames a read, 40000 frames take at least 20 reads, so joins between chunks are
  // covered too.
  std::vector<int16_t> pcm = readAll(reader);
  // Stops the test on a short result, because the loop below indexes up to 39999 * 2 + 1 = 79999.
  ASSERT_EQ(pcm.size(), 80000u);
  for (int64_t i : {0, 1, 39999, 20000}) {
    EXPECT_EQ(pcm[i * 2], test::toneSample16(i, 0, 8000));
    EXPECT_EQ(pcm[i * 2 + 1], test::toneSample16(i, 1, 8000));
  }
}

}  // namespace
}  // namespace vorel
