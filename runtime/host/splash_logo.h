#pragma once
// The start-up splash's logo, PNG bytes built into the program.

#include <cstddef>
#include <cstdint>

namespace vorel {

const uint8_t* splashLogoPng();
size_t splashLogoPngSize();

}  // namespace vorel
