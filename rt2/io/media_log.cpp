/*
 * Lowers FFmpeg's process-wide log threshold to errors exactly once, even when several threads
 * call together.
 */
#include "rt2/io/media_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace vorel {

void quietMediaLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

}  // namespace vorel
