// Model_3DS: the toolkit's own reader and drawer of 3DS model files.
//
// It keeps what a textured, lit triangle mesh needs: per material its name,
// diffuse colour and texture; per mesh object its vertices, vertex normals,
// texture coordinates and triangles, the triangles grouped by material so
// that each group is drawn with one indexed call; an object's faces that no
// material group lists form one more group, drawn untextured in the current
// colour. Everything else in a 3DS
// file (keyframes, lights, cameras, other material properties) is skipped.
//
// Loading reads the whole file into memory once and walks its chunk tree
// with bounds-checked offsets: arrays are sized by counting walks before they
// are filled, vertices are turned from the file's Z-up frame into the scene's
// Y-up frame (x, z, -y) as they are read, and face normals are summed into
// the vertex normals unnormalised, so that larger faces weigh more. The
// mesh objects of a large file are read on several threads, one object per
// thread at a time; the model and the messages are those of reading them in
// sequence.
//
// Damaged files are read as far as they are sound: a chunk whose length is
// below 6 or runs past its parent, a count that runs past its chunk, or data
// that ends inside a record stops the reading of that chunk with one
// "3DS Loader:" line naming the file and the first such problem; what was
// read before is kept. Triangles whose vertex or face numbers lie outside
// their object are left out of the material groups, so that drawing never
// reads outside the arrays.
#ifndef KELTA_MODEL_3DS_H
#define KELTA_MODEL_3DS_H

#include "GLTexture.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelta {
class ByteReader;
}

