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
  // The newest registry becomes the current one (the one new images join);
  // the context makes exactly one per run. It sets the pixel budget of
  // decoded images from the option kMaxImagePixelsOption.
  explicit ImageSystem(NativeContext* context = nullptr);
  virtual ~ImageSystem();
  ImageSystem(const ImageSystem&) = delete;
  ImageSystem& operator=(const ImageSystem&) = delete;

  virtual bool start() { return true; }
  virtual void update(float) {}
  virtual void pause() {}
  virtual void resume() {}

  // The registry of the running context, or null. A current pointer because
  // an image joins when the script's constructor makes it and leaves when
  // its wrapper's finaliser disposes it, and the engine calls finalisers
  // with no context.
  static ImageSystem* current();

  // An id already present keeps its first image.
  void add(Image* image);
  Image* get(uint32_t id) const;
  // Logs "Deleting image FAILED! ..." when the image's id is not there.
  void remove(Image* image);
  size_t size() const { return images_.size(); }
  NativeContext* context() const { return context_; }

 private:
  NativeContext* context_;
  std::unordered_map<uint32_t, Image*> images_;  // not owned
};

}  // namespace vorel
