// ViewScene: checking, loading, grouping and framing the files.
#include "ViewScene.h"

#include "Kelta_C3DSLoader.h"
#include "Kelta_C3DSLoader3.h"
#include "Framing.h"
#include "KeltaPlatform.h"
#include "InputFile.h"
#include "ViewModel.h"
#include "internal/FilePath.h"
#include "internal/FileRead.h"
#include "internal/Format3DS.h"

#if KELTA_VIEW_WITH_ASSIMP
#include "Kelta_CAssimpLoader.h"
#endif

#include <GL/gl.h>


namespace view {

namespace {

// Scene files name objects with one word, so none of theirs can bear these.
constexpr const char* kGroupName = "kelta_view group";
constexpr const char* kFrameName = "kelta_view frame";

std::vector<char> Writable(const std::string& s) { return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1); }

bool Fail(const ViewFile& file, const std::string& reason, std::string* problem) {
  *problem = Kelta_PrintableText(file.path) + ": " + reason;
  return false;
}

int TriangleCount(const Model_3DS& model) {
  long indices = 0;
  for (const Model_3DS::MeshObject& object : model.objects)
    for (const Model_3DS::FaceGroup& group : object.groups) indices += group.indexCount;
  return static_cast<int>(indices / 3);
}

// Reads a 3DS model with the built-in reader, all but its textures. A
// refused model stays in the file too: the program ends on the refusal, and
// deleting it would print the file object's own line.
bool ReadBuiltin(ViewFile* file, std::string* problem) {
  std::vector<unsigned char> bytes;
  std::string reason;
  if (!kelta::ReadFileBytes(file->path.c_str(), &bytes, &reason)) return Fail(*file, reason, problem);
  auto* loader = new Kelta_C3DSLoader();
  file->read = loader;
  file->createTextures = [loader] { loader->model.CreateTextures(); };
  loader->model.directory = kelta::FolderOf(file->path);
  if (!loader->model.LoadFromBytes(std::move(bytes), file->path.c_str()))
    return Fail(*file, "not a 3DS model (the reader's message is above)", problem);
  if (TriangleCount(loader->model) == 0)
    return Fail(*file, "a 3DS model without triangles: nothing to draw", problem);
  file->drawn = new ViewModel(loader, &loader->model);
  return true;
}

// lib3ds' loader reads and makes its textures in one step, with the
// context; here the file is only checked as that loader reads it.
bool CheckLib3ds(const ViewFile& file, std::string* problem) {
  std::string reason;
  if (!Kelta_C3DSLoader3::Check(file.path.c_str(), &reason))
    return Fail(file, "lib3ds cannot read it: " + reason, problem);
  return true;
}

#if KELTA_VIEW_WITH_ASSIMP
bool IsAssimpModel(const std::string& path) { return Kelta_CAssimpLoader::Reads(path.c_str()) != 0; }

// Reads a model of the assimp loader's formats, all but its textures; its
// refusal becomes the one line of the problem. Kept like ReadBuiltin's.
bool ReadAssimp(ViewFile* file, std::string* problem) {
  auto* loader = new Kelta_CAssimpLoader();
  file->read = loader;
  file->createTextures = [loader] { loader->CreateTextures(); };
  std::string reason;
  // A reader process that failed says so itself: "the reader failed (...)".
  if (!loader->Read(file->path.c_str(), &reason))
    return Fail(*file, loader->ReaderFailed() ? reason : "the assimp loader cannot read it: " + reason, problem);
  file->drawn = new ViewModel(loader, loader->Model());
  return true;
}
#else
// Without the assimp component no file is of its formats.
bool IsAssimpModel(const std::string&) { return false; }
bool ReadAssimp(ViewFile*, std::string*) { return false; }
#endif

// The scene reader's problem as one phrase: the line, then its message.
std::string SceneProblem(const Kelta_SceneError& error) {
  std::string message = error.message;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return (error.line > 0 ? "line " + std::to_string(error.line) + ": " : std::string()) + message;
}

bool Readable(const std::string& path) {
  std::vector<unsigned char> byte;
  return kelta::ReadFileHead(path.c_str(), 1, &byte, nullptr) && !byte.empty();
}

// The first entry whose model file cannot be read, looked for as the scene
// builder looks for it: as written (from the working directory), else
// beside the scene file.
const Kelta_SceneEntry* MissingModel(const std::vector<Kelta_SceneEntry>& entries, const std::string& directory) {
  for (const Kelta_SceneEntry& e : entries) {
    const bool found = Readable(e.file) || (!directory.empty() && e.file[0] != '/' && Readable(directory + "/" + e.file));
    if (!found) return &e;
    if (const Kelta_SceneEntry* child = MissingModel(e.children, directory)) return child;
  }
  return nullptr;
}

// Parses a scene file and checks that every model it names is there.
bool ParseScene(ViewFile* file, std::string* problem) {
  Kelta_SceneError error;
  if (!Kelta_ParseSceneFile(file->path.c_str(), &file->scene, &error))
    return Fail(*file, "read as a scene file: " + SceneProblem(error), problem);
  if (file->scene.entries.empty()) return Fail(*file, "a scene file without objects: nothing to draw", problem);
  if (const Kelta_SceneEntry* e = MissingModel(file->scene.entries, file->scene.directory))
    return Fail(*file, "line " + std::to_string(e->line) + ": cannot read the model '" + Kelta_PrintableText(e->file) + "'", problem);
  return true;
}

// Every object of the subtree below `object`, `object` included.
void CollectNodes(Kelta_CGeometricObject* object, std::vector<std::pair<Kelta_CGeometricObject*, int>>* out) {
  out->emplace_back(object, object->IsVisible());
  for (Kelta_CGeometricObject* c = object->GetFirstChild(); c; c = c->GetBrother()) CollectNodes(c, out);
}

}  // namespace

