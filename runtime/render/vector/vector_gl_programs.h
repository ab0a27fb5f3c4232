#pragma once
// The GL programs the vector back end draws with. A software GL spends
// megabytes on each program it compiles, so the 2D contexts of a run share
// one set (VectorGLProgramCache, kept by the shared 2D context) instead of
// compiling their own: hundreds of small canvases stay cheap. Every
// back end sets each uniform it draws with at the start of its flush, so a
// program's uniforms left by another canvas never show. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "runtime/render/text/text_draw.h"

namespace vorel {

struct VectorGLPrograms {
  // The four programs for the back end's flags and flip base, with their
  // uniform locations; null when the main program fails (logged). A
  // sprite, plain or text program that fails is 0: its draws take the
  // main one.
  static std::shared_ptr<VectorGLPrograms> build(int32_t flags, int32_t flipBase);
  // Deletes the programs on the current GL context (all contexts of the
  // runtime share one share group).
  ~VectorGLPrograms();

  uint32_t main = 0;
  int32_t viewSize = -1, tex = -1, ramp = -1, frag = -1, flipY = -1;
  uint32_t sprite = 0;
  int32_t spriteViewSize = -1, spriteTex = -1, spriteFlipY = -1;
  uint32_t plain = 0;
  int32_t plainViewSize = -1, plainFlipY = -1, plainColor = -1, plainStrokeMult = -1;
  uint32_t text = 0;
  int32_t textViewSize = -1, textTex = -1, textFlipY = -1;
  // Texts on the coverage pages (no colour glyphs); 0: `text` draws them.
  uint32_t textCoverage = 0;
  int32_t textCoverageViewSize = -1, textCoverageTex = -1, textCoverageFlipY = -1;
};

// The GL objects the 2D contexts of a run share: the programs and the
// atlas of text rasters (a share group's textures).
class VectorGLProgramCache {
 public:
  // The atlas measures aligned texts with `widths` (see TextAtlas).
  explicit VectorGLProgramCache(KeptTextWidths* widths = nullptr) : textAtlas_(widths) {}
  // The programs for these flags and flip base, built on the first ask.
  std::shared_ptr<const VectorGLPrograms> programsFor(int32_t flags, int32_t flipBase);
  // Lets go of the programs (deleted once no back end holds them): call
  // with the GL context current.
  void clear() { built_.clear(); }
  TextAtlas& textAtlas() { return textAtlas_; }

 private:
  std::map<std::pair<int32_t, bool>, std::shared_ptr<const VectorGLPrograms>> built_;
  TextAtlas textAtlas_;
};

}  // namespace vorel
