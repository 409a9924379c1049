// The hostile model files: each refused with its one line before assimp
// reads it, quickly; and the legitimate files next to each refusal (a deep
// but bounded hierarchy, a mesh drawn twice, instancing, text records with
// CRLF) still read.
#include "AssimpFixtures.h"
#include "HostileModels.h"
#include "KeltaTest.h"

#include "Kelta_CAssimpLoader.h"

#include <string>

using kelta_test::CaptureStdout;
using kelta_test::TempDir;

// Both tests write each model into a scratch folder and give it to a fresh loader's Read, which
// makes no textures, so neither needs an OpenGL context. The first demands a refusal with exactly
// one known line and no model; the second demands that similar but valid files load with the right
// triangle count.
TEST(AssimpHostileFiles, AreRefusedWithTheirLineBeforeAssimpReadsThem) {
  TempDir dir;
  for (const kelta_test::HostileModel& m : kelta_test::HostileModels()) {
    SCOPED_TRACE(std::string(m.kind) + ": " + m.name + " of " + std::to_string(m.bytes.size()) + " bytes");
    const std::string path = dir.Write(m.name, m.bytes);
    Kelta_CAssimpLoader loader;
    // Starts at neither of Read's results, 0 for refused and 1 for read.
    int result = -1;
    const std::string out = CaptureStdout([&] { result = loader.Read(path.c_str()); });
    EXPECT_EQ(result, 0);
    // The whole output is compared, so a second line or a message from elsewhere fails too.
    EXPECT_EQ(out, "Assimp Loader: " + path + ": " + m.reason + "\n");
    EXPECT_EQ(loader.Model(), nullptr);
  }
}

TEST(AssimpHostileFiles, TheirLegitimateNeighboursStillRead) {
  // Node i has node i + 1 as its only child and the last holds the mesh: chain(3) gives children
  // [1], children [2], mesh 0.
  auto chain = [](int count) {
    std::string nodes;
    for (int i = 0; i + 1 < count; ++i) nodes += "{\"children\": [" + std::to_string(i + 1) + "]}, ";
    return nodes + "{\"mesh\": 0}";
  };
  // Objects inside one another, `levels` of them.
  auto nested = [](int levels) {
    // nested(1) is {} and nested(3) is {"a": {"a": {}}}. The 13 levels used below sit in a node,
    // the nodes array and the root object, which makes 16.
    std::string json = "{}";
    for (int i = 1; i < levels; ++i) json = "{\"a\": " + json + "}";
    return json;
  };
  const std::string plyHeader =
      "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\nproperty float z\r\n"
      "element face 1\r\nproperty list uchar int vertex_indices\r\nelement none 0\r\nend_header\r\n";
  struct Case {
    const char* name;
    std::string file;
    std::string text;
    // Counted per drawing: the square is two triangles, so two nodes sharing one mesh give 4.
    int triangles;
  } cases[] = {
      {"a chain of 256 nodes", "chain.gltf", kelta_test::GltfSquareWithNodes(chain(256)), 2},
      {"one mesh drawn by two nodes", "twice.gltf",
       kelta_test::GltfSquareWithNodes("{\"children\": [1, 2]}, {\"mesh\": 0}, {\"mesh\": 0, \"translation\": [3, 0, 0]}"),
       4},
      {"JSON 16 levels deep", "deep.gltf",
       kelta_test::GltfSquareWithNodes("{\"mesh\": 0, \"extras\": " + nested(13) + "}"),
       2},
      {"a node instanced three times", "instanced.dae",
       kelta_test::ColladaSquareWithNodes(
           "<node id=\"top\"><instance_node url=\"#lib\"/><instance_node url=\"#lib\"/>"
           "<node><instance_node url=\"#lib\"/></node></node>",
           "<node id=\"lib\"><!-- <node> --><instance_geometry url=\"#square\"/></node>"),
       8},
      {"PLY with CRLF lines, an empty element and blank lines at its end", "crlf.ply",
       plyHeader + "0 0 0\r\n1 0 0\r\n 0 1 0 \r\n3 0 1 2\r\n\r\n\n", 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.file, c.text);
    Kelta_CAssimpLoader loader;
    std::string why;
    // Stops here on a refusal, since Model() would then be null below.
    ASSERT_EQ(loader.Read(path.c_str(), &why), 1) << why;
    int triangles = 0;
    for (const Kelta_MeshModel::Mesh& m : loader.Model()->meshes)
      if (m.primitive == Kelta_MeshModel::Primitive::Triangles) triangles += static_cast<int>(m.indices.size() / 3);
    EXPECT_EQ(triangles, c.triangles);
  }
}