bool ViewScene::CheckFiles(const Options& options, std::string* problem) {
  options_ = options;
  for (const std::string& path : options.files) {
    files_.emplace_back();
    ViewFile& file = files_.back();
    file.path = path;
    file.name = kelta::BaseName(path);
    if (!CheckFile(&file, problem)) return false;
  }
  return true;
}

bool ViewScene::CheckFile(ViewFile* file, std::string* problem, bool inScene) {
  std::vector<unsigned char> head;
  std::string reason;
  if (!kelta::ReadFileHead(file->path.c_str(), showing::kInputHeadBytes, &head, nullptr, &reason))
    return Fail(*file, reason, problem);
  if (kelta::Is3dsHead(head.data(), head.size())) {
    file->kind = FileKind::Model3ds;
    return options_.loader == Loader::Builtin ? ReadBuiltin(file, problem) : CheckLib3ds(*file, problem);
  }
  if (IsAssimpModel(file->path)) {
    file->kind = FileKind::Assimp;
    return ReadAssimp(file, problem);
  }
  if (head.empty()) return Fail(*file, "an empty file", problem);
  std::string format;
  const showing::UnreadKind unread = showing::JudgeUnreadFile(head.data(), head.size(), &format);
  if (unread == showing::UnreadKind::Scene && !inScene) {
    file->kind = FileKind::Scene;
    return ParseScene(file, problem) && ReadSceneModels(file, file->scene.entries, problem);
  }
  // A scene file's model may not be a scene file itself.
  return Fail(*file,
              unread == showing::UnreadKind::Scene ? "not a 3DS model or a model format read here"
                                                   : showing::UnreadRefusal(unread, format),
              problem);
}

bool ViewScene::ReadSceneModels(ViewFile* scene, const std::vector<Kelta_SceneEntry>& entries, std::string* problem) {
  for (const Kelta_SceneEntry& e : entries) {
    ViewFile model;
    model.path = Kelta_SceneModelPath(e.file, scene->scene);
    model.name = e.name;
    model.line = e.line;
    std::string why;
    const bool read = CheckFile(&model, &why, true);
    // Kept when refused too, as ReadBuiltin keeps its model.
    scene->models.push_back(std::move(model));
    if (!read) return Fail(*scene, "line " + std::to_string(e.line) + ": " + why, problem);
    if (!ReadSceneModels(scene, e.children, problem)) return false;
  }
  return true;
}

