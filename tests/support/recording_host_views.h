#pragma once
// Host views for tests: keeps every log-panel line and counts the starts of
// the display list, for a fixture to hand to its context (hostViews).

#include <string>
#include <utility>
#include <vector>

#include "runtime/core/host_view_sinks.h"

namespace vorel::test {

class RecordingHostViews : public HostViewSinks {
 public:
  void logPanelLine(const std::string& text, int32_t kind) override { lines.emplace_back(text, kind); }
  void nativeRenderStarted() override { ++renderStarts; }

  std::vector<std::pair<std::string, int32_t>> lines;
  int renderStarts = 0;
};

}  // namespace vorel::test
