#pragma once
// The runtime's file helpers: whole-file reads and writes, folders,
// existence tests, and resources of the application bundle. Paths are UTF-8.
// Any thread.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/core/util/byte_buffer.h"

namespace vorel {

// The C library's fopen.
FILE* openFile(const std::string& path, const char* mode);

// The file's bytes, followed by one NUL byte that size() does not count (so
// text files can be used as C strings). Empty when the path is not a
// readable regular file.
ByteBuffer readWholeFile(const std::string& path);
// Replaces the file with the bytes (nothing written for length 0). False
// for null bytes with a non-zero length, when the file cannot be opened, or
// when not every byte reached it.
bool writeWholeFile(const std::string& path, const void* bytes, size_t length);
// Appends to the file, creating it. False for an empty or relative path,
// null bytes with a non-zero length, or a failed write.
bool appendToFile(const std::string& path, const void* bytes, size_t length);

bool fileExists(const std::string& path);       // an existing regular file
bool directoryExists(const std::string& path);  // an existing folder

// Reads inside the bundle's resource folder `bundle` (the AppFolders'
// bundle of the caller's owner). A relative path that would leave the
// folder (a ".." segment or a leading '/') finds nothing.
ByteBuffer readBundleFile(const std::string& bundle, const std::string& relativePath);
bool bundleFileExists(const std::string& bundle, const std::string& relativePath);
bool bundleDirectoryExists(const std::string& bundle, const std::string& relativePath);

// True when the text begins with '/'; a null C string gives false.
bool isAbsolutePath(const std::string& path);
bool isAbsolutePath(const char* path);

// Creates the folder and its missing parents, mode 0755; true when the
// folder exists afterwards. A relative path whose first part does not exist
// is not created (false). A call that fails removes the folders it made.
bool makeDirectories(const std::string& path);
// makeDirectories of the path's folder part. An empty path gives false; a
// path without a folder part gives true; for a path ending in '/', the
// folder above it.
bool makeParentDirectories(const std::string& filePath);

// The C library's remove and rename; true on success.
bool removePath(const std::string& path);
bool renamePath(const std::string& from, const std::string& to);

// Modification time in whole seconds since 1970; 0 when the path cannot be
// examined.
int64_t getFileModifiedTime(const std::string& path);

}  // namespace vorel
