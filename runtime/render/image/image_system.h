#pragma once
// The registry that turns an image id (used by scripts, the GL command batch
// and the display list) into its Image. One per native context: created by
// the context's start, deleted last at its stop. Images register themselves
// when made and leave at dispose. Main thread only.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace vorel {

class Image;
class NativeContext;

class ImageSystem {
 public:
  // The context makes exactly one per run, and hands it to the images made
  // for the run. The run's pixel budget of decoded images comes from the
  // option kMaxImagePixelsOption.
  explicit ImageSystem(NativeContext* context = nullptr);
  // Every image still registered forgets the registry.
  virtual ~ImageSystem();
  ImageSystem(const ImageSystem&) = delete;
  ImageSystem& operator=(const ImageSystem&) = delete;

  virtual bool start() { return true; }
  virtual void update(float) {}
  virtual void pause() {}
  virtual void resume() {}

  // An id already present keeps its first image (false then). An image
  // still registered when the registry goes is told to forget it, so an
  // image outliving its run (held by a finaliser the engine runs late)
  // leaves nothing.
  bool add(Image* image);
  // Ids are the run's own serial numbers, from 1 (0 names no image).
  uint32_t takeImageId() { return nextImageId_++; }
  uint32_t peekNextImageId() const { return nextImageId_; }
  Image* get(uint32_t id) const;
  // Logs "Deleting image FAILED! ..." when the image's id is not there.
  void remove(Image* image);
  size_t size() const { return images_.size(); }
  NativeContext* context() const { return context_; }
  // The most pixels an image of this run may decode to (0: no bound).
  int64_t pixelBudget() const { return pixelBudget_; }

 private:
  NativeContext* context_;
  int64_t pixelBudget_;
  uint32_t nextImageId_ = 1;
  std::unordered_map<uint32_t, Image*> images_;  // not owned
};

}  // namespace vorel
