#pragma once
// Ownership of an object whose class belongs to a layer above the owner's:
// the native context (core) owns the image system, the GL context and the
// network of render and io, but only declares their classes. A LayerPtr
// carries the delete made where the class is defined (ownLayer), so the
// owner can destroy the object without the definition.

#include <memory>

namespace vorel {

template <class T>
struct LayerDeleter {
  void (*destroy)(T* object) = nullptr;
  void operator()(T* object) const {
    if (destroy) destroy(object);
  }
};

template <class T>
using LayerPtr = std::unique_ptr<T, LayerDeleter<T>>;

// Takes ownership of a new object as the type T of the owner's field (a
// derived class needs T's destructor to be virtual). Call it where T is
// defined.
template <class T>
LayerPtr<T> ownLayer(T* object) {
  static_assert(sizeof(T) > 0, "ownLayer needs the definition of the class");
  return LayerPtr<T>(object, LayerDeleter<T>{[](T* owned) { delete owned; }});
}

}  // namespace vorel
