// A user's program: builds a small graph with the installed toolkit and
// touches the models layer. It needs no OpenGL context, since it only uses
// operations that make no OpenGL call.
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

  // The models layer links too: a missing model and a missing image are
  // refused with their messages, without an OpenGL context.
  {
    Kelta_C3DSLoader loader;
    char missing[] = "missing.3ds";
    std::printf("load: %d\n", loader.Load(missing));
  }
  unsigned int w = 0, h = 0;
  std::printf("jpeg: %d\n", JpegFile::GetJPGDimensions("missing.jpg", &w, &h) ? 1 : 0);
  return 0;
}
