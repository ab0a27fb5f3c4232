/*
 * Splits an address in place inside one heap buffer, and builds absolute addresses from a base and
 * a reference. assign() copies the text and parseInPlace() overwrites separators with NUL, so the
 * part pointers all point into text_ and are good only as long as that buffer. Copying must
 * therefore rebase them, while moving can carry them over as they are. resolve() works on text: it
 * trims the parsed base, joins toString() with the reference and parses the result again, which is
 * where dot segments of a relative reference get folded.
 */
#include "runtime/core/util/url.h"

#include <cstring>
#include <vector>

namespace vorel {
namespace {

// The C locale's space characters.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void lowerInPlace(char* p) {
  for (; *p; ++p) *p = asciiLower(*p);
}

// Expects text already lower-cased, since capitals are rejected. An empty string fails on its
// first character.
bool isValidScheme(const char* s) {
  if (!(s[0] >= 'a' && s[0] <= 'z')) return false;
  for (const char* p = s + 1; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Removes "." and ".." segments, left to right, in place. The result is
// never longer than the input.
void removeDotSegments(char* path) {
  // The segments are views into path itself, so the buffer must stay unchanged until the
  // write-back loop. For "a/./b/../c" the kept list ends as a, c and the result is "a/c".
  std::vector<std::string_view> segments;
  std::string_view rest(path);
  while (true) {
    size_t slash = rest.find('/');
    segments.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::vector<std::string_view> out;
  out.reserve(segments.size());
  for (size_t i = 0; i < segments.size(); ++i) {
    bool last = i + 1 == segments.size();
    std::string_view seg = segments[i];
    if (seg == ".") {
      // Removed with the '/' after it; as the last segment the path ends at
      // the '/' before it.
      if (last) out.emplace_back();
    } else if (seg == "..") {
      // With nothing left to remove, a ".." simply disappears: "../../x" gives "x".
      if (!out.empty()) out.pop_back();
      // The empty last segment keeps the trailing '/': "a/b/.." becomes "a/".
      if (last) out.emplace_back();
    } else {
      out.push_back(seg);
    }
  }
  // Segments only move left, so copying forward with memmove is safe.
  char* w = path;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0) *w++ = '/';
    // Segments made by emplace_back() have a null data pointer, which must not reach memmove even
    // with size 0.
    if (!out[i].empty()) memmove(w, out[i].data(), out[i].size());
    w += out[i].size();
  }
  *w = '\0';
}

std::string_view skipLeadingSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

Url::Url() = default;
Url::~Url() = default;

Url::Url(const Url& other) { copyFrom(other); }

Url& Url::operator=(const Url& other) {
  // Self-assignment has to stop here, because copyFrom() clears the parts before it reads them
  // from other.
  if (this != &other) copyFrom(other);
  return *this;
}

// The buffer changes owner but not address, so the part pointers stay valid. The source is left
// like a default-constructed Url, with no pointers into a buffer it no longer owns.
Url::Url(Url&& other) noexcept
    : text_(std::move(other.text_)),
      length_(other.length_),
      scheme_(other.scheme_),
      host_(other.host_),
      path_(other.path_),
      query_(other.query_),
      fragment_(other.fragment_) {
  other.length_ = 0;
  other.clearParts();
}

Url& Url::operator=(Url&& other) noexcept {
  if (this != &other) {
    text_ = std::move(other.text_);
    length_ = other.length_;
    scheme_ = other.scheme_;
    host_ = other.host_;
    path_ = other.path_;
    query_ = other.query_;
    fragment_ = other.fragment_;
    other.length_ = 0;
    other.clearParts();
  }
  return *this;
}

void Url::copyFrom(const Url& other) {
  clearParts();
  length_ = other.length_;
  if (!other.text_) {
    text_.reset();
    return;
  }
  text_ = std::make_unique<char[]>(length_ + 1);
  // Copies by length, not as a C string: splitting has put NULs in the middle of the text.
  memcpy(text_.get(), other.text_.get(), length_ + 1);
  // Point the parts into our own copy.
  auto rebase = [&](const char* p) -> char* { return p ? text_.get() + (p - other.text_.get()) : nullptr; };
  scheme_ = rebase(other.scheme_);
  host_ = rebase(other.host_);
  path_ = rebase(other.path_);
  query_ = rebase(other.query_);
  fragment_ = rebase(other.fragment_);
}

void Url::clearParts() { scheme_ = host_ = path_ = query_ = fragment_ = nullptr; }

void Url::assign(std::string_view text) {
  // Like the C string it stands for, the text ends at its first NUL.
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  length_ = text.size();
  text_ = std::make_unique<char[]>(length_ + 1);
  if (length_ > 0) memcpy(text_.get(), text.data(), length_);
  text_[length_] = '\0';
  parseInPlace();
}

void Url::parseInPlace() {
  clearParts();
  char* p = text_.get();
  while (isCSpace(*p)) ++p;
  char* colon = strchr(p, ':');
  // Without a colon every part stays absent, the host included.
  if (colon == nullptr) return;
  *colon = '\0';
  char* host = colon + 1;
  if (host[0] == '/' && host[1] == '/') host += 2;
  host_ = host;
  // The colon is already NUL, so this touches the scheme alone. It must run before
  // isValidScheme(), which accepts only small letters.
  lowerInPlace(p);
  if (*p == '\0' || !isValidScheme(p)) {
    // No valid scheme: the host still holds the unsplit rest.
    return;
  }
  scheme_ = p;

  char* hash = strchr(host, '#');
  if (hash) {
    *hash = '\0';
    fragment_ = hash + 1;
  }
  char* question = strchr(host, '?');
  if (question) {
    *question = '\0';
    query_ = question + 1;
  }
  char* slash = strchr(host, '/');
  if (slash) {
    *slash = '\0';
    path_ = slash + 1;
    removeDotSegments(path_);
  }
  char* at = strchr(host, '@');
  // User information before the '@' keeps its case.
  lowerInPlace(at ? at + 1 : host);
}

std::string Url::toString() const {
  std::string out;
  if (scheme_) {
    out += scheme_;
    out += "://";
  }
  if (host_) out += host_;
  out += '/';
  if (path_ && *path_) out += path_;
  if (query_) {
    out += '?';
    out += query_;
  }
  return out;
}

// Truncates only the path's own run; query and fragment lie behind it in the buffer and are
// unaffected.
void Url::removeLastPathSegment() {
  if (!path_) return;
  char* slash = strrchr(path_, '/');
  if (slash) {
    slash[1] = '\0';
  } else {
    path_ = nullptr;
  }
}

Url Url::resolve(std::string_view baseText, std::string_view referenceText) {
  size_t nul = referenceText.find('\0');
  if (nul != std::string_view::npos) referenceText = referenceText.substr(0, nul);
  std::string_view ref = skipLeadingSpace(referenceText);
  Url reference(ref);
  if (reference.hasScheme()) return reference;

  Url base(baseText);
  // A base without a scheme is handed back as it is, so callers can detect the failure with
  // hasScheme().
  if (!base.hasScheme()) return base;

  std::string text;
  if (ref.size() >= 2 && ref[0] == '/' && ref[1] == '/') {
    text = std::string(base.scheme()) + ":" + std::string(ref);
  } else if (!ref.empty() && ref[0] == '/') {
    // With the path cleared, toString() ends in '/', which is why the reference's own leading '/'
    // is dropped below.
    base.path_ = base.query_ = base.fragment_ = nullptr;
    text = base.toString() + std::string(ref.substr(1));
  } else if (ref.empty() || ref[0] == '?' || ref[0] == '#') {
    // The base document itself: a query replaces the base's query, a
    // fragment only the fragment; nothing names the base as it is.
    base.fragment_ = nullptr;
    if (!ref.empty() && ref[0] == '?') base.query_ = nullptr;
    text = base.toString() + std::string(ref);
  } else {
    base.query_ = base.fragment_ = nullptr;
    base.removeLastPathSegment();
    text = base.toString() + std::string(ref);
  }
  return Url(text);
}

// Leading white space is not skipped here, unlike in Url parsing.
bool isHttpUrl(std::string_view text) {
  auto startsWithLower = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (asciiLower(text[i]) != prefix[i]) return false;
    }
    return true;
  };
  return startsWithLower("http://") || startsWithLower("https://");
}

std::string getFileName(std::string_view path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return std::string();
  return std::string(path.substr(slash + 1));
}

// The result points into path, or to a static empty string for null, so there is nothing to free.
// In "a.b/c" the dot lies before the slash and does not count.
const char* getFileExtension(const char* path) {
  if (path == nullptr) return "";
  const char* slash = strrchr(path, '/');
  const char* dot = strrchr(path, '.');
  if (dot && (!slash || dot > slash)) return dot;
  return path + strlen(path);
}

}  // namespace vorel
