// WallLink: the few collective operations a wall of kelta_view processes
// needs, one process per set of screens. The MPI plug-in (mpi/) provides
// them; kelta_view loads it only when mpirun started it, so a kelta_view
// run alone never loads MPI at all.
//
// Every call is collective: each process of the job makes the same calls
// in the same order.
#ifndef KELTA_VIEW_WALL_LINK_H
#define KELTA_VIEW_WALL_LINK_H

#include <cstddef>
#include <string>
#include <vector>

namespace view {

class WallLink {
public:
  virtual ~WallLink() = default;
  virtual int Rank() const = 0;
  virtual int Size() const = 0;
  virtual const std::string& Host() const = 0;
  // Every process's host, by rank.
  virtual std::vector<std::string> Hosts() = 0;
  // The lowest rank whose `ok` is false, or Size() when every one is true.
  // It waits as long as a process takes to come (start-up, loading), or at
  // most `patienceSeconds` when that is above 0: -1 when they ran out
  // before every process came.
  virtual int FirstFailing(bool ok, double patienceSeconds) = 0;
  // Rank 0's `size` bytes into every process's `bytes`. On rank 0 it may
  // return before the others have them (rank 0 goes on drawing): its bytes
  // must then stay as they are until its next call on the link.
  virtual void Broadcast(void* bytes, std::size_t size) = 0;
  virtual void Barrier() = 0;
  // Element by element, the smallest (or largest) of every process's
  // `values`, into every process's.
  virtual void AllMin(std::vector<double>* values) = 0;
  virtual void AllMax(std::vector<double>* values) = 0;
  // Ends every process of the job with `status`, at once.
  virtual void Abort(int status) = 0;  // does not return
  // The job's normal end, before exit.
  virtual void Finish() = 0;
};

// The plug-in's one entry point (C linkage, found with dlsym): starts MPI
// and returns the link, or null with *problem set.
using WallLinkOpen = WallLink* (*)(std::string* problem);
constexpr const char* kWallLinkOpenSymbol = "kelta_view_open_wall_link";

// Broadcasts and barriers of a running wall give up after this long without
// every process: a process stuck or lost where mpirun cannot see it (its
// host cut off, its X server frozen) ends the job instead of hanging it.
constexpr double kWallSilenceSeconds = 4.0;

}  // namespace view

#endif
