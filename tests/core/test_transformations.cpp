// Moving, scaling and rotating objects in their own frame and in other
// objects' frames, converting points between frames, the matrix getters and
// resets, the whole-graph update, and the OpenGL state each leaves behind.
#include "Kelta_CGeometricObject.h"

#include "KeltaTest.h"
#include "MatrixTestUtil.h"
#include "SceneGraphFixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace core_test;
using kelta_test::CaptureStderr;
using kelta_test::CaptureStdout;
using kelta_test::Stdin;

namespace {

// Column-vector inverse of an affine matrix in double precision, to state
// expectations independently of the toolkit's inverses.
Mat ReferenceInverse(const Mat& m) {
  const float (*a)[4] = m.m;
  const double det = double(a[0][0]) * (double(a[1][1]) * a[2][2] - double(a[1][2]) * a[2][1]) -
                     double(a[0][1]) * (double(a[1][0]) * a[2][2] - double(a[1][2]) * a[2][0]) +
                     double(a[0][2]) * (double(a[1][0]) * a[2][1] - double(a[1][1]) * a[2][0]);
  Mat r = Identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Cofactor of a[j][i], transposed.
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      r.m[i][j] = float((double(a[r0][c0]) * a[r1][c1] - double(a[r0][c1]) * a[r1][c0]) / det);
    }
  for (int j = 0; j < 3; ++j)
    r.m[3][j] = -(m.m[3][0] * r.m[0][j] + m.m[3][1] * r.m[1][j] + m.m[3][2] * r.m[2][j]);
  return r;
}

// X applied inside the frame G: the world change G x X x G^-1 (column-vector
// terms), as a row-vector product.
Mat InFrame(const Mat& G, const Mat& X) {
  return ReferenceProduct(ReferenceProduct(ReferenceInverse(G), X), G);
}

Mat RotationMatrix(float deg, float x, float y, float z) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRotated(deg, x, y, z);
  Mat m;
  glGetFloatv(GL_MODELVIEW_MATRIX, m.flat());
  glPopMatrix();
  return m;
}

Kelta_CPoint Origin(const Mat& m) { return Kelta_CPoint(m.m[3][0], m.m[3][1], m.m[3][2]); }

// The three OnOBJCS operations: each one's call, the same change made to an
// object below a frame object (the change to the object's own matrix for a
// translation, to the frame's for the others), and its matrix X.
struct OnObjcsOp {
  const char* name;
  void (*apply)(Kelta_CGeometricObject* self, Kelta_CGeometricObject* ref);
  void (*applyBelow)(Kelta_CGeometricObject* frame, Kelta_CGeometricObject* self);
  Mat (*change)();
};

const OnObjcsOp kOnObjcsOps[] = {
    {"TranslateByOnOBJCS", [](auto* s, auto* r) { s->TranslateByOnOBJCS(1, -2, 0.5f, r); },
     [](auto*, auto* s) { s->TranslateBy(1, -2, 0.5f); }, [] { return Translation(1, -2, 0.5f); }},
    {"ScaleByOnOBJCS", [](auto* s, auto* r) { s->ScaleByOnOBJCS(1.5f, 0.5f, 2, r); },
     [](auto* f, auto*) { f->ScaleBy(1.5f, 0.5f, 2); }, [] { return Scaling(1.5f, 0.5f, 2); }},
    {"RotateByOnOBJCS", [](auto* s, auto* r) { s->RotateByOnOBJCS(40, 1, 2, -1, r); },
     [](auto* f, auto*) { f->RotateBy(40, 1, 2, -1); }, [] { return RotationMatrix(40, 1, 2, -1); }},
};

// The change made by reparenting: self goes below a frame object holding
// ref's global matrix, the change is made there, and self goes back to its
// parent. Wherever both reparentings are accepted, the operations must give
// exactly this; the test fails where one is refused.
void Relinked(const OnObjcsOp& op, Kelta_CGeometricObject* self, Kelta_CGeometricObject* ref) {
  Kelta_CGeometricObject frame("reference frame");
  frame.Parent = nullptr;  // so its global matrix is its local matrix
  ref->CalculateGlobalTransformationMatrix();
  Kelta_CopyMatrix(frame.LocalTransformationMatrix, ref->GlobalTransformationMatrix);
  Kelta_CGeometricObject* parent = self->Parent;
  ASSERT_EQ(frame.AddChild(self), 1);
  op.applyBelow(&frame, self);
  ASSERT_EQ(parent->AddChild(self), 1);
  self->CalculateGlobalTransformationMatrix();
}

