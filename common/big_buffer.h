// Storage for large arrays, zero-filled: mapped directly and offered for transparent huge pages
// (small requests go to calloc, or to aligned storage for values aligned more widely), grown by
// mremap without a copy; a size this processor cannot hold in one array is refused as memory. O(1)
// per request besides the pages touched.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace big_buffer {

constexpr std::size_t kHuge = std::size_t(2) << 20;

// Up to 16 MiB the last huge page is taken whole, as the few bytes it adds cost less than faulting
// in its part page by page; beyond, only whole huge pages, so that a large array costs no more than
// it uses.
constexpr std::size_t kRoundedUpTo = std::size_t(16) << 20;

// The most bytes of one array: no object may pass PTRDIFF_MAX, and the rounding up to huge pages
// and the extra huge page taken for the alignment stay below it, so no size computation here wraps,
// in a 32-bit size_t either.
constexpr std::size_t kMostBytes = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) - 2 * kHuge;

// The bytes of count values of `size` bytes, or bad_alloc, the rejection for memory, when they are
// more than one array can hold.
inline std::size_t bytes_for(std::size_t count, std::size_t size) {
  if (count > kMostBytes / size) throw std::bad_alloc();
  return count * size;
}

inline std::size_t huge_part(std::size_t bytes) {
  return bytes <= kRoundedUpTo ? (bytes + kHuge - 1) / kHuge * kHuge : bytes / kHuge * kHuge;
}

inline std::size_t mapped_size(std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  return std::max(huge_part(bytes), (bytes + kPage - 1) / kPage * kPage);
}

// Aligned to `align` bytes (a power of two); what calloc gives holds any standard type, and an
// array of values aligned more widely (a hash table's cache-line buckets) takes aligned storage,
// cleared here.
inline void* allocate(std::size_t bytes, std::size_t align = alignof(std::max_align_t)) {
  if (bytes > kMostBytes) throw std::bad_alloc();
  if (bytes < kHuge && align <= alignof(std::max_align_t)) {
    void* p = std::calloc(bytes ? bytes : 1, 1);
    return p ? p : throw std::bad_alloc();
  }
  if (bytes < kHuge) {
    void* p = nullptr;
    if (posix_memalign(&p, std::max(align, sizeof(void*)), bytes ? bytes : 1) != 0) throw std::bad_alloc();
    return std::memset(p, 0, bytes);
  }

  // Huge pages need 2 MiB alignment: map one more, then hand back the ragged ends.
  std::size_t mapped = mapped_size(bytes);
  void* raw = mmap(nullptr, mapped + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(raw);
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) / kHuge * kHuge);
  if (aligned > start) munmap(start, aligned - start);
  if (start + kHuge > aligned) munmap(aligned + mapped, start + kHuge - aligned);
    // The advice covers the whole mapping: advice on a part of it would split it in two, and mremap
    // moves only one. The part huge page past the last whole one stays small pages all the same, as
    // no huge page fits there.
#ifdef MADV_HUGEPAGE
  madvise(aligned, mapped, MADV_HUGEPAGE);
#endif
  return aligned;
}

inline void release(void* p, std::size_t bytes) { bytes < kHuge ? std::free(p) : (void)munmap(p, mapped_size(bytes)); }

// Storage of old_bytes at p made new_bytes long (more), zero past old_bytes, released as new_bytes.
// A mapping grows in place or moves its pages (mremap), never copied, so growing needs no more
// memory than the new size; a small array is copied.
inline void* grow(void* p, std::size_t old_bytes, std::size_t new_bytes, std::size_t align) {
  if (new_bytes > kMostBytes) throw std::bad_alloc();
  if (old_bytes >= kHuge) {
    std::size_t old_mapped = mapped_size(old_bytes), new_mapped = mapped_size(new_bytes);
    if (new_mapped == old_mapped) return p;
    void* moved = mremap(p, old_mapped, new_mapped, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(moved, new_mapped, MADV_HUGEPAGE);
#endif
    return moved;
  }

  void* fresh = allocate(new_bytes, align);
  std::memcpy(fresh, p, old_bytes);
  release(p, old_bytes);
  return fresh;
}

// A growable array of trivially copyable values: the values a resize adds are 0, and growing never
// copies a large array (see grow), so an array that grows step by step with what is read takes the
// memory of its size alone.
template <class T>
class Vector {
  static_assert(std::is_trivially_copyable_v<T>, "the values are moved as bytes");

 public:
  Vector() = default;
  ~Vector() {
    if (data_) release(data_, capacity_ * sizeof(T));
  }

  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;
  std::size_t size() const { return size_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  void clear() { size_ = 0; }

  // Storage is kept when it shrinks; beyond its old capacity it is fresh, hence zero.
  void resize(std::size_t count) {
    if (count > size_ && size_ < capacity_)
      std::memset(static_cast<void*>(data_ + size_), 0, (std::min(count, capacity_) - size_) * sizeof(T));
    if (count > capacity_) {
      std::size_t bytes = bytes_for(count, sizeof(T));
      data_ =
          static_cast<T*>(data_ ? grow(data_, capacity_ * sizeof(T), bytes, alignof(T)) : allocate(bytes, alignof(T)));
      capacity_ = count;
    }
    size_ = count;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// An array of `count` zero-filled values, released when it goes.
template <class T>
struct Array : Vector<T> {
  explicit Array(std::size_t count) { this->resize(count); }
};

}  // namespace big_buffer
