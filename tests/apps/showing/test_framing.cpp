// Framing: the measuring of what a graph draws through OpenGL feedback, the
// bounding sphere, and the group placed and scaled where the caller asks.
#include "Framing.h"
#include "Kelta_C3DSLoader.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "KeltaTest.h"
#include "Model_3DS.h"
#if KELTA_FRAMING_TEST_ASSIMP
#include "AssimpFixtures.h"
#include "Kelta_CAssimpLoader.h"
#include "internal/MeshThreads.h"
#endif

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// --- Measuring -----------------------------------------------------------------------------------

class FramingMeasure : public kelta_test::GLTest {};

// Draws one triangle with the corners in the callback data.
int DrawTriangle(void* data) {
  const float* v = static_cast<const float*>(data);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) glVertex3fv(v + 3 * i);
  glEnd();
  return 0;
}

// The vertices come back in the root's frame through every placement on
// the way, as exact as floats hold them, for parts tiny and huge, near the
// origin and far out. Hidden objects draw nothing and count for nothing.
TEST_F(FramingMeasure, DrawnVerticesAreTheVerticesInTheRootsFrame) {
  struct Case {
    const char* name;
    float corners[9];       // of the triangle, in its own frame
    Kelta_CPoint parentAt;  // where its parent stands
    float scale;            // of the triangle in its parent
    double tolerance;
  };
  static Case cases[] = {
      {"tiny, at the origin", {0, 0, 0, 0.001f, 0, 0, 0, 0.002f, 0.003f}, Kelta_CPoint(0, 0, 0), 1, 1e-8},
      {"small, far out", {0, 0, 0, 1, 0, 0, 0, 1, 1}, Kelta_CPoint(2e6f, -3e5f, 0), 10, 0.25},  // floats step by 0.125 there
      {"huge", {-1, -1, 0, 1, -1, 0, 0, 1, 0}, Kelta_CPoint(0, 0, -100), 4e6f, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("Case ") + c.name;
    Kelta_CGeometricObject* root = KELTA_ROOT_GRAPH ? KELTA_ROOT_GRAPH : Kelta_Init(nullptr);
    auto* parent = new Kelta_CGeometricObject(name.c_str());
    root->AddChild(parent);
    auto* triangle = new Kelta_CGeometricObject((name + " triangle").c_str(), DrawTriangle);
    triangle->SetRenderFunctionData(c.corners);
    parent->AddChild(triangle);
    triangle->ScaleBy(c.scale, c.scale, c.scale);
    parent->TranslateBy(c.parentAt);
    static float unseen[9] = {1e5f, 0, 0, 0, 1e5f, 0, 0, 0, 1e5f};
    auto* hidden = new Kelta_CGeometricObject((name + " hidden").c_str(), DrawTriangle);
    hidden->SetRenderFunctionData(unseen);
    hidden->SetVisibility(0);
    parent->AddChild(hidden);

    const std::vector<showing::Vec3> v = framing::DrawnVertices(root);
    ASSERT_EQ(v.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(v[i].x, c.parentAt.x + c.scale * c.corners[3 * i], c.tolerance) << "corner " << i;
      EXPECT_NEAR(v[i].y, c.parentAt.y + c.scale * c.corners[3 * i + 1], c.tolerance) << "corner " << i;
      EXPECT_NEAR(v[i].z, c.parentAt.z + c.scale * c.corners[3 * i + 2], c.tolerance) << "corner " << i;
    }
    kelta_test::ExpectNoGLError("after measuring");
    // Out of the graph for the next case; the test owns the objects.
    parent->Remove(nullptr);
    delete hidden;
    delete triangle;
    delete parent;
  }
}

TEST(FramingBounds, BoundingSphereIsCentredOnTheBoxAndHoldsEveryVertex) {
  const std::vector<showing::Vec3> points = {{0, 0, 0}, {10, 0, 0}, {0, 4, 0}, {1, 1, 6}};
  showing::Vec3 centre;
  double radius = 0;
  ASSERT_TRUE(framing::BoundingSphere(points, &centre, &radius));
  EXPECT_DOUBLE_EQ(centre.x, 5);
  EXPECT_DOUBLE_EQ(centre.y, 2);
  EXPECT_DOUBLE_EQ(centre.z, 3);
  // The farthest vertex from the box's centre: either end of the long edge.
  EXPECT_DOUBLE_EQ(radius, std::sqrt(25.0 + 4 + 9));
  EXPECT_FALSE(framing::BoundingSphere({}, &centre, &radius));
}

// Measuring leaves the state the frame depends on as it found it.
TEST_F(FramingMeasure, MeasuringLeavesTheMatricesAndViewportAlone) {
  Kelta_CGeometricObject* root = Kelta_Init(nullptr);
  glViewport(3, 4, 100, 50);
  glEnable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  const std::vector<float> projection = MatrixOf(GL_PROJECTION_MATRIX);
  const std::vector<float> modelview = MatrixOf(GL_MODELVIEW_MATRIX);

  framing::DrawnVertices(root);

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 4, 100, 50}));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(MatrixOf(GL_PROJECTION_MATRIX), projection);
  EXPECT_EQ(MatrixOf(GL_MODELVIEW_MATRIX), modelview);
  GLint renderMode = 0;
  glGetIntegerv(GL_RENDER_MODE, &renderMode);
  EXPECT_EQ(renderMode, GL_RENDER);
}

