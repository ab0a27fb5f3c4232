/*
 * Checks the publisher wire format in both directions, and the gzip helper under it. A request
 * goes from parameters to JSON, to base64 with line breaks, to underscore-joined numbers shifted
 * by a 64-entry table inside a one-character frame, and then to gzip; a reply runs the same way
 * back, but its base64 may hold no line breaks. Expected bytes are built by separate test helpers,
 * so encoder and decoder are not merely compared with each other. The table is read from the
 * settings on every call, and each test has its own settings.
 */
#include "publisher/core/wire_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "publisher/core/gzip_utility.h"
#include "runtime/core/util/options.h"
#include "tests/support/publisher_wire_format.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

using vorel::test::base64Text;
using vorel::test::gunzipBytes;
using vorel::test::gzipBytes;
using vorel::test::scrambledReply;
using vorel::test::scrambleText;

// Must equal the table the codec uses when the setting is absent, since most tests here leave the
// settings untouched and still expect this one.
const std::string& kTable = vorel::test::kPublisherWireTable;

class WireCodecTest : public ::testing::Test {
 protected:
  // The settings the codec reads its table from.
  RuntimeOptions settings;
};

TEST_F(WireCodecTest, RequestBodiesFollowTheRule) {
  struct Case {
    RequestParameters params;
    std::string json;
  };
  const Case cases[] = {
      {{}, "{}"},
      {{{"a", std::string("b")}}, R"({"a":"b"})"},
      {{{"n", int64_t{-5}}, {"ok", true}, {"r", 1.5}}, R"({"n":-5,"ok":true,"r":1.5})"},
      {{{"name", std::string("张三 \"q\"/&")}}, "{\"name\":\"张三 \\\"q\\\"/&\"}"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> body = WireCodec::codingJSON(c.params, settings);
    ASSERT_TRUE(body.has_value()) << c.json;
    ASSERT_GE(body->size(), 2u);
    EXPECT_EQ(uint8_t((*body)[0]), 0x1f);
    EXPECT_EQ(uint8_t((*body)[1]), 0x8b);
    // Compared after unzipping, because the compressed bytes may differ between zlib builds for
    // the same content.
    EXPECT_EQ(gunzipBytes(*body), scrambleText(base64Text(c.json), kTable)) << c.json;
  }
  // "{}": four base64 characters, four numbers.
  std::string empty = gunzipBytes(*WireCodec::codingJSON({}, settings));
  // Underscores stand between the numbers only, so the last one has none after it.
  EXPECT_EQ(std::count(empty.begin(), empty.end(), '_'), 3);
}

TEST_F(WireCodecTest, LongJsonCarriesShiftedLineBreaksAndWrapsTheTable) {
  RequestParameters params;
  params["k"] = std::string(120, 'v');  // JSON of 128 bytes: base64 of 172 characters, two line breaks
  std::string json = R"({"k":")" + std::string(120, 'v') + R"("})";
  std::string b64 = base64Text(json);
  // A break follows each full 64 characters, but the last 44 characters end without one. With the
  // two breaks the text is 176 long.
  std::string withBreaks = b64.substr(0, 64) + "\r\n" + b64.substr(64, 64) + "\r\n" + b64.substr(128);
  std::string body = gunzipBytes(*WireCodec::codingJSON(params, settings));
  EXPECT_EQ(body, scrambleText(withBreaks, kTable));
  // Position 64 is the CR, shifted by table entry 0 again.
  std::string inner = body.substr(1, body.size() - 2);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = inner.find('_', start)) != std::string::npos; start = end + 1)
    parts.push_back(inner.substr(start, end - start));
  // The last number has no underscore behind it, so the loop above leaves it over.
  parts.push_back(inner.substr(start));
  ASSERT_EQ(parts.size(), withBreaks.size());
  EXPECT_EQ(std::stoi(parts[64]), '\r' + kTable[0]);
  EXPECT_EQ(std::stoi(parts[65]), '\n' + kTable[1]);
  // The second CR sits at 64 + 2 + 64 = 130, and 130 % 64 is 2. The table index therefore runs on
  // across the breaks and does not restart with each line.
  EXPECT_EQ(std::stoi(parts[130]), '\r' + kTable[130 % 64]);
}

// Text that is not UTF-8, as a value or as a key, and NaN have no JSON form. The encoder then
// gives no body at all instead of a partial one.
TEST_F(WireCodecTest, UnwritableParametersGiveNothing) {
  EXPECT_FALSE(WireCodec::codingJSON({{"bad", std::string("\xff\xfe")}}, settings).has_value());
  EXPECT_FALSE(WireCodec::codingJSON({{"\xc3", std::string("v")}}, settings).has_value());
  EXPECT_FALSE(WireCodec::codingJSON({{"nan", 0.0 / 0.0}}, settings).has_value());
}

