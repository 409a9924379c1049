// A user's program: builds a small graph with the installed toolkit. It
// needs no OpenGL context, since it only uses operations that make no
// OpenGL call.
#include "Kelta.h"

#include <cstdio>

static int drawNothing(void*) { return 0; }

int main() {
  Kelta_CGeometricObject* root = Kelta_Init(nullptr);
  Kelta_CGeometricObject floor("Floor", drawNothing);
  floor.TranslateBy(0, -300, 0);
  float m[4][4];
  floor.GetLocalTransformationMatrix(m);
  std::printf("floor at y = %g, parent %s\n", m[3][1], floor.GetParent()->Name);

  float inverse[4][4];
  Kelta_InvertMatrix3(m, inverse);
  std::printf("inverse moves y by %g\n", inverse[3][1]);
  root->Print();
  return 0;
}
