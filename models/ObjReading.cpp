// ObjReading: the plainest OBJ meshes straight into a triangle soup.
#include "internal/ObjReading.h"

#include <charconv>
#include <string_view>
#include <cstdint>
#include <vector>

namespace kelta {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A line's words, read one at a time.
class Words {
public:
  Words(const char* p, const char* end) : p_(p), end_(end) {}
  // The next word into [*begin, *stop); false at the line's end.
  bool Next(const char** begin, const char** stop) {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
    if (p_ == end_) return false;
    *begin = p_;
    while (p_ < end_ && !IsBlank(*p_)) ++p_;
    *stop = p_;
    return true;
  }

private:
  const char* p_;
  const char* end_;
};

bool Number(const char* begin, const char* end, float* value) {
  const auto r = std::from_chars(begin, end, *value);
  return r.ec == std::errc() && r.ptr == end;
}

// A face corner "a", "a/t": its vertex number (1 for the first, negative
// ones from the last so far) as an index; false for any other form
// ("a//n", "a/t/n" name normals) or a number outside the vertices.
bool Corner(const char* begin, const char* end, std::size_t vertices, std::uint32_t* index) {
  long long n = 0;
  const auto r = std::from_chars(begin, end, n);
  if (r.ec != std::errc()) return false;
  if (r.ptr != end) {
    // "/t": a texture coordinate's number, which a model without
    // materials does not use.
    if (*r.ptr != '/') return false;
    long long t = 0;
    const auto tr = std::from_chars(r.ptr + 1, end, t);
    if (tr.ec != std::errc() || tr.ptr != end) return false;
  }
  const long long v = n > 0 ? n - 1 : static_cast<long long>(vertices) + n;
  if (n == 0 || v < 0 || v >= static_cast<long long>(vertices)) return false;
  *index = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

bool ReadPlainObj(const char* text, std::size_t size, TriangleSoup* soup) {
  soup->positions.clear();
  soup->triangles.clear();
  std::vector<unsigned char> colours;
  std::size_t coloured = 0;
  const char* p = text;
  const char* const end = text + size;
  while (p < end) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    Words words(p, lineEnd);
    p = lineEnd + (lineEnd < end ? 1 : 0);
    const char *w = nullptr, *we = nullptr;
    if (!words.Next(&w, &we) || *w == '#') continue;
    const std::string_view keyword(w, static_cast<std::size_t>(we - w));
    if (keyword == "v") {
      float v[6];
      int n = 0;
      for (; n < 7 && words.Next(&w, &we); ++n)
        if (n == 6 || !Number(w, we, &v[n])) return false;
      if (n != 3 && n != 6) return false;
      if (soup->positions.size() / 3 >= 0xFFFFFFFEu) return false;
      soup->positions.insert(soup->positions.end(), v, v + 3);
      if (n == 6) {
        ++coloured;
        for (int k = 3; k < 6; ++k)
          colours.push_back(!(v[k] > 0) ? 0 : v[k] >= 1 ? 255 : static_cast<unsigned char>(v[k] * 255.0f + 0.5f));
      } else {
        colours.insert(colours.end(), {255, 255, 255});
      }
    } else if (keyword == "f") {
      std::uint32_t corner[3];
      int n = 0;
      for (; n < 4 && words.Next(&w, &we); ++n)
        if (n == 3 || !Corner(w, we, soup->positions.size() / 3, &corner[n])) return false;
      if (n != 3) return false;
      soup->triangles.insert(soup->triangles.end(), corner, corner + 3);
    } else if (keyword != "vt" && keyword != "o" && keyword != "g" && keyword != "s") {
      return false;  // materials, normals, points, lines, curves...: the general importer's
    }
  }
  const std::size_t vertices = soup->positions.size() / 3;
  if (soup->triangles.empty()) return false;
  soup->colours.clear();
  if (coloured == vertices && vertices > 0) {
    soup->colours.reserve(4 * vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
      soup->colours.insert(soup->colours.end(), colours.begin() + 3 * static_cast<long>(v),
                           colours.begin() + 3 * static_cast<long>(v) + 3);
      soup->colours.push_back(255);
    }
  } else if (coloured != 0) {
    return false;  // colours on some vertices only: as the general importer takes them
  }
  return true;
}

}  // namespace kelta
