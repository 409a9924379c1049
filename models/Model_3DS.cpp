// Model_3DS: reading a 3DS file's chunk tree into vertex arrays grouped by
// material, and making the materials' textures.
//
// The file is read into memory once; every chunk is then read through a
// ByteReader over exactly its own bytes, so no read can leave the chunk, and
// every sub-chunk is checked against its parent before it is handed on.
// Mesh objects are independent of each other (their own vertices, faces,
// normal sums and groups; materials are read before them and only looked
// up), which lets a large file's objects be read on worker threads.
#include "Model_3DS.h"

#include "KeltaPlatform.h"
#include "internal/ByteReader.h"     // Required for: bounds-checked reads of the chunk data
#include "internal/FilePath.h"       // Required for: kelta::FolderOf
#include "internal/FileRead.h"       // Required for: kelta::ReadFileBytes
#include "internal/LoaderMessage.h"  // Required for: the "3DS Loader:" lines
#include "internal/TextureFiles.h"   // Required for: kelta::TextureNameConfined
#include "internal/Model3DSThreads.h"  // Required for: the thread count setting

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

// Chunk ids the reader understands; every other chunk is skipped by its length.
enum : unsigned {
  kMainChunk = 0x4D4D,
  kEditChunk = 0x3D3D,
  kMaterialChunk = 0xAFFF,
  kMaterialNameChunk = 0xA000,
  kDiffuseColorChunk = 0xA020,
  kFloatColorChunk = 0x0010,
  kLinearFloatColorChunk = 0x0013,
  kByteColorChunk = 0x0011,
  kLinearByteColorChunk = 0x0012,
  kTextureMapChunk = 0xA200,
  kSpecularChunk = 0xA030,
  kMapNameChunk = 0xA300,
  kObjectChunk = 0x4000,
  kTriangularMeshChunk = 0x4100,
  kVertexListChunk = 0x4110,
  kTexCoordsChunk = 0x4140,
  kFacesChunk = 0x4120,
  kFaceMaterialChunk = 0x4130,
};

constexpr long kHeaderBytes = 6;        // 16-bit id, 32-bit length
constexpr std::size_t kNameBytes = 80;  // names are read up to 80 bytes, 79 kept
constexpr std::size_t kVertexBytes = 12;
constexpr std::size_t kTexCoordBytes = 8;
constexpr std::size_t kFaceBytes = 8;  // a, b, c, flags

std::uint16_t U16At(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t U32At(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float F32At(const unsigned char* p) {
  const std::uint32_t u = U32At(p);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// The reader over one chunk's data: length - 6 bytes from offset, cut at the
// end of the file's bytes.
kelta::ByteReader ChunkData(const unsigned char* file, std::size_t fileSize, long length, long offset) {
  if (offset < 0 || length < kHeaderBytes || static_cast<unsigned long>(offset) > fileSize)
    return kelta::ByteReader();
  const std::size_t size =
      std::min(static_cast<std::size_t>(length - kHeaderBytes), fileSize - static_cast<std::size_t>(offset));
  return kelta::ByteReader(file + offset, size);
}

// Object data (all object chunks together) below which the objects are read
// on the caller's thread alone: starting a thread costs tens of
// microseconds, as much as reading some thousands of faces.
constexpr long kThreadedObjectBytes = 256 * 1024;

// The thread count set for reading objects (0: chosen by the file and the
// machine), and the count the latest read ran on.
std::atomic<unsigned> gObjectThreads{0};
std::atomic<unsigned> gLastObjectThreads{0};

// The threads to read `objects` objects of `bytes` bytes of object data on.
unsigned ObjectThreads(std::size_t objects, long bytes) {
  unsigned threads = gObjectThreads;
  if (threads == 0) threads = bytes >= kThreadedObjectBytes ? std::max(1u, std::thread::hardware_concurrency()) : 1;
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, objects)));
}

// Normalises the object's summed vertex normals; a zero sum stays zero.
void NormalizeNormals(Model_3DS::MeshObject& object) {
  float* __restrict n = object.normals.data();
  for (int j = 0; j < object.vertexCount; ++j, n += 3) {
    const float squares = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The single-precision square root is the double-precision one
    // rounded to single precision: sqrt's double rounding through double
    // never changes the result.
    float length = std::sqrt(squares);
    if (length == 0.0f) length = 1.0f;  // a vertex of no face keeps (0, 0, 0)
    n[0] /= length;
    n[1] /= length;
    n[2] /= length;
  }
}

