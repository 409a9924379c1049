// Kelta_CScreen: the screen's axes, the eyes, each eye's off-axis frustum
// through the screen's corners, and the parallax figures.
#include "Kelta_CScreen.h"

#include "internal/RoomMath.h"

#include <algorithm>
#include <cmath>

using namespace kelta::room;

XYZ Kelta_CScreen::Right() const { return Unit(Sub(lowerRight, lowerLeft)); }

XYZ Kelta_CScreen::Normal() const { return Unit(Cross(Sub(lowerRight, lowerLeft), Sub(upperLeft, lowerLeft))); }

XYZ Kelta_CScreen::Up() const { return Cross(Normal(), Right()); }

double Kelta_CScreen::Width() const { return Length(Sub(lowerRight, lowerLeft)); }

// Along the squared-up axis, so width x height is the rectangle the
// frustum spans.
double Kelta_CScreen::Height() const { return Dot(Sub(upperLeft, lowerLeft), Up()); }

XYZ Kelta_CScreen::Centre() const {
  return Add(lowerLeft, Add(Mul(Right(), Width() / 2), Mul(Up(), Height() / 2)));
}

double Kelta_CScreen::DistanceInFront(const XYZ& point) const {
  return Dot(Sub(point, lowerLeft), Normal());
}

XYZ Kelta_PoseDirection(const Kelta_CPose& pose, const XYZ& direction) {
  return Rotate(pose.orientation, direction);
}

void Kelta_EyePositions(const Kelta_CPose& head, double ipd, XYZ* left, XYZ* right) {
  const XYZ half = Mul(Kelta_PoseDirection(head, XYZ{1, 0, 0}), ipd / 2);
  *left = Sub(head.position, half);
  *right = Add(head.position, half);
}

// The generalised perspective projection: the screen's corners seen from
// the eye give the frustum's extents at the near plane, and the view turns
// the room into the screen's axes about the eye.
int Kelta_ScreenEyeView(const Kelta_CScreen& screen, const XYZ& eye, double nearPlane,
                        double farPlane, Kelta_CEyeView* view) {
  const XYZ vr = screen.Right(), vu = screen.Up(), vn = screen.Normal();
  const double d = screen.DistanceInFront(eye);
  if (!(d > 0) || !(nearPlane > 0) || !(farPlane > nearPlane)) return 0;
  const XYZ va = Sub(screen.lowerLeft, eye);
  const double k = nearPlane / d;
  const double l = Dot(vr, va) * k;
  const double r = (Dot(vr, va) + screen.Width()) * k;
  const double b = Dot(vu, va) * k;
  const double t = (Dot(vu, va) + screen.Height()) * k;
  const double n = nearPlane, f = farPlane;

  double* p = view->projection;
  std::fill(p, p + 16, 0.0);
  p[0] = 2 * n / (r - l);
  p[5] = 2 * n / (t - b);
  p[8] = (r + l) / (r - l);
  p[9] = (t + b) / (t - b);
  p[10] = -(f + n) / (f - n);
  p[11] = -1;
  p[14] = -2 * f * n / (f - n);

  // Rows vr, vu, vn, then the translation by -eye (column-major).
  double* m = view->view;
  const XYZ axes[3] = {vr, vu, vn};
  for (int row = 0; row < 3; ++row) {
    m[0 + row] = axes[row].x;
    m[4 + row] = axes[row].y;
    m[8 + row] = axes[row].z;
    m[12 + row] = -Dot(axes[row], eye);
    m[3 + 4 * row] = 0;
  }
  m[15] = 1;
  return 1;
}

int Kelta_OnScreen(const Kelta_CScreen& screen, const XYZ& eye, const XYZ& point, double* right,
                   double* up) {
  const XYZ vn = screen.Normal();
  const XYZ ray = Sub(point, eye);
  const double along = Dot(ray, vn);
  if (std::fabs(along) < 1e-12) return 0;
  const double s = -screen.DistanceInFront(eye) / along;
  const XYZ hit = Sub(Add(eye, Mul(ray, s)), screen.lowerLeft);
  *right = Dot(hit, screen.Right());
  *up = Dot(hit, screen.Up());
  return 1;
}

Kelta_CParallax Kelta_ScreenParallax(const Kelta_CScreen& screen, const XYZ& left, const XYZ& right,
                                     const XYZ& centre, double radius, double nearPlane) {
  Kelta_CParallax p;
  const XYZ middle = Mul(Add(left, right), 0.5);
  const XYZ vn = screen.Normal();
  p.distance = screen.DistanceInFront(middle);
  const XYZ between = Sub(right, left);
  p.ipdMm = Length(between) * 1000;
  p.budgetMm = p.distance / 30 * 1000;
  if (!(p.distance > 0)) return p;

  // The eye separation as the screen sees it: its part in the screen's
  // plane. Parallax is measured along it, positive when uncrossed.
  const XYZ across = Sub(between, Mul(vn, Dot(between, vn)));
  const double acrossLength = Length(across);
  if (acrossLength < 1e-9) return p;
  const XYZ along = Mul(across, 1 / acrossLength);
  const XYZ vr = screen.Right(), vu = screen.Up();

  // The sphere's nearest and farthest points along the normal, the nearest
  // held at the near plane.
  const double depth = p.distance - screen.DistanceInFront(centre);  // from the eyes, along -normal
  const double nearest = std::max(depth - radius, nearPlane);
  const double farthest = std::max(depth + radius, nearPlane);
  const XYZ sideways = Sub(centre, Sub(middle, Mul(vn, depth)));
  for (double z : {nearest, farthest}) {
    const XYZ point = Add(Sub(middle, Mul(vn, z)), sideways);
    double lr = 0, lu = 0, rr = 0, ru = 0;
    if (!Kelta_OnScreen(screen, left, point, &lr, &lu) || !Kelta_OnScreen(screen, right, point, &rr, &ru))
      continue;
    const XYZ shift = Add(Mul(vr, rr - lr), Mul(vu, ru - lu));
    const double mm = Dot(shift, along) * 1000;
    if (mm < 0) p.crossedMm = std::max(p.crossedMm, -mm);
    else p.uncrossedMm = std::max(p.uncrossedMm, mm);
  }
  const double distanceMm = p.distance * 1000;
  p.crossedDegrees = std::atan(p.crossedMm / distanceMm) * kDegreesPerRadian;
  p.uncrossedDegrees = std::atan(p.uncrossedMm / distanceMm) * kDegreesPerRadian;
  p.uncrossedBeyondIpd = p.uncrossedMm > p.ipdMm;
  p.beyondBudget = std::max(p.crossedMm, p.uncrossedMm) > p.budgetMm;
  return p;
}