// --- Models measured from their arrays ------------------------------------------------------------

// Two mesh objects in code, untextured. "Quad" draws vertices 0-3 in two
// groups; vertex 4 is named only by the second group's fourth index, a
// remainder after whole triangles that draws nothing, and vertex 5 by no
// index at all: both lie far from the rest, so counting them shows.
void FillModel(Model_3DS* m) {
  auto object = [](const char* name, std::vector<float> vertices, std::vector<std::vector<unsigned short>> groups) {
    Model_3DS::MeshObject o;
    std::snprintf(o.name, sizeof o.name, "%s", name);
    o.vertexCount = static_cast<int>(vertices.size() / 3);
    o.vertices.assign(vertices.begin(), vertices.end());
    for (int i = 0; i < o.vertexCount; ++i) o.normals.insert(o.normals.end(), {0.6f, 0, 0.8f});
    for (const auto& indices : groups) {
      Model_3DS::FaceGroup g;
      g.indices.assign(indices.begin(), indices.end());
      g.indexCount = static_cast<int>(indices.size());
      g.materialIndex = o.groupCount++;  // the model has no materials: drawn untextured
      o.groups.push_back(g);
    }
    return o;
  };
  m->objects.push_back(object("Quad", {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0.5f, 50, 50, 50, -40, 7, 3},
                              {{0, 1, 2}, {0, 2, 3, 4}}));
  m->objects.push_back(object("Tri", {1, 1, 1, 3, 1, 2, 1, 4, 1}, {{0, 1, 2}}));
  m->objectCount = 2;
}

// A file object the framing does not know, drawing through another's Render:
// the graph it stands in is measured through feedback.
class Forwarding : public Kelta_CObjFromFile {
public:
  explicit Forwarding(Kelta_CObjFromFile* inner) : inner_(inner) {}
  void Render() override { inner_->Render(); }

private:
  Kelta_CObjFromFile* inner_;
};

// The built-in loader with a drawing of its own: a triangle, not its model.
class OwnDrawing : public Kelta_C3DSLoader {
public:
  void Render() override { DrawTriangle(corners); }
  float corners[9] = {-5, -5, -5, -4, -5, -5, -5, -4, -5};
};

// The vertices of `a` with no vertex of `b` within `tolerance` on each axis.
int Unmatched(const std::vector<showing::Vec3>& a, const std::vector<showing::Vec3>& b, double tolerance) {
  int n = 0;
  for (const showing::Vec3& p : a) {
    const bool found = std::any_of(b.begin(), b.end(), [&](const showing::Vec3& q) {
      return std::abs(p.x - q.x) <= tolerance && std::abs(p.y - q.y) <= tolerance && std::abs(p.z - q.z) <= tolerance;
    });
    if (!found) ++n;
  }
  return n;
}

