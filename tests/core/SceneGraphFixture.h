// A fixture for scene-graph tests: Kelta_Init runs once per process (its
// banner captured, so only the banner test reads it), and every test starts
// with an untransformed root that has no children. Objects made with Make()
// live until the fixture is destroyed.
#ifndef KELTA_TESTS_CORE_SCENE_GRAPH_FIXTURE_H
#define KELTA_TESTS_CORE_SCENE_GRAPH_FIXTURE_H

#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"

#include "KeltaTest.h"
#include "MatrixTestUtil.h"

#include <memory>
#include <string>
#include <vector>

namespace core_test {

class SceneGraphTest : public kelta_test::GLTest {
public:
  // What the process's one Kelta_Init printed and returned.
  static std::string& Banner() {
    static std::string banner;
    return banner;
  }
  static Kelta_CGeometricObject*& InitResult() {
    static Kelta_CGeometricObject* result = nullptr;
    return result;
  }

protected:
  void SetUp() override {
    kelta_test::GLTest::SetUp();
    if (!KELTA_ROOT_GRAPH) Banner() = kelta_test::CaptureStdout([] { InitResult() = Kelta_Init(nullptr); });
    ASSERT_NE(KELTA_ROOT_GRAPH, nullptr);
    // Objects of earlier tests are gone; drop the root's links to them.
    root = KELTA_ROOT_GRAPH;
    root->FirstChild = nullptr;
    root->Brother = nullptr;
    root->PreviousBrother = nullptr;
    root->Parent = nullptr;
    root->RenderFunction = nullptr;
    root->ObjFromFile = nullptr;
    root->Visible = 1;
    Kelta_SetIdentityMatrix(root->LocalTransformationMatrix);
    Kelta_SetIdentityMatrix(root->GlobalTransformationMatrix);
  }

  Kelta_CGeometricObject* Make(const char* name) {
    objects_.push_back(std::make_unique<Kelta_CGeometricObject>(name));
    return objects_.back().get();
  }
  Kelta_CGeometricObject* Make(const char* name, int (*fn)(void*)) {
    objects_.push_back(std::make_unique<Kelta_CGeometricObject>(name, fn));
    return objects_.back().get();
  }
  Kelta_CGeometricObject* Make(const char* name, Kelta_CObjFromFile* obj) {
    objects_.push_back(std::make_unique<Kelta_CGeometricObject>(name, obj));
    return objects_.back().get();
  }
  // Makes an object and attaches it below parent, expecting success.
  Kelta_CGeometricObject* Attach(const char* name, Kelta_CGeometricObject* parent) {
    Kelta_CGeometricObject* o = Make(name);
    EXPECT_EQ(parent->AddChild(o), 1) << name;
    return o;
  }

  // Names of parent's children in list order, checking the back links.
  static std::vector<std::string> Children(Kelta_CGeometricObject* parent) {
    std::vector<std::string> names;
    Kelta_CGeometricObject* prev = nullptr;
    for (Kelta_CGeometricObject* c = parent->FirstChild; c; c = c->Brother) {
      EXPECT_EQ(c->PreviousBrother, prev) << c->Name;
      EXPECT_EQ(c->Parent, parent) << c->Name;
      names.push_back(c->Name);
      prev = c;
    }
    return names;
  }

  // Global matrix, freshly computed.
  static Mat World(Kelta_CGeometricObject* o) {
    Mat m;
    o->GetGlobalTransformationMatrix(m.m);
    return m;
  }
  static Mat Local(Kelta_CGeometricObject* o) {
    Mat m;
    o->GetLocalTransformationMatrix(m.m);
    return m;
  }

  Kelta_CGeometricObject* root = nullptr;

private:
  std::vector<std::unique_ptr<Kelta_CGeometricObject>> objects_;
};

// Everything about a set of objects that an operation may change: links,
// matrices and drawing state, to check that a refusal changed nothing.
struct GraphSnapshot {
  struct Entry {
    Kelta_CGeometricObject* obj;
    Kelta_CGeometricObject *parent, *first, *brother, *previous;
    Mat local;
  };
  std::vector<Entry> entries;

  static GraphSnapshot Of(const std::vector<Kelta_CGeometricObject*>& objs) {
    GraphSnapshot s;
    for (auto* o : objs) {
      Entry e{o, o->Parent, o->FirstChild, o->Brother, o->PreviousBrother, {}};
      Kelta_CopyMatrix(e.local.m, o->LocalTransformationMatrix);
      s.entries.push_back(e);
    }
    return s;
  }
  ::testing::AssertionResult Unchanged() const {
    for (const auto& e : entries) {
      const auto* o = e.obj;
      if (o->Parent != e.parent || o->FirstChild != e.first || o->Brother != e.brother ||
          o->PreviousBrother != e.previous)
        return ::testing::AssertionFailure() << "links of " << o->Name << " changed";
      if (!MatrixNear(o->LocalTransformationMatrix, e.local.m, 0))
        return ::testing::AssertionFailure() << "local matrix of " << o->Name << " changed";
      if (!AllFinite(o->LocalTransformationMatrix) || !AllFinite(o->GlobalTransformationMatrix))
        return ::testing::AssertionFailure() << "matrix of " << o->Name << " not finite";
    }
    return ::testing::AssertionSuccess();
  }
};

}  // namespace core_test

#endif
