// The screen-mode switch: the mode table, test-then-apply, and the console
// report of each outcome.
#include "ChangeResolution.h"

#include "DisplayModes.h"

#include <cstdio>

namespace {

struct ModeSize {
  int width;
  int height;
};

constexpr ModeSize kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1400, 1050}};

// The message for a test result; null for results that print nothing.
const char* TestMessage(int result) {
  switch (result) {
    case DISP_CHANGE_SUCCESSFUL: return "The settings change was successful\n";
    case DISP_CHANGE_RESTART:
      return "The computer must be restarted in order for the graphics mode to work.\n";
    case DISP_CHANGE_FAILED: return "The display driver failed the specified graphics mode.\n";
    case DISP_CHANGE_BADMODE: return "The graphics mode is not supported.\n";
    case DISP_CHANGE_NOTUPDATED: return "Unable to write settings to the registry.\n";
    case DISP_CHANGE_BADFLAGS: return "An invalid set of flags was passed in.\n";
    case DISP_CHANGE_BADPARAM: return "An invalid parameter was passed in.\n";
    default: return nullptr;
  }
}

// The two failure messages have no line end, so the next console output
// continues on the same line.
const char* ApplyMessage(int result) {
  switch (result) {
    case DISP_CHANGE_SUCCESSFUL: return "Resolution successfully changed!\n";
    case DISP_CHANGE_RESTART: return "A reboot is necessary before the changes will take effect";
    default: return "Unable to change resolution!";
  }
}

}  // namespace

void ChangeResolution(int mode) { ChangeResolution(mode, X11DisplayModes()); }

void ChangeResolution(int mode, DisplayModePlatform& platform) {
  // The record starts from the current settings, whose reading is not
  // checked; only its size is replaced.
  DisplayMode record;
  platform.ReadCurrentSettings(&record);

  if (mode < 1 || mode > static_cast<int>(sizeof kModes / sizeof kModes[0])) {
    std::fputs("Invalid video mode\n", stdout);
    return;
  }
  record.width = kModes[mode - 1].width;
  record.height = kModes[mode - 1].height;

  const int tested = platform.TestMode(record);
  if (const char* message = TestMessage(tested)) std::fputs(message, stdout);
  if (tested != DISP_CHANGE_SUCCESSFUL) return;

  std::fputs(ApplyMessage(platform.ApplyMode(record)), stdout);
}
