// The resource, request and file functions of vorel_native that need no
// server: method codes and request bodies, readResource on local files and
// packages, loadArchive, require and requireSource, the argument rules of
// the request functions, and web storage reached through vorel_native.

#include "runtime/bindings/native_resource_functions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "runtime/storage/local_storage.h"
#include "runtime/net/network.h"
#include "tests/runtime/bindings/native_test_support.h"
#include "tests/support/zip_writer.h"

namespace vorel {
namespace {

using test::NativeFunctionTest;

// Matching takes the whole name without regard to case: "ge", "gett" and "connects" each miss a
// known name by a letter or so and get 7, the same code as "Patch" and the empty string.
TEST(RequestMethodCode, NamesMapIgnoringCase) {
  const std::pair<const char*, int32_t> cases[] = {
      {"get", 0}, {"GET", 0}, {"Get", 0}, {"post", 4}, {"POST", 4}, {"head", 3}, {"HEAD", 3},
      {"put", 6}, {"Put", 6}, {"Patch", 7}, {"", 7}, {"gett", 7}, {"ge", 7}, {"undefined", 7},
      {"delete", 8}, {"DELETE", 8}, {"options", 9}, {"Options", 9}, {"trace", 10}, {"TRACE", 10},
      {"connect", 11}, {"CONNECT", 11}, {"connects", 7},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(requestMethodCode(name), code) << name;
}

class RequestBodyTest : public NativeFunctionTest {};

// Each script value goes through requestBodyFromValue and the resulting bytes are compared.
// Strings turn into UTF-8, buffers and typed arrays give their raw bytes, and the other values
// tried here, a plain array and an object with a length among them, give an empty body.
TEST_F(RequestBodyTest, BodiesComeFromStringsAndByteArrays) {
  start();
  struct Case {
    const char* value;
    // A std::string with its own length, because the expected bytes may hold zeros: the float case
    // starts with two, and a plain C string would end there.
    std::string bytes;
  };
  // The subarray case shows that a view's offset and length count: elements 1 and 2 of the five
  // give 02 03, not the whole buffer. The Float32Array and Uint16Array cases expect little-endian
  // memory, so 0x4241 lies as 41 42, which reads "AB".
  const Case cases[] = {
      {"'hello'", "hello"},
      {"'a\\u0000b'", "a"},  // up to the first NUL
      {"'\\u00e9'", "\xC3\xA9"},
      {"''", ""},
      {"new Float32Array([1, 2, 3, 4])", std::string("\x00\x00\x80\x3f\x00\x00\x00\x40\x00\x00\x40\x40\x00\x00\x80\x40", 16)},
      {"new Uint8Array([1, 2, 3, 4, 5]).subarray(1, 3)", std::string("\x02\x03", 2)},
      {"new Uint16Array([0x4241]).buffer", "AB"},
      {"42", ""},
      {"({length: 3})", ""},
      {"[1, 2, 3]", ""},
      {"null", ""},
      {"undefined", ""},
  };
  for (const Case& c : cases) {
    ScriptValue v = context->scriptEngine->evaluateScript(c.value, "body.js");
    // Stops the test here, since the next step takes the raw value out of the result.
    ASSERT_EQ(v.kind(), kScriptRaw) << c.value;
    ByteBuffer body = requestBodyFromValue(ctx(), v.rawValue());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()), body.size()), c.bytes) << c.value;
  }
  // A null reference, meaning no value at all, is distinct from the script's own null in the table
  // and also gives an empty body.
  EXPECT_TRUE(requestBodyFromValue(ctx(), nullptr).empty());
}

// readResource(path, callback, bytes flag, asynchronous) on local files:
// the callback hears onSuccess(data) or onError("").
class ReadResourceTest : public NativeFunctionTest {
 protected:
  // The path is pasted into a single-quoted script literal, so it must hold no quote or backslash.
  // The read is synchronous, so the callback has already run when the closing expression `heard`
  // becomes the result. `heard` stays a global that later scripts can inspect.
  std::string read(const std::string& path, int flag) {
    // The starting 'nothing' tells a callback that never ran from one that got null. The error
    // form adds the argument's type, so an empty string gives "error:[]:string" while a missing
    // argument would give "error:[undefined]:undefined".
    return eval("var heard = 'nothing'; vorel_native.readResource('" + path +
                "', {onSuccess: function (d) {"
                "  heard = d === null ? 'null' : d instanceof ArrayBuffer ?"
                "    'bytes:' + Array.prototype.join.call(new Uint8Array(d), ' ') : 'text:' + d; },"
                " onError: function (e) { heard = 'error:[' + e + ']:' + typeof e; }}, " +
                std::to_string(flag) + ", false); heard");
  }
};

