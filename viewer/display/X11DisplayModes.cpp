// Display settings on X11 through the RandR size-and-rate interface, on the
// default screen of $DISPLAY. Every operation opens its own connection, so
// none depends on (or disturbs) the connection that GLUT draws through, and
// the restore at program end can run on the signal watcher's thread.
#include "DisplayModes.h"

#include "ProgramEnd.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <memory>
#include <mutex>
#include <optional>

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct ConfigFreer {
  void operator()(XRRScreenConfiguration* c) const { XRRFreeScreenConfigInfo(c); }
};
using ConfigPtr = std::unique_ptr<XRRScreenConfiguration, ConfigFreer>;

// A connection to $DISPLAY with RandR and the default screen's size-and-rate
// configuration; empty when either is missing.
struct RandrScreen {
  DisplayPtr display;
  ConfigPtr config;
  Window root = 0;

  static RandrScreen Open() {
    // The restore may run on another thread than the one that drew; Xlib
    // must be told before its first call.
    static std::once_flag threads;
    std::call_once(threads, [] { XInitThreads(); });

    RandrScreen s;
    s.display.reset(XOpenDisplay(nullptr));
    if (!s.display) return s;
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(s.display.get(), &eventBase, &errorBase)) return s;
    s.root = DefaultRootWindow(s.display.get());
    s.config.reset(XRRGetScreenInfo(s.display.get(), s.root));
    return s;
  }

  explicit operator bool() const { return display && config; }

  DisplayMode Current() const {
    Rotation rotation = 0;
    const SizeID index = XRRConfigCurrentConfiguration(config.get(), &rotation);
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config.get(), &count);
    DisplayMode mode;
    if (index < count) {
      mode.width = sizes[index].width;
      mode.height = sizes[index].height;
    }
    mode.refreshRate = XRRConfigCurrentRate(config.get());
    return mode;
  }

  // The index of the RandR size of mode's width and height.
  std::optional<int> FindSize(const DisplayMode& mode) const {
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config.get(), &count);
    for (int i = 0; i < count; ++i)
      if (sizes[i].width == mode.width && sizes[i].height == mode.height) return i;
    return std::nullopt;
  }

  // The requested rate where the size offers it, else the size's first
  // rate; 0 when the server lists no rates for it.
  short RateFor(int sizeIndex, int wanted) const {
    int count = 0;
    short* rates = XRRConfigRates(config.get(), sizeIndex, &count);
    for (int i = 0; i < count; ++i)
      if (rates[i] == wanted) return rates[i];
    return count > 0 ? rates[0] : 0;
  }

  bool Set(int sizeIndex, short rate) const {
    Rotation rotation = 0;
    XRRConfigCurrentConfiguration(config.get(), &rotation);
    const Status status =
        rate > 0 ? XRRSetScreenConfigAndRate(display.get(), config.get(), root, sizeIndex,
                                             rotation, rate, CurrentTime)
                 : XRRSetScreenConfig(display.get(), config.get(), root, sizeIndex, rotation,
                                      CurrentTime);
    XSync(display.get(), False);
    return status == RRSetConfigSuccess;
  }
};

int Apply(const DisplayMode& mode) {
  const RandrScreen screen = RandrScreen::Open();
  if (!screen) return DISP_CHANGE_FAILED;
  const std::optional<int> index = screen.FindSize(mode);
  if (!index) return DISP_CHANGE_FAILED;
  return screen.Set(*index, screen.RateFor(*index, mode.refreshRate)) ? DISP_CHANGE_SUCCESSFUL
                                                                       : DISP_CHANGE_FAILED;
}

// The mode in force before this program first changed it.
std::mutex gOriginalMutex;
std::optional<DisplayMode> gOriginal;

// --- The mode guard ------------------------------------------------------------------------
//
// A process of its own (this program again, started with kGuardArgument)
// that reads lines from its standard descriptor 3, the read end of a pipe
// whose write end only this program holds: "arm W H R" once the screen was
// switched away from mode W x H at R Hz, "disarm" once that mode is back.
// When the pipe closes, however this program ended (SIGKILL, a crash, the
// out-of-memory killer included), an armed guard puts the mode back.

