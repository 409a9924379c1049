// The scene file reader: the line parsers on every line of the input, the
// line reader over the input as a file, and the whole reading of entries
// and families into a scene graph (ReadFamily, through ReadObject and
// GetNextObject), whose models are loaded with the lib3ds loader.
//
// The reader ends the program on every error in a scene file. That is its
// answer, not a crash: the harness runs the reading under RunUntilExit
// (ProgramEnd.h), which turns exit() into a return, so the run goes on and
// keeps libFuzzer's coverage of the paths that end the program. A status
// other than 1 is a finding. After each input the objects and loaders the
// reader made are destroyed, as an application may.
//
// FILE lines can name the scratch folder's model "tri.3ds" (a keyframed,
// textured triangle) and its images; other names fail to load, which ends
// the program.
#include "FuzzSupport.h"
#include "FuzzTextures.h"
#include "Lib3dsFixtures.h"
#include "ProgramEnd.h"

#include "Kelta_CGeometricObject.h"
#include "Kelta_CObjFromFile.h"
#include "Kelta_Init.h"
#include "Kelta_Scene.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kHarness = "scene";

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  kelta_fuzz::EnsureContext();
  kelta_fuzz::WriteScratchTextures();
  const std::vector<unsigned char> model = lib3ds_test::TriangleFile().Build();
  kelta_fuzz::WriteScratchFile("tri.3ds", model.data(), model.size());
  kelta_fuzz::WriteScratchFile("empty.scn", nullptr, 0);
  // Model names in scene files are taken from the working directory.
  if (chdir(kelta_fuzz::ScratchDir().c_str()) != 0) kelta_fuzz::Fail(kHarness, "chdir to the scratch folder");
  Kelta_Init(nullptr);
}

// Each line of the input, cut to the line buffer, through the three parsers.
void ParseLines(const std::uint8_t* data, std::size_t size) {
  std::size_t start = 0;
  while (start < size) {
    std::size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    char line[Kelta_Scene::LineBufferSize] = {};
    const std::size_t n = std::min<std::size_t>(end - start, sizeof line - 1);
    std::memcpy(line, data + start, n);
    char word[Kelta_Scene::LineBufferSize];
    ParseLineOfNAME(line, word);
    KELTA_FUZZ_CHECK(kHarness, std::strlen(word) < sizeof word);
    Kelta_CPoint point;
    ParseLineOfXYZ(line, &point);
    float angle = 0;
    ParseLineOfRXYZ(line, &angle, &point);
    start = end + 1;
  }
}

// Destroys what the reader attached below `parent`, with the file objects.
void DestroyChildren(Kelta_CGeometricObject* parent) {
  for (Kelta_CGeometricObject* child = parent->FirstChild; child;) {
    Kelta_CGeometricObject* next = child->Brother;
    DestroyChildren(child);
    delete child->ObjFromFile;
    delete child;
    child = next;
  }
  parent->FirstChild = nullptr;
}

void ResetMatrices() {
  glMatrixMode(GL_MODELVIEW);
  GLint depth = 1;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  for (; depth > 1; --depth) glPopMatrix();
  glLoadIdentity();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Setup();
  ParseLines(data, size);

  std::string path = kelta_fuzz::WriteScratchFile("in.scn", data, size);
  std::string empty = kelta_fuzz::ScratchDir() + "/empty.scn";
  // A reader made on an empty file (nothing to read), then pointed at the
  // input, so that ending the program never falls inside its constructor.
  Kelta_Scene scene(empty.data(), KELTA_ROOT_GRAPH);
  KELTA_FUZZ_CHECK(kHarness, scene.OpenSceneFile(path.data()) == 1);
  char line[Kelta_Scene::LineBufferSize];
  while (scene.ReadLine(line)) KELTA_FUZZ_CHECK(kHarness, std::strlen(line) < sizeof line);

  KELTA_FUZZ_CHECK(kHarness, scene.OpenSceneFile(path.data()) == 1);
  Kelta_CGeometricObject parent("fuzz");
  ResetMatrices();
  const int status = kelta_fuzz::RunUntilExit([&] { scene.ReadFamily(&parent); });
  KELTA_FUZZ_CHECK(kHarness, status == -1 || status == 1);
  DestroyChildren(&parent);
  ResetMatrices();
  return 0;
}
