#pragma once
// Font files that scripts load by path. While a FontFile lives its faces are
// registered under their PostScript and family names in the FontFiles of
// the run that loaded it, so that run's scripts can name them as families
// afterwards (another run does not see them); the last release unregisters
// them. Main thread only.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/render/text/font_library.h"

namespace vorel {

class FontFiles;

class FontFile {
 public:

  void retain() { ++referenceCount_; }
  // Drops one reference; the last one unregisters the faces and frees it.
  void release();

  const std::string& path() const { return path_; }
  int referenceCount() const { return referenceCount_; }
  // The PostScript name of the first face ("" when it has none).
  const std::string& postScriptName() const { return postScriptName_; }
  FontLocation location() const { return {path_, 0, false}; }

 private:
  struct Face {
    int index = 0;
    std::string postScriptName;
    std::string family;
    bool bold = false;
    bool italic = false;
  };

  FontFile(FontFiles* owner, std::string path, std::vector<Face> faces);
  ~FontFile();
  void registerFaces();
  void unregisterFaces();

  FontFiles* owner_;  // null once the owner is gone: nothing to unregister from
  std::string path_;
  std::vector<Face> faces_;
  std::string postScriptName_;
  int referenceCount_ = 1;
  std::vector<std::string> registeredNames_;

  friend class FontFiles;
};

// A counted handle to a FontFile.
class FontFileRef {
 public:
  FontFileRef() = default;
  explicit FontFileRef(FontFile* adopted) : file_(adopted) {}  // takes the caller's reference
  FontFileRef(const FontFileRef& other) : file_(other.file_) {
    if (file_) file_->retain();
  }
  FontFileRef& operator=(const FontFileRef& other);
  FontFileRef(FontFileRef&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  FontFileRef& operator=(FontFileRef&& other) noexcept;
  ~FontFileRef() { reset(); }
  void reset();
  FontFile* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

 private:
  FontFile* file_ = nullptr;
};

// The font files one run loaded and the names their faces answer to.
class FontFiles {
 public:
  FontFiles() = default;
  // Files still held elsewhere forget their owner (their last release then
  // only frees them).
  ~FontFiles();
  FontFiles(const FontFiles&) = delete;
  FontFiles& operator=(const FontFiles&) = delete;

  // The cached file for the path with one more reference, or a new one
  // (reference count 1 for the caller, one more held by the cache). Null
  // when the file is no font; nothing is logged then.
  FontFile* load(const std::string& path);

  // The registered face for a family or PostScript name (compared ignoring
  // ASCII case), the bold and the italic face when asked for and present
  // (the weight before the slant); invalid when no loaded file carries
  // that name.
  FontLocation registeredFontFor(const std::string& name, bool bold, bool italic = false) const;

  // The PostScript name of a font file, a relative path read inside the
  // bundle folder ("" when the path does not exist or is no font). The file
  // stays cached and registered afterwards.
  std::string fontNameFromFile(const std::string& bundle, const std::string& path);

  // Empties the file cache; files whose count reaches zero are unregistered.
  void clearCache();

 private:
  struct RegisteredFace {
    FontFile* file;
    int index;
    bool bold;
    bool italic;
  };
  friend class FontFile;

  std::unordered_map<std::string, std::vector<RegisteredFace>> registry_;
  std::unordered_map<std::string, FontFile*> cache_;
  // Every file made here and not freed yet, registered or not (a file whose
  // names all belong to other files is in no registry entry): each must
  // forget this owner when it goes.
  std::unordered_set<FontFile*> made_;
};

}  // namespace vorel
