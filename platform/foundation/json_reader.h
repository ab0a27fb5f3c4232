#pragma once
// The one way JSON text from outside is read: replies of servers, pages'
// bridge messages, settings and stored files. Any thread.
//
// RapidJSON's own parser recurses once per nesting level, and so do its
// writer and the destruction of a document: a text of 200,000 '[' ends the
// process on its stack. parseJson reads iteratively and refuses a text that
// nests deeper than the bound, so every document it hands out can be
// walked, written and freed safely.
//
// The accessors read loosely typed values (a status that comes as number
// or text, a member that may be missing or null) with one answer
// everywhere: a missing member, JSON null and a value of no readable kind
// all read as "" / 0 / false.

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

// Deeper than any reply, message or settings file the system uses; small
// enough that recursive walks of the document stay far from the stack's end.
constexpr unsigned kJsonMaxDepth = 512;

// Parses `text` (UTF-8, validated) into *document. On failure the document
// is null, *error (when given) says why ("nested deeper than 512 levels at
// offset 512", "Invalid value. at offset 0") and false is returned.
// `loneSurrogates` lets escaped lone surrogates ("\ud800") through as the
// bytes they always decoded to: stored files keep script strings that hold
// them, and must read back what was written.
bool parseJson(std::string_view text, rapidjson::Document* document, std::string* error = nullptr,
               unsigned maxDepth = kJsonMaxDepth, bool loneSurrogates = false);

// The member of an object; null when `object` is null or no object, or the
// member is missing. A JSON null member is returned (it reads as empty).
const rapidjson::Value* jsonMember(const rapidjson::Value* object, const char* name);
// The member as the accessors below read it: null also for a JSON null.
const rapidjson::Value* jsonPresentMember(const rapidjson::Value* object, const char* name);

// Texts as they are, integers in decimal, other numbers in the shortest form
// that reads back the same, booleans "1"/"0", containers as compact JSON;
// null (missing or JSON null) "".
std::string jsonText(const rapidjson::Value* value);
// Numbers toward zero (saturating); texts by their leading integer after
// white space and a sign ("12abc" 12, none 0, saturating); true 1; else 0.
int64_t jsonInteger(const rapidjson::Value* value);
// Numbers as they are; texts by their leading number (strtod); true 1; else 0.
double jsonNumber(const rapidjson::Value* value);
// Booleans as they are; numbers when non-zero; texts that start, after white
// space and a sign, with Y, y, T, t or a digit 1-9 (after zeros); else false.
bool jsonBool(const rapidjson::Value* value);

// Shortest decimal form of a number that reads back to the same value
// (integers below 2^53 without a fraction).
std::string jsonNumberText(double value);
// Compact JSON text of a value (RapidJSON's compact writer, default settings).
std::string jsonToString(const rapidjson::Value& value);

}  // namespace vorel
