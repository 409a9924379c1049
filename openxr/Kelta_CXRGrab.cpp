// Kelta_CXRGrab: the grip frame of the holding hands, and the object kept
// fixed in it.
#include "Kelta_CXRGrab.h"

#include <cmath>

namespace {

void Global(Kelta_CGeometricObject* o, float m[4][4]) { o->GetGlobalTransformationMatrix(m); }

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The frame of both hands: origin at their midpoint, x along the line from
// the left hand to the right, y the hands' mean up made square to it,
// every axis as long as the distance between the hands.
void BothHands(const float l[4][4], const float r[4][4], float m[4][4]) {
  float x[3], y[3], z[3];
  for (int k = 0; k < 3; ++k) {
    x[k] = r[3][k] - l[3][k];
    y[k] = l[1][k] + r[1][k];
  }
  const float distance = Length(x);
  if (distance < 1e-6f) x[0] = 1, x[1] = x[2] = 0;
  const float xl = Length(x);
  for (float& v : x) v /= xl;
  const float along = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  for (int k = 0; k < 3; ++k) y[k] -= along * x[k];
  float yl = Length(y);
  if (yl < 1e-6f) y[0] = 0, y[1] = 1, y[2] = 0, yl = 1;
  for (float& v : y) v /= yl;
  z[0] = x[1] * y[2] - x[2] * y[1];
  z[1] = x[2] * y[0] - x[0] * y[2];
  z[2] = x[0] * y[1] - x[1] * y[0];
  const float s = distance > 1e-6f ? distance : 1;
  for (int k = 0; k < 3; ++k) {
    m[0][k] = x[k] * s;
    m[1][k] = y[k] * s;
    m[2][k] = z[k] * s;
    m[3][k] = (l[3][k] + r[3][k]) / 2;
  }
  m[0][3] = m[1][3] = m[2][3] = 0;
  m[3][3] = 1;
}

}  // namespace

Kelta_CXRGrab::Kelta_CXRGrab(Kelta_CGeometricObject* object) : object_(object) {}

void Kelta_CXRGrab::SetObject(Kelta_CGeometricObject* object) {
  object_ = object;
  holding_ = 0;
}

void Kelta_CXRGrab::Release() { holding_ = 0; }

int Kelta_CXRGrab::Update(Kelta_CXRSession& session) {
  const Kelta_XRController& left = session.GetController(KELTA_XR_LEFT_HAND);
  const Kelta_XRController& right = session.GetController(KELTA_XR_RIGHT_HAND);
  const int holding = (left.tracked && left.squeeze >= 0.5f ? 1 : 0) | (right.tracked && right.squeeze >= 0.5f ? 2 : 0);
  if (!object_ || !session.GetHandObject(KELTA_XR_LEFT_HAND)) {
    holding_ = 0;
    return 0;
  }
  float grip[4][4], l[4][4], r[4][4];
  Global(session.GetHandObject(KELTA_XR_LEFT_HAND), l);
  Global(session.GetHandObject(KELTA_XR_RIGHT_HAND), r);
  if (holding == 3) BothHands(l, r, grip);
  else Kelta_CopyMatrix(grip, holding == 1 ? l : r);
  if (holding != holding_) {
    // A hand took hold or let go: the object is kept where it is, in the
    // frame of the hands that hold it now.
    holding_ = holding;
    if (holding) {
      float object[4][4], inverse[4][4];
      Global(object_, object);
      Kelta_InvertMatrix(&grip[0][0], &inverse[0][0]);
      Kelta_MultMatrix3(object, inverse, relative_);
    }
    return holding == 3 ? 2 : holding ? 1 : 0;
  }
  if (!holding) return 0;
  // The object's new global matrix, then its local one below its parent.
  float world[4][4], parent[4][4], inverse[4][4];
  Kelta_MultMatrix3(relative_, grip, world);
  if (object_->Parent) Global(object_->Parent, parent);
  else Kelta_SetIdentityMatrix(parent);
  Kelta_InvertMatrix(&parent[0][0], &inverse[0][0]);
  Kelta_MultMatrix3(world, inverse, object_->LocalTransformationMatrix);
  return holding == 3 ? 2 : 1;
}
