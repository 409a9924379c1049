// LargeMemory: arrays of millions of elements (a large mesh's corners,
// vertices and tables) in memory the kernel backs with huge pages where it
// can. Filling such an array in 4 KiB pages costs a page fault every 4 KiB
// and as much again to give the pages back; with 2 MiB pages both nearly
// vanish, which is a third of the time some passes over a mesh take. Small
// arrays, and every array in sanitizer builds (whose checks need the heap),
// come from the heap as usual.
#ifndef KELTA_LARGE_MEMORY_H
#define KELTA_LARGE_MEMORY_H

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace kelta {

// Whether large arrays are mapped in huge pages in this build: not under
// the sanitizers, whose checks need the heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLargeArraysMapped = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kLargeArraysMapped = false;
#else
constexpr bool kLargeArraysMapped = true;
#endif
#else
constexpr bool kLargeArraysMapped = true;
#endif

// The smallest array mapped so: below it, an array is no more than a few
// huge pages and the heap serves it.
constexpr std::size_t kLargeArrayBytes = std::size_t{8} << 20;

// `bytes` of memory aligned for any type; throws std::bad_alloc when there
// is none. Given back with FreeLarge and the same size.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* memory, std::size_t bytes);

// Asks for huge pages behind the part of [memory, memory + bytes) that no
// one has written yet, e.g. a vector's capacity just reserved; nothing for
// small ranges. Pages already touched stay as they are.
void AdviseHugePages(void* memory, std::size_t bytes);

// Reserves room for n elements in a vector, in huge pages where it can.
template <typename T, typename A>
void ReserveLarge(std::vector<T, A>* v, std::size_t n) {
  if (n <= v->capacity()) return;
  v->reserve(n);
  AdviseHugePages(v->data(), v->capacity() * sizeof(T));
}

// The allocator of LargeVector: standard behaviour, large memory.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) { FreeLarge(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const { return true; }
  template <typename U>
  bool operator!=(const LargeAllocator<U>&) const { return false; }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// n elements left unset, for arrays whose every element is written before
// it is read: zero-filling the arrays of a mesh of millions of triangles
// first costs as much as some of the steps that fill them.
template <typename T>
class UnsetArray {
  static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                "for plain values only");

public:
  explicit UnsetArray(std::size_t n) : n_(n), data_(n ? static_cast<T*>(AllocateLarge(n * sizeof(T))) : nullptr) {}
  ~UnsetArray() {
    if (data_) FreeLarge(data_, n_ * sizeof(T));
  }
  UnsetArray(const UnsetArray&) = delete;
  UnsetArray& operator=(const UnsetArray&) = delete;

  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* data() { return data_; }
  std::size_t size() const { return n_; }

private:
  std::size_t n_;
  T* data_;
};

}  // namespace kelta

#endif
