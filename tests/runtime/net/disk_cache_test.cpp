// The disk cache: freshness of hand-made side files against a fixed clock,
// conditional validators, header saving, and the locator's resolution order.

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/util/options.h"
#include "runtime/net/cache_entry_record.h"
#include "runtime/net/disk_cache.h"
#include "runtime/files/game_files.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using test::fixture;

// Tue, 14 Nov 2023 22:13:20 GMT. The dates written out in the cases below are chosen around it, so
// changing it changes which of them count as fresh.
constexpr int64_t kNow = 1700000000;  // the fixed "current time"
// It names a page, not a folder, so the tests can tell what is resolved against the folder /g1/
// from what refers to the page itself.
constexpr const char* kBase = "http://games.example/g1/index.html";
// Where kBase's folder lies below the work folder, and below a preload folder that uses full
// names: the scheme, the host and the path, each a folder.
constexpr const char* kBaseDir = "http/games.example/g1/";

// Sets both the access and the modification time, in whole seconds, so that the result compares
// exactly with kNow.
void setModifiedTime(const std::string& path, int64_t seconds) {
  timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  utimes(path.c_str(), times);
}

// The zeroed struct makes a missing file report 0, since a failed stat leaves nothing else to
// return.
int64_t modifiedTime(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mtime;
}

// Gives each test its own work and bundle folder and one GameFiles that the caches it makes share.
// A test writes entries to disk by hand, then asks a cache about them under the fixed clock.
class DiskCacheTest : public ::testing::Test {
 protected:
  // Both folders must be known to files_ before a cache resolves anything, because cached paths
  // are expected below the first and assets below the second.
  void SetUp() override {
    files_.setWorkDirectory(work_.path());
    files_.setBundleFolder(bundle_.path());
  }
  // Caches made in one test see the same disk and packages, but a new one starts without what an
  // earlier one remembered about a URL. Several tests call this again for just that reason. The
  // clock is replaced so that ages depend on the record alone.
  std::unique_ptr<DiskCache> makeCache(int mode, bool withBase = true) {
    auto cache = std::make_unique<DiskCache>(files_, mode, options_);
    cache->setClock([] { return kNow; });
    if (withBase) cache->setBaseUrl(kBase);
    return cache;
  }
  // A cache entry under the work folder: data file plus side file.
  std::string entry(const std::string& name, const std::string& sideFile, int64_t mtime = kNow) {
    // The body is the same 11 bytes for each entry, which is the length record() notes. An empty
    // sideFile writes no side file at all. The time is set last, since writing the file would move
    // it again.
    std::string data = work_.file(name);
    test::writeFile(data, kBody);
    if (!sideFile.empty()) test::writeFile(DiskCache::headerPathFor(data), sideFile);
    setModifiedTime(data, mtime);
    return data;
  }
  // The side file the cache writes for a reply of url with these server
  // headers, saved so long ago, for a body of kBody.
  static std::string record(const std::string& serverHeaders, int64_t savedAgo = 0, const std::string& url = kUrl) {
    // Serialised with the cache's own writer, so the tests follow its format without spelling it
    // out. The request is taken to have sent no headers, which matters as soon as serverHeaders
    // holds a Vary line.
    CacheEntryRecord record;
    record.url = url;
    record.length = std::string(kBody).size();
    record.savedAt = kNow - savedAgo;
    record.server.parse(serverHeaders);
    varyOfRequest(record.server, {}, &record.varied);
    return serializeCacheEntry(record);
  }
  static constexpr const char* kBody = "cached body";
  static constexpr const char* kUrl = "http://games.example/g1/entry.bin";
  test::TempDir work_;
  test::TempDir bundle_;
  GameFiles files_;
  // The options the caches read (none set unless a test sets them).
  RuntimeOptions options_;
};

// One reply as stored: savedAgo is its age in seconds at kNow, and fresh is whether it may still
// answer without asking the server.
struct FreshnessCase {
  const char* name;
  std::string serverHeaders;
  int64_t savedAgo;
  bool fresh;
};

