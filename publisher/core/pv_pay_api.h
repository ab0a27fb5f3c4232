#pragma once
// Calls of the pay API that the SDK's start-up needs: the start-up
// information, which tells whether this SDK build must be updated.
// Callbacks run once on the main run loop.

#include <functional>
#include <memory>
#include <string>

#include <rapidjson/document.h>

namespace vorel::publisher::PVPayAPI {

// Posts the identity keys scrambled to "Service/getkefu". A reply whose
// "code" is 1 calls success with its "data" (null when it has none);
// another status calls nothing; no reply calls failed("服务器错误").
void doGetSdkInfo(std::function<void(const rapidjson::Value* data)> success,
                  std::function<void(const std::string& message)> failed);

}  // namespace vorel::publisher::PVPayAPI
