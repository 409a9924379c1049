// The registry of loaders for formats other than 3DS, and the 3DS test by
// content. Registration is for the whole process, so every test registers
// loaders of its own names and signatures.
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

}  // namespace