TEST_F(ReadResourceTest, LocalFilesAsTextOrBytes) {
  test::writeFile(dir.file("a.txt"), "abc \xE4\xB8\xAD");
  test::writeFile(dir.file("bom.txt"), "\xEF\xBB\xBFwith mark");
  test::writeFile(dir.file("empty.txt"), "");
  // The count of 3 is needed because the first byte is NUL; without it the string would be empty.
  test::writeFile(dir.file("bin.dat"), std::string("\x00\x01\xFF", 3));
  start();
  struct Case {
    std::string path;
    int flag;
    std::string heard;
  };
  // Flag 0 asks for text and flag 1 for an ArrayBuffer. An empty file differs between them: null
  // as text, but a buffer of no bytes with flag 1. Text loses a leading byte order mark, and the
  // three bytes E4 B8 AD appear as 228 184 173 when read raw.
  const Case cases[] = {
      {dir.file("a.txt"), 0, "text:abc \xE4\xB8\xAD"},
      {"file://" + dir.file("a.txt"), 0, "text:abc \xE4\xB8\xAD"},
      {dir.file("bom.txt"), 0, "text:with mark"},
      {dir.file("a.txt"), 1, "bytes:97 98 99 32 228 184 173"},
      {dir.file("bin.dat"), 1, "bytes:0 1 255"},
      {dir.file("empty.txt"), 0, "null"},
      {dir.file("empty.txt"), 1, "bytes:"},
      {dir.file("missing.txt"), 0, "error:[]:string"},
      {dir.file("missing.txt"), 1, "error:[]:string"},
      {dir.path(), 0, "error:[]:string"},  // a folder is no file
      {"", 0, "error:[]:string"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.path, c.flag), c.heard) << c.path << " " << c.flag;
}

TEST_F(ReadResourceTest, RelativePathsReadFromTheLoadedPackages) {
  const std::string package = dir.file("work/game.zip");
  test::writeFile(package, "");
  ASSERT_TRUE(test::writeZip(package, {{"data/level.json", "{\"n\":1}"}}));
  const std::string stored = dir.file("work/stored.zip");
  test::writeFile(stored, "");
  // The entries of this package are stored without compression, while the first package uses the
  // writer's default, so both kinds of entry are read.
  ASSERT_TRUE(test::writeZip(stored, {{"s/t.txt", "stored \xE4\xB8\xAD"}, {"s/b.bin", std::string("\x00\x07\xFF", 3)}},
                             /*stored=*/true));
  start();
  EXPECT_EQ(eval("vorel_native.loadArchive('" + package + "')"), "true");
  EXPECT_EQ(eval("vorel_native.loadArchive('" + stored + "')"), "true");
  // This entry is in the package loaded first, so loading the second one must not have replaced
  // it.
  EXPECT_EQ(read("data/level.json", 0), "text:{\"n\":1}");
  EXPECT_EQ(read("data/other.json", 0), "error:[]:string");
  EXPECT_EQ(read("s/t.txt", 0), "text:stored \xE4\xB8\xAD");
  // The same entry as bytes: "stored " takes seven, and the last character its three UTF-8 bytes.
  EXPECT_EQ(read("s/t.txt", 1), "bytes:115 116 111 114 101 100 32 228 184 173");
  EXPECT_EQ(read("s/b.bin", 1), "bytes:0 7 255");
}

// Text with NUL bytes inside reads whole, not cut at the first.
TEST_F(ReadResourceTest, TextWithNulBytesReadsWhole) {
  test::writeFile(dir.file("nul.txt"), std::string("a\0b\0c", 5));
  start();
  // The returned string is ignored. The check below measures the global `heard` inside the script,
  // so turning it into a C++ string can't affect the outcome.
  read(dir.file("nul.txt"), 0);
  // "text:" takes indexes 0 to 4 and the five characters of the file follow, which makes 10. Index
  // 6 is then the first NUL, with code 0, and the last character is the "c" behind the second NUL.
  EXPECT_EQ(eval("heard.length + ':' + heard.charCodeAt(6) + ':' + heard.slice(-1)"), "10:0:c");
}

