// Framing: measuring what the graph draws (the toolkit's own models on the
// processor, everything else through OpenGL feedback), and placing it.
#include "Framing.h"

#include "Kelta_C3DSLoader.h"
#include "Kelta_CObjFromFile.h"
#include "Model_3DS.h"
#include "ToolkitGeometry.h"
#include "internal/MeshThreads.h"
#if KELTA_SHOWING_ASSIMP
#include "Kelta_CAssimpLoader.h"
#endif

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <typeinfo>
#include <utility>

namespace framing {

using showing::Matrix4;
using showing::Vec3;

namespace {

// Half the size of the cube the first, rough measurement covers.
constexpr double kRoughHalfSize = 1e7;

// The feedback viewport's size in pixels. Window coordinates come back
// rounded to a fixed fraction of a pixel on top of float rounding, so a
// viewport of many pixels keeps them close to float precision.
constexpr int kViewportSize = 1024;

// A bound on a measurement's error, relative to half the cube measured:
// far above what float window coordinates lose, so each cube measured next
// is sure to hold every vertex.
constexpr double kRelativeError = 1.0 / 65536;

// Most measurements made: each one shrinks the cube around the vertices,
// and three or four already reach float precision.
constexpr int kMaxMeasurements = 8;

struct Box {
  Vec3 centre;
  double halfSize = 1;  // half the edge of the cube measured
};

// Feedback values of one GL_3D vertex: window x, y and depth.
constexpr int kVertexValues = 3;

// Reads the vertices out of a feedback buffer of `count` values. The
// viewport is (0, 0, N, N) and the depth range [0, 1], so window
// coordinates map back to normalised device coordinates by 2 x / N - 1,
// 2 y / N - 1 and 2 z - 1, and those to the root's frame through the cube
// measured.
void ReadFeedback(const std::vector<GLfloat>& buffer, GLint count, const Box& box,
                  std::vector<Vec3>* out) {
  auto vertex = [&](GLint at) {
    Vec3 p;
    constexpr double toDevice = 2.0 / kViewportSize;
    p.x = box.centre.x + box.halfSize * (toDevice * buffer[at] - 1.0);
    p.y = box.centre.y + box.halfSize * (toDevice * buffer[at + 1] - 1.0);
    p.z = box.centre.z + box.halfSize * (2.0 * buffer[at + 2] - 1.0);
    out->push_back(p);
  };
  GLint i = 0;
  while (i < count) {
    const auto token = static_cast<GLenum>(buffer[i++]);
    GLint vertices = 0;
    switch (token) {
      case GL_POINT_TOKEN:
      case GL_BITMAP_TOKEN:
      case GL_DRAW_PIXEL_TOKEN:
      case GL_COPY_PIXEL_TOKEN: vertices = 1; break;
      case GL_LINE_TOKEN:
      case GL_LINE_RESET_TOKEN: vertices = 2; break;
      case GL_POLYGON_TOKEN: vertices = static_cast<GLint>(buffer[i++]); break;
      case GL_PASS_THROUGH_TOKEN: ++i; continue;
      default: return;  // not a token: stop rather than misread
    }
    // Bitmap and pixel tokens carry a raster position, not geometry.
    const bool geometry = token != GL_BITMAP_TOKEN && token != GL_DRAW_PIXEL_TOKEN &&
                          token != GL_COPY_PIXEL_TOKEN;
    for (GLint v = 0; v < vertices && i + kVertexValues <= count; ++v, i += kVertexValues)
      if (geometry) vertex(i);
  }
}

// Draws the graph in feedback mode with a projection that maps the cube
// onto the clip volume, growing the buffer until everything fits.
// `feedback` keeps the size the last measurement needed, so that only the
// first one grows it (each growth draws the whole graph again).
std::vector<Vec3> Measure(Kelta_CGeometricObject* root, const Box& box, std::vector<GLfloat>* feedback) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLboolean culling = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_CULL_FACE);  // every face counts, whichever way it faces
  glViewport(0, 0, kViewportSize, kViewportSize);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glScaled(1.0 / box.halfSize, 1.0 / box.halfSize, 1.0 / box.halfSize);
  glTranslated(-box.centre.x, -box.centre.y, -box.centre.z);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  std::vector<Vec3> vertices;
  std::vector<GLfloat>& buffer = *feedback;
  for (;;) {
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    root->Render();
    const GLint count = glRenderMode(GL_RENDER);
    if (count >= 0) {
      vertices.reserve(static_cast<std::size_t>(count) / 3);  // a triangle's 3 vertices take 11 values
      ReadFeedback(buffer, count, box, &vertices);
      break;
    }
    if (buffer.size() > (std::size_t{1} << 30)) break;  // more than any model holds
    buffer.resize(buffer.size() * 4);
  }

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (culling) glEnable(GL_CULL_FACE);
  return vertices;
}

