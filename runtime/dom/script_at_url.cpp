#include "runtime/dom/script_at_url.h"

#include "platform/foundation/log.h"
#include "runtime/core/script_engine.h"

namespace vorel {

std::optional<DataUrl> readDataUrlScript(const std::string& url) {
  std::optional<DataUrl> data = readDataUrl(url);
  if (!data) {
    logMessage(LOG_ERROR, "cannot run the script at %.64s: a data: URL needs a comma before its text", url.c_str());
  }
  return data;
}

bool runScriptAtUrl(ScriptEngine& engine, const std::string& url) {
  if (!isDataUrl(url)) {
    engine.loadScriptFile(url);
    return true;
  }
  std::optional<DataUrl> data = readDataUrlScript(url);
  if (data) engine.runScript(data->bytes, url, 0);
  return data.has_value();
}

}  // namespace vorel
