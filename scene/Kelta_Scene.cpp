// Kelta_Scene: the scene reader that ends the program on the first error,
// on top of the parse and build steps (Kelta_SceneFile.h).
#include "Kelta_Scene.h"

#include "KeltaPlatform.h"
#include "Kelta_SceneFile.h"
#include "internal/SceneReading.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char* HeapCopy(const char* s) {
  const std::size_t n = std::strlen(s) + 1;
  char* copy = new char[n];
  std::memcpy(copy, s, n);
  return copy;
}

// Prints the error as the reader always has and ends the program with
// status 1. The messages of our own wording name their line.
[[noreturn]] void EndProgram(const Kelta_SceneError& error) {
  switch (error.code) {
    case Kelta_SceneError::FAMILY_WITHOUT_OBJECT:
    case Kelta_SceneError::NO_PARENT:
      // The family's parent is a missing object: the scene graph's own
      // message for a null object ends the program.
      Kelta_CGeometricObject::TestNullSceneGraph(nullptr);
      break;
    case Kelta_SceneError::NAME_TOO_LONG:
    case Kelta_SceneError::FAMILY_TOO_DEEP:
    case Kelta_SceneError::UNMATCHED_CLOSE:
      std::printf("Scene file line %d: %s", error.line, error.message.c_str());
      break;
    case Kelta_SceneError::MODEL_NOT_LOADED: std::printf("%sProgram Aborted.\n", error.message.c_str()); break;
    case Kelta_SceneError::OBJECT_REFUSED:
      // AddChild has said why.
      std::printf("Program Aborted.\n");
      break;
    default: std::printf("%s", error.message.c_str());
  }
  std::exit(1);
}

}  // namespace

// The reader's File as lines, counted in the reader.
class Kelta_Scene::Lines final : public kelta_scene::SceneLines {
public:
  explicit Lines(Kelta_Scene* scene) : scene_(scene) {}
  bool Read(char* line) override { return scene_->ReadLine(line) != nullptr; }
  int Number() const override { return scene_->LineNumber; }

private:
  Kelta_Scene* scene_;
};

Kelta_Scene::Kelta_Scene(char* fileName, Kelta_CGeometricObject* root)
    : FileName(HeapCopy(fileName)), File(std::fopen(FileName, "rt")) {
  if (!File) {
    Kelta_SceneError missing;
    kelta_scene::Fail(&missing, Kelta_SceneError::SCENE_FILE_MISSING, 0, "Scene file does not exists !\n");
    EndProgram(missing);
  }
  std::printf("Parsing '%s' scene file...\n", Kelta_PrintableText(fileName).c_str());
  ReadFamily(root);
  std::printf("Done !\n");
}

Kelta_Scene::~Kelta_Scene() {
  if (File) std::fclose(File);
  delete[] FileName;
}

int Kelta_Scene::OpenSceneFile(char* fileName) {
  char* copy = HeapCopy(fileName);
  delete[] FileName;
  FileName = copy;
  if (File) std::fclose(File);
  File = std::fopen(FileName, "r");
  LineNumber = 0;
  AtLineStart = true;
  return File ? 1 : 0;
}

char* Kelta_Scene::ReadLine(char* line) {
  if (!File) return nullptr;
  kelta_scene::FileSource bytes(File);
  kelta_scene::LineCount count{LineNumber, AtLineStart};
  if (!kelta_scene::ReadLine(bytes, &count, line)) return nullptr;
  LineNumber = count.number;
  AtLineStart = count.atLineStart;
  return line;
}

int Kelta_Scene::GetNextObject(char* name, char* fileName, Kelta_CPoint* position, Kelta_CPoint* scale,
                               Kelta_CPoint* axis, float* angle) {
  Lines lines(this);
  kelta_scene::EntryFields fields{{}, {}, position, scale, axis, angle, 0};
  Kelta_SceneError error;
  const int code = kelta_scene::ReadItem(lines, &fields, &error);
  if (code == kelta_scene::kItemError) EndProgram(error);
  if (code == OBJECT_READ) {
    std::memcpy(name, fields.name.c_str(), fields.name.size() + 1);
    std::memcpy(fileName, fields.file.c_str(), fields.file.size() + 1);
  }
  return code;
}

int Kelta_Scene::ReadObject(Kelta_CGeometricObject* parent, Kelta_CPoint* position, Kelta_CPoint* scale,
                            Kelta_CPoint* axis, float* angle) {
  char name[MaxNameLength + 1];
  char fileName[LineBufferSize];
  const int code = GetNextObject(name, fileName, position, scale, axis, angle);
  if (code != OBJECT_READ) return code;
  // A family opened without an object before it has no parent object: the
  // scene graph's null-object message ends the program here.
  Kelta_CGeometricObject::TestNullSceneGraph(parent);
  Kelta_SceneError error;
  kelta_scene::AttachEntry(parent, name, fileName, kelta_scene::DirectoryOf(FileName), LineNumber, &error,
                           EndProgram);
  return OBJECT_READ;
}

void Kelta_Scene::ReadFamily(Kelta_CGeometricObject* parent) {
  Kelta_SceneDescription scene;
  scene.directory = kelta_scene::DirectoryOf(FileName);
  Lines lines(this);
  Kelta_SceneError parseError;
  bool parsed = kelta_scene::ParseEntries(lines, &scene.entries, &parseError);
  if (parsed && File && std::ferror(File))
    parsed = kelta_scene::Fail(&parseError, Kelta_SceneError::SCENE_FILE_MISSING, 0, "Scene file does not exists !\n");
  // The entries before an error are built first, so the program ends as a
  // reader that builds each entry as it reads it would: on a model that
  // cannot be loaded before a later line that is wrong.
  Kelta_SceneError buildError;
  if (!scene.entries.empty()) kelta_scene::BuildScene(scene, parent, &buildError, EndProgram);
  if (!parsed) EndProgram(parseError);
}
