#include "ViewXR.h"

#include <cmath>

namespace view {

void PlaceInFrontOf(Kelta_CGeometricObject* head, Kelta_CGeometricObject* place) {
  float h[4][4];
  head->GetGlobalTransformationMatrix(h);
  // The head looks along its -z axis; only its heading counts, so that the
  // files stand upright whichever way the head was tilted.
  double fx = -h[2][0], fz = -h[2][2];
  const double length = std::sqrt(fx * fx + fz * fz);
  if (length < 1e-6) fx = 0, fz = -1;
  else fx /= length, fz /= length;
  float (&m)[4][4] = place->LocalTransformationMatrix;
  // The files' +z (towards the viewer on a screen) turned to the head.
  const float z[3] = {static_cast<float>(-fx), 0, static_cast<float>(-fz)};
  const float x[3] = {z[2], 0, -z[0]};
  for (int k = 0; k < 3; ++k) {
    m[0][k] = x[k];
    m[1][k] = k == 1 ? 1.0f : 0.0f;
    m[2][k] = z[k];
  }
  m[0][3] = m[1][3] = m[2][3] = 0;
  m[3][0] = static_cast<float>(h[3][0] + fx * kHeadsetDistance);
  m[3][1] = h[3][1];
  m[3][2] = static_cast<float>(h[3][2] + fz * kHeadsetDistance);
  m[3][3] = 1;
}

}  // namespace view
