// The geometric object and its tree: start-up and the guard, construction,
// AddChild and Remove with their refusals, the searches, Print and Render.
#include "Kelta_CGeometricObject.h"
#include "Kelta_CObjFromFile.h"
#include "Kelta_Init.h"

#include "KeltaTest.h"
#include "MatrixTestUtil.h"
#include "SceneGraphFixture.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace core_test;
using kelta_test::CaptureStderr;
using kelta_test::CaptureStdout;
using kelta_test::Stdin;

namespace {

// Compared as a whole with what Banner() returns, so a changed space, star or line break fails the
// start-up test.
const char kBanner[] =
    "***********************************************\n"
    "*                Kelta Toolkit                *\n"
    "***********************************************\n";

// Render callbacks that log which object ran, with the modelview matrix
// current at that moment.
struct DrawLog {
  // One callback run. The name is copied into a string and the matrix is read out at once, so an
  // entry stays valid after the tag or the OpenGL state it came from has changed.
  struct Call {
    std::string name;
    Mat modelview;
  };
  std::vector<Call> calls;
};
// Where LogCall and RecordingFileObject write. A render callback receives just its data pointer,
// which already carries the Tag, so the log has to be reached through a global. It does not own
// the log, and it must point to a live one before a graph using either of them is rendered, since
// both dereference it unchecked.
DrawLog* g_log = nullptr;

// The callback data LogCall expects: the name to log and the value to return. The scene object
// holds a plain pointer to it, so a tag must live as long as its object can still be rendered.
struct Tag {
  const char* name;
  int result;
};

// Logs the call, then hands back the tag's result, which the tests look for in
// GetRenderFunctionReturnValue(). The data must point to a Tag: an object given this callback
// needs SetRenderFunctionData before it is drawn.
int LogCall(void* data) {
  const Tag* tag = static_cast<const Tag*>(data);
  DrawLog::Call c{tag->name, {}};
  // OpenGL writes the translation to elements 12 to 14, which is where Mat keeps it (m[3][0] to
  // m[3][2]), so the logged matrix can be compared with Translation() and ReferenceProduct()
  // without transposing.
  glGetFloatv(GL_MODELVIEW_MATRIX, c.modelview.flat());
  g_log->calls.push_back(c);
  return tag->result;
}

// Reduces a log to its call order, so that one vector comparison checks the order of drawing and
// also that nothing was drawn twice or left out.
std::vector<std::string> Names(const DrawLog& log) {
  std::vector<std::string> n;
  for (const auto& c : log.calls) n.push_back(c.name);
  return n;
}

// A file object that records its Render calls and the modelview it saw.
class RecordingFileObject : public Kelta_CObjFromFile {
public:
  // Keeps the pointer, not a copy of the text, so the name has to outlive the object; the tests
  // pass string literals.
  explicit RecordingFileObject(const char* name) : name_(name) {}
  // Logs to the same place as LogCall, so callbacks and file objects appear in one sequence.
  // Unlike the callback it returns nothing, which is why drawing through it leaves an object's
  // stored return value alone.
  void Render() override {
    DrawLog::Call c{name_, {}};
    glGetFloatv(GL_MODELVIEW_MATRIX, c.modelview.flat());
    g_log->calls.push_back(c);
  }

private:
  const char* name_;
};

}  // namespace

// --- Start-up and the guard ------------------------------------------------------

TEST_F(SceneGraphTest, InitPrintsTheBannerAndCreatesTheRoot) {
  EXPECT_EQ(Banner(), kBanner);
  EXPECT_EQ(InitResult(), KELTA_ROOT_GRAPH);
  EXPECT_STREQ(root->Name, "KELTA_ROOT_GRAPH");
  EXPECT_EQ(KELTA_SCENE, nullptr);
  EXPECT_TRUE(MatrixNear(Local(root), Identity(), 0));
}

// The root-named object has to be constructible while no scene exists, because the root itself is
// made that way. The printed line shows that the first constructor returned, so the exit with code
// 1 comes from the second one.
TEST(SceneGraphBeforeInit, OnlyTheRootNameMayBeConstructed) {
  // The child process runs this from scratch: no Kelta_Init there.
  KELTA_EXPECT_EXIT(
      {
        Kelta_CGeometricObject early("KELTA_ROOT_GRAPH");
        std::printf("root-named object made, parent %s\n", early.Parent ? "set" : "none");
        Kelta_CGeometricObject figado("Figado");
      },
      1, "root-named object made, parent none\n>>>>>>NULL SCENE GRAPH!!\n", Stdin::Closed());
}

// The object passed is valid, so it is the absent root that ends the program. That path has its
// own message and reads no input, unlike the path for a null object.
TEST(SceneGraphBeforeInit, GuardEndsTheProgramWithoutReadingInput) {
  // Input is there, but the guard must not wait for it.
  KELTA_EXPECT_EXIT(
      {
        Kelta_CGeometricObject early("KELTA_ROOT_GRAPH");
        Kelta_CGeometricObject::TestNullSceneGraph(&early);
      },
      1, ">>>>>>NULL SCENE GRAPH!!\n", Stdin::Text("x"));
}

// Here the fixture has already created the root, so the null argument is the one thing left for
// the guard to object to. The child process must exit with code 1 both when a character can be
// read and when reading meets end of input.
TEST_F(SceneGraphTest, NullObjectEndsTheProgramAfterOneCharacterOfInput) {
  const char text[] = "NULL object being manipulated.\nPress ENTER to finish.\n";
  KELTA_EXPECT_EXIT(Kelta_CGeometricObject::TestNullSceneGraph(nullptr), 1, text, Stdin::Text("\n"));
  // With standard input closed it must not hang.
  KELTA_EXPECT_EXIT(Kelta_CGeometricObject::TestNullSceneGraph(nullptr), 1, text, Stdin::Closed());
}

