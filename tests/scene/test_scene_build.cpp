// The build step on a real OpenGL context: what it attaches and where, what
// a failure takes back, where relative model paths are looked for, and
// models of other formats through the loader registry.
#include "Kelta_C3DSLoader3.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_CObjFromFile.h"
#include "Kelta_Init.h"
#include "Kelta_ModelLoaders.h"
#include "Kelta_Scene.h"
#include "Kelta_SceneFile.h"

#include "KeltaTest.h"
#include "SceneTestSupport.h"
#include "TriangleLoader.h"

#include <GL/gl.h>

#include <lib3ds/mesh.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using scene_test::ChildNames;
using scene_test::DeleteSubtree;
using scene_test::Entry;
using scene_test::FromRows;
using scene_test::Near;
using scene_test::World;
using scene_test::WriteSquareModel;

// The loaders' base class prints this once for each loader destroyed, so counting it in captured
// output tells how many loaders a build took back.
const std::string kDestructorLine = "'Destructor' from base (virtual) class.\n";

// Counts by searching again one character past each hit. Overlapping hits would count separately,
// but kDestructorLine cannot overlap itself, since its only newline is its last character.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs with the working directory set to `folder`.
class InFolder {
public:
  // getcwd with a null buffer allocates the string itself, so the destructor must free it. The old
  // directory is read in the initialiser, before the body changes it. The check is an EXPECT
  // because gtest's fatal assertions cannot be used in a constructor.
  explicit InFolder(const std::string& folder) : saved_(getcwd(nullptr, 0)) {
    EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
  }
  // Goes back at the end of the scope, also when an ASSERT leaves the test early, so a failed test
  // does not leave later ones in its folder.
  ~InFolder() {
    EXPECT_EQ(chdir(saved_), 0);
    std::free(saved_);
  }
  // A copy would free the same string twice.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

private:
  char* saved_;
};

// The graph's root belongs to the whole process and outlives each test. SetUp therefore makes it
// an untransformed root again, and TearDown removes whatever the test left below it.
class SceneBuildTest : public kelta_test::GLTest {
protected:
  void SetUp() override {
    kelta_test::GLTest::SetUp();
    // A null argument means no scene file. The call is made only while there is no root, and its
    // banner is kept out of the test's output.
    if (!KELTA_ROOT_GRAPH) kelta_test::CaptureStdout([] { Kelta_Init(nullptr); });
    ASSERT_NE(KELTA_ROOT_GRAPH, nullptr);
    root = KELTA_ROOT_GRAPH;
    // World matrices are compared with literal numbers below, which hold only under an identity
    // root.
    Kelta_SetIdentityMatrix(root->LocalTransformationMatrix);
    model = WriteSquareModel(dir.File("square.3ds"));
    ASSERT_FALSE(model.empty());
  }

  void TearDown() override {
    // Takes down objects and loaders but leaves the root itself, with no first child. The loaders
    // print as they are destroyed, hence the capture.
    kelta_test::CaptureStdout([this] { DeleteSubtree(root); });
  }

  // Parses the text and builds it below `parent`; the build's result, with
  // what it printed in `output`.
  int Build(const std::string& text, Kelta_CGeometricObject* parent, Kelta_SceneError* error,
            std::string* output = nullptr, const std::string& directory = "") {
    Kelta_SceneDescription scene;
    // The text must parse, so an error that a test then looks for comes from the build step. The
    // error pointer must not be null here, as the failure message reads through it.
    EXPECT_EQ(Kelta_ParseSceneText(text.data(), text.size(), &scene, error), 1) << error->message;
    // Text parsed from memory has no file beside which models could be looked for, so the test
    // gives the folder itself.
    scene.directory = directory;
    // Neither 0 nor 1, the two results the tests expect, so a value that was never assigned cannot
    // pass for either.
    int result = -1;
    const std::string out = kelta_test::CaptureStdout([&] { result = Kelta_BuildScene(scene, parent, error); });
    if (output) *output = out;
    return result;
  }

  // The name of the mesh that an object's lib3ds loader read.
  static std::string MeshOf(Kelta_CGeometricObject* object) {
    // Gives an empty string when any link is missing: no object, a loader of another class, no
    // file or no mesh. Otherwise it is the first mesh of the list, which is the only one in a
    // model from WriteSquareModel.
    auto* loader = object ? dynamic_cast<Kelta_C3DSLoader3*>(object->ObjFromFile) : nullptr;
    return loader && loader->file && loader->file->meshes ? loader->file->meshes->name : "";
  }

