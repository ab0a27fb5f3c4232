/*
 * Wraps POSIX file calls into steps that finish or report failure. An atomic write builds the new
 * content in a temporary file beside the target, flushes it and renames it over, with writeAll
 * looping over the bytes. The prefix constant ties the temporary's name to the check that
 * recognizes leftovers, so the two must change together.
 */
#include "platform/foundation/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/foundation/log.h"
#include "platform/foundation/percent_escape.h"

namespace vorel::fileops {
namespace {

// What an atomic write's temporary file is called, before mkostemp's six
// characters.
constexpr std::string_view kTemporaryPrefix = ".write-";

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool writeAll(int fd, const void* bytes, size_t size) {
  const char* data = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that makes no progress would spin the loop forever; it counts as a failure, though
    // errno is not set.
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ensureDirectory(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  if (isDirectory(path)) return true;
  // Create each missing level from the top down.
  for (size_t pos = path.find('/', 1); ; pos = path.find('/', pos + 1)) {
    // "/a/b" gives "/a", then "/a/b": the search starts at 1, so the root is not taken as a level.
    std::string prefix = pos == std::string::npos ? path : path.substr(0, pos);
    // EEXIST also passes when a plain file has the name; the isDirectory check at the end turns
    // that into false.
    if (!prefix.empty() && mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
      logMessage(LOG_WARNING, "cannot create folder %s: %s", prefix.c_str(), strerror(errno));
      return false;
    }
    if (pos == std::string::npos) break;
  }
  return isDirectory(path);
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string out;
  char chunk[16384];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

int replaceFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode) {
  const std::string folder = parentOf(path);
  // In the target's own folder, since rename cannot cross file systems.
  std::string tempPath = folder + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
  int fd = mkostemp(tempPath.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int failure = 0;
  // Cleared because writeAll can fail on a zero-byte write without setting errno; that failure is
  // then reported as EIO.
  errno = 0;
  if (fchmod(fd, mode) != 0 || !writeAll(fd, bytes, size) || fsync(fd) != 0) failure = errno ? errno : EIO;
  // An earlier error wins over one from close.
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && rename(tempPath.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    unlink(tempPath.c_str());
    return failure;
  }
  // Make the rename itself durable.
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors here are ignored: the target already has its new content.
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return 0;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
  const int failure = replaceFileAtomically(path, bytes.data(), bytes.size(), mode);
  if (failure == 0) return true;
  logMessage(LOG_ERROR, "cannot write %s: %s", path.c_str(), strerror(failure));
  return false;
}

bool isAtomicWriteLeftover(std::string_view fileName) {
  // The prefix's 7 characters and mkostemp's 6 make 13.
  return fileName.size() == kTemporaryPrefix.size() + 6 && fileName.starts_with(kTemporaryPrefix);
}

std::string safeFileName(const std::string& name) {
  if (name.empty()) return "%00";
  // Dots are normally kept, so these two names are escaped whole; otherwise they would still name
  // a folder.
  if (name == "." || name == "..") return percentEscape(name, [](unsigned char) { return false; });
  return percentEscape(name, [](unsigned char c) { return isAsciiAlphanumeric(c) || c == '-' || c == '_' || c == '.'; });
}

}  // namespace vorel::fileops