TEST_F(WireCodecTest, RepliesDecode) {
  const std::string replies[] = {
      R"({"z":1,"b":"ok"})",
      R"({"a":"1","b":"消息","c":{"lists":[1,2,3],"now_page":1,"total_page":4}})",
      R"({"code":1,"msg":"","data":[]})",
      "{\"long\":\"" + std::string(300, 'w') + "\"}",  // past 64 characters: the table wraps
  };
  for (const auto& json : replies) {
    ReplyDocument reply = WireCodec::decodingJSON(scrambledReply(json), settings);
    ASSERT_TRUE(reply) << json;
    rapidjson::Document expected;
    expected.Parse(json.c_str());
    // Compared as documents, so the order of an object's members does not matter.
    EXPECT_TRUE(*reply == expected) << json;
  }
  // Our own encoder's output decodes back once its line breaks are gone
  // (the server's replies have none), which a short body shows.
  ReplyDocument own = WireCodec::decodingJSON(*WireCodec::codingJSON({{"x", int64_t{7}}}, settings), settings);
  // The seven bytes {"x":7} make twelve base64 characters, far below the 64 at which the encoder
  // would put a break.
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)["x"].GetInt(), 7);
}

TEST_F(WireCodecTest, BrokenRepliesGiveNothing) {
  std::string good = scrambleText(base64Text(R"({"z":1,"b":"ok"})"), kTable);
  // The JSON is 16 bytes, so its base64 is 24 characters ending in ==. The cut takes just that
  // padding and puts the closing frame character back, which leaves 22 characters, no multiple of
  // four.
  std::string cut = good.substr(0, good.rfind('_', good.rfind('_') - 1)) + "y";  // two numbers short
  // Each row breaks a different stage, from gzip through frame, numbers and base64 to JSON, and
  // each must end in an empty reply. The huge number has twenty digits, more than 64 bits hold, so
  // reading it must fail cleanly instead of wrapping.
  const std::pair<const char*, std::string> cases[] = {
      {"not gzip", std::string("plain text body")},
      {"empty", std::string()},
      {"gzip of nothing", gzipBytes("")},
      {"one character", gzipBytes("x")},
      {"frame only", gzipBytes("xy")},
      {"cut short", gzipBytes(cut)},
      {"cut gzip stream", scrambledReply(R"({"z":1})").substr(0, 12)},
      {"not numbers", gzipBytes("xab_cd_ef_ghy")},
      {"not JSON", scrambledReply("hello")},
      {"base64 with line breaks", gzipBytes(scrambleText(base64Text("{\"a\":1}").insert(4, "\r\n"), kTable))},
      {"other table", scrambledReply(R"({"z":1})", std::string(kTable.rbegin(), kTable.rend()))},
      {"huge numbers", gzipBytes("x99999999999999999999_-5_0y")},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(WireCodec::decodingJSON(bytes, settings)) << name;
}

TEST_F(WireCodecTest, DeeplyNestedRepliesGiveNothing) {
  for (size_t depth : vorel::test::kHostileJsonDepths) {
    for (bool objects : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (objects ? " objects" : " arrays"));
      EXPECT_FALSE(WireCodec::decodingJSON(scrambledReply(vorel::test::nestedJson(depth, objects)), settings));
    }
  }
  // The depth limit has to stay above 500 levels, which must still decode.
  EXPECT_TRUE(WireCodec::decodingJSON(scrambledReply(vorel::test::nestedJson(500, true)), settings));
}

TEST_F(WireCodecTest, TableComesFromTheSetting) {
  EXPECT_EQ(WireCodec::getArray(settings).size(), 64u);
  EXPECT_EQ(WireCodec::getArray(settings)[0], "Q");
  // Reversed, the table keeps its 64 characters, so it passes the length check.
  std::string other(kTable.rbegin(), kTable.rend());
  settings.set(kCodecTableOption, other);
  EXPECT_EQ(WireCodec::getArray(settings)[0], std::string(1, other[0]));
  // e30= is the base64 of {}.
  EXPECT_EQ(gunzipBytes(*WireCodec::codingJSON({}, settings)), scrambleText("e30=", other));
  ReplyDocument reply = WireCodec::decodingJSON(scrambledReply(R"({"z":2})", other), settings);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["z"].GetInt(), 2);
  // A setting of the wrong length is not used.
  settings.set(kCodecTableOption, "short");
  // The fallback is the default table, not the last good value that was set before.
  EXPECT_EQ(WireCodec::getArray(settings)[0], "Q");
}