  // A pixel of the frame at a point of normalised device coordinates.
  std::vector<unsigned char> At(float x, float y) {
    // Maps -1..1 to 0..kWidth and 0..kHeight: x = 0.2 gives 0.6 * kWidth. A coordinate of exactly
    // 1 would fall one pixel outside the frame.
    return PixelAt(static_cast<int>((x + 1) / 2 * kWidth), static_cast<int>((y + 1) / 2 * kHeight));
  }

  kelta_test::TempDir dir;
  std::string model;
  Kelta_CGeometricObject* root = nullptr;
};

TEST_F(SceneBuildTest, AttachesAndPlacesEveryEntryAndPrintsNothing) {
  const std::string text = Entry("A", model, "POS 1 2 3", "ROT 90 0 0 1", "ESC 2 2 2") + "{\n" + Entry("B", model) +
                           "}\n" + Entry("C", model, "POS 0 0 5");
  Kelta_SceneError error;
  std::string output;
  ASSERT_EQ(Build(text, root, &error, &output), 1) << error.message;
  EXPECT_EQ(output, "");
  EXPECT_EQ(error.code, Kelta_SceneError::NONE);
  // The newest child stands first, so the list runs against the order of the file.
  ASSERT_EQ(ChildNames(root), (std::vector<std::string>{"C", "A"}));
  Kelta_CGeometricObject* a = root->GetFirstChild()->GetBrother();
  ASSERT_EQ(ChildNames(a), std::vector<std::string>{"B"});
  EXPECT_NE(dynamic_cast<Kelta_C3DSLoader3*>(a->ObjFromFile), nullptr);
  // Scale 2, then a quarter turn about z, then the move: the x axis (1, 0, 0) becomes (0, 2, 0),
  // the first column, and the last column is the position (1, 2, 3).
  EXPECT_TRUE(Near(World(a), FromRows({0, -2, 0, 1, 2, 0, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1})));
  // B joined A keeping its place in the world, then was placed with zeros
  // and ones: it stays at the world's origin, unscaled.
  EXPECT_TRUE(Near(World(a->GetFirstChild()), FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
  EXPECT_TRUE(Near(World(root->GetFirstChild()), FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1})));
}

TEST_F(SceneBuildTest, AFailureTakesBackEverythingTheBuildAttached) {
  const struct {
    const char* what;
    std::string text;
    Kelta_SceneError::Code code;
    int line;
    const char* message;
    const char* printed;  // by the loaders and AddChild
    // Three in both cases: A, B and the failing C, with D never reached; then A, Flat and the
    // refused B.
    int loadersDestroyed;
  } cases[] = {
      {"a missing model deep in a family",
       Entry("A", model) + "{\n" + Entry("B", model) + "{\n" + Entry("C", "absent.3ds") + "}\n}\n" + Entry("D", model),
       Kelta_SceneError::MODEL_NOT_LOADED, 13, "Kelta SCENE - Error reading file 'absent.3ds'\n",
       "***ERROR*** Loading 3DS file failed.\n\n", 3},
      {"a child that a parent scaled by 0 refuses",
       Entry("A", model) + Entry("Flat", model, "POS 0 0 0", "ROT 0 0 0 1", "ESC 0 0 0") + "{\n" + Entry("B", model),
       Kelta_SceneError::OBJECT_REFUSED, 12, "object B not added below Flat !\n",
       "AddChild: The new parent's transformation is singular; B not added.\n", 3},
  };
  // An object that was there before the build. Taking back must remove only what the build
  // attached and leave this one in place.
  auto* existing = new Kelta_CGeometricObject("Existing");
  root->AddChild(existing);
  for (const auto& c : cases) {
    Kelta_SceneError error;
    std::string output;
    // Standard error is captured as well, because inverting the matrix of the parent scaled by 0
    // reports there.
    kelta_test::CaptureStderr([&] { EXPECT_EQ(Build(c.text, root, &error, &output), 0) << c.what; });
    EXPECT_EQ(error.code, c.code) << c.what;
    EXPECT_EQ(error.line, c.line) << c.what;
    EXPECT_EQ(error.message, c.message) << c.what;
    // Position 0 means the output begins with the reason, ahead of the lines from the loaders
    // being destroyed.
    EXPECT_EQ(output.find(c.printed), 0u) << c.what << ": " << output;
    // Every loader made was destroyed, the failing one too.
    EXPECT_EQ(Count(output, kDestructorLine), c.loadersDestroyed) << c.what << ": " << output;
    EXPECT_EQ(ChildNames(root), std::vector<std::string>{"Existing"}) << c.what;
    EXPECT_EQ(existing->GetFirstChild(), nullptr) << c.what;
  }
}

