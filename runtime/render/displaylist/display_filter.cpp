/*
 * Holds filter settings, shader sources and uniform values, and ties each filter's lifetime to its
 * host's id table. Uniform names fix the slots, a full upload then gives each slot its offset and
 * count, and single-uniform updates write through those. Names therefore have to be set before the
 * values for the slots to be filled.
 */
#include "runtime/render/displaylist/display_filter.h"

#include <cmath>

#include "platform/foundation/log.h"
#include "runtime/render/displaylist/display_list_host.h"

namespace vorel {

DisplayFilter* displayFilterById(const DisplayListHost& host, int32_t id) {
  // Rejects negative ids before the cast, which would turn -1 into 4294967295.
  if (id <= 0) return nullptr;
  return host.filters.getAs<DisplayFilter>(static_cast<uint32_t>(id));
}

DisplayFilter::DisplayFilter(DisplayListHost& host) : host_(host) { id_ = host_.filters.add(this); }

DisplayFilter::~DisplayFilter() {
  if (handle) {
    // The handle is cleared before the owner is told, so the owner's callback finds no link back.
    // The id leaves the table only afterwards and still resolves during the callback.
    DisplayResourceOwner* owner = handle;
    handle = nullptr;
    owner->onResourceReleased();
  }
  host_.filters.remove(id_);
}

void DisplayFilter::setMargins(float top, float bottom, float left, float right) {
  marginTop = top;
  marginBottom = bottom;
  marginLeft = left;
  marginRight = right;
  hasMargin = top != 0 || bottom != 0 || left != 0 || right != 0;
}

void DisplayFilter::setData(int32_t newType, const std::string& vertex, const std::string& fragment,
                       const std::string& names, bool setType) {
  if (setType) type = newType;
  vertexSource = vertex;
  fragmentSource = fragment;
  if (names.empty()) return;
  uniforms.clear();
  uniformIndex.clear();
  uniformIndex.max_load_factor(1.0f);
  size_t start = 0;
  // A name counts only when a space follows it: "a b " gives a slot 0 and b slot 1, while "a b"
  // yields just a. A repeated name still takes a new slot, and the index keeps the later one.
  for (size_t space = names.find(' '); space != std::string::npos; space = names.find(' ', start)) {
    uniformIndex[names.substr(start, space - start)] = static_cast<int32_t>(uniforms.size());
    uniforms.push_back({0, 0});
    start = space + 1;
  }
}

void DisplayFilter::setAllValues(const double* doubles, int32_t n) {
  if (n < 0) return;
  // A separate flag is needed because a first upload of zero values also fixes the length.
  if (!valuesAllocated) {
    values.assign(static_cast<size_t>(n), 0.0);
    valuesAllocated = true;
  } else if (static_cast<size_t>(n) != values.size()) {
    logMessage(LOG_ERROR, "%s", "filter uniform data length error !");
    return;
  }
  std::copy(doubles, doubles + n, values.begin());
  // Each uniform's values are led by their count. A count that is not a whole
  // number within the values (a broken script) ends the walk; the uniforms
  // after it keep their old entries.
  size_t index = 0;
  // For values 2, 5, 6, 1, 9 the first uniform gets offset 1 and count 2, the second offset 4 and
  // count 1.
  for (Uniform& uniform : uniforms) {
    if (index >= values.size()) break;
    double lead = std::trunc(values[index]);
    double room = static_cast<double>(values.size() - index - 1);
    // Written as a negated range test so that NaN fails it too, before the cast to an integer.
    if (!(lead >= 0 && lead <= room)) {
      logMessage(LOG_WARNING, "display list: filter %u uniform count %g does not fit its %zu values",
                 id_, values[index], values.size());
      break;
    }
    auto count = static_cast<int32_t>(lead);
    uniform.offset = static_cast<int32_t>(index + 1);
    uniform.count = count;
    index += static_cast<size_t>(count) + 1;
  }
}

void DisplayFilter::setUniform(int32_t index, const double* doubles, int32_t n) {
  if (index < 0 || static_cast<size_t>(index) >= uniforms.size()) return;
  const Uniform& uniform = uniforms[static_cast<size_t>(index)];
  // The count must match exactly, because a different length would run into the next uniform's
  // leading count.
  if (n != uniform.count || n <= 0) return;
  // Offsets come from the values themselves; never write past them.
  if (uniform.offset < 0 || static_cast<size_t>(uniform.offset) + static_cast<size_t>(n) > values.size()) return;
  std::copy(doubles, doubles + n, values.begin() + uniform.offset);
}

void releaseDisplayFilter(DisplayListHost& host, int32_t id) { delete displayFilterById(host, id); }

void releaseAllDisplayFilters(DisplayListHost& host) {
  std::vector<DisplayFilter*> filters;
  // Pointers are collected first because each destructor removes its own entry, which would change
  // the table during the walk.
  host.filters.forEach([&](uint32_t, void* p) { filters.push_back(static_cast<DisplayFilter*>(p)); });
  for (DisplayFilter* filter : filters) delete filter;
  host.filters.reset();
}

}  // namespace vorel
