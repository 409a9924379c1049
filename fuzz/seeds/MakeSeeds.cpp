// kelta_fuzz_seeds: writes the starting corpus of every harness, small files
// made by the tests' own writers (3DS, TGA, BMP) and the toolkit's JPEG
// writer.
//
//   kelta_fuzz_seeds OUTDIR     writes OUTDIR/<harness>/<seed name>
//
// Each seed is valid or damaged in one way that a reader must take, so that
// fuzzing starts at every branch of the header checks.
#include "AssimpFixtures.h"
#include "HostileModels.h"
#include "Jpegfile.h"
#include "KeltaImageFixtures.h"
#include "Lib3dsFixtures.h"
#include "Test3DSWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using kelta_test::Picture;

struct Seed {
  std::string name;
  Bytes bytes;
};

bool WriteAll(const fs::path& dir, const std::vector<Seed>& seeds) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const Seed& s : seeds) {
    std::ofstream out(dir / s.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "kelta_fuzz_seeds: cannot write %s\n", (dir / s.name).c_str());
      return false;
    }
  }
  return true;
}

std::vector<Seed> TgaSeeds() {
  const Bytes rgb = kelta_test::TgaBytes(kelta_test::PatternPicture(3, 2, 3));
  const Bytes rgba = kelta_test::TgaBytes(kelta_test::PatternPicture(2, 3, 4), 0x20);
  return {
      {"rgb-3x2.tga", rgb},
      {"rgba-2x3-top-first.tga", rgba},
      {"short-pixels.tga", kelta_test::Prefix(rgb, rgb.size() - 1)},
      {"header-only.tga", kelta_test::TgaHeader(4, 4, 24)},
      {"run-length.tga", kelta_test::TgaHeader(1, 1, 24, 10)},
      {"16-bit.tga", kelta_test::TgaHeader(1, 1, 16)},
  };
}

std::vector<Seed> BmpSeeds() {
  const Picture picture = kelta_test::PatternPicture(3, 2, 3);
  const Bytes bmp = kelta_test::BmpFileBytes(picture);
  Bytes topFirst = bmp;
  kelta_test::SetU32(&topFirst, 22, static_cast<std::uint32_t>(-2));
  Bytes eightBit = bmp;
  kelta_test::SetU16(&eightBit, 28, 8);
  return {
      {"rgb-3x2.bmp", bmp},
      {"palette-hint.bmp", kelta_test::BmpFileBytes(picture, 2)},
      {"top-row-first.bmp", topFirst},
      {"8-bit-header.bmp", eightBit},
      {"short-rows.bmp", kelta_test::Prefix(bmp, bmp.size() - 3)},
      {"1x1.bmp", kelta_test::BmpFileBytes(kelta_test::PatternPicture(1, 1, 3))},
  };
}

