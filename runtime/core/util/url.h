#pragma once
// A resource address split into its parts, and its resolution against the
// entry page. The URL owns a copy of its text and splits that copy in
// place: separators become NUL, and each part is a NUL-terminated run
// inside the copy (a null pointer when the part is absent).
//
//   scheme   lower-cased; absent when the text has no valid scheme
//   host     the whole authority as written (user information and port
//            included); lower-cased after its first '@'
//   path     after the '/' that ends the host, without it; dot segments
//            removed; absent when no '/' follows the host
//   query    after the first '?'; present but empty for a text ending '?'
//   fragment after the first '#'
//
// A URL without a scheme is what callers treat as relative or invalid.
// Stateless apart from the value itself; any thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vorel {

class Url {
 public:
  Url();  // empty text, every part absent
  explicit Url(std::string_view text) { assign(text); }
  Url(const Url& other);
  Url& operator=(const Url& other);
  Url(Url&& other) noexcept;
  Url& operator=(Url&& other) noexcept;
  ~Url();

  // A URL built from a copy of text (up to its first NUL).
  static Url parse(std::string_view text) { return Url(text); }
  // Replaces the text and parses it again.
  void assign(std::string_view text);
  // The reference made absolute against the base.
  static Url resolve(std::string_view base, std::string_view reference);

  // scheme://host/path?query (the fragment is never written). Without a
  // scheme only host, '/', path and query are written.
  std::string toString() const;
  // Cuts the path after its last '/' (a/b/c.js becomes a/b/); a path
  // without '/' becomes absent.
  void removeLastPathSegment();

  const char* scheme() const { return scheme_; }
  const char* host() const { return host_; }
  const char* path() const { return path_; }
  const char* query() const { return query_; }
  const char* fragment() const { return fragment_; }
  bool hasScheme() const { return scheme_ != nullptr; }
  // Length of the text as given (after the cut at a NUL).
  size_t textLength() const { return length_; }

 private:
  void parseInPlace();
  void copyFrom(const Url& other);
  void clearParts();

  std::unique_ptr<char[]> text_;  // the owned, split copy
  size_t length_ = 0;
  char* scheme_ = nullptr;
  char* host_ = nullptr;
  char* path_ = nullptr;
  char* query_ = nullptr;
  char* fragment_ = nullptr;
};

// True when text, with ASCII capitals lower-cased, begins with "http://" or
// "https://".
bool isHttpUrl(std::string_view text);
// What follows the last '/'; empty when there is no '/' or the path ends
// with '/'.
std::string getFileName(std::string_view path);
// Points at the '.' of the extension: the last '.' when it lies after the
// last '/' (or there is no '/'); otherwise at the terminating NUL. path must
// be NUL-terminated.
const char* getFileExtension(const char* path);

}  // namespace vorel
