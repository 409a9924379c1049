// kelta_snapshot's errors: every bad argument, unreadable or unloadable
// input and unwritable output (the input itself among them) ends the tool
// with status 2 and leaves no file; a bad command line prints its problem and
// the usage line on standard error, any other problem one line naming it.
#include "Lib3dsFixtures.h"
#include "SnapshotOptions.h"
#include "SnapshotTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelta_test::TempDir;
using snapshot_test::RunSnapshot;
using snapshot_test::SquareModel;

// Lists the direct entries of dir, folders and links included, without going into subfolders. A
// set makes two listings comparable whatever order the directory gives them in. It holds names
// only, so a change to a file's content does not show here.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// In each case $D stands for the test's folder, which holds a sound model
// "good.3ds" and the other inputs the cases name.
struct ErrorCase {
  const char* name;
  // The tool runs with the test's folder as its working directory, so bare names such as
  // "good.3ds" are looked up there; $D is for cases that need the folder's full path.
  std::vector<std::string> args;
  std::string problem;  // the error's first line is "kelta_snapshot: PROBLEM"
};

// Works on its own copy of s and starts each search from the beginning, so dir must not itself
// contain "$D" or the loop would not end. With dir "/tmp/t", "$D/sub/../model.png" becomes
// "/tmp/t/sub/../model.png"; a string without the mark comes back unchanged.
std::string Expand(std::string s, const std::string& dir) {
  for (std::size_t at; (at = s.find("$D")) != std::string::npos;) s.replace(at, 2, dir);
  return s;
}

