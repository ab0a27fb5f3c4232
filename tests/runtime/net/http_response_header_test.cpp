/*
 * Checks how HttpResponseHeader turns header text into an ordered list of name and value entries,
 * and how its getters read dates, stored times, cache directives and the charset from that list.
 * Tests pass text through parsed() and then look at the entries, the serialized text or a getter,
 * so they share no header object. One test changes the TZ environment variable, which belongs to
 * the whole process, and has to put it back. The last test feeds random text in and requires that
 * the serialized form parses back to the same entries.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

#include "runtime/net/disk_cache.h"

namespace vorel {
namespace {

HttpResponseHeader parsed(const std::string& text) {
  HttpResponseHeader headers;
  headers.parse(text);
  return headers;
}

TEST(HttpResponseHeader, ParseSplitsAtCarriageReturnsAndTrims) {
  HttpResponseHeader headers = parsed(
      "Content-Type:  text/html \r\n"
      "no colon here\r\n"
      "\r\n"
      "X-Empty:\r\n"
      "Set-Cookie: a=1\r\n"
      "set-cookie: b=2\r\n"
      "Trailing: ignored without a carriage return");
  // Four of the seven lines count: the one without a colon, the blank one and the one with no
  // carriage return at its end are dropped. The size is asserted because the next lines index the
  // list.
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers.entries()[0], (HttpResponseHeader::Entry{"Content-Type", "text/html"}));
  EXPECT_EQ(headers.entries()[1], (HttpResponseHeader::Entry{"X-Empty", ""}));
  // Lookup ignores case and returns the first of two entries with the same name, so "b=2" is not
  // seen here.
  EXPECT_EQ(headers.get("SET-COOKIE"), "a=1");
  EXPECT_FALSE(headers.has("Trailing"));
  // A second parse starts from an empty list.
  headers.parse("A: 1\r\n");
  EXPECT_EQ(headers.size(), 1u);
}

TEST(HttpResponseHeader, SetReplacesFirstMatchAndRemoveKeepsOrder) {
  HttpResponseHeader headers = parsed("A: 1\r\nB: 2\r\nb: 3\r\nC: 4\r\n");
  // Only the value of the first match changes: the entry keeps its place and its spelling "B", and
  // the later "b: 3" stays as it was.
  headers.set("b", std::string_view("20"));
  EXPECT_EQ(headers.serialize(), "A: 1\r\nB: 20\r\nb: 3\r\nC: 4\r\n");
  // remove() also takes out just the first match, so "b: 3" survives and is now the entry a lookup
  // of "B" finds.
  headers.remove("B");
  EXPECT_EQ(headers.serialize(), "A: 1\r\nb: 3\r\nC: 4\r\n");
  headers.set("D", std::string_view("5"));
  EXPECT_EQ(headers.serialize(), "A: 1\r\nb: 3\r\nC: 4\r\nD: 5\r\n");
  headers.remove("missing");
  EXPECT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers.get("a", false), "1");
  headers.set("E", std::string_view("MiXeD"));
  // With true as the second argument the value comes back in lower case.
  EXPECT_EQ(headers.get("e", true), "mixed");
}

TEST(HttpResponseHeader, MergeOverwritesAndAppends) {
  HttpResponseHeader stored = parsed("ETag: \"old\"\r\nDate: x\r\nVorel-Response-Code: 301\r\n");
  HttpResponseHeader fresh = parsed("etag: \"new\"\r\nCache-Control: max-age=5\r\n");
  // "etag" matches "ETag" without regard to case, so its value is replaced in place under the
  // stored spelling. Cache-Control has no match and goes to the end, and entries the fresh list
  // lacks are kept.
  stored.merge(fresh);
  EXPECT_EQ(stored.serialize(),
            "ETag: \"new\"\r\nDate: x\r\nVorel-Response-Code: 301\r\nCache-Control: max-age=5\r\n");
}

// A JSON object keeps one member per name: a header sent twice (in any
// case) is one member, "one, two", as a browser combines them.
TEST(HttpResponseHeader, JsonJoinsRepeatedNamesAndEscapes) {
  EXPECT_EQ(HttpResponseHeader().toJson(), "{}");
  HttpResponseHeader headers =
      parsed("X-Two: one\r\nSet-Cookie: a=1\r\nx-two: two\r\nSet-Cookie: b=\"2\"\r\nX-Path: c:\\d\r\n");
  // The joined member stands where the name first occurred and keeps that spelling. Quotes and
  // backslashes in values are escaped, so the text c:\d becomes c:\\d in the JSON.
  EXPECT_EQ(headers.toJson(),
            "{\"X-Two\":\"one, two\",\"Set-Cookie\":\"a=1, b=\\\"2\\\"\",\"X-Path\":\"c:\\\\d\"}");
  EXPECT_EQ(parsed("Location: http://a/b\r\n").getLocation(), "http://a/b");
}

TEST(HttpResponseHeader, HttpDatesParseInEveryCommonForm) {
  const int64_t expected = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  // The three forms name one instant. The second has a two-digit year, and 94 must be read as
  // 1994.
  for (const char* date : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994 GMT"}) {
    SCOPED_TRACE(date);
    auto parsedDate = parsed(std::string("Date: ") + date + "\r\n").getDate();
    ASSERT_TRUE(parsedDate.has_value());
    EXPECT_EQ(*parsedDate, expected);
  }
  // Text that is no date, an empty value and an absent header all give an empty optional, so a
  // caller can tell them from a real time of 0.
  EXPECT_FALSE(parsed("Date: not a date at all\r\n").getDate().has_value());
  EXPECT_FALSE(parsed("Date:\r\n").getDate().has_value());
  EXPECT_FALSE(parsed("").getExpires().has_value());
  EXPECT_EQ(parsed("Expires: Sun, 06 Nov 1994 09:49:37 GMT\r\n").getExpires().value_or(0), expected + 3600);
  EXPECT_EQ(parsed("Last-Modified: Sun, 06 Nov 1994 07:49:37 GMT\r\n").getLastModified().value_or(0),
            expected - 3600);
}

TEST(HttpResponseHeader, MalformedHttpDatesAreRefused) {
  const char* dates[] = {
      "Sun, 32 Nov 1994 08:49:37 GMT",  // no such day
      "Sun, 06 Foo 1994 08:49:37 GMT",  // no such month
      "Sun, 06 Nov 1994 25:49:37 GMT",  // no such hour
      "Sun, 06 Nov 1994 08:60:37 GMT",  // no such minute
      "Sun, 06 Nov 1994 08:49:37 xyz",  // no such zone
      "1994-11-06T08:49:37Z",           // not a form HTTP allows
      "784111777",
  };
  for (const char* date : dates) {
    SCOPED_TRACE(date);
    EXPECT_FALSE(parsed(std::string("Date: ") + date + "\r\n").getDate().has_value());
    EXPECT_FALSE(parsed(std::string("Expires: ") + date + "\r\n").getExpires().has_value());
  }
}

// The browser reads a date written without a zone as UTC, whatever the
// machine's zone is.
TEST(HttpResponseHeader, DateWithoutZoneIsUtcInAnyLocalZone) {
  const char* previous = getenv("TZ");
  // The value is copied before setenv(), which may invalidate the pointer getenv() returned.
  // Afterwards the pointer serves only to tell whether TZ was set at all.
  std::string saved = previous ? previous : "";
  // In POSIX notation "UTC+02" lies two hours behind UTC. A date wrongly read as local time would
  // come out 7,200 seconds too late, as 784118977.
  setenv("TZ", "UTC+02", 1);
  tzset();
  auto date = parsed("Date: Sun, 06 Nov 1994 08:49:37\r\n").getDate();
  auto lastModified = parsed("Last-Modified: Sunday, 06-Nov-94 08:49:37\r\n").getLastModified();
  if (previous) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(date.value_or(0), 784111777);
  EXPECT_EQ(lastModified.value_or(0), 784111777);
}

TEST(HttpResponseHeader, OwnTimeLines) {
  HttpResponseHeader headers = parsed("Vorel-Response-Time: 1700000000\r\nVorel-Save-Time: 1700000005\r\n");
  EXPECT_EQ(headers.getResponseTime().value_or(0), 1700000000);
  EXPECT_EQ(headers.getSaveTime().value_or(0), 1700000005);
  EXPECT_FALSE(parsed("Vorel-Save-Time:\r\n").getSaveTime().has_value());
}

TEST(HttpResponseHeader, StoredNumbersOutOfRangeCountAsMissing) {
  // Side files are read back from disk and may have been altered.
  const char* badTimes[] = {"9223372036854775807", "99999999999999999999999", "-5", "12abc", "0x10", "253402300800"};
  for (const char* value : badTimes) {
    SCOPED_TRACE(value);
    std::string text = std::string("Vorel-Save-Time: ") + value + "\r\nVorel-Response-Time: " + value + "\r\n";
    EXPECT_FALSE(parsed(text).getSaveTime().has_value());
    EXPECT_FALSE(parsed(text).getResponseTime().has_value());
  }
  EXPECT_EQ(parsed("Vorel-Save-Time: 253402300799\r\n").getSaveTime().value_or(0), 253402300799);
}

struct CacheControlCase {
  const char* headers;
  uint32_t flags;
  int32_t maxAge;
  bool hasDirectives;
};

TEST(HttpResponseHeader, CacheControlDirectives) {
  const CacheControlCase cases[] = {
      {"", 0, 0, false},
      {"Cache-Control: max-age=60\r\n", CacheControl::kMaxAge, 60, true},
      {"Cache-Control: public, MAX-AGE = 120 , must-revalidate\r\n",
       CacheControl::kMaxAge | CacheControl::kMustRevalidate, 120, true},
      {"Cache-Control: max-age=-5\r\n", CacheControl::kMaxAge, 0, true},
      {"Cache-Control: max-age=99999999999\r\n", CacheControl::kMaxAge, 2147483647, true},
      {"Cache-Control: max-age\r\n", 0, 0, true},
      {"Cache-Control: no-cache, no-store\r\n", CacheControl::kNoCache | CacheControl::kNoStore, 0, true},
      {"Cache-Control: no-cache-please, max-ages=4\r\n", 0, 0, true},
      {"Pragma: No-Cache\r\n", CacheControl::kPragmaNoCache, 0, true},
      {"Pragma: other\r\n", 0, 0, true},
      {"Pragma: no-cache\r\nCache-Control: max-age=600\r\n", CacheControl::kMaxAge, 600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    // Starting from the opposite of the expected answer makes the test fail if getCacheControl()
    // leaves the flag unwritten.
    bool has = !c.hasDirectives;
    CacheControl control = parsed(c.headers).getCacheControl(&has);
    EXPECT_EQ(control.flags, c.flags);
    if (c.flags & CacheControl::kMaxAge) {
      EXPECT_EQ(control.maxAge, c.maxAge);
    }
    EXPECT_EQ(has, c.hasDirectives);
  }
}

TEST(HttpResponseHeader, CharsetParameter) {
  // Spaces around the equals sign go and the parameter name may have any case, but quotes stay
  // part of the result.
  const std::pair<const char*, const char*> cases[] = {
      {"Content-Type: text/html; charset=GBK\r\n", "GBK"},
      {"Content-Type: text/html;charset = utf-8 \r\n", "utf-8"},
      {"Content-Type: text/html; level=1; CHARSET=\"latin1\"\r\n", "\"latin1\""},
      {"Content-Type: text/html\r\n", ""},
      {"Content-Type: text/html; charsets=x\r\n", ""},
      {"", ""},
  };
  for (const auto& [headers, charset] : cases) {
    SCOPED_TRACE(headers);
    EXPECT_EQ(parsed(headers).getCharset(), charset);
  }
}

TEST(HttpResponseHeader, ArbitraryTextParsesWithoutHarm) {
  // The fixed seed makes every run produce the same texts, so a failure can be repeated.
  std::mt19937 random(99);
  const char alphabet[] = "abc:;=, \r\n\"-0123456789CcMmAaXxGT";
  for (int round = 0; round < 500; ++round) {
    std::string text;
    size_t length = random() % 200;
    // Subtracting 1 keeps the terminating null of the array out of the choice.
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
    HttpResponseHeader headers;
    // The whole text goes in as a single line first. parse() then starts from an empty list, so
    // the round trip below covers only what parse() made.
    headers.addLine(text);
    headers.parse(text);
    bool has = false;
    headers.getCacheControl(&has);
    headers.getCharset();
    headers.getDate();
    // What is serialised parses back to the same list.
    HttpResponseHeader again;
    again.parse(headers.serialize());
    ASSERT_EQ(again.size(), headers.size()) << text;
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again.entries()[i], headers.entries()[i]) << text;
  }
}

}  // namespace
}  // namespace vorel
