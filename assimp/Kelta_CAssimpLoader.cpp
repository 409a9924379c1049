// Kelta_CAssimpLoader: judging the file, reading it with assimp restricted
// to the one reader of its format, and turning the result into a
// Kelta_MeshModel with its textures.
#include "Kelta_CAssimpLoader.h"

#include "Kelta_ModelLoaders.h"
#include "Model_3DS.h"
#include "internal/AssimpFormat.h"
#include "internal/AssimpMessage.h"
#include "internal/AssimpModel.h"
#include "internal/AssimpRead.h"
#include "internal/AssimpSettings.h"
#include "internal/FilePath.h"
#include "internal/FileRead.h"
#include "internal/ImageDecoding.h"
#include "internal/ObjReading.h"
#include "internal/PlyReading.h"
#include "internal/StlReading.h"
#include "internal/TextureFiles.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelta {

void AssimpMessage(const std::string& file, const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::printf("Assimp Loader: %s: %s\n", file.c_str(), line.c_str());
}

}  // namespace kelta

namespace {

using kelta::AssimpMessage;
using kelta::ModelFormat;

// A whole file's bytes, sized without zero-filling: the read writes every byte.
using FileBytes = Model_3DS::ByteArray;

struct FileHead {
  std::vector<unsigned char> bytes;  // the first kFormatHeadBytes at most
  std::uint64_t size = 0;
};

// Reads the start of the file and its size; false, with the reason, when it
// cannot be opened or read.
bool ReadHead(const char* fileName, FileHead* head, std::string* why) {
  return kelta::ReadFileHead(fileName, kelta::kFormatHeadBytes, &head->bytes, &head->size, why);
}

ModelFormat Judge(const char* fileName, const FileHead& head) {
  return kelta::JudgeFormat(head.bytes.data(), head.bytes.size(), head.size, fileName);
}

std::string RefusedFormat(const char* fileName, ModelFormat format) {
  if (format == ModelFormat::ThreeDS) return "a 3DS file, which the toolkit's own 3DS loaders read";
  std::string ext = kelta::ExtensionOf(fileName);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const allowed[] = {"OBJ", "STL", "PLY", "OFF", "GLTF", "GLB", "DAE"};
  const bool named = std::find(std::begin(allowed), std::end(allowed), ext) != std::end(allowed);
  const std::string what = ext.empty() ? "a file of no known format"
                           : named    ? "named ." + ext + ", but its content is not of that format"
                                      : "not a file of the formats read here (" + ext + ")";
  return what + "; this loader reads " + kelta::ReadFormats();
}

// The name assimp gives the one reader each allowed format is handed to.
const char* ReaderName(ModelFormat format) {
  switch (format) {
    case ModelFormat::Obj: return "Wavefront Object Importer";
    case ModelFormat::Stl: return "Stereolithography (STL) Importer";
    case ModelFormat::Ply: return "Stanford Polygon Library (PLY) Importer";
    case ModelFormat::Off: return "OFF Importer";
    case ModelFormat::Gltf:
    case ModelFormat::Glb: return "glTF2 Importer";
    case ModelFormat::Collada: return "Collada Importer";
    default: return "";
  }
}

// An assimp importer that holds only the reader of `format`: whatever a
// file's name or content claims, no other reader of assimp ever sees it.
class RestrictedImporter {
public:
  explicit RestrictedImporter(ModelFormat format) {
    const std::string keep = ReaderName(format);
    for (std::size_t i = importer_.GetImporterCount(); i-- > 0;) {
      if (keep == importer_.GetImporterInfo(i)->mName) {
        found_ = true;
        continue;
      }
      Assimp::BaseImporter* reader = importer_.GetImporter(i);
      // The importer gives up ownership of a reader it unregisters.
      if (importer_.UnregisterLoader(reader) == aiReturn_SUCCESS) removed_.emplace_back(reader);
    }
  }
  bool HasReader() const { return found_; }
  Assimp::Importer& operator*() { return importer_; }
  Assimp::Importer* operator->() { return &importer_; }

private:
  std::vector<std::unique_ptr<Assimp::BaseImporter>> removed_;  // destroyed after importer_
  Assimp::Importer importer_;
  bool found_ = false;
};

// assimp's reason, or a word when it gave none.
std::string AssimpReason(Assimp::Importer& importer) {
  const char* reason = importer.GetErrorString();
  return reason && *reason ? reason : "assimp could not read it";
}

// Counts the points and lines of the file, which are left out.
void CountLeftOut(const aiScene& scene, unsigned long long* points, unsigned long long* lines) {
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh* mesh = scene.mMeshes[m];
    if (mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) continue;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      if (mesh->mFaces[f].mNumIndices == 1) ++*points;
      if (mesh->mFaces[f].mNumIndices == 2) ++*lines;
    }
  }
}