float gCallbackTriangle[9] = {-3, 2, 1, -2, 2, 1.5f, -3, 3, 2};

// A test graph below one node under the root; the test owns its objects.
class TestGraph {
public:
  TestGraph() {
    Kelta_CGeometricObject* root = KELTA_ROOT_GRAPH ? KELTA_ROOT_GRAPH : Kelta_Init(nullptr);
    top_ = Node("Graph");
    root->AddChild(top_);
  }
  ~TestGraph() {
    top_->Remove(nullptr);
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) delete *it;
  }
  TestGraph(const TestGraph&) = delete;
  TestGraph& operator=(const TestGraph&) = delete;

  Kelta_CGeometricObject* top() const { return top_; }
  // A new node, the first child of `parent` when one is given.
  Kelta_CGeometricObject* Node(const std::string& name, Kelta_CGeometricObject* parent = nullptr) {
    auto* node = new Kelta_CGeometricObject(name.c_str());
    nodes_.push_back(node);
    if (parent) parent->AddChild(node);
    return node;
  }
  // A node drawing gCallbackTriangle through a render callback.
  Kelta_CGeometricObject* Callback(const std::string& name, Kelta_CGeometricObject* parent) {
    Kelta_CGeometricObject* node = Node(name, parent);
    node->SetRenderFunction(DrawTriangle);
    node->SetRenderFunctionData(gCallbackTriangle);
    return node;
  }
  // A node showing the fixture model through the built-in loader.
  Kelta_C3DSLoader* Model(const std::string& name, Kelta_CGeometricObject* parent) {
    return Shows(Node(name, parent), std::make_unique<Kelta_C3DSLoader>());
  }
  template <typename Loader>
  Loader* Shows(Kelta_CGeometricObject* node, std::unique_ptr<Loader> loader) {
    Loader* l = loader.get();
    if constexpr (std::is_base_of_v<Kelta_C3DSLoader, Loader>) FillModel(&l->model);
    node->ObjFromFile = l;
    files_.push_back(std::move(loader));
    return l;
  }
  // Every node's file object replaced by a Forwarding one around it, and
  // put back.
  void HideTheLoaders() {
    for (Kelta_CGeometricObject* node : nodes_)
      if (node->ObjFromFile) {
        wrappers_.push_back(std::make_unique<Forwarding>(node->ObjFromFile));
        saved_.emplace_back(node, node->ObjFromFile);
        node->ObjFromFile = wrappers_.back().get();
      }
  }
  void ShowTheLoaders() {
    for (const auto& [node, file] : saved_) node->ObjFromFile = file;
    saved_.clear();
  }
  std::vector<int> Visibilities() const {
    std::vector<int> v;
    for (Kelta_CGeometricObject* node : nodes_) v.push_back(node->Visible);
    return v;
  }

private:
  std::vector<Kelta_CGeometricObject*> nodes_;
  Kelta_CGeometricObject* top_ = nullptr;
  std::vector<std::unique_ptr<Kelta_CObjFromFile>> files_;
  std::vector<std::unique_ptr<Forwarding>> wrappers_;
  std::vector<std::pair<Kelta_CGeometricObject*, Kelta_CObjFromFile*>> saved_;
};

#if KELTA_FRAMING_TEST_ASSIMP
// Two triangles off any axis plane in a binary STL, read by the assimp
// loader; its Render draws only once the textures are made.
std::unique_ptr<Kelta_CAssimpLoader> AssimpModel(bool texturesMade) {
  const kelta_test::TempDir dir;
  const std::vector<kelta_test::Triangle> triangles = {{{0, 0, 0, 4, 0, 1, 0, 3, 2}}, {{4, 0, 1, 4, 3, -1, 0, 3, 2}}};
  const std::string path = dir.Write("model.stl", kelta_test::StlBinary(triangles));
  auto loader = std::make_unique<Kelta_CAssimpLoader>();
  EXPECT_EQ(loader->Read(path.c_str()), 1);
  if (texturesMade) loader->CreateTextures();
  return loader;
}
#endif

