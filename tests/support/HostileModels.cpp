// The hostile model files, each made the way the report that found it
// describes.
#include "HostileModels.h"

#include "AssimpFixtures.h"

#include <string>

namespace kelta_test {

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Nodes 0 .. count-1, node i listing `childrenOf(i)` ("" for none).
template <typename ChildrenOf>
std::string NodeList(int count, ChildrenOf childrenOf) {
  std::string nodes;
  for (int i = 0; i < count; ++i) {
    const std::string children = childrenOf(i);
    nodes += i ? ", " : "";
    nodes += children.empty() ? "{\"mesh\": 0}" : "{\"children\": [" + children + "]}";
  }
  return nodes;
}

// A chain: node i's one child is node i + 1.
std::string GltfChain(int count) {
  return GltfSquareWithNodes(
      NodeList(count, [count](int i) { return i + 1 < count ? std::to_string(i + 1) : std::string(); }));
}

// The square's glTF with `levels` nested arrays in the extras of its first node.
std::string GltfNestedExtras(int levels) {
  std::string extras(static_cast<std::size_t>(levels), '[');
  extras += std::string(static_cast<std::size_t>(levels), ']');
  return GltfSquareWithNodes("{\"mesh\": 0, \"extras\": " + extras + "}");
}

// The square's glTF with `levels` objects inside one another in the extras of
// its first node.
std::string GltfNestedExtrasObjects(int levels) {
  std::string extras = "{}";
  for (int i = 1; i < levels; ++i) extras = "{\"a\": " + extras + "}";
  return GltfSquareWithNodes("{\"mesh\": 0, \"extras\": " + extras + "}");
}

// `depth` nodes, each inside the one before, the innermost showing the square.
std::string ColladaNested(int depth) {
  std::string nodes;
  for (int i = 0; i < depth; ++i) nodes += "<node>";
  nodes += "<instance_geometry url=\"#square\"/>";
  for (int i = 0; i < depth; ++i) nodes += "</node>";
  return ColladaSquareWithNodes(nodes, "");
}

// Library nodes n0 .. n(count-1), node i instancing node i + 1 `times` times.
std::string ColladaInstancing(int count, int times) {
  std::string library;
  for (int i = 0; i < count; ++i) {
    library += "<node id=\"n" + std::to_string(i) + "\">";
    for (int t = 0; t < times && i + 1 < count; ++t) library += "<instance_node url=\"#n" + std::to_string(i + 1) + "\"/>";
    if (i + 1 == count) library += "<instance_geometry url=\"#square\"/>";
    library += "</node>";
  }
  return ColladaSquareWithNodes("<node id=\"top\"><instance_node url=\"#n0\"/></node>", library);
}

const char* kPlyTriangle =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\n";

}  // namespace