// Formats a message into a string, for messages printed later.
std::string Format(const char* format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (n <= 0) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// Copies a name read from the file into a record's 80-byte field, keeping at
// most 79 characters and the terminating zero.
void StoreName(char (&field)[kNameBytes], const std::string& text) {
  const std::size_t n = std::min(text.size(), kNameBytes - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// A float colour channel as a byte: times 255, truncated toward zero to a
// 32-bit integer whose low 8 bits are kept. Values that have no such integer
// (NaN, infinities, beyond 32 bits) give 0, as a truncating conversion on the
// usual hardware does, instead of undefined behaviour.
unsigned char ColorByte(float channel) {
  const float scaled = channel * 255;
  if (!(std::fabs(scaled) < 2147483648.0f)) return 0;
  return static_cast<unsigned char>(static_cast<std::int32_t>(scaled) & 0xFF);
}

// Cuts a name given within double quotes in place to its first non-empty
// piece between them ("\"a b.3ds\"" becomes "a b.3ds"); a name of quotes only
// becomes empty.
void CutAtQuotes(char* name) {
  if (!std::strchr(name, '"')) return;
  const char* start = name;
  while (*start == '"') ++start;
  const std::size_t n = std::strcspn(start, "\"");
  std::memmove(name, start, n);
  name[n] = '\0';
}

}  // namespace

namespace kelta {
void SetObjectReadingThreads(unsigned threads) { gObjectThreads = threads; }
unsigned LastObjectReadingThreads() { return gLastObjectThreads; }
}  // namespace kelta

struct Model_3DS::SubChunk {
  unsigned id = 0;
  long length = 0;  // as stored, cut to the parent's end when it runs past it
  long offset = 0;  // of its data, just behind its header
};

// What reading one object would print: its first damage line (printed only
// when no earlier part of the file printed one) and the number of triangles
// left out of its groups.
struct Model_3DS::ObjectLog {
  bool damaged = false;
  std::string damage;  // the damage line's text after "File ... is damaged: "
  long leftOutTriangles = 0;
};

thread_local Model_3DS::ObjectLog* Model_3DS::currentLog_ = nullptr;

// --- Records -----------------------------------------------------------------

Model_3DS::Material::Material() : name{}, textured(false), color{0, 0, 0, 0} {}

Model_3DS::MeshObject::MeshObject() : name{} {}

Model_3DS::Model_3DS()
    : objectCount(0), materialCount(0), showNormals(false), lit(true), visible(true),
      plainColoursAsMaterial(false) {}

// The model is the only owner of its materials' textures, so it deletes
// them; loading and dropping models then leaves no texture behind.
Model_3DS::~Model_3DS() {
  for (Material& material : materials) material.texture.Release();
}

// --- Loading -------------------------------------------------------------------

int Model_3DS::Load(char* name) {
  CutAtQuotes(name);
  // The directory is that of the name given, even when the file then
  // cannot be read: it is where this name's texture images would be.
  directory = DirectoryOf(name);
  ByteArray bytes;  // sized without zero-filling: the read writes every byte
  if (!kelta::ReadFileBytes(name, &bytes)) {
    kelta::LoaderMessage("File %s not found !\n", Kelta_PrintableText(name).c_str());
    return 0;
  }
  Model_3DS loaded;
  loaded.directory = directory;
  const int read = loaded.ReadChunks(bytes.data(), bytes.size(), name);
  ByteArray().swap(bytes);  // the bytes are needed only while reading
  if (!read) return 0;
  TakeFileData(loaded);
  CreateTextures();
  return 1;  // the old materials' textures go with `loaded`, after the new ones exist
}

int Model_3DS::LoadFromBytes(std::vector<unsigned char> bytes, const char* fileName) {
  Model_3DS loaded;
  loaded.directory = directory;
  const int read = loaded.ReadChunks(bytes.data(), bytes.size(), fileName);
  std::vector<unsigned char>().swap(bytes);  // the bytes are needed only while reading
  if (!read) return 0;
  TakeFileData(loaded);
  return 1;
}

std::string Model_3DS::DirectoryOf(const char* name) { return kelta::FolderOf(name); }

void Model_3DS::TakeFileData(Model_3DS& loaded) {
  std::swap(objectCount, loaded.objectCount);
  std::swap(materialCount, loaded.materialCount);
  materials.swap(loaded.materials);
  objects.swap(loaded.objects);
}

int Model_3DS::ReadChunks(const unsigned char* data, std::size_t size, const char* fileName) {
  fileName_ = fileName ? fileName : "";
  damageReported_ = false;
  file_ = data;
  fileSize_ = size;

  int result = 1;
  if (size < static_cast<std::size_t>(kHeaderBytes)) {
    kelta::LoaderMessage("File %s is too short for a 3DS file: %ld bytes expected, %zu found.\n",
                         Kelta_PrintableText(fileName_).c_str(), kHeaderBytes, size);
    result = 0;
  } else if (U16At(data) != kMainChunk) {
    kelta::LoaderMessage("File %s is not a 3DS file: chunk 0x%04X expected at its start, 0x%04X found.\n",
                         Kelta_PrintableText(fileName_).c_str(), kMainChunk, U16At(data));
    result = 0;
  } else {
    const std::uint32_t stored = U32At(data + 2);
    long length = static_cast<long>(stored);
    if (length < kHeaderBytes) {
      Damaged("chunk 0x%04X at byte 0: a length of at least 6 expected, %lu found.\n", kMainChunk,
              static_cast<unsigned long>(stored));
      length = kHeaderBytes;
    } else if (static_cast<std::size_t>(length) > size) {
      Damaged("chunk 0x%04X at byte 0: %lu bytes expected, %zu found before the end of the file.\n",
              kMainChunk, static_cast<unsigned long>(stored), size);
      length = static_cast<long>(size);
    }
    MainChunkProcessor(length, kHeaderBytes);
  }
  file_ = nullptr;
  fileSize_ = 0;
  if (result)
    for (MeshObject& object : objects) PadTexCoords(object);
  return result;
}

void Model_3DS::FinishObject(MeshObject& object) {
  NormalizeNormals(object);
  if (object.texCoordCount == 0) {
    // Planar coordinates: u = x, v = y of the scene frame. They are drawn
    // only for an object whose file carried an empty coordinate chunk.
    const std::size_t vertices = static_cast<std::size_t>(object.vertexCount);
    object.texCoords.resize(2 * vertices);
    const float* __restrict v = object.vertices.data();
    float* __restrict t = object.texCoords.data();
    for (std::size_t j = 0; j < vertices; ++j, v += 3, t += 2) {
      t[0] = v[0];
      t[1] = v[1];
    }
    object.texCoordCount = object.vertexCount;
  }
}

void Model_3DS::PadTexCoords(MeshObject& object) {
  if (object.texCoordCount >= object.vertexCount) return;
  // Drawing reads one pair per vertex number; without this it would read
  // past the array for the vertices the file gave no coordinates.
  kelta::LoaderMessage("File %s: object \"%s\" has %d texture coordinates for %d vertices; "
                       "the others get (0, 0).\n",
                       Kelta_PrintableText(fileName_).c_str(), object.name, object.texCoordCount, object.vertexCount);
  object.texCoords.resize(2 * static_cast<std::size_t>(object.vertexCount), 0.0f);
  object.texCoordCount = object.vertexCount;
}

void Model_3DS::CreateTextures() {
  // A material with several map chunks ends with the last one's image; the
  // textures of the earlier ones are deleted, since nothing else holds them.
  // A map name that leads out of the model's folder is not opened; a
  // material none of whose maps may be opened is drawn in its colour.
  for (Material& material : materials) {
    bool opened = material.maps.empty();
    for (const std::string& path : material.maps) {
      if (!MayOpenMap(path)) continue;
      material.texture.Release();
      std::vector<char> writable(path.begin(), path.end());
      writable.push_back('\0');
      material.texture.Load(writable.data());
      opened = true;
    }
    if (!opened) material.textured = false;
  }
  for (Material& material : materials) {
    if (material.textured) continue;
    material.texture.BuildColorTexture(material.color[0], material.color[1], material.color[2]);
    material.textured = true;
  }
}

bool Model_3DS::MayOpenMap(const std::string& path) const {
  const bool inDirectory = path.compare(0, directory.size(), directory) == 0;
  const std::string name = inDirectory ? path.substr(directory.size()) : path;
  std::string why;
  if (kelta::TextureNameConfined(inDirectory ? directory : std::string(), name, &why)) return true;
  kelta::LoaderMessage("File %s: texture %s %s; drawn in its material's colour.\n",
                       Kelta_PrintableText(fileName_).c_str(), Kelta_PrintableText(name).c_str(), why.c_str());
  return false;
}

void Model_3DS::CalculateNormals() {
  for (MeshObject& object : objects) NormalizeNormals(object);
}

// --- Walking chunks --------------------------------------------------------------

void Model_3DS::Damaged(const char* format, ...) {
  ObjectLog* log = currentLog_;
  if (log ? log->damaged : damageReported_) return;
  std::va_list args;
  va_start(args, format);
  if (log) {
    log->damaged = true;
    log->damage = Format(format, args);
  } else {
    damageReported_ = true;
    kelta::LoaderMessage("File %s is damaged: ", Kelta_PrintableText(fileName_).c_str());
    std::vprintf(format, args);
  }
  va_end(args);
}

void Model_3DS::ReportDamage(const std::string& text) {
  if (damageReported_) return;
  damageReported_ = true;
  kelta::LoaderMessage("File %s is damaged: %s", Kelta_PrintableText(fileName_).c_str(), text.c_str());
}

bool Model_3DS::NextSubChunk(long* pos, long end, unsigned parentId, SubChunk* out) {
  if (*pos >= end) return false;
  const long room = end - *pos;
  if (room < kHeaderBytes) {
    Damaged("chunk header at byte %ld: 6 bytes expected, %ld found before the end of chunk 0x%04X.\n",
            *pos, room, parentId);
    *pos = end;
    return false;
  }
  const unsigned char* header = file_ + *pos;
  const unsigned id = U16At(header);
  const std::uint32_t stored = U32At(header + 2);
  if (stored < static_cast<std::uint32_t>(kHeaderBytes)) {
    // The walk would step backwards or stand still on it.
    Damaged("chunk 0x%04X at byte %ld: a length of at least 6 expected, %lu found.\n", id, *pos,
            static_cast<unsigned long>(stored));
    *pos = end;
    return false;
  }
  long length = static_cast<long>(stored);
  if (stored > static_cast<unsigned long>(room)) {
    Damaged("chunk 0x%04X at byte %ld: %lu bytes expected, %ld found before the end of chunk 0x%04X.\n",
            id, *pos, static_cast<unsigned long>(stored), room, parentId);
    length = room;
  }
  out->id = id;
  out->length = length;
  out->offset = *pos + kHeaderBytes;
  *pos += length;
  return true;
}

void Model_3DS::MainChunkProcessor(long length, long offset) {
  const long end = offset + static_cast<long>(ChunkData(file_, fileSize_, length, offset).size());
  SubChunk c;
  for (long pos = offset; NextSubChunk(&pos, end, kMainChunk, &c);)
    if (c.id == kEditChunk) EditChunkProcessor(c.length, c.offset);
}

void Model_3DS::EditChunkProcessor(long length, long offset) {
  const long end = offset + static_cast<long>(ChunkData(file_, fileSize_, length, offset).size());
  SubChunk c;
  // Walk 1 counts, walk 2 reads the materials, walk 3 the objects, so that
  // each array is made once with its final size.
  for (long pos = offset; NextSubChunk(&pos, end, kEditChunk, &c);) {
    if (c.id == kObjectChunk) ++objectCount;
    if (c.id == kMaterialChunk) ++materialCount;
  }
  if (materialCount > 0) {
    materials = std::vector<Material>(static_cast<std::size_t>(materialCount));
    int k = 0;
    for (long pos = offset; NextSubChunk(&pos, end, kEditChunk, &c);)
      if (c.id == kMaterialChunk) MaterialChunkProcessor(c.length, c.offset, k++);
  }
  if (objectCount > 0) {
    objects = std::vector<MeshObject>(static_cast<std::size_t>(objectCount));
    ReadObjects(offset, end);
  }
}

void Model_3DS::ReadObjects(long offset, long end) {
  std::vector<SubChunk> chunks;
  long bytes = 0;
  SubChunk c;
  for (long pos = offset; NextSubChunk(&pos, end, kEditChunk, &c);) {
    if (c.id != kObjectChunk) continue;
    chunks.push_back(c);
    bytes += c.length;
  }
  const unsigned threads = ObjectThreads(chunks.size(), bytes);
  if (threads <= 1) {
    gLastObjectThreads = 1;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      ObjectChunkProcessor(chunks[k].length, chunks[k].offset, static_cast<int>(k));
      FinishObject(objects[k]);
    }
    return;
  }

  // Objects share nothing while they are read: each thread takes the next
  // unread object, fills its record alone and collects its messages, which
  // are printed after the join in file order, so that output and result are
  // those of reading in sequence.
  std::vector<ObjectLog> logs(chunks.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < chunks.size();) {
      ReadObject(chunks[k].length, chunks[k].offset, static_cast<int>(k), &logs[k]);
      FinishObject(objects[k]);
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the work
    }
  }
  gLastObjectThreads = static_cast<unsigned>(helpers.size() + 1);
  work();
  for (std::thread& helper : helpers) helper.join();
  for (std::size_t k = 0; k < chunks.size(); ++k) Report(static_cast<int>(k), logs[k]);
}

