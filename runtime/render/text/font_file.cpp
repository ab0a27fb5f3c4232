#include "runtime/render/text/font_file.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include <fontconfig/fontconfig.h>

#include "platform/foundation/log.h"
#include "runtime/render/text/font_locator.h"

namespace vorel {

namespace {

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct RegisteredFace {
  FontFile* file;
  int index;
  bool bold;
  bool italic;
};

// Process-wide tables; function-local so that their order of construction
// never matters.
std::unordered_map<std::string, std::vector<RegisteredFace>>& registry() {
  static auto* table = new std::unordered_map<std::string, std::vector<RegisteredFace>>();
  return *table;
}

std::unordered_map<std::string, FontFile*>& fileCache() {
  static auto* table = new std::unordered_map<std::string, FontFile*>();
  return *table;
}

}  // namespace

struct RegisteredFaces {
  static void add(FontFile* file, const std::string& name, int index, bool bold, bool italic) {
    registry()[lowerAscii(name)].push_back({file, index, bold, italic});
  }
};

FontFile::FontFile(std::string path, std::vector<Face> faces)
    : path_(std::move(path)), faces_(std::move(faces)) {
  if (!faces_.empty()) postScriptName_ = faces_.front().postScriptName;
}

FontFile::~FontFile() = default;

void FontFile::registerFaces() {
  for (const Face& face : faces_) {
    if (!face.postScriptName.empty()) {
      auto found = registry().find(lowerAscii(face.postScriptName));
      bool taken = found != registry().end() &&
                   std::any_of(found->second.begin(), found->second.end(),
                               [this](const RegisteredFace& other) { return other.file != this; });
      if (taken) {
        // Another file already answers to this name; the earlier one keeps
        // it, this one is still usable through its path.
        logMessage(LOG_ERROR, "Failed to load font: the font \"%s\" of %s is already registered",
                   face.postScriptName.c_str(), path_.c_str());
        continue;
      }
      RegisteredFaces::add(this, face.postScriptName, face.index, face.bold, face.italic);
      registeredNames_.push_back(lowerAscii(face.postScriptName));
    }
    if (!face.family.empty() && lowerAscii(face.family) != lowerAscii(face.postScriptName)) {
      RegisteredFaces::add(this, face.family, face.index, face.bold, face.italic);
      registeredNames_.push_back(lowerAscii(face.family));
    }
  }
}

void FontFile::unregisterFaces() {
  for (const std::string& name : registeredNames_) {
    auto found = registry().find(name);
    if (found == registry().end()) continue;
    auto& entries = found->second;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [this](const RegisteredFace& entry) { return entry.file == this; }),
                  entries.end());
    if (entries.empty()) registry().erase(found);
  }
  registeredNames_.clear();
}

FontFile* FontFile::load(const std::string& path) {
  auto cached = fileCache().find(path);
  if (cached != fileCache().end()) {
    cached->second->retain();
    return cached->second;
  }
  FT_Library library = freeTypeLibrary();
  if (!library) return nullptr;
  FT_Face probe = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &probe) != 0 || !probe) return nullptr;
  long faceCount = std::max<long>(1, probe->num_faces);
  FT_Done_Face(probe);

  std::vector<Face> faces;
  for (long index = 0; index < faceCount && index < 64; ++index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0 || !face) continue;
    Face record;
    record.index = static_cast<int>(index);
    if (const char* name = FT_Get_Postscript_Name(face)) record.postScriptName = name;
    record.family = familyNameOfFile(path, static_cast<int>(index));
    if (record.family.empty() && face->family_name) record.family = face->family_name;
    record.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    record.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    FT_Done_Face(face);
    faces.push_back(std::move(record));
  }
  if (faces.empty()) return nullptr;

  auto* file = new FontFile(path, std::move(faces));
  file->registerFaces();
  fileCache()[path] = file;
  file->retain();  // the cache's reference
  return file;
}

void FontFile::release() {
  if (--referenceCount_ > 0) return;
  auto cached = fileCache().find(path_);
  if (cached != fileCache().end() && cached->second == this) fileCache().erase(cached);
  unregisterFaces();
  delete this;
}

FontFileRef& FontFileRef::operator=(const FontFileRef& other) {
  if (other.file_) other.file_->retain();
  reset();
  file_ = other.file_;
  return *this;
}

FontFileRef& FontFileRef::operator=(FontFileRef&& other) noexcept {
  if (this != &other) {
    reset();
    file_ = other.file_;
    other.file_ = nullptr;
  }
  return *this;
}

void FontFileRef::reset() {
  if (file_) file_->release();
  file_ = nullptr;
}

FontLocation registeredFontFor(const std::string& name, bool bold, bool italic) {
  auto found = registry().find(lowerAscii(name));
  if (found == registry().end() || found->second.empty()) return {};
  const RegisteredFace* chosen = &found->second.front();
  int best = -1;
  for (const RegisteredFace& entry : found->second) {
    int score = (entry.bold == bold ? 2 : 0) + (entry.italic == italic ? 1 : 0);
    if (score > best) {
      chosen = &entry;
      best = score;
    }
  }
  FontLocation location;
  location.path = chosen->file->path();
  location.index = chosen->index;
  location.syntheticBold = bold && !chosen->bold;
  return location;
}

std::string getFontNameFromFile(const std::string& bundle, const std::string& path) {
  const std::string fontFile = fontFileIn(bundle, path);
  if (fontFile.empty()) return "";
  FontFile* file = FontFile::load(fontFile);
  if (!file) return "";
  std::string name = file->postScriptName();
  file->release();
  return name;
}

void clearFontFileCache() {
  std::vector<FontFile*> files;
  files.reserve(fileCache().size());
  for (auto& entry : fileCache()) files.push_back(entry.second);
  fileCache().clear();
  for (FontFile* file : files) {
    // The cache's reference; release() no longer finds the path in the map.
    file->release();
  }
}

}  // namespace vorel