// A guard that objected would end the whole test program, so reaching SUCCEED is the check.
TEST_F(SceneGraphTest, GuardReturnsForAValidObject) {
  Kelta_CGeometricObject::TestNullSceneGraph(root);
  SUCCEED();
}

// --- Construction ------------------------------------------------------------------

TEST_F(SceneGraphTest, NewObjectIsFreeWithDefaults) {
  char name[] = "Figado";
  auto* o = Make(name);
  name[0] = 'X';  // the object keeps its own copy
  EXPECT_STREQ(o->Name, "Figado");
  EXPECT_NE(o->Name, name);
  // A new object names the root as its parent although the root does not list it as a child, as
  // the next check shows. GetParent() therefore does not tell whether an object is attached; the
  // parent's child list does.
  EXPECT_EQ(o->GetParent(), root);
  EXPECT_EQ(root->GetFirstChild(), nullptr);
  EXPECT_EQ(o->GetFirstChild(), nullptr);
  EXPECT_EQ(o->GetBrother(), nullptr);
  EXPECT_EQ(o->GetPreviousBrother(), nullptr);
  EXPECT_EQ(o->IsVisible(), 1);
  EXPECT_EQ(o->GetRenderFunction(), nullptr);
  EXPECT_EQ(o->RenderFunctionData, nullptr);
  EXPECT_EQ(o->GetRenderFunctionReturnValue(), 0);
  EXPECT_EQ(o->ObjFromFile, nullptr);
  EXPECT_TRUE(MatrixNear(o->LocalTransformationMatrix, Identity().m, 0));
  EXPECT_TRUE(MatrixNear(o->GlobalTransformationMatrix, Identity().m, 0));

  Kelta_CObjFromFile file;
  EXPECT_EQ(Make("withFile", &file)->ObjFromFile, &file);
  // The cast gives the null pointer a type. A bare nullptr could stand for a file object or for a
  // render callback.
  EXPECT_EQ(Make("withNullFile", static_cast<Kelta_CObjFromFile*>(nullptr))->ObjFromFile, nullptr);
  auto* cb = Make("withCallback", LogCall);
  EXPECT_EQ(cb->GetRenderFunction(), &LogCall);
  EXPECT_EQ(cb->ObjFromFile, nullptr);
}

