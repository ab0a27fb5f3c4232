#include "runtime/core/id_table.h"

#include <cstdlib>
#include <cstring>

namespace vorel {

IdTable::~IdTable() { free(slots_); }

void IdTable::reset() {
  free(slots_);
  slots_ = nullptr;
  capacity_ = used_ = live_ = 0;
  freeHead_ = freeTail_ = -1;
}

void IdTable::grow() {
  uint64_t newCapacity = capacity_ ? capacity_ * 2 : 4096;
  auto* newSlots = static_cast<uintptr_t*>(calloc(newCapacity, sizeof(uintptr_t)));
  if (used_) memcpy(newSlots, slots_, used_ * sizeof(uintptr_t));
  free(slots_);
  slots_ = newSlots;
  capacity_ = newCapacity;
}

uint32_t IdTable::add(void* pointer) {
  uint64_t index;
  if (used_ < capacity_) {
    index = used_++;
  } else if (live_ + 100 < used_) {
    // More than 100 free slots: reuse the oldest. Reuse stops before the
    // chain could run dry, so freeTail_ always stays a free slot.
    index = static_cast<uint64_t>(freeHead_);
    freeHead_ = static_cast<int64_t>(slots_[index] >> 1);
  } else {
    grow();
    index = used_++;
  }
  slots_[index] = reinterpret_cast<uintptr_t>(pointer);
  ++live_;
  return static_cast<uint32_t>(index + 1);
}

void IdTable::remove(uint32_t id) {
  uint32_t index = id - 1;  // id 0 wraps to a huge index and is refused below
  if (index >= used_) return;
  if (slots_[index] & 1) return;  // already free
  slots_[index] = 1;
  if (freeTail_ == -1) {
    freeHead_ = index;
  } else {
    slots_[freeTail_] = (static_cast<uintptr_t>(index) << 1) | 1;
  }
  freeTail_ = index;
  --live_;
}

}  // namespace vorel
