#pragma once
// Log lines of the platform layer. The layer sits below the runtime, so it
// cannot call the runtime's log itself; lines go to a sink that the runtime
// installs (rt2/core/util/platform_log_bridge.h routes them into its log). Until
// then they go to standard error.

#include <functional>
#include <string_view>

namespace vorel {

// Same numbers as the runtime's levels: 0 debug, 1 info, 2 warning, 3 error.
enum PlatformLogLevel : int { PLOG_DEBUG = 0, PLOG_INFO = 1, PLOG_WARNING = 2, PLOG_ERROR = 3 };

void platformLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

using PlatformLogSink = std::function<void(int level, std::string_view text)>;
// Replaces the sink; an empty function restores standard error.
void setPlatformLogSink(PlatformLogSink sink);

}  // namespace vorel
