#pragma once
// Linked GL programs kept on disk between runs, so a game's second start
// loads its programs in place of compiling and linking them again (GL's
// program binaries). Files only: the GL calls that make and load a binary
// are the WebGL context's (webgl_program_binaries.cpp).
//
// One file a program, named by the SHA-256 of the driver's description and
// the program's key (its shaders' texts and attribute bindings), in one
// folder under the run's caches. A file holds the driver, the key's digest,
// the binary's format and length and the binary's digest: a file that does
// not match them all (cut short, changed, written by another driver or
// version) is ignored and removed. The folder is bounded: storing past the
// bound removes the files used longest ago; a binary larger than a quarter
// of the bound is not kept. Any file-system failure only makes a miss.
// One object per GL share tree, used on its thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorel {

struct ProgramBinary {
  uint32_t format = 0;  // the GL binary format the driver named
  std::vector<uint8_t> bytes;
};

class ProgramBinaryCache {
 public:
  static constexpr uint64_t kDefaultMaxBytes = 32ull << 20;

  // `driver` tells apart what one driver cannot load of another (vendor,
  // renderer, versions); the folder is made on the first store.
  ProgramBinaryCache(std::string folder, std::string driver, uint64_t maxBytes = kDefaultMaxBytes);

  // The binary stored for the key by this driver; none on a miss or a
  // file that does not match (removed).
  std::optional<ProgramBinary> load(const std::string& key);
  // Keeps the binary for the key, then holds the folder within its bound.
  // False when it was not kept (too large, empty, or the disk failed).
  bool store(const std::string& key, const ProgramBinary& binary);
  // Forgets the key's file (a binary the driver would not load).
  void remove(const std::string& key);

  // The path of the key's file (tests corrupt and inspect it).
  std::string pathFor(const std::string& key) const;
  const std::string& folder() const { return folder_; }
  uint64_t maxBytes() const { return maxBytes_; }
  // How many binaries load() has given.
  uint64_t hits() const { return hits_; }

 private:
  void holdBound(const std::string& kept, uint64_t added);

  std::string folder_;
  std::string driver_;
  uint64_t maxBytes_;
  uint64_t hits_ = 0;
  // The folder's bytes as last counted plus those stored since (an
  // overcount when a file was replaced); counted again only past the bound.
  std::optional<uint64_t> folderBytes_;
};

}  // namespace vorel