bool HasTriangles(const aiScene& scene) {
  for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    if (scene.mMeshes[m]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) return true;
  return false;
}

std::string Plural(unsigned long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void ReportLeftOut(const char* fileName, unsigned long long points, unsigned long long lines) {
  if (points == 0 && lines == 0) return;
  std::string text;
  if (points) text = Plural(points, "point", "points");
  if (points && lines) text += " and ";
  if (lines) text += Plural(lines, "line", "lines");
  AssimpMessage(fileName, text + " left out; only triangles are drawn");
}

// An embedded picture: compressed bytes (PNG, JPEG...) when its height is
// 0, else raw texels (blue, green, red, alpha), top row first.
bool DecodeEmbedded(const aiTexture& texture, kelta::DecodedImage* image, std::string* why) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(texture.pcData);
  if (texture.mHeight == 0) return kelta::DecodeImage(bytes, texture.mWidth, image, why);
  const unsigned long long pixels = 1ULL * texture.mWidth * texture.mHeight;
  if (!texture.pcData || pixels == 0 || pixels > static_cast<unsigned long long>(kelta::kMaxImagePixels)) {
    *why = "an embedded picture of " + std::to_string(texture.mWidth) + " x " + std::to_string(texture.mHeight) +
           " pixels is empty or too large";
    return false;
  }
  image->width = static_cast<int>(texture.mWidth);
  image->height = static_cast<int>(texture.mHeight);
  image->channels = 4;
  image->pixels.resize(4 * pixels);
  unsigned char* out = image->pixels.data();
  for (unsigned y = 0; y < texture.mHeight; ++y) {
    const aiTexel* row = texture.pcData + 1ULL * (texture.mHeight - 1 - y) * texture.mWidth;
    for (unsigned x = 0; x < texture.mWidth; ++x, out += 4) {
      out[0] = row[x].r;
      out[1] = row[x].g;
      out[2] = row[x].b;
      out[3] = row[x].a;
    }
  }
  return true;
}

// The decoded pictures of one model, each decoded once however many
// materials show it (keyed by the embedded picture's name, or by the file's
// resolved path), within the model's pixel budget; they go into
// read->pictures, and each material's outcome into read->picture and
// read->pictureWhy.
class PictureCache {
public:
  PictureCache(const aiScene& scene, std::string directory, kelta::ModelFormat format, bool outsideAllowed,
               kelta::AssimpRead* read)
      : scene_(scene), directory_(std::move(directory)), format_(format), outsideAllowed_(outsideAllowed),
        read_(*read) {}

