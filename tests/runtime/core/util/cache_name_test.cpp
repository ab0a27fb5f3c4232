/*
 * Checks how a URL becomes the relative file names under which its content is cached. The tests
 * parse a text with Url, pass it to cacheNameForUrl and look at three strings of the result: the
 * name, the name without its query, and the entry name. Tables pin exact spellings, because a
 * changed spelling would no longer find what is already stored. Other tests check properties over
 * awkward URLs: no component climbs out of the folder, and no two listed URLs share an entry name.
 * The folder part is then cut from the name without query by cacheDirForUrl.
 */
#include "runtime/core/util/cache_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/core/util/md5.h"

using namespace vorel;

// A refused character becomes "#0" and the hex digit of its low four bits: ':' is 0x3A, so
// "Host:8080" gives "host#0A8080". Dots and spaces are escaped at the ends of a component but kept
// inside it, as "a.b" and "a b" show. "#/" starts the query, "#null" stands for an empty query,
// "#index" for an empty last component and a lone "#" for an empty one in the middle. The fragment
// is dropped.
TEST(CacheName, NamesOfUrls) {
  struct Case {
    std::string url;
    std::string name;
    std::string withoutQuery;
  };
  // Forty bytes is too long for a query to be kept as it stands, so the expected name holds its
  // digest.
  const std::string longQuery(40, 'q');
  const Case cases[] = {
      {"http://h", "http/h/#index", "http/h/#index"},
      {"http://Host:8080/a/b.png?v=1", "http/host#0A8080/a/b.png#/v=1", "http/host#0A8080/a/b.png"},
      {"https://h/dir/", "https/h/dir/#index", "https/h/dir/#index"},
      {"https://h/p?", "https/h/p#/#null", "https/h/p"},
      {"http://h?x=1", "http/h/#index#/x=1", "http/h/#index"},
      {"http://h//a", "http/h/#/a", "http/h/#/a"},
      {"http://h/.hidden/a.b/c", "http/h/#0Ehidden/a.b/c", "http/h/#0Ehidden/a.b/c"},
      {"http://h/x?a/b:c*d", "http/h/x#/a#0Fb#0Ac#0Ad", "http/h/x"},
      {"http://h/x?" + longQuery, "http/h/x#/" + md5HexString(longQuery), "http/h/x"},
      {"http://h./x", "http/h#0E/x", "http/h#0E/x"},
      {"http://h/a b/ c /d ", "http/h/a b/#00c#00/d#00", "http/h/a b/#00c#00/d#00"},
      {"http://h/x#frag", "http/h/x", "http/h/x"},
      {"http://h/\xE4\xB8\xAD.png", "http/h/\xE4\xB8\xAD.png", "http/h/\xE4\xB8\xAD.png"},
      {"http://h/a\"<>|\\b", "http/h/a#02#0C#0E#0C#0Cb", "http/h/a#02#0C#0E#0C#0Cb"},
      {"http://h/a\x01\x7F" "b", "http/h/a#01#0Fb", "http/h/a#01#0Fb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CacheName n = cacheNameForUrl(Url(c.url));
    EXPECT_EQ(n.name, c.name);
    EXPECT_EQ(n.nameWithoutQuery, c.withoutQuery);
  }
}

// Both sides of the limit: 31 bytes are copied into the name, 32 bytes are replaced by their MD5
// in hex.
TEST(CacheName, QueryOf31And32Bytes) {
  std::string q31(31, 'a'), q32(32, 'a');
  EXPECT_EQ(cacheNameForUrl(Url("http://h/x?" + q31)).name, "http/h/x#/" + q31);
  EXPECT_EQ(cacheNameForUrl(Url("http://h/x?" + q32)).name, "http/h/x#/" + md5HexString(q32));
}

// "1abc:x" counts as having no scheme because a scheme cannot begin with a digit. Callers get two
// empty strings and must test for them before building a path.
TEST(CacheName, UrlWithoutSchemeHasNoName) {
  for (const char* text : {"index.html", "1abc:x", "", "//h/x"}) {
    CacheName n = cacheNameForUrl(Url(text));
    EXPECT_EQ(n.name, "") << text;
    EXPECT_EQ(n.nameWithoutQuery, "") << text;
  }
}

TEST(CacheName, NamesNeverLeaveTheCacheFolder) {
  // Whatever the URL, no component of the name is "." or "..", none is
  // empty, and the name is relative.
  for (const char* text : {"http://../../etc/passwd", "http://h/../../x", "http://h/./a/..", "http://./x",
                           "http://h//../..//x", "http://h/ ../. /x", "http://h/a/.../b", "..://h/x"}) {
    SCOPED_TRACE(text);
    CacheName n = cacheNameForUrl(Url(text));
    // A URL may have no name at all, and an empty name has no first character or component to look
    // at.
    if (n.name.empty()) continue;
    EXPECT_NE(n.name[0], '/');
    size_t start = 0;
    // The loop leaves only after the checks, so the last component, which has no '/' behind it, is
    // tested too.
    while (true) {
      size_t slash = n.name.find('/', start);
      std::string component = n.name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      EXPECT_NE(component, ".");
      EXPECT_NE(component, "..");
      EXPECT_FALSE(component.empty());
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
}

TEST(CacheDir, FolderPartOfTheNameWithoutQuery) {
  struct Case {
    std::string url;
    std::string dir;
  };
  for (const Case& c : {Case{"http://Host:8080/a/b.png?v=1", "http/host#0A8080/a/"}, Case{"http://h", "http/h/"},
                        Case{"https://h/dir/x.js", "https/h/dir/"}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(cacheDirForUrl(cacheNameForUrl(Url(c.url))), c.dir);
  }
  // A name without any '/' has no folder part, so the result is empty.
  EXPECT_EQ(cacheDirForUrl(CacheName{"a", "noslash"}), "");
}

TEST(CacheName, EntryNamesAreOnePerUrl) {
  // URLs whose preload names meet (the low four bits of ':' and '*', of
  // '/' and '?' in a query, of ' ' and '0x10') get entry names of their own.
  const char* const urls[] = {"http://h/c/path/a:b", "http://h/c/path/a*b", "http://h/x?k=a:1", "http://h/x?k=a*1",
                              "http://h/x?a/b",      "http://h/x?a?b",      "http://h/ a",      "http://h/\x10" "a",
                              "http://h:80/x",       "http://h/x?",         "http://h/x"};
  std::set<std::string> names;
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    const std::string name = cacheNameForUrl(Url(url)).entryName;
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(names.insert(name).second) << name << " is another URL's entry name";
  }
  // Entry names keep both hex digits after "#x", so ':' (#x3A) and '*' (#x2A) stay apart where the
  // preload name writes #0A for both.
  EXPECT_EQ(cacheNameForUrl(Url("http://Host:8080/a/.b?v=a:1")).entryName, "http/host#x3A8080/a/#x2Eb#/v=a#x3A1");
}

TEST(CacheName, EntryNameIsThePreloadNameWhereNothingIsEscaped) {
  // Entries stored under such a name before keep their name; where the
  // two differ the entry name holds "#x", which no earlier name can.
  for (const char* url : {"http://h/a/b.png?v=1", "https://h/dir/", "http://h//a", "http://h/x?" "0123456789012345678901234567890123456789"}) {
    CacheName n = cacheNameForUrl(Url(url));
    EXPECT_EQ(n.entryName, n.name) << url;
  }
  for (const char* url : {"http://h/a:b", "http://h/.x", "http://h/x?a/b"}) {
    CacheName n = cacheNameForUrl(Url(url));
    EXPECT_NE(n.entryName.find("#x"), std::string::npos) << url;
    EXPECT_EQ(n.name.find("#x"), std::string::npos) << url;
  }
}
