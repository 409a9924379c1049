// The check of a Collada file: one pass over its tags, keeping the nesting
// of its elements and the nodes, their children and their instances.
#include "internal/AssimpCollada.h"

#include "internal/AssimpLimits.h"
#include "internal/AssimpNodes.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelta {

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A start tag's name and the attributes the check needs.
struct Tag {
  std::string_view name, id, url;
  bool selfClosing = false;
};

// Reads the start tag whose '<' is at text[at]; the position after its '>',
// or npos when it does not end.
std::size_t ReadTag(std::string_view text, std::size_t at, Tag* tag) {
  std::size_t p = at + 1;
  const std::size_t nameStart = p;
  while (p < text.size() && !IsXmlSpace(text[p]) && text[p] != '/' && text[p] != '>') ++p;
  tag->name = text.substr(nameStart, p - nameStart);
  for (;;) {
    while (p < text.size() && IsXmlSpace(text[p])) ++p;
    if (p == text.size()) return std::string_view::npos;
    if (text[p] == '>') return p + 1;
    if (text[p] == '/') {
      tag->selfClosing = true;
      ++p;
      continue;
    }
    const std::size_t keyStart = p;
    while (p < text.size() && text[p] != '=' && text[p] != '>' && !IsXmlSpace(text[p])) ++p;
    const std::string_view key = text.substr(keyStart, p - keyStart);
    while (p < text.size() && IsXmlSpace(text[p])) ++p;
    if (p == text.size() || text[p] != '=') continue;
    ++p;
    while (p < text.size() && IsXmlSpace(text[p])) ++p;
    if (p == text.size() || (text[p] != '"' && text[p] != '\'')) return std::string_view::npos;
    const std::size_t close = text.find(text[p], p + 1);
    if (close == std::string_view::npos) return close;
    const std::string_view value = text.substr(p + 1, close - p - 1);
    if (key == "id") tag->id = value;
    if (key == "url") tag->url = value;
    p = close + 1;
  }
}

// Where the markup opened at text[at] by `open` ends, after `close`; npos
// when it does not.
std::size_t Skip(std::string_view text, std::size_t at, const char* open, const char* close) {
  const std::size_t end = text.find(close, at + std::strlen(open));
  return end == std::string_view::npos ? end : end + std::strlen(close);
}

}  // namespace

std::string ColladaRefusal(const char* data, std::size_t size) {
  const std::string_view text(data, size);
  const std::string tooDeep = "its elements nest deeper than " + std::to_string(kMaxXmlDepth) + " levels";
  NodeGraph graph;
  std::vector<std::pair<std::size_t, std::string_view>> instances;  // owner node, url
  // Every node of each id: assimp may take any one of the nodes of an id
  // given twice, so an instance counts as one of each of them.
  std::unordered_map<std::string_view, std::vector<std::size_t>> byId;
  std::vector<std::size_t> open;  // per open element: its node, or npos
  std::vector<std::size_t> nodes;  // the open nodes, innermost last
  const std::size_t none = std::string_view::npos;
  for (std::size_t p = text.find('<'); p != none; p = text.find('<', p)) {
    const std::string_view rest = text.substr(p);
    if (rest.compare(0, 4, "<!--") == 0) {
      p = Skip(text, p, "<!--", "-->");
    } else if (rest.compare(0, 9, "<![CDATA[") == 0) {
      p = Skip(text, p, "<![CDATA[", "]]>");
    } else if (rest.compare(0, 2, "<?") == 0) {
      p = Skip(text, p, "<?", "?>");
    } else if (rest.compare(0, 2, "<!") == 0) {
      p = Skip(text, p, "<!", ">");
    } else if (rest.compare(0, 2, "</") == 0) {
      // A stray end tag closes nothing; the tags after it count all the same
      // (assimp reads on past it).
      if (!open.empty()) {
        if (open.back() != none) nodes.pop_back();
        open.pop_back();
      }
      p = Skip(text, p, "</", ">");
    } else {
      Tag tag;
      p = ReadTag(text, p, &tag);
      if (p == none) break;
      std::size_t node = none;
      const std::size_t owner = nodes.empty() ? none : nodes.back();
      if (tag.name == "node") {
        node = graph.below.size();
        graph.below.emplace_back();
        graph.hasParent.push_back(owner != none);
        graph.names.push_back(tag.id.empty() ? "node " + std::to_string(node + 1)
                                              : "node \"" + std::string(tag.id.substr(0, 40)) + "\"");
        if (owner != none) graph.below[owner].push_back(node);
        if (!tag.id.empty()) byId[tag.id].push_back(node);
      } else if (tag.name == "instance_node" && owner != none && !tag.url.empty() && tag.url[0] == '#') {
        instances.emplace_back(owner, tag.url.substr(1));
      }
      if (!tag.selfClosing) {
        if (open.size() == kMaxXmlDepth) return tooDeep;
        open.push_back(node);
        if (node != none) nodes.push_back(node);
      }
    }
    if (p == none) break;
  }
  for (const auto& [owner, id] : instances) {
    const auto found = byId.find(id);
    if (found != byId.end())
      for (std::size_t node : found->second) graph.below[owner].push_back(node);
  }
  return NodeGraphRefusal(graph);
}

}  // namespace kelta
