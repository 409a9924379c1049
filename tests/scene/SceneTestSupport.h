// What the scene tests share: a square model written by lib3ds, entries as
// text, the world matrices and names of what a scene made, and taking it
// apart again.
#ifndef KELTA_SCENE_TEST_SUPPORT_H
#define KELTA_SCENE_TEST_SUPPORT_H

#include "Kelta_CGeometricObject.h"

#include "KeltaTest.h"
#include "Lib3dsFixtures.h"

#include <lib3ds/file.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace scene_test {

// A white square from (x0, y0) to (x1, y1) in the scene's XY plane, its mesh
// named `mesh`, with one object node, written by lib3ds' writer.
inline std::string WriteSquareModel(const std::string& path, float x0 = -1, float y0 = -1, float x1 = 1,
                                    float y1 = 1, const std::string& mesh = "Square") {
  lib3ds_test::FilePtr file(lib3ds_file_new());
  lib3ds_file_insert_mesh(file.get(), lib3ds_test::NewMesh(lib3ds_test::SceneSquare(mesh, x0, y0, x1, y1, "")));
  lib3ds_file_insert_node(file.get(), lib3ds_test::NewObjectNode(mesh, 0, LIB3DS_NO_PARENT));
  return lib3ds_test::Save(file.get(), path);
}

// The five lines of an entry.
inline std::string Entry(const std::string& name, const std::string& model, const std::string& pos = "POS 0 0 0",
                         const std::string& rot = "ROT 0 0 0 1", const std::string& esc = "ESC 1 1 1") {
  return "NAME " + name + "\nFILE " + model + "\n" + pos + "\n" + rot + "\n" + esc + "\n";
}

struct Mat {
  float m[4][4];
};

inline Mat World(Kelta_CGeometricObject* o) {
  Mat w;
  o->GetGlobalTransformationMatrix(w.m);
  return w;
}

// A matrix given by its rows in column-vector notation (row r, column c is
// m[c][r] in OpenGL's element order).
inline Mat FromRows(std::initializer_list<float> rows) {
  Mat out;
  auto it = rows.begin();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[c][r] = *it++;
  return out;
}

inline ::testing::AssertionResult Near(const Mat& a, const Mat& b, float tolerance = 1e-4f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(a.m[i][j] - b.m[i][j]) > tolerance)
        return ::testing::AssertionFailure() << "element [" << i << "][" << j << "]: " << a.m[i][j] << " vs "
                                             << b.m[i][j];
  return ::testing::AssertionSuccess();
}

inline std::vector<std::string> ChildNames(Kelta_CGeometricObject* parent) {
  std::vector<std::string> names;
  for (Kelta_CGeometricObject* c = parent->GetFirstChild(); c; c = c->GetBrother()) names.emplace_back(c->Name);
  return names;
}

// Deletes what a scene file made below `parent`: the objects and their
// loaders, which the application owns.
inline void DeleteSubtree(Kelta_CGeometricObject* parent) {
  for (Kelta_CGeometricObject* c = parent->FirstChild; c;) {
    Kelta_CGeometricObject* next = c->Brother;
    DeleteSubtree(c);
    delete c->ObjFromFile;
    delete c;
    c = next;
  }
  parent->FirstChild = nullptr;
}

}  // namespace scene_test

#endif
