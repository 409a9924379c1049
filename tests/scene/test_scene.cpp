// Reading scene files into the graph on a real OpenGL context: entries,
// families, kept values, placements, drawing, every error, the shipped
// examples, and Kelta_Init with a scene file.
#include "Kelta_C3DSLoader3.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "Kelta_Scene.h"

#include "KeltaTest.h"
#include "SceneTestSupport.h"

#include <GL/gl.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using scene_test::ChildNames;
using scene_test::DeleteSubtree;
using scene_test::Entry;
using scene_test::FromRows;
using scene_test::Mat;
using scene_test::Near;
using scene_test::World;
using scene_test::WriteSquareModel;

// Kelta_Init runs once per process (without a scene file); every test
// starts from an untransformed root without children.
class SceneFileTest : public kelta_test::GLTest {
protected:
  void SetUp() override {
    kelta_test::GLTest::SetUp();
    if (!KELTA_ROOT_GRAPH) kelta_test::CaptureStdout([] { Kelta_Init(nullptr); });
    ASSERT_NE(KELTA_ROOT_GRAPH, nullptr);
    root = KELTA_ROOT_GRAPH;
    Kelta_SetIdentityMatrix(root->LocalTransformationMatrix);
    model = WriteSquareModel(dir.File("square.3ds"));
    ASSERT_FALSE(model.empty());
  }

  void TearDown() override {
    kelta_test::CaptureStdout([this] {
      scene.reset();
      DeleteSubtree(root);
    });
  }

  // Reads the text as a scene file below the root; returns what it printed.
  std::string Read(const std::string& text) {
    std::string file = dir.Write("scene.txt", text);
    return kelta_test::CaptureStdout([&] { scene = std::make_unique<Kelta_Scene>(&file[0], root); });
  }

  // Read, with `folder` as the working directory meanwhile (scene files name
  // their models relative to it).
  std::string ReadIn(const std::string& folder, const std::string& text) {
    char* saved = getcwd(nullptr, 0);
    EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
    const std::string out = Read(text);
    EXPECT_EQ(chdir(saved), 0);
    std::free(saved);
    return out;
  }

  std::string Parsed(const std::string& inner = "") const {
    return "Parsing '" + dir.File("scene.txt") + "' scene file...\n" + inner + "Done !\n";
  }

  kelta_test::TempDir dir;
  std::string model;
  Kelta_CGeometricObject* root = nullptr;
  std::unique_ptr<Kelta_Scene> scene;
};

TEST_F(SceneFileTest, TheExampleEntryAttachesOnePlacedObject) {
  EXPECT_EQ(Read(Entry("Parenquima", model, "POS 0 100 0", "ROT 180 1 0 0", "ESC 1.1 1.1 1.1")), Parsed());
  ASSERT_EQ(ChildNames(root), std::vector<std::string>{"Parenquima"});
  Kelta_CGeometricObject* object = root->GetFirstChild();
  EXPECT_EQ(object->GetParent(), root);
  auto* loader = dynamic_cast<Kelta_C3DSLoader3*>(object->ObjFromFile);
  ASSERT_NE(loader, nullptr);
  EXPECT_NE(loader->file, nullptr);
  // Scaled by 1.1, turned 180 degrees about x, moved to (0, 100, 0).
  EXPECT_TRUE(Near(World(object), FromRows({1.1f, 0, 0, 0,  //
                                            0, -1.1f, 0, 100,
                                            0, 0, -1.1f, 0,
                                            0, 0, 0, 1})));
}

