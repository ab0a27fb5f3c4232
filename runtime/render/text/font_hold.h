#pragma once
// A counted hold on a font of the font cache (font_face.h): the cache drops
// the fonts it found least recently, and whoever keeps a font past the next
// look-up (a recorded text command, a context's last font) holds it, so the
// font lives on until its last holder lets go. Main thread only, like the
// cache.

#include <utility>

namespace vorel {

struct CachedFont;

void retainCachedFont(CachedFont* font);
void releaseCachedFont(CachedFont* font);

class FontHold {
 public:
  FontHold() = default;
  FontHold(CachedFont* font) : font_(font) {  // NOLINT: holders take the cache's result as it is
    if (font_) retainCachedFont(font_);
  }
  FontHold(const FontHold& other) : FontHold(other.font_) {}
  FontHold(FontHold&& other) noexcept : font_(std::exchange(other.font_, nullptr)) {}
  FontHold& operator=(const FontHold& other) {
    FontHold copy(other);
    std::swap(font_, copy.font_);
    return *this;
  }
  FontHold& operator=(FontHold&& other) noexcept {
    std::swap(font_, other.font_);
    return *this;
  }
  ~FontHold() {
    if (font_) releaseCachedFont(font_);
  }
  CachedFont* get() const { return font_; }
  CachedFont* operator->() const { return font_; }
  operator CachedFont*() const { return font_; }  // NOLINT: reads as the font it holds

 private:
  CachedFont* font_ = nullptr;
};

}  // namespace vorel