  // The picture a material names: embedded in the model, or a file in the
  // model's folder found by the toolkit's case-insensitive lookup. Its
  // position in read->pictures, or -1, with the reason, when it cannot be had.
  int Get(const std::string& path, std::string* why) {
    std::string key = "*" + path;
    const aiTexture* embedded = scene_.GetEmbeddedTexture(path.c_str());
    if (!embedded) {
      if (!path.empty() && path[0] == '*') return Fail("names an embedded picture the file does not hold", why);
      // glTF names its files by URI.
      const bool uri = format_ == ModelFormat::Gltf || format_ == ModelFormat::Glb;
      key = kelta::ResolveModelTexture(directory_, uri ? kelta::PercentDecoded(path) : path, outsideAllowed_, why);
      if (key.empty()) return -1;
    }
    const auto known = pictures_.find(key);
    if (known == pictures_.end()) return Decode(key, embedded, why);
    if (known->second.index < 0) *why = known->second.why;
    return known->second.index;
  }

private:
  struct Entry {
    int index = -1;  // in read_.pictures; -1 when it could not be had
    std::string why;
  };

  static int Fail(const char* reason, std::string* why) {
    *why = reason;
    return -1;
  }

  int Decode(const std::string& key, const aiTexture* embedded, std::string* why) {
    Entry& entry = pictures_[key];
    kelta::DecodedImage image;
    std::vector<unsigned char> bytes;
    const bool decoded = embedded ? DecodeEmbedded(*embedded, &image, &entry.why)
                                  : kelta::ReadPictureFile(key, kelta::kMaxPictureFileBytes, &bytes, &entry.why) &&
                                        kelta::DecodeImage(bytes.data(), bytes.size(), &image, &entry.why);
    if (decoded) {
      const auto pixels = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
      if (pixels > kelta::kMaxModelPicturePixels - pixels_) {
        entry.why = "the model's pictures would have more than " + std::to_string(kelta::kMaxModelPicturePixels) +
                    " pixels together";
      } else {
        pixels_ += pixels;
        entry.index = static_cast<int>(read_.pictures.size());
        read_.pictures.push_back(std::move(image));
      }
    }
    if (entry.index < 0) *why = entry.why;
    return entry.index;
  }

  const aiScene& scene_;
  const std::string directory_;
  const kelta::ModelFormat format_;
  const bool outsideAllowed_;
  kelta::AssimpRead& read_;
  std::map<std::string, Entry> pictures_;
  std::uint64_t pixels_ = 0;
};

// Decodes the pictures of every material that draws triangles and names
// one; none without assimp's scene (the toolkit's own readers read no
// materials).
void DecodePictures(const char* fileName, const aiScene* scene, kelta::ModelFormat format, bool outsideAllowed,
                    kelta::AssimpRead* read) {
  const kelta::BuiltModel& built = read->built;
  read->picture.assign(built.texturePaths.size(), -1);
  read->pictureWhy.assign(built.texturePaths.size(), std::string());
  if (!scene) return;
  PictureCache pictures(*scene, kelta::FolderOf(fileName), format, outsideAllowed, read);
  for (std::size_t m = 0; m < built.texturePaths.size(); ++m)
    if (built.used[m] && !built.texturePaths[m].empty())
      read->picture[m] = pictures.Get(built.texturePaths[m], &read->pictureWhy[m]);
}

// Multiplies the picture's red, green and blue by the tint's.
void Tint(const std::array<unsigned char, 3>& tint, kelta::DecodedImage* image) {
  if (tint[0] == 255 && tint[1] == 255 && tint[2] == 255) return;
  const int channels = image->channels;
  const int colours = channels >= 3 ? 3 : 1;  // grey pictures take the tint's red
  for (std::size_t i = 0; i + static_cast<std::size_t>(channels) <= image->pixels.size(); i += static_cast<std::size_t>(channels))
    for (int c = 0; c < colours; ++c)
      image->pixels[i + static_cast<std::size_t>(c)] =
          static_cast<unsigned char>((image->pixels[i + static_cast<std::size_t>(c)] * tint[static_cast<std::size_t>(c)] + 127) / 255);
}

