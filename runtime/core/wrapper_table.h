#pragma once
// One script engine's tables of the native objects bound to its wrappers,
// of the script handles it made, and of the wrappers kept alive since their
// hand-out (aging). Each engine owns one, so that one engine's teardown or
// aging leaves the objects of another engine in the same process alone.
// Each bound object and each handle points at its table.
//
// Main thread only, as everything in core_object.h.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorel {

class CoreObject;
class ScriptHandle;

class WrapperTable {
 public:
  WrapperTable();
  WrapperTable(const WrapperTable&) = delete;
  WrapperTable& operator=(const WrapperTable&) = delete;
  // Handles still listed (made after the teardown) forget the table.
  ~WrapperTable();

  // Bound objects.
  void addBound(CoreObject* object);
  void removeBound(const CoreObject* object) { bound_.erase(object); }
  bool isBound(const CoreObject* object) const { return bound_.count(object) != 0; }
  size_t boundCount() const { return bound_.size(); }

  // The handle kept for a script object, or null.
  ScriptHandle* handleOf(JSObjectRef object) const;
  void setHandle(JSObjectRef object, ScriptHandle* handle) { handlesByObject_[object] = handle; }
  // Removes the entry when it is this handle's.
  void dropHandle(JSObjectRef object, const ScriptHandle* handle);
  size_t scriptObjectCount() const { return handlesByObject_.size(); }

  // The list of live handles.
  void link(ScriptHandle* handle);
  void unlink(ScriptHandle* handle);
  size_t handleCount() const { return handleCount_; }

  // Wrappers made at hand-out, protected until more than 4 generations
  // passed since their last hand-out.
  bool isPending(const CoreObject* object) const { return pendingPositions_.count(object) != 0; }
  void addPending(CoreObject* object);
  // Removes an object's pending entry; answers whether there was one.
  bool removePending(const CoreObject* object);
  size_t pendingCount() const { return pending_.size(); }
  uint32_t generation() const { return generation_; }
  // Once per tick of the main loop: entries more than 4 generations behind
  // are released, then the generation advances.
  void age();
  // Engine start: empties the pending list and sets the generation to 0.
  void resetAging();

  // Engine teardown, in this order.
  void unbindAll();
  // Drops every handle's script object and forgets the handles: they may
  // outlive the engine, and then no longer point at its table.
  void releaseAllHandles();
  void clearPending();

 private:
  // Makes `list` the pending list, its positions recorded anew.
  void replacePending(std::vector<CoreObject*>& list);

  std::unordered_set<const CoreObject*> bound_;
  std::unordered_map<JSObjectRef, ScriptHandle*> handlesByObject_;
  std::vector<CoreObject*> pending_;
  // Where each pending object stands in the list: a script that makes tens
  // of thousands of wrappers in one run (a DOM built in a loop) must not
  // search the list for each.
  std::unordered_map<const CoreObject*, size_t> pendingPositions_;
  uint32_t generation_ = 0;
  ScriptHandle* handles_ = nullptr;
  size_t handleCount_ = 0;
};

}  // namespace vorel
