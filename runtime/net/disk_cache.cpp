// The resource locator and the cache's freshness rules.

#include "runtime/net/disk_cache.h"

#include <sys/time.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/log.h"
#include "runtime/core/util/cache_name.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/core/util/url.h"
#include "runtime/net/cache_budget.h"
#include "runtime/net/cache_entry_record.h"
#include "runtime/net/cache_run_files.h"
#include "runtime/files/game_files.h"
#include "runtime/files/game_file_system.h"

namespace vorel {

bool holdsEncodedBody(const HttpResponseHeader& stored) {
  std::string encoding = stored.get("content-encoding", true);
  return !encoding.empty() && encoding != "identity";
}

namespace {

// A reply of a name of its own (an error page, or one beside another
// download of the entry) or one the server forbids keeping.
bool keptForTheRunOnly(const std::string& dataFile, const HttpResponseHeader& server) {
  const size_t slash = dataFile.rfind('/');
  return dataFile.find(DiskCache::kReplyMark, slash == std::string::npos ? 0 : slash) != std::string::npos ||
         !replyMayBeStored(server);
}

uint64_t boundOption(const RuntimeOptions& options, const char* key, int64_t defaultValue) {
  const int64_t value = options.getCount(key, defaultValue);
  return static_cast<uint64_t>(value > 0 ? value : defaultValue);
}

}  // namespace

DiskCache::DiskCache(GameFiles& files, int runtimeMode, const RuntimeOptions& options)
    : files_(files),
      runtimeMode_(runtimeMode),
      assetsRoot_(options.getString(kAssetsRootOption, "game/")),
      budget_(std::make_unique<CacheBudget>(files, boundOption(options, kMaxCacheSizeOption, kDefaultMaxCacheSize),
                                            boundOption(options, kMaxCacheEntriesOption, kDefaultMaxCacheEntries))),
      runOnly_(std::make_unique<RunOnlyFiles>()) {}

DiskCache::~DiskCache() = default;

void DiskCache::setClock(Clock clock) { clock_ = std::move(clock); }

int64_t DiskCache::now() const { return clock_ ? clock_() : static_cast<int64_t>(time(nullptr)); }

void DiskCache::setPreloadDirectory(const char* path) {
  if (!path || path[0] != '/') return;
  preloadDirectory_ = path;
  if (preloadDirectory_.back() != '/') preloadDirectory_ += '/';
}

void DiskCache::setBaseUrl(const char* url) {
  if (!url) return;
  Url base(url);
  if (!base.hasScheme()) {
    // Nothing can be resolved against a base without a scheme.
    logMessage(LOG_WARNING, "base URL %s has no scheme", url);
    pageUrl_.clear();
    baseUrl_.clear();
    baseCacheDir_.clear();
    return;
  }
  pageUrl_ = base.toString();
  base.removeLastPathSegment();
  baseUrl_ = base.toString();
  Url withoutQuery(baseUrl_);
  baseCacheDir_ = cacheDirForUrl(cacheNameForUrl(withoutQuery));
}

void DiskCache::clear() {
  pageUrl_.clear();
  baseUrl_.clear();
  baseCacheDir_.clear();
  preloadDirectory_.clear();
  files_.closePackages();
}

std::string DiskCache::makeAbsolute(std::string_view url) const {
  Url resolved = Url::resolve(pageUrl_, url);
  if (!resolved.hasScheme()) return std::string();
  return resolved.toString();
}

bool DiskCache::lookup(const std::string& absoluteUrl, ResolvedResource* out,
                       const std::vector<std::string>& requestHeaders) {
  if (absoluteUrl.empty() || !out) return false;
  auto it = memo_.find(absoluteUrl);
  if (it == memo_.end()) it = memo_.emplace(absoluteUrl, resolveUncached(absoluteUrl)).first;
  ResolvedResource& resource = it->second;
  // A preload, package or bundle file stays as it is for the run; what the
  // cache folder holds is as fresh as its record says now (a later
  // download, time, or another request's Vary changes that).
  if (resource.kind == ResourceKind::Download || resource.kind == ResourceKind::Cache) {
    const std::string& dataFile = resource.localPath;
    const bool stored = !dataFile.empty() && fileExists(dataFile);
    // Answering or about to be checked with the server: used either way.
    if (stored) budget_->noteUsed(dataFile);
    const bool fresh = stored && isFresh(dataFile, resource.url, requestHeaders);
    resource.kind = fresh ? ResourceKind::Cache : ResourceKind::Download;
  }
  *out = resource;
  return true;
}

std::optional<ResourceKind> DiskCache::handedOutKind(std::string_view path) const {
  if (path.empty() || path[0] != '/') return std::nullopt;
  // A path that climbs out of its folder is none of ours.
  const std::string_view climb = "/../";
  if (path.find(climb) != std::string_view::npos || path.ends_with("/..")) return std::nullopt;
  auto inside = [&](const std::string& folder) {
    return isAbsolutePath(folder) && folder.back() == '/' && path.size() > folder.size() && path.starts_with(folder);
  };
  if (inside(preloadDirectory_)) return ResourceKind::Preload;
  if (inside(files_.workDirectory())) return ResourceKind::Cache;
  return std::nullopt;
}

bool DiskCache::resolve(std::string_view url, ResolvedResource* out) {
  if (!out || url.empty()) return false;
  // Listeners receive the files of finished GETs as disk paths; handed
  // back (to read them), they name those files, not URLs of the page.
  if (std::optional<ResourceKind> kind = handedOutKind(url)) {
    out->url.clear();
    out->localPath = std::string(url);
    out->kind = *kind;
    return true;
  }
  if (url.starts_with('/') && (url.find("/../") != std::string_view::npos || url.ends_with("/.."))) {
    logMessage(LOG_WARNING, "cache: %.*s climbs out of its folder: it is no file of the cache, and is read as a URL",
               static_cast<int>(url.size()), url.data());
  }
  return lookup(makeAbsolute(url), out);
}

ResolvedResource DiskCache::resolveUncached(const std::string& absoluteUrl) {
  ResolvedResource result;
  result.url = absoluteUrl;
  CacheName names = cacheNameForUrl(Url(absoluteUrl));
  if (names.name.empty()) {
    // No scheme: nothing can be found and nothing can be cached.
    logMessage(LOG_WARNING, "cannot resolve %s: not an absolute URL", absoluteUrl.c_str());
    return result;
  }

  std::string relative;
  if (!baseCacheDir_.empty()) {
    relative = names.nameWithoutQuery.compare(0, baseCacheDir_.size(), baseCacheDir_) == 0
                   ? names.nameWithoutQuery.substr(baseCacheDir_.size())
                   : names.nameWithoutQuery;
  } else {
    size_t slash = names.nameWithoutQuery.rfind('/');
    relative = slash == std::string::npos ? names.nameWithoutQuery : names.nameWithoutQuery.substr(slash + 1);
  }

  auto answer = [&](ResourceKind kind, std::string path) {
    result.kind = kind;
    result.localPath = std::move(path);
    return result;
  };

  // A link inside the game's folder that leads out of it is not followed
  // (the file system API refuses the same path).
  auto insideFolder = [&](const std::string& path, const std::string& folder) {
    if (!fileExists(path)) return false;
    if (staysInsideFolder(path, folder)) return true;
    logMessage(LOG_ERROR, "cannot read %s: it leads out of the game's folder", path.c_str());
    return false;
  };
  if (runtimeMode_ == 0 && !preloadDirectory_.empty()) {
    std::string preloaded = preloadDirectory_ + names.nameWithoutQuery;
    if (insideFolder(preloaded, preloadDirectory_)) return answer(ResourceKind::Preload, preloaded);
    if (!isAbsolutePath(relative)) {
      preloaded = preloadDirectory_ + relative;
      if (insideFolder(preloaded, preloadDirectory_)) return answer(ResourceKind::Preload, preloaded);
      if (files_.isInPackage(relative)) return answer(ResourceKind::Package, relative);
    }
  } else if (!isAbsolutePath(relative) && files_.isInPackage(relative)) {
    return answer(ResourceKind::Package, relative);
  }

  if (runtimeMode_ == 0 && bundleFileExists(files_.bundleFolder(), assetsRoot_ + relative)) {
    return answer(ResourceKind::Assets, assetsRoot_ + relative);
  }

  // The cache data file; lookup() tells whether it may answer.
  return answer(ResourceKind::Download, files_.workDirectory() + names.entryName);
}

bool DiskCache::isFresh(const std::string& dataFile, const std::string& url,
                        const std::vector<std::string>& requestHeaders) const {
  if (runtimeMode_ == 1 || baseUrl_.empty() || dataFile.empty()) return false;

  CacheEntryRecord record;
  if (!readCacheEntry(dataFile, &record) || !recordAnswers(record, dataFile, url, requestHeaders)) return false;
  const HttpResponseHeader& headers = record.server;
  if (holdsEncodedBody(headers)) return false;

  CacheControl control = headers.getCacheControl();
  if (control.flags & (CacheControl::kNoCache | CacheControl::kNoStore | CacheControl::kPragmaNoCache)) return false;

  // HTTP's rule: a stored answer is fresh while its age is below its
  // freshness lifetime (max-age, else Expires - Date, else a tenth of
  // the time since Last-Modified when it may be used stale); an answer
  // without one is always checked with the server.
  const int64_t current = now();
  const int64_t saved = record.savedAt;
  const __int128 age = saved >= current ? 0 : static_cast<__int128>(current) - saved;

  if (control.flags & CacheControl::kMaxAge) return age < control.maxAge;

  const int64_t date = headers.getDate().value_or(saved);
  if (auto expires = headers.getExpires()) return age < static_cast<__int128>(*expires) - date;

  if (!(control.flags & CacheControl::kMustRevalidate)) {
    if (auto lastModified = headers.getLastModified(); lastModified && date >= *lastModified) {
      return age < (static_cast<__int128>(date) - *lastModified) / 10;
    }
  }
  return false;
}

ConditionalInfo DiskCache::getConditionalInfo(const std::string& dataFile, const std::string& url,
                                              const std::vector<std::string>& requestHeaders) const {
  ConditionalInfo info;
  if (!isAbsolutePath(dataFile)) return info;
  CacheEntryRecord record;
  if (!readCacheEntry(dataFile, &record) || !recordAnswers(record, dataFile, url, requestHeaders)) return info;
  // A 304 would confirm a body stored still encoded, or one the server
  // forbade keeping: fetch it whole.
  if (holdsEncodedBody(record.server) || !replyMayBeStored(record.server)) return info;
  info.lastModified = record.server.get("Last-Modified");
  info.etag = record.server.get("ETag");
  return info;
}

void DiskCache::saveHeaders(const std::string& dataFile, const CacheEntryRecord& record, int status) {
  if (dataFile.empty()) return;
  CacheEntryRecord stored = record;
  if (status == 304) {
    // The stored reply stays; what the 304 says of it joins its record.
    if (!readCacheEntry(dataFile, &stored)) return;
    stored.server.merge(record.server);
    stored.savedAt = record.savedAt;
  }
  // Noted before its record is written: a run killed after that leaves
  // nothing the next start would not find.
  if (keptForTheRunOnly(dataFile, stored.server)) runOnly_->note(files_.workDirectory(), dataFile);
  const std::string sidePath = headerPathFor(dataFile);
  const std::string text = serializeCacheEntry(stored);
  if (!fileops::writeFileAtomically(sidePath, text, 0644)) {
    // Without its record the data file is never taken as an answer.
    logMessage(LOG_WARNING, "cannot write %s: the stored reply will be fetched again", sidePath.c_str());
    removePath(sidePath);
    return;
  }
  if (status == 304) {
    timeval times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(now());
    times[0].tv_usec = times[1].tv_usec = 0;
    utimes(dataFile.c_str(), times);
    budget_->noteUsed(dataFile);
  } else {
    budget_->noteStored(dataFile, stored.length + text.size());
  }
}

void DiskCache::removeEndedRunsFiles() {
  runOnly_->sweepEndedRuns(files_.workDirectory(), [this](const std::string& dataFile) {
    CacheEntryRecord record;
    const bool replaced = readCacheEntry(dataFile, &record) && !keptForTheRunOnly(dataFile, record.server);
    if (!replaced) removeEntry(dataFile);
  });
}

void DiskCache::removeEntry(const std::string& dataFile) {
  if (dataFile.empty()) return;
  removePath(headerPathFor(dataFile));
  removePath(dataFile);
  budget_->forget(dataFile);
}

std::string DiskCache::getCharset(std::string_view url) {
  ResolvedResource resource;
  if (!resolve(url, &resource)) return std::string();
  if (!isAbsolutePath(resource.localPath) || !files_.exists(resource.localPath)) return std::string();
  CacheEntryRecord record;
  if (!readCacheEntry(resource.localPath, &record)) return std::string();
  return record.server.getCharset();
}

std::string DiskCache::getHeadersJson(std::string_view url) {
  ResolvedResource resource;
  if (!resolve(url, &resource)) return "{}";
  if (!isAbsolutePath(resource.localPath) || !files_.exists(resource.localPath)) return "{}";
  return storedHeadersJson(resource.localPath);
}

std::string DiskCache::storedHeadersJson(const std::string& dataFile) const {
  CacheEntryRecord record;
  if (!readCacheEntry(dataFile, &record)) return "{}";
  return record.server.toJson();
}

}  // namespace vorel
