#pragma once
// A real file system of a few hundred kilobytes (tmpfs) mounted on a fresh
// folder, for tests of what the program does when the disk is full. The
// mount needs the right to mount (root, as the test machines run); without
// it `mounted()` is false and `reason()` says why.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace vorel::test {

class SmallFileSystem {
 public:
  explicit SmallFileSystem(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      reason_ = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& path() const { return folder_.path(); }
  std::string file(const std::string& relative) const { return folder_.file(relative); }

 private:
  TempDir folder_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace vorel::test