TEST_F(ReadResourceTest, WithoutCallbackNothingHappensAndWithoutWorkersItAnswersAtOnce) {
  test::writeFile(dir.file("a.txt"), "abc");
  start();
  EXPECT_EQ(eval("typeof vorel_native.readResource('" + dir.file("a.txt") + "', null, 0, false)"), "undefined");
  // Here the callback, flag and asynchronous arguments are left out altogether, which has to end
  // the same way as a null callback.
  EXPECT_EQ(eval("typeof vorel_native.readResource('" + dir.file("a.txt") + "')"), "undefined");
  // Asynchronous, but this context has no worker to read on.
  EXPECT_EQ(eval("var got; vorel_native.readResource('" + dir.file("a.txt") +
                 "', {onSuccess: function (d) { got = d; }}, 0, true); got"),
            "abc");
}

TEST_F(NativeFunctionTest, LoadArchiveOpensZipPackagesOnly) {
  const std::string package = dir.file("work/p.zip");
  test::writeFile(package, "");
  ASSERT_TRUE(test::writeZip(package, {{"x.txt", "x"}}));
  // This file exists, so its refusal below comes from its content, unlike that of the missing
  // path.
  test::writeFile(dir.file("work/not.zip"), "this is no zip file");
  start();
  EXPECT_EQ(eval("vorel_native.loadArchive('" + dir.file("work/missing.zip") + "')"), "false");
  EXPECT_EQ(eval("vorel_native.loadArchive('" + dir.file("work/not.zip") + "')"), "false");
  // A failed load must not leave an entry in the package list.
  EXPECT_EQ(gameFiles_->packageCount(), 0u);
  EXPECT_EQ(eval("vorel_native.loadArchive('" + package + "')"), "true");
  EXPECT_EQ(gameFiles_->packageCount(), 1u);
  EXPECT_TRUE(gameFiles_->isInPackage("x.txt"));
}

TEST_F(NativeFunctionTest, LoadArchiveOpensOnlyTheGamesOwnPackages) {
  // Zip files elsewhere on the machine, reached directly, through ".." or
  // through a link from inside the work folder, stay closed.
  const std::string outside = dir.file("elsewhere/secret.zip");
  test::writeFile(outside, "");
  test::writeFile(dir.file("work/user/mine.zip"), "");
  // The outside package is a valid zip, so a refusal below can only come from where it lies.
  ASSERT_TRUE(test::writeZip(outside, {{"secret.txt", "s"}}));
  ASSERT_TRUE(test::writeZip(dir.file("work/user/mine.zip"), {{"mine.txt", "m"}}));
  // The link's own path lies inside the work folder; only following it shows that the target is
  // elsewhere.
  ASSERT_EQ(::symlink(outside.c_str(), dir.file("work/link.zip").c_str()), 0);
  start();
  // "work/../elsewhere" begins with the work folder's path, so comparing prefixes without
  // resolving ".." would let it through. "/etc/.." resolves to the root, which makes the last path
  // the same file as the first.
  for (const std::string& path : {outside, dir.file("work/../elsewhere/secret.zip"), dir.file("work/link.zip"),
                                  std::string("../elsewhere/secret.zip"), std::string("/etc/../") + outside}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(eval("vorel_native.loadArchive('" + path + "')"), "false");
  }
  EXPECT_EQ(gameFiles_->packageCount(), 0u);
  EXPECT_FALSE(gameFiles_->isInPackage("secret.txt"));
  // A package the game saved in its own folders opens.
  EXPECT_EQ(eval("vorel_native.loadArchive('" + dir.file("work/user/mine.zip") + "')"), "true");
  EXPECT_TRUE(gameFiles_->isInPackage("mine.txt"));
}

