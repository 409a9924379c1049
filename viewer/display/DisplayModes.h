// DisplayModes: the window system's display settings, as the screen-mode
// switch needs them: read the current mode of the primary display, test
// whether a full-screen mode would work, and apply one.
//
// The result codes of TestMode and ApplyMode are those of the Win32 display
// settings API, which the switch's messages are written against.
#ifndef KELTA_DISPLAY_MODES_H
#define KELTA_DISPLAY_MODES_H

constexpr int DISP_CHANGE_SUCCESSFUL = 0;
constexpr int DISP_CHANGE_RESTART = 1;
constexpr int DISP_CHANGE_FAILED = -1;
constexpr int DISP_CHANGE_BADMODE = -2;
constexpr int DISP_CHANGE_NOTUPDATED = -3;
constexpr int DISP_CHANGE_BADFLAGS = -4;
constexpr int DISP_CHANGE_BADPARAM = -5;

// One display mode: size in pixels and refresh rate in Hz (0 when unknown).
struct DisplayMode {
  int width = 0;
  int height = 0;
  int refreshRate = 0;
};

class DisplayModePlatform {
public:
  virtual ~DisplayModePlatform() = default;
  // Fills *mode with the primary display's current settings; false (and
  // *mode untouched) when they cannot be read.
  virtual bool ReadCurrentSettings(DisplayMode* mode) = 0;
  // Whether `mode` could be set for full-screen use, changing nothing.
  virtual int TestMode(const DisplayMode& mode) = 0;
  // Sets `mode` for full-screen use, as a change that lasts only while the
  // program runs.
  virtual int ApplyMode(const DisplayMode& mode) = 0;
};

// The X11 backend over XRandR, on the default screen of $DISPLAY:
// - ReadCurrentSettings: the current size and refresh rate.
// - TestMode: DISP_CHANGE_SUCCESSFUL when the size is among the screen's
//   RandR sizes, DISP_CHANGE_BADMODE when not, DISP_CHANGE_FAILED without a
//   display or without RandR.
// - ApplyMode: the size at the requested rate where that size offers it,
//   else at the size's first rate; DISP_CHANGE_SUCCESSFUL or
//   DISP_CHANGE_FAILED. X11 keeps a changed mode after the program ends, so
//   the first successful change arranges for the mode in force before it to
//   be put back whenever the program ends (see ProgramEnd.h).
DisplayModePlatform& X11DisplayModes();

// The mode guard of a program that switches the X11 screen mode: a small
// process that puts the mode in force before the switch back when the
// program ends in a way no code of its own sees (SIGKILL, the out-of-memory
// killer, a crash), since X11 would keep the switched mode.
//
// StartDisplayModeGuard starts it (once; this program's executable again,
// through posix_spawn), before the first ApplyMode of X11DisplayModes and
// before any window: the first successful switch arms it with the mode to
// put back, the program's own restore at its end disarms it. False when it
// cannot be started (the program's own restore still works).
bool StartDisplayModeGuard();

// The guard's side, first thing in main of a program that starts one:
// -1 when this process is not a guard, else the guard has run and this is
// the status to return.
int RunDisplayModeGuardIfAsked(int argc, char** argv);

// Whether the X display of DISPLAY can be opened now (it is closed again):
// a program can ask before it starts anything that needs one.
bool X11DisplayOpens();

#endif
