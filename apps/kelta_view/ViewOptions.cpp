// ViewOptions: parsing and checking the command line.
#include "ViewOptions.h"

#include "Kelta_CStereo.h"
#include "OptionValues.h"
#include "ViewKeys.h"

namespace view {

namespace {

using options::BadValue;
using options::ParseInt;

// Binds the shared size parser to this program's upper limit, kMaxSize, so that --size and --mode
// obey the same range and can share one error text.
bool ParseSize(const std::string& text, Size* size) {
  return options::ParseSize(text, kMaxSize, &size->width, &size->height);
}

// ParseArguments asks this before it consumes the following argument, so an option that takes a
// value has to be named here as well as in SetValue. If it is missing here it is refused as
// unknown, whatever SetValue would do with it.
bool TakesValue(const std::string& option) {
  return option == "--size" || option == "--mode" || option == "--stereo" || option == "--loader" ||
         option == "--turn" || option == "--frames" || option == "--display" || option == "--head" ||
         option == "--track" || showing::IsModelReadingOption(option);
}

// Checks one value and stores it in *o, or sets *problem and fails. Each option overwrites its own
// field, so when an option is repeated the last value holds.
bool SetValue(const std::string& option, const std::string& value, Options* o, std::string* problem) {
  if (showing::IsModelReadingOption(option)) return showing::SetModelReadingOption(option, value, &o->reading, problem);
  if (option == "--size") {
    if (!ParseSize(value, &o->window)) return BadValue(option, value, "WxH, each from 2 to 16384", problem);
    // The window has a default size, so the numbers alone cannot tell an explicit "--size
    // 1024x768" from no option at all.
    o->sizeGiven = true;
  } else if (option == "--display") {
    // An empty display stands for "not given" in ParseArguments' closing checks, so an empty value
    // is refused here. Whether the description can be used is not looked at.
    if (value.empty()) return BadValue(option, value, "a display description file or desktop:WIDTHxHEIGHTmm", problem);
    o->display = value;
  } else if (option == "--head") {
    o->head = value;
  } else if (option == "--track") {
    // rfind with position 0 is a test for the prefix. "script:" is 7 characters long, so a value
    // of exactly that size names no file and is refused, while "script:a" with 8 passes. The file
    // itself is not opened here.
    if (value != "mouse" && (value.rfind("script:", 0) != 0 || value.size() == 7))
      return BadValue(option, value, "script:FILE or mouse", problem);
    o->track = value;
  } else if (option == "--mode") {
    if (!ParseSize(value, &o->mode)) return BadValue(option, value, "WxH, each from 2 to 16384", problem);
    o->modeGiven = true;
  } else if (option == "--stereo") {
    if (!Kelta_CStereo::ModeFromName(value.c_str(), &o->stereo))
      return BadValue(option, value, std::string("one of ") + Kelta_CStereo::ModeNames(), problem);
  } else if (option == "--loader") {
    if (value == "builtin")
      o->loader = Loader::Builtin;
    else if (value == "lib3ds")
      o->loader = Loader::Lib3ds;
    else
      return BadValue(option, value, "builtin or lib3ds", problem);
  } else if (option == "--turn") {
    if (!framing::TurnFromName(value, &o->turn)) return BadValue(option, value, "auto or none", problem);
  } else if (option == "--frames") {
    // The lower bound is 1 because 0 is the field's own value for running without a frame limit.
    // The upper bound still fits a long of 32 bits.
    if (!ParseInt(value, 1, 1000000000, &o->frames))
      return BadValue(option, value, "a number of frames from 1", problem);
  }
  // Also reached by an option that TakesValue accepts but no branch above handles: its value would
  // be swallowed without a word, so a new option needs its branch here.
  return true;
}

}  // namespace

// One pass from left to right that stops at the first problem, leaving in *o what was read up to
// then. Rules that join several options wait until after the loop, so the order in which they are
// given does not matter.
bool ParseArguments(int argc, const char* const* argv, Options* o, std::string* problem) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument count as files. Since optionsEnded is tested first,
    // everything after "--" is a file too: "-- -a.3ds" opens "-a.3ds", and a second "--" is itself
    // a file name.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      o->files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so "--help --x" still fails on the unknown option.
      o->help = true;
    } else if (arg == "--version") {
      o->version = true;
    } else if (arg == "--fullscreen") {
      o->fullscreen = true;
    } else if (arg == "--cull-back-faces") {
      o->cullBackFaces = true;
    } else if (arg == "--allow-outside-textures") {
      o->reading.outsideTextures = true;
    } else if (arg == "--continuous") {
      o->continuous = true;
    } else if (arg == "--xr") {
      o->xr = true;
    } else if (TakesValue(arg)) {
      // Only the end of the arguments counts as a missing value. The next argument is taken even
      // when it starts with a dash, which lets "--head -0.1,0,0.6" through; "--size --fullscreen"
      // is then reported as a bad size.
      if (i + 1 >= argc) {
        *problem = "option " + arg + " needs a value";
        return false;
      }
      // The increment steps over the value, so the loop does not read it again as a file: in
      // "--size 800x600 a.3ds" the next argument looked at is a.3ds.
      if (!SetValue(arg, argv[++i], o, problem)) return false;
    } else {
      *problem = "unknown option " + options::Quoted(arg);
      return false;
    }
  }
  // Help and version draw nothing, so they are the two cases that may come without a file.
  if (o->files.empty() && !o->help && !o->version) {
    *problem = "no FILE given";
    return false;
  }
  // Empty strings mean "not given" here. When both options lack a display, the message names
  // --head.
  if (o->display.empty() && (!o->head.empty() || !o->track.empty())) {
    *problem = std::string(o->head.empty() ? "--track" : "--head") + " needs --display";
    return false;
  }
  // A headset brings its own eyes and screens.
  if (o->xr && !o->display.empty()) {
    *problem = "--xr and --display cannot be used together";
    return false;
  }
  return true;
}

