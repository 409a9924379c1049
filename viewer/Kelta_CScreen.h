// Kelta_CScreen: physical stereo. A screen is a rectangle in the room,
// given in metres by three of its corners; the viewer's eyes sit at their
// real distance (the IPD) at the head's pose, and each eye sees the scene
// through the screen as through a window: its projection is the off-axis
// frustum from the eye through the screen's corners and its view looks
// along the screen's normal. No eye is ever turned towards the other (no
// toe-in), so a head level with a screen sees no vertical parallax on it,
// whatever the screen's angle to the head (the side wall of a CAVE too).
//
// The room frame is the application's choice; the examples use y up and
// metres. Everything here is plain arithmetic without OpenGL, and every
// type is plain data that can be copied (and sent between processes) as it
// is, except Kelta_CScreen's name.
#ifndef KELTA_CSCREEN_H
#define KELTA_CSCREEN_H

#include "StereoIglasses.h"  // XYZ

#include <string>

// The head (or a hand) at one moment: where it is and how it is turned.
// The head's own frame has x to its right, y up and looks down its -z, as
// an OpenGL camera; `orientation` turns that frame into the room's.
struct Kelta_CPose {
  double time = 0;                          // seconds, the pose source's clock
  XYZ position{0, 0, 0};                    // metres, room frame
  double orientation[4] = {1, 0, 0, 0};     // unit quaternion w, x, y, z
};

// Where a screen's picture goes: a window of its own of `width` x `height`
// pixels, or the rectangle (`x`, `y` from the top-left, `width` x `height`)
// of the one window all screens share.
struct Kelta_CPixels {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

struct Kelta_CScreen {
  std::string name;
  XYZ lowerLeft{0, 0, 0};   // metres, room frame
  XYZ lowerRight{0, 0, 0};
  XYZ upperLeft{0, 0, 0};
  Kelta_CPixels pixels;
  // In a cluster job, the process that draws the screen: by its rank, or
  // by the host it runs on (rank -1 and host "" when the file names
  // neither; one process alone draws every screen).
  int rank = -1;
  std::string host;

  // The screen's axes (unit vectors): to its right, up, and its normal
  // towards the viewer (right x up). The up axis is made exactly square to
  // the right one, so corners measured a little off still give a rectangle.
  XYZ Right() const;
  XYZ Up() const;
  XYZ Normal() const;
  double Width() const;   // metres
  double Height() const;
  XYZ Centre() const;
  // How far `point` is in front of the screen's plane (negative behind it).
  double DistanceInFront(const XYZ& point) const;
};

// One eye's matrices for one screen, in the order glLoadMatrixd takes:
// the frustum from the eye through the screen's corners, and the view from
// the room frame into the eye's, which looks along the screen's normal.
struct Kelta_CEyeView {
  double projection[16];
  double view[16];
};

// A direction of the pose's own frame turned into the room's: (1, 0, 0)
// gives the head's right axis, (0, 0, -1) where it looks.
XYZ Kelta_PoseDirection(const Kelta_CPose& pose, const XYZ& direction);

// The eyes of a head: each ipd / 2 along the head's right axis from its
// position.
void Kelta_EyePositions(const Kelta_CPose& head, double ipd, XYZ* left, XYZ* right);

// The eye's view of `screen` with the near and far planes at `nearPlane`
// and `farPlane` metres from the eye, measured along the screen's normal:
// 1, or 0 with *view unchanged when the eye is not in front of the screen
// (it cannot look through it) or the planes are not 0 < near < far.
int Kelta_ScreenEyeView(const Kelta_CScreen& screen, const XYZ& eye, double nearPlane,
                        double farPlane, Kelta_CEyeView* view);

// Where the line from `eye` through `point` meets the screen's plane, in
// metres from the screen's lower-left corner along its right and up axes:
// 1, or 0 when the line runs parallel to the plane.
int Kelta_OnScreen(const Kelta_CScreen& screen, const XYZ& eye, const XYZ& point, double* right,
                   double* up);

// The comfort of a view on one screen: the largest crossed parallax (of a
// point in front of the screen; on a screen the eyes face, the right eye's
// image left of the left eye's) and the largest uncrossed one (behind it)
// of a sphere of the scene, the distance between the eyes' two images in
// millimetres on the screen and as the angle it subtends at the eyes'
// distance from the screen, against the usual limits: uncrossed parallax
// never beyond the eye separation (the eyes would diverge) and neither
// beyond about a thirtieth of the viewing distance.
struct Kelta_CParallax {
  double distance = 0;        // the eyes' middle from the screen's plane, metres
  double crossedMm = 0;       // >= 0
  double uncrossedMm = 0;     // >= 0
  double crossedDegrees = 0;
  double uncrossedDegrees = 0;
  double budgetMm = 0;        // distance / 30
  double ipdMm = 0;
  bool uncrossedBeyondIpd = false;
  bool beyondBudget = false;  // either kind beyond budgetMm
  bool Comfortable() const { return !uncrossedBeyondIpd && !beyondBudget; }
};

// The parallax on `screen` of the sphere about `centre` of `radius`
// metres, seen by the two eyes, from points on its surface (for eyes
// facing the screen its points nearest and farthest along the screen's
// normal, which give the extremes exactly) and where the eyes' near plane
// (`nearPlane` metres in front of them) cuts it. Only what the screen
// shows counts: parts nearer than the near plane are clipped away, and
// parts whose line of sight from the eyes' middle passes beside the screen
// are seen on another screen or none.
Kelta_CParallax Kelta_ScreenParallax(const Kelta_CScreen& screen, const XYZ& left, const XYZ& right,
                                     const XYZ& centre, double radius, double nearPlane);

#endif
