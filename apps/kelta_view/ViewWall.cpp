// ViewWall: the state, the share of screens and the plug-in's loading.
#include "ViewWall.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <type_traits>

namespace view {

// Gives a process of the wall its share of the screens, its link to the other processes and its
// frame timings. At start-up the screens follow from the display's description and the job's host
// list alone, while the link comes out of a plug-in loaded at run time. During the run the caller
// folds each state into a checksum it keeps and records stamps into its WallTimes. The overlay
// reads the last frame's values from there, and the closing figures combine the whole history over
// the link. Those figures are collective, so every rank has to ask for them, with equally many
// frames recorded.
static_assert(std::is_trivially_copyable_v<WallState>, "the state travels as plain bytes");

// Hashes the whole object representation, padding included: a byte-for-byte copy gives the same
// checksum, while a state filled field by field with equal values need not. Since the result feeds
// the next call, the order of the frames counts too.
std::uint64_t FoldChecksum(std::uint64_t checksum, const WallState& state) {
  unsigned char bytes[sizeof(WallState)];
  std::memcpy(bytes, &state, sizeof bytes);
  for (unsigned char b : bytes) checksum = (checksum ^ b) * 1099511628211ull;
  return checksum;
}

bool AssignScreens(const Kelta_CDisplay& display, int rank, const std::vector<std::string>& hosts,
                   std::vector<int>* screens, std::string* problem) {
  const int size = static_cast<int>(hosts.size());
  // Counted on every rank for every host's screens, not just its own, so that all processes reach
  // the same assignment without exchanging a message.
  std::map<std::string, int> takenOnHost;  // screens given out per host so far
  screens->clear();
  for (std::size_t i = 0; i < display.screens.size(); ++i) {
    const Kelta_CScreen& s = display.screens[i];
    int drawer = 0;
    // A rank takes precedence over a host when a screen names both; a negative rank means none is
    // given.
    if (s.rank >= 0) {
      if (s.rank >= size) {
        *problem = "screen \"" + s.name + "\" is for rank " + std::to_string(s.rank) + ", but the job has " +
                   std::to_string(size) + (size == 1 ? " rank" : " ranks");
        return false;
      }
      drawer = s.rank;
    } else if (!s.host.empty()) {
      std::vector<int> onHost;
      for (int r = 0; r < size; ++r)
        if (hosts[static_cast<std::size_t>(r)] == s.host) onHost.push_back(r);
      if (onHost.empty()) {
        *problem = "screen \"" + s.name + "\" is for host " + s.host + ", where no rank of the job runs";
        return false;
      }
      // With ranks 1 and 3 on a host, its first three screens take the counts 0, 1 and 2 and go to
      // ranks 1, 3 and 1. Screens placed by rank do not advance the count.
      drawer = onHost[static_cast<std::size_t>(takenOnHost[s.host]++) % onHost.size()];
    }
    if (drawer == rank) screens->push_back(static_cast<int>(i));
  }
  // Unlike the errors above, which every rank finds alike, this one depends on the rank: with two
  // screens for three ranks, some ranks succeed while another fails here.
  if (screens->empty()) {
    *problem = "the display gives this rank no screen (" + std::to_string(display.screens.size()) + " screens for " +
               std::to_string(size) + " ranks)";
    return false;
  }
  return true;
}

bool StartedByMpirun() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"})
    if (std::getenv(name)) return true;
  return false;
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.find_last_of('/');
  // "/usr/bin/kelta_view" gives "/usr/bin". A program directly in the root gives an empty string,
  // which still works once "/kelta_view_mpi.so" is appended.
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::unique_ptr<WallLink, void (*)(WallLink*)> OpenWallLink(const std::string& folder, std::string* problem) {
  // The plug-in stays loaded to the end: MPI's own libraries cannot be
  // unloaded, and the link is used until exit.
  std::unique_ptr<WallLink, void (*)(WallLink*)> none(nullptr, [](WallLink*) {});
  const std::string path = folder + "/kelta_view_mpi.so";
  // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, instead of at some
  // later call; RTLD_GLOBAL offers the symbols to libraries loaded afterwards.
  void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!plugin) {
    const char* why = dlerror();
    *problem = "started by mpirun, but the MPI plug-in cannot be loaded: " + std::string(why ? why : path);
    return none;
  }
  const auto open = reinterpret_cast<WallLinkOpen>(dlsym(plugin, kWallLinkOpenSymbol));
  if (!open) {
    *problem = "the MPI plug-in " + path + " has no " + kWallLinkOpenSymbol;
    return none;
  }
  WallLink* link = open(problem);
  if (!link) return none;
  return std::unique_ptr<WallLink, void (*)(WallLink*)>(link, [](WallLink* l) { delete l; });
}

