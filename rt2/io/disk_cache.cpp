// The resource locator and the cache's freshness rules.

#include "rt2/io/disk_cache.h"

#include <sys/time.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/foundation/log.h"
#include "rt2/core/util/cache_name.h"
#include "rt2/core/util/file_util.h"
#include "rt2/core/util/option_keys.h"
#include "rt2/core/util/options.h"
#include "rt2/core/util/url.h"
#include "rt2/io/file_manager.h"
#include "rt2/io/game_file_system.h"

namespace vorel {

namespace {

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The side file of a data file, parsed; false when it is missing or empty.
bool readSideFile(const std::string& dataFile, HttpResponseHeader* headers) {
  ByteBuffer text = FileManager::readFile(DiskCache::headerPathFor(dataFile), false, nullptr);
  if (text.empty()) return false;
  headers->parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  return true;
}

// The raw value after "name" and its ':' up to the next "\r", found in a
// lower-cased copy; the original text is returned, untrimmed.
std::string rawHeaderValue(const std::string& text, const std::string& lowered, const char* name) {
  size_t at = lowered.find(name);
  if (at == std::string::npos) return std::string();
  size_t colon = lowered.find(':', at);
  if (colon == std::string::npos) return std::string();
  size_t end = lowered.find('\r', colon);
  if (end == std::string::npos) end = text.size();
  return text.substr(colon + 1, end - colon - 1);
}

}  // namespace

bool holdsEncodedBody(const HttpResponseHeader& stored) {
  std::string encoding = stored.get("content-encoding", true);
  return !encoding.empty() && encoding != "identity";
}

DiskCache::DiskCache(int runtimeMode)
    : runtimeMode_(runtimeMode), assetsRoot_(getStringOption(kAssetsRootOption, "game/")) {}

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
  FileManager::closePackages();
}

std::string DiskCache::makeAbsolute(std::string_view url) const {
  Url resolved = Url::resolve(pageUrl_, url);
  if (!resolved.hasScheme()) return std::string();
  return resolved.toString();
}

bool DiskCache::lookup(const std::string& absoluteUrl, ResolvedResource* out, std::string* redirectTarget) {
  if (absoluteUrl.empty() || !out) return false;
  auto it = memo_.find(absoluteUrl);
  if (it == memo_.end()) {
    MemoEntry entry;
    entry.resource = resolveUncached(absoluteUrl);
    it = memo_.emplace(absoluteUrl, std::move(entry)).first;
  }
  MemoEntry& entry = it->second;
  // A preload, package or bundle file stays as it is for the run; what the
  // cache folder holds is as fresh as its stored headers say now (a later
  // download, or time, changes that).
  if (entry.resource.kind == ResourceKind::Download || entry.resource.kind == ResourceKind::Cache) {
    const std::string& dataFile = entry.resource.localPath;
    const bool fresh = !dataFile.empty() && fileExists(dataFile) && isFresh(dataFile, &entry.redirectTarget);
    if (!fresh) entry.redirectTarget.clear();
    entry.resource.kind = fresh ? ResourceKind::Cache : ResourceKind::Download;
  }
  *out = entry.resource;
  if (redirectTarget) *redirectTarget = entry.redirectTarget;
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
  if (inside(FileManager::getWorkDirectory())) return ResourceKind::Cache;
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
      if (FileManager::isInPackage(relative)) return answer(ResourceKind::Package, relative);
    }
  } else if (!isAbsolutePath(relative) && FileManager::isInPackage(relative)) {
    return answer(ResourceKind::Package, relative);
  }

  if (runtimeMode_ == 0 && bundleFileExists(assetsRoot_ + relative)) {
    return answer(ResourceKind::Assets, assetsRoot_ + relative);
  }

  // The cache data file; lookup() tells whether it may answer.
  return answer(ResourceKind::Download, FileManager::getWorkDirectory() + names.name);
}

