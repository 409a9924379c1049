// Display settings on X11 through the RandR size-and-rate interface, on the
// default screen of $DISPLAY. Every operation opens its own connection, so
// none depends on (or disturbs) the connection that GLUT draws through, and
// the restore at program end can run on the signal watcher's thread.
#include "DisplayModes.h"

#include "ProgramEnd.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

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

void RestoreOriginal() {
  std::lock_guard<std::mutex> lock(gOriginalMutex);
  if (gOriginal) Apply(*gOriginal);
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
    RunAtProgramEnd(RestoreOriginal);
  }
};

}  // namespace

DisplayModePlatform& X11DisplayModes() {
  static X11Modes modes;
  return modes;
}

bool X11DisplayOpens() { return DisplayPtr(XOpenDisplay(nullptr)) != nullptr; }