bool BoundingBox(const std::vector<Vec3>& vertices, Vec3* low, Vec3* high) {
  if (vertices.empty()) return false;
  // Each range's box on a thread of its own, then theirs together: the
  // same box as one pass would find.
  const unsigned threads = kelta::ThreadsFor(vertices.size());
  std::vector<std::pair<Vec3, Vec3>> boxes(threads, {vertices.front(), vertices.front()});
  kelta::InRanges(vertices.size(), threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    Vec3 lo = vertices.front(), hi = lo;
    for (std::size_t i = begin; i < end; ++i) {
      const Vec3& p = vertices[i];
      lo.x = std::min(lo.x, p.x), hi.x = std::max(hi.x, p.x);
      lo.y = std::min(lo.y, p.y), hi.y = std::max(hi.y, p.y);
      lo.z = std::min(lo.z, p.z), hi.z = std::max(hi.z, p.z);
    }
    boxes[range] = {lo, hi};
  });
  *low = *high = vertices.front();
  for (const auto& [lo, hi] : boxes) {
    low->x = std::min(low->x, lo.x), high->x = std::max(high->x, hi.x);
    low->y = std::min(low->y, lo.y), high->y = std::max(high->y, hi.y);
    low->z = std::min(low->z, lo.z), high->z = std::max(high->z, hi.z);
  }
  return true;
}

// Every vertex drawing the graph from `root` sends to OpenGL, measured
// through feedback.
std::vector<Vec3> FeedbackVertices(Kelta_CGeometricObject* root) {
  // A first measurement over a huge cube finds where the vertices are, but
  // only to a fraction of that cube; each further one, over a cube just
  // around what the last one found, gives their places more exactly, until
  // the cube no longer shrinks much.
  Box box;
  box.halfSize = kRoughHalfSize;
  std::vector<GLfloat> feedback(1 << 16);
  std::vector<Vec3> vertices = Measure(root, box, &feedback);
  for (int i = 1; i < kMaxMeasurements; ++i) {
    Vec3 low, high;
    if (!BoundingBox(vertices, &low, &high)) break;
    Box next;
    next.centre = showing::Middle(low, high);
    next.halfSize = std::max({high.x - low.x, high.y - low.y, high.z - low.z}) / 2 +
                    4 * kRelativeError * box.halfSize;
    if (!(next.halfSize < box.halfSize / 2) || !(next.halfSize > 0)) break;
    box = next;
    vertices = Measure(root, box, &feedback);
  }
  return vertices;
}

// --- The models measured on the processor ----------------------------------------------------

// Points through a transformation. A point OpenGL would clip away
// whatever the cube (w not above 0), or that is not finite, is left out.
// The node matrices are nearly always affine, where w is 1 and the
// division, the dearest step, is left out.
class PointMap {
public:
  explicit PointMap(const Matrix4& t) : t_(t), affine_(t.Affine()) {}

  void Add(float x, float y, float z, std::vector<Vec3>* out) const {
    Vec3 v;
    if (Map(x, y, z, &v)) out->push_back(v);
  }