// Two tables, split by the form of the expected error, are run through one loop. Each case lists
// arguments and the exact problem text, and the loop checks the status, standard error and the
// folder afterwards. A new input file needs a line in the loop's setup as well as a case that
// names it.
TEST(SnapshotErrors, EachProblemGivesStatus2AndItsLinesAndNoFile) {
  // A command line the tool cannot use: the problem's line and the usage line.
  const std::vector<ErrorCase> commandLines = {
      {"no arguments", {}, "no input file given"},
      {"no output", {"good.3ds"}, "no output file given (-o OUT.jpg)"},
      {"empty output", {"good.3ds", "-o", ""}, "bad value '' for -o: expected a file name"},
      {"unknown option", {"good.3ds", "-o", "out.jpg", "--colour", "red"}, "unknown option '--colour'"},
      {"option without its value", {"good.3ds", "-o", "out.jpg", "--size"}, "option --size needs a value"},
      {"two inputs", {"good.3ds", "other.3ds", "-o", "out.jpg"},
       "more than one input file ('good.3ds' and 'other.3ds')"},
      {"size without height", {"good.3ds", "-o", "out.jpg", "--size", "640"},
       "bad value '640' for --size: expected WxH, each from 2 to 8192"},
      {"size too small", {"good.3ds", "-o", "out.jpg", "--size", "640x1"},
       "bad value '640x1' for --size: expected WxH, each from 2 to 8192"},
      {"size too large", {"good.3ds", "-o", "out.jpg", "--size", "9000x480"},
       "bad value '9000x480' for --size: expected WxH, each from 2 to 8192"},
      {"size with junk", {"good.3ds", "-o", "out.jpg", "--size", "64x48px"},
       "bad value '64x48px' for --size: expected WxH, each from 2 to 8192"},
      {"unknown view", {"good.3ds", "-o", "out.jpg", "--view", "stereo"},
       "bad value 'stereo' for --view: expected interlaced, left, right, pair or mono"},
      {"unknown turn", {"good.3ds", "-o", "out.jpg", "--turn", "sideways"},
       "bad value 'sideways' for --turn: expected auto or none"},
      {"yaw not a number", {"good.3ds", "-o", "out.jpg", "--yaw", "ten"},
       "bad value 'ten' for --yaw: expected a number of degrees"},
      {"pitch not finite", {"good.3ds", "-o", "out.jpg", "--pitch", "inf"},
       "bad value 'inf' for --pitch: expected a number of degrees"},
      {"focal length zero", {"good.3ds", "-o", "out.jpg", "--focal", "0"},
       "bad value '0' for --focal: expected a number above 0"},
      {"focal length negative", {"good.3ds", "-o", "out.jpg", "--focal", "-40"},
       "bad value '-40' for --focal: expected a number above 0"},
      {"quality zero", {"good.3ds", "-o", "out.jpg", "--quality", "0"},
       "bad value '0' for --quality: expected a whole number from 1 to 100"},
      {"quality above 100", {"good.3ds", "-o", "out.jpg", "--quality", "101"},
       "bad value '101' for --quality: expected a whole number from 1 to 100"},
      {"unknown loader", {"good.3ds", "-o", "out.jpg", "--loader", "osg"},
       "bad value 'osg' for --loader: expected builtin or lib3ds"},
      {"unknown stereo mode", {"good.3ds", "-o", "out.jpg", "--stereo", "interlaced"},
       std::string("bad value 'interlaced' for --stereo: expected one of ") + Kelta_CStereo::ModeNames()},
      {"stereo mode and view", {"good.3ds", "-o", "out.jpg", "--stereo", "rows", "--view", "pair"},
       "--view and --stereo cannot be used together (--stereo left, right or mono draw one eye)"},
      {"swap without a stereo mode", {"good.3ds", "-o", "out.jpg", "--swap"}, "--swap needs --stereo MODE"},
      {"cross-eyed without a stereo mode", {"good.3ds", "-o", "out.jpg", "--cross-eyed"},
       "--cross-eyed needs --stereo MODE"},
      {"output of an unknown format", {"good.3ds", "-o", "out.gif"},
       "bad value 'out.gif' for -o: expected a file name ending in .jpg, .jpeg or .png"},
      {"output without an extension", {"good.3ds", "-o", "out"},
       "bad value 'out' for -o: expected a file name ending in .jpg, .jpeg or .png"},
      {"output named as the model", {"good.3ds", "-o", "good.3ds"},
       "bad value 'good.3ds' for -o: expected a file name ending in .jpg, .jpeg or .png"},
  };
  // Anything else: one line.
  const std::vector<ErrorCase> others = {
      {"missing input", {"$D/absent.3ds", "-o", "out.jpg"},
       "the input '$D/absent.3ds': cannot open: No such file or directory"},
      {"input is a folder", {"$D/folder", "-o", "out.jpg"}, "the input '$D/folder': a directory, not a regular file"},
      {"model the built-in reader refuses", {"short.3ds", "-o", "out.jpg"},
       "cannot load the model 'short.3ds' (the loader's message is on standard output)"},
      {"model lib3ds refuses", {"cut.3ds", "-o", "out.jpg", "--loader", "lib3ds"},
       "cannot load the model 'cut.3ds' (the loader's message is on standard output)"},
      {"scene file with a bad line", {"bad.scene", "-o", "out.jpg"},
       "cannot read the scene file 'bad.scene', line 3: Position Expected !"},
      {"scene file naming a missing model", {"missing.scene", "-o", "out.jpg"},
       "cannot load the model 'absent.3ds' of the entry on line 1 of the scene file 'missing.scene' (the loader's "
       "message is on standard output)"},
      {"scene family without a parent", {"orphan.scene", "-o", "out.jpg"},
       "cannot read the scene file 'orphan.scene', line 1: '{' without an object before it !"},
      // No loader reads it and it is no scene file: what it is, by its content.
      {"a model format no loader reads", {"faerie.md2", "-o", "out.jpg"},
       "faerie.md2: not a model format Kelta reads (MD2)"},
      {"binary content of no known format", {"noise.bin", "-o", "out.jpg"},
       "noise.bin: not a model or scene file Kelta reads"},
      {"text that is no scene file", {"notes.txt", "-o", "out.jpg"},
       "notes.txt: not a model or scene file Kelta reads"},
      {"nothing to frame", {"empty.scene", "-o", "out.jpg"},
       "nothing to draw in 'empty.scene' (no vertices to frame; --no-frame draws it as placed)"},
      {"quad-buffer offscreen", {"good.3ds", "-o", "out.jpg", "--stereo", "quad-buffer"},
       "cannot draw --stereo quad-buffer offscreen (the reason is on standard output)"},
      {"output folder missing", {"good.3ds", "-o", "$D/none/out.jpg"},
       "cannot write '$D/none/out.jpg': No such file or directory"},
      // A model is known by its content, so it may bear a picture's name.
      {"output is the input", {"model.png", "-o", "model.png"},
       "the output 'model.png' is the input 'model.png' itself"},
      {"output is the input spelt another way", {"model.png", "-o", "$D/sub/../model.png"},
       "the output '$D/sub/../model.png' is the input 'model.png' itself"},
      {"output is a link to the input", {"model.png", "-o", "link.jpg"},
       "the output 'link.jpg' is the input 'model.png' itself"},
      {"output is the scene file", {"scene.jpg", "-o", "./scene.jpg"},
       "the output './scene.jpg' is the input 'scene.jpg' itself"},
  };
  // The flag records which table a case came from: true expects the problem with the usage line,
  // false the problem alone.
  std::vector<std::pair<ErrorCase, bool>> cases;
  for (const ErrorCase& c : commandLines) cases.emplace_back(c, true);
  for (const ErrorCase& c : others) cases.emplace_back(c, false);
  for (const auto& [c, commandLine] : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that nothing one run leaves can hide or cause a failure in
    // the next.
    TempDir dir;
    const std::vector<unsigned char> good = SquareModel(-1, -1, 1, 1);
    dir.Write("good.3ds", good);
    dir.Write("other.3ds", good);
    // Four bytes, too few to hold a model, for the case where the built-in reader has to refuse
    // its input.
    dir.Write("short.3ds", std::vector<unsigned char>{0x4D, 0x4D, 0x10, 0x00});
    // The first half of a sound model's bytes, so the file begins like a real model and breaks off
    // partway; the case reads it with --loader lib3ds.
    dir.Write("cut.3ds", kelta_test::Prefix(good, good.size() / 2));
    dir.Write("bad.scene", "NAME A\nFILE good.3ds\nPOSITION 0 0 0\n");
    dir.Write("missing.scene", "NAME A\nFILE absent.3ds\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n");
    dir.Write("orphan.scene", "{\nNAME A\nFILE good.3ds\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n}\n");
    // A comment alone still counts as a scene file, so this input gets past reading and fails
    // later, when framing finds no vertices.
    dir.Write("empty.scene", "# nothing here\n");
    dir.Write("faerie.md2", std::vector<unsigned char>{'I', 'D', 'P', '2', 8, 0, 0, 0, 0, 1, 0, 0});
    dir.Write("noise.bin", std::vector<unsigned char>{0x01, 0xF3, 0x00, 0x7A, 0x10});
    // Prose without scene keywords. It has to be reported like the binary noise, as no known kind
    // of file, and not as a scene with a bad line as bad.scene is.
    dir.Write("notes.txt", "Parenchyma and veins, exported 2024-03-01\nsee the README\n");
    // A sound model under a picture's name: "model.png" passes the check on the output's
    // extension, so the run gets as far as comparing output and input. With "good.3ds" as output
    // the extension would be refused first.
    dir.Write("model.png", good);
    // The link's target is relative and so is resolved from the link's own folder. Its name ends
    // in .jpg to pass the extension check, leaving the comparison of the files themselves to
    // refuse it.
    fs::create_symlink("model.png", dir.File("link.jpg"));
    // Kept in a variable because the bytes of scene.jpg are compared with it after the run.
    const std::string scene = "NAME A\nFILE good.3ds\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n";
    dir.Write("scene.jpg", scene);
    fs::create_directory(dir.File("folder"));
    // Must exist for "$D/sub/../model.png" to open: the system walks through sub before it goes
    // back up.
    fs::create_directory(dir.File("sub"));
    // Taken after the last input is written and before the tool runs, so that a difference later
    // can come from the run alone.
    const std::set<std::string> before = FilesIn(dir.path());

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(Expand(a, dir.path()));
    const snapshot_test::Result r = RunSnapshot(args, dir.path());
    EXPECT_EQ(r.status, 2) << r.out;
    const std::string problem = Expand(c.problem, dir.path());
    // The whole of standard error is compared, not just its start, so an extra line from a loader
    // or library fails the case too.
    EXPECT_EQ(r.err, commandLine ? snapshot::CommandLineError(problem) : snapshot::ErrorLine(problem));
    // Equality works both ways: a new picture or temporary file fails it, and so does an input
    // that was removed.
    EXPECT_EQ(FilesIn(dir.path()), before) << "a file was left behind";
    // The listing cannot show a file overwritten in place, so the contents are compared as well.
    // model.png and scene.jpg matter most, since some cases name them as both input and output.
    EXPECT_EQ(kelta_test::ReadFileBytes(dir.File("good.3ds")), good);
    EXPECT_EQ(kelta_test::ReadFileBytes(dir.File("model.png")), good);
    const std::vector<unsigned char> sceneBytes = kelta_test::ReadFileBytes(dir.File("scene.jpg"));
    EXPECT_EQ(std::string(sceneBytes.begin(), sceneBytes.end()), scene);
  }
}

