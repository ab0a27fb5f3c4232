#pragma once
// Row models of the user centre's lists: reply values kept as they came
// (pv_values.h), with the reading and the one local change the screens
// make (a coupon received, a message read). Stateless; any thread.

#include <string>

#include "publisher/core/pv_values.h"

namespace vorel::publisher {

// The member of an object value; absent when it is no object or has none.
PVField pvFieldMember(const PVField& object, const char* key);
// The object with one member set to a text (added when missing); the
// value as it was when it is no object.
PVField pvFieldWith(const PVField& object, const char* key, const std::string& value);
// The element of an array value; absent when out of range.
PVField pvFieldAt(const PVField& array, size_t index);
size_t pvFieldCount(const PVField& array);

}  // namespace vorel::publisher
