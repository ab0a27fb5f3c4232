#pragma once
// Reads the pictures of a video file (any container and codec FFmpeg
// knows) one after the other as RGBA bytes, each with the time it is due.
// One decoder serves one thread; the video player uses it on the main
// thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorel {

struct VideoFrame {
  int width = 0;
  int height = 0;
  double time = 0;            // seconds from the start of the video
  std::vector<uint8_t> rgba;  // width x height x 4, rows top-down
};

class VideoDecoder {
 public:
  VideoDecoder();
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Opens the file's first video stream; false with an FFmpeg error code
  // (negative) in *code when the file is missing or holds no video that a
  // decoder knows.
  bool open(const std::string& path, long* code = nullptr);
  void close();
  bool isOpen() const;

  int width() const;
  int height() const;
  // The file also holds a sound track.
  bool hasSound() const;
  // Seconds as the container states them; 0 when unknown.
  double duration() const;

  // The next picture; false at the end of the stream or on a decode error
  // that ends it (failed() tells which).
  bool next(VideoFrame* frame);
  bool failed() const;
  // Moves to the picture due at `seconds` (the next call of next() gives
  // the first picture due at or after it).
  bool seek(double seconds);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorel
