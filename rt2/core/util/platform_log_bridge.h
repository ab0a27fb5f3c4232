#pragma once
// Routes the platform layer's log lines (platform/foundation/platform_log.h)
// into the runtime's log, so they share its filter, file and observers.
// Done once at start-up by any program that links the file helpers; calling
// it again does no harm.

namespace vorel {

void connectPlatformLog();

}  // namespace vorel
