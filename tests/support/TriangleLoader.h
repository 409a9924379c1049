// A model format of the tests' own, for the loader registry: a file
// "KTRI x0 y0 x1 y1 x2 y2" is one white triangle in the z = 0 plane. Its
// loader counts what the toolkit asks of it.
#ifndef KELTA_TEST_TRIANGLE_LOADER_H
#define KELTA_TEST_TRIANGLE_LOADER_H

#include "Kelta_CObjFromFile.h"
#include "Kelta_ModelLoaders.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kelta_test {

struct TriangleCounts {
  std::map<std::string, int> readsAsked;  // Reads calls, by file name (without folder)
  std::vector<std::string> loaded;        // Load calls, by path
  int renders = 0;
};

inline TriangleCounts& Triangles() {
  static TriangleCounts counts;
  return counts;
}

class TriangleLoader : public Kelta_CObjFromFile {
public:
  int Load(char* fileName) override {
    Triangles().loaded.emplace_back(fileName);
    std::ifstream in(fileName);
    std::string tag;
    in >> tag;
    for (float& v : corners_) in >> v;
    return tag == "KTRI" && in ? 1 : 0;
  }
  void Render() override {
    ++Triangles().renders;
    glColor3f(1, 1, 1);
    glNormal3f(0, 0, 1);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) glVertex2f(corners_[2 * i], corners_[2 * i + 1]);
    glEnd();
  }
  void GetBoundaries(Kelta_CPoint* min, Kelta_CPoint* max) override {
    *min = Kelta_CPoint(std::min({corners_[0], corners_[2], corners_[4]}),
                        std::min({corners_[1], corners_[3], corners_[5]}), 0);
    *max = Kelta_CPoint(std::max({corners_[0], corners_[2], corners_[4]}),
                        std::max({corners_[1], corners_[3], corners_[5]}), 0);
  }

private:
  float corners_[6] = {};
};

// Judged by content: the file begins with "KTRI".
inline int ReadsTriangles(const char* fileName) {
  ++Triangles().readsAsked[std::filesystem::path(fileName).filename().string()];
  char head[4] = {};
  std::FILE* f = std::fopen(fileName, "rb");
  if (!f) return 0;
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == 4 && std::string(head, 4) == "KTRI";
}

// Registers the loader as "test triangles", once per process.
inline void RegisterTriangleLoader() {
  static const int registered = Kelta_RegisterModelLoader(
      {"test triangles", ReadsTriangles, [] { return static_cast<Kelta_CObjFromFile*>(new TriangleLoader); }});
  ASSERT_EQ(registered, 1);
}

}  // namespace kelta_test

#endif
