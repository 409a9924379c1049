// ChangeResolution: switches the primary display to one of four fixed
// resolutions for full-screen use, keeping its colour depth and refresh
// rate, and reports every outcome on standard output.
//
//   mode 1: 640 x 480    mode 2: 800 x 600
//   mode 3: 1024 x 768   mode 4: 1400 x 1050
//
// Any other mode prints "Invalid video mode\n". A mode is applied only when
// the test says it would work. Callers cannot tell success from failure.
#ifndef KELTA_CHANGE_RESOLUTION_H
#define KELTA_CHANGE_RESOLUTION_H

class DisplayModePlatform;

// On the window system's display (X11DisplayModes).
void ChangeResolution(int mode);

// On the given display settings.
void ChangeResolution(int mode, DisplayModePlatform& platform);

#endif
