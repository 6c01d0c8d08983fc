#ifndef GATESIM_NETLIST_BIG_ARRAY_H
#define GATESIM_NETLIST_BIG_ARRAY_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// An allocator for the big arrays of the netlist, the engine and the
// history: an allocation of 2 MiB or more is aligned to 2 MiB and offered to
// the system for huge pages, so that the processor needs far fewer
// address-translation entries to reach all of it; smaller ones come from the
// usual heap. Elements made without a value are left uninitialized, as
// `new T` leaves them: resize() of a BigArray of plain numbers gives
// indeterminate values, to be written before they are read.
template <class T>
struct BigArrayAllocator {
  using value_type = T;
  static constexpr size_t kHugePage = size_t{2} << 20;

  BigArrayAllocator() = default;
  template <class U>
  BigArrayAllocator(const BigArrayAllocator<U>&) {}

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kHugePage) {
      void* p = std::malloc(bytes == 0 ? 1 : bytes);
      if (p == nullptr) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }

  // A new element without a value given is default-initialized, not
  // value-initialized: growing an array of plain numbers does not write
  // zeros over memory that is about to be filled.
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const BigArrayAllocator<U>&) const {
    return true;
  }
};

template <class T>
using BigArray = std::vector<T, BigArrayAllocator<T>>;

#endif  // GATESIM_NETLIST_BIG_ARRAY_H