// The formats of the loaders besides the 3DS readers, as this build has them.
#if KELTA_VIEW_WITH_ASSIMP
constexpr const char* kAssimpFormats = " and every model format of the assimp loader";
#else
// Empty rather than left undefined, so HelpText can join it into its sentence in either build.
constexpr const char* kAssimpFormats = "";
#endif

// The adjacent literals join into one string, so each piece but the last has to end in a space.
// The result is static storage and is not to be freed.
const char* Usage() {
  return "kelta_view [--size WxH] [--fullscreen] [--mode WxH] [--stereo MODE] "
         "[--loader builtin|lib3ds] [--turn auto|none] [--cull-back-faces] [--allow-outside-textures] "
         "[--reader-memory MB] [--reader-seconds S] [--continuous] [--frames N] [--xr] "
         "[--display FILE|desktop:WxHmm [--head X,Y,Z] [--track script:FILE|mouse]] FILE...";
}

std::string CommandLineError(const std::string& problem) {
  return options::CommandLineError("kelta_view", problem, Usage());
}

std::string ErrorLine(const std::string& problem) { return options::ProblemLine("kelta_view", problem); }

// Builds on Usage, ModeNames and KeyHelpLines, so the synopsis, stereo modes and keys follow their
// own sources. The option descriptions are written out here and have to be kept in step with
// SetValue and ParseArguments by hand.
std::string HelpText() {
  // The std::string around Usage() makes the whole chain string concatenation; two plain character
  // pointers cannot be added.
  std::string text = "usage: " + std::string(Usage()) +
      "\n\n"
      "Shows 3DS models, scene files" + kAssimpFormats + ",\n"
      "all framed together at the middle of the window, in stereo.\n\n"
      "  --size WxH        window size (default 1024x768)\n"
      "  --fullscreen      full-screen window\n"
      "  --mode WxH        switch the screen to this mode while running (put back at the end)\n"
      "  --stereo MODE     stereo mode (default mono; m steps through the modes):\n"
      "                    " + std::string(Kelta_CStereo::ModeNames()) + "\n"
      "  --loader NAME     reader of 3DS models: builtin (default) or lib3ds\n"
      "  --turn T          auto (default): the files turned by quarter turns so that\n"
      "                    their longest extent runs across the window and their\n"
      "                    shortest towards the camera; none: as their files lay them.\n"
      "                    Either way the camera starts 20 degrees above them\n"
      "  --cull-back-faces leave out every face turned away, of open models too (key b);\n"
      "                    by default only closed models seen from outside lose them,\n"
      "                    where they cannot show\n"
      "  --allow-outside-textures  let models show pictures from outside their own\n"
      "                    folder (by default a texture name leading out of it is refused)\n"
      "  --reader-memory MB, --reader-seconds S  the limits of the reader process\n"
      "                    that reads OBJ, STL, PLY, OFF, glTF and Collada files\n"
      "                    (default half the machine's memory, 300 s)\n"
      "  --continuous      draw every frame and print the frame rate each second\n"
      "  --frames N        draw N frames back to back, then end (exit status 0)\n"
      "                    (both print when the first picture is out)\n"
      "  --display D       physical screens: a display description file (screens in\n"
      "                    metres, IPD, where the model sits; see the README) or\n"
      "                    desktop:WIDTHxHEIGHTmm, a monitor of that size that the\n"
      "                    window fills (full screen). Each eye looks through each\n"
      "                    screen from the head; one window per screen, or viewports of\n"
      "                    one. The navigation moves the model in the room.\n"
      "  --head X,Y,Z      the untracked head, metres in the room (default the file's,\n"
      "                    or 0.6 m in front of the desktop)\n"
      "  --track T         the head from script:FILE (lines: seconds x y z [qw qx qy qz])\n"
      "                    or mouse (the pointer moves the head across the screen)\n"
      "  --xr              show the files in a headset through the system's OpenXR runtime\n"
      "                    (or the one XR_RUNTIME_JSON names): 0.5 m across, 1 m in front;\n"
      "                    squeeze grabs, trigger is o, menu is r; the window mirrors the\n"
      "                    left eye (both eyes with --stereo side-by-side)\n"
      "  --version         print the version and end\n\n"
      "Keys:\n";
  // The text above ends with the "Keys:" heading, so these lines have to come last.
  for (const std::string& line : KeyHelpLines()) text += "  " + line + "\n";
  return text;
}

}  // namespace view
