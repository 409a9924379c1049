// ViewKeys: the key table and its lookups.
#include "ViewKeys.h"

#include "ViewNavigation.h"

#include <GL/freeglut_std.h>

#include <cstdio>

namespace view {

namespace {

// The ASCII code of Escape, which GLUT reports as an ordinary character; its table entry therefore
// has special false.
constexpr int kEscape = 27;

struct Entry {
  KeyPress presses[2];  // a second press of key 0 means none
  Action action;
  const char* label;
  const char* description;  // null: described on the line of the entry before
};

// The table, in the order the help shows it.
const Entry kTable[] = {
    {{{kEscape, false}}, Action::Quit, "Escape", "end kelta_view (the screen mode is put back)"},
    {{{'h', false}, {'H', false}}, Action::Help, "h", "this help on or off"},
    {{{'t', false}, {'T', false}}, Action::Stats, "t", "frame time, frames per second, triangles, mode"},
    {{}, Action::ToggleFile, "1 - 9", "hide or show that file's object, and select it"},
    {{{'o', false}, {'O', false}}, Action::Transparent, "o", "the selected object half transparent or opaque"},
    {{{'b', false}, {'B', false}}, Action::BackFaces, "b", "every back face culled, or only where none can show (at start)"},
    {{{'r', false}, {'R', false}}, Action::Home, "r", "back home: turn, size, camera, focal length"},
    {{{'z', false}, {'Z', false}}, Action::ScaleUp, "z / x", "the model larger / smaller (x 1.1 / x 0.9)"},
    {{{'x', false}, {'X', false}}, Action::ScaleDown, "x", nullptr},
    {{{'a', false}}, Action::FocalUp, "a / s", "zero parallax farther / nearer (focal length x or / 1.1)"},
    {{{'s', false}}, Action::FocalDown, "s", nullptr},
    {{{'m', false}, {'M', false}}, Action::NextMode, "m / w", "the next stereo mode / swap the eyes"},
    {{{'w', false}, {'W', false}}, Action::SwapEyes, "w", nullptr},
    {{{'c', false}, {'C', false}}, Action::Screenshot, "c", "screenshot to kelta_view-NNNN.png"},
    {{{'f', false}, {'F', false}}, Action::FullScreen, "f", "full screen on or off"},
    {{{GLUT_KEY_LEFT, true}}, Action::TurnLeft, "Left/Right", "turn 5 degrees about the vertical axis"},
    {{{GLUT_KEY_RIGHT, true}}, Action::TurnRight, "Right", nullptr},
    {{{GLUT_KEY_UP, true}}, Action::TurnUp, "Up/Down", "turn 5 degrees about the horizontal axis"},
    {{{GLUT_KEY_DOWN, true}}, Action::TurnDown, "Down", nullptr},
    {{{GLUT_KEY_PAGE_UP, true}}, Action::RollLeft, "PgUp/PgDn", "turn 5 degrees about the viewing axis"},
    {{{GLUT_KEY_PAGE_DOWN, true}}, Action::RollRight, "Page Down", nullptr},
};

// Both fields must agree because GLUT's special codes overlap the character codes:
// GLUT_KEY_PAGE_UP is 104, the same number as 'h', and only the flag separates rolling the model
// from opening the help.
bool Same(KeyPress a, KeyPress b) { return a.key == b.key && a.special == b.special; }

}  // namespace

// *file is written only for the digits 1 to 9 and keeps its old value for any other press. The
// index is not checked against the number of loaded files, so that is left to the caller.
Action ActionOf(KeyPress press, int* file) {
  // Digits are resolved here because their table entry has no presses and serves only the help
  // text. '3' gives index 2; '0' falls through to the table and finds nothing.
  if (!press.special && press.key >= '1' && press.key <= '9') {
    *file = press.key - '1';
    return Action::ToggleFile;
  }
  // The first match wins. Unused press slots are zero-filled, so without the key != 0 test a press
  // with code 0 would match the spare slot of the Escape entry and quit.
  for (const Entry& e : kTable)
    for (const KeyPress& p : e.presses)
      if (p.key != 0 && Same(p, press)) return e.action;
  return Action::None;
}

// The return value tells the caller whether the action was used up here; on false the caller still
// has to deal with it, as with Quit or Screenshot.
bool Navigate(Action action, Navigation* nav) {
  // The screen's axes: x to the right, y up, z towards the viewer. The
  // left arrow turns the model's front to the left, the up arrow tips it
  // up, Page Up rolls it counter-clockwise.
  const Vec3 vertical{0, 1, 0}, horizontal{1, 0, 0}, viewing{0, 0, 1};
  constexpr double kStep = 5;
  switch (action) {
    case Action::Home: nav->Home(); return true;
    case Action::ScaleUp: nav->Scale(1.1); return true;
    // Not the inverse of ScaleUp: one step up and one down leave the model at 1.1 x 0.9 = 0.99 of
    // its size.
    case Action::ScaleDown: nav->Scale(0.9); return true;
    case Action::FocalUp: nav->ScaleFocalLength(1.1); return true;
    // The reciprocal of the FocalUp factor, so one step each way returns to the same focal length,
    // apart from rounding.
    case Action::FocalDown: nav->ScaleFocalLength(1 / 1.1); return true;
    case Action::TurnLeft: nav->Turn(-kStep, vertical); return true;
    case Action::TurnRight: nav->Turn(kStep, vertical); return true;
    case Action::TurnUp: nav->Turn(-kStep, horizontal); return true;
    case Action::TurnDown: nav->Turn(kStep, horizontal); return true;
    case Action::RollLeft: nav->Turn(kStep, viewing); return true;
    case Action::RollRight: nav->Turn(-kStep, viewing); return true;
    case Action::SwapEyes: nav->SwapEyes(); return true;
    // Table actions that do not concern the navigation end here, as does None, before anything has
    // touched nav.
    default: return false;
  }
}

std::vector<std::string> KeyHelpLines() {
  std::vector<std::string> lines;
  for (const Entry& e : kTable) {
    // The second key of a pair, such as x after z, has a null description and gets no line; its
    // label is therefore never printed.
    if (!e.description) continue;
    char line[128];
    // Labels are padded to ten characters, the length of "Left/Right", so all descriptions start
    // in the same column. snprintf would cut a line at 127 characters rather than overrun the
    // buffer.
    std::snprintf(line, sizeof line, "%-10s %s", e.label, e.description);
    lines.emplace_back(line);
  }
  // The mouse, in lines short enough for a 640-pixel window.
  lines.emplace_back("left drag  turn about the model's centre (arcball)");
  // The mouse lines bypass the format above, so their spaces are set by hand to put the text in
  // the same column as the key descriptions.
  lines.emplace_back("right drag nearer or farther (the wheel too)");
  lines.emplace_back("mid drag   pan");
  return lines;
}

}  // namespace view