// Gives every material that draws triangles its texture: its picture
// (tinted), or a plain texture of its colour when it names none or the
// picture cannot be had (with a line saying so). Materials that show one
// picture in one tint share its one texture.
void MakeTextures(const char* fileName, const kelta::AssimpRead& read, Kelta_MeshModel* model) {
  const kelta::BuiltModel& built = read.built;
  std::map<std::pair<int, std::array<unsigned char, 3>>, const GLTexture*> made;
  for (std::size_t m = 0; m < model->materials.size(); ++m) {
    if (!built.used[m]) continue;
    Kelta_MeshModel::Material& material = model->materials[m];
    const std::string& path = built.texturePaths[m];
    if (read.picture[m] >= 0) {
      const GLTexture*& shared = made[{read.picture[m], built.tints[m]}];
      if (shared) {
        material.texture.id = shared->id;
        material.texture.width = shared->width;
        material.texture.height = shared->height;
      } else {
        kelta::DecodedImage image = read.pictures[static_cast<std::size_t>(read.picture[m])];
        Tint(built.tints[m], &image);
        material.texture.LoadFromPixels(image.pixels.data(), image.width, image.height, image.channels);
        shared = &material.texture;
      }
      material.kind = Kelta_MeshModel::TextureKind::Picture;
    } else {
      if (!path.empty())
        AssimpMessage(fileName, "texture " + path + ": " + read.pictureWhy[m] + "; drawn in its material's colour");
      material.texture.BuildColorTexture(material.color[0], material.color[1], material.color[2]);
      material.kind = Kelta_MeshModel::TextureKind::Colour;
    }
  }
}

// Gives every mesh of vertices without faces (PLY and OBJ point clouds, as
// assimp reads them) one point face per vertex. The scene is the
// importer's own, which it hands out as constant.
void MakePointsOfFacelessMeshes(const aiScene* constScene) {
  aiScene* scene = const_cast<aiScene*>(constScene);
  for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m) {
    aiMesh* mesh = scene->mMeshes[m];
    if (!mesh || mesh->mNumFaces != 0 || mesh->mNumVertices == 0 || !mesh->mVertices) continue;
    delete[] mesh->mFaces;
    mesh->mFaces = new aiFace[mesh->mNumVertices];
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      mesh->mFaces[v].mNumIndices = 1;
      mesh->mFaces[v].mIndices = new unsigned[1]{v};
    }
    mesh->mNumFaces = mesh->mNumVertices;
    mesh->mPrimitiveTypes = aiPrimitiveType_POINT;
  }
}

// Deletes the meshes of the importer's scene (which it hands out as
// constant); its nodes, materials and pictures stay.
void ReleaseMeshes(const aiScene* constScene) {
  aiScene* scene = const_cast<aiScene*>(constScene);
  if (!scene || !scene->mMeshes) return;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) delete scene->mMeshes[m];
  delete[] scene->mMeshes;
  scene->mMeshes = nullptr;
  scene->mNumMeshes = 0;
}

// A refusal: its reason into *why when given, else the loader's line; false.
bool Refuse(const char* fileName, const std::string& reason, std::string* why) {
  if (why)
    *why = reason;
  else
    AssimpMessage(fileName, reason);
  return false;
}

// A binary STL read by the toolkit's own reader: its records are fixed,
// and reading them directly costs a small part of assimp's reading.
bool ReadBinaryStlModel(const char* fileName, kelta::BuiltModel* built, std::string* why) {
  kelta::TriangleSoup soup;
  std::string reason;
  if (!kelta::ReadBinaryStlFile(fileName, &soup, &reason)) return Refuse(fileName, reason, why);
  kelta::BuildModelFromSoup(&soup, 255, built);
  if (built->triangles == 0) return Refuse(fileName, "the file holds no triangles", why);
  return true;
}

