#pragma once
// Reading the user centre's reply rows, and sending their list requests.
// Rows are dictionaries whose texts may come as numbers, and whose keys may
// be missing or null: a missing or null text shows as nothing.

#include <functional>
#include <string>

#include "publisher/core/api_values.h"
#include "publisher/core/publisher_parts.h"

namespace vorel::publisher {

// The text (or number, as text) under the key; "" otherwise.
std::string rowText(const rapidjson::Value* object, const char* key);
// The same of a row kept as a field (a dictionary).
std::string rowText(const ReplyValue& row, const char* key);
ReplyValue rowValue(const ReplyValue& row, const char* key);

// A form POST of a list page: done gets the reply (an empty document for an
// empty body), or null when the request failed.
void postListPage(PublisherParts& parts, const char* path, const RequestParameters& parameters,
                  std::function<void(const ReplyDocument&)> done);

}  // namespace vorel::publisher
