// ViewModel: finding out whether a model is closed, the eye test, and the
// model's drawing.
#include "ViewModel.h"

#include "Geometry.h"
#include "internal/MeshDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <system_error>
#include <vector>

namespace view {

namespace {

// Vertices closer than this part of the model's largest extent count as
// one: exporters write the corners they split for texture seams or hard
// edges with the same coordinates, but a pole or a seam computed twice can
// differ in its last bits.
constexpr double kJoinFraction = 1.0 / (1 << 20);

// A piece's volume must be above this part of the box's volume to count as
// turned outwards: below it, rounding could give its sign (a flat piece,
// two faces back to back, encloses nothing).
constexpr double kVolumeFraction = 1e-12;

// Calls f(part number, the part's vertices, a, b, c) for every drawn
// triangle's vertex numbers; a part is a Model_3DS object or a
// Kelta_MeshModel mesh.
template <typename F>
void ForEachTriangle(const Model_3DS& model, F f) {
  for (std::size_t o = 0; o < model.objects.size(); ++o) {
    const Model_3DS::MeshObject& object = model.objects[o];
    // Records whose counts overstate their arrays are read only as far as
    // the arrays go.
    const auto vertices = std::min<std::size_t>(static_cast<std::size_t>(std::max(object.vertexCount, 0)),
                                                object.vertices.size() / 3);
    for (const Model_3DS::FaceGroup& group : object.groups) {
      const auto indices = std::min<std::size_t>(static_cast<std::size_t>(std::max(group.indexCount, 0)),
                                                 group.indices.size());
      for (std::size_t i = 0; i + 2 < indices; i += 3) {
        const unsigned short* t = &group.indices[i];
        if (t[0] < vertices && t[1] < vertices && t[2] < vertices) f(o, object.vertices.data(), t[0], t[1], t[2]);
      }
    }
  }
}

template <typename F>
void ForEachTriangle(const Kelta_MeshModel& model, F f) {
  for (std::size_t o = 0; o < model.meshes.size(); ++o) {
    const Kelta_MeshModel::Mesh& mesh = model.meshes[o];
    if (mesh.primitive != Kelta_MeshModel::Primitive::Triangles) continue;
    const std::size_t vertices = mesh.VertexCount();
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      const std::uint32_t* t = &mesh.indices[i];
      if (t[0] < vertices && t[1] < vertices && t[2] < vertices) f(o, mesh.vertices.data(), t[0], t[1], t[2]);
    }
  }
}

// The vertices of each part.
std::vector<std::size_t> PartSizes(const Model_3DS& model) {
  std::vector<std::size_t> sizes;
  for (const Model_3DS::MeshObject& object : model.objects)
    sizes.push_back(static_cast<std::size_t>(std::max(object.vertexCount, 0)));
  return sizes;
}

std::vector<std::size_t> PartSizes(const Kelta_MeshModel& model) {
  std::vector<std::size_t> sizes;
  for (const Kelta_MeshModel::Mesh& mesh : model.meshes) sizes.push_back(mesh.VertexCount());
  return sizes;
}

const float* Vertex(const float* vertices, std::size_t v) { return vertices + v * 3; }

// A vertex's cell of the joining grid, and where the vertex is.
struct GridEntry {
  std::int64_t x, y, z;
  std::uint32_t object, vertex;
  bool SameCell(const GridEntry& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator<(const GridEntry& o) const {
    return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z;
  }
};

// Union-find over the joined vertices, for the connected pieces.
int Root(std::vector<int>& parent, int v) {
  while (parent[static_cast<std::size_t>(v)] != v) {
    parent[static_cast<std::size_t>(v)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
    v = parent[static_cast<std::size_t>(v)];
  }
  return v;
}

// The joined vertex number of every vertex of every object (-1 for one no
// drawn face reaches) and how many joined vertices there are.
struct Joined {
  std::vector<std::vector<int>> ids;  // per object
  int count = 0;
};

// Vertices in one cell of the grid are joined: the drawn vertices are
// sorted by their cells, and each run of one cell gets one number.
template <typename Model>
Joined JoinVertices(const Model& model, const Solid& box, double cell) {
  Joined joined;
  for (std::size_t size : PartSizes(model)) joined.ids.emplace_back(size, -1);
  std::vector<GridEntry> entries;
  ForEachTriangle(model, [&](std::size_t o, const float* vertices, std::size_t a, std::size_t b, std::size_t c) {
    for (std::size_t v : {a, b, c}) {
      int& id = joined.ids[o][v];
      if (id != -1) continue;
      id = -2;  // listed
      const float* p = Vertex(vertices, v);
      entries.push_back({std::llround((p[0] - box.low[0]) / cell), std::llround((p[1] - box.low[1]) / cell),
                         std::llround((p[2] - box.low[2]) / cell), static_cast<std::uint32_t>(o),
                         static_cast<std::uint32_t>(v)});
    }
  });
  std::sort(entries.begin(), entries.end());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && !entries[i].SameCell(entries[i - 1])) ++joined.count;
    joined.ids[entries[i].object][entries[i].vertex] = joined.count;
  }
  if (!entries.empty()) ++joined.count;
  return joined;
}

// True when every edge between joined vertices is crossed as often in one
// direction as in the other. The edges are sorted into buckets by their
// smaller vertex (a counting sort), so each bucket holds only the few edges
// of one vertex; an edge is the larger vertex times two plus its direction.
bool EdgesBalanced(const std::vector<std::array<int, 3>>& faces, int vertexCount) {
  std::vector<std::size_t> start(static_cast<std::size_t>(vertexCount) + 1, 0);
  auto forEachEdge = [&](auto f) {
    for (const auto& t : faces)
      for (int k = 0; k < 3; ++k) {
        const int a = t[static_cast<std::size_t>(k)], b = t[static_cast<std::size_t>((k + 1) % 3)];
        f(std::min(a, b), 2 * std::max(a, b) + (a < b ? 0 : 1));
      }
  };
  forEachEdge([&](int low, int) { ++start[static_cast<std::size_t>(low) + 1]; });
  for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
  std::vector<int> edges(start.back());
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  forEachEdge([&](int low, int edge) { edges[next[static_cast<std::size_t>(low)]++] = edge; });
  for (std::size_t v = 0; v + 1 < start.size(); ++v) {
    const auto first = edges.begin() + static_cast<long>(start[v]), last = edges.begin() + static_cast<long>(start[v + 1]);
    std::sort(first, last);
    for (auto e = first; e != last;) {
      const int other = *e / 2;
      long balance = 0;
      for (; e != last && *e / 2 == other; ++e) balance += (*e & 1) ? -1 : 1;
      if (balance != 0) return false;
    }
  }
  return true;
}

}  // namespace

