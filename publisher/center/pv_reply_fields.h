#pragma once
// Reading the user centre's reply rows, and sending their list requests.
// Rows are dictionaries whose texts may come as numbers, and whose keys may
// be missing or null: a missing or null text shows as nothing.

#include <functional>
#include <string>

#include "publisher/core/pv_values.h"

namespace vorel::publisher {

// The text (or number, as text) under the key; "" otherwise.
std::string pvText(const rapidjson::Value* object, const char* key);
// The same of a row kept as a field (a dictionary).
std::string pvText(const PVField& row, const char* key);
PVField pvValue(const PVField& row, const char* key);

// A form POST of a list page: done gets the reply (an empty document for an
// empty body), or null when the request failed.
void postListPage(const char* path, const PVParameters& parameters, std::function<void(const PVReply&)> done);

}  // namespace vorel::publisher