// A binary PLY of the common layout read by the toolkit's own reader from
// the file's bytes: assimp's reading and the check of the data before it
// were half of a 2-million-triangle load. Its vertex
// colours are kept and drawn as assimp's are; its one material is white,
// as assimp's PLY material is. False with *other set when the layout is
// one the reader leaves to assimp.
bool ReadBinaryPlyModel(const char* fileName, FileBytes* bytes, kelta::BuiltModel* built,
                        bool* other, std::string* why) {
  kelta::TriangleSoup soup;
  std::string reason;
  const kelta::PlyReading read = kelta::ReadBinaryPly(bytes->data(), bytes->size(), &soup, &reason);
  *other = read == kelta::PlyReading::Other;
  if (*other) return false;
  if (read == kelta::PlyReading::Refused) return Refuse(fileName, "a damaged PLY file: " + reason, why);
  *bytes = FileBytes();
  kelta::BuildModelFromSoup(&soup, 255, built);
  if (built->triangles == 0) return Refuse(fileName, "the file holds no triangles", why);
  return true;
}

// A plain OBJ (vertices and triangles, no materials, no normals) read by
// the toolkit's own reader: assimp's reading was two thirds of a
// 2-million-triangle load, and its memory at its peak more than a whole
// f3d's. False, reading nothing, when the file's start names materials or
// normals; false after reading when the reader leaves the file to assimp.
bool ReadPlainObjModel(const char* fileName, const FileHead& head, kelta::BuiltModel* built) {
  const std::string start(head.bytes.begin(), head.bytes.end());
  for (const char* word : {"mtllib", "usemtl", "\nvn "})
    if (start.find(word) != std::string::npos) return false;
  std::vector<unsigned char> bytes;
  if (!kelta::ReadFileBytes(fileName, &bytes)) return false;
  kelta::TriangleSoup soup;
  if (!kelta::ReadPlainObj(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &soup)) return false;
  bytes = std::vector<unsigned char>();
  // assimp's material for an OBJ without one: 60 % grey.
  kelta::BuildModelFromSoup(&soup, 153, built);
  return built->triangles > 0;
}

enum class OwnReading { Done, Refused, ForAssimp };

// What comes before assimp: the format's judgement, the checks of the head,
// and the toolkit's own bounds-checked readers of binary STL, plain OBJ and
// the common binary PLY. Done when one of them read the file, Refused (the
// reason in *why) when a check or a reader refused it, ForAssimp otherwise,
// with the whole file in *bytes when it is a PLY the own reader left (other
// files are read whole only by whoever goes on with assimp).
OwnReading ReadBeforeAssimp(const char* fileName, kelta::BuiltModel* built, FileBytes* bytes, ModelFormat* judged,
                            std::string* why) {
  const auto refused = [&](const std::string& reason) {
    Refuse(fileName, reason, why);
    return OwnReading::Refused;
  };
  FileHead head;
  std::string reason;
  if (!ReadHead(fileName, &head, &reason)) return refused(reason);
  const ModelFormat format = Judge(fileName, head);
  *judged = format;
  if (!kelta::IsReadByAssimp(format)) return refused(RefusedFormat(fileName, format));
  reason = kelta::RefusalBeforeReading(format, head.bytes.data(), head.bytes.size(), head.size);
  if (!reason.empty()) return refused(std::string("a damaged ") + kelta::FormatName(format) + " file: " + reason);
  if (format == ModelFormat::Stl && kelta::IsPlainBinaryStl(head.bytes.data(), head.bytes.size(), head.size))
    return ReadBinaryStlModel(fileName, built, why) ? OwnReading::Done : OwnReading::Refused;
  if (format == ModelFormat::Obj && ReadPlainObjModel(fileName, head, built)) return OwnReading::Done;
  // The toolkit's own reader checks what it reads as it goes; the files it
  // leaves to assimp are checked before assimp sees them.
  if (format == ModelFormat::Ply) {
    if (!kelta::ReadFileBytes(fileName, bytes, &reason)) return refused(reason);
    bool other = false;
    if (ReadBinaryPlyModel(fileName, bytes, built, &other, why)) return OwnReading::Done;
    if (!other) return OwnReading::Refused;
  }
  return OwnReading::ForAssimp;
}