namespace {

template <typename Model>
Solid Analyse(const Model& model) {
  Solid solid;
  if (!model.visible) return solid;
  ForEachTriangle(model, [&](std::size_t, const float* vertices, std::size_t a, std::size_t b, std::size_t c) {
    for (std::size_t v : {a, b, c}) {
      const float* p = Vertex(vertices, v);
      for (int k = 0; k < 3; ++k) {
        if (solid.low[k] > solid.high[k]) solid.low[k] = solid.high[k] = p[k];
        solid.low[k] = std::min(solid.low[k], static_cast<double>(p[k]));
        solid.high[k] = std::max(solid.high[k], static_cast<double>(p[k]));
      }
    }
  });
  const double extent =
      std::max({solid.high[0] - solid.low[0], solid.high[1] - solid.low[1], solid.high[2] - solid.low[2]});
  if (!(extent > 0)) return solid;

  const Joined joined = JoinVertices(model, solid, extent * kJoinFraction);
  if (joined.count > (1 << 30)) return solid;  // beyond the edges' numbering
  std::vector<int> parent(static_cast<std::size_t>(joined.count));
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<std::array<int, 3>> faces;  // joined vertex numbers
  std::vector<double> volumes;            // of the tetrahedron each face makes with the box's centre
  const double centre[3] = {(solid.low[0] + solid.high[0]) / 2, (solid.low[1] + solid.high[1]) / 2,
                            (solid.low[2] + solid.high[2]) / 2};
  ForEachTriangle(model, [&](std::size_t o, const float* vertices, std::size_t a, std::size_t b, std::size_t c) {
    const std::vector<int>& ids = joined.ids[o];
    const std::array<int, 3> j = {ids[a], ids[b], ids[c]};
    if (j[0] == j[1] || j[1] == j[2] || j[0] == j[2]) return;  // joined into a line or a point
    faces.push_back(j);
    parent[static_cast<std::size_t>(Root(parent, j[1]))] = Root(parent, j[0]);
    parent[static_cast<std::size_t>(Root(parent, j[2]))] = Root(parent, j[0]);
    double p[3][3];
    const std::size_t v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) p[i][k] = Vertex(vertices, v[i])[k] - centre[k];
    volumes.push_back((p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                       p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                       p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6);
  });
  if (faces.empty() || !EdgesBalanced(faces, joined.count)) return solid;

  // Each connected piece's volume, summed at its root.
  std::vector<double> pieces(static_cast<std::size_t>(joined.count), 0);
  std::vector<char> isPiece(static_cast<std::size_t>(joined.count), 0);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const auto root = static_cast<std::size_t>(Root(parent, faces[f][0]));
    pieces[root] += volumes[f];
    isPiece[root] = 1;
  }
  const double least = kVolumeFraction * (solid.high[0] - solid.low[0] + extent * kJoinFraction) *
                       (solid.high[1] - solid.low[1] + extent * kJoinFraction) *
                       (solid.high[2] - solid.low[2] + extent * kJoinFraction);
  for (std::size_t r = 0; r < pieces.size(); ++r)
    if (isPiece[r] && !(pieces[r] > least)) return solid;
  solid.closed = true;
  return solid;
}

}  // namespace

