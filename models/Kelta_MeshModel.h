// Kelta_MeshModel: the drawable records of the models the assimp loader
// reads (Kelta_CAssimpLoader::Model), made for what those formats hold:
// meshes of any size (32-bit vertex numbers), triangles or points, colours
// per vertex, and materials that say what their texture is.
//
// Each mesh is drawn with one indexed call from client-side vertex arrays,
// in the material it names, by the same drawing code as Model_3DS's: a
// material's picture is its texture; a material without one is drawn
// through a plain texture of its colour, or, with plainColoursAsMaterial on
// and lighting on, through the lit material (as Model_3DS::
// SetPlainColoursAsMaterial describes). Vertex colours, where a mesh has
// them, take the place of the material's plain colour: lit, they are the
// material's ambient and diffuse colour at each vertex (GL_COLOR_MATERIAL
// while the mesh is drawn); a picture multiplies them. Points are drawn
// unlit and untextured, two pixels across, in their colours or their
// material's.
//
// Materials that show the same picture share one OpenGL texture name (the
// destructor deletes each name once).
//
// The records are public for programs that measure or analyse a model; a
// program that changes them keeps their rules: every array is per vertex
// (or empty where it may be), and every vertex number is below the mesh's
// vertex count.
#ifndef KELTA_MESH_MODEL_H
#define KELTA_MESH_MODEL_H

#include "GLTexture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Kelta_MeshModel {
public:
  // What a material's texture holds once the loader made it.
  enum class TextureKind {
    None,     // no texture made (yet): drawn untextured in the current colour
    Picture,  // the material's image, through the mesh's texture coordinates
    Colour,   // a plain 2 x 2 texture of the material's colour
  };

  struct Material {
    std::string name;
    unsigned char color[4] = {153, 153, 153, 255};  // diffuse (glTF: base) red, green, blue, alpha
    TextureKind kind = TextureKind::None;
    GLTexture texture;
  };

  enum class Primitive { Triangles, Points };

  struct Mesh {
    std::string name;
    Primitive primitive = Primitive::Triangles;
    std::vector<float> vertices;          // x, y, z per vertex, in the model's frame
    std::vector<float> normals;           // x, y, z per vertex, unit length; or empty
    std::vector<float> texCoords;         // u, v per vertex (t = 0 at the picture's bottom); or empty
    std::vector<unsigned char> colours;   // red, green, blue, alpha per vertex; or empty
    std::vector<std::uint32_t> indices;   // 3 per triangle, 1 per point
    int material = -1;                    // position in materials; -1 for none
    // Every triangle lies on a closed surface wound counter-clockwise seen
    // from outside (the loader orients closed parts so): a program that
    // changes the vertices or indices sets it false unless that still holds.
    // Drawn so, the surface's back faces are culled wherever they cannot be
    // seen.
    bool closed = false;

    std::size_t VertexCount() const { return vertices.size() / 3; }
  };

  Kelta_MeshModel() = default;
  // Deletes the OpenGL textures of the materials (in the context current at
  // that time; with none current the deletion does nothing).
  ~Kelta_MeshModel();
  Kelta_MeshModel(const Kelta_MeshModel&) = delete;
  Kelta_MeshModel& operator=(const Kelta_MeshModel&) = delete;

  // Draws every mesh in the current OpenGL state; the client-side array
  // state is left as found. Nothing at all while not visible.
  void Draw();
  // Draw in white, then the current colour's red, green and blue put back
  // (alpha becomes 1) and 2D texturing switched on or off as it was.
  void DrawInWhite();

  void SetPlainColoursAsMaterial(bool on) { plainColoursAsMaterial = on; }
  void SetShowNormals(bool show) { showNormals = show; }
  void SetLit(bool on) { lit = on; }
  void SetVisible(bool on) { visible = on; }

  std::vector<Material> materials;
  std::vector<Mesh> meshes;
  bool lit = true;
  bool visible = true;
  bool showNormals = false;
  bool plainColoursAsMaterial = false;
};

#endif