std::vector<HostileModel> HostileModels() {
  const std::string gltf = "a damaged glTF 2.0 file: ";
  const std::string dae = "a damaged Collada file: ";
  const std::string ply = "a damaged PLY file: ";
  const std::string triangleData = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  Bytes binaryPly = Text("ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\n"
                         "end_header\n");
  binaryPly.insert(binaryPly.end(), 12, 0);
  // Counts run into the text after them; assimp reads their leading digits.
  const std::string offCounts = "OFF\n200000000 2<?xml version=\"1.0\"?>\n0 0 0\n";
  return {
      {"stack overflow", "chain.gltf", Text(GltfChain(20000)), gltf + "its nodes nest deeper than 256 levels"},
      {"stack overflow", "nested-extras.gltf", Text(GltfNestedExtras(200000)),
       gltf + "its JSON nests deeper than 16 levels"},
      {"exponential time", "nested-extras-objects.gltf", Text(GltfNestedExtrasObjects(30)),
       gltf + "its JSON nests deeper than 16 levels"},
      {"stack overflow", "nested.dae", Text(ColladaNested(10000)), dae + "its elements nest deeper than 320 levels"},
      {"stack overflow", "nodes-nested.dae", Text(ColladaNested(300)), dae + "its nodes nest deeper than 256 levels"},
      {"stack overflow", "instanced-chain.dae", Text(ColladaInstancing(1000, 1)),
       dae + "its nodes nest deeper than 256 levels"},
      {"exponential expansion", "doubling.gltf",
       Text(GltfSquareWithNodes(NodeList(22, [](int i) {
         return i + 1 < 22 ? std::to_string(i + 1) + ", " + std::to_string(i + 1) : std::string();
       }))),
       gltf + "node 1 is listed twice among the children of node 0"},
      {"exponential expansion", "two-parents.gltf",
       Text(GltfSquareWithNodes("{\"children\": [1, 2]}, {\"children\": [3]}, {\"children\": [3]}, {\"mesh\": 0}")),
       gltf + "node 3 is a child of both node 1 and node 2"},
      {"endless recursion", "cycle.gltf", Text(GltfSquareWithNodes("{\"children\": [1]}, {\"children\": [0]}")),
       gltf + "node 0 lies below itself"},
      {"exponential expansion", "doubling.dae", Text(ColladaInstancing(30, 2)),
       dae + "its node hierarchy has more than 1048576 nodes once its instances are expanded"},
      {"endless recursion", "self-instancing.dae",
       Text(ColladaSquareWithNodes("<node id=\"me\"><instance_node url=\"#me\"/></node>", "")),
       dae + "node \"me\" lies below itself"},
      {"endless recursion", "id-given-twice.dae",
       Text(ColladaSquareWithNodes("<node id=\"top\"><instance_node url=\"#a\"/></node>",
                                   "<node id=\"a\"><instance_geometry url=\"#square\"/></node>"
                                   "<node id=\"a\"><instance_node url=\"#b\"/></node>"
                                   "<node id=\"b\"><instance_node url=\"#a\"/></node>")),
       dae + "node \"a\" lies below itself"},
      {"hang", "junk-element.ply", Text(std::string(kPlyTriangle) + "element junk 999999999999\nend_header\n" + triangleData),
       ply + "its element junk announces 999999999999 records of no properties"},
      {"hang", "four-billion.ply", Text("ply\nformat ascii 1.0\nelement vertex 4000000000\nend_header\n"),
       ply + "its element vertex announces 4000000000 records of no properties"},
      {"hang", "four-billion-binary.ply", binaryPly,
       ply + "its header announces records of at least 16000000000 bytes, more than its 102 bytes"},
      {"memory exhaustion", "counts-before-text.off", Text(offCounts),
       "a damaged OFF file: its header announces 200000000 vertices and 2 faces, more than its " +
           std::to_string(offCounts.size()) + " bytes can hold"},
      {"assimp crash", "split-record.ply", Text(std::string(kPlyTriangle) + "end_header\n0 0\n0\n1 0 0\n0 1 0\n3 0 1 2\n"),
       ply + "record 0 of element 0 (line 10) is not one line of its values"},
      {"assimp crash", "joined-records.ply", Text(std::string(kPlyTriangle) + "end_header\n0 0 0 1 0 0\n0 1 0\n3 0 1 2\n"),
       ply + "record 0 of element 0 (line 10) is not one line of its values"},
      {"assimp crash", "nul-in-data.ply", Text(std::string(kPlyTriangle) + "end_header\n0 0 0\n1 0" + '\0' + "0\n0 1 0\n3 0 1 2\n"),
       ply + "line 11 of the file is not text"},
      {"assimp crash", "indexed-line-loop.gltf",
       [] {
         std::string g = GltfSquareWithNodes("{\"mesh\": 0}");
         g.replace(g.find("\"indices\": 2,"), 13, "\"indices\": 2, \"mode\": 2,");
         return Text(g);
       }(),
       gltf + "primitive 0 of mesh 0 is a line loop drawn by indices, which assimp 5.2 reads out of bounds"},
  };
}

}  // namespace kelta_test
