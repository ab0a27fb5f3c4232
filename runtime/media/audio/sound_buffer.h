#pragma once
// One decoded sound of the audio engine, shared by every player of the same
// path and decoded once while the engine lives. Short sounds live whole in
// one OpenAL buffer; sounds above kStreamThreshold bytes of PCM are
// streamed by their players, and only their first three chunks are kept.
// Main thread only, except the fields a streaming thread reads, which do
// not change after the decode.

#include <AL/al.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorel {

class AudioPlayer;
class OpenALAudioEngine;

enum SoundState : int32_t {
  kSoundWaiting = 0,  // its decode is queued
  kSoundLoading = 1,
  kSoundLoaded = 2,
  kSoundFailed = 3,
};

struct SoundBuffer {
  // Decoded sounds above this many bytes of PCM are streamed.
  static constexpr int64_t kStreamThreshold = 1048576;
  static constexpr int kStreamChunks = 3;

  OpenALAudioEngine* engine = nullptr;
  bool notifyPending = false;
  int32_t state = kSoundWaiting;
  ALenum format = 0;  // AL_FORMAT_MONO16 or AL_FORMAT_STEREO16
  int sampleRate = 0;
  int channels = 0;
  ALuint buffer = 0;  // the whole sound; 0 for none
  bool hasBuffer = false;

  // Streaming: the first chunks of the file, read at the decode.
  std::vector<int16_t> chunks[kStreamChunks];
  int64_t framesPerChunk = 0;  // 0: not streamed

  std::string path;  // absolute
  bool complete = false;
  int64_t decodedSize = 0;  // bytes of PCM
  int64_t frames = 0;
  float duration = 0;  // seconds

  // Players waiting for the decode, each with its serial (a player
  // deleted and another made at the same address must not be taken for
  // the first).
  std::vector<std::pair<AudioPlayer*, uint64_t>> waitingToPlay;
  std::vector<std::pair<AudioPlayer*, uint64_t>> waitingForLoad;

  bool isStreamed() const { return framesPerChunk > 0; }
  int bytesPerFrame() const { return 2 * channels; }
};

}  // namespace vorel
