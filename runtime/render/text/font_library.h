#pragma once
// The process-wide FreeType library and the fontconfig look-ups the text
// code needs. Main thread only: FreeType's library object is not shared
// across threads.

#include <cstdint>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vorel {

// Where a face lives on disk: a file and, for collections (.ttc), the index
// of the face inside it.
struct FontLocation {
  std::string path;
  int index = 0;
  // The matched face is lighter than asked for: draw it emboldened.
  bool syntheticBold = false;
  bool valid() const { return !path.empty(); }
};

// What to ask fontconfig for. The family is taken literally (no pattern
// syntax), so names with '-' or ':' cannot change the query.
struct FontRequest {
  std::string family;  // a family name or a generic one ("sans-serif")
  std::string lang;    // e.g. "zh-cn"; empty for none
  bool bold = false;
  bool italic = false;  // an italic (or oblique) face before an upright one
  // Only a face of the family itself, or of a family the configuration
  // binds to it firmly (a metric-compatible stand-in such as Liberation
  // Sans for Arial), answers; not fontconfig's default for any name.
  bool exactFamily = false;
};

FT_Library freeTypeLibrary();

// A face of a file opened on the process's FreeType library (null when it
// cannot be); close it with closeFreeTypeFace. The libraries close down at
// exit only when no face and no fallback list is open any more: fonts a
// context still holds then are left to the process's end (fontconfig
// refuses to finalise while its font sets are in use, and a face closed
// after its library is freed memory).
FT_Face openFreeTypeFace(const std::string& path, int index);
void closeFreeTypeFace(FT_Face face);
// Another library of the process (the window toolkit's text layout) holds
// fontconfig's caches until the end: fontconfig is then left up at exit,
// since finalising it under them aborts the process.
void shareFontconfigWithOthers();

// The best installed face for a request. Never empty while any font is
// installed (fontconfig substitutes its default family), unless the
// request asks for its exact family.
FontLocation matchFont(const FontRequest& request);

// The installed faces in fontconfig's fallback order for a request, for
// finding one that covers a character the primary face lacks.
class FallbackList {
 public:
  explicit FallbackList(const FontRequest& request);
  ~FallbackList();
  FallbackList(const FallbackList&) = delete;
  FallbackList& operator=(const FallbackList&) = delete;
  // The first face of the list that has the character (with
  // `colourOnly`, the first colour face: emoji asked for as pictures);
  // invalid when none has.
  FontLocation faceFor(uint32_t codepoint, bool colourOnly = false) const;

 private:
  void* fontSet_ = nullptr;  // FcFontSet*
  bool bold_ = false;
};

// The first family name fontconfig reads from a face file, "" when the
// file is no font.
std::string familyNameOfFile(const std::string& path, int index);

}  // namespace vorel
