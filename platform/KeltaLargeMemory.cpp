// LargeMemory: huge-page backed allocations for large arrays.
#include "internal/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace kelta {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool Mapped(std::size_t bytes) { return kLargeArraysMapped && bytes >= kLargeArrayBytes; }

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (!Mapped(bytes)) return ::operator new(bytes);
  if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePage) throw std::bad_alloc();
  // A mapping of whole huge pages, starting on one: mapped one page longer
  // and trimmed at both ends to the aligned part.
  const std::size_t size = RoundUp(bytes, kHugePage);
  void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = RoundUp(start, kHugePage);
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (aligned + size < start + size + kHugePage)
    ::munmap(reinterpret_cast<void*>(aligned + size), start + size + kHugePage - (aligned + size));
  void* memory = reinterpret_cast<void*>(aligned);
  ::madvise(memory, size, MADV_HUGEPAGE);  // advice: where the kernel has none, 4 KiB pages serve
  return memory;
}

void FreeLarge(void* memory, std::size_t bytes) {
  if (!memory) return;
  if (!Mapped(bytes)) {
    ::operator delete(memory);
    return;
  }
  ::munmap(memory, RoundUp(bytes, kHugePage));
}

void AdviseHugePages(void* memory, std::size_t bytes) {
  if (!Mapped(bytes)) return;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t begin = RoundUp(start, kHugePage), end = (start + bytes) / kHugePage * kHugePage;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace kelta
