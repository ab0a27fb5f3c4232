/*
 * Builds and reads the URL that carries a payment result back to the application. An accepted
 * order turns the configured behaviour into a result dictionary, resultUrl writes it as a query,
 * and a task on the main run loop gives the URL to the opener. Whoever receives the URL passes it
 * to processOrderWithPaymentResult, which parses it back into a dictionary.
 */
#include "platform/payprovider/pay_provider.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/log.h"
#include "platform/foundation/percent_escape.h"
#include "platform/foundation/run_loop.h"

namespace vorel::payprovider {

namespace {

// Both the order in which the query is written and the list of keys accepted when one is read.
constexpr const char* kKeys[] = {"resultStatus", "memo", "result"};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Leaves alive_ alone, so a return already posted still runs and uses whatever opener is installed
// by then.
void PayProvider::reset() {
  behaviour_ = {};
  opener_ = nullptr;
  ordersStarted_ = 0;
}

std::string PayProvider::resultUrl(const std::string& scheme, const ResultDic& result) {
  std::string url = scheme + "://" + kResultHost + "/";
  char separator = '?';
  for (const char* key : kKeys) {
    auto it = result.find(key);
    if (it == result.end()) continue;
    url += separator;
    url += key;
    url += '=';
    url += percentEscape(it->second, isUrlUnreserved);
    separator = '&';
  }
  return url;
}

void PayProvider::payOrder(const std::string& orderString, const std::string& fromScheme, Completion) {
  // Counted before the checks, so refused orders count too.
  ++ordersStarted_;
  if (orderString.empty() || fromScheme.empty()) {
    logMessage(LOG_WARNING, "payment provider: an order without order text or return scheme is not paid");
    return;
  }
  if (!behaviour_.returns) {
    logMessage(LOG_INFO, "payment provider: the player stays in the provider's app");
    return;
  }
  // Built now, so a later change of behaviour does not alter a return already on its way.
  ResultDic result{{"resultStatus", behaviour_.resultStatus}, {"memo", behaviour_.memo}, {"result", orderString}};
  std::string url = resultUrl(fromScheme, result);
  // The provider's app comes back later, through the system, never inside
  // the call that started it.
  std::weak_ptr<bool> alive = alive_;
  RunLoop::main().post([this, alive, url] {
    if (!alive.lock() || !opener_) {
      logMessage(LOG_WARNING, "payment provider: no application takes the provider's return");
      return;
    }
    opener_(url);
  });
}

// True means only that the host matched; without a usable query the completion gets an empty
// dictionary.
bool PayProvider::processOrderWithPaymentResult(const std::string& url, Completion completion) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  size_t hostStart = schemeEnd + 3;
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (lower(host) != kResultHost) return false;
  ResultDic result;
  size_t query = url.find('?', hostStart);
  if (query != std::string::npos) {
    std::string_view rest(url);
    rest.remove_prefix(query + 1);
    rest = rest.substr(0, rest.find('#'));
    while (!rest.empty()) {
      std::string_view pair = rest.substr(0, rest.find('&'));
      // Drops the pair and its "&"; the last pair has none, hence the min.
      rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
      size_t eq = pair.find('=');
      if (eq == std::string_view::npos) continue;
      std::string key(pair.substr(0, eq));
      if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; }) ==
          std::end(kKeys)) {
        continue;
      }
      // Only the first "=" splits, so the value may hold more; a repeated key keeps its last
      // value.
      result[key] = percentUnescape(pair.substr(eq + 1));
    }
  }
  if (completion) completion(result);
  return true;
}

}  // namespace vorel::payprovider