// A graph below g.top(), and whether it draws anything at all.
struct ModelCase {
  const char* name;
  std::function<void(TestGraph& g)> build;
  bool drawsSomething;
};

std::vector<ModelCase> ModelCases() {
  std::vector<ModelCase> cases = {
    {"a model", [](TestGraph& g) { g.Model("Model", g.top()); }, true},
    {"under translated, scaled and turned parents",
     [](TestGraph& g) {
       Kelta_CGeometricObject* a = g.Node("Moved", g.top());
       a->TranslateBy(5, -3, 2);
       a->RotateBy(30, 1, 2, 3);
       Kelta_CGeometricObject* b = g.Node("Scaled", a);
       b->ScaleBy(2, 0.5f, 3);
       b->RotateBy(-70, 0, 1, 0);
       g.Model("Model", b);
       b->GetFirstChild()->TranslateBy(1, 1, 1);
     },
     true},
    {"a node matrix with a projective row",
     [](TestGraph& g) {
       Kelta_CGeometricObject* parent = g.Node("Projective", g.top());
       parent->LocalTransformationMatrix[0][3] = 0.05f;  // w = 1 + x / 20
       g.Model("Model", parent);
     },
     true},
    {"brothers in their own places",
     [](TestGraph& g) {
       g.Model("Left", g.top());
       g.top()->GetFirstChild()->TranslateBy(-10, 0, 0);
       g.Model("Right", g.top());
       g.top()->GetFirstChild()->RotateBy(90, 0, 0, 1);
     },
     true},
    {"a hidden node's model left out, its child's drawn",
     [](TestGraph& g) {
       g.Model("Hidden", g.top());
       Kelta_CGeometricObject* hidden = g.top()->GetFirstChild();
       hidden->TranslateBy(100, 0, 0);
       hidden->SetVisibility(0);
       g.Model("Child", hidden);
       hidden->GetFirstChild()->TranslateBy(0, 0, 7);
     },
     true},
    {"a model not visible, its brother's drawn",
     [](TestGraph& g) {
       g.Model("Invisible", g.top())->model.SetVisible(false);
       g.top()->GetFirstChild()->TranslateBy(0, 100, 0);
       g.Model("Visible", g.top());
     },
     true},
    {"the normal lines",
     [](TestGraph& g) {
       Kelta_CGeometricObject* parent = g.Node("Scaled", g.top());
       parent->ScaleBy(1, 3, 0.5f);
       parent->RotateBy(45, 1, 0, 0);
       g.Model("Normals", parent)->model.SetShowNormals(true);
     },
     true},
    {"with a render callback's triangle, a model's node keeping its visibility value",
     [](TestGraph& g) {
       Kelta_CGeometricObject* parent = g.Node("Scaled", g.top());
       parent->ScaleBy(2, 2, 2);
       g.Callback("Callback", parent);
       g.Model("Model", parent)->model.SetShowNormals(true);
       parent->GetFirstChild()->SetVisibility(2);
     },
     true},
    {"a callback wins over the model of its node",
     [](TestGraph& g) {
       g.Shows(g.Callback("Both", g.top()), std::make_unique<Kelta_C3DSLoader>());
     },
     true},
    {"a loader class of the user's own is drawn, not read",
     [](TestGraph& g) { g.Shows(g.Node("Own", g.top()), std::make_unique<OwnDrawing>()); }, true},
    {"nothing visible",
     [](TestGraph& g) {
       g.Model("Invisible", g.top())->model.SetVisible(false);
       g.Model("Hidden", g.top());
       g.top()->GetFirstChild()->SetVisibility(0);
     },
     false},
  };
#if KELTA_FRAMING_TEST_ASSIMP
  cases.push_back({"an assimp model under a turned parent, beside a built-in one",
                   [](TestGraph& g) {
                     Kelta_CGeometricObject* parent = g.Node("Turned", g.top());
                     parent->RotateBy(60, 1, 1, 0);
                     parent->TranslateBy(3, 0, -2);
                     g.Shows(g.Node("Assimp", parent), AssimpModel(true));
                     g.Model("Builtin", g.top());
                   },
                   true});
  cases.push_back({"an assimp model without its textures yet draws nothing",
                   [](TestGraph& g) { g.Shows(g.Node("Assimp", g.top()), AssimpModel(false)); }, false});
#endif
  return cases;
}