constexpr char kGuardArgument[] = "--kelta-display-mode-guard";
constexpr int kGuardFd = 3;
int gGuardPipe = -1;  // the write end, -1 while no guard runs

void TellGuard(const std::string& line) {
  if (gGuardPipe < 0) return;
  // A line is far below the pipe's atomic size; the guard reads whole lines.
  ssize_t ignored = write(gGuardPipe, line.data(), line.size());
  (void)ignored;
}

void RestoreOriginal() {
  std::lock_guard<std::mutex> lock(gOriginalMutex);
  if (gOriginal && Apply(*gOriginal) == DISP_CHANGE_SUCCESSFUL) TellGuard("disarm\n");
}

// The guard's life: collects the lines until the pipe closes, then puts
// back the mode of the last "arm" unless a "disarm" followed it.
int RunGuard() {
  // Keys at the terminal signal the whole foreground group; the guard ends
  // only with its pipe.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_IGN);
  std::string lines;
  char buffer[256];
  for (;;) {
    const ssize_t n = read(kGuardFd, buffer, sizeof buffer);
    if (n > 0) {
      lines.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  std::optional<DisplayMode> armed;
  for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = lines.substr(at, end - at);
    DisplayMode mode;
    if (std::sscanf(line.c_str(), "arm %d %d %d", &mode.width, &mode.height, &mode.refreshRate) == 3)
      armed = mode;
    else if (line == "disarm")
      armed.reset();
  }
  if (armed && Apply(*armed) != DISP_CHANGE_SUCCESSFUL) {
    std::fprintf(stderr, "cannot put back the screen mode %dx%d\n", armed->width, armed->height);
    return 1;
  }
  return 0;
}

class X11Modes final : public DisplayModePlatform {
public:
  bool ReadCurrentSettings(DisplayMode* mode) override {
    const RandrScreen screen = RandrScreen::Open();
    if (!screen) return false;
    *mode = screen.Current();
    return true;
  }

  int TestMode(const DisplayMode& mode) override {
    const RandrScreen screen = RandrScreen::Open();
    if (!screen) return DISP_CHANGE_FAILED;
    return screen.FindSize(mode) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
  }

  int ApplyMode(const DisplayMode& mode) override {
    std::optional<DisplayMode> before;
    {
      const RandrScreen screen = RandrScreen::Open();
      if (screen) before = screen.Current();
    }
    const int result = Apply(mode);
    if (result == DISP_CHANGE_SUCCESSFUL && before) RememberOriginal(*before);
    return result;
  }

private:
  // Only the first change counts: later ones must still restore the mode
  // the user had.
  static void RememberOriginal(const DisplayMode& mode) {
    {
      std::lock_guard<std::mutex> lock(gOriginalMutex);
      if (gOriginal) return;
      gOriginal = mode;
    }
    TellGuard("arm " + std::to_string(mode.width) + " " + std::to_string(mode.height) + " " +
              std::to_string(mode.refreshRate) + "\n");
    RunAtProgramEnd(RestoreOriginal);
  }
};

}  // namespace

DisplayModePlatform& X11DisplayModes() {
  static X11Modes modes;
  return modes;
}

int RunDisplayModeGuardIfAsked(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], kGuardArgument) != 0) return -1;
  return RunGuard();
}

bool StartDisplayModeGuard() {
  if (gGuardPipe >= 0) return true;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The read end as descriptor 3 (dup2 clears its close-on-exec flag), no
  // standard output, and a process group of its own, so that the keys and
  // group signals meant for the viewer do not reach it.
  posix_spawn_file_actions_adddup2(&actions, ends[0], kGuardFd);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  char name[] = "kelta-display-mode-guard";
  char argument[sizeof kGuardArgument];
  std::memcpy(argument, kGuardArgument, sizeof kGuardArgument);
  char* argv[] = {name, argument, nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[0]);
  if (failed) {
    close(ends[1]);
    return false;
  }
  gGuardPipe = ends[1];
  return true;
}

bool X11DisplayOpens() { return DisplayPtr(XOpenDisplay(nullptr)) != nullptr; }
