#pragma once
// The OpenAL device and context that an audio engine plays on.
//
// openDefault opens the system's default output. A machine with no sound
// output at all (no card, no sound server) gets OpenAL's null back end
// instead, which mixes in real time and throws the result away: the choice
// must be made before the first call into OpenAL, because the library
// fixes its back ends then. openLoopback opens a device that mixes only
// when asked (render), deterministic and faster than real time: tests
// listen through it.

#include <AL/alc.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace vorel {

class AudioDevice {
 public:
  // Null (logged) when no device opens or no context can be made. After
  // openDefaultAhead, the first call hands out the device opened there
  // (waiting for it when it is still opening).
  static std::unique_ptr<AudioDevice> openDefault();
  // Starts opening the default device on a thread of its own, so that
  // OpenAL's set-up (some 30 ms: its mixer's buffers are allocated and
  // cleared) runs beside the rest of a program's start instead of before
  // the game's first frame. The back end is chosen on the calling thread
  // first. Once per process; later calls do nothing.
  static void openDefaultAhead();
  // Waits until the device opened ahead is open (nothing to wait for
  // without openDefaultAhead). OpenAL reads the environment while it
  // opens: a caller about to change the environment waits first.
  static void finishOpeningAhead();
  // Whether a device opened ahead still waits to be taken.
  static bool hasDeviceOpenedAhead();
  // Closes the device opened ahead when nobody took it (waiting for it
  // when it is still opening): a page that has not asked for sound by
  // then gives back the mixer's buffers (about 9 MB); a later openDefault
  // opens one on its caller's thread. False when none waited.
  static bool closeUnusedDeviceOpenedAhead();
  // A loopback device mixing 16-bit stereo at the rate; null when OpenAL
  // lacks the loopback extension.
  static std::unique_ptr<AudioDevice> openLoopback(int sampleRate = 44100);

  // Destroys the context (made not current first when it is current) and
  // closes the device.
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  ALCdevice* device() const { return device_; }
  ALCcontext* context() const { return context_; }
  bool isLoopback() const { return loopback_; }
  int sampleRate() const { return sampleRate_; }

  // Loopback only: mixes `frames` frames of interleaved stereo into `out`
  // (2 x frames samples). False on a device that is no loopback device.
  bool render(int16_t* out, int frames);

  // The back-end choice made before OpenAL's first call: when the
  // environment names no back end and the machine shows no sound output,
  // the null back end. Runs once; openDefault calls it.
  static void chooseBackendOnce();

 private:
  AudioDevice() = default;
  static std::unique_ptr<AudioDevice> openDefaultNow();
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool loopback_ = false;
  int sampleRate_ = 0;
};

using AudioDeviceFactory = std::function<std::unique_ptr<AudioDevice>()>;

}  // namespace vorel