// Reads the file with assimp and builds its model, leaving assimp's scene in
// *importer for the pictures and the points and lines left out in *out;
// false with the reason in *why.
bool ReadModel(const char* fileName, kelta::AssimpRead* out, std::unique_ptr<RestrictedImporter>* importer,
               ModelFormat* judged, std::string* why) {
  kelta::BuiltModel* built = &out->built;
  FileBytes bytes;  // the whole file, for the checks of its data
  const OwnReading own = ReadBeforeAssimp(fileName, built, &bytes, judged, why);
  if (own != OwnReading::ForAssimp) return own == OwnReading::Done;
  const ModelFormat format = *judged;
  std::string reason;
  if (kelta::HasDataCheck(format)) {
    if (format != ModelFormat::Ply && !kelta::ReadFileBytes(fileName, &bytes, &reason))
      return Refuse(fileName, reason, why);
    reason = kelta::DataRefusal(format, bytes.data(), bytes.size());
    if (!reason.empty())
      return Refuse(fileName, std::string("a damaged ") + kelta::FormatName(format) + " file: " + reason, why);
  }
  bytes = FileBytes();
  *importer = std::make_unique<RestrictedImporter>(format);
  RestrictedImporter& reader = **importer;
  if (!reader.HasReader())
    return Refuse(fileName, std::string("this assimp has no reader of ") + kelta::FormatName(format), why);
  const kelta::AssimpSteps steps = kelta::ConfigureImporter(*reader, format);
  // Read alone first: a point cloud's mesh has vertices and no faces, which
  // the validation refuses, so its vertices become points before the steps.
  const aiScene* scene = reader->ReadFile(fileName, 0);
  if (scene) {
    MakePointsOfFacelessMeshes(reader->GetScene());
    scene = reader->ApplyPostProcessing(steps.reading);
  }
  if (!scene) return Refuse(fileName, AssimpReason(*reader), why);
  unsigned long long points = 0, lines = 0;
  CountLeftOut(*scene, &points, &lines);
  // A file of points alone is a point cloud, drawn as points; elsewhere
  // points and lines are left out.
  const bool pointCloud = points > 0 && lines == 0 && !HasTriangles(*scene);
  if (!pointCloud) {
    out->points = points;
    out->lines = lines;
  }
  // assimp's meshes go once copied; its materials and embedded pictures
  // stay for the textures.
  const auto releaseMeshes = [&reader] { ReleaseMeshes(reader->GetScene()); };
  if (!kelta::BuildModel(*scene, format, pointCloud, releaseMeshes, built, &reason))
    return Refuse(fileName, reason, why);
  if (built->triangles == 0 && built->points == 0) return Refuse(fileName, "the file holds no triangles", why);
  return true;
}

Kelta_CObjFromFile* CreateLoader() { return new Kelta_CAssimpLoader(); }

}  // namespace

namespace kelta {

AssimpSteps ConfigureImporter(Assimp::Importer& importer, ModelFormat format) {
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  // assimp parses, triangulates and places; the toolkit joins the vertices
  // and makes the normals (MeshWelding.h), in time linear in the triangles.
  AssimpSteps steps{aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_ValidateDataStructure};
  if (format == ModelFormat::Stl) {
    // An STL facet's normal is that of its face: flat shading, and often
    // not even that (many writers leave it zero).
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS);
    steps.reading |= aiProcess_RemoveComponent;
  }
  return steps;
}

bool ReadAssimpFile(const char* fileName, bool outsideTextures, AssimpRead* out, std::string* why) {
  std::unique_ptr<RestrictedImporter> importer;
  ModelFormat format = ModelFormat::Unknown;
  if (!ReadModel(fileName, out, &importer, &format, why)) return false;
  DecodePictures(fileName, importer ? (*importer)->GetScene() : nullptr, format, outsideTextures, out);
  return true;
}

