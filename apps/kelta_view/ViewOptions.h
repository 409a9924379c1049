// ViewOptions: the command line of kelta_view.
//
//   kelta_view [options] FILE...
//
// Every FILE is a 3DS model, a scene description file or a model of a
// format the assimp loader reads. Options take their value as the next
// argument; "--" ends the options.
#ifndef KELTA_VIEW_OPTIONS_H
#define KELTA_VIEW_OPTIONS_H

#include "Framing.h"
#include "Kelta_CStereo.h"
#include "ModelReading.h"

#include <string>
#include <vector>

namespace view {

// Which loader reads a 3DS model (scene files always use lib3ds, other
// formats the loader registered for them).
enum class Loader { Builtin, Lib3ds };

struct Size {
  int width = 0;
  int height = 0;
};

struct Options {
  std::vector<std::string> files;
  Size window{1024, 768};
  bool fullscreen = false;
  bool modeGiven = false;
  Size mode;                  // --mode: the screen mode to switch to
  Kelta_StereoMode stereo = KELTA_STEREO_MONO;
  Loader loader = Loader::Builtin;
  // --turn: the files, framed together, turned to be seen from their broad
  // side (auto), or as their files lay them (none).
  framing::Turn turn = framing::Turn::Auto;
  bool cullBackFaces = false;  // --cull-back-faces: every back face culled, as the b key
  bool continuous = false;    // draw every frame, for measuring
  long frames = 0;            // --frames N: N frames back to back, then end (0: run until Escape)
  showing::ModelReading reading;  // --allow-outside-textures, --reader-memory, --reader-seconds
  bool xr = false;            // --xr: in a headset through OpenXR
  bool help = false;
  bool version = false;       // --version: print the version line and do nothing else
  bool sizeGiven = false;
  // Physical screens: --display FILE|desktop:WIDTHxHEIGHTmm, --head x,y,z
  // (metres), --track script:FILE|mouse. Checked when the program starts.
  std::string display;
  std::string head;
  std::string track;
};

// Largest window or screen width and height accepted.
constexpr int kMaxSize = 16384;

// Reads the arguments (argv[1] to argv[argc - 1]) into *options. False with
// *problem set to the first thing wrong ("unknown option '--x'",
// "bad value 'y' for --size: expected WxH, each from 2 to 16384", "no FILE
// given").
bool ParseArguments(int argc, const char* const* argv, Options* options, std::string* problem);

// The one-line synopsis: "kelta_view [--size WxH] ... FILE...".
const char* Usage();

// The text --help prints: the synopsis, the options and the keys.
std::string HelpText();

// What is written to standard error for a command line that cannot be used:
// "kelta_view: PROBLEM" and the usage line.
std::string CommandLineError(const std::string& problem);

// The line written to standard error for any other problem: "kelta_view: PROBLEM".
std::string ErrorLine(const std::string& problem);

}  // namespace view

#endif
