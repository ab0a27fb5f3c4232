#pragma once
// FFmpeg's libraries, opened the first time a sound file or a video is
// decoded instead of linked into the program: with libavformat and
// libavcodec come some hundred codec, network and device libraries, and
// loading them cost every start about 60-90 ms before the first frame,
// also for the games that play no media file. Thread-safe: the first call
// opens them once (the decoders run on workers); every later call returns
// the same table. FFmpeg's own log lines are limited to errors as they
// open, since the runtime reports media failures itself.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace vorel {

// The FFmpeg functions the media readers call, by their own names.
struct MediaLibrary {
#define VOREL_MEDIA_FUNCTION(name) decltype(&::name) name = nullptr;
#include "runtime/media/media_library_functions.inc"
#undef VOREL_MEDIA_FUNCTION
};

// The table, or nullptr when the libraries cannot be opened (said once in
// the log with the loader's reason).
const MediaLibrary* mediaLibrary();

// The error a reader reports when mediaLibrary() is nullptr.
constexpr int kMediaLibraryMissing = AVERROR(ENOSYS);

}  // namespace vorel
