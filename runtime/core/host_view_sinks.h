#pragma once
// What the runtime tells the host's views, which live in a layer above it:
// lines for the FPS board's log panel and the start of display-list
// drawing. The host fills it and hands it to the contexts it makes
// (NativeContext::hostViews); a program without host views (tools, the
// tests of the lower layers) leaves it out and the lines only reach the log.

#include <cstdint>
#include <string>

namespace vorel {

class HostViewSinks {
 public:
  virtual ~HostViewSinks() = default;
  // One line for the log panel; kind 0 info, 1 warning, 2 error.
  virtual void logPanelLine(const std::string& text, int32_t kind) = 0;
  // A script started the display list (vorel_native.nrInit).
  virtual void nativeRenderStarted() = 0;
};

}  // namespace vorel
