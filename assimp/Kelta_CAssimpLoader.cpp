// Kelta_CAssimpLoader: judging the file, reading it with assimp restricted
// to the one reader of its format, and turning the result into a
// Kelta_MeshModel with its textures.
#include "Kelta_CAssimpLoader.h"

#include "Kelta_ModelLoaders.h"
#include "internal/AssimpFormat.h"
#include "internal/AssimpMessage.h"
#include "internal/AssimpModel.h"
#include "internal/AssimpSettings.h"
#include "internal/FilePath.h"
#include "internal/FileRead.h"
#include "internal/ImageDecoding.h"
#include "internal/TexturePath.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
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

bool SharesVertices(const aiMesh& mesh) {
  std::vector<bool> seen(mesh.mNumVertices, false);
  for (unsigned f = 0; f < mesh.mNumFaces; ++f)
    for (unsigned c = 0; c < mesh.mFaces[f].mNumIndices; ++c) {
      const unsigned v = mesh.mFaces[f].mIndices[c];
      if (v >= mesh.mNumVertices) continue;
      if (seen[v]) return true;
      seen[v] = true;
    }
  return false;
}

template <typename T>
T* CornerCopy(const T* from, const aiMesh& mesh, unsigned corners) {
  if (!from) return nullptr;
  T* to = new T[corners];
  unsigned n = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f)
    for (unsigned c = 0; c < mesh.mFaces[f].mNumIndices; ++c) to[n++] = from[mesh.mFaces[f].mIndices[c]];
  return to;
}

// Gives each face corner a vertex of its own. assimp's normal generation
// gives a vertex one normal, so on a mesh whose faces share vertices (PLY,
// OFF, glTF) no crease could be kept; once every corner has its own, the
// crease angle decides, and joining identical vertices afterwards shares
// them again wherever the normals agree.
void UnshareVertices(aiMesh* mesh) {
  unsigned corners = 0;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) corners += mesh->mFaces[f].mNumIndices;
  aiVector3D* positions = CornerCopy(mesh->mVertices, *mesh, corners);
  delete[] mesh->mVertices;
  mesh->mVertices = positions;
  for (unsigned k = 0; k < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++k) {
    aiVector3D* uv = CornerCopy(mesh->mTextureCoords[k], *mesh, corners);
    delete[] mesh->mTextureCoords[k];
    mesh->mTextureCoords[k] = uv;
  }
  for (unsigned k = 0; k < AI_MAX_NUMBER_OF_COLOR_SETS; ++k) {
    aiColor4D* colors = CornerCopy(mesh->mColors[k], *mesh, corners);
    delete[] mesh->mColors[k];
    mesh->mColors[k] = colors;
  }
  unsigned n = 0;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f)
    for (unsigned c = 0; c < mesh->mFaces[f].mNumIndices; ++c) mesh->mFaces[f].mIndices[c] = n++;
  mesh->mNumVertices = corners;
}

// Prepares the triangle meshes for normal generation (STL's facet normals
// were removed while reading) and counts the points and lines left out.
void PrepareMeshes(aiScene* scene, unsigned long long* points, unsigned long long* lines) {
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    aiMesh* mesh = scene->mMeshes[m];
    if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) {
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        if (mesh->mFaces[f].mNumIndices == 1) ++*points;
        if (mesh->mFaces[f].mNumIndices == 2) ++*lines;
      }
      continue;
    }
    if (!mesh->HasNormals() && !mesh->HasBones() && mesh->mNumAnimMeshes == 0 && SharesVertices(*mesh))
      UnshareVertices(mesh);
  }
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

// The picture a material names: embedded in the model, or a file beside it
// found by the toolkit's case-insensitive lookup. False, with the reason.
bool LoadPicture(const aiScene& scene, const std::string& directory, const std::string& path,
                 kelta::DecodedImage* image, std::string* why) {
  if (const aiTexture* embedded = scene.GetEmbeddedTexture(path.c_str())) return DecodeEmbedded(*embedded, image, why);
  if (!path.empty() && path[0] == '*') {
    *why = "names an embedded picture the file does not hold";
    return false;
  }
  const std::string file = kelta::FindTextureFile(directory + path);
  std::vector<unsigned char> bytes;
  if (file.empty() || !kelta::ReadFileBytes(file.c_str(), &bytes)) {
    *why = "not found";
    return false;
  }
  return kelta::DecodeImage(bytes.data(), bytes.size(), image, why);
}

// Gives every material that draws triangles its texture: its picture, or a
// plain texture of its colour when it names none or the picture cannot be
// had (with a line saying so).
void MakeTextures(const char* fileName, const aiScene& scene, const kelta::BuiltModel& built, Kelta_MeshModel* model) {
  const std::string directory = kelta::FolderOf(fileName);
  for (std::size_t m = 0; m < model->materials.size(); ++m) {
    if (!built.used[m]) continue;
    Kelta_MeshModel::Material& material = model->materials[m];
    const std::string& path = built.texturePaths[m];
    kelta::DecodedImage image;
    std::string why;
    if (!path.empty() && LoadPicture(scene, directory, path, &image, &why)) {
      material.texture.LoadFromPixels(image.pixels.data(), image.width, image.height, image.channels);
      material.kind = Kelta_MeshModel::TextureKind::Picture;
    } else {
      if (!path.empty()) AssimpMessage(fileName, "texture " + path + ": " + why + "; drawn in its material's colour");
      material.texture.BuildColorTexture(material.color[0], material.color[1], material.color[2]);
      material.kind = Kelta_MeshModel::TextureKind::Colour;
    }
  }
}

