// Kelta_CAssimpLoader: the file object that shows models in OBJ (with MTL),
// STL, PLY, OFF, glTF 2.0 (.gltf, .glb) and Collada, read by the Open Asset
// Import Library (assimp). It is the toolkit's optional assimp component
// (library kelta_assimp, CMake target Kelta::assimp, pkg-config
// kelta-assimp), so that programs reading only 3DS never link assimp.
//
// Which files: the format is judged by the file's content (binary STL by
// its size formula, ASCII STL by "solid", PLY by "ply", OFF by its OFF
// keyword, GLB by its "glTF" version-2 header, glTF by its JSON, Collada by
// its <COLLADA> element) and, for OBJ, which has no signature, by the name
// ".obj" on a text file. Every other file is refused before assimp sees it:
// assimp's many rarely used readers are a large surface for hostile files,
// and a 3DS file belongs to the toolkit's own loaders.
//
// Reading: binary STL, binary PLY of the usual layout and plain OBJ meshes
// (no materials, no normals) by the toolkit's own readers (models/), every
// other file by assimp restricted to the one reader of its format;
// triangulated, points and lines left out (one line gives how
// many) unless the file holds only points (a scanner's point cloud, drawn
// as points), the data structure validated, every node's transformation
// applied, so each mesh stands where the file puts it; closed parts wound
// inside out turned round, normals generated where the file has none with
// a crease angle of 40 degrees (STL's facet normals are replaced the same
// way), and identical vertices joined. The model is a Kelta_MeshModel: one
// mesh of vertex arrays per material (32-bit vertex numbers, so a mesh of
// any size stays one), each material a texture: its diffuse (glTF:
// base-colour) image, tinted by glTF's base colour factor or OBJ's Kd, or
// a plain texture of its diffuse colour; vertex colours are kept (glTF's
// times the base colour factor). Images come from files found by the
// toolkit's case-insensitive lookup (Windows backslashes too) or from the
// file itself (GLB, data URIs); PNG, JPEG, BMP and TGA are read.
//
// Failures print one line, "Assimp Loader: FILE: reason", and leave the
// object empty: Load returns 0 and Render draws nothing.
#ifndef KELTA_CASSIMPLOADER_H
#define KELTA_CASSIMPLOADER_H

#include "Kelta_CObjFromFile.h"
#include "Kelta_MeshModel.h"

#include <memory>
#include <string>

class Kelta_CAssimpLoader : public Kelta_CObjFromFile {
public:
  Kelta_CAssimpLoader();
  // Destroys the model with its textures, then the base part (which prints
  // its line).
  ~Kelta_CAssimpLoader() override;

  // Reads the model file `name` (not changed) and makes its textures, so it
  // needs a current OpenGL context: Read, then CreateTextures. 1 when the
  // model can be drawn; 0 after its "Assimp Loader:" line when the file
  // cannot be opened, is of a format not read here, is refused by assimp,
  // or holds neither triangles nor points. A second Load replaces the model; a failed one
  // leaves the object empty.
  int Load(char* name) override;

  // The part of Load that needs no OpenGL context, for programs that must
  // know whether a file can be shown before they open a window: reads and
  // converts the model (Model and GetBoundaries give it from then on) and
  // keeps what its textures are made of (assimp's scene, as long as Load
  // would keep it) for CreateTextures. Returns and refuses as Load does;
  // the reason of a refusal goes into *why when it is given, in place of
  // the line (the lines about points and lines left out are printed
  // either way). Replaces a model read or loaded before; a failed Read
  // leaves the object empty.
  int Read(const char* name, std::string* why = nullptr);

  // The rest of Load, with a current OpenGL context: makes the textures of
  // the model Read read (printing a line for each picture that cannot be
  // had, drawn in its material's colour) and lets go of assimp's scene.
  // Does nothing when no model waits for its textures. Render draws nothing
  // until this has run, so a model is never seen without its textures.
  void CreateTextures();

  // Draws the model in white, then sets the current colour back to the red,
  // green and blue it had (alpha becomes 1) and 2D texturing back on or off
  // as it was; the client-side array state is left as found. Draws nothing
  // while no model is loaded.
  void Render() override;

  // The corners of the axis-aligned box around every drawn vertex, in the
  // model's frame: the smallest coordinates into *min, the largest into
  // *max. Leaves both unchanged while no model is loaded.
  void GetBoundaries(Kelta_CPoint* min, Kelta_CPoint* max) override;

  // The model read (textures made or not), or null while none is.
  const Kelta_MeshModel* Model() const { return model_.get(); }
  Kelta_MeshModel* Model() { return model_.get(); }
  // Whether Render draws the model: one is read and its textures are made.
  bool Drawable() const { return model_ && !pending_; }

  // 1 when the file is of a format this loader reads, judged as Load judges
  // it; prints nothing. The Reads of the loader's registry entry.
  static int Reads(const char* fileName);

private:
  struct Pending;  // what the textures are made of, between Read and CreateTextures

  std::unique_ptr<Kelta_MeshModel> model_;
  std::unique_ptr<Pending> pending_;
  Kelta_CPoint min_, max_;
};

// Adds this loader to the toolkit's registry of model loaders
// (Kelta_ModelLoaders.h) under the name "assimp", so that the scene reader
// and the tools read the formats above through it. 1 when it is registered
// (now or by an earlier call), 0 when the registry refused it.
int Kelta_RegisterAssimpLoader();

#endif
