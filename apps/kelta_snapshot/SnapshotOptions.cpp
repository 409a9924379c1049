// SnapshotOptions: parsing and checking the command line.
#include "SnapshotOptions.h"

#include "OptionValues.h"
#include "PhysicalView.h"
#include "PictureFile.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace snapshot {

namespace {

using options::BadValue;
using options::ParseInt;

// The formats besides 3DS and scene files: those of the loaders the program
// registers.
#if KELTA_SNAPSHOT_ASSIMP
constexpr const char* kInputFormats =
    "a model the assimp\n"
    "                     loader reads (OBJ, STL, PLY, OFF, glTF 2.0, Collada) or a scene\n"
    "                     file";
#else
// HelpText() splices this in right after "(known by its content), ", so the two variants have to
// read on from there; the longer one brings its own line breaks and the indentation of the help's
// second column.
constexpr const char* kInputFormats = "or a scene file";
#endif

// One table serves both directions: SetValue() turns a --view name into a View, and ViewName()
// turns a View back into the name printed in the closing line.
struct ViewNameEntry {
  const char* name;
  View view;
};

// A View left out of this table could not be chosen with --view and would print as "?". The names
// are also written out in SetValue()'s message and in Usage() and HelpText(), which have to follow
// a change here.
constexpr ViewNameEntry kViews[] = {
    {"interlaced", View::Interlaced}, {"left", View::Left}, {"right", View::Right},
    {"pair", View::Pair},             {"mono", View::Mono},
};

// A whole finite number.
bool ParseNumber(const std::string& text, double* out) {
  // Both cases would get past the checks below: strtod skips leading white space by itself, and
  // for an empty text it stops at once on the terminating zero, which would pass as the number 0.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  // strtod sets errno on a range error but never clears it, so a value left by an earlier call
  // would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Each test catches something the others let through: "1e999" sets errno, "12abc" stops at the
  // 'a', and "inf" and "nan" are read to the end without an error. *out keeps its old value on
  // failure.
  if (errno || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Sets the option's field from its value; false with *problem on a bad one.
bool SetValue(const std::string& option, const std::string& value, Options* o, std::string* problem) {
  // These options are recognised by the same test that ends TakesValue(), so whatever it lets
  // through on that ground is handled here and never reaches the chain below.
  if (showing::IsModelReadingOption(option)) return showing::SetModelReadingOption(option, value, &o->reading, problem);
  if (option == "-o") {
    if (value.empty()) return BadValue(option, value, "a file name", problem);
    // The format found is not kept. The call is there to refuse a name with an unsupported ending
    // while the command line is still being read, before anything is loaded or drawn.
    picture::Format format;
    if (!picture::FormatFromName(value, &format))
      return BadValue(option, value, std::string("a file name ending in ") + picture::FormatNames(), problem);
    o->output = value;
  } else if (option == "--view") {
    for (const ViewNameEntry& v : kViews)
      if (value == v.name) {
        o->view = v.view;
        // View::Pair is also the default, so the value alone could not show that "--view pair" was
        // typed. The clashes with --stereo and --display are judged by this flag.
        o->viewGiven = true;
        return true;
      }
    return BadValue(option, value, "interlaced, left, right, pair or mono", problem);
  } else if (option == "--stereo") {
    if (!Kelta_CStereo::ModeFromName(value.c_str(), &o->stereo))
      return BadValue(option, value, (std::string("one of ") + Kelta_CStereo::ModeNames()).c_str(),
                      problem);
    // Needed beside the mode because "--stereo mono" equals the default. Run() draws through the
    // stereo-mode layer when this is set, and through the viewer's own frame when neither this nor
    // a display is given.
    o->stereoGiven = true;
  } else if (option == "--size") {
    // The 8192 in the message is written out by hand and has to change together with kMaxSize.
    if (!options::ParseSize(value, kMaxSize, &o->width, &o->height))
      return BadValue(option, value, "WxH, each from 2 to 8192", problem);
    o->sizeGiven = true;
  } else if (option == "--display") {
    double w = 0, h = 0;
    // rfind with position 0 can match only at the start, so this asks whether the value begins
    // with "desktop:". The width and height parsed are dropped: this checks the form alone, and
    // Run() hands the whole text to physical::ReadDisplay(). A file name is taken as it stands and
    // not opened here.
    if (value.rfind("desktop:", 0) == 0 && !Kelta_CDisplay::ParseDesktop(value.c_str(), &w, &h))
      return BadValue(option, value, "a display description file or desktop:WIDTHxHEIGHTmm", problem);
    // An empty display means "no --display" to ParseArguments() and Run(), so accepting an empty
    // value would silently draw without physical screens.
    if (value.empty()) return BadValue(option, value, "a display description file or desktop:WIDTHxHEIGHTmm", problem);
    o->display = value;
  } else if (option == "--head") {
    if (!physical::ParseHead(value, &o->head)) return BadValue(option, value, "x,y,z in metres", problem);
    // 0,0,0 is a position like any other, so a flag marks the head as given; without it Run()
    // takes the head from the display.
    o->headGiven = true;
  } else if (option == "--yaw" || option == "--pitch") {
    double degrees = 0;
    // Any finite number will do, including negative angles and those beyond 360.
    if (!ParseNumber(value, &degrees)) return BadValue(option, value, "a number of degrees", problem);
    (option == "--yaw" ? o->yaw : o->pitch) = degrees;
  } else if (option == "--focal") {
    double focal = 0;
    // At 0 and below the eyes' projections are refused and nothing shows.
    if (!ParseNumber(value, &focal) || focal <= 0)
      return BadValue(option, value, "a number above 0", problem);
    o->focal = focal;
    o->focalGiven = true;
  } else if (option == "--quality") {
    long q = 0;
    // The bounds handed to ParseInt keep q far inside the range of int, so the cast below loses
    // nothing.
    if (!ParseInt(value, 1, 100, &q)) return BadValue(option, value, "a whole number from 1 to 100", problem);
    o->quality = static_cast<int>(q);
  } else if (option == "--turn") {
    if (!framing::TurnFromName(value, &o->turn)) return BadValue(option, value, "auto or none", problem);
  } else if (option == "--loader") {
    if (value == "builtin")
      o->loader = Loader::Builtin;
    else if (value == "lib3ds")
      o->loader = Loader::Lib3ds;
    else
      return BadValue(option, value, "builtin or lib3ds", problem);
  }
  // An option that matches no branch also ends here and counts as set, so a name added to
  // TakesValue() needs its own branch above or its value is dropped without a message.
  return true;
}

// Decides whether ParseArguments() consumes the next argument. An option that has a branch in
// SetValue() but no entry here is reported as unknown.
bool TakesValue(const std::string& option) {
  static const char* const kValued[] = {"-o",      "--view",    "--size",   "--turn",  "--yaw", "--pitch",
                                        "--focal", "--quality", "--loader", "--stereo", "--display", "--head"};
  for (const char* v : kValued)
    if (option == v) return true;
  return showing::IsModelReadingOption(option);
}

}  // namespace

// Works in two stages: one pass from left to right that stops at the first problem, then the
// checks on combinations, which therefore do not depend on the order of the options. A repeated
// option overwrites the earlier value: "--yaw 10 --yaw 20" leaves 20. After a failure *o holds
// whatever was set up to that point.
bool ParseArguments(int argc, const char* const* argv, Options* o, std::string* problem) {
  *o = Options();
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Returning at once skips the checks after the loop, so --help works without an input or
    // output. A mistake further left is still reported first.
    if (arg == "--help" || arg == "-h") {
      o->help = true;
      return true;
    }
    if (arg == "--version") {
      o->version = true;
      return true;
    }
    if (arg == "--no-frame") {
      o->frame = false;
      continue;
    }
    if (arg == "--allow-outside-textures") {
      o->reading.outsideTextures = true;
      continue;
    }
    if (arg == "--swap" || arg == "--cross-eyed") {
      (arg == "--swap" ? o->swap : o->crossEyed) = true;
      continue;
    }
    if (TakesValue(arg)) {
      if (i + 1 >= argc) {
        *problem = "option " + arg + " needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like, so "--pitch -20" reads -20.
      // Advancing i keeps the loop from taking that value for an option or the input.
      if (!SetValue(arg, argv[++i], o, problem)) return false;
      continue;
    }
    // Known options have been dealt with by now, so any remaining argument with a leading dash is
    // refused, a lone "-" included. An input file with such a name has to be given with a path, as
    // in "./-model.3ds".
    if (!arg.empty() && arg[0] == '-') {
      *problem = "unknown option " + options::Quoted(arg);
      return false;
    }
    if (haveInput) {
      *problem = "more than one input file (" + options::Quoted(o->input) + " and " + options::Quoted(arg) + ")";
      return false;
    }
    if (arg.empty()) {
      *problem = "empty input file name";
      return false;
    }
    o->input = arg;
    haveInput = true;
  }
  if (!haveInput) {
    *problem = "no input file given";
    return false;
  }
  // SetValue() refuses an empty name, so an empty output can only mean that -o was not given.
  if (o->output.empty()) {
    *problem = "no output file given (-o OUT.jpg)";
    return false;
  }
  // The views are pictures made from the viewer's interlaced frame; a
  // stereo mode makes its own frame.
  if (o->stereoGiven && o->viewGiven) {
    *problem = "--view and --stereo cannot be used together (--stereo left, right or mono draw one eye)";
    return false;
  }
  // This holds with --display too, although it can draw without --stereo. When both flags are
  // given, the message names --swap.
  if (!o->stereoGiven && (o->swap || o->crossEyed)) {
    *problem = std::string(o->swap ? "--swap" : "--cross-eyed") + " needs --stereo MODE";
    return false;
  }
  // On physical screens the eyes and the zero-parallax plane are the
  // display's; the picture sizes are the screens' (a desktop's is --size).
  if (o->headGiven && o->display.empty()) {
    *problem = "--head needs --display";
    return false;
  }
  if (!o->display.empty()) {
    // With both options given only --view is named; --focal shows up once --view has been removed.
    const char* clash = o->viewGiven ? "--view" : o->focalGiven ? "--focal" : nullptr;
    if (clash) {
      *problem = std::string(clash) + " and --display cannot be used together (--display draws with --stereo MODE)";
      return false;
    }
    // "--display desktop:600x340mm --size 1920x1080" passes, since a desktop value states
    // millimetres and no pixels. Run() passes the size on to ReadDisplay(), or zeros when --size
    // was not given.
    if (o->sizeGiven && o->display.rfind("desktop:", 0) != 0) {
      *problem = "--size and a display file cannot be used together (the file gives each screen's pixels)";
      return false;
    }
  }
  return true;
}

// The pieces join into one line without a line break at its end; HelpText() adds its own. A new
// option belongs here and in HelpText() as well as in the parsing.
const char* Usage() {
  return "kelta_snapshot INPUT -o OUT.jpg|OUT.png [--view interlaced|left|right|pair|mono] [--size WxH] "
         "[--turn auto|none] [--yaw DEG] [--pitch DEG] [--focal F] [--quality Q] [--loader builtin|lib3ds] [--no-frame] "
         "[--allow-outside-textures] [--reader-memory MB] [--reader-seconds S] [--stereo MODE [--swap] [--cross-eyed]] "
         "[--display FILE|desktop:WxHmm [--head X,Y,Z]]";
}

std::string CommandLineError(const std::string& problem) {
  return options::CommandLineError("kelta_snapshot", problem, Usage());
}

std::string ErrorLine(const std::string& problem) { return options::ProblemLine("kelta_snapshot", problem); }

// The defaults quoted in the text, such as 640x480 and quality 90, are typed in by hand and must
// be kept equal to the initial values in Options.
std::string HelpText() {
  return std::string("Usage: ") + Usage() +
         "\n"
         "Draws a model or a scene description file offscreen as the liver viewer\n"
         "draws its liver, in line-interlaced stereo, and writes the picture as a JPEG\n"
         "or PNG file. It reads the models kelta_view reads.\n"
         "\n"
         "  INPUT              a 3DS model (known by its content), " + kInputFormats +
         "\n"
         "  -o OUT.jpg|OUT.png the picture to write: JPEG for .jpg or .jpeg, PNG for .png\n"
         "                     (in any case); it may not be the input\n"
         "  --view V           interlaced: the viewer's frame, the eyes on alternate rows\n"
         "                     left, right: one eye's rows filled out to full height\n"
         "                     pair: left eye | right eye side by side (default)\n"
         "                     mono: one camera midway between the eyes\n"
         "  --size WxH         size of the frame (default 640x480; a pair is 2W wide)\n"
         "  --turn T           none (default): the model as its file lays it, as the\n"
         "                     viewer shows its liver; auto: turned by quarter turns so\n"
         "                     that its longest extent runs across the picture and its\n"
         "                     shortest towards the camera\n"
         "  --yaw DEG          turn the model about its own vertical axis\n"
         "  --pitch DEG        then tilt it about the picture's horizontal axis\n"
         "  --focal F          stereo focal length, the distance of zero parallax\n"
         "                     (default 40, as the viewer starts)\n"
         "  --quality Q        JPEG quality 1 to 100 (default 90); PNG is lossless\n"
         "  --loader L         builtin (default) or lib3ds, for a model file; scene\n"
         "                     files always load through lib3ds\n"
         "  --no-frame         keep the input's own placement instead of centring it\n"
         "                     where the viewer's liver stands, at half the picture's height\n"
         "  --allow-outside-textures  let models show pictures from outside their own\n"
         "                     folder (by default a texture name leading out of it is refused)\n"
         "  --reader-memory MB, --reader-seconds S  the limits of the reader process\n"
         "                     that reads OBJ, STL, PLY, OFF, glTF and Collada files\n"
         "                     (default half the machine's memory, 300 s)\n"
         "  --stereo MODE      draw the frame in a stereo mode and write it as a display\n"
         "                     of that kind receives it, at the frame's size. MODE:\n"
         "                     mono, left, right (one eye's full picture);\n"
         "                     rows, columns, checkerboard;\n"
         "                     anaglyph-red-cyan, anaglyph-green-magenta,\n"
         "                     anaglyph-yellow-blue, anaglyph-dubois;\n"
         "                     side-by-side, side-by-side-half, top-bottom,\n"
         "                     top-bottom-half; quad-buffer (needs a stereo visual,\n"
         "                     which no offscreen context has)\n"
         "  --swap             with --stereo rows, columns or checkerboard: the right eye\n"
         "                     on the even rows or columns (counted from 0 at the top\n"
         "                     left) instead of the odd ones\n"
         "  --cross-eyed       with --stereo side-by-side or side-by-side-half: the right\n"
         "                     eye's picture in the left half\n"
         "  --display D        draw on physical screens: D is a display description file\n"
         "                     (screens in metres, IPD, model placement; see README) or\n"
         "                     desktop:WIDTHxHEIGHTmm, one monitor of that size. The eyes\n"
         "                     look through each screen from the head; one picture per\n"
         "                     screen (OUT-NAME.png for several screens, NAME the screen's),\n"
         "                     in --stereo MODE (default mono)\n"
         "  --head X,Y,Z       the head's position in metres in the display's room frame\n"
         "                     (default the file's head, or 0.6 m in front of the desktop)\n"
         "  --version          print the version and end\n"
         "\n"
         "Errors exit with status 2 and leave no picture.\n";
}

// The pointer refers to a string literal, so callers may keep it and must not free it.
const char* ViewName(View view) {
  for (const ViewNameEntry& v : kViews)
    if (v.view == view) return v.name;
  return "?";
}

}  // namespace snapshot