  // The point through the map into *v; false when it is left out.
  bool Map(float x, float y, float z, Vec3* v) const {
    const Vec3 p{x, y, z};
    *v = t_.Apply(p);
    if (!affine_) {
      const double w = t_.W(p);
      if (!(w > 0)) return false;
      *v = *v / w;
    }
    // Finite coordinates add up to a finite sum unless they come near
    // double's limit, far beyond anything drawn.
    return std::isfinite(v->x + v->y + v->z);
  }

private:
  const Matrix4& t_;
  bool affine_;
};

// The two ends of the normal line of each of the first `lines` vertices,
// through the map.
void AddNormalLines(const float* v, const float* n, std::size_t lines, const PointMap& map, std::vector<Vec3>* out) {
  for (std::size_t i = 0; i < lines; ++i) {
    const float* p = v + 3 * i;
    const float* d = n + 3 * i;
    map.Add(p[0], p[1], p[2], out);
    // The line's far end is summed in float, as the drawing sums it.
    map.Add(p[0] + d[0], p[1] + d[1], p[2] + d[2], out);
  }
}

// The points of one part of a model through the map: the vertices its
// primitives reach, and with showNormals the two ends of the normal line
// of each of its first `lines` vertices.
void AddPart(const float* v, const std::vector<unsigned char>& reached, const float* n, std::size_t lines,
             bool showNormals, const PointMap& map, std::vector<Vec3>* out) {
  for (std::size_t i = 0; i < reached.size(); ++i)
    if (reached[i]) map.Add(v[3 * i], v[3 * i + 1], v[3 * i + 2], out);
  if (showNormals) AddNormalLines(v, n, lines, map, out);
}

// What Model_3DS::Draw sends, through t: of every object the vertices its
// material groups' triangles reach (each once; an index count's remainder
// after whole triangles draws nothing, as in glDrawElements), and with
// showNormals the two ends of every vertex's normal line. Nothing while the
// model is not visible.
void AddModel(const Model_3DS& model, const Matrix4& t, std::vector<Vec3>* out) {
  if (!model.visible) return;
  const PointMap map(t);
  std::vector<unsigned char> reached;
  for (const Model_3DS::MeshObject& object : model.objects) {
    const std::size_t vertices = object.vertices.size() / 3;
    reached.assign(vertices, 0);
    for (const Model_3DS::FaceGroup& group : object.groups) {
      const std::size_t count = std::min(static_cast<std::size_t>(std::max(group.indexCount, 0)), group.indices.size());
      for (std::size_t i = 0; i < count - count % 3; ++i)
        if (group.indices[i] < vertices) reached[group.indices[i]] = 1;
    }
    const std::size_t lines =
        std::min({static_cast<std::size_t>(std::max(object.vertexCount, 0)), vertices, object.normals.size() / 3});
    AddPart(object.vertices.data(), reached, object.normals.data(), lines, model.showNormals, map, out);
  }
}

// What Kelta_MeshModel::Draw sends, through t: the vertices each mesh's
// triangles or points reach, and with showNormals the normal lines of the
// meshes that have normals.
// The vertices of a mesh that its primitives reach, through the map, in
// the vertices' order. A mesh of millions of vertices is marked and mapped
// on several threads: each range of vertices maps its reached ones into
// its place in *out, after those of the ranges before it.
void AddReached(const Kelta_MeshModel::Mesh& mesh, const PointMap& map, std::vector<Vec3>* out) {
  const std::size_t vertices = mesh.VertexCount();
  const std::size_t count = mesh.indices.size();
  const std::size_t used = mesh.primitive == Kelta_MeshModel::Primitive::Triangles ? count - count % 3 : count;
  // Relaxed atomic bytes: threads marking one vertex at once each store 1.
  std::vector<std::atomic<unsigned char>> reached(vertices);
  kelta::InRanges(used, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      if (mesh.indices[i] < vertices) reached[mesh.indices[i]].store(1, std::memory_order_relaxed);
  });
  const unsigned threads = kelta::ThreadsFor(vertices);
  std::vector<std::size_t> reachedIn(threads, 0), kept(threads, 0);
  kelta::InRanges(vertices, threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    std::size_t n = 0;
    for (std::size_t v = begin; v < end; ++v) n += reached[v].load(std::memory_order_relaxed);
    reachedIn[range] = n;
  });
  const std::size_t base = out->size();
  std::vector<std::size_t> at(threads, base);
  for (unsigned range = 1; range < threads; ++range) at[range] = at[range - 1] + reachedIn[range - 1];
  out->resize(at.back() + reachedIn.back());
  const float* xyz = mesh.vertices.data();
  kelta::InRanges(vertices, threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    Vec3* to = out->data() + at[range];
    for (std::size_t v = begin; v < end; ++v)
      if (reached[v].load(std::memory_order_relaxed) && map.Map(xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2], to)) ++to;
    kept[range] = static_cast<std::size_t>(to - (out->data() + at[range]));
  });
  // Points left out leave gaps at the ends of their ranges: closed up.
  std::size_t end = at[0] + kept[0];
  for (unsigned range = 1; range < threads; ++range) {
    if (end != at[range]) std::copy_n(out->data() + at[range], kept[range], out->data() + end);
    end += kept[range];
  }
  out->resize(end);
}