// What the loaders' models draw, read from their arrays, is what feedback
// measures of the same graph drawn through file objects the framing does
// not know, whatever the matrices, the visibility and the switches; every
// node's visibility value comes back as it was.
TEST_F(FramingMeasure, ModelsReadFromTheirArraysAreWhatTheyDraw) {
  for (const ModelCase& c : ModelCases()) {
    SCOPED_TRACE(c.name);
    TestGraph g;
    c.build(g);
    const std::vector<int> visibility = g.Visibilities();
    const std::vector<showing::Vec3> read = framing::DrawnVertices(KELTA_ROOT_GRAPH);
    EXPECT_EQ(g.Visibilities(), visibility);
    g.HideTheLoaders();
    const std::vector<showing::Vec3> drawn = framing::DrawnVertices(KELTA_ROOT_GRAPH);
    g.ShowTheLoaders();
    EXPECT_EQ(!drawn.empty(), c.drawsSomething);
    EXPECT_EQ(Unmatched(read, drawn, 1e-3), 0) << "of " << read.size() << " read";
    EXPECT_EQ(Unmatched(drawn, read, 1e-3), 0) << "of " << drawn.size() << " drawn";
    kelta_test::ExpectNoGLError("after measuring");
  }
}

// A callback's data: the triangle it draws, and a node whose visibility it
// notes at every draw.
struct Watcher {
  float corners[9] = {-3, 2, 1, -2, 2, 1.5f, -3, 3, 2};
  Kelta_CGeometricObject* watched = nullptr;
  std::vector<int> seen;
};

int DrawWatching(void* data) {
  auto* w = static_cast<Watcher*>(data);
  w->seen.push_back(w->watched->IsVisible());
  return DrawTriangle(w->corners);
}

