/*
 * Turns a video file into RGBA pictures with times in seconds, using a MediaStream to demux and
 * decode and an FFmpeg scaler to convert. open builds a complete State, next pulls frames from it
 * until one is to be shown, and seek moves the stream and sets skipBefore, which makes next drop
 * the frames before the target. A decode or conversion error sets failed, and next then returns
 * false until a seek succeeds or a file is opened again.
 */
#include "runtime/media/video/video_decoder.h"

#include <cstring>

#include "runtime/media/media_stream.h"

namespace vorel {

struct VideoDecoder::State {
  const MediaLibrary* av = mediaLibrary();  // nullptr: no scaler was made
  MediaStream media;
  SwsContext* scaler = nullptr;
  int width = 0;
  int height = 0;
  double duration = 0;
  bool failed = false;
  bool hasSound = false;
  double skipBefore = -1;  // after a seek: pictures due earlier are dropped

  ~State() {
    if (av) av->sws_freeContext(scaler);
  }

  // Seconds from the stream's start time, so a file whose stamps begin at an offset still starts
  // at 0. A frame without a stamp counts as due at 0.
  double timeOf(const AVFrame* f) const {
    const int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return 0;
    return static_cast<double>(ts - media.startTime()) * av_q2d(media.stream()->time_base);
  }

  // Converts the decoded picture; false when it cannot be converted.
  bool convert(const AVFrame* frame, VideoFrame* out) {
    // A stream that changes its size mid-way keeps the first size on
    // screen: each picture is scaled to it.
    scaler = av->sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    out->width = width;
    out->height = height;
    out->time = timeOf(frame);
    out->rgba.resize(static_cast<size_t>(width) * height * 4);
    uint8_t* planes[4] = {out->rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    return av->sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
  }
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

// The new State becomes state_ only after the checks have passed, so a failed open leaves the
// decoder closed and the earlier file gone.
bool VideoDecoder::open(const std::string& path, long* code) {
  close();
  auto s = std::make_unique<State>();
  auto fail = [&](int r) {
    if (code) *code = r < 0 ? r : AVERROR_INVALIDDATA;
    return false;
  };
  int r = s->media.open(path, AVMEDIA_TYPE_VIDEO);
  if (r < 0) return fail(r);
  AVStream* stream = s->media.stream();
  AVFormatContext* format = s->media.format();
  s->width = s->media.decoder()->width;
  s->height = s->media.decoder()->height;
  // A picture larger than any texture is no video this player shows.
  if (s->width <= 0 || s->height <= 0 || s->width > 8192 || s->height > 8192) return fail(AVERROR_INVALIDDATA);
  // The stream's own length counts in its time base, the container's in AV_TIME_BASE units:
  // 2500000 of the latter are 2.5 seconds. With neither known, the duration stays 0.
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    s->duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    s->duration = static_cast<double>(format->duration) / AV_TIME_BASE;
  }
  s->hasSound = s->av->av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  state_ = std::move(s);
  return true;
}

void VideoDecoder::close() { state_.reset(); }
bool VideoDecoder::isOpen() const { return state_ != nullptr; }
int VideoDecoder::width() const { return state_ ? state_->width : 0; }
int VideoDecoder::height() const { return state_ ? state_->height : 0; }
bool VideoDecoder::hasSound() const { return state_ && state_->hasSound; }
double VideoDecoder::duration() const { return state_ ? state_->duration : 0; }
bool VideoDecoder::failed() const { return state_ && state_->failed; }

bool VideoDecoder::next(VideoFrame* out) {
  if (!state_ || state_->failed) return false;
  State& s = *state_;
  for (;;) {
    const int r = s.media.receiveFrame();
    if (r == AVERROR_EOF) return false;
    if (r != 0) {
      s.failed = true;
      return false;
    }
    AVFrame* frame = s.media.frame();
    // A backward seek lands at or before the target, so earlier frames are decoded and dropped
    // here. With skipBefore 2.0, a frame at 1.96 is dropped and one at 2.0 is kept, even if
    // rounding puts it up to a microsecond low.
    if (s.skipBefore >= 0 && s.timeOf(frame) + 1e-6 < s.skipBefore) {
      s.av->av_frame_unref(frame);
      continue;
    }
    s.skipBefore = -1;
    const bool ok = s.convert(frame, out);
    s.av->av_frame_unref(frame);
    if (!ok) s.failed = true;
    return ok;
  }
}

bool VideoDecoder::seek(double seconds) {
  if (!state_) return false;
  State& s = *state_;
  // Written as a negation so that NaN becomes 0 too, like negative times.
  if (!(seconds > 0)) seconds = 0;
  // The reverse of timeOf: with a time base of 1/1000 and a start time of 500, 2 seconds become
  // stamp 2500.
  const int64_t ts = static_cast<int64_t>(seconds / av_q2d(s.media.stream()->time_base)) + s.media.startTime();
  if (!s.media.seek(ts, AVSEEK_FLAG_BACKWARD)) return false;
  s.failed = false;
  s.skipBefore = seconds;
  return true;
}

}  // namespace vorel
