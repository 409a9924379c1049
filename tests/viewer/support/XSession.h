// Test support for programs on a real X server: a private Xvnc on a free
// display number, child processes with their console output in a file,
// xrandr's current screen size and screenshots of the root window.
#ifndef KELTA_TEST_XSESSION_H
#define KELTA_TEST_XSESSION_H

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelta_x {

// Xvnc at width x height, 24-bit colour, with RandR, GLX and XTEST, on a
// display number the server picks itself (so parallel tests never collide).
// Stopped when the object dies.
class XvncServer {
public:
  XvncServer(int width, int height);
  ~XvncServer();
  XvncServer(const XvncServer&) = delete;
  XvncServer& operator=(const XvncServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }   // ":N"

private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// A program run with DISPLAY set, in `dir`, its standard output and error
// appended to `outputFile`, standard input from /dev/null. Signals named in
// `ignored` are set to be ignored before the program starts; `environment`
// holds further NAME=VALUE settings. Killed when the object dies if still
// running.
class Child {
public:
  Child(const std::vector<std::string>& argv, const std::string& dir, const std::string& display,
        const std::string& outputFile, const std::vector<int>& ignored = {},
        const std::vector<std::string>& environment = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status once the program has ended within `seconds`.
  std::optional<int> Wait(double seconds);
  bool Running();
  void Signal(int sig);

private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a shell command with DISPLAY set; returns its standard output and,
// through *status, its exit status.
std::string Run(const std::string& display, const std::string& command, int* status = nullptr);

// The screen's current size as xrandr reports it, e.g. "1400x1050"; empty
// when xrandr fails.
std::string ScreenSize(const std::string& display);

// Polls `done` every 50 ms for up to `seconds`.
bool WaitFor(const std::function<bool()>& done, double seconds);

std::string ReadText(const std::string& path);

// Lines of `text` that begin with `prefix`.
int CountLines(const std::string& text, const std::string& prefix);

// Waits up to `seconds` until the file at `path` (a program's console
// output) holds `more` lines beginning with `prefix` beyond those it held at
// the call. A program that prints such a line every so many frames has
// thereby drawn at least (more - 1) times that many frames since the call:
// the way to know that input sent before the call has shown on the screen.
bool WaitForNewLines(const std::string& path, const std::string& prefix, int more, double seconds);

// An RGB picture, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::array<std::uint8_t, 3>> pixels;
  const std::array<std::uint8_t, 3>& at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * width + x];
  }
};

// The overlay's text lines (kelta_view's and the liver viewer's 9 x 15
// font, in the overlay's yellow), counted from the top of `im` down to
// the first row of lines without text, looking at columns minX to width.
int OverlayLinesAt(const Image& im, int width, int minX = 0);

// The root window, through xwd; empty (width 0) when xwd fails. *error says
// why.
Image Screenshot(const std::string& display, std::string* error = nullptr);

// Takes screenshots until one satisfies `done`, for up to `seconds`; false
// when the time ran out. *last holds the last picture taken (width 0 when
// none could be taken), the one to look at when it failed.
bool WaitForScreen(const std::string& display, const std::function<bool(const Image&)>& done,
                   double seconds, Image* last);

// Writes the picture as a binary PPM (for looking at a failure).
void WritePpm(const Image& image, const std::string& path);

// Keeps Mesa's GLX and driver libraries loaded to the end of the test
// program. GLX unloads them when the program's last display closes, before
// LeakSanitizer looks at the heap; their blocks would then be reported as
// leaks of unknown modules, which no suppression can tell from ours. Call it
// after the first GLX or GLUT use on a display.
void KeepGLDriversLoaded();

}  // namespace kelta_x

#endif
