/*
 * Wraps FFmpeg's demuxing and decoding of one stream: open() builds the state step by step,
 * receiveFrame() pulls frames from it and seek() repositions it. open() must succeed before the
 * other two are called.
 */
#include "runtime/media/media_stream.h"

#include <cerrno>

namespace vorel {

MediaStream::~MediaStream() {
  if (!av_) return;
  // These calls accept null members, so a stream whose open() stopped halfway is freed here as
  // well.
  av_->avcodec_free_context(&decoder_);
  av_->avformat_close_input(&format_);
  av_->av_packet_free(&packet_);
  av_->av_frame_free(&frame_);
}

int MediaStream::open(const std::string& path, AVMediaType type) {
  av_ = mediaLibrary();
  if (!av_) return kMediaLibraryMissing;
  int r = av_->avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
  if (r < 0) return r;
  r = av_->avformat_find_stream_info(format_, nullptr);
  if (r < 0) return r;
  const AVCodec* codec = nullptr;
  r = av_->av_find_best_stream(format_, type, -1, -1, &codec, 0);
  if (r < 0) return r;
  if (!codec) return AVERROR_DECODER_NOT_FOUND;
  streamIndex_ = r;
  decoder_ = av_->avcodec_alloc_context3(codec);
  if (!decoder_) return AVERROR(ENOMEM);
  r = av_->avcodec_parameters_to_context(decoder_, stream()->codecpar);
  if (r < 0) return r;
  r = av_->avcodec_open2(decoder_, codec, nullptr);
  if (r < 0) return r;
  packet_ = av_->av_packet_alloc();
  frame_ = av_->av_frame_alloc();
  if (!packet_ || !frame_) return AVERROR(ENOMEM);
  startTime_ = stream()->start_time != AV_NOPTS_VALUE ? stream()->start_time : 0;
  return 0;
}

int MediaStream::receiveFrame() {
  for (;;) {
    int r = av_->avcodec_receive_frame(decoder_, frame_);
    if (r != AVERROR(EAGAIN)) return r;
    if (inputEnded_) return AVERROR_EOF;  // cannot happen: EOF follows the drain
    r = av_->av_read_frame(format_, packet_);
    if (r < 0) {
      // Any read failure counts as the end. The null packet starts the drain, in which the decoder
      // still hands out the frames it holds before AVERROR_EOF.
      inputEnded_ = true;
      av_->avcodec_send_packet(decoder_, nullptr);
      continue;
    }
    if (packet_->stream_index == streamIndex_) {
      // A damaged packet is skipped; the stream goes on with the next.
      av_->avcodec_send_packet(decoder_, packet_);
    }
    av_->av_packet_unref(packet_);
  }
}

bool MediaStream::seek(int64_t timestamp, int flags) {
  if (av_->av_seek_frame(format_, streamIndex_, timestamp, flags) < 0) return false;
  // Drops what was buffered before the seek and ends a drain; without it, a decoder that had
  // reached the end would take no more packets.
  av_->avcodec_flush_buffers(decoder_);
  inputEnded_ = false;
  return true;
}

}  // namespace vorel
