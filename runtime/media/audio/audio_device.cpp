/*
 * Opens and owns an OpenAL device with its context: the default output, or a loopback device that
 * mixes on request. The default device may be opened early on a worker thread; its future waits in
 * one process-wide slot, and whoever moves it out under the mutex, to use or to close it, is the
 * only one to get that device. When the slot is empty, openDefault opens a device on the spot.
 * Opening the default device passes through the back-end choice before its first OpenAL call.
 */
#include "runtime/media/audio/audio_device.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A playback device of the kernel's sound layer ("pcmC0D0p").
bool hasPlaybackDevice() {
  DIR* dir = ::opendir("/dev/snd");
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir)) {
    const size_t n = std::strlen(entry->d_name);
    // The last letter tells the direction: "pcmC0D0p" plays, "pcmC0D0c" records and does not
    // count.
    if (n > 4 && std::strncmp(entry->d_name, "pcm", 3) == 0 && entry->d_name[n - 1] == 'p') {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Tests only for a named server or for the sockets of PulseAudio and PipeWire; it connects to
// nothing.
bool hasSoundServer() {
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (!runtimeDir || !*runtimeDir) return false;
  const std::string base = runtimeDir;
  return pathExists(base + "/pulse/native") || pathExists(base + "/pipewire-0");
}

// The default device opened ahead, until openDefault takes it.
struct DeviceAhead {
  std::mutex mutex;
  // Never reset, so once the device has been taken or closed, a further openDefaultAhead opens no
  // second one.
  bool started = false;
  std::future<std::unique_ptr<AudioDevice>> device;
};

DeviceAhead& deviceAhead() {
  static DeviceAhead ahead;
  return ahead;
}

}  // namespace

void AudioDevice::openDefaultAhead() {
  DeviceAhead& ahead = deviceAhead();
  std::lock_guard<std::mutex> lock(ahead.mutex);
  if (ahead.started) return;
  ahead.started = true;
  // The choice may set the environment, which no other thread may do.
  chooseBackendOnce();
  try {
    // The async policy forces a real thread; a deferred task would run only when somebody asks for
    // the result.
    ahead.device = std::async(std::launch::async, [] { return openDefaultNow(); });
  } catch (const std::system_error&) {
    // No thread to spare: openDefault opens it on its own caller's.
  }
}

void AudioDevice::finishOpeningAhead() {
  DeviceAhead& ahead = deviceAhead();
  std::lock_guard<std::mutex> lock(ahead.mutex);
  // Waits with the mutex held, so other users of the slot wait too. The worker never takes this
  // mutex and can still finish.
  if (ahead.device.valid()) ahead.device.wait();
}

bool AudioDevice::hasDeviceOpenedAhead() {
  DeviceAhead& ahead = deviceAhead();
  std::lock_guard<std::mutex> lock(ahead.mutex);
  return ahead.device.valid();
}

bool AudioDevice::closeUnusedDeviceOpenedAhead() {
  std::future<std::unique_ptr<AudioDevice>> device;
  {
    DeviceAhead& ahead = deviceAhead();
    std::lock_guard<std::mutex> lock(ahead.mutex);
    // Moving leaves the slot's future invalid, so a second caller finds nothing. The wait for the
    // worker comes after the lock is released.
    device = std::move(ahead.device);
  }
  if (!device.valid()) return false;
  // get() waits for the opening to finish. The pointer is null if that opening failed; the answer
  // is still true.
  device.get().reset();
  return true;
}

std::unique_ptr<AudioDevice> AudioDevice::openDefault() {
  DeviceAhead& ahead = deviceAhead();
  std::future<std::unique_ptr<AudioDevice>> device;
  {
    std::lock_guard<std::mutex> lock(ahead.mutex);
    device = std::move(ahead.device);
  }
  // A failed early opening gives null here and is not tried again; the next call finds the slot
  // empty and opens afresh.
  return device.valid() ? device.get() : openDefaultNow();
}

void AudioDevice::chooseBackendOnce() {
  static std::once_flag once;
  // Threads that arrive during the first call wait for it, so none reaches OpenAL before the
  // choice is made.
  std::call_once(once, [] {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    if (drivers && *drivers) return;
    if (hasPlaybackDevice() || hasSoundServer()) return;
    logMessage(LOG_WARNING, "Audio: no sound output on this machine; sounds play silently");
    ::setenv("ALSOFT_DRIVERS", "null", 0);
  });
}

std::unique_ptr<AudioDevice> AudioDevice::openDefaultNow() {
  chooseBackendOnce();
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<AudioDevice> out(new AudioDevice());
  out->device_ = alcOpenDevice(nullptr);
  if (!out->device_) {
    logMessage(LOG_ERROR, "Audio: the default sound device does not open");
    return nullptr;
  }
  out->context_ = alcCreateContext(out->device_, nullptr);
  if (!out->context_) {
    logMessage(LOG_ERROR, "Audio: no OpenAL context on the default device (error 0x%x)",
               alcGetError(out->device_));
    // Dropping `out` closes the device: the destructor copes with an object that has no context
    // yet.
    return nullptr;
  }
  ALCint rate = 0;
  alcGetIntegerv(out->device_, ALC_FREQUENCY, 1, &rate);
  out->sampleRate_ = rate;
  return out;
}

std::unique_ptr<AudioDevice> AudioDevice::openLoopback(int sampleRate) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    logMessage(LOG_ERROR, "Audio: OpenAL has no loopback device");
    return nullptr;
  }
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  if (!open) return nullptr;
  std::unique_ptr<AudioDevice> out(new AudioDevice());
  out->device_ = open(nullptr);
  if (!out->device_) return nullptr;
  out->loopback_ = true;
  // The rate asked for, which the context attributes below request from the mixer.
  out->sampleRate_ = sampleRate;
  // The mix is taken as floats: integer output is dithered, and a
  // listener must be able to tell silence (exact zeros) from sound. The
  // limiter would bend the levels a test measures.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, sampleRate, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
  out->context_ = alcCreateContext(out->device_, attributes);
  if (!out->context_) {
    logMessage(LOG_ERROR, "Audio: no context on the loopback device (error 0x%x)", alcGetError(out->device_));
    return nullptr;
  }
  return out;
}

AudioDevice::~AudioDevice() {
  if (context_) {
    // The context goes before the device, because OpenAL does not close a device that still has
    // contexts.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
  }
  if (device_) alcCloseDevice(device_);
}

bool AudioDevice::render(int16_t* out, int frames) {
  if (!loopback_ || !device_ || frames <= 0) return false;
  static auto renderSamples =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!renderSamples) return false;
  // Two floats per frame, left and right.
  std::vector<float> mix(static_cast<size_t>(frames) * 2);
  renderSamples(device_, mix.data(), frames);
  for (size_t i = 0; i < mix.size(); ++i) {
    // With the limiter off, loud mixes pass 1.0 and must be clamped: 1.5 becomes 32767, and -1.0
    // becomes -32767.
    const float v = std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f;
    out[i] = static_cast<int16_t>(std::lround(v));
  }
  return true;
}

}  // namespace vorel
