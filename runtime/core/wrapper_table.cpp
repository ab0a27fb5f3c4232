// One engine's bound objects, script handles and aging of fresh wrappers.

#include "runtime/core/wrapper_table.h"

#include "runtime/core/core_object.h"

namespace vorel {

WrapperTable::WrapperTable() {
  bound_.max_load_factor(1.0f);
  handlesByObject_.max_load_factor(1.0f);
}

WrapperTable::~WrapperTable() {
  while (handles_) unlink(handles_);
  // Nothing is bound by now: the engine's teardown unbound every object
  // before its context went, and binding needs the engine's live global.
  // Were one left, it forgets the table rather than point at freed memory.
  for (const CoreObject* object : bound_) const_cast<CoreObject*>(object)->table_ = nullptr;
}

void WrapperTable::addBound(CoreObject* object) {
  bound_.insert(object);
  object->table_ = this;
}

ScriptHandle* WrapperTable::handleOf(JSObjectRef object) const {
  auto it = handlesByObject_.find(object);
  return it == handlesByObject_.end() ? nullptr : it->second;
}

void WrapperTable::dropHandle(JSObjectRef object, const ScriptHandle* handle) {
  auto it = handlesByObject_.find(object);
  if (it != handlesByObject_.end() && it->second == handle) handlesByObject_.erase(it);
}

void WrapperTable::link(ScriptHandle* handle) {
  handle->next_ = handles_;
  if (handles_) handles_->previous_ = handle;
  handles_ = handle;
  handle->table_ = this;
  ++handleCount_;
}

void WrapperTable::unlink(ScriptHandle* handle) {
  if (handle->previous_) handle->previous_->next_ = handle->next_;
  if (handle->next_) handle->next_->previous_ = handle->previous_;
  if (handles_ == handle) handles_ = handle->next_;
  handle->previous_ = handle->next_ = nullptr;
  handle->table_ = nullptr;
  --handleCount_;
}

void WrapperTable::addPending(CoreObject* object) {
  pendingPositions_[object] = pending_.size();
  pending_.push_back(object);
}

bool WrapperTable::removePending(const CoreObject* object) {
  auto it = pendingPositions_.find(object);
  if (it == pendingPositions_.end()) return false;
  const size_t at = it->second;
  pendingPositions_.erase(it);
  CoreObject* last = pending_.back();
  pending_.pop_back();
  if (at < pending_.size()) {
    pending_[at] = last;
    pendingPositions_[last] = at;
  }
  return true;
}

void WrapperTable::replacePending(std::vector<CoreObject*>& list) {
  list.swap(pending_);
  pendingPositions_.clear();
  for (size_t i = 0; i < pending_.size(); ++i) pendingPositions_[pending_[i]] = i;
}

void WrapperTable::age() {
  std::vector<CoreObject*> expired;
  std::vector<CoreObject*> kept;
  kept.reserve(pending_.size());
  for (CoreObject* object : pending_) {
    if (static_cast<uint32_t>(generation_ - object->stamp()) > 4) {
      expired.push_back(object);
    } else {
      kept.push_back(object);
    }
  }
  replacePending(kept);
  ++generation_;
  for (CoreObject* object : expired) object->scriptRelease();
}

void WrapperTable::resetAging() {
  clearPending();
  generation_ = 0;
}

void WrapperTable::unbindAll() {
  while (!bound_.empty()) CoreObject::unbind(const_cast<CoreObject*>(*bound_.begin()));
}

void WrapperTable::releaseAllHandles() {
  // Releasing a script object does not free the handle, so the list stays
  // intact while we walk it.
  for (ScriptHandle* h = handles_; h; h = h->next_) h->releaseScriptObject();
  handlesByObject_.clear();
  while (handles_) unlink(handles_);
}

void WrapperTable::clearPending() {
  std::vector<CoreObject*> list;
  replacePending(list);
  for (CoreObject* object : list) object->scriptRelease();
}

}  // namespace vorel