bool ReadOwnFormatsHereOthersInReaderProcess(const Kelta_CAssimpLoader::ReaderProcess& reader, const char* fileName,
                                              bool outsideTextures, AssimpRead* out, std::string* why, bool* failed) {
  *failed = false;
  FileBytes bytes;
  ModelFormat format = ModelFormat::Unknown;
  switch (ReadBeforeAssimp(fileName, &out->built, &bytes, &format, why)) {
    case OwnReading::Done:
      DecodePictures(fileName, nullptr, format, outsideTextures, out);
      return true;
    case OwnReading::Refused:
      return false;
    case OwnReading::ForAssimp:
      break;
  }
  bytes = FileBytes();
  *out = AssimpRead();
  return ReadInReaderProcess(reader, fileName, outsideTextures, out, why, failed);
}

}  // namespace kelta

// Between Read and CreateTextures: the model's decoded pictures and which
// material shows which (the model itself moved to model_).
struct Kelta_CAssimpLoader::Pending {
  std::string fileName;
  kelta::AssimpRead read;
};

namespace {
Kelta_CAssimpLoader::ReaderProcess gReaderProcessByDefault;
}  // namespace

void Kelta_CAssimpLoader::AllowOutsideTexturesByDefault(bool allow) { Kelta_AllowOutsideTextures(allow ? 1 : 0); }

void Kelta_CAssimpLoader::SetReaderProcessByDefault(const ReaderProcess& reader) { gReaderProcessByDefault = reader; }

Kelta_CAssimpLoader::Kelta_CAssimpLoader()
    : outsideTextures_(Kelta_OutsideTexturesAllowed() != 0), reader_(gReaderProcessByDefault) {}

Kelta_CAssimpLoader::~Kelta_CAssimpLoader() = default;

int Kelta_CAssimpLoader::Load(char* name) {
  if (!Read(name)) return 0;
  CreateTextures();
  return 1;
}

int Kelta_CAssimpLoader::Read(const char* name, std::string* why) {
  model_.reset();
  pending_.reset();
  readerFailed_ = false;
  if (!name) return Refuse("(null)", "no file name", why);
  auto pending = std::make_unique<Pending>();
  pending->fileName = name;
  kelta::AssimpRead& read = pending->read;
  std::string reason;
  const bool done = reader_.enabled
                        ? kelta::ReadOwnFormatsHereOthersInReaderProcess(reader_, name, outsideTextures_, &read,
                                                                          &reason, &readerFailed_)
                        : kelta::ReadAssimpFile(name, outsideTextures_, &read, &reason);
  ReportLeftOut(name, read.points, read.lines);
  if (!done) return Refuse(name, reason, why);
  model_ = std::move(read.built.model);
  min_ = read.built.min;
  max_ = read.built.max;
  pending_ = std::move(pending);
  return 1;
}

void Kelta_CAssimpLoader::CreateTextures() {
  if (!pending_) return;
  MakeTextures(pending_->fileName.c_str(), pending_->read, model_.get());
  pending_.reset();
}

void Kelta_CAssimpLoader::Render() {
  if (model_ && !pending_) model_->DrawInWhite();
}

void Kelta_CAssimpLoader::GetBoundaries(Kelta_CPoint* min, Kelta_CPoint* max) {
  if (!model_) return;
  if (min) *min = min_;
  if (max) *max = max_;
}

int Kelta_CAssimpLoader::Reads(const char* fileName) {
  if (!fileName) return 0;
  FileHead head;
  std::string why;
  return ReadHead(fileName, &head, &why) && kelta::IsReadByAssimp(Judge(fileName, head)) ? 1 : 0;
}

int Kelta_RegisterAssimpLoader() {
  static bool registered = false;
  if (!registered) registered = Kelta_RegisterModelLoader({"assimp", &Kelta_CAssimpLoader::Reads, &CreateLoader}) != 0;
  return registered ? 1 : 0;
}