TEST_F(SceneBuildTest, NoParentIsAnErrorAndNoExit) {
  Kelta_SceneError error;
  EXPECT_EQ(Build(Entry("A", model), nullptr, &error), 0);
  EXPECT_EQ(error.code, Kelta_SceneError::NO_PARENT);
  EXPECT_EQ(error.message, "no object to build the scene below !\n");
  Kelta_SceneDescription empty;
  // Even a scene without entries needs a parent, while below the root it succeeds and adds
  // nothing. Both calls also show that the error pointer may be null.
  EXPECT_EQ(Kelta_BuildScene(empty, nullptr, nullptr), 0);
  EXPECT_EQ(Kelta_BuildScene(empty, root, nullptr), 1);
  EXPECT_EQ(root->GetFirstChild(), nullptr);
}

// Without Kelta_Init there is no graph: the step says so instead of ending
// the program as making an object would. The child process starts afresh.
TEST(SceneBuildWithoutGraph, IsRefused) {
  // This test does not use the fixture, whose SetUp would call Kelta_Init and make the graph. The
  // output is matched whole, so the refusal comes without any message from a loader about the
  // blank entry.
  KELTA_EXPECT_EXIT(
      {
        Kelta_SceneDescription scene;
        scene.entries.resize(1);
        Kelta_SceneError error;
        const int built = Kelta_BuildScene(scene, KELTA_ROOT_GRAPH, &error);
        std::printf("%d %s", built, error.message.c_str());
      },
      0, "0 no scene graph to build the scene in (Kelta_Init first) !\n", kelta_test::Stdin::Closed());
}

// --- Model paths ----------------------------------------------------------------------

TEST_F(SceneBuildTest, RelativeModelsComeFromTheWorkingDirectoryThenBesideTheScene) {
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("scenes/parts"));
  fs::create_directories(dir.File("work"));
  fs::create_directories(dir.File("elsewhere"));
  // Each file's mesh has a name of its own, so MeshOf can tell which of the two m.3ds files was
  // read.
  ASSERT_FALSE(WriteSquareModel(dir.File("scenes/m.3ds"), -1, -1, 1, 1, "Beside").empty());
  ASSERT_FALSE(WriteSquareModel(dir.File("scenes/parts/p.3ds"), -1, -1, 1, 1, "Part").empty());
  ASSERT_FALSE(WriteSquareModel(dir.File("work/m.3ds"), -1, -1, 1, 1, "Working").empty());
  const std::string scene = dir.Write("scenes/room.scene", Entry("M", "m.3ds") + Entry("P", "parts/p.3ds") +
                                                                Entry("Abs", dir.File("work/m.3ds")));
  const struct {
    const char* cwd;
    // From "elsewhere", which holds no models, m.3ds is found beside the scene; from "work" the
    // copy there wins over the one beside the scene.
    const char* m;  // the mesh of m.3ds
  } cases[] = {{"elsewhere", "Beside"}, {"work", "Working"}};
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the directory is restored before the next case changes
    // it.
    InFolder in(dir.File(c.cwd));
    Kelta_SceneDescription parsed;
    Kelta_SceneError error;
    ASSERT_EQ(Kelta_ParseSceneFile(scene.c_str(), &parsed, &error), 1);
    ASSERT_EQ(kelta_test::CaptureStdout([&] { EXPECT_EQ(Kelta_BuildScene(parsed, root, &error), 1) << error.message; }),
              "");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Abs", "P", "M"})) << c.cwd;
    EXPECT_EQ(MeshOf(root->FindChildObject(const_cast<char*>("M"))), c.m) << c.cwd;
    EXPECT_EQ(MeshOf(root->FindChildObject(const_cast<char*>("P"))), "Part") << c.cwd;
    EXPECT_EQ(MeshOf(root->FindChildObject(const_cast<char*>("Abs"))), "Working") << c.cwd;
    // Without this the second pass would find the first pass's three objects still below the root,
    // and the list of names would not match.
    kelta_test::CaptureStdout([this] { DeleteSubtree(root); });
  }
}