// The same data file is rewritten for each case and asked about through one cache, so this also
// relies on isFresh reading the side file anew on each call.
TEST_F(DiskCacheTest, FreshnessRules) {
  const int64_t day = 86400;
  // About twelve hours before kNow. With Expires at 11:00 the reply lives 3600 seconds, counted
  // from the save time and not from the date: saved 60 seconds ago it is fresh, though 11:00 has
  // long passed at kNow.
  const std::string date10 = "Date: Tue, 14 Nov 2023 10:00:00 GMT\r\n";
  // An age must be below the lifetime, so 60 seconds against max-age=60 is stale. The heuristic
  // cases have 100 days between Last-Modified and Date, which gives ten days: five days old is
  // fresh, eleven is stale. Without a Date, Expires counts from the save time: saved at 22:13:19
  // and expiring at 22:13:21 leaves two seconds, of which one is used.
  const FreshnessCase cases[] = {
      {"max-age 60 saved 30 s ago", "Cache-Control: max-age=60\r\n", 30, true},
      {"max-age 60 saved 90 s ago", "Cache-Control: max-age=60\r\n", 90, false},
      {"max-age 60 saved exactly 60 s ago is stale", "Cache-Control: max-age=60\r\n", 60, false},
      {"negative max-age counts as 0", "Cache-Control: max-age=-5\r\n", 1, false},
      {"negative max-age saved now", "Cache-Control: max-age=-5\r\n", 0, false},
      {"max-age=0 saved now", "Cache-Control: max-age=0\r\n", 0, false},
      {"max-age=0 with an ETag", "Cache-Control: max-age=0\r\nETag: \"e\"\r\n", 0, false},
      {"no-cache beats everything", "Cache-Control: public, no-cache, max-age=600\r\nETag: x\r\n", 1, false},
      {"no-store", "Cache-Control: no-store\r\n", 1, false},
      {"pragma no-cache alone", "Pragma: no-cache\r\nETag: \"e\"\r\n", 1, false},
      {"pragma beside max-age", "Pragma: no-cache\r\nCache-Control: max-age=600\r\n", 500, true},
      {"expires an hour after date, saved days ago", date10 + "Expires: Tue, 14 Nov 2023 11:00:00 GMT\r\n",
       5 * day, false},
      {"expires an hour after date, saved a minute ago", date10 + "Expires: Tue, 14 Nov 2023 11:00:00 GMT\r\n", 60,
       true},
      {"expires in the past", "Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\n", 0, false},
      {"expires equal to date", date10 + "Expires: Tue, 14 Nov 2023 10:00:00 GMT\r\n", 1, false},
      {"expires against the save time without a date", "Expires: Tue, 14 Nov 2023 22:13:21 GMT\r\n", 1, true},
      {"heuristic: a tenth of the time since Last-Modified",
       date10 + "Last-Modified: Sun, 06 Aug 2023 10:00:00 GMT\r\nETag: \"v1\"\r\n", 5 * day, true},
      {"heuristic needs no ETag", date10 + "Last-Modified: Sun, 06 Aug 2023 10:00:00 GMT\r\n", 5 * day, true},
      {"heuristic fails after a tenth of the age",
       date10 + "Last-Modified: Sun, 06 Aug 2023 10:00:00 GMT\r\nETag: \"v1\"\r\n", 11 * day, false},
      {"must-revalidate skips the heuristic",
       date10 + "Cache-Control: must-revalidate\r\nLast-Modified: Sun, 06 Aug 2023 10:00:00 GMT\r\nETag: a\r\n", 1,
       false},
      {"must-revalidate alone", "Cache-Control: must-revalidate\r\n", 0, false},
      {"must-revalidate within max-age", "Cache-Control: max-age=60, must-revalidate\r\n", 30, true},
      {"only Date and ETag", date10 + "ETag: \"abc\"\r\n", 1, false},
      {"an ETag gives no freshness of its own", date10 + "Cache-Control: public\r\netag: \"abc\"\r\n", 1, false},
      {"no caching headers at all", date10, 0, false},
      {"a body stored still gzip-encoded", "Cache-Control: max-age=600\r\nContent-Encoding: gzip\r\n", 1, false},
      {"identity encoding", "Cache-Control: max-age=600\r\nContent-Encoding: identity\r\n", 1, true},
      // The server's headers never stand for the cache's own fields.
      {"a server's save time is only a header",
       "Cache-Control: max-age=60\r\nVorel-Save-Time: 9999999999\r\nLength: 1\r\nURL: http://x/\r\n", 90, false},
      {"a server's 301 line is only a header",
       "Cache-Control: no-store\r\nVorel-Response-Code: 301\r\nLocation: http://elsewhere/x\r\n", 0, false},
      {"Vary on a header the request did not send either", "Cache-Control: max-age=60\r\nVary: X-Absent\r\n", 1,
       true},
      {"Vary: * never answers", "Cache-Control: max-age=60\r\nVary: *\r\n", 1, false},
  };
  // Mode 0 with a base URL, because mode 1 or a missing base would make the fresh cases stale
  // whatever their headers say.
  auto cache = makeCache(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = entry("fresh/entry.bin", record(c.serverHeaders, c.savedAgo));
    // The URL passed is the one record() writes by default, so a mismatch of URLs cannot be what
    // makes a case stale.
    EXPECT_EQ(cache->isFresh(data, kUrl), c.fresh);
  }
}

