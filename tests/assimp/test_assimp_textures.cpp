// The assimp loader's texture files as names from an untrusted model: found
// inside the model's folder and below it, refused with their line when they
// lead out of it (unless allowed), read only when they are regular files,
// and glTF's URIs percent-decoded.
#include "AssimpFixtures.h"
#include "KeltaTest.h"

#include "Kelta_CAssimpLoader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

using kelta_test::CaptureStdout;

namespace fs = std::filesystem;

namespace {

using Kind = Kelta_MeshModel::TextureKind;

class AssimpTextureFiles : public kelta_test::GLTest {
protected:
  void SetUp() override {
    kelta_test::GLTest::SetUp();
    const kelta_test::Picture red{2, 2, 3, {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}};
    png_ = kelta_test::PngBytes(red);
    fs::create_directories(model_);
    fs::create_directories(model_ / "sub");
    root_.Write("outside.png", png_);
    root_.Write("model/sub/inside.png", png_);
    root_.Write("model/tex a.png", png_);
    fs::create_symlink(root_.path() + "/outside.png", model_ / "link.png");
    fs::create_symlink(model_ / "sub" / "inside.png", model_ / "inner-link.png");
    ASSERT_EQ(mkfifo((model_ / "pipe.png").c_str(), 0600), 0);
  }

  // Loads an OBJ of the model folder whose one material names `map`; the
  // loader's output, and the kind of texture the material got.
  std::pair<std::string, Kind> LoadObj(const std::string& map, bool allowOutside) {
    root_.Write("model/square.mtl", kelta_test::MtlPaint("1 0 0", map));
    return Load(root_.Write("model/square.obj", kelta_test::ObjSquare("square.mtl")), allowOutside);
  }

  // Read in this process and in the reader process alike.
  std::pair<std::string, Kind> Load(std::string path, bool allowOutside) {
    std::pair<std::string, Kind> got[2];
    for (int inReader = 0; inReader < 2; ++inReader) {
      Kelta_CAssimpLoader loader;
      loader.AllowOutsideTextures(allowOutside);
      Kelta_CAssimpLoader::ReaderProcess reader;
      reader.enabled = inReader == 1;
      reader.program = KELTA_MODEL_READER;
      loader.SetReaderProcess(reader);
      int result = 0;
      const std::string out = CaptureStdout([&] { result = loader.Load(&path[0]); });
      EXPECT_EQ(result, 1) << out;
      got[inReader] = {out, result ? DrawnKind(*loader.Model()) : Kind::None};
    }
    EXPECT_EQ(got[1], got[0]) << "in the reader process";
    return got[0];
  }

  // A loader that read `path` (in the reader process when inReader) and
  // printed nothing; null otherwise, the failure reported.
  static std::unique_ptr<Kelta_CAssimpLoader> LoadQuietly(std::string path, bool inReader) {
    auto loader = std::make_unique<Kelta_CAssimpLoader>();
    Kelta_CAssimpLoader::ReaderProcess reader;
    reader.enabled = inReader;
    reader.program = KELTA_MODEL_READER;
    loader->SetReaderProcess(reader);
    int result = 0;
    const std::string out = CaptureStdout([&] { result = loader->Load(&path[0]); });
    EXPECT_EQ(result, 1) << out;
    EXPECT_EQ(out, "");
    return result == 1 && out.empty() ? std::move(loader) : nullptr;
  }

  // The OpenGL texture of each material drawn with a picture, by name.
  static std::map<std::string, unsigned> PictureTextures(const Kelta_MeshModel& model) {
    std::map<std::string, unsigned> ids;
    for (const auto& material : model.materials)
      if (material.kind == Kind::Picture) ids[material.name] = material.texture.id;
    return ids;
  }

  // The texture kind of the model's one drawn material (assimp may add an
  // unused default material before it).
  static Kind DrawnKind(const Kelta_MeshModel& model) {
    Kind kind = Kind::None;
    for (const auto& material : model.materials)
      if (material.kind != Kind::None) kind = material.kind;
    return kind;
  }

  kelta_test::TempDir root_;
  const fs::path model_ = fs::path(root_.path()) / "model";
  kelta_test::Bytes png_;
};

}  // namespace

