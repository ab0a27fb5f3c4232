// FFmpeg's libraries are opened by the first decode, not at start-up: the
// runtime (this test program links all of it) does not map them before
// mediaLibrary() is called, and once open every function the readers call
// is there.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "runtime/media/audio/audio_file_reader.h"
#include "runtime/media/media_library.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

bool mappedIntoThisProcess(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(library) != std::string::npos;
}

TEST(MediaLibrary, OpensOnTheFirstDecodeWithEveryFunction) {
  ASSERT_FALSE(mappedIntoThisProcess("/libavformat.so")) << "FFmpeg is loaded before any media was asked for";
  ASSERT_FALSE(mappedIntoThisProcess("/libavcodec.so"));

  AudioFileReader reader;
  long code = 0;
  ASSERT_TRUE(reader.open(test::fixture("media/tone_stereo_44100.ogg"), &code)) << code;
  EXPECT_TRUE(mappedIntoThisProcess("/libavformat.so"));
  EXPECT_TRUE(mappedIntoThisProcess("/libswresample.so"));

  const MediaLibrary* av = mediaLibrary();
  ASSERT_NE(av, nullptr);
  EXPECT_EQ(mediaLibrary(), av);
#define VOREL_MEDIA_FUNCTION(name) EXPECT_NE(av->name, nullptr) << #name;
#include "runtime/media/media_library_functions.inc"
#undef VOREL_MEDIA_FUNCTION
}

}  // namespace
}  // namespace vorel
