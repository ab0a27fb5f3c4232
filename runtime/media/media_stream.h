#pragma once
// One stream of a media file with its decoder, shared by the sound reader
// and the video decoder: opening, decoding packet by packet, seeking, and
// freeing everything FFmpeg made for it.

#include <cstdint>
#include <string>

#include "runtime/media/media_library.h"

namespace vorel {

class MediaStream {
 public:
  MediaStream() = default;
  ~MediaStream();
  MediaStream(const MediaStream&) = delete;
  MediaStream& operator=(const MediaStream&) = delete;

  // Opens the file, finds its best stream of the type and opens a decoder
  // for it. Returns 0, or a negative FFmpeg error code (never a positive
  // one; kMediaLibraryMissing when FFmpeg's libraries cannot be opened).
  // What a failed open made is freed with the stream.
  int open(const std::string& path, AVMediaType type);

  AVFormatContext* format() const { return format_; }
  AVCodecContext* decoder() const { return decoder_; }
  AVStream* stream() const { return format_->streams[streamIndex_]; }
  // The stream's first timestamp, in its time base (0 when unknown).
  int64_t startTime() const { return startTime_; }
  // The picture or samples receiveFrame() gave; the caller unrefs it.
  AVFrame* frame() const { return frame_; }

  // Decodes the next frame into frame(), reading packets as the decoder
  // asks: 0 with a frame, AVERROR_EOF once the decoder is drained at the
  // end, another negative code on an error. Damaged packets are skipped.
  int receiveFrame();
  // Seeks to the timestamp (stream time base) with av_seek_frame's flags
  // and empties the decoder; false when the file cannot seek there.
  bool seek(int64_t timestamp, int flags);

 private:
  const MediaLibrary* av_ = nullptr;  // nullptr: nothing below was made
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int streamIndex_ = -1;
  int64_t startTime_ = 0;
  bool inputEnded_ = false;  // the demuxer has no more packets; the decoder was told
};

}  // namespace vorel
