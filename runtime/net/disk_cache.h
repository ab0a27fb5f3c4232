#pragma once
// The disk cache and the resource locator.
//
// A reply to a plain GET that the server lets us keep lands under the work
// folder as a data file named by the URL's cache entry name, beside a side
// file of the same name plus "#header" that holds the cache's own record
// of it (URL, length, save time, the request headers its Vary names) apart
// from the server's headers (cache_entry_record.h). An entry answers only
// the URL it names, only with its whole body, and only requests that send
// what its Vary names as the stored request did. A reply that may not be
// kept (no-store, "Vary: *", a status other than 200) is handed over for
// the run only: a 200 under the entry's name with a record that never
// answers, an error page (or a reply beside another download of the entry)
// in a file of its own; both go when the network stops. The cache keeps to
// a budget of bytes and entries (cache_budget.h).
//
// The locator half turns a game URL into a local file (preload folder,
// loaded packages, assets in the bundle, a fresh cache entry) or names the
// cache file to download into. Where a URL was found is memoised for the
// run; whether its cache entry may answer is asked again at every lookup,
// by HTTP's freshness rules. The body of a reply is stored decoded; its
// headers (Content-Encoding and Content-Length left out) beside it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/util/options.h"

namespace vorel {

class CacheBudget;
struct CacheEntryRecord;
class RunOnlyFiles;
class GameFiles;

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
  // Names that repeat (in any case) give one member, their values joined
  // with ", " in order, under the first one's spelling.
  std::string toJson() const;

  std::string getLocation() const;
  // HTTP dates in whole seconds since 1970 (no zone means local time).
  std::optional<int64_t> getDate() const;
  std::optional<int64_t> getExpires() const;
  std::optional<int64_t> getLastModified() const;
  // "Vorel-Response-Time" and "Vorel-Save-Time" as the cache's record
  // keeps them.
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
  // assets folder comes from the option "assetsRoot" (default "game/"), the
  // cache's bounds from theirs, among the options given (none: defaults).
  // The cache lives in the work folder of the files and finds URLs in their
  // packages; the files outlive the cache.
  DiskCache(GameFiles& files, int runtimeMode, const RuntimeOptions& options = noOptions());
  ~DiskCache();

  int runtimeMode() const { return runtimeMode_; }
  GameFiles& files() const { return files_; }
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
  // Resolves an absolute URL (memoised). False only for an empty URL. A
  // cache entry answers only a request with the request header lines
  // ("name: value") that its Vary asks for.
  bool lookup(const std::string& absoluteUrl, ResolvedResource* out,
              const std::vector<std::string>& requestHeaders = {});
  // lookup() of makeAbsolute(url). False for a missing record or empty URL.
  // A file the locator hands out (an absolute path inside the work folder
  // or the preload folder) resolves to itself, with an empty url.
  bool resolve(std::string_view url, ResolvedResource* out);
  // Cache or Preload for such a path; nothing for any other text.
  std::optional<ResourceKind> handedOutKind(std::string_view path) const;

  // ---- cache ----
  // True when the data file may be served for a request of url without
  // asking the server: its record answers that request and its age is
  // below its freshness lifetime.
  bool isFresh(const std::string& dataFile, const std::string& url,
               const std::vector<std::string>& requestHeaders = {}) const;
  // The validators of an entry that answers that request; none otherwise.
  ConditionalInfo getConditionalInfo(const std::string& dataFile, const std::string& url,
                                     const std::vector<std::string>& requestHeaders = {}) const;
  // Writes the record beside the data file (fsynced, then renamed into
  // place); a 304 merges its headers and save time into the stored record
  // and touches the data file. Safe on the transfer thread.
  void saveHeaders(const std::string& dataFile, const CacheEntryRecord& record, int status);
  // The data file and its side file go.
  void removeEntry(const std::string& dataFile);
  // The reply files a run that was killed kept for itself (cache_run_files.h)
  // go, unless a later reply took their place. At the network's start.
  void removeEndedRunsFiles();
  CacheBudget& budget() { return *budget_; }
  // Charset of the cached response of a URL, empty when none.
  std::string getCharset(std::string_view url);
  // The cached response headers of a URL as JSON, "{}" when none.
  std::string getHeadersJson(std::string_view url);
  // The headers kept beside a data file as JSON, "{}" when none. Safe on
  // the transfer thread.
  std::string storedHeadersJson(const std::string& dataFile) const;

  static std::string headerPathFor(const std::string& dataFile) { return dataFile + "#header"; }
  static std::string tempPathFor(const std::string& dataFile) { return dataFile + "#temp"; }
  // A reply's file of its own beside the entry (an error page, or a reply
  // beside another download of the entry), kept for the run only.
  static std::string replyPathFor(const std::string& dataFile, uint64_t taskId) {
    return dataFile + kReplyMark + std::to_string(taskId);
  }
  static constexpr const char* kReplyMark = "#reply.";

 private:
  ResolvedResource resolveUncached(const std::string& absoluteUrl);

  GameFiles& files_;
  int runtimeMode_;
  Clock clock_;
  std::string pageUrl_;
  std::string baseUrl_;
  std::string baseCacheDir_;
  std::string assetsRoot_;
  std::string preloadDirectory_;
  std::unordered_map<std::string, ResolvedResource> memo_;
  std::unique_ptr<CacheBudget> budget_;
  std::unique_ptr<RunOnlyFiles> runOnly_;
};

}  // namespace vorel
