// ViewFrame: one frame of kelta_view: the light that moves with the camera,
// the files through the stereo layer (opaque ones first, then the
// transparent one, back faces before front faces), the overlays, and
// reading the composed frame back for a screenshot.
//
// Every function needs the window's OpenGL context current.
#ifndef KELTA_VIEW_FRAME_H
#define KELTA_VIEW_FRAME_H

#include "Geometry.h"
#include "Kelta_CScreen.h"
#include "Kelta_CStereo.h"
#include "ViewNavigation.h"
#include "ViewScene.h"

#include <string>
#include <vector>

namespace view {

// What a frame shows besides the files.
struct FrameSettings {
  int transparentFile = -1;  // the file drawn half transparent, or -1
  // Every opaque file without the faces turned away; when false, only the
  // closed models seen from outside lose them (ViewModel).
  bool cullBackFaces = false;
  bool countTriangles = false;
  // Physical screens: light 0 shines from behind this head, fixed in the
  // room, so screens meeting at a corner light the model alike.
  const Kelta_CPose* roomLight = nullptr;
};

// The frame's fixed OpenGL state, once after the context exists: the
// liver viewer's (init), a light that follows the camera and blending for
// the transparent pass.
void InitFrameState();

// Sets the stereo camera and the group's matrix from the navigation.
// (The stereo layer takes the eyes' aspect from its frame size.)
void ApplyNavigation(const Navigation& navigation, ViewScene* scene, int width, int height);

// Physical screens: where the navigation puts the framed scene in the room.
// The scene's origin (the framed centre) sits at `modelCentre` and one
// scene unit is `metresPerUnit` metres; the navigation's camera stands for
// the head in front of `facing`, so a pan moves the model across that
// screen and a step nearer moves it along the screen's normal towards the
// head, by what the same step does to the camera.
showing::Matrix4 RoomFromScene(const Navigation& navigation, const Kelta_CScreen& facing, const XYZ& modelCentre,
                               double metresPerUnit);

// The group's matrix: the navigation's turn and scale, placed in the room
// by `roomFromScene`.
void ApplyRoomNavigation(const Navigation& navigation, ViewScene* scene, const showing::Matrix4& roomFromScene);

// The files in every eye of the stereo mode into the back buffer: in each
// eye the opaque files, then the transparent one. Returns the triangles
// drawn when settings.countTriangles (over every eye), else 0.
long DrawScene(ViewScene* scene, Kelta_CStereo* stereo, const FrameSettings& settings);

// One eye of a headset, its projection and view loaded (Kelta_CXRSession's
// render callback): the light that follows the head, then the files as
// DrawScene draws each eye.
void DrawHeadsetEye(ViewScene* scene, const FrameSettings& settings);

// Lines of text over the frame, from its top-left corner.
void DrawOverlay(const std::vector<std::string>& lines, int width, int height);

// The back buffer's pixels, RGB, top row first.
std::vector<unsigned char> ReadFrame(int width, int height);

}  // namespace view

#endif
