#pragma once
// The disk cache and the resource locator.
//
// Everything downloaded with a plain GET to a file lands under the work
// folder as a data file named by the URL's cache name, beside a text side
// file of the same name plus "#header" that keeps the server's response
// headers and three lines of our own: "Vorel-Response-Code" (only "301"),
// "Vorel-Response-Time" and "Vorel-Save-Time" (seconds since 1970).
//
// The locator half turns a game URL into a local file (preload folder,
// loaded packages, assets in the bundle, a fresh cache entry) or names the
// cache file to download into. Where a URL was found is memoised for the
// run; whether its cache entry may answer is asked again at every lookup,
// by HTTP's freshness rules. The body of a reply is stored decoded; its
// headers (Content-Encoding and Content-Length left out) beside it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorel {

// Parsed caching headers.
struct CacheControl {
  static constexpr uint32_t kNoCache = 0x01;
  static constexpr uint32_t kNoStore = 0x02;
  static constexpr uint32_t kMaxAge = 0x10;
  static constexpr uint32_t kMustRevalidate = 0x20;
  static constexpr uint32_t kPragmaNoCache = 0x40;  // only without Cache-Control

  uint32_t flags = 0;
  int32_t maxAge = 0;  // meaningful with kMaxAge; clamped to 0..INT32_MAX
};

// An ordered list of response headers; names match without ASCII case and
// the first match counts. Parsed lines are appended, so a name may repeat.
class HttpResponseHeader {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Empties the list, then adds every "\r"-terminated line (the character
  // after each "\r" is skipped); text after the last "\r" is ignored.
  void parse(std::string_view text);
  // "name: value" with both sides trimmed; a line without ':' is ignored.
  void addLine(std::string_view line);
  // Index of the first match, or size() when none.
  size_t find(std::string_view name) const;
  // The first match's value (lower-cased when asked), empty when absent.
  std::string get(std::string_view name, bool lowerCase = false) const;
  bool has(std::string_view name) const { return find(name) != entries_.size(); }
  // Replaces the first match's value or appends; no value removes the
  // first match.
  void set(std::string_view name, std::optional<std::string_view> value);
  void remove(std::string_view name) { set(name, std::nullopt); }
  // set() of every pair of the other list, in its order.
  void merge(const HttpResponseHeader& other);
  void clear() { entries_.clear(); }

  // Every pair as "name: value\r\n".
  std::string serialize() const;
  // A JSON object with one string member per pair, in order; "{}" when empty.
  std::string toJson() const;

  // "Vorel-Response-Code", 200 when missing or empty.
  int getResponseCode() const;
  std::string getLocation() const;
  // HTTP dates in whole seconds since 1970 (no zone means local time).
  std::optional<int64_t> getDate() const;
  std::optional<int64_t> getExpires() const;
  std::optional<int64_t> getLastModified() const;
  std::optional<int64_t> getResponseTime() const;
  std::optional<int64_t> getSaveTime() const;
  CacheControl getCacheControl(bool* hasDirectives = nullptr) const;
  // The "charset" parameter of Content-Type, trimmed; empty when none.
  std::string getCharset() const;

  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

// Validators kept in a side file, for a conditional request.
struct ConditionalInfo {
  std::string lastModified;
  std::string etag;
};

// True when a side file describes a body kept as the server encoded it
// (earlier versions stored gzip bodies so): such a body is fetched again.
bool holdsEncodedBody(const HttpResponseHeader& stored);

enum class ResourceKind : int32_t {
  Download = 0,  // localPath: the cache data file to download into
  Cache = 2,     // a fresh cache data file
  Preload = 3,   // a file in the preload folder
  Package = 4,   // the relative name inside the loaded packages
  Assets = 5,    // assetsRoot + relative name, inside the bundle
};

struct ResolvedResource {
  std::string url;
  std::string localPath;
  ResourceKind kind = ResourceKind::Download;
};

class DiskCache {
 public:
  // Seconds since 1970; replaceable so freshness can be checked against a
  // fixed time.
  using Clock = std::function<int64_t()>;

  // Runtime mode: 0 web game, 1 mini-game launch, 2 local package. The
  // assets folder comes from the option "assetsRoot" (default "game/").
  explicit DiskCache(int runtimeMode);

  int runtimeMode() const { return runtimeMode_; }
  void setClock(Clock clock);
  int64_t now() const;

  // ---- locator ----
  // Ignored when null or not absolute; '/' appended when missing.
  void setPreloadDirectory(const char* path);
  const std::string& preloadDirectory() const { return preloadDirectory_; }
  // The entry page's URL: relative URLs resolve against it; the base is
  // that URL without its last segment.
  void setBaseUrl(const char* url);
  const std::string& baseUrl() const { return baseUrl_; }
  const std::string& baseCacheDir() const { return baseCacheDir_; }
  // Forgets base URL and preload folder and closes every package; the memo stays.
  void clear();
  // The URL resolved against the entry page's URL (a query-only URL keeps
  // the page's file name); empty when neither has a scheme.
  std::string makeAbsolute(std::string_view url) const;
  // Resolves an absolute URL (memoised). False only for an empty URL.
  bool lookup(const std::string& absoluteUrl, ResolvedResource* out, std::string* redirectTarget = nullptr);
  // lookup() of makeAbsolute(url). False for a missing record or empty URL.
  // A file the locator hands out (an absolute path inside the work folder
  // or the preload folder) resolves to itself, with an empty url.
  bool resolve(std::string_view url, ResolvedResource* out);
  // Cache or Preload for such a path; nothing for any other text.
  std::optional<ResourceKind> handedOutKind(std::string_view path) const;

  // ---- cache ----
  // True when the data file may be served without asking the server: its
  // age is below its freshness lifetime and nothing forbids keeping it. A
  // stored 301 is fresh and hands back its Location.
  bool isFresh(const std::string& dataFile, std::string* redirectTarget = nullptr) const;
  ConditionalInfo getConditionalInfo(const std::string& dataFile) const;
  // Merges the new headers into the side file; only 200 and 301-304 write
  // it, and a 304 also touches the data file. Safe on the transfer thread.
  void saveHeaders(const std::string& dataFile, const HttpResponseHeader& headers, int status) const;
  // Charset of the cached response of a URL, empty when none.
  std::string getCharset(std::string_view url);
  // The cached response headers of a URL as JSON, "{}" when none.
  std::string getHeadersJson(std::string_view url);
  // The headers kept beside a data file as JSON, "{}" when none. Safe on
  // the transfer thread.
  std::string storedHeadersJson(const std::string& dataFile) const;

  static std::string headerPathFor(const std::string& dataFile) { return dataFile + "#header"; }
  static std::string tempPathFor(const std::string& dataFile) { return dataFile + "#temp"; }

 private:
  struct MemoEntry {
    ResolvedResource resource;
    std::string redirectTarget;  // a stored 301's Location
  };
  ResolvedResource resolveUncached(const std::string& absoluteUrl);

  int runtimeMode_;
  Clock clock_;
  std::string pageUrl_;
  std::string baseUrl_;
  std::string baseCacheDir_;
  std::string assetsRoot_;
  std::string preloadDirectory_;
  std::unordered_map<std::string, MemoEntry> memo_;
};

}  // namespace vorel
