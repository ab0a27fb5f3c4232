// The asynchronous image loads behind the script methods loadByBase64 and
// loadByPath.
//
// The worker reads only its own copy of the input and writes only the job's
// result; the image is touched on the main thread alone, before the task is
// posted and in its completion. That keeps a script reading `width` while
// the header is read from ever seeing a half-updated image.

#include <memory>
#include <string>

#include "platform/foundation/log.h"
#include "runtime/core/async_tasks.h"
#include "runtime/core/resource_files.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_encode.h"

namespace vorel {

namespace {

// The image a load keeps protected (scriptAcquire) until its completion,
// held by the completion alone: a completion the task system drops unrun
// (the run stopped with the load still queued) is destroyed on the main
// thread, and gives the protection back there, so the image can go.
class LoadingImage {
 public:
  explicit LoadingImage(Image* image) : image_(image) { image_->scriptAcquire(); }
  ~LoadingImage() {
    if (image_) image_->scriptRelease();
  }
  LoadingImage(const LoadingImage&) = delete;
  LoadingImage& operator=(const LoadingImage&) = delete;
  Image* get() const { return image_; }

 private:
  Image* image_;
};

struct ImageLoadJob {
  std::string input;       // the data URL or the path
  uint32_t load = 0;       // the image's latestLoad when it began
  bool keepBytes = false;  // a path's bytes are kept (readImageInfoFromFile)
  std::shared_ptr<ResourceFiles> files;  // the image's game files, read on the worker
  int64_t maxPixels = 0;                  // the image's pixel budget
  ImageLoadResult result;
};

void finishLoad(Image* image, ImageLoadJob* job) {
  if (job->load != image->latestLoad) return;
  bool ok = image->applyLoadResult(std::move(job->result));
  if (ok) image->complete = true;
  CoreObject::callMethod(image, kScriptNone, ok ? "onload" : "onerror");
}

void startLoad(Image* image, std::string input, void (*work)(ImageLoadJob*), AsyncTaskSystem* tasks,
               bool keepBytes = false) {
  if (!tasks || !tasks->hasWorkers()) {
    // Without workers the completion would never run and the image would
    // stay protected for good.
    logMessage(LOG_ERROR, "Image: no async task workers, cannot load %.64s", input.c_str());
    return;
  }
  image->complete = false;
  auto loading = std::make_shared<LoadingImage>(image);
  // Both halves share the job, which never touches the image: its last
  // half may go on a worker.
  auto job = std::make_shared<ImageLoadJob>();
  job->input = std::move(input);
  job->load = ++image->latestLoad;
  job->keepBytes = keepBytes;
  job->files = image->files();
  job->maxPixels = image->pixelBudget();
  tasks->post([job, loading](void*) { finishLoad(loading->get(), job.get()); }, nullptr,
              [job, work]() { work(job.get()); });
}

void readBase64(ImageLoadJob* job) {
  std::string payload = dataURLPayload(job->input);
  if (payload.empty()) {
    job->result.sourceKind = kImageSourceBytes;
    return;
  }
  std::string bytes = base64Decode(payload);
  job->result = readImageInfoFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), job->maxPixels);
}

void readPath(ImageLoadJob* job) {
  if (resourceFileExists(job->files.get(), job->input)) {
    job->result = readImageInfoFromFile(job->files.get(), job->input, job->maxPixels, job->keepBytes);
  } else {
    logMessage(LOG_DEBUG, "------>>>>>>>>> %s", job->input.c_str());
    job->result.sourceKind = kImageSourceFile;
  }
}

}  // namespace

void loadImageFromBase64(Image* image, const std::string& text, AsyncTaskSystem* tasks) {
  if (!image || text.empty()) return;
  startLoad(image, text, readBase64, tasks);
}

void loadImageFromPath(Image* image, const std::string& path, AsyncTaskSystem* tasks, bool keepBytes) {
  if (!image || path.empty()) return;
  startLoad(image, path, readPath, tasks, keepBytes);
}

}  // namespace vorel
