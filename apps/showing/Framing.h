// Framing: fitting whatever a scene graph draws into the camera's picture.
// The tools put every top-level object of their input into one group, and
// the group is moved and scaled so that the bounding sphere of what the
// input draws stands where the caller wants it, at the size it wants:
// kelta_snapshot at the liver viewer's place, kelta_view at the middle of
// its window. The extent is measured from the vertices OpenGL is actually
// sent, so every loader, node matrix and scene placement counts.
#ifndef KELTA_FRAMING_H
#define KELTA_FRAMING_H

#include "Geometry.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_CObjFromFile.h"
#include "Kelta_Matrix.h"
#include "Kelta_MeshModel.h"
#include "Model_3DS.h"

#include <string>
#include <vector>

namespace framing {

// Every vertex that drawing the graph from `root` (and its brothers, as
// Render draws them) sends to OpenGL, in the root's frame, in no particular
// order; a vertex may come more than once.
//
// The models of the built-in 3DS reader (Kelta_C3DSLoader) and of the
// assimp loader (Kelta_CAssimpLoader, when the component is built) are
// measured on the processor from their records' arrays, exactly and without
// drawing: the vertices their triangles reach, the normal lines' ends when
// they are shown, nothing while the model is not visible, through every
// node matrix (in double). Everything else (render callbacks, lib3ds'
// loader, other file objects, classes derived from the two loaders) is
// drawn, in one go with those models left out, in OpenGL's feedback mode,
// which hands back the transformed vertices instead of pixels, so they come
// out of the loaders' own drawing: lib3ds node matrices and all; of these,
// vertices farther than about 10^7 units from the origin are clipped away.
//
// A graph of only the two loaders' models makes no OpenGL call at all and
// needs no context; otherwise a current context is needed, and the
// matrices, the viewport, the culling switch and every node's visibility
// are left as found.
std::vector<showing::Vec3> DrawnVertices(Kelta_CGeometricObject* root);

// The records a file object draws: the built-in reader's Model_3DS or the
// assimp loader's Kelta_MeshModel (at most one is set).
struct ModelRecords {
  Model_3DS* model3ds = nullptr;
  Kelta_MeshModel* meshes = nullptr;
  bool Empty() const { return !model3ds && !meshes; }
};

// Whether the file object draws exactly what its records draw (the
// built-in reader, and the assimp loader when it is built); if so,
// *records are those records, or empty while the object draws nothing.
// Only the loaders themselves count, not classes derived from them, whose
// Render may draw something else. The records are a part of the file
// object, which the caller may change.
bool DrawsAModel(Kelta_CObjFromFile& file, ModelRecords* records);

// The centre of the vertices' bounding box and the radius of the smallest
// sphere about that centre that holds them all. False for no vertices.
bool BoundingSphere(const std::vector<showing::Vec3>& vertices, showing::Vec3* centre, double* radius);

// Moves every child of `root` into `group`, which becomes a child of the
// root, keeping their order; returns them in that order.
std::vector<Kelta_CGeometricObject*> GroupChildren(Kelta_CGeometricObject* root, Kelta_CGeometricObject* group);

// Where the framed input goes: the centre of its bounding sphere at
// `centre`, in the frame of the group's parent, and the sphere scaled to
// `radius`.
struct Placement {
  Kelta_CPoint centre;
  double radius = 1;
};

// The radius of a sphere that fills `fraction` of the picture's height of a
// camera with a vertical angle of view of `fieldOfViewDegrees`, at
// `distance` in front of it.
double RadiusFilling(double fraction, double distance, double fieldOfViewDegrees);

// Centres the inputs (the group's children) on the group's origin by moving
// each of them by -centre along the group's axes, then moves the group to
// placement.centre and scales it so that a sphere of `radius` about that
// centre gets placement.radius (a radius of 0, a single point, is only
// centred). Turns on GL_NORMALIZE: the scale would otherwise scale the
// normals too and darken or burn out the lighting with the model's size.
// The group must stand untransformed at the origin of the root's frame, as
// GroupChildren leaves it.
void PlaceGroup(Kelta_CGeometricObject* group, const std::vector<Kelta_CGeometricObject*>& inputs,
                const showing::Vec3& centre, double radius, const Placement& placement);

// How the framed input is turned: not at all (as its files lay it), or so
// that it is seen from its broad side (LongestAcross below).
enum class Turn { None, Auto };

// The turn of the option value "none" or "auto": false for any other text.
bool TurnFromName(const std::string& name, Turn* turn);

// DrawnVertices, BoundingSphere and PlaceGroup in one: frames what the graph
// below `root` draws, and with Turn::Auto turns the group by LongestAcross of
// those vertices (about the centre it was framed on). False, with nothing
// changed, when it draws no vertex.
bool FrameGroup(Kelta_CGeometricObject* root, Kelta_CGeometricObject* group,
                const std::vector<Kelta_CGeometricObject*>& inputs, const Placement& placement,
                Turn turn = Turn::None);

// --- Turning a model to be seen from its broad side ------------------------

// A turn about the origin: a point p goes to m p (m[row][column]).
struct Rotation {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// The quarter turn that lays the vertices' bounding box with its longest
// edge across the picture (x), its shortest towards the camera (z) and the
// third upright (y): a long model is seen from its side, a flat one from
// its face. Quarter turns of the box's own axes rather than the vertices'
// principal axes, because models are built along their axes: a rifle or a
// vehicle then lies exactly level, where principal axes would tilt it by
// however its detail is spread. Of the turns that order the edges so
// (edges within a millionth of each other count as equal), the one nearest
// to no turn at all, so a model already lying so, or a cube, keeps its
// orientation. No vertices: no turn.
Rotation LongestAcross(const std::vector<showing::Vec3>& vertices);

// The same turn as an angle in degrees about an axis of length 1, as
// RotateBy and glRotate take it; the axis is (0, 0, 1) for no turn.
void AngleAxis(const Rotation& turn, double* degrees, showing::Vec3* axis);

// Turns the group in its own frame (about its origin) by `turn`; nothing
// for no turn.
void TurnGroup(Kelta_CGeometricObject* group, const Rotation& turn);

}  // namespace framing

#endif
