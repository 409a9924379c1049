#!/usr/bin/env python3
"""Mutation check: makes one deliberate fault at a time in the sources,
builds, runs the tests that should catch it and puts the source back.

    tools/mutation-check.py [--build DIR] [--jobs N] [--list] [NAME...]

Each fault (FAULTS below) is a small text change in one source file, found
by its exact text, which must occur exactly once; a fault whose text is no
longer there is reported as stale, so the table follows the code. For each
fault: the file is changed, the build is brought up to date, the fault's
tests run (ctest -R), and the file is put back with `git checkout`. The
tests that failed are the ones that caught the fault; a fault no test
catches is listed as passed, with the reason when it is known to be an
equivalent change (one no test can see).

NAME picks faults by name (a prefix matches); --list prints them. The
files to be changed must have no uncommitted changes. Ends with a Markdown
table of the faults and what caught them; exits 1 when a fault not known to
be equivalent passed or a build failed, else 0. The build is brought back
to the unchanged sources at the end.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Test groups, as ctest -R expressions.
LIVER = r"^ViewerTest\."
VIEW_PARTS = r"^View(Keys|Navigation|Options)\."
VIEW_E2E = r"^KeltaView(Stereo)?Test\."
VIEW = VIEW_PARTS + "|" + VIEW_E2E
ASSIMP = r"^(Assimp[A-Za-z]*|MeshWelding|StlReading)\."
ENDING = LIVER + r"|^X11DisplayModesTest\.|^KeltaViewTest\.Escape"
SOAK = r"^viewer_soak$"
CYCLES = r"^LoadCycles\."


@dataclass
class Fault:
    name: str
    file: str
    edits: list          # (text, replacement) pairs, each text found once
    tests: str           # ctest -R expression
    what: str
    equivalent: str = ""  # why no test can see it, when that is known
    caught: list = field(default_factory=list)
    outcome: str = ""


LIVER_MAIN = "apps/liver_viewer/main.cpp"
VIEW_KEYS = "apps/kelta_view/ViewKeys.cpp"
VIEW_NAV = "apps/kelta_view/ViewNavigation.cpp"
VIEW_MAIN = "apps/kelta_view/main.cpp"
VIEW_FRAME = "apps/kelta_view/ViewFrame.cpp"
LOADER = "assimp/Kelta_CAssimpLoader.cpp"
MODEL = "assimp/AssimpModel.cpp"
PROGRAM_END = "viewer/display/ProgramEnd.cpp"
MODEL_3DS = "models/Model_3DS.cpp"
WELDING = "models/MeshWelding.cpp"
WELDING_H = "models/internal/MeshWelding.h"
STL = "models/StlReading.cpp"


def liver_turn(key, old, new, what):
    return Fault(f"liver-{what}", LIVER_MAIN,
                 [(f"case GLUT_KEY_{key}: Figado->RotateBy({old});", f"case GLUT_KEY_{key}: Figado->RotateBy({new});")],
                 LIVER, f"liver_viewer: {key} turns RotateBy({new}) instead of ({old})")


def view_key(action, old, new, name, what):
    return Fault(name, VIEW_KEYS, [(f"case Action::{action}: {old}", f"case Action::{action}: {new}")], VIEW, what)


FAULTS = [
    # --- liver_viewer's keys
    liver_turn("LEFT", "5, 0, 1, 0", "10, 0, 1, 0", "left-10-degrees"),
    liver_turn("RIGHT", "-5, 0, 1, 0", "5, 0, 1, 0", "right-as-left"),
    liver_turn("LEFT", "5, 0, 1, 0", "5, 0, 0, 1", "left-axis"),
    liver_turn("RIGHT", "-5, 0, 1, 0", "-5, 1, 0, 0", "right-axis"),
    liver_turn("UP", "5, 0, 0, 1", "-5, 0, 0, 1", "up-sign"),
    liver_turn("UP", "5, 0, 0, 1", "5, 1, 0, 0", "up-axis"),
    liver_turn("DOWN", "-5, 0, 0, 1", "5, 0, 0, 1", "down-sign"),
    liver_turn("DOWN", "-5, 0, 0, 1", "-5, 0, 1, 0", "down-axis"),
    liver_turn("PAGE_UP", "-5, 1, 0, 0", "5, 1, 0, 0", "pageup-sign"),
    liver_turn("PAGE_UP", "-5, 1, 0, 0", "-5, 0, 0, 1", "pageup-axis"),
    liver_turn("PAGE_DOWN", "5, 1, 0, 0", "-5, 1, 0, 0", "pagedown-sign"),
    liver_turn("PAGE_DOWN", "5, 1, 0, 0", "5, 0, 1, 0", "pagedown-axis"),
    Fault("liver-z-1.2", LIVER_MAIN, [("case 'Z': Figado->ScaleBy(1.1f, 1.1f, 1.1f)", "case 'Z': Figado->ScaleBy(1.2f, 1.2f, 1.2f)")],
          LIVER, "liver_viewer: z scales by 1.2"),
    Fault("liver-z-not-uniform", LIVER_MAIN,
          [("case 'Z': Figado->ScaleBy(1.1f, 1.1f, 1.1f)", "case 'Z': Figado->ScaleBy(1.1f, 1.1f, 1.0f)")],
          LIVER, "liver_viewer: z leaves the depth unscaled"),
    Fault("liver-x-0.95", LIVER_MAIN, [("case 'X': Figado->ScaleBy(0.9f, 0.9f, 0.9f)", "case 'X': Figado->ScaleBy(0.95f, 0.95f, 0.95f)")],
          LIVER, "liver_viewer: x scales by 0.95"),
    Fault("liver-capital-Z-unbound", LIVER_MAIN, [("    case 'Z': Figado", "    case 'Y': Figado")],
          LIVER, "liver_viewer: Z does nothing (Y scales instead)"),
    Fault("liver-capital-X-unbound", LIVER_MAIN, [("    case 'X': Figado", "    case 'Y': Figado")],
          LIVER, "liver_viewer: X does nothing (Y scales instead)"),
    Fault("liver-a-step-2", LIVER_MAIN, [("case 'a': camera.focalLength += 1.0;", "case 'a': camera.focalLength += 2.0;")],
          LIVER, "liver_viewer: a raises the focal length by 2"),
    Fault("liver-a-as-s", LIVER_MAIN, [("case 'a': camera.focalLength += 1.0;", "case 'a': camera.focalLength -= 1.0;")],
          LIVER, "liver_viewer: a lowers the focal length as s does"),
    Fault("liver-s-step-half", LIVER_MAIN, [("case 's': camera.focalLength -= 1.0;", "case 's': camera.focalLength -= 0.5;")],
          LIVER, "liver_viewer: s lowers the focal length by 0.5"),
    Fault("liver-s-stops-at-1", LIVER_MAIN,
          [("case 's': camera.focalLength -= 1.0;", "case 's': if (camera.focalLength > 1.0) camera.focalLength -= 1.0;")],
          LIVER, "liver_viewer: s stops at focal length 1 (a bound the keys must not have)"),
    Fault("liver-a-not-from-0", LIVER_MAIN,
          [("case 'a': camera.focalLength += 1.0;", "case 'a': if (camera.focalLength > 0.5) camera.focalLength += 1.0;")],
          LIVER, "liver_viewer: a cannot raise the focal length from 0"),
    Fault("liver-f-unbound", LIVER_MAIN, [("case 'f': FullScreenAgain(); break;", "case 'f': break;")],
          LIVER, "liver_viewer: f does nothing"),
    Fault("liver-f-glut-only", LIVER_MAIN, [("  glutLeaveFullScreen();\n  fullScreenAgain = true;\n", "")],
          LIVER, "liver_viewer: f only calls glutFullScreen (ignored by GLUT once sized)"),
    Fault("liver-f-not-again", LIVER_MAIN,
          [("if (fullScreenAgain && !glutGet(GLUT_FULL_SCREEN)) {", "if (false && fullScreenAgain) {")],
          LIVER, "liver_viewer: f leaves full screen and never enters it again",
          equivalent="without a window manager, leaving full screen gives back the window's start geometry, "
                     "640x480 at 0,0, which is the whole switched screen; only GLUT's own flag differs"),
    Fault("liver-escape-skips-restore", LIVER_MAIN, [("case kEscape: std::exit(0);", "case kEscape: std::_Exit(0);")],
          LIVER, "liver_viewer: Escape ends without the exit handlers",
          equivalent="the display-mode guard process puts the mode back whenever the viewer ends, "
                     "however it ends; the in-process restore is the display-mode tests' to pin"),
    Fault("liver-fps-one-decimal", LIVER_MAIN, [('"FPS : %5.2f\\n"', '"FPS : %5.1f\\n"')],
          LIVER, "liver_viewer: the frame-rate line with one decimal"),
    # --- the ending signals (the display-mode switch both viewers use)
    Fault("signal-no-sighup", PROGRAM_END, [("{SIGINT, SIGTERM, SIGHUP, SIGQUIT}", "{SIGINT, SIGTERM, SIGQUIT}")], ENDING,
          "SIGHUP not watched: the mode is not put back"),
    Fault("signal-no-sigint", PROGRAM_END, [("{SIGINT, SIGTERM, SIGHUP, SIGQUIT}", "{SIGTERM, SIGHUP, SIGQUIT}")], ENDING,
          "SIGINT not watched"),
    Fault("signal-no-sigterm", PROGRAM_END, [("{SIGINT, SIGTERM, SIGHUP, SIGQUIT}", "{SIGINT, SIGHUP, SIGQUIT}")], ENDING,
          "SIGTERM not watched"),
    Fault("signal-no-sigquit", PROGRAM_END, [("{SIGINT, SIGTERM, SIGHUP, SIGQUIT}", "{SIGINT, SIGTERM, SIGHUP}")], ENDING,
          "SIGQUIT not watched"),
    Fault("signal-no-restore", PROGRAM_END, [("  RunAll();\n  // End the way", "  // End the way")], ENDING,
          "the signal watcher ends the program without putting the mode back"),
    Fault("signal-not-raised", PROGRAM_END, [("  raise(sig);\n", "")], ENDING,
          "the watcher exits with 128 + signal instead of by the signal"),
    Fault("exit-no-atexit", PROGRAM_END, [("      std::atexit(RunAll);\n", "")], ENDING,
          "exit() no longer puts the mode back"),
    # --- kelta_view's keys through Navigate
    view_key("ScaleUp", "nav->Scale(1.1);", "nav->Scale(1.0);", "view-z-1.0", "kelta_view: z scales by 1.0"),
    view_key("ScaleDown", "nav->Scale(0.9);", "nav->Scale(1 / 1.1);", "view-x-1/1.1", "kelta_view: x scales by 1/1.1"),
    view_key("FocalUp", "nav->ScaleFocalLength(1.1);", "nav->ScaleFocalLength(1 / 1.1);", "view-a-as-s",
             "kelta_view: a acts like s"),
    view_key("FocalDown", "nav->ScaleFocalLength(1 / 1.1);", "nav->ScaleFocalLength(0.9);", "view-s-0.9",
             "kelta_view: s multiplies the focal length by 0.9"),
    Fault("view-step-10", VIEW_KEYS, [("constexpr double kStep = 5;", "constexpr double kStep = 10;")], VIEW,
          "kelta_view: arrows turn 10 degrees"),
    view_key("TurnLeft", "nav->Turn(-kStep, vertical);", "nav->Turn(kStep, vertical);", "view-left-sign",
             "kelta_view: left turns right"),
    view_key("TurnRight", "nav->Turn(kStep, vertical);", "nav->Turn(kStep, horizontal);", "view-right-axis",
             "kelta_view: right turns about the horizontal axis"),
    view_key("TurnUp", "nav->Turn(-kStep, horizontal);", "nav->Turn(kStep, horizontal);", "view-up-sign",
             "kelta_view: up turns down"),
    view_key("TurnDown", "nav->Turn(kStep, horizontal);", "nav->Turn(kStep, viewing);", "view-down-axis",
             "kelta_view: down rolls"),
    view_key("RollLeft", "nav->Turn(kStep, viewing);", "nav->Turn(-kStep, viewing);", "view-pageup-sign",
             "kelta_view: Page Up rolls clockwise"),
    view_key("RollRight", "nav->Turn(-kStep, viewing);", "nav->Turn(-kStep, vertical);", "view-pagedown-axis",
             "kelta_view: Page Down turns about the vertical axis"),
    view_key("SwapEyes", "nav->SwapEyes(); return true;", "return true;", "view-w-nothing",
             "kelta_view: w does not swap the eyes"),
    Fault("view-right-key-table", VIEW_KEYS,
          [("{{{GLUT_KEY_RIGHT, true}}, Action::TurnRight", "{{{GLUT_KEY_RIGHT, true}}, Action::TurnLeft")], VIEW,
          "kelta_view: the table binds the right arrow to TurnLeft"),
    Fault("view-home-keeps-focal", VIEW_NAV, [("  focalFactor_ = 1;\n  drag_", "  drag_")], VIEW,
          "kelta_view: r keeps the focal length"),
    Fault("view-scale-two-columns", VIEW_NAV, [("if (i % 4 != 3) m.m[i] *= scale_;", "if (i % 4 != 3 && i < 8) m.m[i] *= scale_;")],
          VIEW, "kelta_view: the model matrix scales only x and y"),
    Fault("view-rotation-entry", VIEW_NAV, [("m[9] = 2 * (y * z - w * x);", "m[9] = 2 * (y * z + w * x);")], VIEW,
          "kelta_view: one entry of the rotation matrix with the wrong sign"),
    Fault("view-f-no-toggle", VIEW_MAIN,
          [("case Action::FullScreen: glutFullScreenToggle(); break;", "case Action::FullScreen: glutFullScreen(); break;")],
          VIEW_E2E, "kelta_view: f makes the window full screen but never gives it back"),
    Fault("view-f-unbound", VIEW_MAIN,
          [("case Action::FullScreen: glutFullScreenToggle(); break;", "case Action::FullScreen: break;")],
          VIEW_E2E, "kelta_view: f does nothing"),
    # --- kelta_view's window size and --continuous
    Fault("view-resize-keeps-size", VIEW_MAIN,
          [("  app.width = w > 0 ? w : 1;\n  app.height = h > 0 ? h : 1;",
            "  if (app.width == 1) app.width = w > 0 ? w : 1;\n  if (app.height == 1) app.height = h > 0 ? h : 1;")],
          VIEW_E2E, "kelta_view: a resize keeps the first size for the camera and the stereo layer"),
    Fault("view-resize-camera-only", VIEW_MAIN,
          [("  app.stereo->SetFrameSize(app.width, app.height);",
            "  static bool sized = false;\n  if (!sized) app.stereo->SetFrameSize(app.width, app.height);\n  sized = true;")],
          VIEW_E2E, "kelta_view: a resize does not tell the stereo layer the new size"),
    Fault("view-resize-no-narrow-fit", VIEW_FRAME, [("  if (!(aspect > 0 && aspect < 1)) return;", "  return;")], VIEW_E2E,
          "kelta_view: a picture taller than wide is not fitted to its width"),
    Fault("view-resize-no-redisplay", VIEW_MAIN,
          [("  if (headset.session) SetMirror();\n#endif\n  glutPostRedisplay();\n}\n\nvoid positionFunc",
            "  if (headset.session) SetMirror();\n#endif\n}\n\nvoid positionFunc")],
          VIEW_E2E, "kelta_view: a resize posts no redisplay",
          equivalent="freeglut redraws a window after every reshape by itself"),
    Fault("view-continuous-no-line", VIEW_MAIN,
          [('    if (app.options.continuous) std::printf("kelta_view: %.2f frames per second\\n", app.clock.fps);\n', "")],
          VIEW_E2E, "kelta_view --continuous prints no rate"),
    Fault("view-continuous-one-decimal", VIEW_MAIN, [("%.2f frames per second", "%.1f frames per second")], VIEW_E2E,
          "kelta_view --continuous: the rate with one decimal"),
    Fault("view-continuous-quarter-second", VIEW_MAIN, [("  if (elapsed >= 1000) {", "  if (elapsed >= 250) {")], VIEW_E2E,
          "kelta_view --continuous: the rate every quarter second"),
    Fault("view-continuous-rate-x10", VIEW_MAIN,
          [("app.clock.framesInWindow) * 1000.0f", "app.clock.framesInWindow) * 10000.0f")], VIEW_E2E,
          "kelta_view --continuous: the rate ten times too high"),
    Fault("view-continuous-no-redraw", VIEW_MAIN,
          [("  if (app.options.continuous || app.options.frames > 0 || app.scripted) {\n    Redraw();",
            "  if (app.options.frames > 0 || app.scripted) {\n    Redraw();")],
          VIEW_E2E, "kelta_view --continuous draws only when something changes"),
    # --- the assimp loader's normals
    Fault("assimp-crease-45", WELDING_H, [("kCreaseAngleDegrees = 40.0f;", "kCreaseAngleDegrees = 45.0f;")], ASSIMP,
          "crease angle 45 degrees"),
    Fault("assimp-crease-48", WELDING_H, [("kCreaseAngleDegrees = 40.0f;", "kCreaseAngleDegrees = 48.0f;")], ASSIMP,
          "crease angle 48 degrees"),
    Fault("assimp-crease-33", WELDING_H, [("kCreaseAngleDegrees = 40.0f;", "kCreaseAngleDegrees = 33.0f;")], ASSIMP,
          "crease angle 33 degrees"),
    Fault("assimp-no-crease", WELDING, [("if (Dot(v, own) >= ownLimit * length[t]) sum", "if (true) sum")],
          ASSIMP, "welding: every face at a point smooths its corners, however sharp the edge"),
    Fault("assimp-normals-by-matrix", MODEL, [("    normalMatrix.Inverse().Transpose();\n", "")], ASSIMP,
          "assimp: normals moved by the node's matrix, not its inverse transpose"),
    Fault("assimp-normals-inverse-only", MODEL, [("normalMatrix.Inverse().Transpose();", "normalMatrix.Inverse();")], ASSIMP,
          "assimp: normals moved by the inverse, not transposed"),
    Fault("assimp-normals-not-unit", MODEL, [("      if (length > 0) n /= length;\n", "")], ASSIMP,
          "assimp: placed normals not brought back to unit length"),
    Fault("assimp-stl-facet-normals-kept", LOADER, [("    steps.reading |= aiProcess_RemoveComponent;\n", "")], ASSIMP,
          "assimp: ASCII STL facet normals kept"),
    Fault("stl-reader-facet-normals-kept", STL,
          [("  soup->triangles.resize(3 * triangles);\n", "  soup->triangles.resize(3 * triangles);\n  soup->normals.assign(9 * triangles, 0.0f);\n")],
          ASSIMP, "the toolkit's binary STL reader gives the soup normals (zero, as zero facet normals would be)"),
    # --- memory over long runs
    Fault("soak-leak-256-per-frame", LIVER_MAIN,
          [("  frame++;\n", "  frame++;\n  { static char* volatile kept; char* leak = new char[256]; "
                          "for (int i = 0; i < 256; ++i) leak[i] = static_cast<char>(i); kept = leak; }\n")],
          SOAK, "liver_viewer: 256 bytes leaked every frame"),
    Fault("cycles-heap-leak", MODEL_3DS,
          [("  CutAtQuotes(name);\n", "  CutAtQuotes(name);\n  { static char* volatile kept; char* leak = new char[128]; "
                                  "std::memset(leak, 1, 128); kept = leak; }\n")],
          CYCLES, "built-in 3DS reader: 128 bytes of heap leaked every load"),
    Fault("cycles-page-leak", MODEL_3DS,
          [("#include <thread>\n", "#include <thread>\n#include <sys/mman.h>\n"),
           ("  CutAtQuotes(name);\n", "  CutAtQuotes(name);\n  { void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, "
                                  "MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); if (page != MAP_FAILED) std::memset(page, 1, 4096); }\n")],
          CYCLES, "built-in 3DS reader: one 4 KiB page outside the heap leaked every load"),
]


def run(cmd, **kw):
    return subprocess.run(cmd, cwd=ROOT, text=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


def apply(fault):
    path = os.path.join(ROOT, fault.file)
    with open(path) as f:
        text = f.read()
    for old, new in fault.edits:
        count = text.count(old)
        if count != 1:
            return f"stale: the text to change occurs {count} times"
        text = text.replace(old, new)
    with open(path, "w") as f:
        f.write(text)
    return ""


def failed_tests(junit):
    try:
        cases = ET.parse(junit).getroot().iter("testcase")
    except (ET.ParseError, FileNotFoundError):
        return None
    return sorted(c.get("name") for c in cases if c.get("status") == "fail")


def check(fault, build, jobs):
    problem = apply(fault)
    if problem:
        fault.outcome = problem
        return
    try:
        built = run(["cmake", "--build", build, "-j", str(jobs)])
        if built.returncode != 0:
            fault.outcome = "build failed"
            print(built.stdout[-3000:], file=sys.stderr)
            return
        with tempfile.TemporaryDirectory() as tmp:
            junit = os.path.join(tmp, "results.xml")
            run(["ctest", "--test-dir", build, "-j", str(jobs), "-R", fault.tests, "--timeout", "600",
                 "--output-junit", junit])
            failed = failed_tests(junit)
        if failed is None:
            fault.outcome = "no test report"
        elif failed:
            fault.caught = failed
            fault.outcome = "caught"
        else:
            fault.outcome = "equivalent" if fault.equivalent else "PASSED"
    finally:
        run(["git", "checkout", "--", fault.file])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    faults = [f for f in FAULTS if not args.names or any(f.name.startswith(n) for n in args.names)]
    if args.list:
        for f in faults:
            print(f"{f.name:34} {f.file:36} {f.what}")
        return 0
    if not faults:
        print("mutation-check: no fault of that name", file=sys.stderr)
        return 1
    dirty = run(["git", "status", "--porcelain", "--"] + sorted({f.file for f in faults})).stdout.strip()
    if dirty:
        print("mutation-check: uncommitted changes in the files to change:\n" + dirty, file=sys.stderr)
        return 1
    build = os.path.abspath(os.path.join(ROOT, args.build))
    try:
        for n, fault in enumerate(faults, 1):
            check(fault, build, args.jobs)
            print(f"[{n}/{len(faults)}] {fault.name}: {fault.outcome} {' '.join(fault.caught)}", flush=True)
    finally:
        run(["git", "checkout", "--"] + sorted({f.file for f in faults}))
        run(["cmake", "--build", build, "-j", str(args.jobs)])
    print("\n| fault | file | outcome | caught by |\n|---|---|---|---|")
    for f in faults:
        by = ", ".join(f.caught) if f.caught else f.equivalent
        print(f"| {f.what} | `{f.file}` | {f.outcome} | {by} |")
    bad = [f for f in faults if f.outcome not in ("caught", "equivalent")]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