// An entry answers only the URL it names, with its whole body, as its
// record describes it; side files of another form are never taken.
TEST_F(DiskCacheTest, OnlyAWholeEntryOfItsOwnUrlAnswers) {
  // The unbroken entry is checked first. Without that, the refusals below could come from a
  // mistake in the setup and would prove nothing.
  auto cache = makeCache(0);
  const std::string fresh = "Cache-Control: max-age=600\r\nETag: \"v1\"\r\n";
  std::string data = entry("own/entry.bin", record(fresh));
  EXPECT_TRUE(cache->isFresh(data, kUrl));
  EXPECT_EQ(cache->getConditionalInfo(data, kUrl).etag, "\"v1\"");
  // Each case spoils one thing about an entry that is otherwise valid for 600 seconds, so a
  // refusal can only come from that one thing.
  struct Case {
    const char* name;
    std::string sideFile;
    std::string body;
  };
  // The stored length is 11. The cut body has 6 bytes and the longer one 12, so the length must
  // match exactly and not merely be reached.
  const Case cases[] = {
      {"another URL's record", record(fresh, 0, "http://games.example/g1/other.bin"), kBody},
      {"a cut body", record(fresh), "cached"},
      {"a longer body", record(fresh), std::string(kBody) + "!"},
      {"an earlier version's side file", "Cache-Control: max-age=600\r\nETag: \"v1\"\r\nVorel-Save-Time: " +
                                             std::to_string(kNow) + "\r\n", kBody},
      {"a record without its end", record(fresh).substr(0, record(fresh).find("\r\n\r\n")), kBody},
      {"a record with a damaged length", [&] {
         // Swaps ten characters for ten, leaving the rest of the record as it was: only the number
         // stops being one. A reader that stopped at the first bad digit would take it as 1.
         std::string text = record(fresh);
         text.replace(text.find("Length: 11"), 10, "Length: 1x");
         return text;
       }(), kBody},
      {"an empty side file", "", kBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are written again for each case, so nothing of the case before is left to
    // influence the answer.
    test::writeFile(data, c.body);
    test::writeFile(DiskCache::headerPathFor(data), c.sideFile);
    EXPECT_FALSE(cache->isFresh(data, kUrl));
    // Validators sent for an unusable entry could bring back a 304, which has no body, and the
    // cache would then have nothing valid to answer with.
    EXPECT_EQ(cache->getConditionalInfo(data, kUrl).etag, "") << "no validators for it either";
  }
}

// An entry made for one set of request headers is asked about with others. Just the headers its
// Vary line names count, and one that was absent when the entry was stored must still be absent.
TEST_F(DiskCacheTest, VaryNamesTheRequestHeadersAnEntryAnswers) {
  auto cache = makeCache(0);
  CacheEntryRecord stored;
  stored.url = kUrl;
  stored.length = std::string(kBody).size();
  stored.savedAt = kNow;
  stored.server.parse("Cache-Control: max-age=600\r\nETag: \"fr\"\r\nVary: Accept-Language, x-level\r\n");
  // Stores fr for Accept-Language and notes that x-level was not sent. X-Other is not named by
  // Vary, so its value must not matter later.
  ASSERT_TRUE(varyOfRequest(stored.server, {"accept-language: fr", "X-Other: 1"}, &stored.varied));
  std::string data = entry("vary/entry.bin", serializeCacheEntry(stored));
  struct Case {
    std::vector<std::string> headers;
    bool answers;
  };
  // Names match in any case and blanks around a value are dropped, so the second case still
  // answers. An added X-Level or a second Accept-Language makes it another request, even though fr
  // is among the values.
  const Case cases[] = {
      {{"Accept-Language: fr"}, true},
      {{"ACCEPT-LANGUAGE:  fr ", "X-Other: 2"}, true},
      {{"Accept-Language: de"}, false},
      {{}, false},
      {{"Accept-Language: fr", "X-Level: 3"}, false},
      {{"Accept-Language: fr", "Accept-Language: de"}, false},
  };
  for (const Case& c : cases) {
    // Joins the headers into a label, so that a failure shows which request it was about.
    std::string all;
    for (const auto& h : c.headers) all += h + "; ";
    SCOPED_TRACE(all);
    EXPECT_EQ(cache->isFresh(data, kUrl, c.headers), c.answers);
    // The validators follow the same rule as freshness: an entry for another variant must not be
    // revalidated, or a 304 would confirm the wrong body.
    EXPECT_EQ(cache->getConditionalInfo(data, kUrl, c.headers).etag.empty(), !c.answers);
  }
}

TEST_F(DiskCacheTest, EverythingIsStaleInMiniGameModeOrWithoutBase) {
  // One second old with 600 allowed, so the record itself is fresh and the refusals below come
  // from the mode, the missing base or the empty path.
  std::string data = entry("a.bin", record("Cache-Control: max-age=600\r\n", 1));
  EXPECT_TRUE(makeCache(0)->isFresh(data, kUrl));
  EXPECT_TRUE(makeCache(2)->isFresh(data, kUrl));
  EXPECT_FALSE(makeCache(1)->isFresh(data, kUrl));
  EXPECT_FALSE(makeCache(0, false)->isFresh(data, kUrl));
  EXPECT_FALSE(makeCache(0)->isFresh("", kUrl));
}

// Reads validators whatever the case of the header names, with outer blanks removed but the quotes
// of the ETag kept, as they are part of its value. A missing entry or a relative path gives empty
// strings and no error.
TEST_F(DiskCacheTest, ConditionalInfoOfAnEntry) {
  auto cache = makeCache(0);
  std::string data = entry("c.bin", record("ETAG:  \"Abc\" \r\nlast-modified: Sun, 06 Aug 2023 10:00:00 GMT\r\n"));
  ConditionalInfo info = cache->getConditionalInfo(data, kUrl);
  EXPECT_EQ(info.etag, "\"Abc\"");
  EXPECT_EQ(info.lastModified, "Sun, 06 Aug 2023 10:00:00 GMT");
  EXPECT_EQ(cache->getConditionalInfo(work_.file("missing.bin"), kUrl).etag, "");
  EXPECT_EQ(cache->getConditionalInfo("relative/c.bin", kUrl).etag, "");
}

TEST_F(DiskCacheTest, SaveHeadersWritesTheRecordAndA304MergesIntoIt) {
  auto cache = makeCache(0);
  // Both the record and the data file are 1000 seconds old, so each update of a time further down
  // can be seen.
  std::string data = entry("h.bin", record("ETag: \"old\"\r\nX-Kept: yes\r\n", 1000), kNow - 1000);
  CacheEntryRecord reply;
  reply.url = kUrl;
  reply.length = std::string(kBody).size();
  reply.savedAt = kNow;
  // Lower case on purpose: it must replace the stored ETag line and not be added beside it.
  reply.server.parse("etag: \"new\"\r\n");

  // A 304 says the stored body still holds, so its headers are laid over the old ones. A line it
  // repeats takes the new value in the old place and spelling, and X-Kept, which it does not
  // mention, stays.
  cache->saveHeaders(data, reply, 304);
  CacheEntryRecord stored;
  ASSERT_TRUE(readCacheEntry(data, &stored));
  EXPECT_EQ(stored.server.serialize(), "ETag: \"new\"\r\nX-Kept: yes\r\n");
  // The renewed save time makes the entry's age start again from zero.
  EXPECT_EQ(stored.savedAt, kNow);
  EXPECT_EQ(modifiedTime(data), kNow) << "a 304 touches the data file";

  // A 200 is a new answer: its headers alone describe it (an old line,
  // such as a max-age the new answer does not give, must not survive).
  setModifiedTime(data, kNow - 1000);
  cache->saveHeaders(data, reply, 200);
  ASSERT_TRUE(readCacheEntry(data, &stored));
  // The lower-case spelling shows that the reply's own line was written and not the old one
  // updated.
  EXPECT_EQ(stored.server.serialize(), "etag: \"new\"\r\n");
  EXPECT_EQ(stored.url, kUrl);
  EXPECT_EQ(stored.length, reply.length);
  EXPECT_EQ(modifiedTime(data), kNow - 1000) << "only a 304 touches the data file";

  // A 304 for an entry without a record keeps nothing.
  std::string bare = work_.file("bare.bin");
  // A body with no side file: the cache does not know which URL it belongs to, so a 304 must not
  // create a record for it.
  test::writeFile(bare, "x");
  cache->saveHeaders(bare, reply, 304);
  EXPECT_FALSE(files_.exists(DiskCache::headerPathFor(bare)));
  // An empty path has no side file to write; the call just has to return.
  cache->saveHeaders("", reply, 200);
}

// The parent folders do not exist, and saving headers must neither create them nor fail loudly.
// The reply is then simply not kept.
TEST_F(DiskCacheTest, UnwritableSideFileIsSkipped) {
  auto cache = makeCache(0);
  CacheEntryRecord reply;
  reply.url = kUrl;
  reply.server.parse("A: b\r\n");
  cache->saveHeaders(work_.file("no/such/folder/x.bin"), reply, 200);
  EXPECT_FALSE(files_.exists(work_.file("no/such/folder/x.bin#header")));
}

// ---- locator ----

TEST_F(DiskCacheTest, BaseUrlAndMakeAbsolute) {
  // The base URL loses its file name, so index.html becomes the folder /g1/, and relative
  // references are joined to that.
  auto cache = makeCache(0);
  EXPECT_EQ(cache->baseUrl(), "http://games.example/g1/");
  EXPECT_EQ(cache->baseCacheDir(), kBaseDir);
  // Covers each form of reference: a leading slash starts at the host, two slashes take just the
  // scheme from the base, and ../ climbs from /g1/ to the root. Leading blanks are dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"res/a.png", "http://games.example/g1/res/a.png"},
      {"  res/a.png", "http://games.example/g1/res/a.png"},
      {"/root.js", "http://games.example/root.js"},
      {"//cdn.example/x.js", "http://cdn.example/x.js"},
      {"https://other.example/y?q=1", "https://other.example/y?q=1"},
      {"../up.js", "http://games.example/up.js"},
      // The page itself, with its file name.
      {"?only=query", "http://games.example/g1/index.html?only=query"},
      {"", "http://games.example/g1/index.html"},
  };
  for (const auto& [reference, absolute] : cases) EXPECT_EQ(cache->makeAbsolute(reference), absolute) << reference;

  // A base without a scheme is no base: it is left empty, and a relative reference then gives an
  // empty string.
  auto noScheme = makeCache(0);
  noScheme->setBaseUrl("index.html");
  EXPECT_EQ(noScheme->baseUrl(), "");
  EXPECT_EQ(noScheme->makeAbsolute("res/a.png"), "");

  auto noBase = makeCache(0, false);
  EXPECT_EQ(noBase->makeAbsolute("res/a.png"), "");
  // An absolute URL needs no base, so it passes through even here.
  EXPECT_EQ(noBase->makeAbsolute("http://x.example/a"), "http://x.example/a");
  ResolvedResource out;
  // A mark to show that a failed resolve leaves the caller's result as it was.
  out.localPath = "untouched";
  EXPECT_FALSE(noBase->resolve("res/a.png", &out));
  EXPECT_EQ(out.localPath, "untouched");
  // An empty reference is refused here, although makeAbsolute turns it into the page's own URL.
  EXPECT_FALSE(cache->resolve("", &out));
  EXPECT_FALSE(cache->resolve("res/a.png", nullptr));
}

