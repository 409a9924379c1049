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

static_assert(std::is_trivially_copyable_v<WallState>, "the state travels as plain bytes");

std::uint64_t FoldChecksum(std::uint64_t checksum, const WallState& state) {
  unsigned char bytes[sizeof(WallState)];
  std::memcpy(bytes, &state, sizeof bytes);
  for (unsigned char b : bytes) checksum = (checksum ^ b) * 1099511628211ull;
  return checksum;
}

bool AssignScreens(const Kelta_CDisplay& display, int rank, const std::vector<std::string>& hosts,
                   std::vector<int>* screens, std::string* problem) {
  const int size = static_cast<int>(hosts.size());
  std::map<std::string, int> takenOnHost;  // screens given out per host so far
  screens->clear();
  for (std::size_t i = 0; i < display.screens.size(); ++i) {
    const Kelta_CScreen& s = display.screens[i];
    int drawer = 0;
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
      drawer = onHost[static_cast<std::size_t>(takenOnHost[s.host]++) % onHost.size()];
    }
    if (drawer == rank) screens->push_back(static_cast<int>(i));
  }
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
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::unique_ptr<WallLink, void (*)(WallLink*)> OpenWallLink(const std::string& folder, std::string* problem) {
  // The plug-in stays loaded to the end: MPI's own libraries cannot be
  // unloaded, and the link is used until exit.
  std::unique_ptr<WallLink, void (*)(WallLink*)> none(nullptr, [](WallLink*) {});
  const std::string path = folder + "/kelta_view_mpi.so";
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

void WallTimes::Record(double broadcast, double draw, double barrier, double total) {
  broadcastMs = broadcast;
  drawMs = draw;
  barrierMs = barrier;
  if (frameDraw.size() >= kMaxRecorded) return;
  frameDraw.push_back(draw);
  frameSync.push_back(broadcast + barrier);
  frameTotal.push_back(total);
}

std::string WallFigures(WallLink& link, const WallTimes& times) {
  // Every process recorded the same frames; a frame's cost beyond the
  // slowest drawing is what its slowest process spent in the broadcast and
  // the barrier, the smallest such time of any process.
  std::vector<double> slowestDraw = times.frameDraw, sync = times.frameSync, total = times.frameTotal;
  link.AllMax(&slowestDraw);
  link.AllMin(&sync);
  link.AllMax(&total);
  const double n = static_cast<double>(std::max<std::size_t>(total.size(), 1));
  double frameMs = 0, drawMs = 0, syncMs = 0;
  for (std::size_t i = 0; i < total.size(); ++i) {
    frameMs += total[i];
    drawMs += slowestDraw[i];
    syncMs += sync[i];
  }
  char line[256];
  std::snprintf(line, sizeof line,
                "wall of %d ranks: %zu frames, frame %.3f ms, slowest drawing %.3f ms, broadcast and barrier beyond "
                "it %.3f ms, state %zu bytes",
                link.Size(), total.size(), frameMs / n, drawMs / n, syncMs / n, sizeof(WallState));
  return line;
}

}  // namespace view
