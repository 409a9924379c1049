// ViewNavigation: quaternions, the arcball and the view's state.
#include "ViewNavigation.h"

#include <algorithm>
#include <cmath>

namespace view {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The camera stays between a hundredth and fifteen times its home distance:
// nearer it would pass through the model's centre, farther the model would
// leave the toolkit's far plane (10,000 units).
constexpr double kMinDistance = Navigation::kHomeDistance / 100;
constexpr double kMaxDistance = Navigation::kHomeDistance * 15;

// A right drag over half the window's height doubles or halves the distance.
double DistanceFactor(int pixelsDown, int height) {
  return std::pow(2.0, 2.0 * pixelsDown / std::max(height, 1));
}

Quat Normalised(Quat q) {
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (n == 0) return Quat{};
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

}  // namespace

Quat Then(const Quat& a, const Quat& b) {
  // Hamilton product b * a.
  return Normalised({b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z,
                     b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
                     b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
                     b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w});
}

Quat AxisAngle(double degrees, const Vec3& axis) {
  const double half = degrees * kPi / 360.0;
  const double s = std::sin(half);
  return Normalised({std::cos(half), axis.x * s, axis.y * s, axis.z * s});
}

Matrix4 RotationMatrix(const Quat& q) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  Matrix4 out;
  double* m = out.m;  // m[column * 4 + row]
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y + w * z);
  m[2] = 2 * (x * z - w * y);
  m[3] = 0;
  m[4] = 2 * (x * y - w * z);
  m[5] = 1 - 2 * (x * x + z * z);
  m[6] = 2 * (y * z + w * x);
  m[7] = 0;
  m[8] = 2 * (x * z + w * y);
  m[9] = 2 * (y * z - w * x);
  m[10] = 1 - 2 * (x * x + y * y);
  m[11] = 0;
  m[12] = m[13] = m[14] = 0;
  m[15] = 1;
  return out;
}

Vec3 Rotate(const Quat& q, const Vec3& v) { return RotationMatrix(q).Apply(v); }

Vec3 ArcballPoint(double x, double y, int width, int height) {
  const double radius = std::max(std::min(width, height), 1) / 2.0;
  Vec3 p{(x - width / 2.0) / radius, (height / 2.0 - y) / radius, 0};
  const double r2 = p.x * p.x + p.y * p.y;
  if (r2 > 1) {
    const double r = std::sqrt(r2);
    p.x /= r;
    p.y /= r;
  } else {
    p.z = std::sqrt(1 - r2);
  }
  return p;
}

Quat ArcballTurn(const Vec3& from, const Vec3& to) {
  const Vec3 axis = showing::Cross(from, to);
  return Normalised({showing::Dot(from, to), axis.x, axis.y, axis.z});
}

Quat Navigation::HomeTurn() { return AxisAngle(kHomeElevation, {1, 0, 0}); }

void Navigation::Home() {
  turn_ = HomeTurn();
  scale_ = 1;
  distance_ = kHomeDistance;
  panX_ = panY_ = 0;
  focalFactor_ = 1;
  drag_ = Drag::None;
}

void Navigation::BeginDrag(Drag drag, int x, int y, int width, int height) {
  drag_ = drag;
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  startX_ = x;
  startY_ = y;
  startPoint_ = ArcballPoint(x, y, width_, height_);
  startTurn_ = turn_;
  startDistance_ = distance_;
  startPanX_ = panX_;
  startPanY_ = panY_;
}

void Navigation::DragTo(int x, int y) {
  switch (drag_) {
    case Drag::None: return;
    case Drag::Turn:
      // From the drag's start, not step by step: the turn depends only on
      // where the drag began and where it is now.
      turn_ = Then(startTurn_, ArcballTurn(startPoint_, ArcballPoint(x, y, width_, height_)));
      return;
    case Drag::Distance:
      distance_ = startDistance_ * DistanceFactor(y - startY_, height_);
      ClampDistance();
      return;
    case Drag::Pan: {
      // One pixel moves the model by one pixel at the depth of its centre.
      const double unitsPerPixel =
          2 * distance_ * std::tan(kFieldOfView * kPi / 360.0) / height_;
      panX_ = startPanX_ - (x - startX_) * unitsPerPixel;
      panY_ = startPanY_ + (y - startY_) * unitsPerPixel;
      return;
    }
  }
}

void Navigation::Wheel(int steps) {
  distance_ *= std::pow(0.9, steps);
  ClampDistance();
}

void Navigation::Turn(double degrees, const Vec3& screenAxis) {
  turn_ = Then(turn_, AxisAngle(degrees, screenAxis));
}

Matrix4 Navigation::ModelMatrix() const {
  Matrix4 m = RotationMatrix(turn_);
  for (int i = 0; i < 12; ++i)
    if (i % 4 != 3) m.m[i] *= scale_;
  return m;
}

// The near plane lies at focal / 5 = factor x distance / 5 in front of the
// eyes; the sphere's nearest point at distance - radius x scale. A margin
// of 1 % keeps the plane off the sphere's surface.
double Navigation::MaxFocalFactor() const {
  if (framedRadius_ <= 0) return 0;
  const double clear = distance_ - framedRadius_ * scale_;
  return clear > 0 ? 0.99 * 5 * clear / distance_ : 0;
}

void Navigation::ScaleFocalLength(double factor) {
  const double most = MaxFocalFactor();
  focalFactor_ *= factor;
  if (most > 0 && factor > 1) focalFactor_ = std::min(focalFactor_, most);
}

CameraSettings Navigation::Camera() const {
  CameraSettings c;
  c.position = {panX_, panY_, distance_};
  const double most = MaxFocalFactor();
  c.focalLength = (most > 0 ? std::min(focalFactor_, most) : focalFactor_) * distance_;
  c.eyeSeparation = (swapped_ ? -1 : 1) * distance_ / 20;
  return c;
}

void Navigation::ClampDistance() { distance_ = std::clamp(distance_, kMinDistance, kMaxDistance); }

}  // namespace view
