// The default sound device opened ahead on a thread of its own: the media
// system's open waits for it and gets a working device, once; every later
// open makes a device of its own, as without the head start.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <memory>

#include "runtime/core/native_context.h"
#include "runtime/media/audio/audio_device.h"
#include "runtime/media/audio/openal_audio_engine.h"
#include "runtime/media/media_system.h"
#include "tests/support/assembled_runtime.h"

namespace vorel {
namespace {

// A device that can play: its context takes a source.
void expectPlayable(const AudioDevice& device) {
  ASSERT_NE(device.device(), nullptr);
  ASSERT_NE(device.context(), nullptr);
  EXPECT_GT(device.sampleRate(), 0);
  ASSERT_TRUE(alcMakeContextCurrent(device.context()));
  ALuint source = 0;
  alGenSources(1, &source);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_TRUE(alIsSource(source));
  alDeleteSources(1, &source);
  alcMakeContextCurrent(nullptr);
}

TEST(AudioDeviceAhead, TheFirstOpenWaitsForTheDeviceOpenedAheadAndLaterOnesOpenTheirOwn) {
  AudioDevice::openDefaultAhead();
  // Taken at once, while it may still be opening.
  std::unique_ptr<AudioDevice> first = AudioDevice::openDefault();
  ASSERT_NE(first, nullptr);
  expectPlayable(*first);

  std::unique_ptr<AudioDevice> second = AudioDevice::openDefault();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->device(), first->device());
  expectPlayable(*second);

  // Once per process: a second head start opens nothing, and nothing is
  // left to wait for.
  AudioDevice::openDefaultAhead();
  AudioDevice::finishOpeningAhead();
  std::unique_ptr<AudioDevice> third = AudioDevice::openDefault();
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third->device(), second->device());
  expectPlayable(*third);
}

// A page that asks for no sound: the media system closes the device opened
// ahead after its frames of grace, and a later first sound opens one.
TEST(AudioDeviceAheadUnused, ClosedAfterFramesWithoutSoundThenOpenedOnDemand) {
  AudioDevice::openDefaultAhead();
  if (!AudioDevice::hasDeviceOpenedAhead()) GTEST_SKIP() << "this process's head start was taken before";
  NativeContext context{test::assembledRuntime()};
  MediaSystem media(&context);
  ASSERT_TRUE(media.init());
  for (int i = 1; i < MediaSystem::kFramesBeforeClosingUnusedDevice; ++i) media.update(1.0f / 60);
  EXPECT_TRUE(AudioDevice::hasDeviceOpenedAhead());
  media.update(1.0f / 60);
  EXPECT_FALSE(AudioDevice::hasDeviceOpenedAhead());
  EXPECT_FALSE(media.hasEngine());
  auto* engine = static_cast<OpenALAudioEngine*>(media.engine());
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->device(), nullptr);
  expectPlayable(*engine->device());
}

}  // namespace
}  // namespace vorel
