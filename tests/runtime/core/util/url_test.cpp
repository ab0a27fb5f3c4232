/*
 * Runs Url and the free path helpers over tables of texts and compares what comes out. The tests
 * read a Url through part(), which turns a null part into the text "<absent>", so a part that is
 * missing and one that is there but empty stay apart. Most tests parse one text and check its
 * parts or toString(); the value tests copy and move a Url and then change the source, and the
 * resolve tests join a reference to a base. SCOPED_TRACE names the failing row where a table is
 * walked with several checks.
 */
#include "runtime/core/util/url.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace vorel;

namespace {

// A part as text, or "<absent>".
std::string part(const char* p) { return p ? std::string(p) : std::string("<absent>"); }

// Owns copies of the texts, so it stays valid when the Url it was read from changes. Table rows
// fill it by position, so the order of the fields matters.
struct Parts {
  std::string scheme, host, path, query, fragment;
};

Parts partsOf(const Url& u) {
  return {part(u.scheme()), part(u.host()), part(u.path()), part(u.query()), part(u.fragment())};
}

void expectParts(const Url& u, const Parts& want) {
  Parts got = partsOf(u);
  EXPECT_EQ(got.scheme, want.scheme);
  EXPECT_EQ(got.host, want.host);
  EXPECT_EQ(got.path, want.path);
  EXPECT_EQ(got.query, want.query);
  EXPECT_EQ(got.fragment, want.fragment);
}

// Must equal the text part() gives for null, or the rows with an absent part fail.
const std::string A = "<absent>";

}  // namespace

