#pragma once
// Compact JSON text of a RapidJSON value (bridge messages, results handed
// to scripts): jsonToString lives with the bounded JSON reader below. Any
// thread.

#include "platform/foundation/json_reader.h"
