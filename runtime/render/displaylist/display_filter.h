#pragma once
// A display-list filter: colour transform, blur, glow or a custom shader with
// uniforms, and the margin it adds around the node it is set on. Filters live
// in the id table of their context's display-list host; nodes name them by id.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/render/displaylist/display_object.h"

namespace vorel {

enum DisplayFilterType : int32_t {
  kDisplayFilterNone = 0,
  kDisplayFilterColorTransform = 1,
  kDisplayFilterBlur = 2,
  kDisplayFilterGlow = 3,
  kDisplayFilterCustom = 4,
};

class DisplayFilter {
 public:
  // Adds itself to the host's filter table.
  explicit DisplayFilter(DisplayListHost& host);
  ~DisplayFilter();
  DisplayFilter(const DisplayFilter&) = delete;
  DisplayFilter& operator=(const DisplayFilter&) = delete;

  struct Uniform {
    int32_t offset = 0;  // index of the first value in `values`
    int32_t count = 0;
  };

  uint32_t id() const { return id_; }
  DisplayListHost& host() const { return host_; }

  void setMargins(float top, float bottom, float left, float right);
  // Stores the sources and, for a non-empty names text, rebuilds the uniform
  // list from the space-ended names. The type is only set when setType.
  void setData(int32_t type, const std::string& vertex, const std::string& fragment,
               const std::string& names, bool setType = true);
  // The first upload fixes the number of values for the filter's life; a
  // later one of another size logs an error and changes nothing. The uniform
  // list is then rebuilt from the counts that lead each uniform's values.
  void setAllValues(const double* doubles, int32_t n);
  // Replaces one uniform's values when the index and count match.
  void setUniform(int32_t index, const double* doubles, int32_t n);

  DisplayResourceOwner* handle = nullptr;
  float marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;
  bool hasMargin = false;
  int32_t type = kDisplayFilterNone;
  std::string vertexSource, fragmentSource;
  // The renderer's program for a custom filter (not owned; its cache owns it).
  void* customProgram = nullptr;
  std::vector<double> values;
  bool valuesAllocated = false;
  std::vector<Uniform> uniforms;
  std::unordered_map<std::string, int32_t> uniformIndex;

 private:
  DisplayListHost& host_;
  uint32_t id_ = 0;
};

DisplayFilter* displayFilterById(const DisplayListHost& host, int32_t id);
// Releases the host's filter of an id now (its owner forgets it). Unknown
// ids do nothing.
void releaseDisplayFilter(DisplayListHost& host, int32_t id);
// Deletes every filter still in the host's table (runtime teardown).
void releaseAllDisplayFilters(DisplayListHost& host);

}  // namespace vorel
