// Case-insensitive lookup of texture files.
#include "internal/TexturePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>

namespace kelta {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string Lowered(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

bool EqualIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return i == a.size() && !b[i];
}

// The entry of `dir` named `component` without regard to case: the exact
// name when present, else its lower-cased form, else the smallest matching
// name in byte order, so the choice never depends on the order the
// directory lists its entries in. Empty when there is none.
std::string MatchInDirectory(const std::string& dir, const std::string& component) {
  if (Exists(dir + component)) return component;
  const std::string lowered = Lowered(component);
  if (Exists(dir + lowered)) return lowered;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), &::closedir);
  if (!d) return std::string();
  std::string best;
  while (const dirent* e = ::readdir(d.get())) {
    if (EqualIgnoringCase(component, e->d_name) && (best.empty() || best > e->d_name)) best = e->d_name;
  }
  return best;
}

std::string MatchEachComponent(const std::string& path) {
  std::string resolved;   // the directories matched so far, each ending with '/'
  std::size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    const std::string component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") {
      resolved += component;   // kept as written: "a//b", "./a", "../a"
    } else {
      const std::string match = MatchInDirectory(resolved, component);
      if (match.empty()) return std::string();
      resolved += match;
    }
    if (slash == std::string::npos) break;
    resolved += '/';
    start = slash + 1;
  }
  return Exists(resolved) ? resolved : std::string();
}

std::string FindAsWritten(const std::string& path) {
  if (Exists(path)) return path;
  const std::string lowered = Lowered(path);
  if (Exists(lowered)) return lowered;
  return MatchEachComponent(path);
}

}  // namespace

std::string FindTextureFile(const std::string& path) {
  if (path.empty()) return std::string();
  const std::string found = FindAsWritten(path);
  if (!found.empty() || path.find('\\') == std::string::npos) return found;
  // Exporters on Windows separate directories with backslashes
  // (map_Kd .\wall.jpg); a name that holds one is tried with slashes too,
  // after the name as written, since a backslash is a legal file-name
  // character here.
  std::string slashed = path;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  return FindAsWritten(slashed);
}

}  // namespace kelta
