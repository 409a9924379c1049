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

namespace {

// Rings of points on the sphere about the screen's normal, pole to pole,
// and points around each ring.
constexpr int kRings = 12;
constexpr int kAround = 24;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

Kelta_CParallax Kelta_ScreenParallax(const Kelta_CScreen& screen, const XYZ& left, const XYZ& right,
                                     const XYZ& centre, double radius, double nearPlane) {
  Kelta_CParallax p;
  const XYZ middle = Mul(Add(left, right), 0.5);
  p.distance = screen.DistanceInFront(middle);
  p.ipdMm = Length(Sub(right, left)) * 1000;
  p.budgetMm = p.distance / 30 * 1000;
  if (!(p.distance > 0)) return p;

  // Parallax is how far apart the two eyes' images of a point lie on the
  // screen: crossed for a point in front of the screen, uncrossed behind
  // it. For eyes level with a screen they face, the images lie apart along
  // the eyes' line; on a wall beside the head (a CAVE's side wall, the eyes
  // one behind the other as it sees them) they lie apart towards the point.
  // Only what the screen shows counts: points the eyes' near plane clips
  // away, and points the middle eye sees through another screen (or none),
  // have no picture here.
  const XYZ vr = screen.Right(), vu = screen.Up(), vn = screen.Normal();
  const auto consider = [&](const XYZ& point) {
    if (p.distance - screen.DistanceInFront(point) < nearPlane * (1 - 1e-9)) return;
    double mr = 0, mu = 0, lr = 0, lu = 0, rr = 0, ru = 0;
    if (!Kelta_OnScreen(screen, middle, point, &mr, &mu) || mr < 0 || mr > screen.Width() || mu < 0 ||
        mu > screen.Height())
      return;
    if (!Kelta_OnScreen(screen, left, point, &lr, &lu) || !Kelta_OnScreen(screen, right, point, &rr, &ru)) return;
    const double mm = Length(Add(Mul(vr, rr - lr), Mul(vu, ru - lu))) * 1000;
    if (screen.DistanceInFront(point) > 0) p.crossedMm = std::max(p.crossedMm, mm);
    else p.uncrossedMm = std::max(p.uncrossedMm, mm);
  };
  // A ring of `rho` metres about the point `along` metres from the centre
  // along the normal, away from the eyes.
  const auto ring = [&](double along, double rho) {
    const XYZ at = Sub(centre, Mul(vn, along));
    for (int k = 0; k < (rho > 0 ? kAround : 1); ++k) {
      const double phi = 2 * kPi * k / kAround;
      consider(Add(at, Add(Mul(vr, rho * std::cos(phi)), Mul(vu, rho * std::sin(phi)))));
    }
  };
  // The sphere's surface, its poles the points nearest the eyes and
  // farthest from them along the normal: for eyes facing the screen the
  // parallax grows with depth alone, and the poles give the extremes.
  for (int i = 0; i <= kRings; ++i) {
    const double theta = kPi * i / kRings;
    ring(-radius * std::cos(theta), i == 0 || i == kRings ? 0 : radius * std::sin(theta));
  }
  // Where the near plane cuts the sphere, the nearest points drawn.
  const double cut = nearPlane - (p.distance - screen.DistanceInFront(centre));
  if (std::fabs(cut) < radius) ring(cut, std::sqrt(radius * radius - cut * cut));

  const double distanceMm = p.distance * 1000;
  p.crossedDegrees = std::atan(p.crossedMm / distanceMm) * kDegreesPerRadian;
  p.uncrossedDegrees = std::atan(p.uncrossedMm / distanceMm) * kDegreesPerRadian;
  p.uncrossedBeyondIpd = p.uncrossedMm > p.ipdMm;
  p.beyondBudget = std::max(p.crossedMm, p.uncrossedMm) > p.budgetMm;
  return p;
}
