// Building parsed scenes into the graph: finding each entry's model file,
// choosing its loader, attaching and placing its object, and taking back
// what a failed build attached.
#include "Kelta_C3DSLoader3.h"
#include "Kelta_Init.h"
#include "Kelta_ModelLoaders.h"
#include "Kelta_SceneFile.h"
#include "internal/SceneReading.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A relative path names a file from the working directory; when nothing is
// there, the file beside the scene file of that name. The working directory
// comes first, so scenes that were made to be read from it read as before.
// When neither exists the path stays as written, for the loader to refuse.
std::string ModelPath(const std::string& file, const std::string& directory) {
  const fs::path path(file);
  std::error_code error;
  if (directory.empty() || path.is_absolute() || fs::exists(path, error)) return file;
  const fs::path beside = fs::path(directory) / path;
  return fs::exists(beside, error) ? beside.string() : file;
}

// A new, unloaded loader for the model file: lib3ds for 3DS, else the
// registered loader that reads the file, else lib3ds, which refuses what is
// not 3DS with its own message.
Kelta_CObjFromFile* NewLoaderFor(const std::string& path) {
  if (!Kelta_IsModel3DS(path.c_str()))
    if (const Kelta_ModelLoader* loader = Kelta_FindModelLoader(path.c_str())) return loader->Create();
  return new Kelta_C3DSLoader3;
}

// Takes an object and everything below it out of the graph and destroys
// them with their loaders, deepest first.
void Destroy(Kelta_CGeometricObject* object) {
  while (Kelta_CGeometricObject* child = object->GetFirstChild()) Destroy(child);
  object->Remove(nullptr);
  delete object->ObjFromFile;
  delete object;
}

// Builds the entries of one family below `parent`; the objects attached
// right below it go to `attached` when that is not null.
bool BuildFamily(const std::vector<Kelta_SceneEntry>& entries, Kelta_CGeometricObject* parent,
                 const std::string& directory, std::vector<Kelta_CGeometricObject*>* attached,
                 Kelta_SceneError* error, kelta_scene::EndProgramFn endProgram, const Kelta_SceneModels* models) {
  for (const Kelta_SceneEntry& entry : entries) {
    Kelta_CGeometricObject* object =
        kelta_scene::AttachEntry(parent, entry.name, entry.file, directory, entry.line, error, endProgram, models);
    if (!object) return false;
    if (attached) attached->push_back(object);
    // Placed right after it is attached, before its family joins it.
    object->TranslateBy(entry.position);
    object->RotateBy(entry.angle, entry.axis);
    object->ScaleBy(entry.scale);
    if (!BuildFamily(entry.children, object, directory, nullptr, error, endProgram, models)) return false;
  }
  return true;
}

}  // namespace

namespace kelta_scene {

Kelta_CGeometricObject* AttachEntry(Kelta_CGeometricObject* parent, const std::string& name,
                                    const std::string& file, const std::string& directory, int line,
                                    Kelta_SceneError* error, EndProgramFn endProgram,
                                    const Kelta_SceneModels* models) {
  std::string path = ModelPath(file, directory);
  Kelta_CObjFromFile* loader = models ? (*models)(path, line) : NewLoaderFor(path);
  if (!loader || (!models && !loader->Load(&path[0]))) {
    // The file as the scene names it.
    Fail(error, Kelta_SceneError::MODEL_NOT_LOADED, line, "Kelta SCENE - Error reading file '" + file + "'\n");
    error->file = file;
    if (endProgram) endProgram(*error);
    delete loader;
    return nullptr;
  }
  auto* object = new Kelta_CGeometricObject(name.c_str(), loader);
  // A parent whose placement cannot be inverted (scaled by 0, as an ESC line
  // without numbers leaves the first object of a level) refuses the child
  // with its own message.
  if (!parent->AddChild(object)) {
    Fail(error, Kelta_SceneError::OBJECT_REFUSED, line,
         "object " + name + " not added below " + parent->Name + " !\n");
    error->file = file;
    if (endProgram) endProgram(*error);
    delete object;
    delete loader;
    return nullptr;
  }
  return object;
}

int BuildScene(const Kelta_SceneDescription& scene, Kelta_CGeometricObject* parent, Kelta_SceneError* error,
               EndProgramFn endProgram, const Kelta_SceneModels* models) {
  if (error) *error = Kelta_SceneError();
  // AttachEntry reports through the error, so a caller's null gets a local.
  Kelta_SceneError ignored;
  if (!error) error = &ignored;
  if (!KELTA_ROOT_GRAPH || !parent) {
    Fail(error, Kelta_SceneError::NO_PARENT, 0,
         KELTA_ROOT_GRAPH ? "no object to build the scene below !\n"
                          : "no scene graph to build the scene in (Kelta_Init first) !\n");
    if (endProgram) endProgram(*error);
    return 0;
  }
  std::vector<Kelta_CGeometricObject*> attached;
  if (BuildFamily(scene.entries, parent, scene.directory, &attached, error, endProgram, models)) return 1;
  for (auto it = attached.rbegin(); it != attached.rend(); ++it) Destroy(*it);
  return 0;
}

}  // namespace kelta_scene

int Kelta_BuildScene(const Kelta_SceneDescription& scene, Kelta_CGeometricObject* parent,
                     Kelta_SceneError* error) {
  return kelta_scene::BuildScene(scene, parent, error, nullptr);
}

int Kelta_BuildScene(const Kelta_SceneDescription& scene, Kelta_CGeometricObject* parent,
                     Kelta_SceneError* error, const Kelta_SceneModels& models) {
  return kelta_scene::BuildScene(scene, parent, error, nullptr, &models);
}

std::string Kelta_SceneModelPath(const std::string& file, const Kelta_SceneDescription& scene) {
  return ModelPath(file, scene.directory);
}