// Puts one resource in four places and removes the winner after each lookup, which brings out the
// order: preload folder by full name, preload folder by relative path, bundle assets, cache entry,
// download.
TEST_F(DiskCacheTest, ResolutionOrder) {
  test::TempDir preload;
  // The same resource in every place; each step removes the winner.
  const std::string url = "res/a.png";
  // The preload folder can hold a file under its scheme and host or simply relative to the base;
  // the first form wins when both exist.
  const std::string byName = preload.file(std::string(kBaseDir) + "res/a.png");
  const std::string byRelative = preload.file("res/a.png");
  const std::string asset = bundle_.file("game/res/a.png");
  test::writeFile(byName, "1");
  test::writeFile(byRelative, "2");
  test::writeFile(asset, "4");
  std::string cached = entry(std::string(kBaseDir) + "res/a.png",
                             record("Cache-Control: max-age=600\r\n", 1, "http://games.example/g1/res/a.png"));

  // A new cache for each step is needed, because a cache remembers where it found a URL and would
  // go on naming a file that has been removed.
  auto resolveFresh = [&](int mode) {
    auto cache = makeCache(mode);
    cache->setPreloadDirectory(preload.path().c_str());
    ResolvedResource out;
    EXPECT_TRUE(cache->resolve(url, &out));
    EXPECT_EQ(out.url, "http://games.example/g1/res/a.png");
    return out;
  };

  ResolvedResource r = resolveFresh(0);
  EXPECT_EQ(r.kind, ResourceKind::Preload);
  EXPECT_EQ(r.localPath, byName);
  remove(byName.c_str());
  r = resolveFresh(0);
  EXPECT_EQ(r.kind, ResourceKind::Preload);
  EXPECT_EQ(r.localPath, byRelative);
  remove(byRelative.c_str());

  // Packages come next (see the test below), then the assets.
  r = resolveFresh(0);
  EXPECT_EQ(r.kind, ResourceKind::Assets);
  // An asset's path is relative to the bundle folder, unlike the absolute paths of preload and
  // cache answers.
  EXPECT_EQ(r.localPath, "game/res/a.png");
  remove(asset.c_str());
  r = resolveFresh(0);
  EXPECT_EQ(r.kind, ResourceKind::Cache);
  EXPECT_EQ(r.localPath, cached);
  // Replaces the record with a bare header line, which is not a form the cache takes, so the entry
  // stops answering while its data file remains.
  test::writeFile(DiskCache::headerPathFor(cached), "Cache-Control: no-cache\r\n");
  r = resolveFresh(0);
  EXPECT_EQ(r.kind, ResourceKind::Download);
  EXPECT_EQ(r.localPath, cached) << "a stale entry is downloaded into again";
  remove(cached.c_str());
  r = resolveFresh(0);
  EXPECT_EQ(r.kind, ResourceKind::Download);
  // The target path depends on the URL and not on whether a file is there, so it is the same with
  // the data file gone.
  EXPECT_EQ(r.localPath, cached);
}

