// The MPI plug-in of kelta_view's walls: WallLink on Open MPI's
// MPI_COMM_WORLD. Broadcast and Barrier run non-blocking and are waited on
// with a deadline (kWallSilenceSeconds), so that no process waits forever
// for a peer that will not come.
#include "WallLink.h"

#include <mpi.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace view {
namespace {

class MpiWallLink : public WallLink {
public:
  MpiWallLink() {
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    char name[MPI_MAX_PROCESSOR_NAME] = {};
    int length = 0;
    MPI_Get_processor_name(name, &length);
    host_.assign(name, static_cast<std::size_t>(length));
  }

  int Rank() const override { return rank_; }
  int Size() const override { return size_; }
  const std::string& Host() const override { return host_; }

  std::vector<std::string> Hosts() override {
    std::vector<char> mine(MPI_MAX_PROCESSOR_NAME, '\0');
    host_.copy(mine.data(), mine.size() - 1);
    std::vector<char> all(mine.size() * static_cast<std::size_t>(size_));
    MPI_Allgather(mine.data(), static_cast<int>(mine.size()), MPI_CHAR, all.data(), static_cast<int>(mine.size()),
                  MPI_CHAR, MPI_COMM_WORLD);
    std::vector<std::string> hosts;
    for (int r = 0; r < size_; ++r) hosts.emplace_back(all.data() + static_cast<std::size_t>(r) * mine.size());
    return hosts;
  }

  // Non-blocking, so that a process may stop waiting; the others poll
  // it gently (start-up, where a millisecond does not matter), leaving
  // the cores to the processes still loading.
  int FirstFailing(bool ok, double patienceSeconds) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(patienceSeconds));
    Settle();
    int mine = ok ? size_ : rank_, first = size_, done = 0;
    MPI_Request request;
    MPI_Iallreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD, &request);
    for (;;) {
      MPI_Test(&request, &done, MPI_STATUS_IGNORE);
      if (done) return first;
      if (patienceSeconds > 0 && Clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Rank 0 does not wait for its broadcast: it goes on to draw while the
  // state travels, and the broadcast completes in its next call.
  void Broadcast(void* bytes, std::size_t size) override {
    Settle();
    MPI_Ibcast(bytes, static_cast<int>(size), MPI_BYTE, 0, MPI_COMM_WORLD, &broadcast_);
    if (rank_ != 0) Wait(&broadcast_, "the frame's state");
  }

  void Barrier() override {
    Settle();
    MPI_Request request;
    MPI_Ibarrier(MPI_COMM_WORLD, &request);
    Wait(&request, "the frame lock");
  }

  void AllMin(std::vector<double>* values) override {
    Settle();
    Reduce(values, MPI_MIN);
  }
  void AllMax(std::vector<double>* values) override {
    Settle();
    Reduce(values, MPI_MAX);
  }

  void Abort(int status) override {
    std::fflush(stdout);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, status);
    std::_Exit(status);
  }

  void Finish() override {
    Settle();
    MPI_Finalize();
  }

private:
  // Rank 0's broadcast still under way, completed before anything else.
  void Settle() {
    if (broadcast_ != MPI_REQUEST_NULL) Wait(&broadcast_, "the frame's state");
  }

  void Reduce(std::vector<double>* values, MPI_Op op) {
    MPI_Allreduce(MPI_IN_PLACE, values->data(), static_cast<int>(values->size()), MPI_DOUBLE, op, MPI_COMM_WORLD);
  }

  // Waits for `request`, ending the job when the other processes stay
  // silent for kWallSilenceSeconds.
  void Wait(MPI_Request* request, const char* what) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kWallSilenceSeconds));
    int done = 0;
    for (;;) {
      MPI_Test(request, &done, MPI_STATUS_IGNORE);
      if (done) return;
      if (Clock::now() > deadline) break;
      sched_yield();  // oversubscribed ranks give their core to the one drawing
    }
    std::fprintf(stderr, "kelta_view: rank %d on %s: no word from the other ranks for %.0f s at %s: a rank was lost\n",
                 rank_, host_.c_str(), kWallSilenceSeconds, what);
    Abort(2);
  }

  int rank_ = 0;
  int size_ = 1;
  MPI_Request broadcast_ = MPI_REQUEST_NULL;
  std::string host_;
};

}  // namespace
}  // namespace view

extern "C" __attribute__((visibility("default"))) view::WallLink* kelta_view_open_wall_link(std::string* problem) {
  int started = 0;
  MPI_Initialized(&started);
  if (!started && MPI_Init(nullptr, nullptr) != MPI_SUCCESS) {
    *problem = "MPI did not start";
    return nullptr;
  }
  return new view::MpiWallLink();
}
