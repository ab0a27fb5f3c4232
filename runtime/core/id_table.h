#pragma once
// Small, stable 1-based ids for native objects that scripts and command
// buffers name instead of pointers. The table never owns what it points to.
//
// Freed ids come back only when the table is full and more than 100 slots are
// free (oldest first); otherwise the table doubles, from 4,096 slots. A slot
// holds either a pointer (low bit clear) or a free mark: the next free index
// shifted left with the low bit set (1 ends the chain).

#include <cstdint>

namespace vorel {

class IdTable {
 public:
  IdTable() = default;
  IdTable(const IdTable&) = delete;
  IdTable& operator=(const IdTable&) = delete;
  ~IdTable();

  uint32_t add(void* pointer);
  void* get(uint32_t id) const {
    uint64_t index = static_cast<uint64_t>(id) - 1;
    if (id == 0 || index >= used_) return nullptr;
    uintptr_t word = slots_[index];
    return (word & 1) ? nullptr : reinterpret_cast<void*>(word);
  }
  template <typename T>
  T* getAs(uint32_t id) const { return static_cast<T*>(get(id)); }
  void remove(uint32_t id);

  uint64_t capacity() const { return capacity_; }
  uint64_t used() const { return used_; }
  uint64_t live() const { return live_; }

  // Calls fn(id, pointer) for every live slot, in id order.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    for (uint64_t i = 0; i < used_; ++i) {
      uintptr_t word = slots_[i];
      if (word != 0 && !(word & 1)) fn(static_cast<uint32_t>(i + 1), reinterpret_cast<void*>(word));
    }
  }
  // Forgets every slot and frees the storage; the next add starts at id 1.
  void reset();

 private:
  void grow();

  uintptr_t* slots_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t used_ = 0;
  uint64_t live_ = 0;
  int64_t freeHead_ = -1;
  int64_t freeTail_ = -1;
};

}  // namespace vorel
