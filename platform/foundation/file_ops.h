#pragma once
// Small file-system steps shared by the platform layer's stores (user
// defaults, secure store, data folders). The runtime's own file helpers live
// in runtime/core/util/file_util.h and follow the runtime's rules; these serve the
// layer below it.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorel::fileops {

// Creates the folder and its missing parents with the given mode. True when
// the folder exists afterwards.
bool ensureDirectory(const std::string& path, mode_t mode = 0755);

// The whole file, or nothing when it cannot be read (missing, a folder, an
// I/O error).
std::optional<std::string> readFile(const std::string& path);

// Replaces the file in one step: the bytes go to a temporary file in the
// same folder, which is flushed to disk and renamed over the target, so a
// crash leaves either the old or the new content, never a mix. The file gets
// the given mode. 0, or the errno of the step that failed (the target
// untouched and no temporary file left).
int replaceFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode);
// The same, logging a failure; false on any failure.
bool writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);

// Whether a file name (no folder) is the temporary file of such a write, as
// a process that ended mid-write leaves it. The name is short and the
// target's is not part of it, so a target whose name takes the whole
// length a name may have is written as well.
bool isAtomicWriteLeftover(std::string_view fileName);

// Writes every byte to the descriptor, retrying short writes and
// interruptions. False on the first error; the descriptor stays open.
bool writeAll(int fd, const void* data, size_t size);

// A file-name-safe form of an outside name: letters, digits, '-', '_' and
// '.' stay; every other byte becomes %XX; "", "." and ".." are escaped too,
// so the result never names another folder.
std::string safeFileName(const std::string& name);

}  // namespace vorel::fileops
