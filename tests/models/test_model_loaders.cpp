// The registry of loaders for formats other than 3DS, and the 3DS test by
// content. Registration is for the whole process, so every test registers
// loaders of its own names and signatures.
#include "Kelta_C3DSLoader.h"
#include "Kelta_C3DSLoader3.h"
#include "Kelta_CObjFromFile.h"
#include "Kelta_ModelLoaders.h"

#include "KeltaTest.h"

#include <cstdio>
#include <string>

namespace {

// 1 when the file begins with `signature`.
int Begins(const char* fileName, const std::string& signature) {
  std::FILE* f = std::fopen(fileName, "rb");
  if (!f) return 0;
  std::string head(signature.size(), '\0');
  const std::size_t n = std::fread(&head[0], 1, head.size(), f);
  std::fclose(f);
  return n == head.size() && head == signature;
}

Kelta_CObjFromFile* NewBase() { return new Kelta_CObjFromFile; }
int ReadsAB(const char* f) { return Begins(f, "AB"); }
int ReadsA(const char* f) { return Begins(f, "A"); }
int ReadsOnce(const char* f) { return Begins(f, "ONCE"); }
int ReadsNothing(const char*) { return 0; }

TEST(ModelLoaderRegistry, RefusesIncompleteLoadersAndSecondNames) {
  EXPECT_EQ(Kelta_RegisterModelLoader({nullptr, ReadsNothing, NewBase}), 0);
  EXPECT_EQ(Kelta_RegisterModelLoader({"no reads", nullptr, NewBase}), 0);
  EXPECT_EQ(Kelta_RegisterModelLoader({"no create", ReadsNothing, nullptr}), 0);
  EXPECT_EQ(Kelta_RegisterModelLoader({"once", ReadsNothing, NewBase}), 1);
  EXPECT_EQ(Kelta_RegisterModelLoader({"once", ReadsOnce, NewBase}), 0);
  // The refused one changed nothing: no loader reads its files.
  kelta_test::TempDir dir;
  EXPECT_EQ(Kelta_FindModelLoader(dir.Write("once.bin", std::string("ONCE")).c_str()), nullptr);
}

TEST(ModelLoaderRegistry, FindsTheFirstRegisteredLoaderThatReadsTheFile) {
  ASSERT_EQ(Kelta_RegisterModelLoader({"ab", ReadsAB, NewBase}), 1);
  ASSERT_EQ(Kelta_RegisterModelLoader({"a", ReadsA, NewBase}), 1);
  kelta_test::TempDir dir;
  const struct {
    const char* content;
    const char* loader;  // null: none
  } cases[] = {{"ABC", "ab"}, {"AX", "a"}, {"A", "a"}, {"BA", nullptr}, {"", nullptr}};
  for (const auto& c : cases) {
    const Kelta_ModelLoader* found = Kelta_FindModelLoader(dir.Write("model.bin", std::string(c.content)).c_str());
    EXPECT_STREQ(found ? found->name : nullptr, c.loader) << c.content;
  }
  EXPECT_EQ(Kelta_FindModelLoader(dir.File("absent.bin").c_str()), nullptr);
  EXPECT_EQ(Kelta_FindModelLoader(nullptr), nullptr);
  // What the registry hands out makes file objects of that loader.
  const Kelta_ModelLoader* found = Kelta_FindModelLoader(dir.Write("model.bin", std::string("AB")).c_str());
  ASSERT_NE(found, nullptr);
  Kelta_CObjFromFile* object = found->Create();
  EXPECT_NE(object, nullptr);
  kelta_test::CaptureStdout([object] { delete object; });
}

TEST(ModelLoaderRegistry, A3DSFileIsKnownByItsMainChunk) {
  kelta_test::TempDir dir;
  const struct {
    std::string content;
    int is3DS;
  } cases[] = {
      {std::string("\x4D\x4D\x06\x00\x00\x00", 6), 1},
      {std::string("\x4D\x4D", 2), 1},  // judged by the id alone; the loaders judge the rest
      {std::string("\x4D", 1), 0},
      {std::string("\xAA\x3D\x06\x00\x00\x00", 6), 0},  // a material library is no model
      {"solid cube\n", 0},
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Kelta_IsModel3DS(dir.Write("model.any", c.content).c_str()), c.is3DS) << c.content.size();
  EXPECT_EQ(Kelta_IsModel3DS(dir.File("absent.3ds").c_str()), 0);
  EXPECT_EQ(Kelta_IsModel3DS(dir.path().c_str()), 0);
  EXPECT_EQ(Kelta_IsModel3DS(nullptr), 0);
}

// The toolkit's readers of 3DS files read through the one file reader: a
// FIFO or a folder is refused at once, with the reader's own reason.
TEST(ModelLoaderRegistry, EveryReaderRefusesWhatIsNoRegularFileAtOnce) {
  kelta_test::TempDir dir;
  const std::string fifo = dir.File("model.3ds");
  ASSERT_TRUE(kelta_test::MakeFifo(fifo));
  const struct {
    std::string path;
    std::string why;
  } cases[] = {{fifo, "a FIFO, not a regular file"}, {dir.path(), "a directory, not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    kelta_test::ReadWithoutWaiting(fifo, [&] {
      EXPECT_EQ(Kelta_IsModel3DS(c.path.c_str()), 0);
      std::string why;
      EXPECT_EQ(Kelta_C3DSLoader3::Check(c.path.c_str(), &why), 0);
      EXPECT_EQ(why, c.why);
      std::vector<char> name(c.path.begin(), c.path.end());
      name.push_back('\0');
      Kelta_C3DSLoader builtin;
      EXPECT_EQ(kelta_test::CaptureStdout([&] { EXPECT_EQ(builtin.Load(name.data()), 0); }),
                "3DS Loader: File " + c.path + " not found !\n");
    });
  }
}

}  // namespace
