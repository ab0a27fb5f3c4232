#pragma once
// What the ticker and the facade need of a player.

namespace vorel {

class NativeContext;

class PlayerInterface {
 public:
  virtual ~PlayerInterface() = default;
  virtual void start() = 0;
  virtual void pause() = 0;
  virtual void stop(bool clearOptions) = 0;
  virtual void resume() = 0;
  virtual void destroy() = 0;
  virtual void update() = 0;
  virtual void reload() = 0;
  virtual NativeContext* getContext() = 0;
};

}  // namespace vorel
