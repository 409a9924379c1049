// AssimpNodes: the check of a model file's node graph (its nodes, the
// children each lists and, in Collada, the nodes each instances) against
// what assimp's recursive readers can take.
#ifndef KELTA_ASSIMP_NODES_H
#define KELTA_ASSIMP_NODES_H

#include <cstddef>
#include <string>
#include <vector>

namespace kelta {

struct NodeGraph {
  // Per node: the nodes below it, as children or instances; numbers outside
  // the graph are ignored (assimp gives its own reason for them).
  std::vector<std::vector<std::size_t>> below;
  // Per node: whether some node lists it as a child.
  std::vector<bool> hasParent;
  // Per node: how messages name it ("node 12").
  std::vector<std::string> names;
};

// The reason the graph is refused, or "": a node below itself, nodes nested
// deeper than kMaxNodeDepth, or more than kMaxNodes nodes once every node
// without a parent is expanded with everything below it. Linear in the
// graph's size.
std::string NodeGraphRefusal(const NodeGraph& graph);

}  // namespace kelta

#endif