TEST_F(SceneFileTest, ObjectsAreDrawnWhereTheFilePlacesThem) {
  // The square (-1..1) scaled to 0.5 by 1, turned a quarter about z to 1 by
  // 0.5, moved right by 0.5: it covers x 0..1, y -0.25..0.25.
  Read(Entry("Right", model, "POS 0.5 0 0", "ROT 90 0 0 1", "ESC 0.25 0.5 1"));
  root->Render();
  kelta_test::ExpectNoGLError("render");
  auto at = [this](float x, float y) {
    return PixelAt(static_cast<int>((x + 1) / 2 * kWidth), static_cast<int>((y + 1) / 2 * kHeight));
  };
  const std::vector<unsigned char> white = {255, 255, 255, 255}, black = {0, 0, 0, 0};
  EXPECT_EQ(at(0.5f, 0), white);
  EXPECT_EQ(at(0.5f, 0.2f), white);
  EXPECT_EQ(at(0.5f, 0.4f), black);
  EXPECT_EQ(at(0.3f, 0), white);
  EXPECT_EQ(at(-0.5f, 0), black);
}

TEST_F(SceneFileTest, FilesWithoutEntriesAddNothing) {
  for (const char* text : {"", "\n\n", "# only comments\n  # indented\n\t# tabbed\n\n"}) {
    EXPECT_EQ(Read(text), Parsed()) << text;
    EXPECT_EQ(root->GetFirstChild(), nullptr) << text;
  }
}

TEST_F(SceneFileTest, IndentationCommentsAndLineEndsAreReadAlike) {
  const std::string text =
      "# the parenchyma\r\n"
      "   NAME Parenquima\r\n"
      "\tFILE " + model + "\r\n"
      " \t POS 0 100 0\r\n"
      "    ROT 180 1 0 0\r\n"
      "ESC 1.1 1.1 1.1";  // the last line without a terminator
  EXPECT_EQ(Read(text), Parsed());
  ASSERT_EQ(ChildNames(root), std::vector<std::string>{"Parenquima"});
  EXPECT_TRUE(Near(World(root->GetFirstChild()), FromRows({1.1f, 0, 0, 0, 0, -1.1f, 0, 100, 0, 0, -1.1f, 0, 0, 0, 0, 1})));
}

TEST_F(SceneFileTest, FamiliesNestAndEndAtTheirClosingBrace) {
  const std::string text = Entry("A", model) + "{\n" + Entry("B", model) + Entry("C", model) + "}\n" + Entry("D", model);
  EXPECT_EQ(Read(text), Parsed());
  const std::string printed = kelta_test::CaptureStdout([this] { root->Print(); });
  EXPECT_EQ(printed,
            "Name: KELTA_ROOT_GRAPH\n"
            "CHILD:\n"
            "Name: D\n\tParent: KELTA_ROOT_GRAPH\n"
            "Name: A\n\tParent: KELTA_ROOT_GRAPH\n"
            "CHILD:\n"
            "Name: C\n\tParent: A\n"
            "Name: B\n\tParent: A\n");
}

TEST_F(SceneFileTest, AnOpenFamilyEndsWithTheFile) {
  EXPECT_EQ(Read(Entry("A", model) + "{ the rest of this line is ignored\n" + Entry("B", model) + Entry("C", model)),
            Parsed());
  ASSERT_EQ(ChildNames(root), std::vector<std::string>{"A"});
  EXPECT_EQ(ChildNames(root->GetFirstChild()), (std::vector<std::string>{"C", "B"}));
}