class Model_3DS {
public:
  // The allocator of the model's number arrays: it leaves new elements
  // uninitialised, since every array is sized from its chunk's count and then
  // filled, so each is written once.
  template <typename T>
  struct ArrayAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = ArrayAllocator<U>;
    };
    ArrayAllocator() = default;
    template <typename U>
    ArrayAllocator(const ArrayAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  using FloatArray = std::vector<float, ArrayAllocator<float>>;
  using IndexArray = std::vector<unsigned short, ArrayAllocator<unsigned short>>;
  using ByteArray = std::vector<unsigned char, ArrayAllocator<unsigned char>>;  // a file's bytes

  // One material chunk (0xAFFF), in file order.
  struct Material {
    Material();
    char name[80];           // zero-terminated material name
    GLTexture texture;       // its map image, or a plain texture of its colour
    bool textured;           // a map name was given to texture, or the colour texture was built
    unsigned char color[4];  // diffuse red, green, blue, alpha (alpha 255 once a colour is read)
    // Image paths (directory + map name) of the material's map chunks, in
    // file order; CreateTextures loads each into `texture` in turn.
    std::vector<std::string> maps;
  };

  // One material-group chunk (0x4130) of an object: the triangles drawn with
  // one material, as copies of the object's vertex numbers. The last group
  // of an object may instead hold the faces no chunk lists (materialIndex
  // materialCount).
  struct FaceGroup {
    IndexArray indices;     // 3 per triangle
    int indexCount = 0;     // entries in indices
    int materialIndex = 0;  // position in materials, or materialCount when none has the name
  };

  // One named-object chunk (0x4000), in file order. A light or a camera
  // stays an empty record, which draws nothing.
  struct MeshObject {
    MeshObject();
    char name[80];                        // zero-terminated object name
    FloatArray vertices;                  // x, y, z per vertex, scene frame (Y up)
    FloatArray normals;                   // per vertex: face-normal sums, unit after CalculateNormals
    FloatArray texCoords;                 // u, v per vertex number
    IndexArray indices;                   // 3 per triangle, file order
    int indexCount = 0;                   // entries in indices
    int groupCount = 0;                   // entries in groups
    int vertexCount = 0;
    int texCoordCount = 0;                // entries (pairs) in texCoords
    bool textured = false;                // the file carried texture coordinates for it
    std::vector<FaceGroup> groups;
  };

  // Empty: no directory, no objects or materials, lit and visible, normals
  // not shown, plain colours through their textures.
  Model_3DS();
  // Releases the arrays and the materials, and deletes the OpenGL textures
  // the model created (in the context current at that time; with none
  // current the deletion does nothing).
  virtual ~Model_3DS();
  Model_3DS(const Model_3DS&) = delete;
  Model_3DS& operator=(const Model_3DS&) = delete;

  // Reads the 3DS file `name` into the model and creates every material's
  // texture, so it needs a current OpenGL context. A name holding double
  // quotes is cut in place to its first non-empty piece between them; the
  // part up to the last '/' or '\' becomes `directory`, where texture images
  // are looked for. Returns 1 when the file was read (damaged parts are
  // reported and left out); 0, after a "3DS Loader:" line, when it cannot be
  // opened, is too short for a chunk header or does not begin with the 3DS
  // main chunk 0x4D4D.
  // A model loaded before is replaced whole by the new file's (its counts,
  // arrays and materials; the textures of its materials are deleted), as if
  // the model were new; a Load that returns 0 leaves them as they were. The
  // directory is always that of the name given; the switches (lit, visible,
  // showNormals, plainColoursAsMaterial) are kept.
  int Load(char* name);

  // Reads a 3DS file's bytes into the model without any OpenGL call: the
  // chunk walk, CalculateNormals and the planar texture coordinates. Map
  // names are composed with `directory` and only recorded; CreateTextures
  // makes the textures. `fileName` names the data in messages. Returns 1 or
  // 0, and replaces a model read before, as Load does.
  int LoadFromBytes(std::vector<unsigned char> bytes, const char* fileName);

  // Makes every material's texture: each recorded map image through
  // GLTexture::Load (a later map of a material replaces an earlier one,
  // whose texture is deleted), then a plain colour texture for every
  // material that has no map. Needs a current OpenGL context.
  void CreateTextures();

  // Normalises every vertex normal of every object; a zero sum stays zero.
  void CalculateNormals();

  // Draws every object's material groups with client-side vertex arrays in
  // the current OpenGL state (Y-up model units, current modelview). The
  // client-side array state (switches and pointers) is left as found, so
  // nothing drawn afterwards reads the model's arrays. Does nothing at all
  // while not visible.
  void Draw();

  // With plainColoursAsMaterial on, Draw gives a lit model's materials that
  // have no map (those CreateTextures made a plain colour texture for) their
  // colour through the lit material instead of through that texture: the
  // current material's ambient, diffuse, emission and (unless the specular
  // colour is kept apart) specular colours are multiplied by the colour for
  // their faces, with 2D texturing off, and put back afterwards. That is
  // the picture the texture gives (it multiplies the lit colour by the
  // same colour) to within a level of rounding, without a texture lookup
  // for every pixel, as long as lighting is on, GL_COLOR_MATERIAL is off and
  // no lit colour is over 1 (the texture multiplies the colour clamped to
  // 1, the material the colour before clamping). Off by default.
  void SetPlainColoursAsMaterial(bool on) { plainColoursAsMaterial = on; }

  // The Render of the file objects that show a Model_3DS: Draw in white (the
  // colour that textures modulate when lighting is off), then the current
  // colour's red, green and blue put back (alpha becomes 1) and 2D
  // texturing switched on or off as it was.
  void DrawInWhite();

  void SetShowNormals(bool show) { showNormals = show; }
  void SetLit(bool on) { lit = on; }
  void SetVisible(bool on) { visible = on; }

  // Chunk processors. Each takes the chunk's length (as stored, cut to the
  // end of its parent when it runs past it) and the offset of its data (just
  // behind its 6-byte header) in the file's bytes, and, where it fills a record, the
  // record's position in materials or objects.
  void MainChunkProcessor(long length, long offset);
  void EditChunkProcessor(long length, long offset);
  void MaterialChunkProcessor(long length, long offset, int material);
  void MaterialNameChunkProcessor(long length, long offset, int material);
  void DiffuseColorChunkProcessor(long length, long offset, int material);
  void FloatColorChunkProcessor(long length, long offset, int material);
  void IntColorChunkProcessor(long length, long offset, int material);
  void TextureMapChunkProcessor(long length, long offset, int material);
  void MapNameChunkProcessor(long length, long offset, int material);
  void ObjectChunkProcessor(long length, long offset, int object);
  void TriangularMeshChunkProcessor(long length, long offset, int object);
  void VertexListChunkProcessor(long length, long offset, int object);
  void TexCoordsChunkProcessor(long length, long offset, int object);
  void FacesDescriptionChunkProcessor(long length, long offset, int object);
  void FacesMaterialsListChunkProcessor(long length, long offset, int object, int group);

  std::string directory;  // directory part of the model's name, with its separator; may be empty
  int objectCount;
  int materialCount;
  bool showNormals;
  std::vector<Material> materials;  // materialCount records
  std::vector<MeshObject> objects;  // objectCount records
  bool lit;
  bool visible;
  bool plainColoursAsMaterial;

private:
  struct SubChunk;
  // Whether CreateTextures may open the map `path` (the model's folder and
  // the map's name): false, with a line, for a name that leads out of the
  // model's folder while outside textures are not allowed.
  bool MayOpenMap(const std::string& path) const;
  // The part of a model file's name up to and including its last '/' or
  // '\'; empty when it has none.
  static std::string DirectoryOf(const char* name);
  // Swaps the file data (counts, materials, objects) with loaded's, which
  // thus takes the old materials and deletes their textures when it is
  // destroyed.
  void TakeFileData(Model_3DS& loaded);
  struct ObjectLog;
  // Walks the file's chunk tree in `data` (the processors' offsets index
  // into it while this runs), reads each object to the end (FinishObject)
  // and pads short texture-coordinate arrays. Returns 0, after its message,
  // when the data is too short for a chunk header or does not begin with
  // the main chunk; else 1.
  int ReadChunks(const unsigned char* data, std::size_t size, const char* fileName);
  // Reads the objects among the edit chunk's children, on several threads
  // when there is enough to share between them (or as many as
  // kelta::SetObjectReadingThreads asks, internal/Model3DSThreads.h).
  void ReadObjects(long offset, long end);
  // ObjectChunkProcessor's reading, with its messages collected in *log.
  void ReadObject(long length, long offset, int object, ObjectLog* log);
  // Prints what ReadObject collected for the object, as reading it in
  // sequence would have printed it.
  void Report(int object, const ObjectLog& log);
  // Prints a damage line unless one was printed for this file already.
  void ReportDamage(const std::string& text);
  // One step of the walk over the sub-chunks of chunk `parentId`, whose data
  // ends at `end`: reads the header at *pos into *out and moves *pos to the
  // next sibling. False at the end, or when the header is damaged.
  bool NextSubChunk(long* pos, long end, unsigned parentId, SubChunk* out);
  // The id of the chunk whose data starts at offset (0 when there is none).
  unsigned IdAt(long offset) const;
  // Reads the 16-bit record count at r's cursor and returns how many whole
  // records of recordBytes follow it in the chunk, at most the count; sets
  // *complete when that is the count, else reports the damage.
  std::size_t Records(kelta::ByteReader& r, long offset, std::size_t recordBytes, const char* what,
                      bool* complete);
  // Reports the first structural damage of the file being read.
#if defined(__GNUC__)
  __attribute__((format(printf, 2, 3)))
#endif
  void Damaged(const char* format, ...);
  // FacesMaterialsListChunkProcessor's reading; sets (*listed)[f] for each
  // face f of the object that the group lists, when listed is given.
  void ReadFaceGroup(long length, long offset, int object, int group, std::vector<unsigned char>* listed);
  // Appends to the object one group without a material (materialIndex
  // materialCount) of the faces that `listed` does not mark (all of them
  // when it is empty), leaving out faces naming a vertex the object lacks.
  // No group when there are none.
  void AddUngroupedFaces(MeshObject& object, const std::vector<unsigned char>& listed);
  // Gives a read object unit normals, and planar texture coordinates when
  // the file gave none. Touches the object alone, so any thread may run it.
  static void FinishObject(MeshObject& object);
  // Gives every vertex a texture coordinate pair when the file gave fewer.
  void PadTexCoords(MeshObject& object);

  const unsigned char* file_ = nullptr;  // the file's bytes, only while they are read
  std::size_t fileSize_ = 0;
  std::string fileName_;         // the file being read, for messages
  bool damageReported_ = false;  // one line per damaged file
  // Where this thread collects the messages of the object it is reading.
  static thread_local ObjectLog* currentLog_;
};

#endif
