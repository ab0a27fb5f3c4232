#pragma once
// The script classes of the GL command batch: BatchObject (scripts only get
// them from nativeCreateBatchObj) and GLBatch (`new GLBatch()`), whose 22
// methods flush word buffers, make batch objects, register rendering
// contexts and answer the calls that cannot wait in a buffer.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace vorel {

struct ScriptInstallSite;

JSClassRef batchObjectClass();
JSClassRef glBatchClass();
// The number of GLBatch methods (its function table).
size_t glBatchMethodCount();
// Puts the BatchObject and GLBatch constructors on vorel_native, in that order.
void installGLBatchClasses(const ScriptInstallSite& site);

}  // namespace vorel
