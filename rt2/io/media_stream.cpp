/*
 * Takes a media file from path to opened decoder through the FFmpeg function table, stopping at
 * the first step that fails. Whatever was already stored through the format and decoder pointers
 * stays there for the caller to free.
 */
#include "rt2/io/media_stream.h"

namespace vorel {

int openBestMediaStream(const std::string& path, AVMediaType type, AVFormatContext** format,
                        AVCodecContext** decoder, int* stream) {
  const MediaLibrary* av = mediaLibrary();
  if (!av) return kMediaLibraryMissing;
  int r = av->avformat_open_input(format, path.c_str(), nullptr, nullptr);
  if (r < 0) return r;
  r = av->avformat_find_stream_info(*format, nullptr);
  if (r < 0) return r;
  const AVCodec* codec = nullptr;
  // The result is a stream index when it is not negative, so r later selects the codec parameters.
  r = av->av_find_best_stream(*format, type, -1, -1, &codec, 0);
  if (r < 0) return r;
  if (!codec) return AVERROR_DECODER_NOT_FOUND;
  *stream = r;
  *decoder = av->avcodec_alloc_context3(codec);
  if (!*decoder) return AVERROR(ENOMEM);
  r = av->avcodec_parameters_to_context(*decoder, (*format)->streams[r]->codecpar);
  if (r < 0) return r;
  r = av->avcodec_open2(*decoder, codec, nullptr);
  return r < 0 ? r : 0;
}

}  // namespace vorel
