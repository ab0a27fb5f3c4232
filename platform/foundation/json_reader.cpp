/*
 * Parses JSON into a RapidJSON document under limits and reads values back leniently. Reader
 * events pass through a handler that refuses deep nesting, infinite numbers and malformed text
 * before they reach the document, and records which limit stopped it so that parseJson can word
 * the error. The accessors that take a pointer accept null and turn a missing or unsuitable value
 * into a null, empty, zero or false result, so lookups can be chained without checks in between.
 */
#include "platform/foundation/json_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vorel {

namespace {

// Hands each event on to the document and stops the reader when a container
// opens deeper than the bound.
class DepthBound {
 public:
  DepthBound(rapidjson::Document& document, unsigned maxDepth) : document_(document), maxDepth_(maxDepth) {}

  bool Null() { return document_.Null(); }
  bool Bool(bool b) { return document_.Bool(b); }
  bool Int(int i) { return document_.Int(i); }
  bool Uint(unsigned i) { return document_.Uint(i); }
  bool Int64(int64_t i) { return document_.Int64(i); }
  bool Uint64(uint64_t i) { return document_.Uint64(i); }
  // A number too large for a double ("21e308") would be infinity, which no
  // JSON writer can write back: refused as the reader refuses "1e309".
  bool Double(double d) {
    if (std::isfinite(d)) return document_.Double(d);
    outOfRange_ = true;
    return false;
  }
  // The reader's handler interface needs this method, but neither set of flags in parseJson asks
  // for numbers as strings.
  bool RawNumber(const char* s, rapidjson::SizeType length, bool copy) {
    return document_.RawNumber(s, length, copy);
  }
  // An escaped lone surrogate ("\ude00") passes the reader's own check and
  // would become text that is no UTF-8.
  bool String(const char* s, rapidjson::SizeType length, bool copy) {
    return wellFormed(s, length) && document_.String(s, length, copy);
  }
  bool StartObject() { return open() && document_.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType length, bool copy) {
    return wellFormed(s, length) && document_.Key(s, length, copy);
  }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return document_.EndObject(members);
  }
  bool StartArray() { return open() && document_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return document_.EndArray(elements);
  }

  bool loneSurrogates_ = false;
  bool tooDeep() const { return tooDeep_; }
  bool badText() const { return badText_; }
  bool outOfRange() const { return outOfRange_; }

 private:
  bool open() {
    // The outermost container is level 1: with a bound of 2, [[1]] passes and [[[1]]] is refused.
    // A bare number or string uses no level.
    if (++depth_ <= maxDepth_) return true;
    tooDeep_ = true;
    return false;
  }

  rapidjson::Document& document_;
  unsigned maxDepth_;
  unsigned depth_ = 0;
  bool tooDeep_ = false;
  bool outOfRange_ = false;
  bool badText_ = false;

  bool wellFormed(const char* s, rapidjson::SizeType length) {
    if (loneSurrogates_) return true;
    rapidjson::MemoryStream bytes(s, length);
    rapidjson::StringBuffer ignored;
    // Validate consumes one character per call. The loop runs by length, so a zero byte inside the
    // text does not end the check early.
    while (bytes.Tell() < length) {
      if (!rapidjson::UTF8<>::Validate(bytes, ignored)) {
        badText_ = true;
        return false;
      }
    }
    return true;
  }
};

// Skips white space and one sign; returns the position of what follows.
size_t skipSpaceAndSign(std::string_view text, bool* negative) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  return i;
}

// Casting a double outside the int64_t range is undefined, so values from 9.2e18 up, a little
// short of the real limit, saturate instead. NaN and infinity become 0.
int64_t towardZero(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= 9.2e18) return INT64_MAX;
  if (value <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(value);
}

}  // namespace

bool parseJson(std::string_view text, rapidjson::Document* document, std::string* error, unsigned maxDepth,
               bool loneSurrogates) {
  // The iterative parser keeps nesting on a heap stack instead of recursing, so deep input does
  // not use up the call stack.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
  document->SetNull();
  rapidjson::MemoryStream bytes(text.data(), text.size());
  // Skips a leading UTF-8 byte order mark; the stream is bounded by size, so the text needs no
  // terminating zero.
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
  DepthBound bound(*document, maxDepth);
  bound.loneSurrogates_ = loneSurrogates;
  rapidjson::Reader reader;
  rapidjson::ParseResult result;
  auto generate = [&](rapidjson::Document&) {
    // Stored files hold lone surrogates as the bytes they encode to, which
    // are no UTF-8: only they are read without validating the encoding.
    result = loneSurrogates ? reader.Parse<rapidjson::kParseIterativeFlag>(stream, bound)
                            : reader.Parse<kFlags>(stream, bound);
    // Populate moves the finished root into the document only when this is true.
    return !result.IsError();
  };
  document->Populate(generate);
  if (!result.IsError()) return true;
  document->SetNull();
  if (error) {
    // When the handler refuses an event, the reader reports just a termination code, so the
    // handler's flags are asked first for the real cause.
    if (bound.tooDeep()) {
      *error = "nested deeper than " + std::to_string(maxDepth) + " levels at offset " + std::to_string(result.Offset());
    } else if (bound.badText()) {
      *error = "a text that is no UTF-8 at offset " + std::to_string(result.Offset());
    } else if (bound.outOfRange()) {
      *error = "a number out of range at offset " + std::to_string(result.Offset());
    } else {
      *error = std::string(rapidjson::GetParseError_En(result.Code())) + " at offset " + std::to_string(result.Offset());
    }
  }
  return false;
}