TEST_F(NativeFunctionTest, RequireRunsFilesAndRequireSourceAnswersTheCompletionValue) {
  test::writeFile(dir.file("lib.js"), "var fromFile = 'loaded';");
  start();
  eval("vorel_native.require('" + dir.file("lib.js") + "')");
  // The file ran in the global scope of this engine, so its var is visible to a later script.
  EXPECT_EQ(eval("fromFile"), "loaded");
  // Empties the log so that the count below covers the next call alone.
  logged.clear();
  eval("vorel_native.require('" + dir.file("nothing.js") + "')");
  EXPECT_EQ(loggedCount(LOG_ERROR, "nothing.js does not exist."), 1u);

  // The value of the last expression, 6 * 7, comes back to the caller, and q stays behind as a
  // global.
  EXPECT_EQ(eval("vorel_native.requireSource('var q = 6; q * 7', 'inline.js')"), "42");
  EXPECT_EQ(eval("q"), "6");
  logged.clear();
  // Source that doesn't parse gives undefined, and the log line carries the name passed as second
  // argument.
  EXPECT_EQ(eval("typeof vorel_native.requireSource('this is not a script', 'broken.js')"), "undefined");
  EXPECT_EQ(loggedCount(LOG_ERROR, "load broken.js error"), 1u);
}

TEST_F(NativeFunctionTest, RequestFunctionsKeepTheirArgumentRules) {
  start();  // no network system
  logged.clear();
  // Any count but two or seven does nothing.
  EXPECT_EQ(eval("typeof vorel_native.loadResource('http://127.0.0.1:9/a', 'get', {})"), "undefined");
  EXPECT_EQ(eval("typeof vorel_native.httpRequest('http://127.0.0.1:9/a', {})"), "undefined");
  // Seven arguments without a callback object: -1, nothing sent.
  EXPECT_EQ(eval("vorel_native.loadResource('http://127.0.0.1:9/a', 'get', '{}', null, false, null, 0)"), "-1");
  // The sixth argument is the callback object; a number in its place counts as none, just like
  // null.
  EXPECT_EQ(eval("vorel_native.httpRequest('http://127.0.0.1:9/a', 'get', '{}', null, false, 5, 0)"), "-1");
  // Zero lines show that the callback is checked before the network is looked for.
  EXPECT_EQ(loggedCount(LOG_ERROR, "no network system"), 0u);
  // With a callback but no network: -1 and a log line.
  EXPECT_EQ(eval("vorel_native.loadResource('http://127.0.0.1:9/a', 'get', '{}', null, false, {}, 0)"), "-1");
  EXPECT_EQ(loggedCount(LOG_ERROR, "no network system"), 1u);
  // Neither a negative id nor one that no request was given is an error; the two typeof results
  // are joined into one string.
  EXPECT_EQ(eval("typeof vorel_native.abortNetworkTask(-1) + typeof vorel_native.abortNetworkTask(3)"),
            "undefinedundefined");
}

TEST_F(NativeFunctionTest, WebStorageThroughVorelNative) {
  start();
  // Storage has to be opened with a page URL before the scripts use it.
  LocalStorage::of(*context).open("http://127.0.0.1/game/index.html");
  EXPECT_EQ(eval("vorel_native.localStorageGetItem('missing') === null"), "true");
  // After C++ unescaping the script sees k\'1, so the key is k'1 and the value v"1: each kind of
  // quote must survive storing.
  eval("vorel_native.localStorageSetItem('k\\'1', 'v\"1'); vorel_native.sessionStorageSetItem('s', 'one')");
  EXPECT_EQ(eval("vorel_native.localStorageGetItem('k\\'1')"), "v\"1");
  EXPECT_EQ(eval("vorel_native.sessionStorageGetItem('s')"), "one");
  EXPECT_NE(eval("vorel_native.localStorageGetItemKeyList()").find("k'1"), std::string::npos);
  eval("vorel_native.localStorageRemoveItem('k\\'1'); vorel_native.sessionStorageClear()");
  EXPECT_EQ(eval("vorel_native.localStorageGetItem('k\\'1') === null && vorel_native.sessionStorageGetItem('s') === null"),
            "true");
  eval("vorel_native.localStorageSetItem('a', '1'); vorel_native.localStorageClear()");
  EXPECT_EQ(eval("vorel_native.localStorageGetItem('a') === null"), "true");
  // Drops the storage while the context is still alive, ahead of TearDown, which destroys the
  // engine and then the context.
  context->webStorage.reset();
}

}  // namespace
}  // namespace vorel
