#pragma once
// The account panels the Mine tab opens (bind and unbind a phone, reset the
// password, the real-name check), as the factories its panel table starts
// with. Each panel lives inside the node the factory hands over, so it goes
// when the tab takes its cover away; its success reaches the tab through the
// context, and closing it, done or dismissed, takes the cover away.
// Main thread only.

#include <map>
#include <string>

#include "publisher/center/mine_tab.h"

namespace vorel::publisher {

std::map<std::string, AccountPanelFactory> centreAccountPanels();

}  // namespace vorel::publisher