// --- Materials -----------------------------------------------------------------------

void Model_3DS::MaterialChunkProcessor(long length, long offset, int material) {
  const long end = offset + static_cast<long>(ChunkData(file_, fileSize_, length, offset).size());
  SubChunk c;
  for (long pos = offset; NextSubChunk(&pos, end, kMaterialChunk, &c);) {
    switch (c.id) {
      case kMaterialNameChunk: MaterialNameChunkProcessor(c.length, c.offset, material); break;
      case kDiffuseColorChunk: DiffuseColorChunkProcessor(c.length, c.offset, material); break;
      case kTextureMapChunk:
      case kSpecularChunk: TextureMapChunkProcessor(c.length, c.offset, material); break;
      default: break;
    }
  }
}

void Model_3DS::MaterialNameChunkProcessor(long length, long offset, int material) {
  kelta::ByteReader r = ChunkData(file_, fileSize_, length, offset);
  const std::string text = r.cstring(kNameBytes);
  if (!r.ok())
    Damaged("chunk 0x%04X at byte %ld: a zero-terminated name expected, %zu bytes found.\n",
            kMaterialNameChunk, offset - kHeaderBytes, r.size());
  StoreName(materials[static_cast<std::size_t>(material)].name, text);
}

void Model_3DS::DiffuseColorChunkProcessor(long length, long offset, int material) {
  const long end = offset + static_cast<long>(ChunkData(file_, fileSize_, length, offset).size());
  SubChunk c;
  for (long pos = offset; NextSubChunk(&pos, end, kDiffuseColorChunk, &c);) {
    if (c.id == kFloatColorChunk || c.id == kLinearFloatColorChunk)
      FloatColorChunkProcessor(c.length, c.offset, material);
    else if (c.id == kByteColorChunk || c.id == kLinearByteColorChunk)
      IntColorChunkProcessor(c.length, c.offset, material);
  }
}