Solid AnalyseSolid(const Model_3DS& model) { return Analyse(model); }

Solid AnalyseSolid(const Kelta_MeshModel& model) { return Analyse(model); }

bool BackFacesHidden(const Solid& solid) {
  if (!solid.closed || solid.low[0] > solid.high[0]) return false;
  // The toolkit's judgement of the current state, for the solid's box.
  kelta::Bounds box;
  box.empty = false;
  for (int k = 0; k < 3; ++k) {
    box.min[k] = static_cast<float>(solid.low[k]);
    box.max[k] = static_cast<float>(solid.high[k]);
  }
  return kelta::BackFacesHidden(kelta::ReadCullingState(), box);
}

// --- The model ---------------------------------------------------------------------

template <typename Records>
ViewModel::ViewModel(Kelta_CObjFromFile* model, Records* records, int)
    : model_(model), plainColours_(&records->plainColoursAsMaterial) {
  try {
    finding_ = std::async(std::launch::async, [records] { return AnalyseSolid(*records); });
  } catch (const std::system_error&) {
    // No thread to be had: the model is drawn with both sides of its faces.
  }
}

ViewModel::ViewModel(Kelta_CObjFromFile* model, Model_3DS* records) : ViewModel(model, records, 0) {}

ViewModel::ViewModel(Kelta_CObjFromFile* model, Kelta_MeshModel* records) : ViewModel(model, records, 0) {}

void ViewModel::Attach(Kelta_CGeometricObject* node) { node->ObjFromFile = this; }

bool ViewModel::Found() {
  if (!found_ && finding_.valid() && finding_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    solid_ = finding_.get();
    found_ = true;
  }
  return found_;
}

void ViewModel::RecordList() {
  if (list_ != 0) return;
  // The loader's restoring of the colour and of 2D texturing is recorded
  // with the state of the moment, which is the viewer's outside its draws.
  list_ = glGenLists(1);
  glNewList(list_, GL_COMPILE);
  RenderModel();
  glEndList();
}

void ViewModel::RenderModel() {
  // The view always draws with lighting on, and its light with OpenGL's
  // default material keeps the lit colours below 1: the materials give the
  // textures' picture. (A lib3ds model drawn before leaves its own material
  // behind, whose highlights may pass 1 and then come out brighter.)
  const bool was = *plainColours_;
  *plainColours_ = true;
  model_->Render();
  *plainColours_ = was;
}

void ViewModel::Draw() {
  if (list_ != 0)
    glCallList(list_);
  else
    RenderModel();
}

void ViewModel::Render() {
  if (KnownClosed() && !glIsEnabled(GL_CULL_FACE) && BackFacesHidden(solid_)) {
    glPushAttrib(GL_POLYGON_BIT);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    Draw();
    glPopAttrib();
  } else {
    Draw();
  }
}

}  // namespace view