bool ViewScene::LoadFile(ViewFile* file, std::string* problem) {
  const std::string& objectName = file->name;
  if (file->read) {
    // Read in step 1; drawn through its ViewModel once framed.
    file->createTextures();
    file->object = new Kelta_CGeometricObject(objectName.c_str(), file->read);
    return true;
  }
  if (file->kind == FileKind::Model3ds) {
    std::vector<char> name = Writable(file->path);
    auto* lib3ds = new Kelta_C3DSLoader3();
    if (!lib3ds->Load(name.data())) return Fail(*file, "lib3ds cannot read it", problem);
    file->object = new Kelta_CGeometricObject(objectName.c_str(), lib3ds);
    return true;
  }
  file->object = new Kelta_CGeometricObject(objectName.c_str());
  // The models read in step 1, each given to its entry once; a lib3ds model
  // is loaded now, with the context.
  const auto models = [file](const std::string&, int line) -> Kelta_CObjFromFile* {
    for (ViewFile& model : file->models) {
      if (model.line != line || model.object) continue;
      model.object = file->object;  // taken
      if (model.read) {
        model.createTextures();
        return model.read;
      }
      std::vector<char> name = Writable(model.path);
      auto* lib3ds = new Kelta_C3DSLoader3();
      if (lib3ds->Load(name.data())) return lib3ds;
      delete lib3ds;
    }
    return nullptr;
  };
  Kelta_SceneError error;
  if (!Kelta_BuildScene(file->scene, file->object, &error, models)) return Fail(*file, SceneProblem(error), problem);
  return true;
}

bool ViewScene::BuildScene(Kelta_CGeometricObject* root, double radius, std::string* problem) {
  group_ = new Kelta_CGeometricObject(kGroupName);
  root->AddChild(group_);
  auto* frame = new Kelta_CGeometricObject(kFrameName);
  group_->AddChild(frame);
  for (ViewFile& file : files_) {
    if (!LoadFile(&file, problem)) return false;
  }
  // AddChild puts each child first: adding the last file first keeps the
  // command line's order.
  std::vector<Kelta_CGeometricObject*> inputs;
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) frame->AddChild(it->object);
  for (ViewFile& file : files_) {
    CollectNodes(file.object, &file.nodes);
    inputs.push_back(file.object);
  }
  framing::Placement placement;
  placement.radius = radius;
  if (!framing::FrameGroup(group_, frame, inputs, placement, options_.turn)) {
    *problem = (files_.size() == 1 ? Kelta_PrintableText(files_[0].path) + ": " : std::string()) + "nothing to draw";
    return false;
  }
  // Framed as the loaders draw; from now on each of their models is drawn
  // through a ViewModel (the scene files' models too).
  for (ViewFile& file : files_)
    for (const auto& node : file.nodes) {
      Kelta_CObjFromFile* model = node.first->ObjFromFile;
      ViewModel* drawn = model && model == file.read ? file.drawn : nullptr;
      for (const ViewFile& read : file.models)
        if (model && model == read.read) drawn = read.drawn;
      framing::ModelRecords records;
      if (!drawn && model && framing::DrawsAModel(*model, &records) && !records.Empty())
        drawn = records.model3ds ? new ViewModel(model, records.model3ds) : new ViewModel(model, records.meshes);
      if (!drawn) continue;
      drawn->Attach(node.first);
      drawn_.push_back(drawn);
    }
  return true;
}

void ViewScene::RecordDisplayLists() {
  for (ViewModel* drawn : drawn_) drawn->RecordList();
}

void ViewScene::SetDrawn(const ViewFile& file, bool drawn) {
  for (const auto& node : file.nodes) node.first->SetVisibility(drawn && file.shown ? node.second : 0);
}

bool ViewScene::Toggle(int i) {
  if (i < 0 || i >= FileCount()) return false;
  ViewFile& file = files_[static_cast<std::size_t>(i)];
  file.shown = !file.shown;
  SetDrawn(file, true);
  return true;
}

void ViewScene::Isolate(int only, int except) {
  for (int i = 0; i < FileCount(); ++i) SetDrawn(files_[static_cast<std::size_t>(i)], (only < 0 || i == only) && i != except);
}

void ViewScene::Restore() {
  for (const ViewFile& file : files_) SetDrawn(file, true);
}

}  // namespace view