// A graph of only the loaders' models is measured without a single OpenGL
// call: a feedback buffer the test sets before stays in feedback mode and
// empty, where a feedback measurement would end the mode and any drawing
// would fill it. With a callback too, the probe sees the feedback run, and
// the callback sees that the models' nodes are hidden while it runs.
TEST_F(FramingMeasure, TheLoadersModelsAloneAreMeasuredWithoutOpenGL) {
  const struct {
    const char* name;
    bool callback;
  } cases[] = {{"models only", false}, {"a callback too", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestGraph g;
    Kelta_CGeometricObject* model = g.Node("Model", g.top());
    g.Shows(model, std::make_unique<Kelta_C3DSLoader>());
    Kelta_CGeometricObject* hidden = g.Node("Hidden", g.top());
    hidden->SetVisibility(0);
    g.Model("Child", hidden)->model.SetShowNormals(true);
#if KELTA_FRAMING_TEST_ASSIMP
    g.Shows(g.Node("Assimp", g.top()), AssimpModel(true));
#endif
    Watcher watcher;
    watcher.watched = model;
    if (c.callback) {
      Kelta_CGeometricObject* callback = g.Node("Callback", g.top());
      callback->SetRenderFunction(DrawWatching);
      callback->SetRenderFunctionData(&watcher);
    }

    std::vector<GLfloat> probe(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(probe.size()), GL_3D, probe.data());
    glRenderMode(GL_FEEDBACK);
    const std::vector<showing::Vec3> v = framing::DrawnVertices(KELTA_ROOT_GRAPH);
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    const GLint values = glRenderMode(GL_RENDER);
    bool errors = false;
    while (glGetError() != GL_NO_ERROR) errors = true;
    EXPECT_EQ(mode != GL_FEEDBACK || values != 0 || errors, c.callback)
        << "mode " << mode << ", " << values << " values fed back, errors " << errors;
    EXPECT_FALSE(v.empty());
    EXPECT_EQ(watcher.seen.empty(), !c.callback);
    EXPECT_EQ(std::count(watcher.seen.begin(), watcher.seen.end(), 0), static_cast<long>(watcher.seen.size()));
    EXPECT_EQ(watcher.watched->IsVisible(), 1);
  }
}

#if KELTA_FRAMING_TEST_ASSIMP
// A mesh large enough to be measured on several threads comes out as on
// one: its vertices in their order, those its triangles do not reach and
// those that are not finite left out wherever they fall among the ranges.
TEST_F(FramingMeasure, ALargeMeshIsMeasuredOnAnyNumberOfThreadsAlike) {
  std::vector<kelta_test::Triangle> strip;
  for (int i = 0; i < 60000; ++i) {
    const float x = static_cast<float>(i);
    strip.push_back({{x, 0, 0, x + 1, 0, 0, x, 1, 0}});
  }
  const kelta_test::TempDir dir;
  auto loader = std::make_unique<Kelta_CAssimpLoader>();
  ASSERT_EQ(loader->Read(dir.Write("strip.stl", kelta_test::StlBinary(strip)).c_str()), 1);
  loader->CreateTextures();
  Kelta_MeshModel::Mesh& mesh = loader->Model()->meshes.at(0);
  ASSERT_GT(mesh.VertexCount(), std::size_t{1} << 16);
  // Vertices no triangle reaches and vertices at no finite place, spread
  // over the whole array.
  const std::size_t n = mesh.VertexCount();
  for (std::size_t i = 0; i < mesh.indices.size(); i += 3)
    if (i / 3 % 5000 == 7) mesh.indices[i] = mesh.indices[i + 1] = mesh.indices[i + 2] = mesh.indices[i + 3];
  for (std::size_t v = 11; v < n; v += 9973) mesh.vertices[3 * v] = std::nanf("");
  std::vector<char> reached(n, 0);
  for (std::uint32_t v : mesh.indices) reached[v] = 1;
  std::vector<showing::Vec3> expected;
  for (std::size_t v = 0; v < n; ++v)
    if (reached[v] && std::isfinite(mesh.vertices[3 * v]))
      expected.push_back({mesh.vertices[3 * v], mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]});
  ASSERT_LT(expected.size(), n - 10);

  TestGraph g;
  g.Shows(g.Node("Strip", g.top()), std::move(loader));
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    kelta::SetWeldingThreads(threads);
    const std::vector<showing::Vec3> v = framing::DrawnVertices(KELTA_ROOT_GRAPH);
    ASSERT_EQ(v.size(), expected.size());
    for (std::size_t i = 0; i < v.size(); ++i)
      ASSERT_TRUE(v[i].x == expected[i].x && v[i].y == expected[i].y && v[i].z == expected[i].z) << "vertex " << i;
    showing::Vec3 centre;
    double radius = 0;
    ASSERT_TRUE(framing::BoundingSphere(v, &centre, &radius));
    EXPECT_DOUBLE_EQ(centre.x, 30000.0);
    EXPECT_DOUBLE_EQ(radius, std::sqrt(30000.0 * 30000.0 + 0.25));
  }
  kelta::SetWeldingThreads(0);
}
#endif

// --- Placing -------------------------------------------------------------------------------------

