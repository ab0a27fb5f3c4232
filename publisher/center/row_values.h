#pragma once
// Row models of the user centre's lists: reply values kept as they came
// (api_values.h), with the reading and the one local change the screens
// make (a coupon received, a message read). Stateless; any thread.

#include <string>

#include "publisher/core/api_values.h"

namespace vorel::publisher {

// The member of an object value; absent when it is no object or has none.
ReplyValue valueMember(const ReplyValue& object, const char* key);
// The object with one member set to a text (added when missing); the
// value as it was when it is no object.
ReplyValue valueWithMember(const ReplyValue& object, const char* key, const std::string& value);
// The element of an array value; absent when out of range.
ReplyValue arrayElement(const ReplyValue& array, size_t index);
size_t valueCount(const ReplyValue& array);

}  // namespace vorel::publisher
