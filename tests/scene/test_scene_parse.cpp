// The scene reader's line parsers and line reading: pure text handling, no
// models and no OpenGL.
#include "Kelta_Scene.h"

#include "KeltaTest.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct NameCase {
  const char* line;
  int code;
  const char* word;
};

TEST(SceneParseLineOfNAME, KeywordAndOneWord) {
  const NameCase cases[] = {
      {"NAME Parenquima", Kelta_Scene::LINE_NAME, "Parenquima"},
      {"FILE models/SomenteParenquima.3ds", Kelta_Scene::LINE_FILE, "models/SomenteParenquima.3ds"},
      {"NAME\tTabbed   trailing words", Kelta_Scene::LINE_NAME, "Tabbed"},
      {"NAME Word\r", Kelta_Scene::LINE_NAME, "Word"},
      {"NAME", Kelta_Scene::LINE_NAME, ""},
      {"FILE   ", Kelta_Scene::LINE_FILE, ""},
      {"name lower", Kelta_Scene::LINE_OTHER, "lower"},       // keywords are case-sensitive
      {"NAMES plural", Kelta_Scene::LINE_OTHER, "plural"},    // the whole first word counts
      {"POS 1 2 3", Kelta_Scene::LINE_OTHER, "1"},            // other keywords: written anyway
      {"", Kelta_Scene::LINE_OTHER, ""},
  };
  for (const NameCase& c : cases) {
    std::vector<char> line(c.line, c.line + std::strlen(c.line) + 1);
    std::vector<char> word(line.size(), 'x');
    EXPECT_EQ(ParseLineOfNAME(line.data(), word.data()), c.code) << c.line;
    EXPECT_STREQ(word.data(), c.word) << c.line;
  }
}

struct NumbersCase {
  const char* line;
  int code;
  Kelta_CPoint expected;  // from a point that starts as (7, 8, 9)
};

TEST(SceneParseLineOfXYZ, NumbersAsScanfReadsThemAndTheRestKept) {
  const NumbersCase cases[] = {
      {"POS 0 100 0", Kelta_Scene::LINE_POS, {0, 100, 0}},
      {"ESC 1.1 1.1 1.1", Kelta_Scene::LINE_ESC, {1.1f, 1.1f, 1.1f}},
      {"ROT 1 2 3", Kelta_Scene::LINE_ROT, {1, 2, 3}},
      {"POS 1e2 -2.5E-1 .5", Kelta_Scene::LINE_POS, {100, -0.25f, 0.5f}},
      {"POS +3\t\t4 5 6 extra", Kelta_Scene::LINE_POS, {3, 4, 5}},
      {"POS 1 2", Kelta_Scene::LINE_POS, {1, 2, 9}},        // missing z keeps its value
      {"POS 1 x 3", Kelta_Scene::LINE_POS, {1, 8, 9}},      // reading stops at the bad number
      {"POS 1,2,3", Kelta_Scene::LINE_POS, {1, 8, 9}},
      {"POS", Kelta_Scene::LINE_POS, {7, 8, 9}},
      {"pos 1 2 3", Kelta_Scene::LINE_OTHER, {1, 2, 3}},    // case-sensitive, values written anyway
      {"POSITION 1 2 3", Kelta_Scene::LINE_OTHER, {1, 2, 3}},
  };
  for (const NumbersCase& c : cases) {
    std::string line = c.line;
    Kelta_CPoint p(7, 8, 9);
    EXPECT_EQ(ParseLineOfXYZ(&line[0], &p), c.code) << c.line;
    EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.line;
    EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.line;
    EXPECT_FLOAT_EQ(p.z, c.expected.z) << c.line;
  }
}

TEST(SceneParseLineOfRXYZ, AngleThenAxis) {
  struct Case {
    const char* line;
    int code;
    float angle;
    Kelta_CPoint axis;  // from angle 5 and axis (7, 8, 9)
  } cases[] = {
      {"ROT 180 1 0 0", Kelta_Scene::LINE_ROT, 180, {1, 0, 0}},
      {"ROT -45.5 0 1", Kelta_Scene::LINE_ROT, -45.5f, {0, 1, 9}},
      {"ROT", Kelta_Scene::LINE_ROT, 5, {7, 8, 9}},
      {"ROT ninety 1 0 0", Kelta_Scene::LINE_ROT, 5, {7, 8, 9}},
      {"ESC 1 2 3 4", Kelta_Scene::LINE_OTHER, 1, {2, 3, 4}},  // only "ROT" is known here
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    float angle = 5;
    Kelta_CPoint axis(7, 8, 9);
    EXPECT_EQ(ParseLineOfRXYZ(&line[0], &angle, &axis), c.code) << c.line;
    EXPECT_FLOAT_EQ(angle, c.angle) << c.line;
    EXPECT_FLOAT_EQ(axis.x, c.axis.x) << c.line;
    EXPECT_FLOAT_EQ(axis.y, c.axis.y) << c.line;
    EXPECT_FLOAT_EQ(axis.z, c.axis.z) << c.line;
  }
}

// --- Line reading -------------------------------------------------------------------

// A reader opened on an empty scene file (which reads nothing into the
// graph), then pointed at the text under test with OpenSceneFile.
class SceneReadLine : public ::testing::Test {
protected:
  std::vector<std::string> LinesOf(const std::string& text) {
    const std::string empty = dir_.Write("empty.txt", std::string());
    std::string emptyPath = empty;
    kelta_test::CaptureStdout([&] { scene_ = std::make_unique<Kelta_Scene>(&emptyPath[0], nullptr); });
    std::string path = dir_.Write("lines.txt", text);
    EXPECT_EQ(scene_->OpenSceneFile(&path[0]), 1);
    EXPECT_STREQ(scene_->FileName, path.c_str());
    std::vector<std::string> lines;
    char line[Kelta_Scene::LineBufferSize];
    while (scene_->ReadLine(line)) lines.emplace_back(line);
    return lines;
  }

  kelta_test::TempDir dir_;
  std::unique_ptr<Kelta_Scene> scene_;
};

TEST_F(SceneReadLine, TerminatorsAndIndentationAreRemoved) {
  EXPECT_EQ(LinesOf("NAME A\n  FILE a.3ds\r\n\t \tPOS 1 2 3\n\n# comment\nESC 1 1 1"),
            (std::vector<std::string>{"NAME A", "FILE a.3ds", "POS 1 2 3", "", "# comment", "ESC 1 1 1"}));
  EXPECT_EQ(LinesOf(""), std::vector<std::string>{});
  EXPECT_EQ(LinesOf("trailing spaces stay  \n"), std::vector<std::string>{"trailing spaces stay  "});
}

TEST_F(SceneReadLine, LongLinesAreReadInPiecesOf999Characters) {
  const std::string longest(998, 'a');
  EXPECT_EQ(LinesOf(longest + "\n" + longest + "\r\nnext\n"), (std::vector<std::string>{longest, longest, "next"}));
  const std::string piece(999, 'b');
  EXPECT_EQ(LinesOf(piece + "cc\n"), (std::vector<std::string>{piece, "cc"}));
}

TEST_F(SceneReadLine, EndOfFileLeavesTheLineUnchanged) {
  LinesOf("only\n");
  char line[Kelta_Scene::LineBufferSize] = "before";
  EXPECT_EQ(scene_->ReadLine(line), nullptr);
  EXPECT_STREQ(line, "before");
}

TEST_F(SceneReadLine, OpenSceneFileReportsAMissingFile) {
  LinesOf("x\n");
  std::string missing = dir_.File("missing.txt");
  EXPECT_EQ(scene_->OpenSceneFile(&missing[0]), 0);
  EXPECT_STREQ(scene_->FileName, missing.c_str());
  char line[Kelta_Scene::LineBufferSize] = "before";
  EXPECT_EQ(scene_->ReadLine(line), nullptr);
}

}  // namespace