// JPEG files from the toolkit's writer, read back as bytes.
bool JpegSeeds(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  struct JpegSeed {
    const char* name;
    int width, height, color, quality;
  } jpegs[] = {
      {"rgb-8x8.jpg", 8, 8, 1, 90},
      {"rgb-17x5.jpg", 17, 5, 1, 50},
      {"grey-9x16.jpg", 9, 16, 0, 75},
      {"rgb-1x1-q100.jpg", 1, 1, 1, 100},
  };
  for (const JpegSeed& s : jpegs) {
    const Picture p = kelta_test::PatternPicture(s.width, s.height, 3);
    const std::string path = (dir / s.name).string();
    if (!JpegFile::RGBToJpegFile(path.c_str(), p.pixels.data(), static_cast<unsigned>(s.width),
                                 static_cast<unsigned>(s.height), s.color, s.quality)) {
      std::fprintf(stderr, "kelta_fuzz_seeds: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

// Models whose map names are those of the images the harness puts beside
// the model file, in capitals as Windows programs write them, plus one of an
// unsupported format and one that is missing.
std::vector<Seed> ModelSeeds() {
  using kelta_test::SceneQuad;
  using kelta_test::Test3DSMaterial;
  using kelta_test::Test3DSModel;
  using kelta_test::Test3DSObject;

  Test3DSModel textured;
  textured.materials = {
      {"Tga", {}, {}, "TEX.TGA", ""},
      {"Bmp", {10, 20, 30}, {}, "tex.bmp", ""},
      {"Jpg", {}, {0.5f, 0.25f, 1.0f}, "", "Tex.Jpg"},
      {"Png", {}, {}, "tex.png", ""},
      {"Plain", {200, 100, 0}, {}, "", ""},
  };
  textured.objects = {SceneQuad("A", -1, -1, 0, 0, "Tga"), SceneQuad("B", 0, 0, 1, 1, "Bmp"),
                      SceneQuad("C", 0, -1, 1, 0, "Jpg"), SceneQuad("D", -1, 0, 0, 1, "Png"),
                      SceneQuad("E", 1, 1, 2, 2, "Plain")};

  Test3DSModel odd;
  odd.materials = {{"Only", {1, 2, 3}, {}, "", ""}};
  Test3DSObject light;
  light.name = "Light";
  light.mesh = false;
  Test3DSObject reversed = SceneQuad("Reversed", 0, 0, 1, 1, "Only");
  reversed.facesBeforeVertices = true;
  Test3DSObject badFaces = SceneQuad("BadFaces", 0, 0, 1, 1, "Nowhere");
  badFaces.faces.insert(badFaces.faces.end(), {0, 1, 9});
  badFaces.groups[0].faces.push_back(7);
  Test3DSObject planar = SceneQuad("Planar", 0, 0, 1, 1, "Only");
  planar.texCoords.clear();
  planar.writeTexCoords = true;
  Test3DSObject fewCoords = SceneQuad("FewCoords", 0, 0, 1, 1, "Only");
  fewCoords.texCoords.resize(4);
  odd.objects = {light, reversed, badFaces, planar, fewCoords};

  const Bytes whole = kelta_test::Write3DS(textured);
  const std::size_t vertices = kelta_test::Find3DSChunk(whole, 0x4110);
  return {
      {"textured.3ds", whole},
      {"odd-objects.3ds", kelta_test::Write3DS(odd)},
      {"cut-in-vertices.3ds", kelta_test::Prefix(whole, vertices + 20)},
      {"vertex-chunk-too-long.3ds", kelta_test::PatchU32(whole, vertices + 2, 0xFFFFFF00u)},
      {"main-only.3ds", kelta_test::Chunk3DS(0x4D4D).Build()},
  };
}

// The lib3ds path reads the same files, and the chunks the built-in reader
// skips: keyframes, node hierarchies, smoothing groups, mesh matrices.
std::vector<Seed> Lib3dsSeeds() {
  std::vector<Seed> seeds = ModelSeeds();
  lib3ds_test::TriangleFile keyframed;
  lib3ds_test::TriangleFile child;
  child.keyframes.push_back(lib3ds_test::ObjectNode(1, "Tri", 0));
  lib3ds_test::TriangleFile bare;
  bare.keyframes.clear();
  bare.texels.clear();
  seeds.push_back({"keyframed-triangle.3ds", keyframed.Build()});
  seeds.push_back({"child-node.3ds", child.Build()});
  seeds.push_back({"no-keyframes-no-texels.3ds", bare.Build()});
  return seeds;
}

// Scene files naming the model the scene harness puts in its scratch
// folder, with families, comments, partial numbers and each kind of error.
std::vector<Seed> SceneSeeds() {
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const std::string entry = "NAME Tri\nFILE tri.3ds\nPOS 1 2 3\nROT 90 0 1 0\nESC 1 1 1\n";
  return {
      {"one.scn", text(entry)},
      {"family.scn", text("# a family\n" + entry + "{\n  NAME Child\n\tFILE tri.3ds\n  POS 0 1\n"
                          "  ROT 45\n  ESC 2 2 2\n  {\n" + entry + "  }\n}\n\n" + entry)},
      {"crlf.scn", text("NAME A\r\nFILE tri.3ds\r\nPOS 1e2 -3.5 .5\r\nROT 1 0 0 1\r\nESC 1 2 3\r\n")},
      {"missing-model.scn", text("NAME A\nFILE absent.3ds\nPOS 0 0 0\nROT 0 0 0 1\nESC 1 1 1\n")},
      {"unmatched-close.scn", text(entry + "}\n")},
      {"family-first.scn", text("{\n" + entry + "}\n")},
      {"cut-entry.scn", text("NAME A\nFILE tri.3ds\nPOS 0 0 0\n")},
      {"wrong-keyword.scn", text("NAME A\nPOS 0 0 0\n")},
  };
}

// Display description files (valid ones of each layout, and each kind of
// error) and pose scripts, for the display harness.
std::vector<Seed> DisplaySeeds() {
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const std::string wall = R"({"name": "front", "lowerLeft": [-1.2, 0, -1.2], "lowerRight": [1.2, 0, -1.2],
     "upperLeft": [-1.2, 2.4, -1.2], "pixels": [64, 64]})";
  return {
      {"one.json", text(R"({"ipd": 0.06, "head": [0, 1.7, 0], "model": {"centre": [0, 1.2, -1], "size": 0.4},
                        "screens": [)" + wall + "]}")},
      {"viewports.json", text(R"({"layout": "viewports", "window": [100, 50], "screens": [
         {"lowerLeft": [0, 0, 0], "lowerRight": [1, 0, 0], "upperLeft": [0, 1, 0], "viewport": [0, 0, 50, 50]},
         {"lowerLeft": [1, 0, 0], "lowerRight": [1, 0, -1], "upperLeft": [1, 1, 0], "viewport": [50, 0, 50, 50]}]})")},
      {"collinear.json", text(R"({"screens": [{"lowerLeft": [0, 0, 0], "lowerRight": [1, 0, 0], "upperLeft": [2, 0, 0]}]})")},
      {"unknown-key.json", text("{\n \"screens\": [" + wall + "],\n \"eyes\": 2}")},
      {"cut.json", text(R"({"screens": [{"lowerLeft": [0, 0)")},
      {"script.txt", text("# t x y z qw qx qy qz\n0 0 1.7 0\n1 0.2 1.7 0 0.7071 0 0.7071 0\n2 0.2 1.6 0\n")},
      {"script-backwards.txt", text("1 0 0 0\n0 0 0 0\n")},
  };
}

// The assimp loader's formats: the test square in each, the glTF of two
// meshes under nodes, and damaged ones (cut short; counts announced beyond
// the file) at the checks before assimp.
std::vector<Seed> AssimpSeeds() {
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const Bytes png = kelta_test::PngBytes(kelta_test::PatternPicture(2, 2, 3));
  const Bytes glb = kelta_test::GlbSquare(png);
  const Bytes stl = kelta_test::StlBinary(kelta_test::SquareTriangles());
  const std::string gltf = kelta_test::GltfSquare(png);
  return {
      {"square.obj", text("mtllib in.mtl\n" + kelta_test::ObjSquare("") + "usemtl wood\nf 1 2 3\n")},
      {"points-lines.obj", text("v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\nl 1 2\nf 1 2 3\n")},
      {"square-ascii.stl", text(kelta_test::StlAscii(kelta_test::SquareTriangles()))},
      {"square-binary.stl", stl},
      {"square-ascii.ply", text(kelta_test::PlyAsciiSquare())},
      {"square-binary.ply", kelta_test::PlyBinarySquare()},
      {"square.off", text(kelta_test::OffSquare())},
      {"square.gltf", text(gltf)},
      {"two-nodes.gltf", text(kelta_test::GltfTwoNodes())},
      {"square.glb", glb},
      {"square.dae", text(kelta_test::ColladaSquare())},
      {"cut.glb", kelta_test::Prefix(glb, glb.size() / 2)},
      {"cut.gltf", text(gltf.substr(0, gltf.size() / 2))},
      {"cut.dae", text(kelta_test::ColladaSquare().substr(0, 600))},
      {"big-counts.off", text("OFF\n200000000 2 0\n0 0 0\n")},
  };
}

// The assimp seeds and the hostile files the loader refuses before assimp.
std::vector<Seed> AssimpSeedsWithHostile() {
  std::vector<Seed> seeds = AssimpSeeds();
  for (kelta_test::HostileModel& m : kelta_test::HostileModels()) seeds.push_back({"hostile-" + m.name, std::move(m.bytes)});
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelta_fuzz_seeds OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  const bool ok = WriteAll(out / "tga", TgaSeeds()) && WriteAll(out / "bmp", BmpSeeds()) &&
                  JpegSeeds(out / "jpeg") && WriteAll(out / "model3ds", ModelSeeds()) &&
                  WriteAll(out / "lib3ds", Lib3dsSeeds()) && WriteAll(out / "scene", SceneSeeds()) &&
                  WriteAll(out / "assimp", AssimpSeedsWithHostile()) && WriteAll(out / "display", DisplaySeeds());
  return ok ? 0 : 1;
}
