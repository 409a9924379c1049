// The scene reader's line parsers and line reading: pure text handling, no
// models and no OpenGL.
#include "Kelta_Scene.h"
#include "Kelta_SceneFile.h"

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
    // The parser is given a writable copy of the line, terminator included.
    std::vector<char> line(c.line, c.line + std::strlen(c.line) + 1);
    // A word cannot be longer than its line, so a buffer of the line's size is enough. The 'x'
    // filling exposes a word that was not written: for a bare "NAME" the parser has to store an
    // empty string.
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
  // "ROT 1 2 3" is recognised here too, although a scene's ROT line has four numbers: this parser
  // reads three whatever the keyword, and ParseLineOfRXYZ reads four. What follows the third
  // number is ignored.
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
    // Each case needs a new point, because a number that is not read keeps what was there: "POS 1
    // 2" has to leave z at 9.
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
    // The first number goes to the angle and the next three to the axis, so "ROT -45.5 0 1" leaves
    // the axis z at 9. After "ninety" nothing is written, not even the valid numbers behind it.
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
  // Reads a whole text through ReadLine and leaves scene_ at its end, where the end-of-file test
  // goes on. Each call replaces the former reader with a new one.
  std::vector<std::string> LinesOf(const std::string& text) {
    const std::string empty = dir_.Write("empty.txt", std::string());
    std::string emptyPath = empty;
    // The constructor reads its file at once and prints while doing so, hence the capture. A null
    // parent will do, as an empty file has no entry to attach.
    kelta_test::CaptureStdout([&] { scene_ = std::make_unique<Kelta_Scene>(&emptyPath[0], nullptr); });
    std::string path = dir_.Write("lines.txt", text);
    EXPECT_EQ(scene_->OpenSceneFile(&path[0]), 1);
    EXPECT_STREQ(scene_->FileName, path.c_str());
    std::vector<std::string> lines;
    // ReadLine overwrites this one buffer, so each line is copied into the vector before the next
    // is read.
    char line[Kelta_Scene::LineBufferSize];
    while (scene_->ReadLine(line)) lines.emplace_back(line);
    return lines;
  }

  kelta_test::TempDir dir_;
  // Declared after dir_ and so destroyed before it, while the folder with the reader's files still
  // exists.
  std::unique_ptr<Kelta_Scene> scene_;
};

TEST_F(SceneReadLine, TerminatorsAndIndentationAreRemoved) {
  // An empty line comes back as an empty string and not as the end of the file, and the last line
  // counts without a line feed.
  EXPECT_EQ(LinesOf("NAME A\n  FILE a.3ds\r\n\t \tPOS 1 2 3\n\n# comment\nESC 1 1 1"),
            (std::vector<std::string>{"NAME A", "FILE a.3ds", "POS 1 2 3", "", "# comment", "ESC 1 1 1"}));
  EXPECT_EQ(LinesOf(""), std::vector<std::string>{});
  EXPECT_EQ(LinesOf("trailing spaces stay  \n"), std::vector<std::string>{"trailing spaces stay  "});
}

TEST_F(SceneReadLine, LongLinesAreReadInPiecesOf999Characters) {
  // With "\n" this line has 999 characters, one full piece. With "\r\n" it has 1000, so the '\n'
  // falls outside the first piece; it must not come back as an empty line before "next".
  const std::string longest(998, 'a');
  EXPECT_EQ(LinesOf(longest + "\n" + longest + "\r\nnext\n"), (std::vector<std::string>{longest, longest, "next"}));
  // No terminator lies within the first 999 characters, so the line comes in two parts, with
  // nothing lost between them.
  const std::string piece(999, 'b');
  EXPECT_EQ(LinesOf(piece + "cc\n"), (std::vector<std::string>{piece, "cc"}));
}

TEST_F(SceneReadLine, EndOfFileLeavesTheLineUnchanged) {
  // LinesOf has already read up to the end, so the next read finds nothing left.
  LinesOf("only\n");
  char line[Kelta_Scene::LineBufferSize] = "before";
  EXPECT_EQ(scene_->ReadLine(line), nullptr);
  EXPECT_STREQ(line, "before");
}

TEST_F(SceneReadLine, OpenSceneFileReportsAMissingFile) {
  LinesOf("x\n");
  std::string missing = dir_.File("missing.txt");
  // A failed opening still stores the new path in FileName, and reading after it returns null as
  // at the end of a file.
  EXPECT_EQ(scene_->OpenSceneFile(&missing[0]), 0);
  EXPECT_STREQ(scene_->FileName, missing.c_str());
  char line[Kelta_Scene::LineBufferSize] = "before";
  EXPECT_EQ(scene_->ReadLine(line), nullptr);
}

}  // namespace

// --- The parse step ------------------------------------------------------------------

