#include "rt2/core/util/platform_log_bridge.h"

#include "platform/foundation/platform_log.h"
#include "rt2/core/util/log.h"

namespace vorel {

void connectPlatformLog() {
  setPlatformLogSink([](int level, std::string_view text) {
    // The platform's levels are the runtime's first four.
    int32_t runtimeLevel = level <= PLOG_DEBUG ? LOG_DEBUG : level >= PLOG_ERROR ? LOG_ERROR : level;
    logMessage(runtimeLevel, "%.*s", static_cast<int>(text.size()), text.data());
  });
}

}  // namespace vorel