TEST_F(AssimpTextureFiles, AreReadInsideTheModelsFolderOnly) {
  const std::string outside = fs::canonical(root_.path() + "/outside.png").string();
  struct Case {
    const char* name;
    std::string map;
    bool allowOutside;
    std::string why;  // "" when the picture is shown
  } cases[] = {
      {"below the folder", "sub/inside.png", false, ""},
      {"through .. and back in", "sub/../sub/inside.png", false, ""},
      {"a link that stays inside", "inner-link.png", false, ""},
      {"up and out", "../outside.png", false, "lies outside the model's folder (" + outside + ")"},
      {"a link pointing out", "link.png", false, "lies outside the model's folder (" + outside + ")"},
      {"absolute", outside, false, "lies outside the model's folder (an absolute path)"},
      {"a device", "/dev/zero", false, "lies outside the model's folder (an absolute path)"},
      {"a FIFO, which would block", "pipe.png", false, "a FIFO, not a regular file"},
      {"up and out, allowed", "../outside.png", true, ""},
      {"absolute, allowed", outside, true, ""},
      {"a device, allowed", "/dev/zero", true, "a device, not a regular file"},
      {"a folder", "sub", false, "a directory, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [out, kind] = LoadObj(c.map, c.allowOutside);
    EXPECT_EQ(out, c.why.empty() ? "" : "Assimp Loader: " + (model_ / "square.obj").string() + ": texture " + c.map +
                                           ": " + c.why + "; drawn in its material's colour\n");
    EXPECT_EQ(kind, c.why.empty() ? Kind::Picture : Kind::Colour);
  }
}

TEST_F(AssimpTextureFiles, GltfUrisArePercentDecoded) {
  const std::string gltf = root_.Write("model/square.gltf", kelta_test::GltfSquareWithImageFile("tex%20a.png"));
  const auto [out, kind] = Load(gltf, false);
  EXPECT_EQ(out, "");
  EXPECT_EQ(kind, Kind::Picture);
  // Escapes that leave the folder are decoded before they are judged.
  root_.Write("model/square.gltf", kelta_test::GltfSquareWithImageFile("%2E%2E/outside.png"));
  const auto [refused, colour] = Load(gltf, false);
  EXPECT_NE(refused.find("texture %2E%2E/outside.png: lies outside the model's folder"), std::string::npos) << refused;
  EXPECT_EQ(colour, Kind::Colour);
}

// Materials naming one picture (by any spelling of its name) share one
// decode and one texture; another picture has its own. In this process and
// in the reader process alike; the model's destruction deletes each
// texture once.
TEST_F(AssimpTextureFiles, OnePictureIsMadeOnceForAllItsMaterials) {
  std::string mtl, obj = "mtllib many.mtl\n";
  const char* maps[] = {"sub/inside.png", "./sub/inside.png", "SUB/Inside.PNG", "tex a.png"};
  for (int m = 0; m < 4; ++m) {
    mtl += "newmtl m" + std::to_string(m) + "\nKd 1 1 1\nmap_Kd " + maps[m] + "\n";
    obj += "v " + std::to_string(m) + " 0 0\nv " + std::to_string(m + 1) + " 0 0\nv " + std::to_string(m) +
           " 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m" + std::to_string(m) + "\nf " + std::to_string(3 * m + 1) + "/" +
           std::to_string(3 * m + 1) + " " + std::to_string(3 * m + 2) + "/" + std::to_string(3 * m + 2) + " " +
           std::to_string(3 * m + 3) + "/" + std::to_string(3 * m + 3) + "\n";
  }
  root_.Write("model/many.mtl", mtl);
  std::string path = root_.Write("model/many.obj", obj);
  for (const bool inReader : {false, true}) {
    SCOPED_TRACE(inReader ? "in the reader process" : "in this process");
    std::unique_ptr<Kelta_CAssimpLoader> loader = LoadQuietly(path, inReader);
    ASSERT_NE(loader, nullptr);
    std::map<std::string, unsigned> ids = PictureTextures(*loader->Model());
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_NE(ids["m0"], 0u);
    EXPECT_EQ(ids["m1"], ids["m0"]);
    EXPECT_EQ(ids["m2"], ids["m0"]);
    EXPECT_NE(ids["m3"], ids["m0"]);
    loader.reset();
    EXPECT_EQ(glIsTexture(ids["m0"]), GL_FALSE);
    EXPECT_EQ(glIsTexture(ids["m3"]), GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Pictures embedded in the file are shared by their index: two materials
// whose textures name one image get one texture, a second image with the
// same bytes gets its own. In this process and in the reader process alike.
TEST_F(AssimpTextureFiles, AnEmbeddedPictureIsMadeOnceForAllItsMaterials) {
  std::string j = kelta_test::GltfSquare(png_);
  auto replace = [&j](const std::string& from, const std::string& to) {
    const std::size_t at = j.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    j.replace(at, from.size(), to);
  };
  const std::string primitive = R"({"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0})";
  std::string primitives = primitive;
  for (const char* m : {"1", "2"}) {
    std::string another = primitive;
    another.replace(another.rfind('0'), 1, m);
    primitives += ", " + another;
  }
  replace(primitive, primitives);
  replace(R"("materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}])",
          R"("materials": [{"name": "m0", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},)"
          R"( {"name": "m1", "pbrMetallicRoughness": {"baseColorTexture": {"index": 1}}},)"
          R"( {"name": "m2", "pbrMetallicRoughness": {"baseColorTexture": {"index": 2}}}])");
  replace(R"("textures": [{"source": 0}])", R"("textures": [{"source": 0}, {"source": 0}, {"source": 1}])");
  const std::size_t images = j.find("\"images\": [{");
  ASSERT_NE(images, std::string::npos);
  const std::size_t begin = images + std::string("\"images\": [").size();
  const std::size_t end = j.find('}', begin) + 1;
  j.insert(end, ", " + j.substr(begin, end - begin));
  std::string path = root_.Write("model/embedded.gltf", j);
  for (const bool inReader : {false, true}) {
    SCOPED_TRACE(inReader ? "in the reader process" : "in this process");
    std::unique_ptr<Kelta_CAssimpLoader> loader = LoadQuietly(path, inReader);
    ASSERT_NE(loader, nullptr);
    std::map<std::string, unsigned> ids = PictureTextures(*loader->Model());
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids["m0"], 0u);
    EXPECT_EQ(ids["m1"], ids["m0"]);
    EXPECT_NE(ids["m2"], ids["m0"]);
    EXPECT_NE(ids["m2"], 0u);
  }
}
