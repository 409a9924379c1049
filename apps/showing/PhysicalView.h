// PhysicalView: what kelta_view and kelta_snapshot share to show a model on
// the physical screens of a display (--display, --head): reading those
// options, placing the framed model where the display puts it in the room,
// drawing one screen's frame with the head's eyes, and the parallax figures
// with their warning.
#ifndef KELTA_PHYSICAL_VIEW_H
#define KELTA_PHYSICAL_VIEW_H

#include "Framing.h"
#include "Kelta_CDisplay.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_CStereo.h"

#include <string>
#include <vector>

namespace physical {

// Near and far planes of every eye, metres in front of it.
constexpr double kNearPlane = 0.05;
constexpr double kFarPlane = 200.0;

// --display VALUE: "desktop:WIDTHxHEIGHTmm" (one screen of `pixelWidth` x
// `pixelHeight`; a width of 0 takes 1280 columns at the screen's aspect) or
// a description file. False with *problem: the shortcut's expected form, or
// the file's own one-line error (FILE:LINE: FIELD: what).
bool ReadDisplay(const std::string& value, int pixelWidth, int pixelHeight, Kelta_CDisplay* display,
                 std::string* problem);

// --head VALUE: "x,y,z" in metres.
bool ParseHead(const std::string& value, XYZ* head);

// The head at `position` (the display's untracked head, or --head), facing
// the display's first screen; false with *problem when it is not in front
// of every screen.
bool PlaceHead(const Kelta_CDisplay& display, const XYZ& position, Kelta_CPose* head, std::string* problem);

// Centres and scales the framed inputs (the group's children) so that the
// bounding sphere of what they draw, `drawn`, sits at the display's model
// centre, modelSize across: the group's matrix then maps model units into
// the room's metres. False when nothing is drawn.
bool PlaceModel(const Kelta_CDisplay& display, Kelta_CGeometricObject* group,
                const std::vector<Kelta_CGeometricObject*>& inputs, const std::vector<showing::Vec3>& drawn);

// Points the stereo layer at one screen with the head's eyes (swapped when
// asked), sized to the screen's pixels.
void AimAtScreen(Kelta_CStereo* stereo, const Kelta_CScreen& screen, const Kelta_CPose& head, double ipd,
                 bool swapEyes);

// Light 0 as a direction in the room: from behind the head, the same on
// every screen, so that a surface running from one screen onto the next is
// lit alike on both. Call it with the eye's view loaded (after BeginEye).
void SetRoomLight(const Kelta_CPose& head);

// One frame of the screen the layer is aimed at: the viewer's lighting,
// then the graph from `root` once per eye, lit from the room.
void DrawScreenFrame(Kelta_CStereo& stereo, Kelta_CGeometricObject* root, const Kelta_CPose& head);

// The parallax on each screen of the model's sphere about `centre` of
// `radius` metres (where the navigation has it now), for the head now.
std::vector<Kelta_CParallax> Parallax(const Kelta_CDisplay& display, const Kelta_CPose& head, const XYZ& centre,
                                      double radius);

// One line per screen: "front: crossed 10.4 mm (1.0 deg), uncrossed 7.8 mm
// (0.7 deg); limits 20.0 mm, IPD 63 mm", ending in " - beyond the limits"
// when it breaks one.
std::vector<std::string> ParallaxLines(const Kelta_CDisplay& display, const std::vector<Kelta_CParallax>& parallax);

// The start-up warning, or "" when every screen is within the limits.
std::string ParallaxWarning(const Kelta_CDisplay& display, const std::vector<Kelta_CParallax>& parallax);

}  // namespace physical

#endif