void AddModel(const Kelta_MeshModel& model, const Matrix4& t, std::vector<Vec3>* out) {
  if (!model.visible) return;
  const PointMap map(t);
  for (const Kelta_MeshModel::Mesh& mesh : model.meshes) {
    AddReached(mesh, map, out);
    if (model.showNormals && mesh.normals.size() == 3 * mesh.VertexCount())
      AddNormalLines(mesh.vertices.data(), mesh.normals.data(), mesh.VertexCount(), map, out);
  }
}

void AddModel(const ModelRecords& records, const Matrix4& t, std::vector<Vec3>* out) {
  if (records.model3ds) AddModel(*records.model3ds, t, out);
  if (records.meshes) AddModel(*records.meshes, t, out);
}

// The most points AddModel can add for the model: every vertex, and with
// the normal lines two more a vertex.
std::size_t MostPoints(const ModelRecords& records) {
  std::size_t n = 0;
  if (const Model_3DS* model = records.model3ds; model && model->visible)
    for (const Model_3DS::MeshObject& object : model->objects)
      n += object.vertices.size() / 3 * (model->showNormals ? 3 : 1);
  if (const Kelta_MeshModel* model = records.meshes; model && model->visible)
    for (const Kelta_MeshModel::Mesh& mesh : model->meshes) n += mesh.VertexCount() * (model->showNormals ? 3 : 1);
  return n;
}

// What the walk over the graph found.
struct ModelPass {
  std::vector<std::pair<ModelRecords, Matrix4>> drawn;  // each model drawn, with its node's matrix
  std::vector<Kelta_CGeometricObject*> models;                // the nodes whose drawing that is
  bool othersDraw = false;  // a visible node draws through a callback or another file object
};

// Walks the graph as Kelta_CGeometricObject::Render draws it: the node and
// its brothers, each under its parent's matrix times its own; a hidden node
// draws neither its callback nor its file object, but its children are
// drawn; a callback wins over a file object.
void MeasureModels(Kelta_CGeometricObject* first, const Matrix4& parent, ModelPass* pass) {
  for (Kelta_CGeometricObject* node = first; node; node = node->Brother) {
    // Each node under its parent's matrix times its own, in double.
    const Matrix4 here = parent * showing::FromToolkit(node->LocalTransformationMatrix);
    ModelRecords records;
    if (node->Visible) {
      if (node->RenderFunction) {
        pass->othersDraw = true;
      } else if (node->ObjFromFile) {
        if (DrawsAModel(*node->ObjFromFile, &records)) {
          pass->models.push_back(node);
          if (!records.Empty()) pass->drawn.emplace_back(records, here);
        } else {
          pass->othersDraw = true;
        }
      }
    }
    if (node->FirstChild) MeasureModels(node->FirstChild, here, pass);
  }
}