namespace {

// With the default `rest` an entry is five lines: NAME, FILE, POS, ROT and ESC. The line numbers
// expected in the tests below count on this. A caller's own `rest` has to end in a line feed if
// more text follows.
std::string Entry(const std::string& name, const std::string& rest = "POS 1 2 3\nROT 90 0 0 1\nESC 2 2 2\n") {
  return "NAME " + name + "\nFILE " + name + ".3ds\n" + rest;
}

// The scene is returned even when `expected` is 0, so that a test can look at the entries read
// before the error.
Kelta_SceneDescription Parsed(const std::string& text, Kelta_SceneError* error = nullptr, int expected = 1) {
  Kelta_SceneDescription scene;
  Kelta_SceneError local;
  EXPECT_EQ(Kelta_ParseSceneText(text.data(), text.size(), &scene, error ? error : &local), expected) << text;
  return scene;
}

// Names of the entries and their families, as "A(B C) D".
std::string Shape(const std::vector<Kelta_SceneEntry>& entries) {
  std::string out;
  for (const Kelta_SceneEntry& e : entries) {
    // Each level of the recursion starts with an empty string, so the space goes between siblings
    // and not after a "(".
    if (!out.empty()) out += " ";
    out += e.name;
    if (!e.children.empty()) out += "(" + Shape(e.children) + ")";
  }
  return out;
}

TEST(SceneParseText, EntriesAndFamiliesInFileOrder) {
  const std::string text = "# a room\n\n" + Entry("A") + "{\n" + Entry("B") + "{\n" + Entry("C") + "}\n" + Entry("D") +
                           "}\n" + Entry("E") + "{\n" + Entry("F");
  const Kelta_SceneDescription scene = Parsed(text);
  // E's family has no "}": the end of the text closes it and F still counts.
  EXPECT_EQ(Shape(scene.entries), "A(B(C) D) E(F)");
  EXPECT_EQ(scene.directory, "");
  const Kelta_SceneEntry& a = scene.entries[0];
  EXPECT_EQ(a.file, "A.3ds");
  EXPECT_EQ(a.line, 3);
  EXPECT_EQ(a.children[1].line, 21);  // D, after C's family closed on line 20
  EXPECT_FLOAT_EQ(a.position.y, 2);
  EXPECT_FLOAT_EQ(a.angle, 90);
  EXPECT_FLOAT_EQ(a.axis.z, 1);
  EXPECT_FLOAT_EQ(a.scale.x, 2);
}

TEST(SceneParseText, MissingNumbersKeepTheValuesOfTheFamilysPreviousEntry) {
  // Inner stands between A and B in the text, yet B takes its missing numbers from A, the entry
  // before it in its own family. "ESC x" gives no number at all, so B keeps A's whole scale.
  const std::string text = Entry("A", "POS 1 2 3\nROT 90 0 0 1\nESC 2 2 2\n") + "{\n" + Entry("Inner", "POS 5\nROT\nESC\n") +
                           "}\n" + Entry("B", "POS 7\nROT 45\nESC x\n");
  const Kelta_SceneDescription scene = Parsed(text);
  ASSERT_EQ(Shape(scene.entries), "A(Inner) B");
  const Kelta_SceneEntry& inner = scene.entries[0].children[0];
  const Kelta_SceneEntry& b = scene.entries[1];
  // The family's first entry starts from zeros.
  EXPECT_EQ((std::vector<float>{inner.position.x, inner.position.y, inner.angle, inner.axis.z, inner.scale.x}),
            (std::vector<float>{5, 0, 0, 0, 0}));
  // B keeps A's values but for the numbers it gives.
  EXPECT_EQ((std::vector<float>{b.position.x, b.position.y, b.position.z, b.angle, b.axis.z, b.scale.y}),
            (std::vector<float>{7, 2, 3, 45, 1, 2}));
}

TEST(SceneParseText, WhatTheEndOfTheTextLeavesOut) {
  // An entry counts once its ESC line is read. Cut after FILE, POS or ROT it is dropped without an
  // error, whereas a text that ends right after NAME is an error, as the error cases show.
  const struct {
    const char* what;
    std::string text;
    const char* shape;
  } cases[] = {
      {"nothing", "", ""},
      {"comments and empty lines", "# x\n\n  # y\n\t\n", ""},
      {"an entry cut after FILE", Entry("A") + "NAME B\nFILE b.3ds\n", "A"},
      {"an entry cut after POS", Entry("A") + "NAME B\nFILE b.3ds\nPOS 1 2 3", "A"},
      {"an entry cut after ROT", Entry("A") + "{\n" + Entry("B") + "NAME C\nFILE c\nPOS\nROT\n", "A(B)"},
      {"a family opened last", Entry("A") + "{\n", "A"},
      {"a family without an object, at the end", "{\n# nothing follows\n", ""},
      {"a last line without a terminator", Entry("A", "POS 0 0 0\nROT 0 0 0 1\nESC 1 1 1"), "A"},
  };
  // Parsed also expects the result 1, so all of these texts have to be accepted.
  for (const auto& c : cases) EXPECT_EQ(Shape(Parsed(c.text).entries), c.shape) << c.what;
}

struct ErrorCase {
  const char* what;
  std::string text;
  Kelta_SceneError::Code code;
  // The line where the parser stopped; for a "{" without an object it is the line of that "{",
  // even if the error shows later.
  int line;
  const char* message;
  // In Shape's notation. Entries of a family still open at the error are included, as in "A(A)".
  const char* before;  // the entries read before the error
};

TEST(SceneParseText, ErrorsGiveTheirMessageLineAndTheEntriesBefore) {
  const std::string e = Entry("A");  // lines 1 to 5
  // One line read in two pieces: 999 spaces (an empty line), then the rest.
  const std::string longComment = std::string(1500, ' ') + "# c\n";
  const ErrorCase cases[] = {
      {"no NAME", e + "FILE x\n", Kelta_SceneError::NAME_EXPECTED, 6, "Object NAME Expected !\n", "A"},
      {"NAME without its word", "\n\nNAME \n", Kelta_SceneError::NAME_EXPECTED, 3, "Object NAME Expected !\n", ""},
      {"name of 113 characters", "NAME " + std::string(113, 'n') + "\nFILE x\n", Kelta_SceneError::NAME_TOO_LONG, 1,
       "object NAME longer than 112 characters !\n", ""},
      {"no FILE", e + "NAME B\nPOS 0 0 0\n", Kelta_SceneError::FILE_EXPECTED, 7, "Object FILE Expected !\n", "A"},
      {"the text ends after NAME", e + "NAME B\n", Kelta_SceneError::FILE_EXPECTED, 6, "Object FILE Expected !\n", "A"},
      {"a comment inside an entry", "NAME A\n# no\nFILE a\n", Kelta_SceneError::FILE_EXPECTED, 2,
       "Object FILE Expected !\n", ""},
      {"pos in lower case", "NAME A\nFILE a\npos 1 2 3\n", Kelta_SceneError::POSITION_EXPECTED, 3,
       "Position Expected !\n", ""},
      {"no ROT, inside a family", e + "{\n" + e + "NAME C\nFILE c\nPOS\nESC\n", Kelta_SceneError::ROTATION_EXPECTED, 15,
       "Rotation Expected !\n", "A(A)"},
      {"no ESC after CR LF lines", "NAME A\r\nFILE a\r\nPOS\r\nROT\r\nPOS\r\n", Kelta_SceneError::SCALE_EXPECTED, 5,
       "Scale Expected !\n", ""},
      {"a long line counts once", longComment + "NAME A\nFILE a\nPOS\nROT\nESX\n", Kelta_SceneError::SCALE_EXPECTED, 6,
       "Scale Expected !\n", ""},
      {"} at the top level", e + "}\n", Kelta_SceneError::UNMATCHED_CLOSE, 6, "'}' without an open family !\n", "A"},
      {"} one too many", e + "{\n}\n}\n", Kelta_SceneError::UNMATCHED_CLOSE, 8, "'}' without an open family !\n", "A"},
      {"{ first, then an entry", "# x\n{\n" + e, Kelta_SceneError::FAMILY_WITHOUT_OBJECT, 2,
       "'{' without an object before it !\n", ""},
      {"{ without an object, closed", e + "{\n{\n}\n", Kelta_SceneError::FAMILY_WITHOUT_OBJECT, 7,
       "'{' without an object before it !\n", "A"},
  };
  for (const ErrorCase& c : cases) {
    Kelta_SceneError error;
    const Kelta_SceneDescription scene = Parsed(c.text, &error, 0);
    EXPECT_EQ(error.code, c.code) << c.what;
    EXPECT_EQ(error.line, c.line) << c.what;
    EXPECT_EQ(error.message, c.message) << c.what;
    EXPECT_EQ(Shape(scene.entries), c.before) << c.what;
  }
}

// An entry of a family that a "{" without an object opened is an error
// only once it is complete: cut short by the end, it is no entry.
TEST(SceneParseText, AnOrphanFamilysCutEntryIsNoError) {
  EXPECT_EQ(Shape(Parsed("{\nNAME A\nFILE a\nPOS\n").entries), "");
  Kelta_SceneError error;
  Parsed("{\nNAME A\nFILE a\nPOS\nROT\nesc\n", &error, 0);
  EXPECT_EQ(error.code, Kelta_SceneError::SCALE_EXPECTED);  // the entry's own error comes first
}

// Families nest up to Kelta_SceneDescription::MaxDepth deep; one more is refused on its "{"
// line (a file nesting 100000 deep used to run the program out of stack).
TEST(SceneParseText, FamiliesNestUpToTheDepthLimit) {
  // Opens `depth` families one inside the other and puts a leaf in the innermost. The end of the
  // text closes them, so no "}" is needed. Each level takes six lines, five for the entry and one
  // for "{".
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += Entry("N") + "{\n";
    return text + Entry("Leaf");
  };
  const Kelta_SceneDescription deepest = Parsed(nested(Kelta_SceneDescription::MaxDepth));
  int depth = 0;
  // Follows the first entry of each level down in a loop and stops at the empty children of the
  // leaf.
  for (const std::vector<Kelta_SceneEntry>* level = &deepest.entries; !level->empty(); level = &level->front().children)
    ++depth;
  EXPECT_EQ(depth, Kelta_SceneDescription::MaxDepth + 1);  // the leaf's level too
  Kelta_SceneError error;
  Parsed(nested(Kelta_SceneDescription::MaxDepth + 1), &error, 0);
  EXPECT_EQ(error.code, Kelta_SceneError::FAMILY_TOO_DEEP);
  // The refused "{" is the last line of level 1001, with the limit of 1000 that the message gives:
  // 6 * 1001 = 6006.
  EXPECT_EQ(error.line, 6 * (Kelta_SceneDescription::MaxDepth + 1));
  EXPECT_EQ(error.message, "families nested deeper than 1000 !\n");
  Parsed(nested(100000), &error, 0);
  EXPECT_EQ(error.code, Kelta_SceneError::FAMILY_TOO_DEEP);
}

