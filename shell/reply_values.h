#pragma once
// Reading the operator backend's JSON replies the way the shell needs:
// members that may be missing or null, "code" as an integer whether it
// came as a number or as text, and any value as display text.

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

namespace vorel {

// The member of an object, or null when the value is no object or the
// member is missing or JSON null.
const rapidjson::Value* replyMember(const rapidjson::Value& object, const char* name);
// The integer value: numbers rounded toward zero, texts by their leading
// integer ("1", " 12abc"; none gives 0), true 1; anything else 0.
int64_t replyInteger(const rapidjson::Value& value);
// The "code" member's integer value; 0 when it is missing.
int64_t replyCode(const rapidjson::Value& reply);
// Texts as they are, integers in decimal, other numbers with %g, booleans
// "1"/"0", containers as compact JSON, null as "".
std::string replyText(const rapidjson::Value& value);

}  // namespace vorel