// A TableReports object remembers which wrong values its sender has already logged, and encoding
// shares that memory with getArray. Four calls with one object thus add one error, a second object
// one more, a new wrong value a third, and two calls without an object two more, five in all.
TEST_F(WireCodecTest, AWrongTableIsReportedOncePerValueBySendersThatKeepReports) {
  std::vector<std::string> errors;
  // Filtering by level and option name keeps unrelated log lines out of the counts.
  int token = addLogObserver([&](int32_t level, std::string_view text) {
    if (level == LOG_ERROR && text.find(kCodecTableOption) != std::string_view::npos) errors.emplace_back(text);
  });
  WireCodec::TableReports reports, otherSenders;
  settings.set(kCodecTableOption, "short");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WireCodec::getArray(settings, &reports)[0], "Q");
  EXPECT_TRUE(WireCodec::codingJSON({}, settings, &reports));
  EXPECT_EQ(errors.size(), 1u);
  WireCodec::getArray(settings, &otherSenders);  // another sender tells its own
  EXPECT_EQ(errors.size(), 2u);
  settings.set(kCodecTableOption, "shorter");  // another wrong value is told again
  WireCodec::getArray(settings, &reports);
  WireCodec::getArray(settings, &reports);
  EXPECT_EQ(errors.size(), 3u);
  WireCodec::getArray(settings);  // a caller keeping none is told every time
  WireCodec::getArray(settings);
  EXPECT_EQ(errors.size(), 5u);
  // The observer holds a reference to the local errors list, so it must go before the test
  // returns. Only EXPECTs stand above this line; a failing ASSERT there would leave the observer
  // registered.
  removeLogObserver(token);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("has 5 characters, 64 needed"), std::string::npos) << errors[0];
}

TEST_F(WireCodecTest, CharactersSplitBySequence) {
  // Five bytes, but three entries: a multi-byte character stays whole.
  EXPECT_EQ(WireCodec::splitTable("a张b"), (std::vector<std::string>{"a", "张", "b"}));
  EXPECT_TRUE(WireCodec::splitTable("").empty());
  EXPECT_EQ(WireCodec::splitTable("\xe5\xbc").size(), 2u);  // a cut sequence stays bytewise
}

TEST_F(WireCodecTest, PlainGzipReplies) {
  // This path takes no settings: the JSON is gzipped directly, without base64 or table.
  ReplyDocument reply = WireCodec::decodeReply(gzipBytes(R"({"z":"1"})"));
  ASSERT_TRUE(reply);
  EXPECT_STREQ((*reply)["z"].GetString(), "1");
  EXPECT_FALSE(WireCodec::decodeReply(gzipBytes("nope")));
}

TEST(GzipUtility, RoundTripsAndRejectsDamage) {
  std::string data;
  // The numbers repeat after 1000 steps, so the text holds five like stretches and is sure to
  // shrink.
  for (int i = 0; i < 5000; ++i) data += std::to_string(i * 7919 % 1000) + ",";
  auto zipped = Gzip::gzipData(data);
  ASSERT_TRUE(zipped);
  EXPECT_LT(zipped->size(), data.size());
  EXPECT_EQ(gunzipBytes(*zipped), data);
  EXPECT_EQ(Gzip::uncompressZippedData(*zipped), data);

  // zlib-wrapped streams are recognised as well.
  uLongf size = compressBound(data.size());
  std::string zlibStream(size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zlibStream.data()), &size,
                     reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
  // compressBound gave the worst case; compress has since put the real length into size, and the
  // unused tail must go.
  zlibStream.resize(size);
  EXPECT_EQ(Gzip::uncompressZippedData(zlibStream), data);

  // Empty input gives nothing in either direction, not an empty gzip stream.
  EXPECT_FALSE(Gzip::gzipData(""));
  EXPECT_FALSE(Gzip::uncompressZippedData(""));
  EXPECT_FALSE(Gzip::uncompressZippedData(zipped->substr(0, zipped->size() / 2)));
  std::string flipped = *zipped;
  // Damage in the middle either breaks the deflate data or fails the checksum at its end; both
  // must be refused.
  flipped[flipped.size() / 2] ^= 0x55;
  EXPECT_FALSE(Gzip::uncompressZippedData(flipped));
}

}  // namespace
}  // namespace vorel::publisher
