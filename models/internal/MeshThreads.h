// MeshThreads: the threads that the reading and welding of large meshes
// share their work out on. Work of fewer than kThreadedItems items runs on
// the calling thread alone: starting threads would cost more than it saves.
#ifndef KELTA_MESH_THREADS_H
#define KELTA_MESH_THREADS_H

#include <cstddef>
#include <thread>
#include <vector>

namespace kelta {

// How many threads the reading and welding of large meshes use: 0 (the
// default) one per processor, at most 8; 1 the calling thread alone. Every
// setting gives the same mesh; tests compare them, the benchmark measures
// them.
void SetWeldingThreads(unsigned threads);

constexpr std::size_t kThreadedItems = 1 << 16;

// The threads for work of `items` items under the setting above.
unsigned ThreadsFor(std::size_t items);

// Runs work(k) for k in [0, parts) on `parts` threads, the calling one among them.
template <typename Work>
void OnThreads(unsigned parts, const Work& work) {
  if (parts <= 1) {
    work(0u);
    return;
  }
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  for (unsigned k = 1; k < parts; ++k) helpers.emplace_back([&work, k] { work(k); });
  work(0u);
  for (std::thread& t : helpers) t.join();
}

// Runs work(begin, end, k) over [0, n) cut into `parts` ranges, the k-th
// on thread k.
template <typename Work>
void InRanges(std::size_t n, unsigned parts, const Work& work) {
  OnThreads(parts, [&](unsigned k) { work(n * k / parts, n * (k + 1) / parts, k); });
}

// Runs work(begin, end) over [0, n) cut into one range per thread.
template <typename Work>
void InRanges(std::size_t n, const Work& work) {
  InRanges(n, ThreadsFor(n), [&](std::size_t begin, std::size_t end, unsigned) { work(begin, end); });
}

}  // namespace kelta

#endif
