// The node graph check: one depth-first walk with the depth and expanded
// size of each node kept, so a node reached many times is walked once.
#include "internal/AssimpNodes.h"

#include "internal/AssimpLimits.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kelta {

std::string NodeGraphRefusal(const NodeGraph& graph) {
  const std::size_t n = graph.below.size();
  enum class State : unsigned char { New, Open, Done };
  std::vector<State> state(n, State::New);
  std::vector<std::size_t> depth(n, 0);      // levels from the node down, itself included
  std::vector<std::uint64_t> size(n, 0);     // nodes once expanded, saturated above kMaxNodes
  const std::uint64_t cap = kMaxNodes + 1;
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next of its below to visit
  for (std::size_t start = 0; start < n; ++start) {
    if (state[start] != State::New) continue;
    state[start] = State::Open;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      const std::vector<std::size_t>& below = graph.below[node];
      if (next < below.size()) {
        const std::size_t child = below[next++];
        if (child >= n) continue;
        if (state[child] == State::Open) return graph.names[child] + " lies below itself";
        if (state[child] == State::New) {
          state[child] = State::Open;
          stack.push_back({child, 0});
        }
        continue;
      }
      std::size_t d = 0;
      std::uint64_t s = 1;
      for (std::size_t child : below)
        if (child < n) {
          d = std::max(d, depth[child]);
          s = std::min(cap, s + size[child]);
        }
      depth[node] = d + 1;
      size[node] = s;
      state[node] = State::Done;
      stack.pop_back();
      if (depth[node] > kMaxNodeDepth)
        return "its nodes nest deeper than " + std::to_string(kMaxNodeDepth) + " levels";
    }
  }
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!graph.hasParent[i]) total = std::min(cap, total + size[i]);
  if (total > kMaxNodes)
    return "its node hierarchy has more than " + std::to_string(kMaxNodes) + " nodes once its instances are expanded";
  return std::string();
}

}  // namespace kelta
