/*
 * Loads font files, counts their references and keeps the table of names their faces answer to.
 * FontFiles::load opens each face briefly to read its names and style, then builds a FontFile that
 * enters itself in the owner's registry; registeredFontFor later picks a face from there by name
 * and style. The cache holds one reference of its own, so a file stays registered after its
 * callers release it, until clearCache drops that reference and no other is left. Owner and files
 * point at each other, so whichever goes first has to clear the link.
 */
#include "runtime/render/text/font_file.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include <fontconfig/fontconfig.h>

#include "platform/foundation/log.h"
#include "runtime/render/text/font_locator.h"

namespace vorel {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which the
// bytes of UTF-8 names can be where char is signed.
std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

FontFile::FontFile(FontFiles* owner, std::string path, std::vector<Face> faces)
    : owner_(owner), path_(std::move(path)), faces_(std::move(faces)) {
  // Only faces that opened are in the list, so this is the first usable face, not necessarily
  // index 0.
  if (!faces_.empty()) postScriptName_ = faces_.front().postScriptName;
}

FontFile::~FontFile() = default;

void FontFile::registerFaces() {
  auto& registry = owner_->registry_;
  auto add = [&](const std::string& name, const Face& face) {
    registry[lowerAscii(name)].push_back({this, face.index, face.bold, face.italic});
    registeredNames_.push_back(lowerAscii(name));
  };
  for (const Face& face : faces_) {
    if (!face.postScriptName.empty()) {
      auto found = registry.find(lowerAscii(face.postScriptName));
      // Entries of this same file do not count as taken, so two faces of one collection may share
      // a name.
      bool taken = found != registry.end() &&
                   std::any_of(found->second.begin(), found->second.end(),
                               [this](const FontFiles::RegisteredFace& other) { return other.file != this; });
      if (taken) {
        // Another file already answers to this name; the earlier one keeps
        // it, this one is still usable through its path.
        logMessage(LOG_ERROR, "Failed to load font: the font \"%s\" of %s is already registered",
                   face.postScriptName.c_str(), path_.c_str());
        // Skips the family name as well, so this face gets no registry entry at all.
        continue;
      }
      add(face.postScriptName, face);
    }
    // Family names are shared freely between files: that is how a regular and a bold file end up
    // under one name for registeredFontFor to choose from. A family equal to the PostScript name
    // is left out so the face is not listed twice.
    if (!face.family.empty() && lowerAscii(face.family) != lowerAscii(face.postScriptName)) {
      add(face.family, face);
    }
  }
}

void FontFile::unregisterFaces() {
  for (const std::string& name : registeredNames_) {
    if (!owner_) break;
    auto& registry = owner_->registry_;
    auto found = registry.find(name);
    // A name shared by several faces is in the list once for each; the first pass removes all of
    // this file's entries, so later ones may find nothing.
    if (found == registry.end()) continue;
    auto& entries = found->second;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [this](const FontFiles::RegisteredFace& entry) { return entry.file == this; }),
                  entries.end());
    if (entries.empty()) registry.erase(found);
  }
  registeredNames_.clear();
}

FontFile* FontFiles::load(const std::string& path) {
  auto cached = cache_.find(path);
  if (cached != cache_.end()) {
    cached->second->retain();
    return cached->second;
  }
  FT_Face probe = openFreeTypeFace(path, 0);
  if (!probe) return nullptr;
  long faceCount = std::max<long>(1, probe->num_faces);
  closeFreeTypeFace(probe);

  std::vector<FontFile::Face> faces;
  for (long index = 0; index < faceCount && index < 64; ++index) {
    FT_Face face = openFreeTypeFace(path, static_cast<int>(index));
    // A face that fails to open is skipped, but the others keep their real index in the file, so
    // `index` can differ from the position in `faces`.
    if (!face) continue;
    FontFile::Face record;
    record.index = static_cast<int>(index);
    // The name belongs to the FreeType face and has to be copied before the face is closed.
    if (const char* name = FT_Get_Postscript_Name(face)) record.postScriptName = name;
    record.family = familyNameOfFile(path, static_cast<int>(index));
    if (record.family.empty() && face->family_name) record.family = face->family_name;
    record.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    record.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    closeFreeTypeFace(face);
    faces.push_back(std::move(record));
  }
  if (faces.empty()) return nullptr;

  auto* file = new FontFile(this, path, std::move(faces));
  made_.insert(file);
  file->registerFaces();
  cache_[path] = file;
  // The count starts at 1 for the caller, so a new file leaves here with 2.
  file->retain();  // the cache's reference
  return file;
}

void FontFile::release() {
  if (--referenceCount_ > 0) return;
  if (owner_) {
    auto cached = owner_->cache_.find(path_);
    // After clearCache the same path may have been loaded again as another FontFile; the
    // comparison keeps that newer entry.
    if (cached != owner_->cache_.end() && cached->second == this) owner_->cache_.erase(cached);
    owner_->made_.erase(this);
  }
  // Has to come before the delete, or the registry would keep pointers to a freed file.
  unregisterFaces();
  delete this;
}

FontFileRef& FontFileRef::operator=(const FontFileRef& other) {
  // Retaining before the reset keeps the file alive when a handle is assigned to itself and holds
  // the last reference.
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

FontLocation FontFiles::registeredFontFor(const std::string& name, bool bold, bool italic) const {
  auto found = registry_.find(lowerAscii(name));
  if (found == registry_.end() || found->second.empty()) return {};
  const RegisteredFace* chosen = &found->second.front();
  int best = -1;
  for (const RegisteredFace& entry : found->second) {
    // Weight counts 2 and slant 1: for bold italic, a bold upright face (2) beats a regular italic
    // one (1). On a tie the face registered first stays.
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

std::string FontFiles::fontNameFromFile(const std::string& bundle, const std::string& path) {
  const std::string fontFile = fontFileIn(bundle, path);
  if (fontFile.empty()) return "";
  FontFile* file = load(fontFile);
  if (!file) return "";
  std::string name = file->postScriptName();
  // Gives back only the reference load handed out; the cache's own keeps the file registered.
  file->release();
  return name;
}

void FontFiles::clearCache() {
  // Works from a copy because release() may erase from cache_, which would break a loop running
  // over it.
  std::vector<FontFile*> files;
  files.reserve(cache_.size());
  for (auto& entry : cache_) files.push_back(entry.second);
  cache_.clear();
  for (FontFile* file : files) {
    // The cache's reference; release() no longer finds the path in the map.
    file->release();
  }
}

FontFiles::~FontFiles() {
  clearCache();
  // What is left is held elsewhere (a font of a context that outlives the
  // run): it must not reach back into these tables.
  for (FontFile* file : made_) file->owner_ = nullptr;
}

}  // namespace vorel
