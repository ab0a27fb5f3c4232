#pragma once
// Font files that scripts load by path. While a FontFile lives its faces are
// registered under their PostScript and family names, so scripts can name
// them as families afterwards; the last release unregisters them.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/render/text/font_library.h"

namespace vorel {

class FontFile {
 public:
  // The cached file for the path with one more reference, or a new one
  // (reference count 1 for the caller, one more held by the cache). Null
  // when the file is no font; nothing is logged then.
  static FontFile* load(const std::string& path);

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

  FontFile(std::string path, std::vector<Face> faces);
  ~FontFile();
  void registerFaces();
  void unregisterFaces();

  std::string path_;
  std::vector<Face> faces_;
  std::string postScriptName_;
  int referenceCount_ = 1;
  std::vector<std::string> registeredNames_;

  friend struct RegisteredFaces;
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

// The registered face for a family or PostScript name (compared ignoring
// ASCII case), the bold and the italic face when asked for and present
// (the weight before the slant); invalid when no loaded file carries that
// name.
FontLocation registeredFontFor(const std::string& name, bool bold, bool italic = false);

// The PostScript name of a font file, a relative path read inside the
// bundle folder ("" when the path does not exist or is no font). The file
// stays cached and registered afterwards.
std::string getFontNameFromFile(const std::string& bundle, const std::string& path);

// Empties the file cache; files whose count reaches zero are unregistered.
void clearFontFileCache();

}  // namespace vorel