// The same name exists in the preload folder, the package and the assets. Mode 0 takes the preload
// file; modes 1 and 2 pass over it and take the package.
TEST_F(DiskCacheTest, PackagesAnswerInEveryModeButAfterThePreloadFolder) {
  ASSERT_TRUE(files_.loadPackage(fixture("zip/plain.zip")));
  test::TempDir preload;
  test::writeFile(preload.file("img/a.png"), "preloaded");
  test::writeFile(bundle_.file("game/img/a.png"), "asset");
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    auto cache = makeCache(mode);
    cache->setPreloadDirectory(preload.path().c_str());
    ResolvedResource out;
    ASSERT_TRUE(cache->resolve("img/a.png", &out));
    if (mode == 0) {
      EXPECT_EQ(out.kind, ResourceKind::Preload);
    } else {
      EXPECT_EQ(out.kind, ResourceKind::Package);
      EXPECT_EQ(out.localPath, "img/a.png");
    }
  }
  // Mode 0 could use the asset here as well, so this answer places packages ahead of the assets.
  auto cache = makeCache(0);
  ResolvedResource out;
  ASSERT_TRUE(cache->resolve("img/a.png", &out));
  EXPECT_EQ(out.kind, ResourceKind::Package) << "without preload folder the package answers";
}

// Both files exist, yet the result is a download: modes 1 and 2 look in neither place.
TEST_F(DiskCacheTest, OtherModesNeverUsePreloadOrAssets) {
  test::TempDir preload;
  test::writeFile(preload.file("res/b.js"), "p");
  test::writeFile(bundle_.file("game/res/b.js"), "a");
  for (int mode : {1, 2}) {
    auto cache = makeCache(mode);
    cache->setPreloadDirectory(preload.path().c_str());
    ResolvedResource out;
    ASSERT_TRUE(cache->resolve("res/b.js", &out));
    EXPECT_EQ(out.kind, ResourceKind::Download) << mode;
  }
}