// Framed, whatever the input and wherever it stood, its bounding sphere
// is where the placement puts it, at the placement's radius; the children
// keep their order below the group.
TEST_F(FramingMeasure, FramedSphereStandsWhereThePlacementPutsIt) {
  static float near[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  static float far[9] = {4000, -20, 7, 4100, -20, 7, 4000, 80, 30};
  struct Case {
    const char* name;
    std::vector<float*> triangles;  // each a top-level object
    Kelta_CPoint centre;
    double radius;
  };
  const std::vector<Case> cases = {
      {"one small triangle at the middle", {near}, Kelta_CPoint(0, 0, 0), 1},
      {"one far triangle at the liver's place", {far}, Kelta_CPoint(0, 100, 0), 158.77},
      {"two triangles apart, elsewhere", {near, far}, Kelta_CPoint(-5, 3, 2), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kelta_CGeometricObject* root = KELTA_ROOT_GRAPH ? KELTA_ROOT_GRAPH : Kelta_Init(nullptr);
    std::vector<Kelta_CGeometricObject*> made;
    for (std::size_t i = 0; i < c.triangles.size(); ++i) {
      auto* t = new Kelta_CGeometricObject((std::string(c.name) + " " + std::to_string(i)).c_str(), DrawTriangle);
      t->SetRenderFunctionData(c.triangles[i]);
      root->AddChild(t);
      made.insert(made.begin(), t);  // AddChild puts each first
    }
    auto* group = new Kelta_CGeometricObject((std::string(c.name) + " group").c_str());
    const std::vector<Kelta_CGeometricObject*> inputs = framing::GroupChildren(root, group);
    EXPECT_EQ(inputs, made);
    EXPECT_EQ(root->GetFirstChild(), group);
    EXPECT_EQ(group->GetBrother(), nullptr);

    framing::Placement placement;
    placement.centre = c.centre;
    placement.radius = c.radius;
    ASSERT_TRUE(framing::FrameGroup(root, group, inputs, placement));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    showing::Vec3 centre;
    double radius = 0;
    ASSERT_TRUE(framing::BoundingSphere(framing::DrawnVertices(root), &centre, &radius));
    const double tolerance = 1e-4 * c.radius;
    EXPECT_NEAR(centre.x, c.centre.x, tolerance);
    EXPECT_NEAR(centre.y, c.centre.y, tolerance);
    EXPECT_NEAR(centre.z, c.centre.z, tolerance);
    EXPECT_NEAR(radius, c.radius, tolerance);
    // Out of the graph for the next case; the test owns the objects.
    group->Remove(nullptr);
    for (Kelta_CGeometricObject* t : inputs) delete t;
    delete group;
    glDisable(GL_NORMALIZE);
  }
}

// A graph that draws nothing is not framed, and the group stays as it was.
TEST_F(FramingMeasure, NothingDrawnIsNotFramed) {
  Kelta_CGeometricObject* root = Kelta_Init(nullptr);
  auto* group = new Kelta_CGeometricObject("Empty group");
  const std::vector<Kelta_CGeometricObject*> inputs = framing::GroupChildren(root, group);
  EXPECT_TRUE(inputs.empty());
  float before[4][4], after[4][4];
  group->GetLocalTransformationMatrix(before);
  EXPECT_FALSE(framing::FrameGroup(root, group, inputs, framing::Placement()));
  group->GetLocalTransformationMatrix(after);
  EXPECT_EQ(std::vector<float>(&before[0][0], &before[0][0] + 16), std::vector<float>(&after[0][0], &after[0][0] + 16));
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  group->Remove(nullptr);
  delete group;
}

// A sphere filling a fraction of the picture: at 90 degrees the camera sees
// as far above its axis as the distance; the snapshot's liver gets a
// quarter of 550 tan 30.
TEST(FramingBounds, RadiusFillingTheFractionOfThePicture) {
  EXPECT_DOUBLE_EQ(framing::RadiusFilling(1, 10, 90), 10);
  EXPECT_DOUBLE_EQ(framing::RadiusFilling(0.5, 550, 60), 0.5 * 550 * std::tan(M_PI / 6));
}

// --- Turning -------------------------------------------------------------------------------------

// Draws a closed box from the origin to the edges in the callback data.
int DrawBox(void* data) {
  const float* e = static_cast<const float*>(data);
  glBegin(GL_QUADS);
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {0.0f, 1.0f})
      for (int corner = 0; corner < 4; ++corner) {
        float p[3];
        p[axis] = side * e[axis];
        p[(axis + 1) % 3] = (corner == 1 || corner == 2) ? e[(axis + 1) % 3] : 0;
        p[(axis + 2) % 3] = corner >= 2 ? e[(axis + 2) % 3] : 0;
        glVertex3fv(p);
      }
  glEnd();
  return 0;
}

std::vector<double> Edges(const std::vector<showing::Vec3>& v) {
  showing::Vec3 low = v.front(), high = v.front();
  for (const showing::Vec3& p : v) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  return {high.x - low.x, high.y - low.y, high.z - low.z};
}

// However a box lies in its file, turned it lies with its longest edge
// across (x), its shortest towards the camera (z); a box already lying so,
// and one whose edges are all equal, is not turned at all.
TEST_F(FramingMeasure, LongestEdgeAcrossShortestTowardsTheCamera) {
  static float boxes[][3] = {{5, 2, 1}, {5, 1, 2}, {2, 5, 1}, {1, 5, 2}, {2, 1, 5}, {1, 2, 5},
                             {3, 3, 1}, {1, 3, 3}, {4, 4, 4}};
  for (float* e : boxes) {
    SCOPED_TRACE(std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]));
    Kelta_CGeometricObject* root = KELTA_ROOT_GRAPH ? KELTA_ROOT_GRAPH : Kelta_Init(nullptr);
    auto* box = new Kelta_CGeometricObject("Box", DrawBox);
    box->SetRenderFunctionData(e);
    root->AddChild(box);
    auto* group = new Kelta_CGeometricObject("Group");
    framing::GroupChildren(root, group);

    const framing::Rotation turn = framing::LongestAcross(framing::DrawnVertices(root));
    framing::TurnGroup(group, turn);
    std::vector<float> sorted(e, e + 3);
    std::sort(sorted.rbegin(), sorted.rend());
    const std::vector<double> turned = Edges(framing::DrawnVertices(root));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], sorted[i], 1e-4) << "edge " << i;
    const bool lyingSo = e[0] >= e[1] && e[1] >= e[2];
    const double trace = turn.m[0][0] + turn.m[1][1] + turn.m[2][2];
    EXPECT_EQ(trace == 3, lyingSo);
    group->Remove(nullptr);
    delete box;
    delete group;
  }
  EXPECT_EQ(framing::LongestAcross({}).m[0][0], 1);  // nothing: no turn
}

