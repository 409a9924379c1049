// Kelta_CXRPoses: the session's head and hand objects as poses.
#include "Kelta_CXRPoses.h"

#include <cmath>

namespace {

// A rigid local matrix (m[column][row], the rotation in the upper 3 x 3)
// as a position and a unit quaternion, from the largest of the quaternion's
// components so that no division comes near zero.
Kelta_CPose PoseOf(const float m[4][4], double seconds) {
  Kelta_CPose p;
  p.time = seconds;
  p.position = XYZ{m[3][0], m[3][1], m[3][2]};
  const auto r = [&](int row, int column) { return static_cast<double>(m[column][row]); };
  const double trace = r(0, 0) + r(1, 1) + r(2, 2);
  double w, x, y, z;
  if (trace > 0) {
    const double s = 2 * std::sqrt(1 + trace);
    w = s / 4, x = (r(2, 1) - r(1, 2)) / s, y = (r(0, 2) - r(2, 0)) / s, z = (r(1, 0) - r(0, 1)) / s;
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    const double s = 2 * std::sqrt(1 + r(0, 0) - r(1, 1) - r(2, 2));
    w = (r(2, 1) - r(1, 2)) / s, x = s / 4, y = (r(0, 1) + r(1, 0)) / s, z = (r(0, 2) + r(2, 0)) / s;
  } else if (r(1, 1) > r(2, 2)) {
    const double s = 2 * std::sqrt(1 + r(1, 1) - r(0, 0) - r(2, 2));
    w = (r(0, 2) - r(2, 0)) / s, x = (r(0, 1) + r(1, 0)) / s, y = s / 4, z = (r(1, 2) + r(2, 1)) / s;
  } else {
    const double s = 2 * std::sqrt(1 + r(2, 2) - r(0, 0) - r(1, 1));
    w = (r(1, 0) - r(0, 1)) / s, x = (r(0, 2) + r(2, 0)) / s, y = (r(1, 2) + r(2, 1)) / s, z = s / 4;
  }
  const double n = std::sqrt(w * w + x * x + y * y + z * z);
  p.orientation[0] = w / n;
  p.orientation[1] = x / n;
  p.orientation[2] = y / n;
  p.orientation[3] = z / n;
  return p;
}

}  // namespace

int Kelta_CXRPoses::Poll(double seconds, Kelta_CTracking* tracking) {
  if (!session_->IsOpen() || session_->GetFramesSubmitted() == 0) return 0;
  tracking->head = PoseOf(session_->GetHeadObject()->LocalTransformationMatrix, seconds);
  tracking->hands = 0;
  for (Kelta_XRHand hand : {KELTA_XR_LEFT_HAND, KELTA_XR_RIGHT_HAND}) {
    const int tracked = session_->GetController(hand).tracked;
    tracking->handTracked[hand] = tracked;
    tracking->hands += tracked ? 1 : 0;
    tracking->hand[hand] = tracked ? PoseOf(session_->GetHandObject(hand)->LocalTransformationMatrix, seconds)
                                   : Kelta_CPose{};
  }
  return 1;
}