TEST_F(DiskCacheTest, AssetsRootOption) {
  options_.set("assetsRoot", "web/");
  test::writeFile(bundle_.file("web/res/c.js"), "a");
  auto cache = makeCache(0);
  // The option is removed before the lookup, and the asset is still found below web/. The cache
  // has thus taken the value by the time makeCache returns, and later changes do not reach it.
  options_.remove("assetsRoot");
  ResolvedResource out;
  ASSERT_TRUE(cache->resolve("res/c.js", &out));
  EXPECT_EQ(out.kind, ResourceKind::Assets);
  EXPECT_EQ(out.localPath, "web/res/c.js");
}

// res/dir exists in the preload folder, but as a folder it has no bytes to answer with, so the
// lookup goes on to the download.
TEST_F(DiskCacheTest, PreloadFolderEntryMustBeARegularFile) {
  test::TempDir preload;
  test::writeFile(preload.file("res/dir/inner.txt"), "x");
  auto cache = makeCache(0);
  cache->setPreloadDirectory(preload.path().c_str());
  ResolvedResource out;
  ASSERT_TRUE(cache->resolve("res/dir", &out));
  EXPECT_EQ(out.kind, ResourceKind::Download);
}

// A link in the game's folder is followed only while it stays inside: the
// file system API's own check decides for requests too.
TEST_F(DiskCacheTest, PreloadLinksLeadingOutAreNotFollowed) {
  test::TempDir preload;
  test::TempDir outside;
  // The target really exists, so a refusal comes from where the link leads and not from a missing
  // file.
  test::writeFile(outside.file("secret.txt"), "secret");
  test::writeFile(preload.file("res/real/inner.txt"), "inner");
  // Three links: a folder leading out, a file leading out and a folder that stays inside. The
  // first shows that a link in the middle of a path counts too, not just one at its end.
  ASSERT_EQ(symlink(outside.path().c_str(), preload.file("res/lnk").c_str()), 0);
  ASSERT_EQ(symlink(outside.file("secret.txt").c_str(), preload.file("res/file.txt").c_str()), 0);
  ASSERT_EQ(symlink(preload.file("res/real").c_str(), preload.file("res/within").c_str()), 0);
  struct Case {
    const char* url;
    bool preloaded;
  };
  const Case cases[] = {{"res/lnk/secret.txt", false}, {"res/file.txt", false}, {"res/within/inner.txt", true},
                        {"res/real/inner.txt", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto cache = makeCache(0);
    cache->setPreloadDirectory(preload.path().c_str());
    ResolvedResource out;
    ASSERT_TRUE(cache->resolve(c.url, &out));
    EXPECT_EQ(out.kind == ResourceKind::Preload, c.preloaded);
    // Holds for the refused cases as well: they fall back to a download whose target must not lie
    // in the outside folder.
    EXPECT_EQ(out.localPath.find(outside.path()), std::string::npos);
  }
}

// A relative folder or a null pointer leaves no preload folder set. An absolute one is kept with a
// slash added, so names can be appended directly.
TEST_F(DiskCacheTest, PreloadDirectoryMustBeAbsolute) {
  auto cache = makeCache(0);
  cache->setPreloadDirectory("relative/folder");
  EXPECT_EQ(cache->preloadDirectory(), "");
  cache->setPreloadDirectory(nullptr);
  EXPECT_EQ(cache->preloadDirectory(), "");
  cache->setPreloadDirectory("/abs/folder");
  EXPECT_EQ(cache->preloadDirectory(), "/abs/folder/");
}

TEST_F(DiskCacheTest, CacheNamesOfQueriesAndFolders) {
  test::TempDir preload;
  auto cache = makeCache(0);
  cache->setPreloadDirectory(preload.path().c_str());
  // Longer than the 32 hex digits expected below, so the check can tell a digest from the query
  // copied into the name.
  const std::string query40(40, 'q');
  ResolvedResource out;
  ASSERT_TRUE(cache->resolve("data.json?" + query40, &out));
  // The file name followed by #/ becomes a folder, which holds one file for each different query
  // of the same resource.
  std::string expectedPrefix = work_.path() + "/" + kBaseDir + "data.json#/";
  ASSERT_EQ(out.localPath.compare(0, expectedPrefix.size(), expectedPrefix), 0) << out.localPath;
  std::string digest = out.localPath.substr(expectedPrefix.size());
  EXPECT_EQ(digest.size(), 32u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;

  // The preload folder is searched without the query.
  test::writeFile(preload.file("data2.json"), "p");
  ASSERT_TRUE(cache->resolve("data2.json?v=" + query40, &out));
  EXPECT_EQ(out.kind, ResourceKind::Preload);

  ASSERT_TRUE(cache->resolve("http://games.example/folder/", &out));
  // A URL ending in a slash has no file name, so #index stands in for it.
  EXPECT_EQ(out.localPath, work_.path() + "/http/games.example/folder/#index");

  // URLs that differ only in bytes the preload folder's names escape alike
  // are two cache entries; the preload folder keeps its names.
  ResolvedResource colon, star;
  ASSERT_TRUE(cache->resolve("c/path/a:b", &colon));
  ASSERT_TRUE(cache->resolve("c/path/a*b", &star));
  EXPECT_NE(colon.localPath, star.localPath);
  ASSERT_TRUE(cache->resolve("d?k=a:1", &colon));
  ASSERT_TRUE(cache->resolve("d?k=a*1", &star));
  EXPECT_NE(colon.localPath, star.localPath);
  test::writeFile(preload.file(std::string(kBaseDir) + "pre#0Aload.png"), "p");
  // The leading ./ keeps "pre:" from being read as a URL scheme. The colon is looked up as #0A in
  // the preload folder.
  ASSERT_TRUE(cache->resolve("./pre:load.png", &out));
  EXPECT_EQ(out.kind, ResourceKind::Preload);
}

// Where a URL was found is kept for the run; whether its cache entry may
// answer follows what the entry holds at each lookup.
TEST_F(DiskCacheTest, MemoKeepsWhereAUrlIsFoundAndAsksTheEntryEachTime) {
  // The lookups up to the no-store answer go through this one cache, since it is its memory that
  // is tested.
  auto cache = makeCache(0);
  ResolvedResource out;
  ASSERT_TRUE(cache->resolve("late.js", &out));
  EXPECT_EQ(out.kind, ResourceKind::Download);
  // A bundle file that appears later is not seen for a memoised URL.
  test::writeFile(bundle_.file("game/late.js"), "a");
  ASSERT_TRUE(cache->resolve("late.js", &out));
  EXPECT_EQ(out.kind, ResourceKind::Download);
  const std::string data = out.localPath;
  // A download that the server allows to keep answers the next lookup...
  test::writeFile(data, "downloaded");
  const std::string url = "http://games.example/g1/late.js";
  // The body has to be kBody, because record() notes its length of 11 and an entry of another size
  // is refused.
  test::writeFile(data, kBody);
  test::writeFile(DiskCache::headerPathFor(data), record("Cache-Control: max-age=600\r\n", 0, url));
  ASSERT_TRUE(cache->resolve("late.js", &out));
  EXPECT_EQ(out.kind, ResourceKind::Cache);
  EXPECT_EQ(out.localPath, data);
  // ...until it is too old, or a later answer forbids keeping it.
  test::writeFile(DiskCache::headerPathFor(data), record("Cache-Control: max-age=600\r\n", 601, url));
  // 601 seconds old against 600 allowed. The place is still remembered, but the record is read
  // again and no longer lets the entry answer.
  ASSERT_TRUE(cache->resolve("late.js", &out));
  EXPECT_EQ(out.kind, ResourceKind::Download);
  test::writeFile(DiskCache::headerPathFor(data), record("Cache-Control: no-store\r\n", 0, url));
  ASSERT_TRUE(cache->resolve("late.js", &out));
  EXPECT_EQ(out.kind, ResourceKind::Download);
  // A bundle answer stays a bundle answer.
  auto other = makeCache(0);
  // A new cache has no memory of the URL, so it finds the bundle file that the first one passed
  // over.
  ASSERT_TRUE(other->resolve("late.js", &out));
  EXPECT_EQ(out.kind, ResourceKind::Assets);
  // The remembered answer stays Assets with the file gone: for bundle files existence is not
  // checked again.
  remove(bundle_.file("game/late.js").c_str());
  ASSERT_TRUE(other->resolve("late.js", &out));
  EXPECT_EQ(out.kind, ResourceKind::Assets);
}

// clear() reaches beyond the cache itself: the packages belong to the shared GameFiles, so other
// caches using it lose them too.
TEST_F(DiskCacheTest, ClearForgetsBaseAndPreloadAndClosesPackages) {
  ASSERT_TRUE(files_.loadPackage(fixture("zip/plain.zip")));
  auto cache = makeCache(0);
  cache->setPreloadDirectory("/tmp");
  cache->clear();
  EXPECT_EQ(cache->baseUrl(), "");
  EXPECT_EQ(cache->preloadDirectory(), "");
  EXPECT_EQ(files_.packageCount(), 0u);
}

TEST_F(DiskCacheTest, CharsetAndHeadersJsonOfCachedResponses) {
  auto cache = makeCache(0);
  // Set-Cookie is sent twice to show how a repeated name is joined: a=1, b=2, at the place where
  // it first appeared. The URL, length and save time of the record must stay out of the JSON.
  std::string data = entry(std::string(kBaseDir) + "page.html",
                           record("Content-Type: text/html; charset=GBK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
                                  "Cache-Control: max-age=600\r\n",
                                  1, "http://games.example/g1/page.html"));
  EXPECT_EQ(cache->getCharset("page.html"), "GBK");
  // Only what the server sent, a repeated name joined as a browser does.
  EXPECT_EQ(cache->getHeadersJson("page.html"),
            "{\"Content-Type\":\"text/html; charset=GBK\",\"Set-Cookie\":\"a=1, b=2\",\"Cache-Control\":\"max-age=600\"}");
  // A resource with no stored reply gives an empty object, not an empty string, so the result can
  // still be parsed as JSON.
  EXPECT_EQ(cache->getHeadersJson("absent.html"), "{}");
  EXPECT_EQ(cache->getCharset("absent.html"), "");
  // A package answer has no side file.
  ASSERT_TRUE(files_.loadPackage(fixture("zip/plain.zip")));
  EXPECT_EQ(cache->getHeadersJson("index.html"), "{}");
}

// The files the locator hands out come back to it (a request's listener
// reads the file it was given): they name themselves, never a page URL.
TEST_F(DiskCacheTest, HandedOutFilesResolveToThemselves) {
  test::TempDir preload;
  auto cache = makeCache(0);
  cache->setPreloadDirectory(preload.path().c_str());
  std::string data = entry(std::string(kBaseDir) + "level.json",
                           record("Content-Type: application/json; charset=GBK\r\nCache-Control: max-age=600\r\n", 1,
                                  "http://games.example/g1/level.json"));
  struct Case {
    std::string path;
    bool handedOut;
    ResourceKind kind;
  };
  // A file need not exist to be recognised: the second and third paths name nothing on disk. The
  // kind is compared just for paths that were handed out.
  const Case cases[] = {
      {data, true, ResourceKind::Cache},
      {work_.file("not/yet/downloaded.png"), true, ResourceKind::Cache},
      {preload.file("a/b.png"), true, ResourceKind::Preload},
      {work_.path(), false, ResourceKind::Download},                       // the folder itself
      {work_.file("../outside.txt"), false, ResourceKind::Download},       // climbs out
      {work_.file("a/../../outside.txt"), false, ResourceKind::Download},
      {"/etc/hosts", false, ResourceKind::Download},                       // a root-relative URL
      {"level.json", false, ResourceKind::Download},
  };
  // A path that climbs out of its folder is read as a URL, and a line says
  // why: a file the page expected to read back is then not found.
  std::vector<std::string> lines;
  // The observer adds to lines while the checks read it, so both sides take this lock.
  std::mutex linesMutex;
  // The callback refers to the local lines and linesMutex, so it has to be removed before they go
  // out of scope.
  const int observer = addLogObserver([&](int32_t, std::string_view text) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.emplace_back(text);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ResolvedResource out;
    // Remembers where this case's log lines begin. The lock is released before resolve(), because
    // a line logged during that call makes the observer take the same lock, which cannot be taken
    // twice by one thread.
    const size_t linesBefore = [&] { std::lock_guard<std::mutex> lock(linesMutex); return lines.size(); }();
    ASSERT_TRUE(cache->resolve(c.path, &out));
    {
      std::lock_guard<std::mutex> lock(linesMutex);
      const bool climbs = c.path.find("/../") != std::string::npos;
      bool said = false;
      for (size_t i = linesBefore; i < lines.size(); ++i) {
        said = said || lines[i].find(c.path + " climbs out of its folder") != std::string::npos;
      }
      // Checked both ways: the line must appear for a path that climbs out and must be absent for
      // the others, including a plain root-relative URL.
      EXPECT_EQ(said, climbs);
    }
    if (c.handedOut) {
      EXPECT_EQ(out.localPath, c.path);
      EXPECT_EQ(out.kind, c.kind);
      EXPECT_EQ(out.url, "");
    } else {
      EXPECT_NE(out.localPath, c.path);
      // rfind from position 0 asks whether the URL starts with this prefix; /etc/hosts, for
      // example, becomes a path on the game's host.
      EXPECT_EQ(out.url.rfind("http://games.example/", 0), 0u) << out.url;
    }
  }
  removeLogObserver(observer);
  // The cached response's charset is found from its file too.
  EXPECT_EQ(cache->getCharset(data), "GBK");
  // The file path and the relative URL lead to the same side file, so both give the same charset.
  EXPECT_EQ(cache->getCharset("level.json"), "GBK");
}

}  // namespace
}  // namespace vorel
