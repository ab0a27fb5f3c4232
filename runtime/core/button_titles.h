#pragma once
// Translations of the common button titles the runtime shows ("Cancel" on
// alerts; "Next", "Search", "Go", "Send", "Done" on the keyboard bar), for
// the user's preferred language. A key without a translation is its own
// title.

#include <optional>
#include <string>
#include <vector>

namespace vorel {

// The key's title in the first of the preferred languages given (a
// device's, platform/device), or the key.
std::string localizedString(const std::vector<std::string>& preferredLanguages, const std::string& key);

// The translation table a preferred-language tag selects: "zh-Hans..." ->
// "zh_CN", "en..." -> "English", "fr..." -> "French", "zh-Hant..." ->
// "zh_TW", "ja..." -> "Japanese", "es..." -> "Spanish", "it..." -> "Italian",
// "de..." -> "German", any other tag -> the tag itself.
std::string localizationTableFor(const std::string& languageTag);

// The key's title in a table. A table named by a full tag ("pt-BR") falls
// back to its language alone ("pt"). Nothing when there is none.
std::optional<std::string> buttonTitleIn(const std::string& table, const std::string& key);

}  // namespace vorel