TEST_F(SceneFileTest, MissingNumbersKeepThePreviousObjectsValuesOfTheLevel) {
  const std::string text = Entry("A", model, "POS 1 2 3", "ROT 90 0 0 1", "ESC 2 2 2") +  //
                           "{\n" + Entry("Inner", model, "POS", "ROT", "ESC 1 1 1") + "}\n" +
                           Entry("B", model, "POS 7", "ROT", "ESC x");
  EXPECT_EQ(Read(text), Parsed());
  ASSERT_EQ(ChildNames(root), (std::vector<std::string>{"B", "A"}));
  const Mat a = World(root->GetFirstChild()->GetBrother());
  const Mat b = World(root->GetFirstChild());
  const Mat expectedA = FromRows({0, -2, 0, 1,  //
                                  2, 0, 0, 2,
                                  0, 0, 2, 3,
                                  0, 0, 0, 1});
  EXPECT_TRUE(Near(a, expectedA));
  // B keeps A's y, z, rotation and scale; only x is its own.
  EXPECT_TRUE(Near(b, FromRows({0, -2, 0, 7, 2, 0, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1})));
  // The family's first object starts from zeros, not from A's values: its
  // placement leaves it where it was, at the world origin, unscaled.
  Kelta_CGeometricObject* inner = root->GetFirstChild()->GetBrother()->GetFirstChild();
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(Near(World(inner), FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
}

TEST_F(SceneFileTest, AnEntryCutShortByTheEndOfTheFileIsDropped) {
  const std::string missing = dir.File("never-opened.3ds");
  const char* cuts[] = {"", "POS 1 2 3\n", "POS 1 2 3\nROT 0 0 0 1\n", "POS 1 2 3\nROT 0 0 0 1"};
  for (const char* cut : cuts) {
    EXPECT_EQ(Read(Entry("Kept", model) + "NAME Cut\nFILE " + missing + "\n" + cut), Parsed()) << cut;
    EXPECT_EQ(ChildNames(root), std::vector<std::string>{"Kept"}) << cut;
    kelta_test::CaptureStdout([this] { DeleteSubtree(root); });
  }
}

TEST_F(SceneFileTest, NamesOfUpTo112CharactersAreKept) {
  const std::string longest(112, 'n');
  EXPECT_EQ(Read(Entry(longest, model)), Parsed());
  EXPECT_EQ(ChildNames(root), std::vector<std::string>{longest});
}

// --- Errors --------------------------------------------------------------------------

// Files for the program-ending cases live in the working directory under
// names of their own, so that the test's child process, which runs the test
// again, writes and names the same files.
class WorkingDirFiles {
public:
  explicit WorkingDirFiles(std::string prefix) : prefix_(std::move(prefix)) {}
  ~WorkingDirFiles() {
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string file = prefix_ + name;
    std::ofstream(file, std::ios::binary) << text;
    files_.push_back(file);
    return file;
  }
  std::string Model(const std::string& name) {
    const std::string file = WriteSquareModel(prefix_ + name);
    files_.push_back(file);
    return file;
  }

private:
  std::string prefix_;
  std::vector<std::string> files_;
};

struct ErrorCase {
  const char* name;
  std::string (*text)(const std::string& model);
  const char* message;  // after the "Parsing" line
  bool readsStdin = false;
  // Before the "Parsing" line: the affine inverse's line goes to standard
  // error, which is not buffered, so it comes first.
  const char* before = "";
};

std::string Fields(const std::string& model, const std::string& middle) { return "NAME A\nFILE " + model + "\n" + middle; }

const ErrorCase kErrorCases[] = {
    {"NoNameLine", [](const std::string& m) { return "FILE " + m + "\n"; }, "Object NAME Expected !\n"},
    {"NameWithoutWord", [](const std::string& m) { return "NAME\nFILE " + m + "\n"; }, "Object NAME Expected !\n"},
    {"NameInLowerCase", [](const std::string& m) { return "name A\nFILE " + m + "\n"; }, "Object NAME Expected !\n"},
    {"NoFileLine", [](const std::string&) { return std::string("NAME A\nPOS 0 0 0\n"); }, "Object FILE Expected !\n"},
    {"FileWithoutWord", [](const std::string&) { return std::string("NAME A\nFILE \nPOS 0 0 0\n"); },
     "Object FILE Expected !\n"},
    {"EndRightAfterName", [](const std::string&) { return std::string("\n# first\nNAME A\n"); },
     "Object FILE Expected !\n"},
    {"CommentInsideAnEntry", [](const std::string& m) { return "NAME A\n# note\nFILE " + m + "\n"; },
     "Object FILE Expected !\n"},
    {"PositionInLowerCase", [](const std::string& m) { return Fields(m, "pos 0 0 0\n"); }, "Position Expected !\n"},
    {"NoRotationLine", [](const std::string& m) { return Fields(m, "POS 0 0 0\nESC 1 1 1\n"); },
     "Rotation Expected !\n"},
    {"EmptyLineInsideAnEntry", [](const std::string& m) { return Fields(m, "POS 0 0 0\n\nROT 0 0 0 1\n"); },
     "Rotation Expected !\n"},
    {"NoScaleLine", [](const std::string& m) { return Fields(m, "POS 0 0 0\nROT 0 0 0 1\nPOS 1 1 1\n"); },
     "Scale Expected !\n"},
    {"NameLongerThan112", [](const std::string& m) { return "# long\nNAME " + std::string(113, 'n') + "\nFILE " + m + "\n"; },
     "Scene file line 2: object NAME longer than 112 characters !\n"},
    {"ClosingBraceWithoutFamily",
     [](const std::string& m) { return Fields(m, "POS 0 0 0\nROT 0 0 0 1\nESC 1 1 1\n}\n"); },
     "Scene file line 6: '}' without an open family !\n"},
    {"FamilyWithoutObjectBeforeIt",
     [](const std::string& m) { return "{\nNAME A\nFILE " + m + "\nPOS 0 0 0\nROT 0 0 0 1\nESC 1 1 1\n"; },
     "NULL object being manipulated.\nPress ENTER to finish.\n", true},
    // Entries are built as far as the file is right: the model of an entry
    // before a wrong line is loaded first, and its failure ends the program.
    {"ModelThatCannotBeLoaded", [](const std::string&) { return Entry("A", "no-such-model.3ds"); },
     "***ERROR*** Loading 3DS file failed.\n\nKelta SCENE - Error reading file 'no-such-model.3ds'\nProgram Aborted.\n"},
    {"ModelBeforeAWrongLine", [](const std::string&) { return Entry("A", "absent.3ds") + "NAME B\nFILE b\npos\n"; },
     "***ERROR*** Loading 3DS file failed.\n\nKelta SCENE - Error reading file 'absent.3ds'\nProgram Aborted.\n"},
    // A parent of scale 0 takes no child: AddChild refuses it and says why,
    // and the reader ends the program rather than leave the child outside
    // the graph, also when the child opens a family of its own.
    {"ChildOfAParentScaledByZero",
     [](const std::string& m) {
       return Entry("A", m, "POS 0 0 0", "ROT 0 0 0 1", "ESC 0 0 0") + "{\n" + Entry("C", m) + "{\n}\n}\n";
     },
     "AddChild: The new parent's transformation is singular; C not added.\nProgram Aborted.\n", false,
     "affine_matrix4_inverse: singular matrix\n"},
    // An ESC line without numbers: the first object of its level keeps the
    // starting scale, 0.
    {"ChildOfAParentWithAnEmptyScaleLine",
     [](const std::string& m) { return Entry("A", m, "POS 0 0 0", "ROT 0 0 0 1", "ESC") + "{\n" + Entry("Child", m); },
     "AddChild: The new parent's transformation is singular; Child not added.\nProgram Aborted.\n", false,
     "affine_matrix4_inverse: singular matrix\n"},
    {"EmptyFamilyWithoutObjectBeforeIt", [](const std::string&) { return std::string("{\n}\n"); },
     "NULL object being manipulated.\nPress ENTER to finish.\n", true},
};

class SceneFileError : public SceneFileTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SceneFileError, EndsTheProgramWithItsMessage) {
  const ErrorCase& c = GetParam();
  WorkingDirFiles files(std::string("scene-error-") + c.name + "-");
  const std::string text = c.text(files.Model("model.3ds"));
  std::string file = files.Write("scene.txt", text);
  const std::string expected = c.before + ("Parsing '" + file + "' scene file...\n") + c.message;
  KELTA_EXPECT_EXIT(Kelta_Scene scene(&file[0], root), 1, expected,
                    c.readsStdin ? kelta_test::Stdin::Text("\n") : kelta_test::Stdin::Closed());
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneFileError, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST_F(SceneFileTest, ASceneFileThatDoesNotExistEndsTheProgram) {
  std::string file = dir.File("no-such-scene.txt");
  KELTA_EXPECT_EXIT(Kelta_Scene scene(&file[0], root), 1, "Scene file does not exists !\n", kelta_test::Stdin::Closed());
}

// --- Kelta_Init and the shipped examples ---------------------------------------------

std::string Asset(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path() / "../../assets" / name).lexically_normal().string();
}

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SceneInitTest : public kelta_test::GLTest {};

TEST_F(SceneInitTest, KeltaInitReadsTheSceneFileBelowTheRoot) {
  WorkingDirFiles files("scene-init-");
  const std::string model = files.Model("model.3ds");
  std::string file = files.Write("scene.txt", Entry("A", model) + "{\n" + Entry("B", model) + "}\n");
  const std::string stars(47, '*');
  const std::string banner = stars + "\n*" + std::string(16, ' ') + "Kelta Toolkit" + std::string(16, ' ') + "*\n" + stars + "\n";
  KELTA_EXPECT_EXIT(
      {
        Kelta_CGeometricObject* root = Kelta_Init(&file[0]);
        std::printf("%s\n", root == KELTA_ROOT_GRAPH && KELTA_SCENE ? "scene kept" : "no scene");
        root->Print();
      },
      0,
      banner + "Parsing '" + file + "' scene file...\nDone !\nscene kept\n"
               "Name: KELTA_ROOT_GRAPH\nCHILD:\nName: A\n\tParent: KELTA_ROOT_GRAPH\nCHILD:\nName: B\n\tParent: A\n",
      kelta_test::Stdin::Closed());
}

TEST_F(SceneFileTest, TheLiverSceneSetsTheModelsAsTheViewerDoes) {
  // The liver scene names its models relative to the working directory.
  const std::string text = ReadText(Asset("liver.scene"));
  ASSERT_FALSE(text.empty()) << Asset("liver.scene");
  ASSERT_FALSE(WriteSquareModel(dir.File("SomenteVeiasLight.3ds")).empty());
  ASSERT_FALSE(WriteSquareModel(dir.File("SomenteParenquima.3ds")).empty());
  const std::string out = ReadIn(dir.path(), text);
  EXPECT_EQ(out, Parsed());

  // The viewer's "Figado": T(0, 100, 0) x R(180, x) x R(-90, y); the veins
  // take it as it is, the parenchyma scaled by 1.1.
  ASSERT_EQ(ChildNames(root), (std::vector<std::string>{"Parenquima", "Veias"}));
  const Mat figado = FromRows({0, 0, -1, 0, 0, -1, 0, 100, -1, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_TRUE(Near(World(root->GetFirstChild()->GetBrother()), figado));
  EXPECT_TRUE(Near(World(root->GetFirstChild()),
                   FromRows({0, 0, -1.1f, 0, 0, -1.1f, 0, 100, -1.1f, 0, 0, 0, 0, 0, 0, 1})));
}

TEST_F(SceneFileTest, TheLiverSceneReadsTheViewersModels) {
  const std::string text = ReadText(Asset("liver.scene"));
  const std::string out = ReadIn(KELTA_LIVER_MODELS_DIR, text);
  EXPECT_EQ(out, Parsed());
  ASSERT_EQ(ChildNames(root), (std::vector<std::string>{"Parenquima", "Veias"}));

  // Both models drawn through their display lists into a view of the scene.
  glMatrixMode(GL_PROJECTION);
  glOrtho(-400, 400, -300, 500, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  for (Kelta_CGeometricObject* shown : {root->GetFirstChild(), root->GetFirstChild()->GetBrother()}) {
    root->GetFirstChild()->SetVisibility(shown == root->GetFirstChild());
    root->GetFirstChild()->GetBrother()->SetVisibility(shown != root->GetFirstChild());
    glClear(GL_COLOR_BUFFER_BIT);
    root->Render();
    kelta_test::ExpectNoGLError(shown->Name);
    const std::vector<unsigned char> px = ReadPixels(0, 0, kWidth, kHeight);
    int drawn = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) drawn += px[i] || px[i + 1] || px[i + 2];
    EXPECT_GT(drawn, 1000) << shown->Name;
  }
}

TEST_F(SceneFileTest, TheFamilyExampleReads) {
  const std::string text = ReadText(Asset("family.scene"));
  ASSERT_FALSE(text.empty()) << Asset("family.scene");
  for (const char* name : {"table.3ds", "book.3ds", "vase.3ds", "lamp.3ds"})
    ASSERT_FALSE(WriteSquareModel(dir.File(name)).empty());
  const std::string out = ReadIn(dir.path(), text);
  EXPECT_EQ(out, Parsed());
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Lamp", "Table"}));
  EXPECT_EQ(ChildNames(root->GetFirstChild()->GetBrother()), (std::vector<std::string>{"Vase", "Book"}));
}

// The shipped family scene runs where the build writes its models, beside
// the liver's: every object loads and draws where the scene puts it.
TEST_F(SceneFileTest, TheFamilySceneReadsTheGeneratedModels) {
  const std::string out = ReadIn(KELTA_LIVER_MODELS_DIR, ReadText(Asset("family.scene")));
  EXPECT_EQ(out, Parsed());
  ASSERT_EQ(ChildNames(root), (std::vector<std::string>{"Lamp", "Table"}));
  Kelta_CGeometricObject* lamp = root->GetFirstChild();
  Kelta_CGeometricObject* table = lamp->GetBrother();
  ASSERT_EQ(ChildNames(table), (std::vector<std::string>{"Vase", "Book"}));
  Kelta_CGeometricObject* vase = table->GetFirstChild();
  Kelta_CGeometricObject* book = vase->GetBrother();

  // Seen from the front, the scene's x from -150 to 250 and y from -50 to
  // 250 across the picture: each object alone, and how many pixels it
  // covers in the part of the picture where the scene stands it.
  glMatrixMode(GL_PROJECTION);
  glOrtho(-150, 250, -50, 250, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  struct Case {
    Kelta_CGeometricObject* object;
    double x0, y0, x1, y1;   // the scene's rectangle where it stands
    int minPixels;
  };
  const Case cases[] = {
      {table, -85, -5, 85, 80, 2000},
      {book, -40, 70, 0, 90, 30},
      {vase, 15, 70, 45, 110, 50},
      {lamp, 80, -5, 160, 125, 500},
  };
  for (const Case& c : cases) {
    for (Kelta_CGeometricObject* o : {table, book, vase, lamp}) o->SetVisibility(o == c.object);
    glClear(GL_COLOR_BUFFER_BIT);
    root->Render();
    kelta_test::ExpectNoGLError(c.object->Name);
    const std::vector<unsigned char> px = ReadPixels(0, 0, kWidth, kHeight);
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const unsigned char* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        if (!(p[0] || p[1] || p[2])) continue;
        const double sx = -150 + 400.0 * (x + 0.5) / kWidth, sy = -50 + 300.0 * (y + 0.5) / kHeight;
        (sx >= c.x0 && sx <= c.x1 && sy >= c.y0 && sy <= c.y1 ? inside : outside) += 1;
      }
    EXPECT_GT(inside, c.minPixels) << c.object->Name;
    EXPECT_EQ(outside, 0) << c.object->Name;
  }
}

}  // namespace