void Model_3DS::FloatColorChunkProcessor(long length, long offset, int material) {
  kelta::ByteReader r = ChunkData(file_, fileSize_, length, offset);
  if (r.size() < 12) {
    Damaged("chunk 0x%04X at byte %ld: 12 bytes of colour expected, %zu found.\n", IdAt(offset),
            offset - kHeaderBytes, r.size());
    return;
  }
  unsigned char* color = materials[static_cast<std::size_t>(material)].color;
  for (int i = 0; i < 3; ++i) color[i] = ColorByte(r.f32());
  color[3] = 255;
}

void Model_3DS::IntColorChunkProcessor(long length, long offset, int material) {
  kelta::ByteReader r = ChunkData(file_, fileSize_, length, offset);
  if (r.size() < 3) {
    Damaged("chunk 0x%04X at byte %ld: 3 bytes of colour expected, %zu found.\n", IdAt(offset),
            offset - kHeaderBytes, r.size());
    return;
  }
  unsigned char* color = materials[static_cast<std::size_t>(material)].color;
  for (int i = 0; i < 3; ++i) color[i] = r.u8();
  color[3] = 255;
}

void Model_3DS::TextureMapChunkProcessor(long length, long offset, int material) {
  const long end = offset + static_cast<long>(ChunkData(file_, fileSize_, length, offset).size());
  SubChunk c;
  for (long pos = offset; NextSubChunk(&pos, end, IdAt(offset), &c);)
    if (c.id == kMapNameChunk) MapNameChunkProcessor(c.length, c.offset, material);
}

