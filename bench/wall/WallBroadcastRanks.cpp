// One rank of the wall benchmark's broadcast measurement, started by
// mpirun: kelta_view's own MPI plug-in (the WallLink it loads) sends the
// wall's state from rank 0 to every rank, round after round, and times
// the broadcast and the barrier alone. All ranks run on one host, so their
// monotonic clocks are one clock:
//   broadcast  from rank 0 starting the broadcast (every rank is already
//              waiting, just out of a barrier) to the last rank having it
//   barrier    from the last rank reaching the barrier to the last leaving
// Rank 0 prints one line:
//   ranks N: state B bytes, broadcast MEAN us (median MED), barrier MEAN us (median MED)
#include "ViewWall.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double NowUs() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::string problem;
  auto link = view::OpenWallLink(KELTA_VIEW_MPI_PLUGIN_DIR, &problem);
  if (!link) {
    std::fprintf(stderr, "wall_broadcast_ranks: %s\n", problem.c_str());
    return 2;
  }
  const bool master = link->Rank() == 0;
  std::vector<double> sent(static_cast<std::size_t>(rounds)), received(sent.size()), reached(sent.size()),
      left(sent.size());
  view::WallState state;
  for (int i = 0; i < rounds; ++i) {
    const auto k = static_cast<std::size_t>(i);
    link->Barrier();
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    state.frame = static_cast<std::uint64_t>(i) + 1;
    sent[k] = master ? NowUs() : 0;
    link->Broadcast(&state, sizeof state);
    received[k] = NowUs();
    if (state.frame != static_cast<std::uint64_t>(i) + 1) {
      std::fprintf(stderr, "wall_broadcast_ranks: rank %d got frame %llu in round %d\n", link->Rank(),
                   static_cast<unsigned long long>(state.frame), i);
      link->Abort(2);
    }
    reached[k] = NowUs();
    link->Barrier();
    left[k] = NowUs();
  }
  link->AllMax(&sent);
  link->AllMax(&received);
  link->AllMax(&reached);
  link->AllMax(&left);
  std::vector<double> broadcast(sent.size()), barrier(sent.size());
  // The first rounds start MPI's connections; they are left out.
  const std::size_t skip = std::min<std::size_t>(sent.size() / 10, 100);
  for (std::size_t k = skip; k < sent.size(); ++k) {
    broadcast[k - skip] = received[k] - sent[k];
    barrier[k - skip] = left[k] - reached[k];
  }
  broadcast.resize(sent.size() - skip);
  barrier.resize(sent.size() - skip);
  if (master)
    std::printf("ranks %d: state %zu bytes, broadcast %.3f us (median %.3f), barrier %.3f us (median %.3f)\n",
                link->Size(), sizeof(view::WallState), Mean(broadcast), Median(broadcast), Mean(barrier),
                Median(barrier));
  std::fflush(stdout);
  link->Finish();
  return 0;
}
