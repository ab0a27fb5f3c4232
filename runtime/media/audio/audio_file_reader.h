#pragma once
// Reads a sound file of any format FFmpeg knows (WAV, MP3, AAC, Vorbis ...)
// as 16-bit signed, interleaved PCM at the file's own sample rate and
// channel count: the form the OpenAL buffers take. One reader serves one
// thread; the audio engine opens one for a decode and the streaming thread
// of a player opens its own.

#include <cstdint>
#include <memory>
#include <string>

namespace vorel {

class AudioFileReader {
 public:
  AudioFileReader();
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // Opens the file's first audio stream. False with an FFmpeg error code
  // (negative) in *code when the file is missing, unreadable or holds no
  // audio the decoder knows.
  bool open(const std::string& path, long* code = nullptr);
  void close();
  bool isOpen() const;

  int channels() const;
  int sampleRate() const;
  int bytesPerFrame() const { return 2 * channels(); }
  // Length in frames as the container states it (a count pass over the
  // file when it states none). Decoders may give a few frames more or less
  // at the end (encoder padding): read() tells the truth.
  int64_t lengthFrames() const;

  // Reads up to `frames` frames into `out` (frames x channels samples);
  // answers the frames read, 0 at the end of the file, -1 on a decode error
  // that ends the stream.
  int64_t read(int16_t* out, int64_t frames);
  // Moves to a frame counted from the start; the next read begins there.
  bool seek(int64_t frame);
  // The frame the next read begins at.
  int64_t position() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorel
