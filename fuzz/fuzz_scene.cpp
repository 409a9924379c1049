// The scene file reader: the line parsers on every line of the input, the
// parse step on the input as text and as a file (which must agree), and the
// build step on what was parsed, whose models are loaded with the lib3ds
// loader. Neither step ends the program, whatever the input.
//
// Checked beyond the sanitizers: a failed step names its error, and a build
// that fails leaves its parent without children. After each input the
// objects and loaders a successful build made are destroyed, as an
// application may.
//
// FILE lines can name the scratch folder's model "tri.3ds" (a keyframed,
// textured triangle) and its images; other names fail to load.
#include "FuzzSupport.h"
#include "FuzzTextures.h"
#include "Lib3dsFixtures.h"

#include "Kelta_CGeometricObject.h"
#include "Kelta_CObjFromFile.h"
#include "Kelta_Init.h"
#include "Kelta_Scene.h"
#include "Kelta_SceneFile.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstring>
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

bool SamePoint(const Kelta_CPoint& a, const Kelta_CPoint& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;  // NaN read from the text compares by its bits
}

bool SameEntries(const std::vector<Kelta_SceneEntry>& a, const std::vector<Kelta_SceneEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Kelta_SceneEntry& x = a[i];
    const Kelta_SceneEntry& y = b[i];
    if (x.name != y.name || x.file != y.file || x.line != y.line || !SamePoint(x.position, y.position) ||
        !SamePoint(x.axis, y.axis) || !SamePoint(x.scale, y.scale) ||
        std::memcmp(&x.angle, &y.angle, sizeof x.angle) != 0 || !SameEntries(x.children, y.children))
      return false;
  }
  return true;
}

bool Named(const Kelta_SceneError& e) {
  return e.code != Kelta_SceneError::NONE && !e.message.empty() && e.message.back() == '\n';
}

// Destroys what the build attached below `parent`, with the file objects.
void DestroyChildren(Kelta_CGeometricObject* parent) {
  while (Kelta_CGeometricObject* child = parent->GetFirstChild()) {
    DestroyChildren(child);
    child->Remove(nullptr);
    delete child->ObjFromFile;
    delete child;
  }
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

  Kelta_SceneDescription fromText;
  Kelta_SceneError textError;
  const int parsed =
      Kelta_ParseSceneText(reinterpret_cast<const char*>(data), size, &fromText, &textError);
  KELTA_FUZZ_CHECK(kHarness, parsed == 1 || Named(textError));

  const std::string path = kelta_fuzz::WriteScratchFile("in.scn", data, size);
  Kelta_SceneDescription fromFile;
  Kelta_SceneError fileError;
  KELTA_FUZZ_CHECK(kHarness, Kelta_ParseSceneFile(path.c_str(), &fromFile, &fileError) == parsed);
  KELTA_FUZZ_CHECK(kHarness, SameEntries(fromText.entries, fromFile.entries));
  KELTA_FUZZ_CHECK(kHarness, fileError.code == textError.code && fileError.line == textError.line &&
                                 fileError.message == textError.message);

  // Whatever was read, before an error too, is built.
  Kelta_CGeometricObject parent("fuzz");
  ResetMatrices();
  Kelta_SceneError buildError;
  if (Kelta_BuildScene(fromText, &parent, &buildError)) {
    KELTA_FUZZ_CHECK(kHarness, fromText.entries.empty() || parent.GetFirstChild());
    DestroyChildren(&parent);
  } else {
    KELTA_FUZZ_CHECK(kHarness, Named(buildError) && !parent.GetFirstChild());
  }
  ResetMatrices();
  return 0;
}