void Model_3DS::MapNameChunkProcessor(long length, long offset, int material) {
  kelta::ByteReader r = ChunkData(file_, fileSize_, length, offset);
  const std::string text = r.cstring(kNameBytes);
  if (!r.ok())
    Damaged("chunk 0x%04X at byte %ld: a zero-terminated name expected, %zu bytes found.\n",
            kMapNameChunk, offset - kHeaderBytes, r.size());
  // The map name is kept as the file gives it (at most 79 characters); the
  // texture loader finds the image whatever the case of the name.
  Material& m = materials[static_cast<std::size_t>(material)];
  m.maps.push_back(directory + text.substr(0, kNameBytes - 1));
  m.textured = true;  // whether or not the image will load: no colour texture for it
}

// --- Objects ---------------------------------------------------------------------------

void Model_3DS::ObjectChunkProcessor(long length, long offset, int object) {
  ObjectLog log;
  ReadObject(length, offset, object, &log);
  Report(object, log);
}

void Model_3DS::ReadObject(long length, long offset, int object, ObjectLog* log) {
  ObjectLog* const outer = currentLog_;
  currentLog_ = log;
  kelta::ByteReader r = ChunkData(file_, fileSize_, length, offset);
  MeshObject& o = objects[static_cast<std::size_t>(object)];
  const std::string text = r.cstring(kNameBytes);
  StoreName(o.name, text);
  if (!r.ok()) {
    Damaged("chunk 0x%04X at byte %ld: a zero-terminated name expected, %zu bytes found.\n",
            kObjectChunk, offset - kHeaderBytes, r.size());
  } else {
    const long end = offset + static_cast<long>(r.size());
    SubChunk c;
    for (long pos = offset + static_cast<long>(r.pos()); NextSubChunk(&pos, end, kObjectChunk, &c);)
      if (c.id == kTriangularMeshChunk) TriangularMeshChunkProcessor(c.length, c.offset, object);
  }
  currentLog_ = outer;
}