TEST(UrlParse, SplitsItsParts) {
  struct Case {
    std::string text;
    Parts parts;
  };
  const Case cases[] = {
      {"  HTTP://HoSt:80/a/./b/../c?x=1#frag", {"http", "host:80", "a/c", "x=1", "frag"}},
      {"http://User:PW@HoSt/x", {"http", "User:PW@host", "x", A, A}},
      {"https://h/p?", {"https", "h", "p", "", A}},
      {"http://h?x=1", {"http", "h", A, "x=1", A}},
      {"http://h/x?a/b#c?d", {"http", "h", "x", "a/b", "c?d"}},
      {"http://h", {"http", "h", A, A, A}},
      {"http://h/", {"http", "h", "", A, A}},
      {"file:///sdcard/a.js", {"file", "", "sdcard/a.js", A, A}},
      {"data:image/png;base64,AAAA", {"data", "image", "png;base64,AAAA", A, A}},
      {"a+b-c.d://h/x", {"a+b-c.d", "h", "x", A, A}},
      {"\t\n http://h/x", {"http", "h", "x", A, A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expectParts(Url::parse(c.text), c.parts);
  }
}

TEST(UrlParse, TextsWithoutAValidSchemeHaveNone) {
  struct Case {
    std::string text;
    std::string host;  // the unsplit rest after ':' or <absent>
  };
  // A scheme that starts with a digit or holds a blank or "_" is refused. The text after ':' then
  // loses its leading "//" and stays whole in the host, so even the "?e" of the last row is not
  // split off.
  const Case cases[] = {
      {"index.html", A},  // no ':' at all: every part absent
      {"1abc:x", "x"},
      {":x/y", "x/y"},
      {"ht tp://h/a", "h/a"},
      {"", A},
      {"   ", A},
      {"h_t://q/w?e", "q/w?e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Url u = Url::parse(c.text);
    EXPECT_FALSE(u.hasScheme());
    EXPECT_EQ(part(u.host()), c.host);
    EXPECT_EQ(u.path(), nullptr);
    EXPECT_EQ(u.query(), nullptr);
    EXPECT_EQ(u.fragment(), nullptr);
  }
}

TEST(UrlParse, RemovesDotSegments) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // A ".." or "." at the end leaves the directory with its slash: "a/b/.." gives "a/". A ".." with
  // nothing left to remove is dropped, so "a/../../../b" gives "b". Dots that are part of a longer
  // name, as in "..a", are kept.
  for (Case c : {Case{"a/b/../c", "a/c"}, Case{"a/./b", "a/b"}, Case{"a/b/..", "a/"}, Case{"a/.", "a/"},
                 Case{"../x", "x"}, Case{"..", ""}, Case{".", ""}, Case{"..a/.x/b..", "..a/.x/b.."},
                 Case{"a/b/c/../../d", "a/d"}, Case{"a/../../../b", "b"}, Case{"./a/./", "a/"}}) {
    SCOPED_TRACE(c.path);
    Url u = Url::parse(std::string("http://h/") + c.path);
    EXPECT_EQ(part(u.path()), c.expected);
  }
}

TEST(UrlParse, StopsAtAnEmbeddedNul) {
  // The length is given because the constructor without it would stop at the NUL itself. Ten
  // characters come before the NUL, and the "/../b" behind it must not act on the path.
  Url u = Url::parse(std::string("http://h/a\0/../b", 16));
  EXPECT_EQ(part(u.path()), "a");
  EXPECT_EQ(u.textLength(), 10u);
}

TEST(UrlParse, DefaultIsEmpty) {
  Url u;
  EXPECT_FALSE(u.hasScheme());
  expectParts(u, {A, A, A, A, A});
  EXPECT_EQ(u.textLength(), 0u);
  EXPECT_EQ(u.toString(), "/");
}

TEST(UrlValue, CopiesPointIntoTheirOwnText) {
  Url original("http://h/a/b?q#f");
  Url copy(original);
  Url assigned;
  assigned = original;
  // Changing the source after the copies are made shows up a copy whose parts still point into the
  // original's text.
  original.assign("ftp://other/z");  // the old text is gone
  for (const Url* u : {&copy, &assigned}) {
    expectParts(*u, {"http", "h", "a/b", "q", "f"});
    EXPECT_NE(u->host(), original.host());
  }
  Url moved(std::move(copy));
  expectParts(moved, {"http", "h", "a/b", "q", "f"});
  Url self("http://s/x");
  const Url& alias = self;
  // An assignment that dropped its old text before copying would lose the parts here.
  self = alias;
  expectParts(self, {"http", "s", "x", A, A});
}

TEST(UrlToString, WritesSchemeHostPathQuery) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The fragment is left out. An absent path is written as "/", also ahead of a query, and an
  // empty query keeps its "?".
  for (Case c : {Case{"http://HoSt", "http://host/"}, Case{"http://h/a/b?x=1#frag", "http://h/a/b?x=1"},
                 Case{"https://h/p?", "https://h/p?"}, Case{"http://h/", "http://h/"},
                 Case{"http://h?q", "http://h/?q"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Url::parse(c.text).toString(), c.expected);
  }
}

TEST(UrlRemoveLastPathSegment, CutsToTheDirectory) {
  struct Case {
    const char* text;
    const char* path;
  };
  // The cut is made after the path's last slash. "c.js" holds none, as the leading slash is not
  // part of the path, so the whole path becomes absent.
  for (Case c : {Case{"http://h/a/b/c.js", "a/b/"}, Case{"http://h/c.js", "<absent>"}, Case{"http://h", "<absent>"},
                 Case{"http://h/a/", "a/"}}) {
    SCOPED_TRACE(c.text);
    Url u(c.text);
    u.removeLastPathSegment();
    EXPECT_EQ(part(u.path()), c.path);
  }
}

TEST(UrlResolve, AgainstAnEntryPage) {
  const std::string base = "http://h/d/p.html?b=1#top";
  struct Case {
    const char* reference;
    const char* expected;
  };
  // A relative path replaces what follows the last slash of "d/p.html": "../x.png" becomes
  // "d/../x.png" and then "x.png". "?a=1" keeps the page and replaces the query, while "#frag" and
  // the empty reference keep "b=1" too. "//cdn" takes only the scheme from the base.
  for (Case c : {Case{"img/a.png", "http://h/d/img/a.png"}, Case{"../x.png", "http://h/x.png"},
                 Case{"/y.js", "http://h/y.js"}, Case{"//cdn/z.js", "http://cdn/z.js"},
                 Case{"https://o/q", "https://o/q"}, Case{"?a=1", "http://h/d/p.html?a=1"},
                 Case{"#frag", "http://h/d/p.html?b=1"}, Case{"  sub/./c.js", "http://h/d/sub/c.js"},
                 Case{"", "http://h/d/p.html?b=1"}, Case{"../../../../up", "http://h/up"},
                 Case{"?", "http://h/d/p.html?"}, Case{"sub?a=1#x", "http://h/d/sub?a=1"},
                 Case{"//CDN.Example/Z.js", "http://cdn.example/Z.js"}}) {
    SCOPED_TRACE(c.reference);
    Url u = Url::resolve(base, c.reference);
    EXPECT_TRUE(u.hasScheme());
    EXPECT_EQ(u.toString(), c.expected);
  }
}

TEST(UrlResolve, BaseWithoutSchemeGivesThatBase) {
  Url u = Url::resolve("index.html", "a.js");
  EXPECT_FALSE(u.hasScheme());
  Url v = Url::resolve("", "/x");
  EXPECT_FALSE(v.hasScheme());
}

TEST(UrlResolve, BrokenAndHugeInputsStaySafe) {
  std::string huge(1 << 20, 'a');
  Url u = Url::resolve("http://h/d/", huge);
  EXPECT_EQ(u.toString().size(), std::string("http://h/d/").size() + huge.size());
  std::string manyDots;
  for (int i = 0; i < 10000; ++i) manyDots += "../";
  // Far more ".." than the base has directories: the surplus is dropped at the root.
  EXPECT_EQ(Url::resolve("http://h/a/b/c", manyDots + "x").toString(), "http://h/x");
  for (const char* broken : {":", "::::", "http:", "http:/", "http://", "?#", "#", "?", "@", "http://@/"}) {
    SCOPED_TRACE(broken);
    Url parsed(broken);
    (void)parsed.toString();
    Url resolved = Url::resolve("http://h/d/p", broken);
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(resolved.toString().rfind("http", 0), 0u);
  }
}

TEST(UrlHelpers, IsHttpUrl) {
  struct Case {
    const char* text;
    bool expected;
  };
  // The whole "://" is needed, but nothing has to follow it. Leading blanks are not skipped here,
  // unlike in Url::parse.
  for (Case c : {Case{"http://x", true}, Case{"HTTPS://x", true}, Case{"HtTp://", true}, Case{"http:/x", false},
                 Case{"ftp://x", false}, Case{"", false}, Case{" http://x", false}}) {
    EXPECT_EQ(isHttpUrl(c.text), c.expected) << c.text;
  }
}

TEST(UrlHelpers, FileNameAndExtension) {
  struct Case {
    const char* path;
    const char* name;
    const char* extension;
  };
  // The name is what follows the last slash, so a path without a slash gives an empty name. The
  // extension starts at the last dot of the last segment: the dot in "a.b/c" belongs to the folder
  // and does not count.
  for (Case c : {Case{"a/b/c.png", "c.png", ".png"}, Case{"c.tar.gz", "", ".gz"}, Case{"a/b/", "", ""},
                 Case{"a.b/c", "c", ""}, Case{"/x", "x", ""}, Case{"", "", ""}, Case{"a/.hidden", ".hidden", ".hidden"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(getFileName(c.path), c.name);
    const char* ext = getFileExtension(c.path);
    EXPECT_STREQ(ext, c.extension);
    // The result points into the given text.
    EXPECT_GE(ext, c.path);
    // The end itself is allowed: an empty extension is the text's own closing NUL.
    EXPECT_LE(ext, c.path + strlen(c.path));
  }
}
