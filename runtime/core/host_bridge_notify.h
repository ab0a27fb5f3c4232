#pragma once
// Posts the bridge's traffic notification "VorelExCall2017N2" with the user
// information {"op","name","value"}, synchronously on the calling thread.

#include <string>

namespace vorel {

void postExternalCallNotification(const std::string& op, const std::string& name,
                                  const std::string& value);

}  // namespace vorel
