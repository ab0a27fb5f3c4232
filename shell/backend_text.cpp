/*
 * Prepares the text that request signatures are made from: the pairs are put in a fixed order and
 * joined, and the client then escapes and hashes the result. The hash changes with any byte, so
 * the ordering has to be the same for the same keys on every call. Timestamp and Base64 helpers
 * stand apart from that path.
 */
#include "shell/backend_text.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/foundation/percent_escape.h"
#include "runtime/core/util/md5.h"
#include "runtime/core/util/text_codec.h"

namespace vorel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string BackendText::md5String(std::string_view text) { return md5HexString(text); }

std::string BackendText::urlencoding(std::string_view text) {
  return percentEscape(text, isUrlUnreserved);
}

// Orders names with numbers inside by value, so "a2" comes before "a10", where a plain comparison
// would put "a10" first.
int BackendText::numericCompare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      size_t si = i, sj = j;
      while (i < a.size() && isDigit(a[i])) ++i;
      while (j < b.size() && isDigit(b[j])) ++j;
      std::string_view ra = a.substr(si, i - si), rb = b.substr(sj, j - sj);
      // Compare by value: drop leading zeros, then the longer run is larger.
      size_t za = ra.find_first_not_of('0'), zb = rb.find_first_not_of('0');
      // A run of zeros alone becomes empty, so "0" equals "00" and is less than any other number.
      std::string_view va = za == std::string_view::npos ? std::string_view() : ra.substr(za);
      std::string_view vb = zb == std::string_view::npos ? std::string_view() : rb.substr(zb);
      // Comparing lengths and then digits avoids converting to an integer, so a run of any length
      // cannot overflow.
      if (va.size() != vb.size()) return va.size() < vb.size() ? -1 : 1;
      if (int c = va.compare(vb); c != 0) return c < 0 ? -1 : 1;
      continue;
    }
    // Compared as unsigned so that bytes of UTF-8 text sort after ASCII even where char is signed.
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Equal by value ("a01" and "a1"): keep a stable, total order.
  int c = a.compare(b);
  // Plain order puts "a01" before "a1"; 0 is left for identical texts.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string BackendText::sortedDictionary(const BackendParameters& parameters) {
  std::vector<const std::pair<const std::string, std::string>*> entries;
  entries.reserve(parameters.size());
  // The map's own order is bytewise, so the entries are sorted again by number. The pointers stay
  // valid because the map is not changed during the call.
  for (const auto& entry : parameters) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* x, const auto* y) { return numericCompare(x->first, y->first) < 0; });
  std::string text;
  for (const auto* entry : entries) {
    if (!text.empty()) text += '&';
    text += entry->first;
    text += '=';
    text += entry->second;
  }
  return text;
}

std::string BackendText::getNowTimeTimestamp() { return std::to_string(static_cast<long long>(time(nullptr))); }

// The namespace is spelled out because the bare name would find this member function instead.
std::string BackendText::base64Encode(std::string_view text) { return vorel::base64Encode(text.data(), text.size()); }

}  // namespace vorel