// A refusal: its reason into *why when given, else the loader's line; false.
bool Refuse(const char* fileName, const std::string& reason, std::string* why) {
  if (why)
    *why = reason;
  else
    AssimpMessage(fileName, reason);
  return false;
}

// Reads the file with assimp and builds its model, leaving assimp's scene in
// *importer for the textures; false after the refusal (Refuse).
bool ReadModel(const char* fileName, kelta::BuiltModel* built, std::unique_ptr<RestrictedImporter>* importer,
               std::string* why) {
  FileHead head;
  std::string reason;
  if (!ReadHead(fileName, &head, &reason)) return Refuse(fileName, reason, why);
  const ModelFormat format = Judge(fileName, head);
  if (!kelta::IsReadByAssimp(format)) return Refuse(fileName, RefusedFormat(fileName, format), why);
  reason = kelta::RefusalBeforeReading(format, head.bytes.data(), head.bytes.size(), head.size);
  if (!reason.empty())
    return Refuse(fileName, std::string("a damaged ") + kelta::FormatName(format) + " file: " + reason, why);
  if (kelta::HasDataCheck(format)) {
    std::vector<unsigned char> bytes;
    if (!kelta::ReadFileBytes(fileName, &bytes, &reason)) return Refuse(fileName, reason, why);
    reason = kelta::DataRefusal(format, bytes.data(), bytes.size());
    if (!reason.empty())
      return Refuse(fileName, std::string("a damaged ") + kelta::FormatName(format) + " file: " + reason, why);
  }
  *importer = std::make_unique<RestrictedImporter>(format);
  RestrictedImporter& reader = **importer;
  if (!reader.HasReader())
    return Refuse(fileName, std::string("this assimp has no reader of ") + kelta::FormatName(format), why);
  const kelta::AssimpSteps steps = kelta::ConfigureImporter(*reader, format);
  const aiScene* read = reader->ReadFile(fileName, steps.reading);
  if (!read) return Refuse(fileName, AssimpReason(*reader), why);
  unsigned long long points = 0, lines = 0;
  // The importer owns the scene; the normals step below works on it in place.
  PrepareMeshes(const_cast<aiScene*>(read), &points, &lines);
  const aiScene* scene = reader->ApplyPostProcessing(steps.finishing);
  if (!scene) return Refuse(fileName, AssimpReason(*reader), why);
  ReportLeftOut(fileName, points, lines);
  if (!kelta::BuildModel(*scene, built, &reason)) return Refuse(fileName, reason, why);
  if (built->triangles == 0) return Refuse(fileName, "the file holds no triangles", why);
  return true;
}

Kelta_CObjFromFile* CreateLoader() { return new Kelta_CAssimpLoader(); }

}  // namespace

namespace kelta {

// Smooth normals are generated across edges whose faces meet at less than
// this angle and split at sharper ones: CAD models keep the hard edges of
// boxes, 45-degree chamfers and coarse (8-sided) cylinders, while finer
// tessellations and scanned or segmented surfaces come out smooth.
constexpr float kCreaseAngleDegrees = 40.0f;

AssimpSteps ConfigureImporter(Assimp::Importer& importer, ModelFormat format) {
  importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, kCreaseAngleDegrees);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  AssimpSteps steps{aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_ValidateDataStructure,
                    aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices};
  if (format == ModelFormat::Stl) {
    // An STL facet's normal is that of its face: flat shading, and often
    // not even that (many writers leave it zero).
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS);
    steps.reading |= aiProcess_RemoveComponent;
  }
  return steps;
}

}  // namespace kelta

// Between Read and CreateTextures: assimp's scene (embedded pictures, held
// by its importer) and which material names which picture.
struct Kelta_CAssimpLoader::Pending {
  std::string fileName;
  std::unique_ptr<RestrictedImporter> importer;
  kelta::BuiltModel built;  // its model moved to model_
};

Kelta_CAssimpLoader::Kelta_CAssimpLoader() = default;

Kelta_CAssimpLoader::~Kelta_CAssimpLoader() = default;

int Kelta_CAssimpLoader::Load(char* name) {
  if (!Read(name)) return 0;
  CreateTextures();
  return 1;
}

int Kelta_CAssimpLoader::Read(const char* name, std::string* why) {
  model_.reset();
  pending_.reset();
  if (!name) return Refuse("(null)", "no file name", why);
  auto pending = std::make_unique<Pending>();
  pending->fileName = name;
  if (!ReadModel(name, &pending->built, &pending->importer, why)) return 0;
  model_ = std::move(pending->built.model);
  min_ = pending->built.min;
  max_ = pending->built.max;
  pending_ = std::move(pending);
  return 1;
}

void Kelta_CAssimpLoader::CreateTextures() {
  if (!pending_) return;
  MakeTextures(pending_->fileName.c_str(), *(*pending_->importer)->GetScene(), pending_->built, model_.get());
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
