#pragma once
// How the user centre opens the platform-coin top-up ("平台币充值"). The
// top-up lives with the pay screens, which the centre does not reach; the
// program that assembles the SDK installs the opener once
// (installPtbTopUp, publisher/pay/pv_su_ptb_vc.h). Main thread only.

#include <functional>
#include <map>
#include <string>

#include "platform/ui/ui_screen.h"

namespace vorel::publisher {

struct PVTopUpRequest {
  // "avatar" (the account's icon address) and "money" (the balance shown
  // until the server's arrives).
  std::map<std::string, std::string> dataDic;
  // Told each fresh balance the top-up reads.
  std::function<void(const std::string& balance)> doRefreshBlock;
};

// Pushes the top-up onto the owner screen. Null: none (the default).
using PVTopUpOpener = std::function<void(UiScreen& owner, PVTopUpRequest request)>;
void setPVTopUpOpener(PVTopUpOpener opener);
// False (and a log line) when no opener is installed.
bool openPVTopUp(UiScreen& owner, PVTopUpRequest request);

}  // namespace vorel::publisher
