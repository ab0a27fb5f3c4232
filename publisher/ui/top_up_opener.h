#pragma once
// How the user centre opens the platform-coin top-up ("平台币充值"). The
// top-up lives with the pay screens, which the centre does not reach; the
// program that assembles the SDK installs the opener once
// (installCoinTopUp, publisher/pay/coin_top_up.h). Main thread only.

#include <functional>
#include <map>
#include <string>

#include "platform/ui/ui_screen.h"

namespace vorel::publisher {

struct TopUpRequest {
  // "avatar" (the account's icon address) and "money" (the balance shown
  // until the server's arrives).
  std::map<std::string, std::string> pageValues;
  // Told each fresh balance the top-up reads.
  std::function<void(const std::string& balance)> onBalanceChanged;
};

// Pushes the top-up onto the owner screen. Null: none (the default).
using TopUpOpener = std::function<void(UiScreen& owner, TopUpRequest request)>;
void setTopUpOpener(TopUpOpener opener);
// False (and a log line) when no opener is installed.
bool openTopUp(UiScreen& owner, TopUpRequest request);

}  // namespace vorel::publisher
