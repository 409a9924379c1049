// SnapshotOptions: the command line of kelta_snapshot.
//
//   kelta_snapshot INPUT -o OUT.jpg|OUT.png [options]
//
// INPUT is a 3DS model or a scene description file; every option takes its
// value as the next argument.
#ifndef KELTA_SNAPSHOT_OPTIONS_H
#define KELTA_SNAPSHOT_OPTIONS_H

#include "Framing.h"
#include "Kelta_CStereo.h"
#include "ModelReading.h"

#include <string>

namespace snapshot {

// What the picture shows.
enum class View {
  Interlaced,  // the frame as the viewer draws it, both eyes row by row
  Left,        // the left eye's rows, de-interlaced to full height
  Right,       // the right eye's rows, de-interlaced to full height
  Pair,        // left eye | right eye, side by side
  Mono,        // one camera midway between the eyes
};

// How the framed input is turned before --yaw and --pitch: not at all (as
// its file lays it, as the viewer shows its liver), or so that it is seen
// from its broad side.
using framing::Turn;

// Which loader reads a model file (scene files always use lib3ds).
enum class Loader { Builtin, Lib3ds };

struct Options {
  std::string input;
  std::string output;
  View view = View::Pair;
  int width = 640;     // of the rendered frame; a pair is twice as wide
  int height = 480;
  Turn turn = Turn::None;
  double yaw = 0;      // degrees about the model's own vertical axis
  double pitch = 0;    // degrees about the picture's horizontal axis
  bool focalGiven = false;
  double focal = 0;    // the stereo camera's focal length, when given
  int quality = 90;    // JPEG quality, 1 to 100 (a PNG is lossless)
  Loader loader = Loader::Builtin;
  bool frame = true;   // centre and scale the input like the viewer's liver
  bool help = false;   // --help: print the help text and do nothing else
  showing::ModelReading reading;  // --allow-outside-textures, --reader-memory, --reader-seconds
  bool version = false;  // --version: print the version line and do nothing else
  bool viewGiven = false;
  // --stereo MODE: the frame drawn through the stereo-mode layer instead of
  // the viewer's interlaced frame, written as the display receives it.
  bool stereoGiven = false;
  Kelta_StereoMode stereo = KELTA_STEREO_MONO;
  bool swap = false;       // --swap
  bool crossEyed = false;  // --cross-eyed
  bool sizeGiven = false;
  // --display FILE|desktop:WIDTHxHEIGHTmm: the input on physical screens,
  // one picture per screen; --head x,y,z places the head (metres).
  std::string display;
  bool headGiven = false;
  XYZ head{0, 0, 0};
};

// Largest width and height accepted for the frame.
constexpr int kMaxSize = 8192;

// Reads the arguments (argv[1] to argv[argc - 1]) into *options. False with
// *problem set to a short description of the first thing wrong ("unknown
// option '--x'", "bad value 'y' for --size: ...").
bool ParseArguments(int argc, const char* const* argv, Options* options, std::string* problem);

// The one-line synopsis of the command.
const char* Usage();

// What is written to standard error for a command line that cannot be used:
// "kelta_snapshot: PROBLEM" and the usage line.
std::string CommandLineError(const std::string& problem);

// The one line written to standard error for any other problem (the input,
// the output, the drawing): "kelta_snapshot: PROBLEM".
std::string ErrorLine(const std::string& problem);

// The text --help prints.
std::string HelpText();

const char* ViewName(View view);

}  // namespace snapshot

#endif