// Hides the nodes for its lifetime and then gives each back its own
// visibility value.
class HiddenForTheRun {
public:
  explicit HiddenForTheRun(const std::vector<Kelta_CGeometricObject*>& nodes) {
    for (Kelta_CGeometricObject* node : nodes) {
      saved_.emplace_back(node, node->Visible);
      node->Visible = 0;
    }
  }
  ~HiddenForTheRun() {
    for (const auto& [node, visible] : saved_) node->Visible = visible;
  }
  HiddenForTheRun(const HiddenForTheRun&) = delete;
  HiddenForTheRun& operator=(const HiddenForTheRun&) = delete;

private:
  std::vector<std::pair<Kelta_CGeometricObject*, int>> saved_;
};

}  // namespace

bool DrawsAModel(Kelta_CObjFromFile& file, ModelRecords* records) {
  *records = ModelRecords();
  if (typeid(file) == typeid(Kelta_C3DSLoader)) {
    records->model3ds = &static_cast<Kelta_C3DSLoader&>(file).model;
    return true;
  }
#if KELTA_SHOWING_ASSIMP
  if (typeid(file) == typeid(Kelta_CAssimpLoader)) {
    auto& loader = static_cast<Kelta_CAssimpLoader&>(file);
    if (loader.Drawable()) records->meshes = loader.Model();
    return true;
  }
#endif
  return false;
}

std::vector<Vec3> DrawnVertices(Kelta_CGeometricObject* root) {
  // The built-in reader's and the assimp loader's models are measured from
  // their arrays, which is exact and costs no drawing; feedback measures
  // the rest, with those models' own drawing left out of its run.
  ModelPass pass;
  MeasureModels(root, Matrix4(), &pass);
  std::vector<Vec3> vertices;
  if (pass.othersDraw) {
    const HiddenForTheRun hidden(pass.models);
    vertices = FeedbackVertices(root);
  }
  // Sized once: growing a vector of a large model's vertices step by step
  // costs more than measuring them.
  std::size_t most = vertices.size();
  for (const auto& [model, transform] : pass.drawn) most += MostPoints(model);
  vertices.reserve(most);
  for (const auto& [model, transform] : pass.drawn) AddModel(model, transform, &vertices);
  return vertices;
}

bool BoundingSphere(const std::vector<Vec3>& vertices, Vec3* centre, double* radius) {
  Vec3 low, high;
  if (!BoundingBox(vertices, &low, &high)) return false;
  *centre = showing::Middle(low, high);
  const unsigned threads = kelta::ThreadsFor(vertices.size());
  std::vector<double> farthest(threads, 0);
  kelta::InRanges(vertices.size(), threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    double r2 = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const Vec3 d = vertices[i] - *centre;
      r2 = std::max(r2, showing::Dot(d, d));
    }
    farthest[range] = r2;
  });
  *radius = std::sqrt(*std::max_element(farthest.begin(), farthest.end()));
  return true;
}

std::vector<Kelta_CGeometricObject*> GroupChildren(Kelta_CGeometricObject* root, Kelta_CGeometricObject* group) {
  std::vector<Kelta_CGeometricObject*> inputs;
  for (Kelta_CGeometricObject* c = root->GetFirstChild(); c; c = c->GetBrother()) inputs.push_back(c);
  root->AddChild(group);
  // AddChild puts each child first: adding the last one first keeps the order.
  for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) group->AddChild(*it);
  return inputs;
}

double RadiusFilling(double fraction, double distance, double fieldOfViewDegrees) {
  return fraction * distance * std::tan(fieldOfViewDegrees * M_PI / 360.0);
}

void PlaceGroup(Kelta_CGeometricObject* group, const std::vector<Kelta_CGeometricObject*>& inputs,
                const Vec3& centre, double radius, const Placement& placement) {
  for (Kelta_CGeometricObject* input : inputs)
    input->TranslateBy(showing::ToToolkit(-centre));
  group->TranslateBy(placement.centre);
  if (radius > 0) {
    const auto scale = static_cast<float>(placement.radius / radius);
    group->ScaleBy(scale, scale, scale);
  }
  glEnable(GL_NORMALIZE);
}