void Model_3DS::Report(int object, const ObjectLog& log) {
  if (log.damaged) ReportDamage(log.damage);
  if (log.leftOutTriangles == 0) return;
  const MeshObject& o = objects[static_cast<std::size_t>(object)];
  kelta::LoaderMessage("File %s: object \"%s\": %ld triangles left out of its material groups: "
                       "vertex numbers below %d and face numbers below %d expected.\n",
                       Kelta_PrintableText(fileName_).c_str(), o.name, log.leftOutTriangles, o.vertexCount, o.indexCount / 3);
}

void Model_3DS::TriangularMeshChunkProcessor(long length, long offset, int object) {
  const long end = offset + static_cast<long>(ChunkData(file_, fileSize_, length, offset).size());
  SubChunk c;
  // Faces are read after every vertex list, whatever the order in the file,
  // because their normals are summed into the vertices.
  for (long pos = offset; NextSubChunk(&pos, end, kTriangularMeshChunk, &c);) {
    if (c.id == kVertexListChunk) {
      VertexListChunkProcessor(c.length, c.offset, object);
    } else if (c.id == kTexCoordsChunk) {
      TexCoordsChunkProcessor(c.length, c.offset, object);
      objects[static_cast<std::size_t>(object)].textured = true;
    }
  }
  for (long pos = offset; NextSubChunk(&pos, end, kTriangularMeshChunk, &c);)
    if (c.id == kFacesChunk) FacesDescriptionChunkProcessor(c.length, c.offset, object);
}

unsigned Model_3DS::IdAt(long offset) const {
  if (offset < kHeaderBytes || static_cast<unsigned long>(offset) > fileSize_) return 0;
  return U16At(file_ + offset - kHeaderBytes);
}

std::size_t Model_3DS::Records(kelta::ByteReader& r, long offset, std::size_t recordBytes,
                               const char* what, bool* complete) {
  const unsigned announced = r.u16();
  *complete = false;
  if (!r.ok()) {
    Damaged("chunk 0x%04X at byte %ld: 2 bytes of count expected, %zu found.\n", IdAt(offset),
            offset - kHeaderBytes, r.size());
    return 0;
  }
  const std::size_t fit = std::min<std::size_t>(announced, r.remaining() / recordBytes);
  *complete = fit == announced;
  if (!*complete)
    Damaged("chunk 0x%04X at byte %ld: %zu bytes for %u %s expected, %zu found.\n", IdAt(offset),
            offset - kHeaderBytes, r.pos() + recordBytes * announced, announced, what, r.size());
  return fit;
}

