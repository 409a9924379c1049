// ViewNavigation: how kelta_view's mouse and keys move the model and the
// camera, as plain numbers without any OpenGL call.
//
// The model turns about its framed centre (the origin of the root's frame)
// and is scaled about it; the camera looks down -z with y up, so the screen's
// axes are the root's axes: x to the right, y up, z towards the viewer. The
// camera moves along its viewing axis (nearer or farther) and across it
// (panning); it never turns, so every turn is the model's.
#ifndef KELTA_VIEW_NAVIGATION_H
#define KELTA_VIEW_NAVIGATION_H

#include "Geometry.h"

namespace view {

using showing::Matrix4;
using showing::Vec3;

// A unit quaternion: a rotation.
struct Quat {
  double w = 1, x = 0, y = 0, z = 0;
};

// a then b: the rotation b x a (b applied after a).
Quat Then(const Quat& a, const Quat& b);
// The rotation by `degrees` about a unit axis.
Quat AxisAngle(double degrees, const Vec3& axis);
// The rotation as a matrix.
Matrix4 RotationMatrix(const Quat& q);
Vec3 Rotate(const Quat& q, const Vec3& v);

// The arcball: a ball filling the smaller side of the window about its
// middle. A window point (pixels, y down) maps onto the ball's front half;
// points outside the ball map onto its rim.
Vec3 ArcballPoint(double x, double y, int width, int height);
// The turn of a drag from `from` to `to` (both on the ball): about their
// cross product by twice their angle. A drag back from `to` to `from` is
// exactly its inverse, so a drag's end undoes it.
Quat ArcballTurn(const Vec3& from, const Vec3& to);

enum class Drag { None, Turn, Distance, Pan };

// The stereo camera as kelta_view sets it: position midway between the eyes,
// focal length (distance of zero parallax) and eye separation.
struct CameraSettings {
  Vec3 position;
  double focalLength = 0;
  double eyeSeparation = 0;
};

class Navigation {
public:
  // The camera's home distance from the framed centre, and its vertical
  // field of view in degrees.
  static constexpr double kHomeDistance = 550.0;
  static constexpr double kFieldOfView = 60.0;
  // The home view looks down on the framed centre from this many degrees
  // above the horizontal: a model lying flat, a floor or a map, is never
  // seen exactly edge-on, and an upright one shows a little of its top.
  static constexpr double kHomeElevation = 20.0;
  // The turn of the home view: the model tipped towards the camera by
  // kHomeElevation about the screen's horizontal axis.
  static Quat HomeTurn();

  Navigation() = default;

  // Back home: the home turn, the framed size, the camera at its home
  // distance on the viewing axis, focal length at the centre. Keeps the eye
  // swap.
  void Home();

  // Mouse: a drag starts at a window point and follows it.
  void BeginDrag(Drag drag, int x, int y, int width, int height);
  void DragTo(int x, int y);
  void EndDrag() { drag_ = Drag::None; }
  bool Dragging() const { return drag_ != Drag::None; }
  // Wheel steps: positive towards the model (distance x 0.9 per step).
  void Wheel(int steps);

  // Keys.
  void Turn(double degrees, const Vec3& screenAxis);
  void Scale(double factor) { scale_ *= factor; }
  // The focal length, within what keeps the near plane (a fifth of it) in
  // front of the framed sphere: a key held down cannot cut into the model.
  void ScaleFocalLength(double factor);
  // The radius of the framed sphere about the centre, before the scale
  // (0 until set: no bound).
  void SetFramedRadius(double radius) { framedRadius_ = radius; }
  void SwapEyes() { swapped_ = !swapped_; }

  // The model's turn and scale about the framed centre.
  Matrix4 ModelMatrix() const;
  // The camera: at (pan, distance); zero parallax at focal-factor x the
  // distance (1 at home: through the framed centre); eyes a twentieth of the
  // distance apart, as the toolkit's home camera has them, negated when the
  // eyes are swapped. Focal length and separation follow the distance, so
  // the depth of the picture stays as it is when the camera moves.
  CameraSettings Camera() const;

  const Quat& TurnQuat() const { return turn_; }
  double Distance() const { return distance_; }
  double ScaleFactor() const { return scale_; }
  bool Swapped() const { return swapped_; }

private:
  void ClampDistance();
  // The largest focal factor whose near plane lies in front of the scaled
  // framed sphere, or 0 when none does (the camera is inside it).
  double MaxFocalFactor() const;

  Quat turn_ = HomeTurn();
  double scale_ = 1;
  double distance_ = kHomeDistance;
  double panX_ = 0, panY_ = 0;
  double focalFactor_ = 1;
  double framedRadius_ = 0;
  bool swapped_ = false;

  // The drag in progress: where it began and the state then.
  Drag drag_ = Drag::None;
  int width_ = 1, height_ = 1;
  int startX_ = 0, startY_ = 0;
  Vec3 startPoint_;
  Quat startTurn_ = HomeTurn();
  double startDistance_ = kHomeDistance;
  double startPanX_ = 0, startPanY_ = 0;
};

}  // namespace view

#endif
