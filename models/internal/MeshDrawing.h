// MeshDrawing: the drawing the toolkit's two kinds of model records share
// (Model_3DS for the 3DS loaders, Kelta_MeshModel for the assimp loader):
// client-side vertex arrays pointed at the records, each material's texture
// or plain colour, the normal lines, drawing in white, and culling the
// hidden back faces of closed surfaces.
#ifndef KELTA_MESH_DRAWING_H
#define KELTA_MESH_DRAWING_H

#include "GLTexture.h"

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <functional>

namespace kelta {

// Keeps the caller's client-side vertex-array state (which arrays are
// enabled, and their pointers, sizes, types and strides) for the lifetime of
// the object: drawing points the arrays into the model's memory, and nothing
// drawn afterwards may read from there, least of all once the model is gone.
class SavedClientArrays {
public:
  SavedClientArrays() { glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT); }
  ~SavedClientArrays() { glPopClientAttrib(); }
  SavedClientArrays(const SavedClientArrays&) = delete;
  SavedClientArrays& operator=(const SavedClientArrays&) = delete;
};

// The material's colours that lighting sums into the colour a texture
// multiplies, read once as the caller left them and put back on leaving.
class PlainColourMaterial {
public:
  PlainColourMaterial();
  ~PlainColourMaterial();
  PlainColourMaterial(const PlainColourMaterial&) = delete;
  PlainColourMaterial& operator=(const PlainColourMaterial&) = delete;

  // The faces drawn next get the caller's material times `rgb`, untextured.
  void Use(const unsigned char* rgb);
  // The faces drawn next get the caller's material again.
  void Restore();

private:
  void Set(const float scale[4]) const;

  GLfloat found_[2][4][4] = {};
  int count_ = 4;
  bool changed_ = false;
};

// The arrays of one part of a model; a null array is switched off, so that
// the part never reads another part's array (nor the caller's, which may be
// shorter than the part's vertex numbers reach).
struct VertexArrays {
  const float* vertices = nullptr;       // x, y, z
  const float* normals = nullptr;        // x, y, z
  const float* texCoords = nullptr;      // u, v
  const unsigned char* colours = nullptr;  // red, green, blue, alpha
};
void PointArrays(const VertexArrays& arrays);

// How the faces drawn next are coloured. `texture` null: untextured in the
// current colour. Else, with `plain` given and `plainColour` (the texture
// is one of the material's colour), the colour through the lit material;
// otherwise the texture.
void UseMaterial(PlainColourMaterial* plain, GLTexture* texture, bool plainColour, const unsigned char* rgb);

// One blue line of length 1 from each vertex along its normal, untextured
// and unlit; texturing stays off until the next material binds its texture.
void DrawNormalLines(const float* vertices, const float* normals, std::size_t count, bool lit);

// Runs `draw` in white (the colour that textures modulate when lighting is
// off), then puts the current colour's red, green and blue back (alpha
// becomes 1) and 2D texturing on or off as it was.
void DrawInWhite(const std::function<void()>& draw);

// The axis-aligned box around points; empty around none.
struct Bounds {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
  bool empty = true;
};
Bounds BoundsOf(const float* xyz, std::size_t count);

// What the current OpenGL state says about whether back faces can be seen,
// read by ReadCullingState.
struct CullingState {
  bool compiling = false;          // into a display list: drawn later, in a state not known yet
  bool cullFace = false;           // the caller culls already
  GLint frontFace = GL_CCW;
  bool depthTest = false;
  GLint depthBits = 0;             // of the framebuffer drawn into
  GLint depthFunc = GL_LESS;
  bool depthWrites = false;
  GLfloat depthRange[2] = {0, 1};
  bool depthClamp = false;
  bool blend = false;
  bool logicOp = false;
  bool alphaTest = false;
  bool alphaToCoverage = false;
  bool polygonStipple = false;
  bool polygonOffset = false;      // of filled faces
  GLint polygonMode[2] = {GL_FILL, GL_FILL};  // front, back
  bool clipPlane = false;          // any user clip plane enabled
  bool stencilTest = false;
  GLint stencilOps[6] = {GL_KEEP, GL_KEEP, GL_KEEP, GL_KEEP, GL_KEEP, GL_KEEP};  // front fail, depth fail, pass; back
  bool shaders = false;            // shaders (or ARB programs) in place of the fixed pipeline
  GLint clipDepthMode = GL_NEGATIVE_ONE_TO_ONE;  // where clip space puts the near plane
  std::array<double, 16> clip{};   // projection x modelview, column by column
};
CullingState ReadCullingState();

// Whether every back face of a closed surface wound counter-clockwise seen
// from outside, of the `count` vertices `xyz`, is hidden behind a front
// face of the same surface in `state`: then culling them cannot change the
// picture. The vertices are walked (for their box) only when the state
// alone lets back faces be culled.
bool BackFacesHidden(const CullingState& state, const float* xyz, std::size_t count);
// The same for a surface within `box`, known without its vertices.
bool BackFacesHidden(const CullingState& state, const Bounds& box);

// Culls the back faces of closed surfaces where BackFacesHidden says that
// changes nothing, for the lifetime of the object (one model's draw): the
// state is read once, at the first closed part, Prepare switches culling
// on or off before each part's triangles, and the destructor puts the
// caller's culling state back.
class ClosedSurfaceCulling {
public:
  ClosedSurfaceCulling();
  ~ClosedSurfaceCulling();
  ClosedSurfaceCulling(const ClosedSurfaceCulling&) = delete;
  ClosedSurfaceCulling& operator=(const ClosedSurfaceCulling&) = delete;

  // Before a part's triangles: `xyz` holds the `count` vertices of a
  // closed, outward-wound part, or is null for any other part (drawn with
  // the caller's culling state).
  void Prepare(const float* xyz, std::size_t count);

private:
  void Switch(bool on);

  // Read at the first closed part: a model without one costs no queries.
  bool read_ = false;
  CullingState state_;
  GLint foundMode_ = GL_BACK;
  bool culling_ = false;
};

}  // namespace kelta

#endif
