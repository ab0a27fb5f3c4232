#pragma once
// Running a page's script by its address: a data: URL holds its own text,
// any other address names a file the script engine resolves. Shared by the
// markup's scripts and the scripts a page adds.

#include <optional>
#include <string>

#include "runtime/net/data_url.h"

namespace vorel {

class ScriptEngine;

// A data: URL script's text; none, with a log line, when the URL holds no
// text (no comma).
std::optional<DataUrl> readDataUrlScript(const std::string& url);

// Runs the script at `url`; false only for a data: URL without text.
bool runScriptAtUrl(ScriptEngine& engine, const std::string& url);

}  // namespace vorel