// Rendering walks the child lists down from the root. This object has a callback and names the
// root as its parent, but it is in no child list, so the walk does not reach it.
TEST_F(SceneGraphTest, FreeObjectIsNotDrawn) {
  DrawLog log;
  g_log = &log;
  Tag tag{"free", 1};
  auto* o = Make("free", LogCall);
  o->SetRenderFunctionData(&tag);
  root->Render();
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(SceneGraphTest, EmptyNameIsAnEmptyStringThatPrintsAndIsFound) {
  auto* o = Attach("", root);
  ASSERT_NE(o->Name, nullptr);
  EXPECT_STREQ(o->Name, "");
  EXPECT_EQ(CaptureStdout([&] { o->Print(); }), "Name: \n\tParent: KELTA_ROOT_GRAPH\n");
  char empty[] = "";
  EXPECT_EQ(root->FindChildObject(empty), o);
}

// --- AddChild -------------------------------------------------------------------

TEST_F(SceneGraphTest, NewChildrenEnterAtTheHead) {
  // Each AddChild puts the newcomer in front: A, then B A, then C B A. Brother leads towards the
  // older children and PreviousBrother back towards the newer ones, so B is both C's brother and
  // A's previous brother.
  auto* p = Attach("P", root);
  auto* a = Attach("A", p);
  auto* b = Attach("B", p);
  auto* c = Attach("C", p);
  EXPECT_EQ(Children(p), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(p->GetFirstChild(), c);
  EXPECT_EQ(c->GetBrother(), b);
  EXPECT_EQ(a->GetPreviousBrother(), b);
  // "CHILD:" is printed once on going down a level, not once for each child, and the root's entry
  // has no Parent line.
  EXPECT_EQ(CaptureStdout([&] { root->Print(); }),
            "Name: KELTA_ROOT_GRAPH\n"
            "CHILD:\n"
            "Name: P\n\tParent: KELTA_ROOT_GRAPH\n"
            "CHILD:\n"
            "Name: C\n\tParent: P\n"
            "Name: B\n\tParent: P\n"
            "Name: A\n\tParent: P\n");
}

TEST_F(SceneGraphTest, ReaddingAChildMovesItToTheHeadInPlace) {
  auto* p = Attach("P", root);
  // The parent is moved and turned before A is attached. With an identity parent, a re-add that
  // applied the parent's transformation a second time would go unnoticed.
  p->TranslateBy(5, 0, 0);
  p->RotateBy(30, 0, 0, 1);
  auto* a = Attach("A", p);
  a->TranslateBy(1, 2, 3);
  Attach("B", p);
  Attach("C", p);
  const Mat local = Local(a);
  const Mat world = World(a);
  EXPECT_EQ(p->AddChild(a), 1);
  EXPECT_EQ(Children(p), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_TRUE(MatrixNear(Local(a), local, 1e-5f));
  EXPECT_TRUE(MatrixNear(World(a), world, 1e-5f));
}

TEST_F(SceneGraphTest, ReparentingKeepsWorldPlacementAndReplacesLocal) {
  auto* from = Attach("From", root);
  from->TranslateBy(-4, 1, 0);
  auto* to = Attach("To", root);
  to->TranslateBy(10, -3, 7);
  to->RotateBy(90, 0, 0, 1);
  to->ScaleBy(2, 2, 2);
  auto* kid = Attach("Kid", from);
  kid->TranslateBy(1, 1, 1);
  kid->RotateBy(45, 1, 0, 0);
  auto* grandkid = Attach("Grandkid", kid);
  grandkid->TranslateBy(0, 3, 0);
  // Taken before the move because AddChild replaces the local matrix. The world matrix is the
  // local one times those of the ancestors, so keeping the world placement under a different
  // parent requires a new local matrix.
  const Mat world = World(kid), localBefore = Local(kid), grandWorld = World(grandkid);

  const std::string err = CaptureStderr([&] { EXPECT_EQ(to->AddChild(kid), 1); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(kid->GetParent(), to);
  EXPECT_EQ(from->GetFirstChild(), nullptr);
  EXPECT_TRUE(MatrixNear(kid->GlobalTransformationMatrix, world.m, 1e-5f));
  EXPECT_TRUE(MatrixNear(World(kid), world, 1e-4f));
  // The two parents are placed differently, so an unchanged local matrix would mean that the kid
  // had moved in the world.
  EXPECT_FALSE(MatrixNear(Local(kid), localBefore, 1e-3f));
  // The subtree comes along unchanged.
  EXPECT_TRUE(MatrixNear(World(grandkid), grandWorld, 1e-4f));
  EXPECT_EQ(Children(kid), (std::vector<std::string>{"Grandkid"}));
}

TEST_F(SceneGraphTest, FreeObjectKeepsItsLocalMatrixBelowAnUntransformedParent) {
  auto* p = Attach("P", root);
  auto* o = Make("O");
  o->TranslateBy(0, -300, 0);
  o->ScaleBy(1500, 10, 1500);
  const Mat local = Local(o);
  ASSERT_EQ(p->AddChild(o), 1);
  // The tolerance is 0 because both the old parent, the root, and the new one are identity here:
  // going through the world matrix and back must not round even the large scale factors.
  EXPECT_TRUE(MatrixNear(Local(o), local, 0));
}

// Every refusal of AddChild: exact message, result 0, nothing changed.
TEST_F(SceneGraphTest, AddChildRefusals) {
  // The situation is built by a function, not stored as objects, because the loop calls SetUp()
  // before each case and the objects have to belong to that fresh graph.
  struct Case {
    const char* name;
    // Builds the situation; returns the (parent, child) to try.
    std::function<std::pair<Kelta_CGeometricObject*, Kelta_CGeometricObject*>()> setup;
    const char* message;
    const char* err;
  };
  const Case cases[] = {
      {"null child", [&] { return std::make_pair(Attach("P", root), static_cast<Kelta_CGeometricObject*>(nullptr)); },
       "AddChild: NULL object to add.\n", ""},
      {"the root", [&] { return std::make_pair(Attach("P", root), root); },
       "AddChild: Trying to add the Root object as a child.\n", ""},
      {"itself", [&] {
         auto* p = Attach("P", root);
         return std::make_pair(p, p);
       },
       "AddChild: Parent and child are the same.\n", ""},
      {"parent below the child", [&] {
         // The tree is C, Mid, P from the top down. Putting C below P would close the ring P, Mid,
         // C, P, and a walk along the parent links would not end.
         auto* c = Attach("C", root);
         auto* mid = Attach("Mid", c);
         return std::make_pair(Attach("P", mid), c);
       },
       "AddChild: Circular reference ! P is a child of C.\n", ""},
      {"another object with the parent's name below the child", [&] {
         // Two different objects are named P: one below C, and the one passed, which hangs from
         // the root. No ring would arise, yet the call is refused, because the search of C's
         // subtree goes by name. Names therefore matter to AddChild, not just to the searches.
         auto* c = Attach("C", root);
         Attach("P", c);
         return std::make_pair(Attach("P", root), c);
       },
       "AddChild: Circular reference ! P is a child of C.\n", ""},
      // A detached object still names its former parent: attaching that
      // parent below it would make the parent links circular.
      {"parent detached from below the child", [&] {
         auto* c = Attach("C", root);
         auto* p = Attach("P", c);
         EXPECT_EQ(p->Remove(nullptr), 1);
         return std::make_pair(p, c);
       },
       "AddChild: Circular reference ! P is a child of C.\n", ""},
      {"child without a parent", [&] {
         auto* c = Make("Orphan");
         // Set by hand, since a newly made object already names the root as its parent.
         c->Parent = nullptr;
         return std::make_pair(Attach("P", root), c);
       },
       "AddChild: The object to be added has a NULL parent!\n", ""},
      {"singular parent", [&] {
         auto* p = Attach("P", root);
         // A factor of 0 on one axis makes the determinant 1 * 0 * 1 = 0. AddChild needs the
         // inverse of the new parent's transformation to work out the child's local matrix, so it
         // has to refuse.
         p->ScaleBy(1, 0, 1);
         auto* c = Attach("C", root);
         c->TranslateBy(1, 2, 3);
         return std::make_pair(p, c);
       },
       "AddChild: The new parent's transformation is singular; C not added.\n",
       "affine_matrix4_inverse: singular matrix\n"},
      {"parent below a singular ancestor", [&] {
         auto* g = Attach("G", root);
         auto* p = Attach("P", g);
         // P's own matrix stays identity; the zeros come from G above it. The case shows that
         // AddChild inverts the parent's accumulated transformation and not just its local one.
         g->ScaleBy(0, 0, 0);
         return std::make_pair(p, Attach("C", root));
       },
       "AddChild: The new parent's transformation is singular; C not added.\n",
       "affine_matrix4_inverse: singular matrix\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto [parent, child] = c.setup();
    // The snapshot covers the root, both objects of the attempt and the root's direct children, so
    // a link altered in a neighbour is noticed too. It is taken after the setup, whose own changes
    // must not count.
    std::vector<Kelta_CGeometricObject*> all{root, parent};
    if (child) all.push_back(child);
    for (auto* o = root->FirstChild; o; o = o->Brother) all.push_back(o);
    const GraphSnapshot before = GraphSnapshot::Of(all);
    // Starts at a value AddChild is not expected to return, so that the 0 checked below must have
    // come from the call.
    int result = -1;
    std::string out;
    const std::string err = CaptureStderr([&] { out = CaptureStdout([&] { result = parent->AddChild(child); }); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(err, c.err);
    EXPECT_TRUE(before.Unchanged());
  }
}

// --- Remove ----------------------------------------------------------------------------

TEST_F(SceneGraphTest, RemovingAChildJoinsItsNeighbours) {
  auto* p = Attach("P", root);
  auto* a = Attach("A", p);
  auto* b = Attach("B", p);
  auto* c = Attach("C", p);
  auto* d = Attach("D", p);  // list: D C B A
  EXPECT_EQ(c->Remove(nullptr), 1);  // middle
  EXPECT_EQ(Children(p), (std::vector<std::string>{"D", "B", "A"}));
  EXPECT_EQ(d->GetBrother(), b);
  EXPECT_EQ(b->GetPreviousBrother(), d);
  EXPECT_EQ(d->Remove(nullptr), 1);  // first
  EXPECT_EQ(p->GetFirstChild(), b);
  EXPECT_EQ(b->GetPreviousBrother(), nullptr);
  EXPECT_EQ(a->Remove(nullptr), 1);  // last
  EXPECT_EQ(Children(p), (std::vector<std::string>{"B"}));
  EXPECT_EQ(b->GetBrother(), nullptr);
  // Remove clears the links to the brothers but leaves Parent as it was: a detached object goes on
  // naming its former parent. The circular-reference cases of AddChild and Remove depend on this.
  for (auto* o : {a, c, d}) {
    EXPECT_EQ(o->GetParent(), p) << o->Name;
    EXPECT_EQ(o->GetBrother(), nullptr) << o->Name;
    EXPECT_EQ(o->GetPreviousBrother(), nullptr) << o->Name;
  }
  // A removed object can be attached again.
  EXPECT_EQ(p->AddChild(c), 1);
  EXPECT_EQ(Children(p), (std::vector<std::string>{"C", "B"}));
}

TEST_F(SceneGraphTest, RemoveWithoutNewParentTakesTheSubtreeApart) {
  auto* p = Attach("P", root);
  auto* sibling = Attach("Sibling", root);
  auto* o = Attach("O", p);
  auto* c1 = Attach("c1", o);
  auto* c2 = Attach("c2", o);
  auto* g1 = Attach("g1", c1);
  auto* g2 = Attach("g2", c1);
  auto* gg = Attach("gg", g2);
  EXPECT_EQ(o->Remove(nullptr), 1);
  EXPECT_EQ(p->GetFirstChild(), nullptr);
  EXPECT_EQ(Children(root), (std::vector<std::string>{"Sibling", "P"}));
  EXPECT_EQ(o->GetFirstChild(), nullptr);
  // With no new parent given, the whole subtree is split into single objects: gg, three levels
  // below O, loses its place under g2 just as c1 loses its place under O. Each still names the
  // parent it had.
  const std::vector<std::pair<Kelta_CGeometricObject*, Kelta_CGeometricObject*>> formerParent = {
      {o, p}, {c1, o}, {c2, o}, {g1, c1}, {g2, c1}, {gg, g2}};
  for (auto [obj, parent] : formerParent) {
    EXPECT_EQ(obj->GetBrother(), nullptr) << obj->Name;
    EXPECT_EQ(obj->GetPreviousBrother(), nullptr) << obj->Name;
    EXPECT_EQ(obj->GetFirstChild(), nullptr) << obj->Name;
    EXPECT_EQ(obj->GetParent(), parent) << obj->Name;
  }
  EXPECT_EQ(sibling->GetBrother(), p);
}

TEST_F(SceneGraphTest, RemoveHandsChildrenToTheNewParentInPlace) {
  auto* o = Attach("O", root);
  o->TranslateBy(3, 0, 0);
  o->RotateBy(60, 0, 1, 0);
  auto* c1 = Attach("c1", o);
  auto* c2 = Attach("c2", o);
  auto* c3 = Attach("c3", o);
  c1->TranslateBy(1, 0, 0);
  c2->TranslateBy(0, 1, 0);
  c3->ScaleBy(2, 3, 4);
  auto* p = Attach("P", root);
  p->TranslateBy(0, 0, -5);
  p->RotateBy(-20, 1, 1, 0);
  Attach("old", p);
  const Mat w1 = World(c1), w2 = World(c2), w3 = World(c3);
  // o's list is c3 c2 c1.
  EXPECT_EQ(o->Remove(p), 1);
  // AddChild inserts at the head, so the result shows the order of the moves. Starting from "old",
  // c2 goes in, then c1, and c3, the first child of o, comes last: c2 old, c1 c2 old, c3 c1 c2
  // old. Code that relies on the order of brothers must not expect o's order c3 c2 c1 to survive.
  EXPECT_EQ(Children(p), (std::vector<std::string>{"c3", "c1", "c2", "old"}));
  EXPECT_EQ(o->GetFirstChild(), nullptr);
  EXPECT_EQ(o->GetParent(), root);
  EXPECT_EQ(Children(root), (std::vector<std::string>{"P"}));
  EXPECT_TRUE(MatrixNear(World(c1), w1, 1e-4f));
  EXPECT_TRUE(MatrixNear(World(c2), w2, 1e-4f));
  EXPECT_TRUE(MatrixNear(World(c3), w3, 1e-4f));
}

TEST_F(SceneGraphTest, RemoveRefusals) {
  // The setup receives o because several cases pick the new parent from inside its subtree. With
  // o's list b a and g below a, FirstChild is b, FirstChild->Brother is a, and the FirstChild of
  // that is g.
  struct Case {
    const char* name;
    // Builds the situation below o; returns the new parent to pass.
    std::function<Kelta_CGeometricObject*(Kelta_CGeometricObject* o)> setup;
    const char* message;
    const char* err;
  };
  // Remove is all or nothing. With a second object named g as the new parent, b could move but a
  // could not, because a already has a g below it; the unchanged snapshot requires that b stays
  // too. With a singular parent no child can move, and the single AddChild message names b, the
  // first in the list.
  const Case cases[] = {
      {"itself", [](Kelta_CGeometricObject* o) { return o; },
       "Remove: \"Myself\" and \"NewParentForChildren\" are the same.\n", ""},
      {"a child", [](Kelta_CGeometricObject* o) { return o->FirstChild; },
       "Remove: b lies inside the subtree of O; nothing removed.\n", ""},
      {"a grandchild", [](Kelta_CGeometricObject* o) { return o->FirstChild->Brother->FirstChild; },
       "Remove: g lies inside the subtree of O; nothing removed.\n", ""},
      {"a parent one child cannot take", [this](Kelta_CGeometricObject*) { return Attach("g", root); },
       "AddChild: Circular reference ! g is a child of a.\n"
       "Remove: g cannot take the children of O; nothing removed.\n",
       ""},
      // g, detached, still names a as its parent: moving a below g would
      // make the parent links circular.
      {"a parent detached from below a child", [](Kelta_CGeometricObject* o) {
         auto* g = o->FirstChild->Brother->FirstChild;
         EXPECT_EQ(g->Remove(nullptr), 1);
         return g;
       },
       "AddChild: Circular reference ! g is a child of a.\n"
       "Remove: g cannot take the children of O; nothing removed.\n",
       ""},
      {"a singular parent", [this](Kelta_CGeometricObject*) {
         auto* p = Attach("P", root);
         p->ScaleBy(0, 1, 1);
         return p;
       },
       "AddChild: The new parent's transformation is singular; b not added.\n"
       "Remove: P cannot take the children of O; nothing removed.\n",
       "affine_matrix4_inverse: singular matrix\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto* o = Attach("O", root);
    auto* a = Attach("a", o);
    auto* g = Attach("g", a);
    auto* b = Attach("b", o);  // o: b a; a: g
    Kelta_CGeometricObject* newParent = c.setup(o);
    // Taken after the setup, because one case detaches g and others attach a new object, and those
    // changes are not Remove's.
    const GraphSnapshot before = GraphSnapshot::Of({root, o, a, b, g, newParent});
    int result = -1;
    std::string out;
    const std::string err = CaptureStderr([&] { out = CaptureStdout([&] { result = o->Remove(newParent); }); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(err, c.err);
    EXPECT_TRUE(before.Unchanged());
  }
}

// --- Destruction ---------------------------------------------------------------------

// Destroying an object takes it out of the graph: its brothers close ranks,
// its children leave with it but keep their subtrees, detached below its
// parent, and so do the detached objects that still named it.
TEST_F(SceneGraphTest, DestroyingAnObjectTakesItOutOfTheGraph) {
  auto* p = Attach("P", root);
  p->TranslateBy(0, 5, 0);
  auto* c1 = Attach("C1", p);
  // Held by a unique_ptr instead of being made with Make, so that the test itself decides when the
  // object is destroyed.
  auto o = std::make_unique<Kelta_CGeometricObject>("O");
  ASSERT_EQ(p->AddChild(o.get()), 1);
  auto* c3 = Attach("C3", p);  // list: C3 O C1
  o->TranslateBy(1, 2, 3);
  auto* g = Attach("G", o.get());
  auto* gg = Attach("GG", g);
  g->RotateBy(30, 0, 0, 1);
  // R is in no child list of O, so walking O's children would not find it. Its parent link must
  // still be redirected to P when O goes, or it would point to a destroyed object.
  auto* r = Attach("R", o.get());
  ASSERT_EQ(r->Remove(nullptr), 1);  // detached, still naming O
  const Mat gLocal = Local(g);

  o.reset();
  EXPECT_EQ(Children(p), (std::vector<std::string>{"C3", "C1"}));
  EXPECT_EQ(c3->GetBrother(), c1);
  EXPECT_EQ(c1->GetPreviousBrother(), c3);
  EXPECT_EQ(g->GetParent(), p);
  EXPECT_EQ(g->GetBrother(), nullptr);
  EXPECT_EQ(g->GetPreviousBrother(), nullptr);
  EXPECT_EQ(Children(g), std::vector<std::string>{"GG"});
  EXPECT_EQ(gg->GetParent(), g);
  // The local matrix is kept, so G moves in the world: its origin was at (1, 7, 3), O's (1, 2, 3)
  // plus P's (0, 5, 0), and is at (0, 5, 0) once O is gone. This differs from Remove with a new
  // parent, which keeps the world placement.
  EXPECT_TRUE(MatrixNear(Local(g), gLocal, 0));
  EXPECT_EQ(r->GetParent(), p);
  char gName[] = "G";
  EXPECT_EQ(root->FindChildObject(gName), nullptr) << "a detached child is not drawn";
  // Its global matrix is now taken in P's frame, and it can be attached again.
  EXPECT_TRUE(MatrixNear(World(g), ReferenceProduct(gLocal, Local(p)), 1e-6f));
  EXPECT_EQ(p->AddChild(g), 1);
  EXPECT_EQ(Children(p), (std::vector<std::string>{"G", "C3", "C1"}));
}

// Whatever the order in which a graph's objects are destroyed, every link
// left always leads to a live object (the sanitizer build checks every
// step), and the root's graph can be drawn and printed in between.
TEST_F(SceneGraphTest, ObjectsMayBeDestroyedInAnyOrder) {
  // The first order destroys parents before their children, the second is its exact reverse, and
  // the third mixes the two, for instance A before P but P before B. All three name the same nine
  // objects, so the map is empty at the end of each round.
  const std::vector<std::string> orders[] = {
      {"P", "A", "A1", "G", "A2", "B", "R", "RC", "F"},
      {"F", "RC", "R", "B", "A2", "G", "A1", "A", "P"},
      {"A", "RC", "P", "G", "R", "F", "B", "A1", "A2"},
  };
  for (const auto& order : orders) {
    SetUp();
    std::map<std::string, std::unique_ptr<Kelta_CGeometricObject>> live;
    // Makes an object owned by the map, so that erasing its name destroys it. A null parent leaves
    // it free, which means that it still names the root.
    auto add = [&](const char* name, Kelta_CGeometricObject* parent) {
      live[name] = std::make_unique<Kelta_CGeometricObject>(name);
      if (parent) {
        EXPECT_EQ(parent->AddChild(live[name].get()), 1) << name;
      }
      return live[name].get();
    };
    auto* pp = add("P", root);
    auto* a = add("A", pp);
    add("B", pp);
    add("A2", a);
    add("G", add("A1", a));
    auto* r = add("R", a);
    add("RC", r);
    ASSERT_EQ(r->Remove(nullptr), 1);  // R and RC detached, naming A and R
    add("F", nullptr);                 // free, naming the root
    for (const std::string& name : order) {
      SCOPED_TRACE("after destroying " + name);
      live.erase(name);
      // Compares addresses and does not dereference the pointer, so it can be asked about a link
      // that may be stale. The root is tested separately because the map does not own it.
      auto alive = [&](const Kelta_CGeometricObject* o) {
        if (o == root) return true;
        for (const auto& entry : live)
          if (entry.second.get() == o) return true;
        return false;
      };
      for (const auto& entry : live) {
        Kelta_CGeometricObject* o = entry.second.get();
        EXPECT_TRUE(alive(o->Parent)) << o->Name;
        for (Kelta_CGeometricObject* c : {o->FirstChild, o->Brother, o->PreviousBrother})
          EXPECT_TRUE(!c || alive(c)) << o->Name;
        Children(o);  // checks the back links
        EXPECT_TRUE(AllFinite(World(o).m)) << o->Name;
      }
      Children(root);
      // None of these objects has a callback or a file object, so nothing is drawn; the call
      // matters for the walk over the remaining links.
      root->Render();
      CaptureStdout([&] { root->Print(); });
    }
  }
}

// Deleting the root clears the global pointer and the parent link of its child. The later
// TranslateBy then meets the guard and ends the program with code 1, which is why the whole
// sequence runs in a child process.
TEST_F(SceneGraphTest, DestroyingTheRootEndsTheGraph) {
  KELTA_EXPECT_EXIT(
      {
        auto* c = Attach("C", root);
        delete KELTA_ROOT_GRAPH;
        std::printf("root %s, parent %s\n", KELTA_ROOT_GRAPH ? "kept" : "cleared", c->Parent ? "kept" : "cleared");
        c->TranslateBy(1, 0, 0);
      },
      1, "root cleared, parent cleared\n>>>>>>NULL SCENE GRAPH!!\n", Stdin::Closed());
}

// --- Search ------------------------------------------------------------------------------

TEST_F(SceneGraphTest, SearchesAreDepthFirstExactAndExcludeTheStart) {
  auto* p = Attach("P", root);
  auto* q = Attach("Q", root);      // root: Q P
  auto* deep = Attach("X", q);
  Attach("x", q);                   // case differs
  auto* qq = Attach("QQ", q);       // Q: QQ x X
  auto* deeper = Attach("X", qq);   // first X in depth-first order
  Attach("X", p);                   // after Q and its subtree
  char x[] = "X", pName[] = "P", missing[] = "Y", lower[] = "x";
  // The search goes down before it goes sideways: Q, QQ, then the X below QQ. That one is found
  // ahead of the X directly below Q, although it lies deeper, because QQ was attached last and so
  // heads Q's list.
  EXPECT_EQ(root->FindChildObject(x), deeper);
  EXPECT_EQ(q->FindObjectAux(x), deeper);
  EXPECT_EQ(qq->FindChildObject(x), deeper);
  // FindObjectAux tests the object it is called on and then goes on to its subtree and later
  // brothers, while FindChildObject starts with the children. The same name therefore gives deep
  // here and null on the next line.
  EXPECT_EQ(deep->FindObjectAux(x), deep);
  EXPECT_EQ(deep->FindChildObject(x), nullptr);  // never the object itself
  EXPECT_EQ(root->FindChildObject(pName), p);
  EXPECT_EQ(p->FindObjectAux(pName), p);
  EXPECT_EQ(p->FindChildObject(pName), nullptr);
  EXPECT_EQ(root->FindChildObject(missing), nullptr);
  EXPECT_STREQ(root->FindChildObject(lower)->Name, "x");
  // Later brothers are searched, earlier ones are not.
  char qName[] = "Q";
  // The root's list is Q P. Going forward from P there is nothing left, whereas Q reaches P as its
  // later brother.
  EXPECT_EQ(p->FindObjectAux(qName), nullptr);
  EXPECT_EQ(q->FindObjectAux(pName), p);
}

// --- Print -----------------------------------------------------------------------------

TEST_F(SceneGraphTest, PrintsTheViewersGraph) {
  auto* piso = Make("Piso");
  auto* figado = Make("Figado");
  auto* veias = Make("Veias");
  auto* parenquima = Make("Parenquima");
  // The subtree is put together while Figado is still free and comes along when Figado is
  // attached. Piso is attached last and is therefore printed first.
  ASSERT_EQ(figado->AddChild(veias), 1);
  ASSERT_EQ(figado->AddChild(parenquima), 1);
  ASSERT_EQ(root->AddChild(figado), 1);
  ASSERT_EQ(root->AddChild(piso), 1);
  EXPECT_EQ(CaptureStdout([&] { root->Print(); }),
            "Name: KELTA_ROOT_GRAPH\n"
            "CHILD:\n"
            "Name: Piso\n\tParent: KELTA_ROOT_GRAPH\n"
            "Name: Figado\n\tParent: KELTA_ROOT_GRAPH\n"
            "CHILD:\n"
            "Name: Parenquima\n\tParent: Figado\n"
            "Name: Veias\n\tParent: Figado\n");
  // Printing starts at any object and goes on with its later brothers.
  EXPECT_EQ(CaptureStdout([&] { parenquima->Print(); }),
            "Name: Parenquima\n\tParent: Figado\nName: Veias\n\tParent: Figado\n");
}

// --- Render -------------------------------------------------------------------------------

class SceneGraphRender : public SceneGraphTest {
protected:
  void SetUp() override {
    SceneGraphTest::SetUp();
    // The callbacks need a valid log before the first Render. TearDown clears the pointer again
    // because the log is a member and goes away with the fixture.
    g_log = &log;
  }
  void TearDown() override { g_log = nullptr; }
  // Makes an object that logs its name when drawn, and attaches it at the head of the parent's
  // list. The object keeps a plain pointer to its tag, so each tag has its own allocation: tags
  // stored directly in the vector would move when it grows.
  Kelta_CGeometricObject* Drawn(const char* name, Kelta_CGeometricObject* parent, int result = 1) {
    tags_.push_back(std::make_unique<Tag>(Tag{name, result}));
    auto* o = Make(name, LogCall);
    o->SetRenderFunctionData(tags_.back().get());
    EXPECT_EQ(parent->AddChild(o), 1);
    return o;
  }
  DrawLog log;

private:
  std::vector<std::unique_ptr<Tag>> tags_;
};

TEST_F(SceneGraphRender, DrawsDepthFirstInListOrderEachInItsFrame) {
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0, 0, -50);  // the caller's view
  // Read back from OpenGL, so that it includes whatever was current before the translation as
  // well.
  const Mat view = [] {
    Mat m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.flat());
    return m;
  }();
  auto* a = Drawn("A", root);
  auto* b = Drawn("B", root);        // root: B A
  auto* b1 = Drawn("B1", b);
  auto* b2 = Drawn("B2", b);         // B: B2 B1
  auto* a1 = Drawn("A1", a);
  a->TranslateBy(1, 0, 0);
  b->RotateBy(90, 0, 0, 1);
  b1->TranslateBy(0, 2, 0);
  b2->ScaleBy(3, 3, 3);
  a1->TranslateBy(0, 0, 4);
  root->TranslateBy(0, 5, 0);
  Drawn("R", root)->SetVisibility(0);  // not drawn at all
  // The root comes from the fixture and not from Drawn, so its callback and tag are set by hand.
  root->RenderFunction = LogCall;
  Tag rootTag{"root", 7};
  root->SetRenderFunctionData(&rootTag);

  const GLMatrixState before = GLMatrixState::Read();
  root->Render();
  EXPECT_TRUE(GLMatrixState::Read() == before);
  kelta_test::ExpectNoGLError("Render");
  // The root's list is R B A, and R is invisible and has no children, so it leaves no trace. An
  // object is logged before its children, and its whole subtree before its next brother.
  ASSERT_EQ(Names(log), (std::vector<std::string>{"root", "B", "B2", "B1", "A", "A1"}));
  // Each callback sees the view times the local matrices from the root down.
  for (const auto& call : log.calls) {
    SCOPED_TRACE(call.name);
    // FindChildObject takes a writable char pointer, which c_str() does not give, hence the copy.
    // The root is handled apart on the next line because the search leaves out its starting
    // object.
    char name[16];
    std::snprintf(name, sizeof name, "%s", call.name.c_str());
    auto* o = call.name == "root" ? root : root->FindChildObject(name);
    ASSERT_NE(o, nullptr);
    // The left factor applies first: from object to world, then to the view. A1's origin goes to
    // (1, 0, 4) + (0, 5, 0) = (1, 5, 4) in the world and, if the view is just the translation by
    // -50, to (1, 5, -46) for its callback.
    EXPECT_TRUE(MatrixNear(call.modelview, ReferenceProduct(World(o), view), 1e-4f));
  }
  EXPECT_EQ(root->GetRenderFunctionReturnValue(), 7);
}

TEST_F(SceneGraphRender, InvisibleObjectsStillDrawTheirChildrenInTheirFrame) {
  auto* hidden = Drawn("Hidden", root);
  auto* kid = Drawn("Kid", hidden);
  // Moving the parent afterwards leaves the kid's local matrix alone, so the kid is drawn at (7,
  // 0, 0) + (0, 1, 0) = (7, 1, 0). Had Hidden been moved before the kid was attached, AddChild
  // would have kept the kid's world placement and the result would be (0, 1, 0).
  hidden->TranslateBy(7, 0, 0);  // after attaching: the kid moves along
  kid->TranslateBy(0, 1, 0);
  hidden->SetVisibility(0);
  EXPECT_EQ(hidden->IsVisible(), 0);
  root->Render();
  ASSERT_EQ(Names(log), (std::vector<std::string>{"Kid"}));
  EXPECT_TRUE(MatrixNear(log.calls[0].modelview, Translation(7, 1, 0), 1e-6f));
  hidden->SetVisibility(1);
  log.calls.clear();
  root->Render();
  EXPECT_EQ(Names(log), (std::vector<std::string>{"Hidden", "Kid"}));
}

TEST_F(SceneGraphRender, CallbackWinsOverFileObjectAndKeepsItsLastResult) {
  RecordingFileObject file("file");
  auto* o = Drawn("O", root, 5);
  // The object now has both ways of drawing. Just "O" may appear in the log: the file object is a
  // fallback for when there is no callback, not an addition to it.
  o->ObjFromFile = &file;
  root->Render();
  EXPECT_EQ(Names(log), (std::vector<std::string>{"O"}));
  EXPECT_EQ(o->GetRenderFunctionReturnValue(), 5);
  // Invisible: the callback does not run and its last result stays.
  o->RenderFunctionReturnValue = 9;
  o->SetVisibility(0);
  log.calls.clear();
  root->Render();
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(o->GetRenderFunctionReturnValue(), 9);
  // Without a callback the file object draws, in the object's frame.
  o->SetVisibility(1);
  o->TranslateBy(0, 0, -2);
  // Clears the callback alone; the file object stays attached and takes over at the next Render.
  // As it returns no value, the 9 set above is still there at the end.
  o->SetRenderFunction(nullptr);
  EXPECT_EQ(o->ObjFromFile, &file);
  root->Render();
  ASSERT_EQ(Names(log), (std::vector<std::string>{"file"}));
  EXPECT_TRUE(MatrixNear(log.calls[0].modelview, Translation(0, 0, -2), 1e-6f));
  EXPECT_EQ(o->GetRenderFunctionReturnValue(), 9);
}

TEST_F(SceneGraphRender, CopyRenderFunctionCopiesCallbackAndFileObjectOnly) {
  RecordingFileObject file("file");
  auto* src = Drawn("Src", root, 3);
  src->ObjFromFile = &file;
  // Rendering first gives src the stored result 3. Without it, the check that dst still holds 11
  // would say less about whether results are copied.
  root->Render();
  Tag ownTag{"Dst", 4};
  auto* dst = Make("Dst");
  dst->SetRenderFunctionData(&ownTag);
  dst->RenderFunctionReturnValue = 11;
  dst->CopyRenderFunctionFromObject(src);
  EXPECT_EQ(dst->GetRenderFunction(), &LogCall);
  EXPECT_EQ(dst->ObjFromFile, &file);
  EXPECT_EQ(dst->RenderFunctionData, &ownTag);
  EXPECT_EQ(dst->GetRenderFunctionReturnValue(), 11);
  // One file object shared by two objects draws for both.
  src->SetRenderFunction(nullptr);
  dst->SetRenderFunction(nullptr);
  ASSERT_EQ(root->AddChild(dst), 1);
  log.calls.clear();
  root->Render();
  EXPECT_EQ(Names(log), (std::vector<std::string>{"file", "file"}));
}

namespace {

// Draws a unit square centred on the object's origin in white.
int DrawSquare(void*) {
  glColor3f(1, 1, 1);
  glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
  return 1;
}

}  // namespace

TEST_F(SceneGraphRender, DrawsPixelsWhereTheGraphPlacesThem) {
  // Orthographic view 64 units wide: one unit is 10 pixels.
  glMatrixMode(GL_PROJECTION);
  // Maps x = 0, y = 0 to pixel (320, 240) at 10 pixels per unit. glOrtho multiplies into the
  // current matrix, so these numbers hold only if the projection was identity before.
  glOrtho(-32, 32, -24, 24, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  auto* group = Make("Group");
  ASSERT_EQ(root->AddChild(group), 1);
  auto* square = Make("Square", DrawSquare);
  ASSERT_EQ(group->AddChild(square), 1);
  group->TranslateBy(10, 0, 0);
  square->ScaleBy(4, 4, 1);  // 40 x 40 pixels around x = 420, y = 240
  auto* hidden = Make("Hidden", DrawSquare);
  ASSERT_EQ(root->AddChild(hidden), 1);
  hidden->TranslateBy(-10, 0, 0);
  hidden->ScaleBy(4, 4, 1);
  hidden->SetVisibility(0);
  root->Render();
  // The square covers x from 400 to 440 and y from 220 to 260. The first probe is its centre, the
  // second lies 2 pixels inside a corner and the third 5 pixels beyond an edge. Pixel (320, 240)
  // would be white if the group's translation were lost.
  EXPECT_EQ(PixelAt(420, 240)[0], 255);
  EXPECT_EQ(PixelAt(438, 258)[0], 255);
  EXPECT_EQ(PixelAt(445, 240)[0], 0);
  EXPECT_EQ(PixelAt(320, 240)[0], 0);
  EXPECT_EQ(PixelAt(220, 240)[0], 0);  // the invisible square
}
