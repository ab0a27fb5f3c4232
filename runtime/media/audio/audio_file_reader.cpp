#include "runtime/media/audio/audio_file_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/media/media_stream.h"

namespace vorel {

struct AudioFileReader::State {
  const MediaLibrary* av = mediaLibrary();  // nullptr: no resampler was made
  MediaStream media;
  SwrContext* resampler = nullptr;
  int channels = 0;
  int rate = 0;
  int64_t length = 0;
  int64_t position = 0;  // frames handed out by read()
  bool trimToLength = false;  // nothing past `length` is sound

  // Converted samples not read yet.
  std::vector<int16_t> pending;
  size_t pendingOffset = 0;  // in samples

  // The resampler's input format, to notice a change between frames.
  int inFormat = -1;
  int inRate = 0;
  int inChannels = 0;

  bool resamplerFlushed = false;
  bool failed = false;
  // After a seek: the frame the next read must begin at, applied to the
  // first decoded frame that carries a timestamp.
  bool aligning = false;
  int64_t seekTarget = 0;

  ~State() {
    if (av) av->swr_free(&resampler);
  }

  size_t pendingFrames() const { return channels ? (pending.size() - pendingOffset) / channels : 0; }

  bool prepareResampler(const AVFrame* in) {
    const int inChans = in->ch_layout.nb_channels > 0 ? in->ch_layout.nb_channels : channels;
    if (resampler && in->format == inFormat && in->sample_rate == inRate && inChans == inChannels) return true;
    av->swr_free(&resampler);
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av->av_channel_layout_default(&inLayout, inChans);
    av->av_channel_layout_default(&outLayout, channels);
    const int inSampleRate = in->sample_rate > 0 ? in->sample_rate : rate;
    int r = av->swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                                static_cast<AVSampleFormat>(in->format), inSampleRate, 0, nullptr);
    av->av_channel_layout_uninit(&inLayout);
    av->av_channel_layout_uninit(&outLayout);
    if (r < 0 || av->swr_init(resampler) < 0) {
      av->swr_free(&resampler);
      return false;
    }
    inFormat = in->format;
    inRate = in->sample_rate;
    inChannels = inChans;
    return true;
  }

  // Drops what was read already before the block grows.
  void compact() {
    if (pendingOffset == 0) return;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingOffset));
    pendingOffset = 0;
  }

  // Appends converted samples of `count` input frames (null input: the
  // resampler's remaining samples).
  bool convert(const uint8_t** input, int count) {
    if (!resampler) return input == nullptr;
    const int room = av->swr_get_out_samples(resampler, count);
    if (room <= 0) return true;
    const size_t before = pending.size();
    pending.resize(before + static_cast<size_t>(room) * channels);
    uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + before);
    const int made = av->swr_convert(resampler, &out, room, input, count);
    if (made < 0) {
      pending.resize(before);
      return false;
    }
    pending.resize(before + static_cast<size_t>(made) * channels);
    return true;
  }

  // Drops the start of the newest frame's samples up to the seek target.
  void align(const AVFrame* decoded, size_t before) {
    if (!aligning) return;
    const int64_t ts = decoded->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return;
    aligning = false;
    const AVRational tb = media.stream()->time_base;
    const int64_t at = av->av_rescale_q(ts - media.startTime(), tb, AVRational{1, rate});
    const int64_t skip = seekTarget - at;
    if (skip <= 0) return;
    const size_t made = (pending.size() - before) / channels;
    const size_t drop = std::min<size_t>(static_cast<size_t>(skip), made);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(before),
                  pending.begin() + static_cast<std::ptrdiff_t>(before + drop * channels));
    // A frame that ends before the target: the next frame's timestamp
    // decides how much of it goes.
    if (drop < static_cast<size_t>(skip)) aligning = true;
  }

  // Decodes until more samples are pending; false at the end or on error.
  bool decodeMore() {
    if (failed) return false;
    const int r = media.receiveFrame();
    if (r == 0) {
      AVFrame* frame = media.frame();
      if (!prepareResampler(frame)) {
        failed = true;
        av->av_frame_unref(frame);
        return false;
      }
      compact();
      const size_t before = pending.size();
      if (!convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples)) {
        failed = true;
        av->av_frame_unref(frame);
        return false;
      }
      align(frame, before);
      av->av_frame_unref(frame);
      return true;
    }
    if (r == AVERROR_EOF) {
      // The decoder is drained: what the resampler still holds comes
      // last, once.
      if (resamplerFlushed) return false;
      resamplerFlushed = true;
      compact();
      const size_t before = pending.size();
      if (!convert(nullptr, 0)) return false;
      return pending.size() > before;
    }
    failed = true;
    return false;
  }
};

AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::open(const std::string& path, long* code) {
  close();
  auto s = std::make_unique<State>();
  auto fail = [&](int r) {
    if (code) *code = r < 0 ? r : AVERROR_INVALIDDATA;
    return false;
  };
  int r = s->media.open(path, AVMEDIA_TYPE_AUDIO);
  if (r < 0) return fail(r);
  AVStream* stream = s->media.stream();
  const AVCodecContext* decoder = s->media.decoder();
  s->channels = decoder->ch_layout.nb_channels;
  s->rate = decoder->sample_rate;
  if (s->channels <= 0 || s->rate <= 0) return fail(AVERROR_INVALIDDATA);

  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    s->length = s->av->av_rescale_q(stream->duration, stream->time_base, AVRational{1, s->rate});
  } else if (const AVFormatContext* format = s->media.format();
             format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    s->length = s->av->av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, s->rate});
  } else {
    s->length = -1;
  }
  if (s->length > 0 && decoder->codec_id == AV_CODEC_ID_MP3 && s->media.startTime() > 0) {
    // An MP3 that states its encoder delay counts it in its length; the
    // decoder skips those frames.
    const int64_t delay = s->av->av_rescale_q(s->media.startTime(), stream->time_base, AVRational{1, s->rate});
    s->length = std::max<int64_t>(1, s->length - delay);
  }
  // AAC decoders hand out the encoder's padding after the last frame; the
  // container's length is the true one, so reads stop there.
  s->trimToLength = s->length > 0 && decoder->codec_id == AV_CODEC_ID_AAC;
  state_ = std::move(s);
  if (state_->length < 0) {
    // No stated length: count the frames once, then start again.
    int64_t frames = 0;
    while (state_->decodeMore()) {
      frames += static_cast<int64_t>(state_->pendingFrames());
      state_->pending.clear();
      state_->pendingOffset = 0;
    }
    state_->length = frames;
    if (!seek(0)) {
      close();
      return fail(AVERROR_INVALIDDATA);
    }
  }
  return true;
}

void AudioFileReader::close() { state_.reset(); }

bool AudioFileReader::isOpen() const { return state_ != nullptr; }
int AudioFileReader::channels() const { return state_ ? state_->channels : 0; }
int AudioFileReader::sampleRate() const { return state_ ? state_->rate : 0; }
int64_t AudioFileReader::lengthFrames() const { return state_ ? state_->length : 0; }
int64_t AudioFileReader::position() const { return state_ ? state_->position : 0; }

int64_t AudioFileReader::read(int16_t* out, int64_t frames) {
  if (!state_ || frames <= 0) return 0;
  State& s = *state_;
  while (static_cast<int64_t>(s.pendingFrames()) < frames && s.decodeMore()) {
  }
  int64_t n = std::min<int64_t>(frames, static_cast<int64_t>(s.pendingFrames()));
  if (s.trimToLength) n = std::max<int64_t>(0, std::min<int64_t>(n, s.length - s.position));
  if (n == 0) return s.failed ? -1 : 0;
  const size_t samples = static_cast<size_t>(n) * s.channels;
  std::memcpy(out, s.pending.data() + s.pendingOffset, samples * sizeof(int16_t));
  s.pendingOffset += samples;
  if (s.pendingOffset == s.pending.size()) {
    s.pending.clear();
    s.pendingOffset = 0;
  }
  s.position += n;
  return n;
}

bool AudioFileReader::seek(int64_t frame) {
  if (!state_) return false;
  State& s = *state_;
  if (frame < 0) frame = 0;
  const int64_t start = s.media.startTime();
  const int64_t ts = s.av->av_rescale_q(frame, AVRational{1, s.rate}, s.media.stream()->time_base) + start;
  bool sought = s.media.seek(ts, AVSEEK_FLAG_BACKWARD) ||
                (frame == 0 && s.media.seek(start, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY));
  if (!sought) return false;
  s.av->swr_free(&s.resampler);
  s.inFormat = -1;
  s.pending.clear();
  s.pendingOffset = 0;
  s.resamplerFlushed = false;
  s.failed = false;
  s.aligning = true;
  s.seekTarget = frame;
  s.position = frame;
  return true;
}

}  // namespace vorel