// The result points into the document and holds only while that stays unchanged.
const rapidjson::Value* jsonMember(const rapidjson::Value* object, const char* name) {
  if (!object || !object->IsObject()) return nullptr;
  auto it = object->FindMember(name);
  return it == object->MemberEnd() ? nullptr : &it->value;
}

// An explicit null counts as missing.
const rapidjson::Value* jsonPresentMember(const rapidjson::Value* object, const char* name) {
  const rapidjson::Value* member = jsonMember(object, name);
  return member && !member->IsNull() ? member : nullptr;
}

std::string jsonNumberText(double value) {
  // Whole numbers below 9.0e15 are exact in a double and print without an exponent: 1000000 stays
  // "1000000", where the loop below would give "1e+06". Negative zero prints as "0".
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    return buf;
  }
  // Shortest form that reads back to the same value.
  for (int precision = 1; precision <= 17; ++precision) {
    // 0.1 already reads back at precision 1, while 0.1 + 0.2 needs all 17 digits. NaN equals
    // nothing, itself included, so it falls through to the last snprintf.
    char shorter[40];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
    if (std::strtod(shorter, nullptr) == value) return shorter;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

std::string jsonToString(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string jsonText(const rapidjson::Value* value) {
  if (!value || value->IsNull()) return std::string();
  if (value->IsString()) return std::string(value->GetString(), value->GetStringLength());
  // Integers are tried before doubles so that large ones keep all their digits; a double cannot
  // hold each integer above 2^53.
  if (value->IsInt64()) return std::to_string(value->GetInt64());
  if (value->IsUint64()) return std::to_string(value->GetUint64());
  if (value->IsNumber()) return jsonNumberText(value->GetDouble());
  if (value->IsBool()) return value->GetBool() ? "1" : "0";
  return jsonToString(*value);
}

int64_t jsonInteger(const rapidjson::Value* value) {
  if (!value) return 0;
  if (value->IsInt64()) return value->GetInt64();
  if (value->IsUint64()) return value->GetUint64() > INT64_MAX ? INT64_MAX : static_cast<int64_t>(value->GetUint64());
  if (value->IsNumber()) return towardZero(value->GetDouble());
  if (value->IsBool()) return value->GetBool() ? 1 : 0;
  if (!value->IsString()) return 0;
  std::string_view text(value->GetString(), value->GetStringLength());
  bool negative = false;
  // " -42px" gives -42: digits are read up to the first other character, and text without leading
  // digits gives 0.
  size_t i = skipSpaceAndSign(text, &negative);
  int64_t result = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    int digit = text[i] - '0';
    // Tested before multiplying, so result never overflows. With result at 922337203685477580, a
    // next digit of 7 still fits as INT64_MAX, and an 8 saturates.
    if (result > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
    result = result * 10 + digit;
  }
  return negative ? -result : result;
}

double jsonNumber(const rapidjson::Value* value) {
  if (!value) return 0;
  if (value->IsNumber()) return value->GetDouble();
  if (value->IsBool()) return value->GetBool() ? 1 : 0;
  // strtod reads the leading number and ignores the rest: "3.5px" gives 3.5, and text without a
  // number gives 0.
  if (value->IsString()) return std::strtod(value->GetString(), nullptr);
  return 0;
}

bool jsonBool(const rapidjson::Value* value) {
  if (!value) return false;
  if (value->IsBool()) return value->GetBool();
  if (value->IsNumber()) return value->GetDouble() != 0;
  if (!value->IsString()) return false;
  std::string_view text(value->GetString(), value->GetStringLength());
  bool negative = false;
  size_t i = skipSpaceAndSign(text, &negative);
  if (i >= text.size()) return false;
  char c = text[i];
  if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
  while (i < text.size() && text[i] == '0') ++i;
  // After leading zeros the next character must be a digit from 1 to 9: "007" is true, but "0",
  // "0.5" and "no" are false.
  return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

}  // namespace vorel
