// Moving, scaling and rotating objects in their own frame or in the frame of
// another object, converting points between object frames, and the matrix
// getters, resets and whole-graph updates.
#include "Kelta_CGeometricObject.h"

#include "internal/Kelta_CoreInternal.h"

#include <GL/gl.h>

namespace {

// The point p (w = 1) transformed by m, as a row vector times the matrix.
Kelta_CPoint Transform(float m[4][4], const Kelta_CPoint& p) {
  return Kelta_CPoint(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                      p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                      p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
}

// local := local x change, with the change applied by `apply` on the
// modelview stack (which must be the current one), left as found.
template <typename Apply>
void PostMultiplyLocal(float local[4][4], Apply apply) {
  glPushMatrix();
  glLoadMatrixf(&local[0][0]);
  apply();
  glGetFloatv(GL_MODELVIEW_MATRIX, &local[0][0]);
  glPopMatrix();
}

}  // namespace

// --- In the object's own frame --------------------------------------------------

void Kelta_CGeometricObject::TranslateBy(float x, float y, float z) {
  TestNullSceneGraph(this);
  // Along the parent's axes: only the translation changes.
  LocalTransformationMatrix[3][0] += x;
  LocalTransformationMatrix[3][1] += y;
  LocalTransformationMatrix[3][2] += z;
}

void Kelta_CGeometricObject::TranslateBy(Kelta_CPoint v) { TranslateBy(v.x, v.y, v.z); }

void Kelta_CGeometricObject::ScaleBy(float x, float y, float z) {
  TestNullSceneGraph(this);
  PostMultiplyLocal(LocalTransformationMatrix, [&] { glScaled(x, y, z); });
}

void Kelta_CGeometricObject::ScaleBy(Kelta_CPoint s) { ScaleBy(s.x, s.y, s.z); }

void Kelta_CGeometricObject::RotateBy(float angle, float x, float y, float z) {
  TestNullSceneGraph(this);
  PostMultiplyLocal(LocalTransformationMatrix, [&] { glRotated(angle, x, y, z); });
}

void Kelta_CGeometricObject::RotateBy(float angle, Kelta_CPoint axis) { RotateBy(angle, axis.x, axis.y, axis.z); }

// --- In another object's frame ----------------------------------------------------

namespace {

enum class Change { Translate, Scale, Rotate };

// The change X of an OnOBJCS operation made in obj's frame G, keeping self
// below its parent P: W' = G x X x G^-1 x W and L' = P^-1 x W' (column-vector
// terms), formed from the global matrices alone. Both inverses are taken
// before anything changes; a singular one refuses the operation (named by
// `operation`) with self untouched. Returns whether self changed.
//
// With obj being self, the translation moves self along its own axes (in
// its own units), just as scaling and rotating on self act in self's own
// frame; TranslateBy is the way to move along the parent's axes.
bool ChangeOnObjcs(const char* operation, Kelta_CGeometricObject* self, Kelta_CGeometricObject* obj, Change change,
                   float angle, float x, float y, float z) {
  Kelta_CGeometricObject::TestNullSceneGraph(self);
  Kelta_CGeometricObject* parent = self->Parent;
  if (!parent) {
    // The root has no parent frame to stay in: refused as AddChild refuses
    // the root, then ended as an operation on a null object.
    kelta_core::GraphMessage("AddChild", self == KELTA_ROOT_GRAPH ? "Trying to add the Root object as a child.\n"
                                                                  : "The object to be added has a NULL parent!\n");
    Kelta_CGeometricObject::TestNullSceneGraph(parent);
  }

  float frame[4][4], frameInverse[4][4], parentInverse[4][4];
  obj->CalculateGlobalTransformationMatrix();
  Kelta_CopyMatrix(frame, obj->GlobalTransformationMatrix);
  if (!kelta_core::AffineInverse(frame, frameInverse)) {
    kelta_core::GraphMessage(operation, "The reference object's transformation is singular; %s not changed.\n",
                             self->Name);
    return false;
  }
  parent->CalculateGlobalTransformationMatrix();
  if (!kelta_core::AffineInverse(parent->GlobalTransformationMatrix, parentInverse)) {
    kelta_core::GraphMessage(operation, "The parent's transformation is singular; %s not changed.\n", self->Name);
    return false;
  }

  // self in obj's frame: G^-1 x W.
  float inFrame[4][4];
  self->CalculateGlobalTransformationMatrix();
  Kelta_MultMatrix(self->GlobalTransformationMatrix, frameInverse, inFrame);
  switch (change) {
    case Change::Translate:
      inFrame[3][0] += x;
      inFrame[3][1] += y;
      inFrame[3][2] += z;
      break;
    case Change::Scale: PostMultiplyLocal(frame, [&] { glScaled(x, y, z); }); break;
    case Change::Rotate: PostMultiplyLocal(frame, [&] { glRotated(angle, x, y, z); }); break;
  }
  Kelta_MultMatrix(inFrame, frame, self->GlobalTransformationMatrix);
  Kelta_MultMatrix(self->GlobalTransformationMatrix, parentInverse, self->LocalTransformationMatrix);
  self->CalculateGlobalTransformationMatrix();
  return true;
}

}  // namespace

// Like a reparenting, every change in another frame leaves the object first
// in its parent's list of children.

void Kelta_CGeometricObject::TranslateByOnOBJCS(float x, float y, float z, Kelta_CGeometricObject* obj) {
  if (ChangeOnObjcs("TranslateByOnOBJCS", this, obj, Change::Translate, 0.0f, x, y, z)) Links::MoveToHead(this);
}

void Kelta_CGeometricObject::TranslateByOnOBJCS(Kelta_CPoint v, Kelta_CGeometricObject* obj) {
  TranslateByOnOBJCS(v.x, v.y, v.z, obj);
}

void Kelta_CGeometricObject::ScaleByOnOBJCS(float x, float y, float z, Kelta_CGeometricObject* obj) {
  if (ChangeOnObjcs("ScaleByOnOBJCS", this, obj, Change::Scale, 0.0f, x, y, z)) Links::MoveToHead(this);
}

void Kelta_CGeometricObject::ScaleByOnOBJCS(Kelta_CPoint s, Kelta_CGeometricObject* obj) {
  ScaleByOnOBJCS(s.x, s.y, s.z, obj);
}

void Kelta_CGeometricObject::RotateByOnOBJCS(float angle, float x, float y, float z, Kelta_CGeometricObject* obj) {
  if (ChangeOnObjcs("RotateByOnOBJCS", this, obj, Change::Rotate, angle, x, y, z)) Links::MoveToHead(this);
}

void Kelta_CGeometricObject::RotateByOnOBJCS(float angle, Kelta_CPoint axis, Kelta_CGeometricObject* obj) {
  RotateByOnOBJCS(angle, axis.x, axis.y, axis.z, obj);
}

void Kelta_CGeometricObject::TranslateToOnOBJCS(float x, float y, float z, Kelta_CGeometricObject* obj) {
  TestNullSceneGraph(this);
  Kelta_CPoint q;
  obj->GetPointInOCS(Kelta_CPoint(x, y, z), &q, this);
  TranslateBy(q);
}

void Kelta_CGeometricObject::TranslateToOnOBJCS(Kelta_CPoint p, Kelta_CGeometricObject* obj) {
  TranslateToOnOBJCS(p.x, p.y, p.z, obj);
}

// When other's global matrix is singular no point of the world has a single
// place in other's frame: result is then left as the caller set it, just as
// Kelta_InvertMatrix3 leaves its output, and the singular matrix is reported
// on standard error by the inversion.
void Kelta_CGeometricObject::GetPointInOCS(Kelta_CPoint p, Kelta_CPoint* result, Kelta_CGeometricObject* other) {
  CalculateGlobalTransformationMatrix();
  const Kelta_CPoint world = Transform(GlobalTransformationMatrix, p);
  other->CalculateGlobalTransformationMatrix();
  float inverse[4][4];
  if (!kelta_core::AffineInverse(other->GlobalTransformationMatrix, inverse)) return;
  *result = Transform(inverse, world);
}

// --- Matrices -------------------------------------------------------------------------

void Kelta_CGeometricObject::CalculateGlobalTransformationMatrix() {
  Kelta_CopyMatrix(GlobalTransformationMatrix, LocalTransformationMatrix);
  for (Kelta_CGeometricObject* p = Parent; p; p = p->Parent)
    Kelta_MultMatrix(GlobalTransformationMatrix, p->LocalTransformationMatrix, GlobalTransformationMatrix);
}

void Kelta_CGeometricObject::GetLocalTransformationMatrix(float m[4][4]) {
  Kelta_CopyMatrix(m, LocalTransformationMatrix);
}

void Kelta_CGeometricObject::GetGlobalTransformationMatrix(float m[4][4]) {
  CalculateGlobalTransformationMatrix();
  Kelta_CopyMatrix(m, GlobalTransformationMatrix);
}

void Kelta_CGeometricObject::SetLocalTransformationMatrixToIdentity() {
  Kelta_SetIdentityMatrix(LocalTransformationMatrix);
}

void Kelta_CGeometricObject::SetRotationMatrixToIdent() {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) LocalTransformationMatrix[i][j] = i == j ? 1.0f : 0.0f;
}

void Kelta_CGeometricObject::UpdateAllMatrices() {
  for (Kelta_CGeometricObject* obj = this; obj; obj = obj->Brother) {
    glPushMatrix();
    glMultMatrixf(&obj->LocalTransformationMatrix[0][0]);
    glGetFloatv(GL_MODELVIEW_MATRIX, &obj->GlobalTransformationMatrix[0][0]);
    if (obj->FirstChild) obj->FirstChild->UpdateAllMatrices();
    glPopMatrix();
  }
}

void Kelta_CGeometricObject::UpdateAllGlobalTransformationMatrix() {
  // Works from the root whatever object it is called on.
  if (!KELTA_ROOT_GRAPH) return;
  glPushMatrix();
  glLoadIdentity();
  KELTA_ROOT_GRAPH->UpdateAllMatrices();
  glPopMatrix();
}