TEST(SceneParseText, ABufferWithoutTerminatorOrZeroByte) {
  // The text is read by its size alone: what follows it is not read.
  const std::string text = Entry("A", "POS 0 0 0\nROT 0 0 0 1\nESC 1 1 1") + "\nNAME B";
  Kelta_SceneDescription scene;
  Kelta_SceneError error;
  // "\nNAME B" has 7 characters, so the given size ends right after the ESC line. Reading on would
  // meet a NAME without its FILE and fail instead of returning 1.
  EXPECT_EQ(Kelta_ParseSceneText(text.data(), text.size() - 7, &scene, &error), 1);
  EXPECT_EQ(Shape(scene.entries), "A");
  // Null text of size 0 is an empty scene. `scene` still holds A from the parse above, so this
  // also shows that a parse clears the old entries.
  EXPECT_EQ(Kelta_ParseSceneText(nullptr, 0, &scene, &error), 1);
  EXPECT_TRUE(scene.entries.empty());
}

TEST(SceneParseFile, ReadsAsTheTextIsReadAndKeepsTheFolder) {
  kelta_test::TempDir dir;
  // Zero bytes, CR LF and a long line read alike from the file and the text.
  std::string text = Entry("A") + "{\r\n" + Entry("B") + std::string("# zero\0byte\n", 12) +
                     std::string(2000, ' ') + "# long\n}\n" + Entry("C");
  // The zero-byte comment was built with its length, 6 + 1 + 4 + 1 = 12, because a string made
  // from the plain literal would end at the zero.
  const std::string path = dir.Write("room.scene", text);
  Kelta_SceneDescription fromFile;
  Kelta_SceneError error;
  ASSERT_EQ(Kelta_ParseSceneFile(path.c_str(), &fromFile, &error), 1) << error.message;
  // The folder alone, without the scene's file name: relative models are looked for there.
  EXPECT_EQ(fromFile.directory, dir.path());
  const Kelta_SceneDescription fromText = Parsed(text);
  EXPECT_EQ(Shape(fromFile.entries), "A(B) C");
  EXPECT_EQ(Shape(fromText.entries), "A(B) C");
  EXPECT_EQ(fromFile.entries[1].line, fromText.entries[1].line);
  EXPECT_EQ(fromFile.entries[1].line, 15);
}

TEST(SceneParseFile, AFileThatCannotBeReadIsMissing) {
  kelta_test::TempDir dir;
  // The second name is the folder itself: a path that exists but cannot be read as a file gets the
  // same answer as an absent one.
  for (const std::string& name : {dir.File("absent.scene"), dir.path()}) {
    Kelta_SceneDescription scene;
    Kelta_SceneError error;
    EXPECT_EQ(Kelta_ParseSceneFile(name.c_str(), &scene, &error), 0) << name;
    EXPECT_EQ(error.code, Kelta_SceneError::SCENE_FILE_MISSING) << name;
    EXPECT_EQ(error.message, "Scene file does not exists !\n") << name;
    // No line was read, so the error names none.
    EXPECT_EQ(error.line, 0);
  }
  Kelta_SceneDescription scene;
  // A null path is refused in the same way, and the error object may be null as well.
  EXPECT_EQ(Kelta_ParseSceneFile(nullptr, &scene, nullptr), 0);
}

}  // namespace
