// Program-end functions: atexit for the exit paths, a self-pipe and a
// watcher thread for the signals.
#include "ProgramEnd.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// The signals sent to end a program. SIGSEGV and SIGABRT come from a broken
// state in which the handler's return would not reach the watcher (abort()
// re-raises at once); those ends, like SIGKILL, are left to the display
// mode guard (DisplayModes.h).
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Plain statics with trivial destructors: the watcher thread may still use
// them while exit() destroys the program's static objects.
std::mutex gMutex;
std::vector<void (*)()>* gFunctions = nullptr;   // never freed; lives to the end
bool gRan = false;
bool gInstalled = false;
int gPipe[2] = {-1, -1};

// Runs the registered functions once; later calls wait for the first to
// finish and then return.
void RunAll() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gRan || !gFunctions) return;
  gRan = true;
  for (auto it = gFunctions->rbegin(); it != gFunctions->rend(); ++it) (*it)();
}

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  // A full pipe means a signal is already on its way to the watcher.
  ssize_t ignored = write(gPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void* WatchSignals(void*) {
  unsigned char byte = 0;
  ssize_t n;
  do {
    n = read(gPipe[0], &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) return nullptr;
  RunAll();
  // End the way the signal would have ended the program.
  const int sig = byte;
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  std::_Exit(128 + sig);
}

bool InstallSignalWatcher() {
  if (pipe2(gPipe, O_CLOEXEC) != 0) return false;
  fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, WatchSignals, nullptr) != 0) return false;
  pthread_detach(thread);
  for (int sig : kSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;   // e.g. SIGINT of a background job
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
  }
  return true;
}

}  // namespace

bool RunAtProgramEnd(void (*fn)()) {
  bool watching = true;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gFunctions) gFunctions = new std::vector<void (*)()>;
    gFunctions->push_back(fn);
    if (!gInstalled) {
      gInstalled = true;
      std::atexit(RunAll);
      watching = InstallSignalWatcher();
    }
  }
  return watching;
}