TEST_F(SceneBuildTest, AModelFoundNowhereIsNamedAsTheSceneWritesIt) {
  std::filesystem::create_directories(dir.File("scenes"));
  const std::string scene = dir.Write("scenes/room.scene", "# a missing model\n" + Entry("M", "gone/m.3ds"));
  // The model exists neither below this folder nor below "scenes", so both places are tried in
  // vain.
  InFolder in(dir.path());
  Kelta_SceneDescription parsed;
  Kelta_SceneError error;
  ASSERT_EQ(Kelta_ParseSceneFile(scene.c_str(), &parsed, &error), 1);
  const std::string out = kelta_test::CaptureStdout([&] { EXPECT_EQ(Kelta_BuildScene(parsed, root, &error), 0); });
  EXPECT_EQ(error.code, Kelta_SceneError::MODEL_NOT_LOADED);
  EXPECT_EQ(error.line, 2);
  EXPECT_EQ(error.message, "Kelta SCENE - Error reading file 'gone/m.3ds'\n");
}

// The reader that Kelta_Init runs finds models beside its scene file too.
TEST_F(SceneBuildTest, KeltaSceneLooksBesideTheSceneFile) {
  std::filesystem::create_directories(dir.File("scenes"));
  ASSERT_FALSE(WriteSquareModel(dir.File("scenes/m.3ds"), -1, -1, 1, 1, "Beside").empty());
  dir.Write("scenes/room.scene", Entry("M", "m.3ds"));
  InFolder in(dir.path());
  // A string of its own because the constructor takes a pointer to non-const characters. The name
  // is relative, and m.3ds lies only in "scenes", not in the working directory.
  std::string name = "scenes/room.scene";
  std::unique_ptr<Kelta_Scene> scene;
  EXPECT_EQ(kelta_test::CaptureStdout([&] { scene = std::make_unique<Kelta_Scene>(&name[0], root); }),
            "Parsing 'scenes/room.scene' scene file...\nDone !\n");
  EXPECT_EQ(MeshOf(root->GetFirstChild()), "Beside");
}

// --- Other formats through the registry -----------------------------------------------

TEST_F(SceneBuildTest, OtherFormatsLoadThroughTheRegisteredLoaderThatReadsThem) {
  kelta_test::RegisterTriangleLoader();
  // The counters are shared by all users of the triangle loader, so they start afresh here for the
  // exact counts below.
  kelta_test::Triangles() = kelta_test::TriangleCounts();
  const std::string tri = dir.Write("tri.ktri", "KTRI -1 -1 1 -1 -1 1\n");
  // The triangle's half of the square (-1..1), halved and moved right by
  // 0.5: corners (0, -0.5), (1, -0.5), (0, 0.5).
  const std::string text = Entry("Tri", "tri.ktri", "POS 0.5 0 0", "ROT 0 0 0 1", "ESC 0.5 0.5 1") +
                           Entry("Square", model, "POS 0 0 0", "ROT 0 0 0 1", "ESC 0.01 0.01 1");
  Kelta_SceneError error;
  ASSERT_EQ(Build(text, root, &error, nullptr, dir.path()), 1) << error.message;
  Kelta_CGeometricObject* triangle = root->FindChildObject(const_cast<char*>("Tri"));
  ASSERT_NE(triangle, nullptr);
  EXPECT_NE(dynamic_cast<kelta_test::TriangleLoader*>(triangle->ObjFromFile), nullptr);
  // Found beside the scene, loaded once; the 3DS model never reached the
  // registry.
  EXPECT_EQ(kelta_test::Triangles().loaded, std::vector<std::string>{tri});
  EXPECT_EQ(kelta_test::Triangles().readsAsked, (std::map<std::string, int>{{"tri.ktri", 1}}));

  glClear(GL_COLOR_BUFFER_BIT);
  root->Render();
  kelta_test::ExpectNoGLError("render");
  EXPECT_EQ(kelta_test::Triangles().renders, 1);
  const std::vector<unsigned char> white = {255, 255, 255, 255}, black = {0, 0, 0, 0};
  // The long edge runs from (1, -0.5) to (0, 0.5), where x + y = 0.5. This point sums to -0.1 and
  // the next to 0.45, so both lie inside; (0.8, 0.3) sums to 1.1 and lies beyond.
  EXPECT_EQ(At(0.2f, -0.3f), white);
  EXPECT_EQ(At(0.9f, -0.45f), white);
  EXPECT_EQ(At(0.8f, 0.3f), black);  // beyond the long edge
  // Left of the placed triangle, whose smallest x is 0, but inside the triangle as the file has
  // it, so it would be white if the entry's placement were not applied. The square, scaled to
  // 0.01, is too small to reach any of these points.
  EXPECT_EQ(At(-0.3f, -0.3f), black);
}

