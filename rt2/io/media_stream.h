#pragma once
// Opening one stream of a media file with its decoder, shared by the sound
// reader and the video decoder.

#include <string>

#include "rt2/io/media_library.h"

namespace vorel {

// Opens the file, finds its best stream of the type and opens a decoder for
// it. The format and decoder contexts are handed out as soon as they exist,
// so the caller's owner frees them after a failure too. Returns 0, or a
// negative FFmpeg error code (never a positive one; kMediaLibraryMissing
// when FFmpeg's libraries cannot be opened).
int openBestMediaStream(const std::string& path, AVMediaType type, AVFormatContext** format,
                        AVCodecContext** decoder, int* stream);

}  // namespace vorel
