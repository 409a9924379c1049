// ViewWall: kelta_view as one process of a wall or CAVE under mpirun. Rank
// 0, the master, owns the input, the head's pose source and the clock; each
// frame it broadcasts one WallState, and every process draws its own
// screens from exactly that state, finishes, meets the others at a barrier
// and only then swaps, so that all screens show the same frame.
#ifndef KELTA_VIEW_WALL_H
#define KELTA_VIEW_WALL_H

#include "Kelta_CDisplay.h"
#include "Kelta_CPoseSource.h"
#include "WallLink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace view {

// What every process draws a frame from, sent as it is (plain bytes).
struct WallState {
  std::uint64_t frame = 0;       // 1 for the first frame
  double seconds = 0;            // the master's clock
  Kelta_CTracking tracking;      // head and hands, room frame
  float navigation[16] = {};     // the model group's matrix: scene units into the room
  double modelCentre[3] = {};    // the model's sphere in the room (parallax figures)
  double modelRadius = 0;
  std::uint64_t hidden = 0;      // bit i: file i hidden (the number keys reach the first ten)
  std::int32_t transparent = -1; // the file drawn half transparent, -1 none
  std::int32_t mode = 0;         // Kelta_StereoMode
  std::uint8_t swap = 0;
  std::uint8_t cullBackFaces = 0;
  std::uint8_t stats = 0;
  std::uint8_t help = 0;
  std::uint8_t quit = 0;         // every process ends instead of drawing
};

// FNV-1a of a state's bytes, folded into `checksum` (start with
// kChecksumStart): every process folds every state it draws, so equal
// checksums mean the same frames from the same states.
constexpr std::uint64_t kChecksumStart = 14695981039346656037ull;
std::uint64_t FoldChecksum(std::uint64_t checksum, const WallState& state);

// The screens (indices into display.screens) the process of `rank` draws,
// the job's processes running on `hosts` (by rank): a screen with a "rank"
// goes to that rank, one with a "host" to that host's processes in turn
// (its first screen to its lowest rank, and so on round), one with neither
// to rank 0. False with *problem when a screen names a rank or host the job
// does not have, or when `rank` gets no screen.
bool AssignScreens(const Kelta_CDisplay& display, int rank, const std::vector<std::string>& hosts,
                   std::vector<int>* screens, std::string* problem);

// Whether mpirun (Open MPI, or another launcher of the PMI family) started
// this process.
bool StartedByMpirun();

// Loads the MPI plug-in from `folder` and starts MPI: the link, or null
// with *problem set.
std::unique_ptr<WallLink, void (*)(WallLink*)> OpenWallLink(const std::string& folder, std::string* problem);

// The folder of the running program (where the build and the install put
// the plug-in, next to it).
std::string ProgramFolder();

// When one process reached each step of a frame, in milliseconds of the
// machine's monotonic clock (the same clock in every process of one host).
struct WallFrameStamps {
  double start = 0;     // the frame began (the master then fills the state)
  double sent = 0;      // at the broadcast: the master's state was ready, or this rank was
  double received = 0;  // the state was here
  double drawn = 0;     // every screen drawn and finished (glFinish)
  double locked = 0;    // out of the barrier
  double end = 0;       // swapped
};

// Per-frame times of one process, for the `t` overlay and the wall's
// figures at the end.
struct WallTimes {
  double broadcastMs = 0;  // the last frame's wait for the state
  double drawMs = 0;       // drawing every screen, up to glFinish
  double barrierMs = 0;    // waiting at the frame lock
  // Every frame's, for the figures at the end (at most kMaxRecorded).
  static constexpr std::size_t kMaxRecorded = 100000;
  std::vector<WallFrameStamps> frames;
  void Record(const WallFrameStamps& stamps);
};

// The `t` overlay's lines of a process of the wall: where it runs, the
// frame and the state's size, and the last frame's broadcast, drawing and
// wait at the barrier.
std::vector<std::string> WallOverlayLines(int rank, int size, const std::string& host, std::uint64_t frame,
                                          const WallTimes& times);

// The wall's figures over its frames: one line for rank 0 to print, after
// every process has given its times (collective). The cost of the
// broadcast and the barrier beyond the slowest rank's drawing is, each
// frame, the time from the master's state and the last rank both being
// ready to the last rank having the state, plus the time from the last
// rank finishing its drawing to the last rank leaving the barrier. Those
// need one clock: with every rank on one host they are exact; across
// hosts the line gives instead, each frame, the least any rank waited at
// the broadcast and the barrier together (the slowest rank's wait), and
// says so.
std::string WallFigures(WallLink& link, const std::vector<std::string>& hosts, const WallTimes& times);

}  // namespace view

#endif
