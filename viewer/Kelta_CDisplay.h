// Kelta_CDisplay: a set of screens in the room (a desktop monitor, a
// projector wall, the walls of a CAVE), the viewer's eye separation, where
// the untracked head sits and where the model sits in the room, read from
// a display description file or made for a desktop monitor of a given
// size.
//
// The description file is JSON; lengths are metres in the room frame
// (y up in the examples), pixels are pixels:
//
//   {
//     "ipd": 0.063,                     optional, metres (default 0.063)
//     "head": [0, 1.2, 0.6],            optional: the untracked head; default
//                                       0.6 m in front of the first screen's centre
//     "model": {"centre": [0, 1.2, 0], "size": 0.3},
//                                       optional: the model's bounding sphere is
//                                       centred there, `size` metres across;
//                                       default the first screen's centre and
//                                       half its smaller side
//     "layout": "windows",              optional: a window per screen (default),
//                                       or "viewports" of one window
//     "window": [1920, 1080],           the one window's size ("viewports" only)
//     "screens": [
//       {"name": "front",               optional (default "screen N")
//        "lowerLeft": [-0.3, 1.03, 0],  three corners, metres
//        "lowerRight": [0.3, 1.03, 0],
//        "upperLeft": [-0.3, 1.37, 0],
//        "pixels": [1280, 720],         "windows": the window's size (default
//                                       720 rows at the screen's aspect)
//        "viewport": [0, 0, 960, 1080], "viewports": x, y from the window's
//                                       top-left, width, height
//        "rank": 1}                     optional, under mpirun: the process
//                                       that draws it, or "host": "node2"
//                                       (that host's processes share its
//                                       screens in turn); neither: rank 0
//     ]
//   }
//
// Every other key is an error, so a misspelt one is not silently ignored.
#ifndef KELTA_CDISPLAY_H
#define KELTA_CDISPLAY_H

#include "Kelta_CScreen.h"

#include <string>
#include <vector>

struct Kelta_CDisplay {
  enum Layout { WINDOWS, VIEWPORTS };

  std::vector<Kelta_CScreen> screens;
  double ipd = 0.063;
  XYZ head{0, 0, 0};         // the untracked head's position (see FixedHead)
  XYZ modelCentre{0, 0, 0};
  double modelSize = 0;      // the model's bounding sphere's diameter, metres
  Layout layout = WINDOWS;
  int windowWidth = 0;       // VIEWPORTS: the one window
  int windowHeight = 0;

  // Reads a description file: 1, or 0 with *error set to one line
  // "FILE:LINE: FIELD: what is wrong" (LINE 0 when the file cannot be
  // read) and *display unchanged.
  static int Load(const char* path, Kelta_CDisplay* display, std::string* error);

  // The same from the text of a file named `name` (for messages).
  static int Parse(const std::string& text, const std::string& name, Kelta_CDisplay* display,
                   std::string* error);

  // One monitor of `widthM` x `heightM` metres centred on the room's origin
  // in the plane z = 0, facing +z (x to its right, y up), shown in a window of
  // `pixelWidth` x `pixelHeight`; the head 0.6 m in front of its centre, the
  // model centred on the screen's centre, half the screen's height across.
  static Kelta_CDisplay Desktop(double widthM, double heightM, int pixelWidth, int pixelHeight);

  // "desktop:WIDTHxHEIGHTmm" (e.g. "desktop:600x340mm") into Desktop's
  // sizes: 1, or 0 when `text` is not of that form (sizes > 0).
  static int ParseDesktop(const char* text, double* widthM, double* heightM);

  // The untracked head's pose: at `head`, facing the first screen (looking
  // against its normal, with its up and right axes).
  Kelta_CPose FixedHead() const;
};

#endif
