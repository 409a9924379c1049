// Xvnc, child processes, xrandr and xwd for the tests that need an X server.
#include "XSession.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace kelta_x {

namespace {

// The pointers aim into the strings of `args`, so `args` must outlive the result and stay
// unmodified until exec. The closing null is the end mark that the exec functions require.
std::vector<char*> ArgvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Seconds on the steady clock, so a change of the system time can't stretch or cut short a
// deadline.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Needs at + 3 to lie inside `b`. The step through uint8_t keeps bytes from 0x80 up from being
// sign-extended where char is signed.
std::uint32_t BigEndian32(const std::string& b, size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// The channel under `mask`, scaled to 8 bits.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  // A zero mask has no low bit to find, so the loop below would not end.
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  // With mask 0xff00, shift is 8 and the mask is now 0xff. For a five-bit channel the mask ends as
  // 31, and a value of 16 gives 16 * 255 / 31 = 131.
  const std::uint32_t value = (pixel >> shift) & mask;
  return static_cast<std::uint8_t>(value * 255u / mask);
}

}  // namespace

// --- Xvnc --------------------------------------------------------------------

XvncServer::XvncServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  std::vector<std::string> args{"Xvnc",
                                "-displayfd", std::to_string(fds[1]),
                                "-geometry", std::to_string(width) + "x" + std::to_string(height),
                                "-depth", "24",
                                "-SecurityTypes", "None",
                                "-rfbport", "-1",
                                "-nolisten", "tcp",
                                "-NeverShared",
                                // No reset when the last client leaves: a
                                // server resetting between one test's
                                // programs and the next's takes its socket
                                // away for a moment, and a program that
                                // connects then fails ("XIO: fatal IO
                                // error 2").
                                "-noreset"};
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // In a process group of its own, the server is not hit by a Ctrl-C that the terminal sends to
    // the test's group.
    setpgid(0, 0);
    // The server ends with the test, even when the test is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    auto argv = ArgvOf(args);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the test. The exit closes the
    // pipe's write end, which the parent sees as end of file.
    _exit(127);
  }
  // While the parent held this end open, read could not report end of file, and a server that died
  // early would cost the full 20 seconds.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    error_ = "fork failed";
    return;
  }
  // The server writes its display number once it accepts connections.
  std::string number;
  const double deadline = Now() + 20;
  pollfd p{fds[0], POLLIN, 0};
  // The number may arrive in pieces, so they are gathered until the newline: "12\n" becomes ":12".
  // The 100 ms poll lets the deadline be checked while nothing arrives.
  while (Now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  // pid_ stays set after this failure, so the destructor still ends and reaps the process.
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvnc did not start (is tigervnc-standalone-server installed? tools/install-deps.sh)";
    return;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

// Allows about 2 seconds (100 checks 20 ms apart) after SIGTERM, then kills. Both paths reap the
// process, leaving no zombie.
XvncServer::~XvncServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// --- Child processes ------------------------------------------------------------

Child::Child(const std::vector<std::string>& argvIn, const std::string& dir,
             const std::string& display, const std::string& outputFile,
             const std::vector<int>& ignored, const std::vector<std::string>& environment) {
  // Writable copies, since argv and putenv take char*. putenv keeps the pointer itself, so
  // `settings` must live until execv.
  std::vector<std::string> args = argvIn;
  std::vector<std::string> settings = environment;
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ != 0) return;
  // Opened before chdir, so a relative outputFile is resolved in the test's directory. A relative
  // program path is resolved in `dir`, because execv comes after it and does not search PATH.
  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  dup2(out, 1);
  dup2(out, 2);
  if (chdir(dir.c_str()) != 0) _exit(126);
  setenv("DISPLAY", display.c_str(), 1);
  // Applied after DISPLAY, so an entry in `environment` can override it.
  for (std::string& setting : settings) putenv(setting.data());
  // Ignored signals stay ignored across exec, whereas handlers would be reset.
  for (int sig : ignored) signal(sig, SIG_IGN);
  auto argv = ArgvOf(args);
  execv(argv[0], argv.data());
  _exit(127);
}

Child::~Child() {
  if (pid_ > 0 && Running()) {
    kill(pid_, SIGKILL);
    Wait(5);
  }
}

// Tests at least once, even for 0 seconds. A child can be reaped just once, so its status is kept
// for later calls. The value is the raw wait status, to be taken apart with WIFEXITED and its kin.
std::optional<int> Child::Wait(double seconds) {
  if (status_ || pid_ <= 0) return status_;
  const double deadline = Now() + seconds;
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Now() < deadline);
  return status_;
}

// While the program runs, this costs one 20 ms sleep in Wait.
bool Child::Running() { return !Wait(0).has_value(); }

void Child::Signal(int sig) {
  // A child that has ended is reaped by this check, after which its pid may belong to another
  // process.
  if (Running()) kill(pid_, sig);
}

// --- Commands -------------------------------------------------------------------

