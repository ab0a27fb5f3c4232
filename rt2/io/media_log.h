#pragma once
// FFmpeg's own log lines go to standard error; the runtime reports media
// failures itself, so only FFmpeg's errors are let through. Idempotent,
// any thread.

namespace vorel {

void quietMediaLibraryLog();

}  // namespace vorel