void Model_3DS::VertexListChunkProcessor(long length, long offset, int object) {
  kelta::ByteReader r = ChunkData(file_, fileSize_, length, offset);
  bool complete = false;
  const std::size_t n = Records(r, offset, kVertexBytes, "vertices", &complete);
  MeshObject& o = objects[static_cast<std::size_t>(object)];
  o.vertices.resize(3 * n);
  o.normals.resize(3 * n);
  o.vertexCount = static_cast<int>(n);
  // The file's Z-up (x, y, z) becomes the scene's Y-up (x, z, -y); the
  // normal sums start at zero, set in the same pass.
  const unsigned char* __restrict p = r.data() + r.pos();
  float* __restrict v = o.vertices.data();
  float* __restrict normal = o.normals.data();
  for (std::size_t j = 0; j < n; ++j, p += kVertexBytes, v += 3, normal += 3) {
    v[0] = F32At(p);
    v[1] = F32At(p + 8);
    v[2] = -F32At(p + 4);
    normal[0] = normal[1] = normal[2] = 0.0f;
  }
}

void Model_3DS::TexCoordsChunkProcessor(long length, long offset, int object) {
  kelta::ByteReader r = ChunkData(file_, fileSize_, length, offset);
  bool complete = false;
  const std::size_t n = Records(r, offset, kTexCoordBytes, "texture coordinates", &complete);
  MeshObject& o = objects[static_cast<std::size_t>(object)];
  o.texCoords.resize(2 * n);
  o.texCoordCount = static_cast<int>(n);
  const unsigned char* p = r.data() + r.pos();
  for (std::size_t j = 0; j < 2 * n; ++j, p += 4) o.texCoords[j] = F32At(p);
}

void Model_3DS::FacesDescriptionChunkProcessor(long length, long offset, int object) {
  kelta::ByteReader r = ChunkData(file_, fileSize_, length, offset);
  bool complete = false;
  const std::size_t n = Records(r, offset, kFaceBytes, "faces", &complete);
  MeshObject& o = objects[static_cast<std::size_t>(object)];
  o.indices.resize(3 * n);
  o.indexCount = static_cast<int>(3 * n);

  // Each face's normal (B - A) x (C - A), unnormalised, is added to its
  // three vertices. Faces naming a vertex the object lacks add nothing; they
  // are also left out of the groups.
  const unsigned vertexCount = static_cast<unsigned>(o.vertexCount);
  const float* __restrict v = o.vertices.data();
  float* __restrict normals = o.normals.data();
  unsigned short* __restrict index = o.indices.data();
  const unsigned char* __restrict p = r.data() + r.pos();
  for (std::size_t f = 0; f < n; ++f, p += kFaceBytes, index += 3) {
    const unsigned a = U16At(p), b = U16At(p + 2), c = U16At(p + 4);
    index[0] = static_cast<unsigned short>(a);
    index[1] = static_cast<unsigned short>(b);
    index[2] = static_cast<unsigned short>(c);
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
    const float* A = v + 3 * a;
    const float* B = v + 3 * b;
    const float* C = v + 3 * c;
    const float e1x = B[0] - A[0], e1y = B[1] - A[1], e1z = B[2] - A[2];
    const float e2x = C[0] - A[0], e2y = C[1] - A[1], e2z = C[2] - A[2];
    const float nx = e1y * e2z - e1z * e2y;
    const float ny = e1z * e2x - e1x * e2z;
    const float nz = e1x * e2y - e1y * e2x;
    float* na = normals + 3 * a;
    float* nb = normals + 3 * b;
    float* nc = normals + 3 * c;
    na[0] += nx, na[1] += ny, na[2] += nz;
    nb[0] += nx, nb[1] += ny, nb[2] += nz;
    nc[0] += nx, nc[1] += ny, nc[2] += nz;
  }
  // The material groups follow the face records (none when the records ran
  // to the chunk's end): count them, then read each, marking the faces they
  // list.
  std::vector<unsigned char> listed;  // per face: 1 once a group lists it
  if (complete) {
    const long groupsStart = offset + static_cast<long>(r.pos() + kFaceBytes * n);
    const long end = offset + static_cast<long>(r.size());
    SubChunk sub;
    int groups = 0;
    for (long pos = groupsStart; NextSubChunk(&pos, end, kFacesChunk, &sub);)
      if (sub.id == kFaceMaterialChunk) ++groups;
    if (groups > 0) {
      o.groups = std::vector<FaceGroup>(static_cast<std::size_t>(groups));
      o.groupCount = groups;
      listed.assign(n, 0);
      int k = 0;
      for (long pos = groupsStart; NextSubChunk(&pos, end, kFacesChunk, &sub);)
        if (sub.id == kFaceMaterialChunk) ReadFaceGroup(sub.length, sub.offset, object, k++, &listed);
    }
  }
  AddUngroupedFaces(o, listed);
}

