#pragma once
// Compact JSON text of a RapidJSON value (bridge messages, results handed
// to scripts). Any thread.

#include <rapidjson/fwd.h>

#include <string>

namespace vorel {

// The value written with RapidJSON's compact writer and default settings.
std::string jsonToString(const rapidjson::Value& value);

}  // namespace vorel