bool DiskCache::isFresh(const std::string& dataFile, std::string* redirectTarget) const {
  if (redirectTarget) redirectTarget->clear();
  if (runtimeMode_ == 1 || baseUrl_.empty() || dataFile.empty()) return false;

  HttpResponseHeader headers;
  if (!readSideFile(dataFile, &headers)) return false;

  int storedCode = headers.getResponseCode();
  if (storedCode == 301) {
    if (redirectTarget) *redirectTarget = headers.getLocation();
    return true;
  }
  if (holdsEncodedBody(headers)) return false;

  CacheControl control = headers.getCacheControl();
  if (control.flags & (CacheControl::kNoCache | CacheControl::kNoStore | CacheControl::kPragmaNoCache)) return false;

  // HTTP's rule: a stored answer is fresh while its age is below its
  // freshness lifetime (max-age, else Expires - Date, else a tenth of
  // the time since Last-Modified for a 200 that may be used stale); an
  // answer without one is always checked with the server.
  const int64_t current = now();
  auto saveTime = [&]() -> int64_t {
    auto saved = headers.getSaveTime();
    if (saved && *saved > 0) return *saved;
    return static_cast<int64_t>(getFileModifiedTime(dataFile));
  };
  const int64_t saved = saveTime();
  const __int128 age = saved >= current ? 0 : static_cast<__int128>(current) - saved;

  if (control.flags & CacheControl::kMaxAge) return age < control.maxAge;

  std::optional<int64_t> responseDate = headers.getDate();
  if (!responseDate) responseDate = headers.getResponseTime();
  // A side file with neither date (we always write one) dates from its save.
  const int64_t date = responseDate ? *responseDate : saved;

  if (auto expires = headers.getExpires()) return age < static_cast<__int128>(*expires) - date;

  if (storedCode == 200 && !(control.flags & CacheControl::kMustRevalidate)) {
    if (auto lastModified = headers.getLastModified(); lastModified && date >= *lastModified) {
      return age < (static_cast<__int128>(date) - *lastModified) / 10;
    }
  }
  return false;
}

ConditionalInfo DiskCache::getConditionalInfo(const std::string& dataFile) const {
  ConditionalInfo info;
  if (!isAbsolutePath(dataFile) || !FileManager::exists(dataFile)) return info;
  ByteBuffer bytes = FileManager::readFile(headerPathFor(dataFile), false, nullptr);
  if (bytes.empty()) return info;
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  HttpResponseHeader headers;
  headers.parse(text);
  // A 304 would confirm a body stored still encoded: fetch it whole.
  if (holdsEncodedBody(headers)) return info;
  std::string lowered = lowerAscii(text);
  info.lastModified = rawHeaderValue(text, lowered, "last-modified");
  info.etag = rawHeaderValue(text, lowered, "etag");
  return info;
}

void DiskCache::saveHeaders(const std::string& dataFile, const HttpResponseHeader& headers, int status) const {
  if (dataFile.empty()) return;
  if (!(status == 200 || (status >= 301 && status <= 304))) return;
  HttpResponseHeader merged;
  // A 304 (or a redirect) updates the stored answer's headers; a 200 is a
  // new answer, whose headers alone describe it (an old ETag must not
  // survive it).
  if (status != 200) readSideFile(dataFile, &merged);
  merged.merge(headers);
  std::string text = merged.serialize();
  std::string sidePath = headerPathFor(dataFile);
  FILE* file = fopen(sidePath.c_str(), "w");
  if (!file) {
    // The old side file describes a reply that may no longer be stored.
    logMessage(LOG_WARNING, "cannot write %s: the stored reply will be fetched again", sidePath.c_str());
    removePath(sidePath);
    return;
  }
  bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = fclose(file) == 0 && ok;
  if (!ok) {
    // A cut side file could pass for a whole one; without one the data
    // file is never taken as fresh.
    logMessage(LOG_WARNING, "cannot write %s: the stored reply will be fetched again", sidePath.c_str());
    removePath(sidePath);
  }
  if (status == 304) {
    timeval times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(now());
    times[0].tv_usec = times[1].tv_usec = 0;
    utimes(dataFile.c_str(), times);
  }
}

std::string DiskCache::getCharset(std::string_view url) {
  ResolvedResource resource;
  if (!resolve(url, &resource)) return std::string();
  if (!isAbsolutePath(resource.localPath) || !FileManager::exists(resource.localPath)) return std::string();
  HttpResponseHeader headers;
  if (!readSideFile(resource.localPath, &headers)) return std::string();
  return headers.getCharset();
}

std::string DiskCache::getHeadersJson(std::string_view url) {
  ResolvedResource resource;
  if (!resolve(url, &resource)) return "{}";
  if (!isAbsolutePath(resource.localPath) || !FileManager::exists(resource.localPath)) return "{}";
  return storedHeadersJson(resource.localPath);
}

std::string DiskCache::storedHeadersJson(const std::string& dataFile) const {
  HttpResponseHeader headers;
  if (!readSideFile(dataFile, &headers)) return "{}";
  return headers.toJson();
}

}  // namespace vorel