// quad-buffer is refused before anything is loaded, with the layer's reason
// on standard output: an offscreen context has no stereo visual.
TEST(SnapshotErrors, QuadBufferIsRefusedWithTheReason) {
  TempDir dir;
  // The model is sound, which leaves the stereo mode as the one thing the run can fail on.
  dir.Write("good.3ds", SquareModel(-1, -1, 1, 1));
  const snapshot_test::Result r = RunSnapshot({"good.3ds", "-o", "out.png", "--stereo", "quad-buffer"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("SetMode: quad-buffer needs an OpenGL context with a stereo visual (GL_STEREO), and this "
                       "one has none; the mode stays mono.\n"),
            std::string::npos)
      << r.out;
  // Text from the 3DS loader in the output would mean that loading had begun before the mode was
  // refused.
  EXPECT_EQ(r.out.find("3DS Loader"), std::string::npos) << "the model was loaded first";
}

// A bad command line gives the problem's line and the usage line, which names
// every option; any other problem gives its line alone.
TEST(SnapshotErrors, ACommandLineErrorCarriesTheUsageLine) {
  // Calls the formatting function directly, without running the tool; the case table above relies
  // on the same function for its expected text.
  const std::string text = snapshot::CommandLineError("no input file given");
  EXPECT_EQ(text.find("kelta_snapshot: no input file given\nusage: kelta_snapshot INPUT -o OUT.jpg|OUT.png "), 0u);
  for (const char* option : {"--view interlaced|left|right|pair|mono", "--size WxH", "--turn auto|none", "--yaw DEG", "--pitch DEG",
                             "--focal F", "--quality Q", "--loader builtin|lib3ds", "--no-frame",
                             "[--stereo MODE [--swap] [--cross-eyed]]"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
  // Two line ends, one of them the last character, mean exactly two lines: the usage text must not
  // be wrapped, however many options it gains.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(text.back(), '\n');
  // ErrorLine adds both the program's name and the line end, so callers pass the bare problem.
  EXPECT_EQ(snapshot::ErrorLine("cannot write 'x.png'"), "kelta_snapshot: cannot write 'x.png'\n");
}

// The loaders' and texture readers' complaints on the way to a picture each
// end their line, so the tool's own line after them stands alone: a model
// whose maps are missing or of a format no reader takes, read by either
// 3DS loader, and a scene file naming a model that is not there.
TEST(SnapshotErrors, EveryMessageOnTheWayEndsItsLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // An empty string asks for an empty line. Lines not listed may stand between the listed ones.
    std::vector<std::string> lines;  // whole lines the output holds, in this order
  };
  // Without --view or --size the tool draws a pair: two 640x480 pictures side by side, hence
  // 1280x480.
  const char* const kWrote = "kelta_snapshot: wrote out.png (1280x480, pair)";
  // The first three cases still end in a picture, as a missing map does not stop the tool; the
  // scene case ends without one, so kWrote is absent there and the exit status is not checked. The
  // expected names follow each loader: for the map GONE.JPG the built-in one tries to open
  // GONE.JPG, lib3ds gone.jpg, and for wall.gif the built-in one goes on to try wall.jpg.
  const Case cases[] = {
      {"missing JPEG map, built-in loader", {"mapped.3ds", "-o", "out.png"},
       {"JPEG :", "Can't open GONE.JPG", "Unable to open file 'GONE.JPG'", kWrote}},
      {"missing JPEG map, lib3ds", {"mapped.3ds", "-o", "out.png", "--loader", "lib3ds"},
       {"JPEG :", "Can't open gone.jpg", "Unable to open file 'gone.jpg'", "Texture file: GONE.JPG", kWrote}},
      {"map of no texture format", {"gif.3ds", "-o", "out.png"},
       {"3DS Loader: Unsupported texture file format ! Only .BMP, .TGA and .JPG !", "", "Can't open wall.jpg",
        "Unable to open file 'wall.jpg'", kWrote}},
      {"scene naming a missing model", {"gone.scene", "-o", "out.png"},
       {"***ERROR*** Loading 3DS file failed.", "", "'Destructor' from base (virtual) class."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Both models are written for each case, though a case reads at most one. Neither map is ever
    // created. The first pair spells out its type because the braced list takes its element type
    // from it.
    for (const auto& [file, map] : {std::pair<const char*, const char*>{"mapped.3ds", "GONE.JPG"}, {"gif.3ds", "wall.gif"}}) {
      kelta_test::Test3DSModel m;
      kelta_test::Test3DSMaterial mapped = snapshot_test::Paint("Mapped", 200, 200, 200);
      mapped.map = map;
      m.materials.push_back(mapped);
      // The quad refers to its material by name, so "Mapped" here must match the material painted
      // above, or the map would not be used.
      m.objects.push_back(kelta_test::SceneQuad("Square", -1, -1, 1, 1, "Mapped"));
      dir.Write(file, kelta_test::Write3DS(m));
    }
    dir.Write("gone.scene", "NAME A\nFILE absent.3ds\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n");
    const snapshot_test::Result r = RunSnapshot(c.args, dir.path());
    // Stops the test on empty output, since back() on an empty string is undefined.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n') << r.out;
    std::vector<std::string> lines;
    // Cuts the output at each line end, keeping empty lines: "a\n\nb\n" gives "a", "" and "b".
    // Text after the last line end would be dropped, which the check on the final character rules
    // out.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(r.out.substr(at, end - at));
    auto next = lines.begin();
    for (const std::string& want : c.lines) {
      // Compares whole lines, so a message that did not end its line would be joined to the next
      // and match neither. The search resumes at the line last matched, which keeps the order; two
      // equal entries in a row would both match that one line, so no case has them.
      next = std::find(next, lines.end(), want);
      EXPECT_NE(next, lines.end()) << "no line '" << want << "' (in order) in:\n" << r.out;
    }
  }
}

// A failed run leaves a picture already there as it was.
TEST(SnapshotErrors, FailedRunKeepsAnExistingPicture) {
  TempDir dir;
  // The content need not be a real picture, as it is only compared byte for byte afterwards.
  const std::string out = dir.Write("out.jpg", std::string("an older picture"));
  dir.Write("short.3ds", std::vector<unsigned char>{0x4D, 0x4D, 0x10, 0x00});
  // The input is refused while loading, so the unchanged bytes below show that the output is not
  // emptied or opened for writing before there is a picture to put in it.
  EXPECT_EQ(RunSnapshot({"short.3ds", "-o", out}, dir.path()).status, 2);
  const std::vector<unsigned char> kept = kelta_test::ReadFileBytes(out);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older picture");
}

// --help describes every option on standard output and succeeds.
TEST(SnapshotErrors, HelpListsTheOptions) {
  TempDir dir;
  const snapshot_test::Result r = RunSnapshot({"--help"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Ties the tool's output to HelpText exactly; the searches that follow then check that the text
  // itself is complete.
  EXPECT_EQ(r.out, snapshot::HelpText());
  for (const char* option : {"-o OUT.jpg", "--view", "--size", "--turn", "--yaw", "--pitch", "--focal", "--quality", "--loader",
                             "--no-frame", "--stereo MODE", "--swap", "--cross-eyed", "--version"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  // Every stereo mode by its name, as a whole word.
  for (int m = KELTA_STEREO_MONO; m <= KELTA_STEREO_QUAD_BUFFER; ++m) {
    // The loop counts through the enum's integer values, so the modes must be numbered without
    // gaps from mono to quad-buffer; a mode placed outside that range would not be checked.
    const std::string name = Kelta_CStereo::ModeName(static_cast<Kelta_StereoMode>(m));
    bool found = false;
    // Goes through the name's occurrences until one stands as a word of its own, because an
    // earlier one may be part of a longer word. Moving on by one character cannot skip an
    // occurrence.
    for (std::size_t at = r.out.find(name); at != std::string::npos && !found; at = r.out.find(name, at + 1)) {
      // At the very end of the text a space stands in for the next character, so nothing is read
      // past the end.
      const char after = at + name.size() < r.out.size() ? r.out[at + name.size()] : ' ';
      // A space or the start of the text must come before the name, and a comma, semicolon, space
      // or line end after it. "rows" inside "arrows" fails on the r before it, and "left" in
      // "left|right" on the bar after it, so a mention in the --view choices does not count as
      // describing the mode.
      found = (at == 0 || r.out[at - 1] == ' ') && (after == ',' || after == ';' || after == ' ' || after == '\n');
    }
    EXPECT_TRUE(found) << name;
  }
}

}  // namespace