// The angle and axis give back the turn through glRotate, for the turns
// whose axis the formula finds differently: none, a quarter turn, a third
// of a turn about a diagonal, and half turns about an axis and a diagonal.
TEST_F(FramingMeasure, AngleAndAxisAreTheTurnAsGlRotateTakesIt) {
  struct Case {
    const char* name;
    double degrees, x, y, z;
  };
  const Case cases[] = {{"none", 0, 0, 0, 1},           {"quarter about y", -90, 0, 1, 0},
                        {"third about (1,1,1)", 120, 1, 1, 1}, {"half about x", 180, 1, 0, 0},
                        {"half about (1,-1,0)", 180, 1, -1, 0}, {"half about (0,1,1)", 180, 0, 1, 1},
                        {"any", 37, 0.3, -0.5, 0.8}};
  auto matrixOf = [](double degrees, double x, double y, double z) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(degrees, x, y, z);
    double gl[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, gl);
    framing::Rotation r;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) r.m[row][col] = gl[col * 4 + row];  // OpenGL's are by column
    return r;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const framing::Rotation turn = matrixOf(c.degrees, c.x, c.y, c.z);
    double degrees = -1;
    showing::Vec3 axis;
    framing::AngleAxis(turn, &degrees, &axis);
    EXPECT_NEAR(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z, 1, 1e-9);
    const framing::Rotation back = matrixOf(degrees, axis.x, axis.y, axis.z);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)  // OpenGL turns in float
        EXPECT_NEAR(back.m[row][col], turn.m[row][col], 1e-6) << row << col;
  }
}

}  // namespace
