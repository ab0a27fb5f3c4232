#pragma once
// Runs a call on a large stack of the calling thread. For calls into code
// that recurses as deep as its input asks (a GL driver's shader compiler
// walks expression trees recursively): there a page's text would overflow
// the thread's own stack and end the process. The call stays on the
// calling thread, so whatever is current on it (a GL context) stays
// current, and it costs a few microseconds.
//
// Each thread that uses it gets one stack of `kLargeStackBytes` address
// space, reserved on first use and committed only as it is touched, below
// a guard page. A call made from inside such a call runs where it is.

#include <cstddef>
#include <functional>

namespace vorel {

constexpr size_t kLargeStackBytes = size_t(256) << 20;

// Runs `call` on the large stack and returns when it has returned; what it
// throws is thrown again here. Runs it on the current stack when the large
// one cannot be reserved.
void callOnLargeStack(const std::function<void()>& call);

}  // namespace vorel
