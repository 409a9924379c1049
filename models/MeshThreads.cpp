// MeshThreads: the setting of how many threads large meshes use.
#include "internal/MeshThreads.h"

#include <algorithm>
#include <atomic>

namespace kelta {

namespace {

std::atomic<unsigned> gThreads{0};
constexpr unsigned kMaxThreads = 8;

}  // namespace

void SetWeldingThreads(unsigned threads) { gThreads = threads; }

unsigned ThreadsFor(std::size_t items) {
  unsigned threads = gThreads;
  if (threads == 0)
    threads = items < kThreadedItems ? 1 : std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
  return threads;
}

}  // namespace kelta