TEST_F(SceneBuildTest, AFormatThatNoRegisteredLoaderReadsFailsAsAModelThatCannotBeLoaded) {
  kelta_test::RegisterTriangleLoader();
  dir.Write("quad.kquad", "KQUAD -1 -1 1 1\n");
  Kelta_SceneError error;
  std::string output;
  // The file exists, so it is its format that fails the build and not a wrong path.
  EXPECT_EQ(Build(Entry("Quad", "quad.kquad"), root, &error, &output, dir.path()), 0);
  EXPECT_EQ(error.code, Kelta_SceneError::MODEL_NOT_LOADED);
  EXPECT_EQ(error.line, 1);
  EXPECT_EQ(error.message, "Kelta SCENE - Error reading file 'quad.kquad'\n");
  // The message is that of the 3DS loader, which gets a file that no registered loader reads; that
  // one loader is then destroyed.
  EXPECT_EQ(output, "***ERROR*** Loading 3DS file failed.\n\n" + kDestructorLine);
  EXPECT_EQ(root->GetFirstChild(), nullptr);
}

}  // namespace

// Models given by the application: each entry's loader comes from the
// function, asked with the path the build found and the entry's line; none
// is loaded by the build; a null one fails the build as a model that cannot
// be loaded, taking back what it attached.
TEST_F(SceneBuildTest, ModelsGivenByTheApplicationAreUsedAsGiven) {
  dir.Write("tri.ktri", "KTRI -1 -1 1 -1 -1 1\n");
  const std::string text = Entry("A", "tri.ktri", "POS 0 0 0", "ROT 0 0 0 1", "ESC 1 1 1") + "{\n" +
                           Entry("B", "other.ktri", "POS 0 0 0", "ROT 0 0 0 1", "ESC 1 1 1") + "}\n";
  Kelta_SceneDescription scene;
  Kelta_SceneError error;
  ASSERT_EQ(Kelta_ParseSceneText(text.data(), text.size(), &scene, &error), 1) << error.message;
  scene.directory = dir.path();
  EXPECT_EQ(Kelta_SceneModelPath("tri.ktri", scene), dir.File("tri.ktri"));
  EXPECT_EQ(Kelta_SceneModelPath("other.ktri", scene), "other.ktri");  // found nowhere: as written

  std::vector<std::pair<std::string, int>> asked;
  std::vector<Kelta_CObjFromFile*> given;
  const auto models = [&](const std::string& path, int line) -> Kelta_CObjFromFile* {
    asked.emplace_back(path, line);
    given.push_back(new kelta_test::TriangleLoader);
    return given.back();
  };
  kelta_test::Triangles() = kelta_test::TriangleCounts();
  ASSERT_EQ(kelta_test::CaptureStdout([&] { EXPECT_EQ(Kelta_BuildScene(scene, root, &error, models), 1); }), "");
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{dir.File("tri.ktri"), 1}, {"other.ktri", 7}}));
  EXPECT_TRUE(kelta_test::Triangles().loaded.empty());
  Kelta_CGeometricObject* a = root->FindChildObject(const_cast<char*>("A"));
  ASSERT_NE(a, nullptr);
  // The very pointer that the function returned hangs on the object, so DeleteSubtree deletes it
  // with the object and `given` must not be used after that.
  EXPECT_EQ(a->ObjFromFile, given[0]);
  ASSERT_NE(a->GetFirstChild(), nullptr);
  EXPECT_EQ(a->GetFirstChild()->ObjFromFile, given[1]);
  // Empties the root before the second build, so the check for no first child at the end tells
  // whether that build took A back.
  kelta_test::CaptureStdout([this] { DeleteSubtree(root); });

  int calls = 0;
  const auto refusing = [&](const std::string&, int) -> Kelta_CObjFromFile* {
    // A gets a loader and B gets none, so the build fails with one object already attached, and
    // the error names B's line, 7.
    return ++calls == 1 ? new kelta_test::TriangleLoader : nullptr;
  };
  kelta_test::CaptureStdout([&] { EXPECT_EQ(Kelta_BuildScene(scene, root, &error, refusing), 0); });
  EXPECT_EQ(error.code, Kelta_SceneError::MODEL_NOT_LOADED);
  EXPECT_EQ(error.line, 7);
  EXPECT_EQ(root->GetFirstChild(), nullptr);
}
