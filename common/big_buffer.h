// Storage for large arrays: mapped directly and offered to the kernel for transparent huge
// pages, since faulting in fresh 4 KiB pages one by one can cost more than the work done in
// them; small requests go to calloc. Always zero-filled: fresh mappings are, so nothing is
// touched before the caller uses it. O(1) per request. Checked through the programs' tests.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace big_buffer {

constexpr std::size_t kHuge = std::size_t(2) << 20;

// Up to 16 MiB the last huge page is taken whole, as the few bytes it adds cost less than
// faulting in its part page by page; beyond, only whole huge pages, so that a large array
// costs no more than it uses.
constexpr std::size_t kRoundedUpTo = std::size_t(16) << 20;

inline std::size_t huge_part(std::size_t bytes) {
  return bytes <= kRoundedUpTo ? (bytes + kHuge - 1) / kHuge * kHuge : bytes / kHuge * kHuge;
}

inline std::size_t mapped_size(std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  return std::max(huge_part(bytes), (bytes + kPage - 1) / kPage * kPage);
}

inline void* allocate(std::size_t bytes) {
  if (bytes < kHuge) {
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Huge pages need 2 MiB alignment: map one more, then hand back the ragged ends.
  std::size_t mapped = mapped_size(bytes);
  void* raw = mmap(nullptr, mapped + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(raw);
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) / kHuge * kHuge);
  if (aligned > start) munmap(start, aligned - start);
  if (start + kHuge > aligned) munmap(aligned + mapped, start + kHuge - aligned);
#ifdef MADV_HUGEPAGE
  madvise(aligned, huge_part(bytes), MADV_HUGEPAGE);
#endif
  return aligned;
}

inline void release(void* p, std::size_t bytes) {
  if (bytes < kHuge) {
    std::free(p);
  } else {
    munmap(p, mapped_size(bytes));
  }
}

// For std::vector. Elements that a resize adds are left as the storage has them, zero when
// fresh, instead of being written once more: the callers fill them.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) {}
  T* allocate(std::size_t count) { return static_cast<T*>(big_buffer::allocate(count * sizeof(T))); }
  void deallocate(T* p, std::size_t count) { release(p, count * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const Allocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const Allocator<U>&) const {
    return false;
  }
};

// An array of `count` zero-filled values, released when it goes.
template <class T>
class Array {
 public:
  explicit Array(std::size_t count) : count_(count), data_(static_cast<T*>(allocate(count * sizeof(T)))) {}
  ~Array() { release(data_, count_ * sizeof(T)); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  T& operator[](std::size_t i) { return data_[i]; }
  T* data() { return data_; }

 private:
  std::size_t count_;
  T* data_;
};

}  // namespace big_buffer
