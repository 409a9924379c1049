// ViewKeys: kelta_view's key table. The keyboard callbacks, the help
// overlay and --help all read this one table, so a key cannot act in one
// way and be described in another.
#ifndef KELTA_VIEW_KEYS_H
#define KELTA_VIEW_KEYS_H

#include <string>
#include <vector>

namespace view {

class Navigation;

enum class Action {
  None,
  Quit,          // Escape
  Home,          // r: turn, size, camera and focal length back home
  ScaleUp,       // z, Z: the model x 1.1
  ScaleDown,     // x, X: the model x 0.9
  FocalUp,       // a: focal length x 1.1
  FocalDown,     // s: focal length / 1.1
  FullScreen,    // f: full screen on or off
  TurnLeft,      // arrows and Page Up / Down: 5 degrees about the screen's axes
  TurnRight,
  TurnUp,
  TurnDown,
  RollLeft,
  RollRight,
  NextMode,      // m: the next stereo mode the window can show
  SwapEyes,      // w
  Screenshot,    // c
  Help,          // h
  Stats,         // t
  Transparent,   // o: the selected file half transparent, or opaque again
  BackFaces,     // b: every back face culled, or only those that cannot show
  ToggleFile,    // 1 - 9: hide or show that file, and select it
};

// GLUT's key codes: `key` is the character for keyboard keys and the
// GLUT_KEY_* code for special keys.
struct KeyPress {
  int key = 0;
  bool special = false;
};


// The action of a key press; for ToggleFile, *file receives the file's
// index from 0. Unbound keys give Action::None.
Action ActionOf(KeyPress press, int* file);

// Does what a key's action does to the view: back home, the model x 1.1 or
// x 0.9, the focal length x or / 1.1, a turn of 5 degrees about one of the
// screen's axes, the eyes swapped. False, with the navigation untouched,
// for the actions that are not the navigation's.
bool Navigate(Action action, Navigation* navigation);

// One line per entry of the table, "label  description", in the table's
// order; keys that do the opposite of the key before them (x after z) share
// its line.
std::vector<std::string> KeyHelpLines();

}  // namespace view

#endif