bool TurnFromName(const std::string& name, Turn* turn) {
  if (name != "auto" && name != "none") return false;
  *turn = name == "auto" ? Turn::Auto : Turn::None;
  return true;
}

bool FrameGroup(Kelta_CGeometricObject* root, Kelta_CGeometricObject* group,
                const std::vector<Kelta_CGeometricObject*>& inputs, const Placement& placement, Turn turn) {
  const std::vector<Vec3> drawn = DrawnVertices(root);
  Vec3 centre;
  double radius = 0;
  if (!BoundingSphere(drawn, &centre, &radius)) return false;
  PlaceGroup(group, inputs, centre, radius, placement);
  if (turn == Turn::Auto) TurnGroup(group, LongestAcross(drawn));
  return true;
}

// --- Turning ---------------------------------------------------------------------------------------

namespace {

// Every quarter turn about the axes: the 24 signed permutation matrices of
// determinant +1, no turn first.
std::vector<Rotation> QuarterTurns() {
  static const int kPermutations[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
  std::vector<Rotation> turns;
  for (int p = 0; p < 6; ++p)
    for (int signs = 0; signs < 8; ++signs) {
      Rotation r;
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
          r.m[row][col] = col == kPermutations[p][row] ? ((signs >> row) & 1 ? -1 : 1) : 0;
      // The odd permutations (the last three) need an odd number of signs.
      const int flips = (signs & 1) + ((signs >> 1) & 1) + ((signs >> 2) & 1);
      if ((flips % 2 == 1) == (p >= 3)) turns.push_back(r);
    }
  return turns;
}

bool IsNoTurn(const Rotation& r) {
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      if (r.m[row][col] != (row == col ? 1 : 0)) return false;
  return true;
}

}  // namespace

Rotation LongestAcross(const std::vector<Vec3>& vertices) {
  Vec3 low, high;
  if (!BoundingBox(vertices, &low, &high)) return Rotation();
  const double edges[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
  const double tolerance = 1e-6 * std::max({edges[0], edges[1], edges[2]});
  Rotation best;
  double bestTrace = -4;
  for (const Rotation& r : QuarterTurns()) {
    // The turned box's edge along each picture axis.
    double turned[3];
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        if (r.m[row][col] != 0) turned[row] = edges[col];
    if (turned[0] < turned[1] - tolerance || turned[1] < turned[2] - tolerance) continue;
    const double trace = r.m[0][0] + r.m[1][1] + r.m[2][2];
    if (trace > bestTrace) {
      best = r;
      bestTrace = trace;
    }
  }
  return best;
}

void AngleAxis(const Rotation& turn, double* degrees, Vec3* axis) {
  const auto& m = turn.m;
  const double cosine = std::max(-1.0, std::min(1.0, (m[0][0] + m[1][1] + m[2][2] - 1) / 2));
  const double angle = std::acos(cosine);
  *degrees = angle * 180 / M_PI;
  Vec3 a{m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]};  // 2 sin(angle) times the axis
  double length = showing::Length(a);
  if (length < 1e-9) {
    if (cosine > 0) {  // no turn
      *degrees = 0;
      *axis = Vec3{0, 0, 1};
      return;
    }
    // A half turn: m = 2 a aT - I, so a's components come from the
    // diagonal, their signs relative to the largest one from the rest.
    int k = 0;
    for (int i = 1; i < 3; ++i)
      if (m[i][i] > m[k][k]) k = i;
    double c[3];
    for (int i = 0; i < 3; ++i) c[i] = i == k ? m[k][k] + 1 : m[i][k];
    a = Vec3{c[0], c[1], c[2]};
    length = showing::Length(a);
  }
  *axis = a / length;
}

void TurnGroup(Kelta_CGeometricObject* group, const Rotation& turn) {
  if (IsNoTurn(turn)) return;
  double degrees = 0;
  Vec3 axis;
  AngleAxis(turn, &degrees, &axis);
  group->RotateBy(static_cast<float>(degrees), showing::ToToolkit(axis));
}

}  // namespace framing