void Rename(Kelta_CGeometricObject* o, const char* name) {
  delete[] o->Name;
  o->Name = new char[std::strlen(name) + 1];
  std::strcpy(o->Name, name);
}

// What an OnOBJCS operation leaves of self: its two matrices and its first
// child's placement.
struct Outcome {
  Mat local, global, childWorld;
};

Outcome OutcomeOf(Kelta_CGeometricObject* self) {
  Outcome o;
  Kelta_CopyMatrix(o.local.m, self->LocalTransformationMatrix);
  Kelta_CopyMatrix(o.global.m, self->GlobalTransformationMatrix);
  o.childWorld = Identity();
  if (self->FirstChild) self->FirstChild->GetGlobalTransformationMatrix(o.childWorld.m);
  return o;
}

::testing::AssertionResult SameOutcome(const Outcome& a, const Outcome& b) {
  for (auto part : {&Outcome::local, &Outcome::global, &Outcome::childWorld})
    if (auto same = MatrixNear(a.*part, b.*part, 0); !same) return same;
  return ::testing::AssertionSuccess();
}

}  // namespace

class Transformations : public SceneGraphTest {
public:
  // root > A > B, C below A, each placed somewhere with rotation and scale.
  void BuildTree() {
    a = Attach("A", root);
    b = Attach("B", a);
    c = Attach("C", a);
    d = Attach("D", b);
    root->TranslateBy(0, 0, -3);
    a->TranslateBy(4, 1, 0);
    a->RotateBy(35, 0, 1, 1);
    a->ScaleBy(2, 2, 2);
    b->TranslateBy(-1, 2, 5);
    b->RotateBy(-70, 1, 0, 0);
    c->TranslateBy(0, -2, 1);
    c->RotateBy(20, 1, 2, 3);
    c->ScaleBy(0.5f, 1.5f, 1);
    d->TranslateBy(3, 3, 3);
    d->RotateBy(15, 0, 0, 1);
  }
  Kelta_CGeometricObject *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

// --- In the object's own frame ---------------------------------------------------

TEST_F(Transformations, FloorPlacementFromTranslateAndScale) {
  auto* piso = Make("Piso");
  piso->TranslateBy(0, -300, 0);
  piso->ScaleBy(1500, 10, 1500);
  const float* m = &piso->LocalTransformationMatrix[0][0];
  for (int i = 0; i < 16; ++i) {
    const float expected = i == 0 ? 1500 : i == 5 ? 10 : i == 10 ? 1500 : i == 13 ? -300 : i == 15 ? 1 : 0;
    EXPECT_EQ(m[i], expected) << "element " << i;
  }
}

TEST_F(Transformations, EachOwnFrameOperationTouchesOnlyItsPart) {
  auto* o = Make("O");
  o->RotateBy(33, 1, 2, 3);
  o->ScaleBy(2, 3, 4);
  o->TranslateBy(5, 6, 7);
  const Mat start = Local(o);
  o->ScaleBy(0.5f, 7, 2);
  o->RotateBy(80, 0, 1, 0);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(o->LocalTransformationMatrix[3][j], start.m[3][j]) << j;
  const Mat beforeTranslate = Local(o);
  o->TranslateBy(Kelta_CPoint(-1, 2, -3));
  Mat expected = beforeTranslate;
  expected.m[3][0] += -1;
  expected.m[3][1] += 2;
  expected.m[3][2] += -3;
  EXPECT_TRUE(MatrixNear(Local(o), expected, 0));
}

TEST_F(Transformations, ScaleAndRotateActInTheObjectsOwnFrame) {
  auto* o = Make("O");
  o->TranslateBy(1, 2, 3);
  o->RotateBy(90, 0, 0, 1);
  // Rotated by 90 degrees: its own x axis is the parent's y axis.
  EXPECT_TRUE(PointNear(Apply(o->LocalTransformationMatrix, Kelta_CPoint(1, 0, 0)), Kelta_CPoint(1, 3, 3), 1e-6f));
  o->ScaleBy(Kelta_CPoint(2, 1, 1));
  EXPECT_TRUE(PointNear(Apply(o->LocalTransformationMatrix, Kelta_CPoint(1, 0, 0)), Kelta_CPoint(1, 4, 3), 1e-6f));
  o->RotateBy(90, Kelta_CPoint(0, 0, 1));
  EXPECT_TRUE(PointNear(Apply(o->LocalTransformationMatrix, Kelta_CPoint(1, 0, 0)), Kelta_CPoint(0, 2, 3), 1e-6f));
}

TEST_F(Transformations, TranslateByMovesAlongTheParentsAxes) {
  auto* o = Make("O");
  o->RotateBy(90, 0, 0, 1);
  o->ScaleBy(3, 3, 3);
  o->TranslateBy(1, 0, 0);
  EXPECT_TRUE(PointNear(Origin(Local(o)), Kelta_CPoint(1, 0, 0), 0));
}

// --- In another object's frame ------------------------------------------------------

TEST_F(Transformations, RotateAboutTheParentsAxis) {
  auto* p = Attach("P", root);
  auto* o = Attach("O", p);
  o->TranslateBy(10, 0, 0);
  o->RotateByOnOBJCS(90, 0, 0, 1, p);
  const Mat l = Local(o);
  EXPECT_TRUE(PointNear(Origin(l), Kelta_CPoint(0, 10, 0), 1e-5f));
  EXPECT_TRUE(MatrixNear(l, ReferenceProduct(RotationZ(90), Translation(0, 10, 0)), 1e-5f));
}

TEST_F(Transformations, ScaleAboutTheParentsOrigin) {
  auto* p = Attach("P", root);
  auto* o = Attach("O", p);
  o->TranslateBy(10, 0, 0);
  o->ScaleByOnOBJCS(Kelta_CPoint(2, 2, 2), p);
  EXPECT_TRUE(MatrixNear(Local(o), ReferenceProduct(Scaling(2, 2, 2), Translation(20, 0, 0)), 1e-5f));
}

// OnOBJCS with the object itself as reference acts in its own frame: the
// same as the own-frame operations (and, by choice, a translation moves
// along the object's own axes in its own units).
TEST_F(Transformations, OnOwnFrameEqualsOwnFrameOperations) {
  BuildTree();
  struct Case {
    const char* name;
    std::function<void(Kelta_CGeometricObject*)> onSelf, plain;
  };
  const Case cases[] = {
      {"scale", [](Kelta_CGeometricObject* o) { o->ScaleByOnOBJCS(2, 0.5f, 3, o); },
       [](Kelta_CGeometricObject* o) { o->ScaleBy(2, 0.5f, 3); }},
      {"rotate", [](Kelta_CGeometricObject* o) { o->RotateByOnOBJCS(50, Kelta_CPoint(1, -1, 2), o); },
       [](Kelta_CGeometricObject* o) { o->RotateBy(50, 1, -1, 2); }},
      {"translate", [](Kelta_CGeometricObject* o) { o->TranslateByOnOBJCS(Kelta_CPoint(1, 2, 3), o); },
       [](Kelta_CGeometricObject* o) {
         // Along its own axes: the point (1, 2, 3) of its own frame becomes
         // its origin.
         const Kelta_CPoint to = Apply(o->LocalTransformationMatrix, Kelta_CPoint(1, 2, 3));
         o->LocalTransformationMatrix[3][0] = to.x;
         o->LocalTransformationMatrix[3][1] = to.y;
         o->LocalTransformationMatrix[3][2] = to.z;
       }},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    Kelta_CGeometricObject* o = c;
    Mat start = Local(o);
    cs.plain(o);
    const Mat expected = Local(o);
    Kelta_CopyMatrix(o->LocalTransformationMatrix, start.m);
    cs.onSelf(o);
    EXPECT_TRUE(MatrixNear(Local(o), expected, 1e-4f));
    Kelta_CopyMatrix(o->LocalTransformationMatrix, start.m);
  }
}

// For every reference object, whatever its relation to the object, the
// change is X made in the reference's frame G: W' = G x X x G^-1 x W, and
// exactly the matrices that reparenting through a frame object gives. The
// object stays below its parent, first in its list, its subtree moves with
// it, and nothing is printed.
TEST_F(Transformations, OnObjcsInEveryReferenceFrame) {
  using Pick = std::function<std::pair<Kelta_CGeometricObject*, Kelta_CGeometricObject*>()>;
  auto freeObject = [this] {
    auto* f = Make("Free");
    f->TranslateBy(2, -1, 4);
    f->RotateBy(25, 1, 1, 0);
    f->ScaleBy(1, 2, 1);
    return f;
  };
  auto detachedObject = [this] {
    auto* x = Attach("Detached", c);
    x->TranslateBy(-3, 0, 1);
    x->RotateBy(-60, 0, 1, 0);
    EXPECT_EQ(x->Remove(nullptr), 1);
    return x;
  };
  const std::pair<const char*, Pick> relations[] = {
      {"itself", [&] { return std::make_pair(d, d); }},
      {"its parent", [&] { return std::make_pair(d, b); }},
      {"its grandparent", [&] { return std::make_pair(d, a); }},
      {"the root", [&] { return std::make_pair(d, root); }},
      {"its child", [&] { return std::make_pair(b, d); }},
      {"its grandchild", [&] { return std::make_pair(a, d); }},
      {"its brother", [&] { return std::make_pair(c, b); }},
      {"its brother's child", [&] { return std::make_pair(c, d); }},
      {"its parent's brother", [&] { return std::make_pair(d, c); }},
      {"a free object", [&] { return std::make_pair(d, freeObject()); }},
      {"a detached object", [&] { return std::make_pair(d, detachedObject()); }},
      {"another's, for a free object", [&] { return std::make_pair(freeObject(), c); }},
  };
  for (const auto& op : kOnObjcsOps)
    for (const auto& [relation, pick] : relations) {
      SCOPED_TRACE(std::string(op.name) + " in the frame of " + relation);
      SetUp();
      BuildTree();
      auto [self, ref] = pick();
      Relinked(op, self, ref);
      const Outcome relinked = OutcomeOf(self);

      SetUp();
      BuildTree();
      std::tie(self, ref) = pick();
      Kelta_CGeometricObject* parent = self->Parent;
      const Mat W = World(self), G = World(ref);
      EXPECT_EQ(CaptureStdout([&] { op.apply(self, ref); }), "");
      EXPECT_TRUE(SameOutcome(OutcomeOf(self), relinked));
      EXPECT_TRUE(MatrixNear(self->GlobalTransformationMatrix, ReferenceProduct(W, InFrame(G, op.change())).m, 1e-4f));
      EXPECT_EQ(self->Parent, parent);
      EXPECT_EQ(parent->FirstChild, self);
      EXPECT_EQ(Children(a).size(), 2u);
    }
}

// No name changes the result: with objects named like the object's parent
// or "temp", the matrices are exactly those of the same tree with plain
// names.
TEST_F(Transformations, OnObjcsResultDoesNotDependOnNames) {
  const std::pair<const char*, std::function<void()>> namings[] = {
      {"a descendant named like the object's parent", [&] { Rename(d, "A"); }},
      {"a descendant named \"temp\"", [&] { Rename(d, "temp"); }},
      {"the object named \"temp\"", [&] { Rename(b, "temp"); }},
      {"the reference named \"temp\"", [&] { Rename(c, "temp"); }},
      {"the parent named \"temp\"", [&] { Rename(a, "temp"); }},
  };
  for (const auto& op : kOnObjcsOps)
    for (const auto& [naming, rename] : namings) {
      SCOPED_TRACE(std::string(op.name) + " with " + naming);
      SetUp();
      BuildTree();
      Relinked(op, b, c);
      const Outcome plain = OutcomeOf(b);

      SetUp();
      BuildTree();
      rename();
      EXPECT_EQ(CaptureStdout([&] { op.apply(b, c); }), "");
      EXPECT_TRUE(SameOutcome(OutcomeOf(b), plain));
      EXPECT_EQ(a->FirstChild, b);
      EXPECT_EQ(Children(b), std::vector<std::string>{d->Name});
    }
}

// A singular reference or parent frame refuses the operation before
// anything changes: a message naming the operation, the inversion's line on
// standard error, every link and matrix as it was (the object still in its
// place in its parent's list), and a graph that can be walked and drawn.
TEST_F(Transformations, OnObjcsWithASingularFrameChangesNothing) {
  const char kReference[] = "The reference object's transformation is singular; D not changed.\n";
  const char kParent[] = "The parent's transformation is singular; D not changed.\n";
  struct Case {
    const char* name;
    std::function<Kelta_CGeometricObject*()> singularRef;  // makes the case, returns the reference
    const char* message;
  };
  const Case cases[] = {
      {"a singular reference",
       [&] {
         auto* flat = Attach("Flat", root);
         flat->ScaleBy(1, 1, 0);
         return flat;
       },
       kReference},
      {"the object itself, singular, as reference",
       [&] {
         d->ScaleBy(0, 1, 1);
         return d;
       },
       kReference},
      {"a singular parent",
       [&] {
         b->ScaleBy(1, 0, 1);
         return c;
       },
       kParent},
      {"a singular grandparent",
       [&] {
         a->ScaleBy(0, 0, 0);
         return root;
       },
       kParent},
  };
  for (const auto& op : kOnObjcsOps)
    for (const auto& cs : cases) {
      SCOPED_TRACE(std::string(op.name) + " with " + cs.name);
      SetUp();
      BuildTree();
      Attach("E", b);  // so that D is not the only child
      Kelta_CGeometricObject* ref = cs.singularRef();
      const GraphSnapshot before = GraphSnapshot::Of({root, a, b, c, d, ref});
      std::string out;
      const std::string err = CaptureStderr([&] { out = CaptureStdout([&] { op.apply(d, ref); }); });
      EXPECT_EQ(out, std::string(op.name) + ": " + cs.message);
      EXPECT_EQ(err, "affine_matrix4_inverse: singular matrix\n");
      EXPECT_TRUE(before.Unchanged());
      EXPECT_EQ(Children(b), (std::vector<std::string>{"E", "D"}));
      EXPECT_TRUE(AllFinite(World(d).m));
      root->Render();
    }
}

TEST_F(Transformations, OnObjcsBringsTheObjectToTheHeadOfItsParentsList) {
  auto* p = Attach("P", root);
  auto* last = Attach("Last", p);
  Attach("Mid", p);
  Attach("First", p);
  last->TranslateByOnOBJCS(1, 0, 0, p);
  EXPECT_EQ(Children(p), (std::vector<std::string>{"Last", "First", "Mid"}));
  p->FirstChild->Brother->ScaleByOnOBJCS(2, 2, 2, root);
  EXPECT_EQ(Children(p), (std::vector<std::string>{"First", "Last", "Mid"}));
  p->FirstChild->Brother->Brother->RotateByOnOBJCS(10, 0, 1, 0, last);
  EXPECT_EQ(Children(p), (std::vector<std::string>{"Mid", "First", "Last"}));
}

TEST_F(Transformations, OnObjcsOnTheRootEndsTheProgram) {
  const char text[] =
      "AddChild: Trying to add the Root object as a child.\n"
      "NULL object being manipulated.\nPress ENTER to finish.\n";
  KELTA_EXPECT_EXIT(root->ScaleByOnOBJCS(2, 2, 2, root), 1, text, Stdin::Text("\n"));
  KELTA_EXPECT_EXIT(root->TranslateByOnOBJCS(1, 0, 0, root), 1, text, Stdin::Closed());
}

// --- Points between frames --------------------------------------------------------

TEST_F(Transformations, PointsBetweenFrames) {
  BuildTree();
  const Kelta_CPoint p(0.5f, -1.5f, 2.0f);
  Kelta_CPoint r;
  // Into its own frame: unchanged.
  d->GetPointInOCS(p, &r, d);
  EXPECT_TRUE(PointNear(r, p, 1e-5f));
  // Into the parent's frame: the local matrix applied.
  d->GetPointInOCS(p, &r, b);
  EXPECT_TRUE(PointNear(r, Apply(d->LocalTransformationMatrix, p), 1e-5f));
  // There and back again, through an unrelated frame.
  Kelta_CPoint there, back;
  d->GetPointInOCS(p, &there, c);
  c->GetPointInOCS(there, &back, d);
  EXPECT_TRUE(PointNear(back, p, 1e-4f));
  // Both ends match the world placements.
  EXPECT_TRUE(PointNear(Apply(World(c).m, there), Apply(World(d).m, p), 1e-4f));
  EXPECT_TRUE(MatrixNear(c->GlobalTransformationMatrix, World(c).m, 0));
}

TEST_F(Transformations, PointIntoASingularFrameLeavesTheResult) {
  auto* o = Attach("O", root);
  auto* flat = Attach("Flat", root);
  flat->ScaleBy(0, 1, 1);
  Kelta_CPoint r(9, 8, 7);
  std::string out;
  const std::string err =
      CaptureStderr([&] { out = CaptureStdout([&] { o->GetPointInOCS(Kelta_CPoint(1, 1, 1), &r, flat); }); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "affine_matrix4_inverse: singular matrix\n");
  EXPECT_TRUE(PointNear(r, Kelta_CPoint(9, 8, 7), 0));
  // TranslateToOnOBJCS of a singular object therefore does not move it.
  EXPECT_EQ(CaptureStderr([&] { flat->TranslateToOnOBJCS(5, 5, 5, o); }), "affine_matrix4_inverse: singular matrix\n");
  EXPECT_TRUE(PointNear(Origin(Local(flat)), Kelta_CPoint(), 0));
}

TEST_F(Transformations, TranslateToPlacesAnUnrotatedObjectAtThePoint) {
  BuildTree();
  auto* o = Attach("O", b);
  o->SetLocalTransformationMatrixToIdentity();  // a pure translation below B
  o->TranslateBy(7, -7, 1);
  // In its parent's frame: the local translation becomes the point.
  o->TranslateToOnOBJCS(Kelta_CPoint(1, 2, 3), b);
  EXPECT_TRUE(PointNear(Origin(Local(o)), Kelta_CPoint(1, 2, 3), 1e-4f));
  // In another frame: its origin lands on that frame's point.
  o->TranslateToOnOBJCS(-2, 0.5f, 4, c);
  EXPECT_TRUE(PointNear(Origin(World(o)), Apply(World(c).m, Kelta_CPoint(-2, 0.5f, 4)), 1e-4f));
  // A rotated object moves by the point seen in its own frame, along its
  // parent's axes.
  o->SetLocalTransformationMatrixToIdentity();
  o->RotateBy(90, 0, 0, 1);
  o->TranslateToOnOBJCS(1, 0, 0, b);
  EXPECT_TRUE(PointNear(Origin(Local(o)), Kelta_CPoint(0, -1, 0), 1e-5f));
}

// --- Getters, resets and whole-graph updates ------------------------------------------

TEST_F(Transformations, GettersAndResets) {
  BuildTree();
  Mat m;
  d->GetLocalTransformationMatrix(m.m);
  EXPECT_TRUE(MatrixNear(m, Local(d), 0));
  d->GetGlobalTransformationMatrix(m.m);
  const Mat expected = ReferenceProduct(
      ReferenceProduct(ReferenceProduct(Local(d), Local(b)), Local(a)), Local(root));
  EXPECT_TRUE(MatrixNear(m, expected, 1e-5f));
  EXPECT_TRUE(MatrixNear(d->GlobalTransformationMatrix, m.m, 0));

  Mat l = Local(c);
  l.m[0][3] = 0.25f;  // the reset keeps the last column as it is
  Kelta_CopyMatrix(c->LocalTransformationMatrix, l.m);
  c->SetRotationMatrixToIdent();
  Mat kept = Identity();
  kept.m[0][3] = 0.25f;
  for (int j = 0; j < 3; ++j) kept.m[3][j] = l.m[3][j];
  EXPECT_TRUE(MatrixNear(Local(c), kept, 0));
  c->SetLocalTransformationMatrixToIdentity();
  EXPECT_TRUE(MatrixNear(Local(c), Identity(), 0));
}

TEST_F(Transformations, WholeGraphUpdateMatchesTheChainForEveryAttachedObject) {
  BuildTree();
  auto* freeObj = Make("Free");
  freeObj->TranslateBy(1, 1, 1);
  freeObj->GlobalTransformationMatrix[3][0] = 99;  // stale on purpose
  std::vector<Kelta_CGeometricObject*> attached{root, a, b, c, d};
  for (auto* o : attached) Kelta_SetIdentityMatrix(o->GlobalTransformationMatrix);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(100, 0, 0);  // the update starts from the identity anyway
  d->UpdateAllGlobalTransformationMatrix();
  for (auto* o : attached) {
    SCOPED_TRACE(o->Name);
    const Mat updated = [&] {
      Mat m;
      Kelta_CopyMatrix(m.m, o->GlobalTransformationMatrix);
      return m;
    }();
    o->CalculateGlobalTransformationMatrix();
    EXPECT_TRUE(MatrixNear(updated.m, o->GlobalTransformationMatrix, 1e-5f));
  }
  EXPECT_EQ(freeObj->GlobalTransformationMatrix[3][0], 99);
}

TEST_F(Transformations, UpdateAllMatricesStartsFromTheCurrentModelview) {
  BuildTree();
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0, 10, 0);
  // From C (A's first child): C, its later brother B, and B's child D, each
  // from the current modelview down; A and the root are left alone.
  Kelta_SetIdentityMatrix(a->GlobalTransformationMatrix);
  c->UpdateAllMatrices();
  const Mat view = Translation(0, 10, 0);
  EXPECT_TRUE(MatrixNear(c->GlobalTransformationMatrix, ReferenceProduct(Local(c), view).m, 1e-5f));
  EXPECT_TRUE(MatrixNear(b->GlobalTransformationMatrix, ReferenceProduct(Local(b), view).m, 1e-5f));
  EXPECT_TRUE(MatrixNear(d->GlobalTransformationMatrix,
                         ReferenceProduct(ReferenceProduct(Local(d), Local(b)), view).m, 1e-5f));
  EXPECT_TRUE(MatrixNear(a->GlobalTransformationMatrix, Identity().m, 0));
}

// --- OpenGL state -----------------------------------------------------------------------

TEST_F(Transformations, EveryOperationLeavesTheMatrixStacksAsFound) {
  struct Case {
    const char* name;
    std::function<void(Transformations*)> op;
  };
  const Case cases[] = {
      {"TranslateBy", [](auto* t) { t->d->TranslateBy(1, 2, 3); }},
      {"ScaleBy", [](auto* t) { t->d->ScaleBy(1, 2, 3); }},
      {"RotateBy", [](auto* t) { t->d->RotateBy(30, 1, 2, 3); }},
      {"TranslateByOnOBJCS", [](auto* t) { t->d->TranslateByOnOBJCS(1, 2, 3, t->c); }},
      {"ScaleByOnOBJCS", [](auto* t) { t->d->ScaleByOnOBJCS(1, 2, 3, t->c); }},
      {"RotateByOnOBJCS", [](auto* t) { t->d->RotateByOnOBJCS(30, 1, 2, 3, t->c); }},
      {"TranslateToOnOBJCS", [](auto* t) { t->d->TranslateToOnOBJCS(1, 2, 3, t->c); }},
      {"GetPointInOCS", [](auto* t) {
         Kelta_CPoint r;
         t->d->GetPointInOCS(Kelta_CPoint(1, 2, 3), &r, t->c);
       }},
      {"GetGlobalTransformationMatrix", [](auto* t) {
         float m[4][4];
         t->d->GetGlobalTransformationMatrix(m);
       }},
      {"CalculateGlobalTransformationMatrix", [](auto* t) { t->d->CalculateGlobalTransformationMatrix(); }},
      {"UpdateAllMatrices", [](auto* t) { t->a->UpdateAllMatrices(); }},
      {"UpdateAllGlobalTransformationMatrix", [](auto* t) { t->a->UpdateAllGlobalTransformationMatrix(); }},
      {"AddChild", [](auto* t) { t->c->AddChild(t->d); }},
      {"Remove to a new parent", [](auto* t) { t->b->Remove(t->c); }},
      {"Remove", [](auto* t) { t->a->Remove(nullptr); }},
      {"Render", [](auto*) { KELTA_ROOT_GRAPH->Render(); }},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    SetUp();
    BuildTree();
    DirtyMatrixStacks(GL_MODELVIEW);
    const GLMatrixState before = GLMatrixState::Read();
    cs.op(this);
    kelta_test::ExpectNoGLError(cs.name);
    EXPECT_TRUE(GLMatrixState::Read() == before);
  }
}

// Operations that need no particular matrix mode work in any of them.
TEST_F(Transformations, ProductBasedOperationsWorkInEveryMatrixMode) {
  for (GLenum mode : {GL_PROJECTION, GL_TEXTURE}) {
    SCOPED_TRACE(mode == GL_PROJECTION ? "projection" : "texture");
    SetUp();
    BuildTree();
    const Mat expected = World(d);
    const Mat oldLocal = Local(d);
    Kelta_SetIdentityMatrix(d->GlobalTransformationMatrix);
    DirtyMatrixStacks(mode);
    const GLMatrixState before = GLMatrixState::Read();
    d->CalculateGlobalTransformationMatrix();
    EXPECT_TRUE(MatrixNear(d->GlobalTransformationMatrix, expected.m, 1e-5f));
    ASSERT_EQ(c->AddChild(d), 1);
    EXPECT_TRUE(MatrixNear(World(d), expected, 1e-4f));
    EXPECT_FALSE(MatrixNear(Local(d), oldLocal, 1e-3f));
    EXPECT_TRUE(GLMatrixState::Read() == before);
  }
}