void WallTimes::Record(const WallFrameStamps& f) {
  broadcastMs = f.received - f.start;
  drawMs = f.drawn - f.received;
  barrierMs = f.locked - f.drawn;
  // Past the limit only the history stops growing; the three values above still follow the current
  // frame for the overlay.
  if (frames.size() < kMaxRecorded) frames.push_back(f);
}

std::vector<std::string> WallOverlayLines(int rank, int size, const std::string& host, std::uint64_t frame,
                                          const WallTimes& t) {
  char line[200];
  std::vector<std::string> lines;
  std::snprintf(line, sizeof line, "wall: rank %d of %d on %s, frame %llu, state %zu bytes", rank, size, host.c_str(),
                static_cast<unsigned long long>(frame), sizeof(WallState));
  lines.emplace_back(line);
  std::snprintf(line, sizeof line, "broadcast %.3f ms   drawing %.2f ms   barrier wait %.3f ms", t.broadcastMs,
                t.drawMs, t.barrierMs);
  lines.emplace_back(line);
  return lines;
}

namespace {

// One value of every recorded frame, the largest (or smallest) of every
// process's (collective).
std::vector<double> EveryRanks(WallLink& link, const std::vector<double>& mine, bool largest) {
  std::vector<double> all = mine;
  if (largest)
    link.AllMax(&all);
  else
    link.AllMin(&all);
  return all;
}

template <typename F>
std::vector<double> Each(const std::vector<WallFrameStamps>& frames, F value) {
  std::vector<double> v;
  v.reserve(frames.size());
  for (const WallFrameStamps& f : frames) v.push_back(value(f));
  return v;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

}  // namespace

std::string WallFigures(WallLink& link, const std::vector<std::string>& hosts, const WallTimes& times) {
  // Every process recorded the same frames.
  const std::vector<WallFrameStamps>& f = times.frames;
  const bool master = link.Rank() == 0;
  const std::vector<double> slowestDraw = EveryRanks(link, Each(f, [](auto& s) { return s.drawn - s.received; }), true);
  const std::vector<double> frame = EveryRanks(link, Each(f, [](auto& s) { return s.end - s.start; }), true);
  const bool oneClock = std::all_of(hosts.begin(), hosts.end(), [&](const std::string& h) { return h == hosts[0]; });
  char costs[160];
  double beyond = 0;
  if (oneClock) {
    // When the master's state left, to every rank; then each rank's time
    // from being ready for it to having it, the longest of any rank.
    const std::vector<double> sent = EveryRanks(link, Each(f, [&](auto& s) { return master ? s.sent : 0.0; }), true);
    std::vector<double> late(f.size());
    // Waiting before both sides are ready is not counted: state sent at 10.0, rank ready at 10.4,
    // state received at 10.5 gives 0.1 ms, not 0.5.
    for (std::size_t i = 0; i < f.size(); ++i) late[i] = f[i].received - std::max(sent[i], f[i].sent);
    const double broadcast = Mean(EveryRanks(link, late, true));
    const std::vector<double> lastDrawn = EveryRanks(link, Each(f, [](auto& s) { return s.drawn; }), true);
    const std::vector<double> lastLocked = EveryRanks(link, Each(f, [](auto& s) { return s.locked; }), true);
    std::vector<double> barrier(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) barrier[i] = lastLocked[i] - lastDrawn[i];
    beyond = broadcast + Mean(barrier);
    std::snprintf(costs, sizeof costs, "%.3f ms (broadcast %.3f, barrier %.3f)", beyond, broadcast, Mean(barrier));
  } else {
    // Each difference is taken within one process, so the offset between hosts' clocks cancels.
    // Waits of 5.0 and 0.4 ms in a frame give 0.4.
    const std::vector<double> waits =
        EveryRanks(link, Each(f, [](auto& s) { return (s.received - s.start) + (s.locked - s.drawn); }), false);
    beyond = Mean(waits);
    std::snprintf(costs, sizeof costs, "%.3f ms (the slowest rank's waits: the hosts' clocks differ)", beyond);
  }
  char line[400];
  std::snprintf(line, sizeof line,
                "wall of %d ranks: %zu frames, frame %.3f ms, slowest drawing %.3f ms, broadcast and barrier beyond "
                "it %s, state %zu bytes",
                link.Size(), f.size(), Mean(frame), Mean(slowestDraw), costs, sizeof(WallState));
  return line;
}

}  // namespace view