void Model_3DS::AddUngroupedFaces(MeshObject& o, const std::vector<unsigned char>& listed) {
  // Faces no group lists would otherwise never be drawn, and a file without
  // any face-material chunk would draw nothing at all. They become one more
  // group, after the file's own, with no material: drawn untextured in the
  // current colour. A file whose every face is listed gets no such group.
  const std::size_t faces = static_cast<std::size_t>(o.indexCount / 3);
  const std::size_t unlisted =
      listed.empty() ? faces : static_cast<std::size_t>(std::count(listed.begin(), listed.end(), 0));
  if (unlisted == 0) return;
  FaceGroup g;
  g.materialIndex = materialCount;
  g.indices.resize(3 * unlisted);
  const unsigned vertexCount = static_cast<unsigned>(o.vertexCount);
  const unsigned short* __restrict face = o.indices.data();
  unsigned short* __restrict out = g.indices.data();
  for (std::size_t f = 0; f < faces; ++f, face += 3) {
    if (!listed.empty() && listed[f]) continue;
    if (face[0] < vertexCount && face[1] < vertexCount && face[2] < vertexCount) {
      out[0] = face[0];
      out[1] = face[1];
      out[2] = face[2];
      out += 3;
    }
  }
  const std::size_t kept = static_cast<std::size_t>(out - g.indices.data()) / 3;
  if (currentLog_) currentLog_->leftOutTriangles += static_cast<long>(unlisted - kept);
  if (kept == 0) return;
  g.indices.resize(3 * kept);
  g.indexCount = static_cast<int>(g.indices.size());
  o.groups.push_back(std::move(g));
  o.groupCount = static_cast<int>(o.groups.size());
}

void Model_3DS::FacesMaterialsListChunkProcessor(long length, long offset, int object, int group) {
  ReadFaceGroup(length, offset, object, group, nullptr);
}

void Model_3DS::ReadFaceGroup(long length, long offset, int object, int group,
                              std::vector<unsigned char>* listed) {
  kelta::ByteReader r = ChunkData(file_, fileSize_, length, offset);
  MeshObject& o = objects[static_cast<std::size_t>(object)];
  FaceGroup& g = o.groups[static_cast<std::size_t>(group)];

  char name[kNameBytes];
  StoreName(name, r.cstring(kNameBytes));
  g.materialIndex = materialCount;  // no such material: drawn untextured
  for (std::size_t m = 0; m < materials.size(); ++m) {
    if (std::strcmp(materials[m].name, name) == 0) {
      g.materialIndex = static_cast<int>(m);
      break;
    }
  }
  if (!r.ok()) {
    Damaged("chunk 0x%04X at byte %ld: a zero-terminated name expected, %zu bytes found.\n",
            kFaceMaterialChunk, offset - kHeaderBytes, r.size());
    return;
  }
  bool complete = false;
  const std::size_t n = Records(r, offset, 2, "face numbers", &complete);

  // Copies the vertex numbers of each listed face, leaving out faces the
  // object lacks and faces naming a vertex it lacks.
  const unsigned faceCount = static_cast<unsigned>(o.indexCount / 3);
  const unsigned vertexCount = static_cast<unsigned>(o.vertexCount);
  g.indices.resize(3 * n);
  unsigned short* __restrict out = g.indices.data();
  const unsigned short* __restrict faces = o.indices.data();
  const unsigned char* __restrict p = r.data() + r.pos();
  for (std::size_t i = 0; i < n; ++i, p += 2) {
    const unsigned f = U16At(p);
    if (f < faceCount) {
      if (listed) (*listed)[f] = 1;
      const unsigned short a = faces[3 * f], b = faces[3 * f + 1], c = faces[3 * f + 2];
      if (a < vertexCount && b < vertexCount && c < vertexCount) {
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out += 3;
      }
    }
  }
  const std::size_t kept = static_cast<std::size_t>(out - g.indices.data()) / 3;
  if (currentLog_) currentLog_->leftOutTriangles += static_cast<long>(n - kept);
  g.indices.resize(3 * kept);
  g.indexCount = static_cast<int>(g.indices.size());
}