std::string Run(const std::string& display, const std::string& command, int* status) {
  const std::string line = "DISPLAY=" + display + " " + command;
  std::FILE* p = popen(line.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return "";
  }
  std::string out;
  char buf[65536];
  // Appending by length keeps zero bytes, which the binary output of xwd contains.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = pclose(p);
  // An end by a signal is reported as -1.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string ScreenSize(const std::string& display) {
  const std::string out = Run(display, "xrandr 2>/dev/null");
  const size_t at = out.find("current ");
  int width = 0, height = 0;
  if (at == std::string::npos ||
      std::sscanf(out.c_str() + at, "current %d x %d", &width, &height) != 2)
    return "";
  return std::to_string(width) + "x" + std::to_string(height);
}

// `done` is tested before the time, so it runs at least once, and a slow call can overrun
// `seconds`.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  const double deadline = Now() + seconds;
  while (!done()) {
    if (Now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A file that can't be opened reads as empty, so waiting on output that does not exist yet starts
// from zero lines.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// An unfinished last line counts too: "ab\nb\na" holds two lines beginning with "a".
int CountLines(const std::string& text, const std::string& prefix) {
  int count = 0;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, prefix.size(), prefix) == 0) ++count;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

bool WaitForNewLines(const std::string& path, const std::string& prefix, int more, double seconds) {
  // With 3 such lines present and `more` 2, the wait is for a total of 5.
  const int target = CountLines(ReadText(path), prefix) + more;
  return WaitFor([&] { return CountLines(ReadText(path), prefix) >= target; }, seconds);
}

// --- Screenshots ------------------------------------------------------------------

Image Screenshot(const std::string& display, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return Image{};
  };
  int status = 0;
  const std::string b = Run(display, "xwd -root -silent", &status);
  // 100 bytes cover the header fields read below, the last of which ends at byte 79.
  if (status != 0 || b.size() < 100) return fail("xwd failed");
  // XWD: a header of big-endian 32-bit fields, the colour map, the pixels.
  const std::uint32_t headerSize = BigEndian32(b, 0);
  const std::uint32_t format = BigEndian32(b, 8);
  const std::uint32_t width = BigEndian32(b, 16);
  const std::uint32_t height = BigEndian32(b, 20);
  const std::uint32_t byteOrder = BigEndian32(b, 28);
  const std::uint32_t bitsPerPixel = BigEndian32(b, 44);
  const std::uint32_t bytesPerLine = BigEndian32(b, 48);
  const std::uint32_t masks[3] = {BigEndian32(b, 56), BigEndian32(b, 60), BigEndian32(b, 64)};
  const std::uint32_t colours = BigEndian32(b, 76);
  if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24))
    return fail("unexpected XWD format " + std::to_string(format) + "/" +
                std::to_string(bitsPerPixel));
  // Each colour map entry takes 12 bytes. Widening to size_t first keeps the products from
  // wrapping at 32 bits.
  const size_t data = size_t(headerSize) + size_t(colours) * 12;
  if (b.size() < data + size_t(bytesPerLine) * height) return fail("XWD file too short");

  Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(size_t(width) * height);
  const size_t bytes = bitsPerPixel / 8;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are stepped by bytesPerLine because they may be padded beyond width * bytes.
      const size_t at = data + size_t(y) * bytesPerLine + x * bytes;
      std::uint32_t pixel = 0;
      for (size_t k = 0; k < bytes; ++k) {
        const std::uint32_t byte = std::uint8_t(b[at + k]);
        // Bytes 11 22 33 (hex) give 0x332211 when byteOrder is 0, and 0x112233 otherwise.
        pixel |= byteOrder == 0 ? byte << (8 * k) : byte << (8 * (bytes - 1 - k));
      }
      auto& px = image.pixels[size_t(y) * width + x];
      for (int c = 0; c < 3; ++c) px[c] = Channel(pixel, masks[c]);
    }
  return image;
}

bool WaitForScreen(const std::string& display, const std::function<bool(const Image&)>& done,
                   double seconds, Image* last) {
  // `last` must not be null. It is overwritten on each try, and `done` sees no empty picture.
  return WaitFor(
      [&] {
        *last = Screenshot(display);
        return last->width > 0 && done(*last);
      },
      seconds);
}

void WritePpm(const Image& image, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6 %d %d 255\n", image.width, image.height);
  for (const auto& px : image.pixels) std::fwrite(px.data(), 1, 3, f);
  std::fclose(f);
}

void KeepGLDriversLoaded() {
  // RTLD_NOLOAD: only libraries already loaded are pinned.
  for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(library, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// A line of the font every 16 rows, its letters' middle rows 6 to 13
// below the line's top.
int OverlayLinesAt(const Image& im, int width, int minX) {
  int lines = 0;
  for (int line = 0; line * 16 + 14 < im.height; ++line) {
    bool text = false;
    for (int y = line * 16 + 6; y < line * 16 + 14 && !text; ++y)
      for (int x = minX; x < width && !text; ++x) text = im.at(x, y)[0] > 200 && im.at(x, y)[1] > 150 && im.at(x, y)[2] < 160;
    // The first line without text ends the count, so text below a gap is left out.
    if (!text) break;
    ++lines;
  }
  return lines;
}

}  // namespace kelta_x
