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
// times the base colour factor). Images come from files in the model's
// folder (see AllowOutsideTextures) found by the toolkit's case-insensitive
// lookup (Windows backslashes too) or from the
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
  // keeps what its textures are made of (its pictures, decoded once each)
  // for CreateTextures. Returns and refuses as Load does;
  // the reason of a refusal goes into *why when it is given, in place of
  // the line (the lines about points and lines left out are printed
  // either way). Replaces a model read or loaded before; a failed Read
  // leaves the object empty.
  int Read(const char* name, std::string* why = nullptr);

  // The rest of Load, with a current OpenGL context: makes the textures of
  // the model Read read (printing a line for each picture that cannot be
  // had, drawn in its material's colour) and lets go of the pictures.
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

  // Texture files: a model's pictures are looked for in its own folder and
  // below it; a name that leads out of it ("..", an absolute path, a
  // symbolic link pointing out) is refused with the texture's line ("lies
  // outside the model's folder"), so that a file from anywhere cannot show
  // the pictures of the system it is opened on. Allowing outside textures
  // reads them wherever they are; for this loader, or by default for the
  // loaders made afterwards (off at start; the default is the toolkit's one
  // switch, Kelta_AllowOutsideTextures, which the 3DS loaders follow too).
  // Either way only regular files
  // are read, of at most 256 MiB each, each picture decoded once per model
  // and all of a model's together within 2^28 pixels.
  void AllowOutsideTextures(bool allow) { outsideTextures_ = allow; }
  static void AllowOutsideTexturesByDefault(bool allow);

  // Reading in a process of its own. assimp is a large third-party reader
  // that files from anywhere can crash, hang or make exhaust memory; read
  // in a separate reader process (the program kelta_model_reader, installed
  // with the toolkit), such a file ends that process, and Read refuses it
  // with one line, "the reader failed (signal 11)", "(over its memory limit
  // of N MB)" or "(no answer in N s)", while the application goes on. The
  // reader gets the file's name, reads it, its textures included, and
  // sends back the model's arrays and decoded pictures; it costs a process
  // start (a few milliseconds) and a copy of the arrays. Off by default:
  // the library reads in the calling process unless asked; for this
  // loader, or by default for the loaders made afterwards (those of scene
  // files too).
  //
  // The memory limit is by default half the machine's memory (at least
  // 1024 MB): assimp needs about 30 times an OBJ file's size, so models of
  // a few hundred MB read, while a file made to exhaust memory leaves the
  // rest of the machine alone. The time limit is 300 s, over twice what
  // assimp takes for a 1 GB OBJ file.
  static unsigned DefaultReaderMemoryMB();
  struct ReaderProcess {
    bool enabled = false;
    // The reader program; "" for the one installed with the toolkit
    // (DefaultReaderProgram).
    std::string program;
    unsigned memoryMB = DefaultReaderMemoryMB();  // address space the reader may use
    unsigned seconds = 300;                       // processor and wall time it may take
  };
  void SetReaderProcess(const ReaderProcess& reader) { reader_ = reader; }
  static void SetReaderProcessByDefault(const ReaderProcess& reader);
  // The reader program used when ReaderProcess::program is "": the one in
  // libexec/kelta beside the running program's bin folder when there is
  // one, else the one of the toolkit's installation.
  static std::string DefaultReaderProgram();
  // Whether the last Read failed because its reader process did (its
  // reason "the reader failed (...)"), not because the file was refused.
  bool ReaderFailed() const { return readerFailed_; }

  // 1 when the file is of a format this loader reads, judged as Load judges
  // it; prints nothing. The Reads of the loader's registry entry.
  static int Reads(const char* fileName);

private:
  struct Pending;  // what the textures are made of, between Read and CreateTextures

  std::unique_ptr<Kelta_MeshModel> model_;
  std::unique_ptr<Pending> pending_;
  Kelta_CPoint min_, max_;
  bool outsideTextures_;
  ReaderProcess reader_;
  bool readerFailed_ = false;
};

// Adds this loader to the toolkit's registry of model loaders
// (Kelta_ModelLoaders.h) under the name "assimp", so that the scene reader
// and the tools read the formats above through it. 1 when it is registered
// (now or by an earlier call), 0 when the registry refused it.
int Kelta_RegisterAssimpLoader();

#endif
