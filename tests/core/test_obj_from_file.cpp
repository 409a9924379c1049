// The file-object base class: its four operations' lines, and how a
// subclass's destruction and a scene-graph node use it.
#include "Kelta_CGeometricObject.h"
#include "Kelta_CObjFromFile.h"

#include "KeltaTest.h"
#include "SceneGraphFixture.h"

#include <memory>

using kelta_test::CaptureStdout;

namespace {

// A loader that overrides only Load and Render, like the concrete loaders.
class PartialLoader : public Kelta_CObjFromFile {
public:
  ~PartialLoader() override { std::printf("PartialLoader gone\n"); }
  int Load(char* fileName) override {
    fileName[0] = '_';  // callers hand over writable names
    return 0;
  }
  void Render() override { std::printf("PartialLoader drawn\n"); }
};

}  // namespace

TEST(ObjFromFileBase, LoadSaysSoAndReportsSuccess) {
  Kelta_CObjFromFile base;
  char name[] = "model.3ds";
  int result = 0;
  EXPECT_EQ(CaptureStdout([&] { result = base.Load(name); }), "'Load' method from base (virtual) class.\n");
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(name, "model.3ds");
}

TEST(ObjFromFileBase, GetBoundariesSaysSoAndLeavesThePoints) {
  PartialLoader loader;  // inherits the base version
  Kelta_CObjFromFile& asBase = loader;
  Kelta_CPoint lo(1, 2, 3), hi(4, 5, 6);
  EXPECT_EQ(CaptureStdout([&] { asBase.GetBoundaries(&lo, &hi); }),
            "'GetBoundaries' from base (virtual) class.\n");
  EXPECT_EQ(lo.x, 1);
  EXPECT_EQ(lo.y, 2);
  EXPECT_EQ(lo.z, 3);
  EXPECT_EQ(hi.x, 4);
  EXPECT_EQ(hi.y, 5);
  EXPECT_EQ(hi.z, 6);
}

TEST(ObjFromFileBase, DestroyingASubclassPrintsTheBaseLineOnceAfterTheDerivedPart) {
  std::unique_ptr<Kelta_CObjFromFile> obj = std::make_unique<PartialLoader>();
  EXPECT_EQ(CaptureStdout([&] { obj.reset(); }),
            "PartialLoader gone\n'Destructor' from base (virtual) class.\n");
  EXPECT_EQ(CaptureStdout([] { Kelta_CObjFromFile base; }), "'Destructor' from base (virtual) class.\n");
}

TEST(ObjFromFileBase, OverridesAreCalledThroughTheBase) {
  PartialLoader loader;
  Kelta_CObjFromFile& asBase = loader;
  char name[] = "x.3ds";
  EXPECT_EQ(asBase.Load(name), 0);
  EXPECT_STREQ(name, "_.3ds");
}

class ObjFromFileInGraph : public core_test::SceneGraphTest {};

TEST_F(ObjFromFileInGraph, NodesDrawTheirFileObjectEachFrame) {
  Kelta_CObjFromFile base;
  PartialLoader loader;
  auto* a = Make("A", &base);
  auto* b = Make("B", &loader);
  ASSERT_EQ(root->AddChild(a), 1);
  ASSERT_EQ(root->AddChild(b), 1);
  EXPECT_EQ(CaptureStdout([&] { root->Render(); }),
            "PartialLoader drawn\n'Render' method from base (virtual) class....\n");
  // The nodes never destroy their file objects.
  EXPECT_EQ(CaptureStdout([&] {
              a->Remove(nullptr);
              b->Remove(nullptr);
            }),
            "");
}
